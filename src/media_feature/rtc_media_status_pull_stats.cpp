// Subscriptions and media features: the pull-stream statistics of remote
// users whose media state changed. A stream switched off while its
// statistics run is recorded as stopped, and the media layer told that the
// video stream stopped.
#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/stream/media_ctrl_pull_stats.h"
#include "media_ctrl/stream/media_ctrl_stream_neighbours.h"
#include "media_feature/rtc_media_state.h"
#include "media_feature/rtc_pull_stats.h"
#include "media_layer/common/media_types.h"
#include "support/rtc_log.h"

namespace {

void TellStreamStopped(const char *roomId, uint32_t ssrc)
{
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    const MediaCtrlCbBlock *block = MediaCtrlCbGetId(roomId, &id) == 0 ? MediaCtrlCbGetBlock(id) : nullptr;
    if (block != nullptr) {
        // Flag 0: the stream stopped (the media layer gets status 1).
        (void)MediaCtrlRemoteStreamStatusNotify(block->mediaSessionId, MEDIA_STREAM_VIDEO, ssrc, 0);
    }
}

}  // namespace

extern "C" {

void RtcServiceMediaStatusChangePullStreamStats(const RtcMediaStatusInfo *list, const char *roomId, uint32_t trigger)
{
    for (uint32_t i = 0; list != nullptr && list->details != nullptr && i < list->count; ++i) {
        const RtcMediaStatusDetail &d = list->details[i];
        RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(d.userId);
        if (user == nullptr) {
            RTC_LOG_INF("RtcServiceFindOnLineLocalUserByUserId not found");
            continue;
        }
        MediaCtrlMediaStatusStats stats{};
        (void)MediaCtrlMediaStatusChangePullStreamStats(roomId, d.userId, &stats);
        const bool off = d.status == RTC_ADAPT_MEDIA_STATUS_OFF || d.streamStatus == RTC_ADAPT_MEDIA_STATUS_OFF;
        if (off) {
            if (d.type == RTC_ADAPT_MEDIA_AUDIO && stats.audio.inUse != 0 && user->audioPullStatsActive != 0) {
                (void)RtcServiceTrackAudioPullRecord(stats.remoteAudioMode, RTC_PULL_STATS_STOP, &stats.audio);
            } else if (d.type == RTC_ADAPT_MEDIA_VIDEO && stats.video.inUse != 0 && user->videoPullStatsActive != 0) {
                (void)RtcServiceTrackVideoPullRecord(RTC_PULL_STATS_STOP, &stats.video);
                TellStreamStopped(roomId, stats.video.ssrc);
            }
        }
        user->audioPullStatsActive = 0;
        user->videoPullStatsActive = 0;
    }
    RTC_LOG_DBG("RtcServiceMediaStatusChangePullStreamStats end, trigger:%u", trigger);
}

}  // extern "C"
