// Subscriptions and media features: the padding image that takes the
// camera's place while the local video is muted. The application's setting
// is kept in the media configuration for later joins and handed to media
// control; in a joined room the image is switched on (and sent) or off.
#include <cstring>

#include "control_base/rtc_media_cfg_state.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_local_media.h"
#include "media_feature/rtc_media_state.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

bool Empty(const char *path)
{
    return path == nullptr || path[0] == '\0';
}

// Keeps the path for the next joins: an empty path clears it, an unchanged
// one is not copied again, one too long for the record is not kept.
void StorePath(RtcMediaConfig &cfg, const char *path)
{
    if (Empty(path)) {
        cfg.paddingImagePath[0] = '\0';
        return;
    }
    if (strcmp(cfg.paddingImagePath, path) == 0) {
        return;
    }
    // At most RTC_MEDIA_CFG_PADDING_PATH_LEN - 2 characters are kept.
    const int ret = strcpy_s(cfg.paddingImagePath, RTC_MEDIA_CFG_PADDING_PATH_LEN - 1, path);
    if (ret != 0) {
        RTC_LOG_ERR("secure func unsuccess, ret = %d", ret);
    }
}

}  // namespace

extern "C" {

uint32_t RtcServiceSetVideoPaddingImage(const char *path, uint32_t flag)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    const char *roomId = cb != nullptr ? cb->joinInfo.roomId : nullptr;
    const char *image = path != nullptr ? path : "";
    if (cb != nullptr && cb->isVideoSending == 1) {
        if (cb->imageEnabled == 1 && Empty(path)) {
            // The image was sent in the camera's place: without it the
            // muted video stops.
            if (RtcServiceEnableSendingVideoImage(0) != 0 || RtcServiceEnableImage(0) != 0) {
                return 1;
            }
        }
        return MediaCtrlSetImage(roomId, image, flag) != 0 ? 1U : 0U;
    }
    if (MediaCtrlSetImage(roomId, image, flag) != 0) {
        return 1;
    }
    if (!Empty(path) && (RtcServiceEnableImage(1) != 0 || RtcServiceEnableSendingVideoImage(1) != 0)) {
        return 1;
    }
    return 0;
}

uint32_t RtcServiceSetJoinerVideoMuteImage(const char *path, uint32_t flag)
{
    RtcMediaConfig *cfg = RtcMediaConfigGet();
    if (cfg != nullptr) {
        StorePath(*cfg, path);
        cfg->paddingImageFlag = flag;
    }
    const RtcRoomHandle joiner = RtcRoomHandleFindJoiner();
    if (joiner == RTC_ROOM_HANDLE_NONE || RtcServiceGetJoinerRoomCtrlCB() == nullptr) {
        (void)MediaCtrlSetImage(nullptr, path != nullptr ? path : "", flag);
        RTC_LOG_INF("JoinerRoomCtrlCB is Null");
        return 1;
    }
    RtcRoomSetThreadLocalHandle(joiner);
    return RtcServiceSetVideoPaddingImage(path, flag);
}

}  // extern "C"
