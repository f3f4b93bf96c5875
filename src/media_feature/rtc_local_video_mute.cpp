// Subscriptions and media features: muting the local video — the video up
// stream switched off, or, with a mute image configured, the image sent in
// the camera's place — with the video media-state signal sent once per
// change and the up stream restored when the signal fails.
#include "control_base/rtc_media_cfg_state.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg_record.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/stream/media_ctrl_user_media.h"
#include "media_feature/rtc_devices.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_local_media.h"
#include "media_feature/rtc_media_state.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kVideoMuteFailed = 90000042U;

RtcRoomCtrlCB *JoinedRoom()
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || cb->status != RTC_ROOM_STATUS_JOINED) {
        RTC_LOG_ERR("incorrect room status! status:%d", cb == nullptr ? -1 : (int)cb->status);
        return nullptr;
    }
    return cb;
}

}  // namespace

extern "C" {

uint32_t RtcServiceHasMuteImage(void)
{
    char path[MEDIA_CTRL_PATH_LEN] = {};
    return MediaCtrlGetConfig(MEDIA_CFG_MUTE_IMAGE_PATH, path) == 0 && path[0] != '\0' ? 1U : 0U;
}

uint32_t RtcServiceEnableImage(uint32_t enable)
{
    RtcRoomCtrlCB *cb = JoinedRoom();
    if (cb == nullptr) {
        return kVideoMuteFailed;
    }
    if (cb->imageEnabled == enable) {
        RTC_LOG_INF("RtcServiceEnableImage not change, enable:%u", enable);
        return 0;
    }
    const uint32_t ret = MediaCtrlEnableImage(cb->joinInfo.roomId, enable);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlEnableImage fail, ret:%d", (int)ret);
        return 1;
    }
    if (enable == 0) {
        // The image leaves the camera's place: the current camera, when one
        // was chosen, is selected again.
        const char *camera = RtcServiceGetCurDeviceSlot(RTC_DEVTYPE_VIDEO_CAPTURE);
        if (camera != nullptr && camera[0] != '\0') {
            (void)MediaCtrlSetDevice(cb->joinInfo.roomId, MEDIA_CTRL_DEVTYPE_VIDEO_CAPTURE, camera);
        }
    }
    cb->imageEnabled = enable;
    RTC_LOG_INF("RtcServiceEnableImage success, enabled:%u", enable);
    return 0;
}

uint32_t RtcServiceEnableSendingVideoImage(uint32_t enable)
{
    RtcRoomCtrlCB *cb = JoinedRoom();
    if (cb == nullptr) {
        return kVideoMuteFailed;
    }
    if (cb->isVideoSending == enable) {
        RTC_LOG_INF("Rtc enable sending videoImage not change, enable:%d", (int)enable);
        return 0;
    }
    RTC_LOG_INF("enable sending local videoImage upstream:%u", enable);
    cb->isVideoSending = enable;
    (void)MediaCtrlSetVideoSendStatus(cb->joinInfo.roomId, enable);
    if (RtcServiceIsPlayer() != 0) {
        return 0;
    }
    uint32_t ret = MediaCtrlStartVideoUpStream(cb->joinInfo.roomId, enable);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlStartVideoUpStream failed! ret:%d", (int)ret);
        cb->isVideoSending = enable == 0 ? 1U : 0U;
        return kVideoMuteFailed;
    }
    uint32_t localVideo = 0;
    (void)MediaCtrlGetLocalVideoEnabled(&localVideo);
    const uint32_t sending = localVideo != 0 ? enable : 0U;
    if (cb->isVideoStoppedSentLastTime != sending) {
        RTC_LOG_INF("video sending status signal has been sent last time, %u!", sending);
        return 0;
    }
    ret = RtcServiceSendMediaStateSignal(RTC_ADAPT_MEDIA_VIDEO,
                                         sending == 1 ? RTC_ADAPT_MEDIA_STATUS_ON : RTC_ADAPT_MEDIA_STATUS_OFF);
    if (ret == 0) {
        cb->isVideoStoppedSentLastTime = sending == 0 ? 1U : 0U;
        return 0;
    }
    RTC_LOG_ERR("RtcServiceSendMediaStateSignal failed, ret:%u", ret);
    const uint32_t back = sending == 0 ? 1U : 0U;
    cb->isVideoSending = back;
    (void)MediaCtrlSetVideoSendStatus(cb->joinInfo.roomId, back);
    (void)MediaCtrlStartVideoUpStream(cb->joinInfo.roomId, back);
    return kVideoMuteFailed;
}

uint32_t RtcServiceMuteLocalVideoStream(uint32_t mute)
{
    const uint32_t hasImage = RtcServiceHasMuteImage();
    RTC_LOG_INF("mute local video mute:%u, hasMuteImage;%u ", mute, hasImage);
    uint32_t result = 0;
    if (hasImage == 0) {
        result = RtcServiceEnableImage(0) != 0 ? kVideoMuteFailed : 0U;
        if (RtcServiceEnableSendingVideoImage(mute == 0 ? 1U : 0U) != 0) {
            result = kVideoMuteFailed;
        }
    } else {
        result = RtcServiceEnableImage(mute) != 0 ? kVideoMuteFailed : 0U;
        if (RtcServiceEnableSendingVideoImage(1) != 0) {
            result = kVideoMuteFailed;
        }
    }
    return result;
}

uint32_t RtcServiceMuteLocalVideoStreamSyn(void *msg)
{
    RtcMediaConfig *cfg = RtcMediaConfigGet();
    return RtcServiceMuteLocalStreamSyn(msg, RTC_SERVICE_MSG_SET_LOCAL_VIDEO_MUTE,
                                        cfg == nullptr ? nullptr : &cfg->localVideoStreamMuted,
                                        &RtcServiceMuteLocalVideoStream);
}

}  // extern "C"
