// Media control: starting and stopping the local audio streams as users
// come and go.
#include "media_ctrl/stream/media_ctrl_audio_stream_start.h"

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/stream/media_ctrl_down_audio.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/stream/media_ctrl_up_stream.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t MediaCtrlStartAudioStream(const char *roomId, uint32_t isAudioSending, uint32_t notAlone,
                                   uint32_t anyAudience)
{
    RTC_LOG_INF("MediaCtrlStartAudioStream notOnlyLocalUser:%u, hasPlayUser:%u, isAudioSending:%u", notAlone,
                anyAudience, isAudioSending);
    if (roomId == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    MediaCtrlCbBlock *block = nullptr;
    if (MediaCtrlRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    const uint32_t listener = notAlone != 0 || anyAudience != 0 ? 1U : 0U;
    uint32_t ret = MediaCtrlOperateAudioUpStream(id, isAudioSending, listener, 1);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlOperateAudioUpStream err: %d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_GENERAL;
    }
    ret = MediaCtrlOperateAudioDownStream(id, notAlone != 0 ? 1U : 0U, 0);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlOperateAudioDownStream err: %d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_GENERAL;
    }
    return MEDIA_CTRL_OK;
}

}  // extern "C"
