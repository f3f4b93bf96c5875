// Media control: whether external frames may be handed over as textures.
// The answer comes from the media layer's codec capabilities of the room's
// session and is given to external media, which reports it to the
// application and picks the frame format of the pushed streams by it.
#include "control_base/media_ctrl_result.h"
#include "control_base/rtc_ext_media_state.h"
#include "media_ctrl/device/media_ctrl_local_view.h"
#include "media_ctrl/stream/media_ctrl_video_caps.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t MediaCtrlSetTextureSupport(const char *roomId)
{
    if (roomId == nullptr) {
        RTC_LOG_ERR("tex2d invalid input param!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    const uint32_t ret = MediaCtrlCbGetId(roomId, &id);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("tex2d MediaCtrlCbGetId fail ret:%u", ret);
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    // External media refuses while it is not set up; the room works without
    // textures then, so that is only logged there.
    (void)RtcExtMediaSetTextureSupport(MediaCtrlGetTextureSupportCaps(id));
    return MEDIA_CTRL_OK;
}

}  // extern "C"
