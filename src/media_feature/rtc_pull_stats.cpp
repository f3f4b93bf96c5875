// Subscriptions and media features: pull-stream statistics records of the
// watched and subscribed streams.
#include "media_feature/rtc_pull_stats.h"

#include "control_base/media_ctrl_result.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_calls.h"
#include "media_ctrl/stream/media_ctrl_down_audio.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/stream/media_ctrl_pull_stats.h"
#include "room/rtc_room_users.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"

namespace {

// These two values are compared with a user's videoStatus, audioStatus and audioStreamStatus.
constexpr uint32_t kStatusUnknown = 0;
constexpr uint32_t kStatusOff = 2;

// A video or screen-share record handed to the statistics entry named.
uint32_t TrackDown(uint32_t (*track)(uint32_t, void *), const char *name, uint32_t action,
                   const MediaCtrlDownStream &stream)
{
    // The statistics entry takes a non-const pointer, so it works on a copy and the caller's
    // record can't be altered.
    MediaCtrlDownStream copy = stream;
    const uint32_t ret = track(action, &copy);
    if (ret != 0) {
        RTC_LOG_ERR("%s fail, ret:%u", name, ret);
    }
    return ret;
}

uint32_t TrackVideo(uint32_t action, const MediaCtrlDownStream &stream)
{
    return RtcServiceTrackVideoPullRecord(action, &stream);
}

uint32_t TrackAux(uint32_t action, const MediaCtrlDownStream &stream)
{
    return TrackDown(RTC_SERVICE_CALL(RtcServiceTrackPullStreamAuxStats), "RtcServiceTrackPullStreamAuxStats", action, stream);
}

uint32_t TrackAudio(uint32_t mode, uint32_t action, const MediaCtrlAudioDownStream &stream)
{
    return RtcServiceTrackAudioPullRecord(mode, action, &stream);
}

// A started video record of an online user: reported unless the user's
// video is off, and marked active while its video state is still unknown.
// The report's failure, else 0.
uint32_t StartVideoRecord(RtcRoomUser *user, const MediaCtrlDownStream &video)
{
    // An unused record counts as success, so callers can pass a zeroed one without testing it
    // first.
    if (video.inUse == 0) {
        return 0;
    }
    // By status: 2 reports nothing, 0 reports and marks the record active, and any other value
    // reports without marking.
    if (user->videoStatus != kStatusOff) {
        const uint32_t ret = TrackVideo(RTC_PULL_STATS_START, video);
        if (ret != 0) {
            return ret;
        }
    }
    // Marked after the report succeeded. RtcServiceMediaStatusChangePullStreamStats reads the
    // mark: if the user's video then turns out to be off, it stops this record, and it clears the
    // mark in either case.
    if (user->videoStatus == kStatusUnknown) {
        user->videoPullStatsActive = 1;
    }
    return 0;
}

// The start records of a set-up-all: every watched stream of an online
// user; then the screen share when given.
uint32_t StartRecords(const MediaCtrlDownStream *videos, const MediaCtrlDownStream *aux)
{
    // Scans all slots, since used entries need not be contiguous. Slots of users who aren't online
    // are passed over without an error.
    for (uint32_t i = 0; i < MEDIA_CTRL_DOWN_STREAMS; ++i) {
        if (videos[i].inUse == 0) {
            continue;
        }
        RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(videos[i].userId);
        if (user == nullptr) {
            continue;
        }
        // Stamped before the report, so a watched user whose video is off gets a watch time too.
        user->videoWatchTime = KAVO_GetTimeMs();
        // The first failed report ends the run with 1: later slots and the screen share are not
        // reported.
        if (StartVideoRecord(user, videos[i]) != 0) {
            return 1;
        }
    }
    if (aux != nullptr && aux->inUse != 0) {
        (void)TrackAux(RTC_PULL_STATS_START, *aux);
    }
    return 0;
}

}  // namespace

extern "C" {

uint32_t RtcServiceTrackVideoPullRecord(uint32_t action, const MediaCtrlDownStream *stream)
{
    return stream == nullptr ? 1U
                             : TrackDown(RTC_SERVICE_CALL(RtcServiceTrackPullStreamVideoStats),
                                         "RtcServiceTrackPullStreamVideoStats", action, *stream);
}

uint32_t RtcServiceTrackAudioPullRecord(uint32_t mode, uint32_t action, const MediaCtrlAudioDownStream *stream)
{
    if (stream == nullptr) {
        return 1;
    }
    // Copied for the same reason as in TrackDown: the entry takes a writable pointer.
    MediaCtrlAudioDownStream copy = *stream;
    const uint32_t ret = RTC_SERVICE_CALL(RtcServiceTrackPullStreamAudioStats)(mode, action, &copy);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceTrackPullStreamAudioStats faild! ret:%u", ret);
    }
    return ret;
}

// Reports the start of one user's watch. The video record goes first even when isAux is set, and
// its failure keeps the screen share from being reported.
uint32_t RtcServiceStartVideoPullStreamstats(const char *roomId, const MediaCtrlWatchViewInfo *viewInfo,
                                             uint32_t isAux)
{
    if (viewInfo == nullptr) {
        return 1;
    }
    RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(viewInfo->userId);
    if (user == nullptr) {
        RTC_LOG_ERR("RtcServiceFindOnLineLocalUserByUserId not found");
        return 1;
    }
    // Zeroed, so a record that media control doesn't fill has inUse 0 and is skipped.
    MediaCtrlDownStream video{};
    MediaCtrlDownStream aux{};
    const uint32_t ret = MediaCtrlStartVideoPullStreamstats(roomId, viewInfo->userId, &video, &aux);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlStartVideoPullStreamstats fail, ret:%u", ret);
        return ret;
    }
    const uint32_t reported = StartVideoRecord(user, video);
    if (reported != 0) {
        return reported;
    }
    if (isAux != 0 && aux.inUse != 0) {
        return TrackAux(RTC_PULL_STATS_START, aux);
    }
    return 0;
}

void RtcServiceStopVideoPullStreamstats(const MediaCtrlDownStream *video, const MediaCtrlDownStream *aux,
                                        uint32_t isAux)
{
    // One or the other, unlike the start: with isAux set, just the screen share is stopped and a
    // running video record is left alone.
    if (isAux != 0) {
        if (aux != nullptr && aux->inUse != 0) {
            (void)TrackAux(RTC_PULL_STATS_STOP, *aux);
        }
        return;
    }
    if (video != nullptr && video->inUse != 0) {
        (void)TrackVideo(RTC_PULL_STATS_STOP, *video);
    }
}

uint32_t RtcServiceRejoinVideoPullStreamstats(const char *roomId)
{
    MediaCtrlDownStream videos[MEDIA_CTRL_DOWN_STREAMS] = {};
    MediaCtrlDownStream aux{};
    const uint32_t ret = MediaCtrlRejoinVideoPullStreamstats(roomId, videos, &aux);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlRejoinVideoPullStreamstats fail, ret:%u", ret);
        return ret;
    }
    // Stop comes before start, so the old record is closed before a new one opens. The user's
    // video status isn't consulted, and results are ignored so that one failed report doesn't hold
    // back the remaining streams.
    for (const MediaCtrlDownStream &video : videos) {
        if (video.inUse != 0) {
            (void)TrackVideo(RTC_PULL_STATS_STOP, video);
            (void)TrackVideo(RTC_PULL_STATS_START, video);
        }
    }
    if (aux.inUse != 0) {
        (void)TrackAux(RTC_PULL_STATS_STOP, aux);
        (void)TrackAux(RTC_PULL_STATS_START, aux);
    }
    return 0;
}

// Media control applies the view requests and fills the records of the resulting watches; the
// start reports are then made from those records, not from infos.
uint32_t RtcServiceStartAllVideoPullStreamstats(const char *roomId, uint32_t n, const MediaCtrlWatchViewInfo *infos)
{
    MediaCtrlDownStream videos[MEDIA_CTRL_DOWN_STREAMS] = {};
    MediaCtrlDownStream aux{};
    const uint32_t ret = MediaCtrlSetAllRemoteViewAdapt(roomId, n, infos, videos, &aux);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlSetAllRemoteViewAdapt fail, ret:%u", ret);
        return ret;
    }
    return StartRecords(videos, &aux);
}

uint32_t RtcServiceStartVideoPullStreamstatsForBatch(const char *roomId, uint32_t n,
                                                     const MediaCtrlWatchViewInfo *infos)
{
    MediaCtrlDownStream videos[MEDIA_CTRL_DOWN_STREAMS] = {};
    const uint32_t ret = MediaCtrlSetAllRemoteViewForBatchAdapt(roomId, n, infos, videos);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlSetAllRemoteViewForBatchAdapt fail, ret:%u", ret);
    }
    // The batch request yields no screen-share record, hence the null.
    return StartRecords(videos, nullptr);
}

// changed must hold MEDIA_CTRL_AUDIO_DOWN_STREAMS entries, as the loop reads that many and skips
// the unused ones. A null pointer reports nothing.
void RtcServiceSetSubscribestats(uint32_t mode, uint32_t muted, const MediaCtrlAudioDownStream *changed)
{
    for (uint32_t i = 0; changed != nullptr && i < MEDIA_CTRL_AUDIO_DOWN_STREAMS; ++i) {
        const MediaCtrlAudioDownStream &entry = changed[i];
        if (entry.inUse == 0) {
            continue;
        }
        RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(entry.userId);
        if (user == nullptr) {
            RTC_LOG_ERR("RtcServiceFindOnLineLocalUserByUserId not found");
            continue;
        }
        // One status being off is enough to skip the entry, for a start as well as a stop:
        // audioStatus 1 with audioStreamStatus 2 reports nothing.
        if (user->audioStatus == kStatusOff || user->audioStreamStatus == kStatusOff) {
            continue;
        }
        // Both must be unknown: 0 and 0 mark the record active, while 0 and 1 are reported without
        // the mark.
        if (user->audioStatus == kStatusUnknown && user->audioStreamStatus == kStatusUnknown) {
            user->audioPullStatsActive = 1;
        }
        (void)TrackAudio(mode, muted != 0 ? RTC_PULL_STATS_STOP : RTC_PULL_STATS_START, entry);
    }
}

// The final records come from media control, not from the room's user list, so no online lookup is
// needed for a user who is already leaving.
uint32_t RtcServiceUserOfflineStopPullStreamstats(const char *roomId, const char *userId)
{
    MediaCtrlUserOfflineStats last{};
    const uint32_t ret = MediaCtrlUserOfflineStopPullStreamstats(roomId, userId, &last);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlUserOfflineStopPullStreamstats fail, ret:%u", ret);
        return ret;
    }
    // The three records are independent: each is stopped if in use, and a failed report doesn't
    // keep the next from being tried or change the result of 0.
    if (last.video.inUse != 0) {
        (void)TrackVideo(RTC_PULL_STATS_STOP, last.video);
    }
    if (last.aux.inUse != 0) {
        (void)TrackAux(RTC_PULL_STATS_STOP, last.aux);
    }
    // The mode comes with the records, so the stop carries the mode media control returned for
    // them.
    if (last.audio.inUse != 0) {
        (void)TrackAudio(last.remoteAudioMode, RTC_PULL_STATS_STOP, last.audio);
    }
    return 0;
}

uint32_t RtcServiceStopAudioThreePullStreamstats(void)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("cannot found rtcRoomCtrlCb");
        return 1;
    }
    uint32_t mode = 0;
    const uint32_t ret = MediaCtrlGetRemoteAudioMode(cb->joinInfo.roomId, &mode);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlGetRemoteAudioMode fail, ret:%u", ret);
        return ret;
    }
    // The record in this mode is stopped with a zeroed stream, so it names no user. In other modes
    // nothing is reported and the result is still 0.
    if (mode == MEDIA_CTRL_AUDIO_MODE_TOP_THREE) {
        (void)TrackAudio(mode, RTC_PULL_STATS_STOP, MediaCtrlAudioDownStream{});
    }
    return 0;
}

}  // extern "C"
