// Placeholders of the media-control operations of remote users, watched up
// streams and remote audio that are not built yet. They change no stream;
// each says so. The watch-stream answer is still given so that the server
// hears back: every listed SSRC is marked watched in the up-stream table
// and answered with its published state, without opening or closing a
// stream.
#include "media_ctrl/media_ctrl_user_media.h"

#include "media_ctrl/media_ctrl_join.h"
#include "media_ctrl/media_ctrl_reports.h"
#include "media_ctrl/media_ctrl_result.h"
#include "service/rtc_media_cfg.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t MediaCtrlAudioProcessForUserLeave(const char *, const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlUpdateUserUpStreamCaps(const char *, const char *, const MediaCtrlUserStreams *, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlStartAudioStream(const char *, uint32_t, uint32_t, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlProcessWatchStreamNotify(const char *roomId, const char *requestId, uint32_t, uint32_t,
                                           const uint32_t *videoSsrcs, uint32_t count, uint32_t audioSsrc)
{
    RTC_LOG_WARN("%s is not built: the up streams are not switched, only answered", __func__);
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (roomId == nullptr || requestId == nullptr || MediaCtrlRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    for (MediaCtrlUpStream &up : block->upStreams) {
        up.watched = 0;
        for (uint32_t i = 0; i < count && videoSsrcs != nullptr; i++) {
            if (up.isvalid != 0 && up.ssrc == videoSsrcs[i]) {
                up.watched = 1;
            }
        }
    }
    MediaCtrlNotifyWatchRsp(static_cast<int32_t>(block->roomHandle), block->upStreams, videoSsrcs, count, audioSsrc,
                            -1, requestId);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlReferenceFrameNotify(const char *, uint32_t capacity)
{
    RTC_LOG_WARN("%s is not built: capacity %u not applied", __func__, capacity);
    return MEDIA_CTRL_OK;
}

// The application's settings stand in for media control's own state.
uint32_t MediaCtrlGetLocalAudioEnabled(void)
{
    const RtcMediaConfig *cfg = RtcMediaConfigGet();
    return cfg == nullptr ? 1U : cfg->localAudioEnabled;
}

uint32_t MediaCtrlGetLocalVideoEnabled(void)
{
    const RtcMediaConfig *cfg = RtcMediaConfigGet();
    return cfg == nullptr ? 1U : cfg->localVideoEnabled;
}

uint32_t MediaCtrlStartVideoUpStream(const char *, uint32_t enable)
{
    RTC_LOG_WARN("%s is not built: video up streams not switched to %u", __func__, enable);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlStartFixedAudioDownStream(const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlUpStreamCapsExistStreamId(const char *, uint64_t)
{
    return 0;
}

}  // extern "C"
