// The application's camera and local-media requests on the service main
// thread: camera switch, capture and display parameters, local audio and
// video on and off, the default image, the picture switches, super
// resolution, the neural audio models and the echo test. The local
// switches are kept in the media configuration record first, so that a
// room joined later gets them (RtcMediaConfigApply).
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_media_cfg_state.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "control_base/rtc_stats_sink.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/device/media_ctrl_local_view.h"
#include "media_ctrl/session/media_ctrl_start.h"
#include "media_ctrl/config/media_ctrl_vqe.h"
#include "media_feature/rtc_devices.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_local_media.h"
#include "media_feature/rtc_media_state.h"
#include "room/rtc_room_neighbours.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kFailed = 1;
constexpr uint32_t kMediaFailed = 6;
constexpr uint32_t kNotSending = 12;
constexpr uint32_t kStateFailed = 2;
constexpr uint32_t kReasonEnable = 2;
constexpr uint32_t kReasonDisable = 3;
constexpr uint32_t kSignalVideo = 3;
constexpr uint32_t kSignalOn = 1;
constexpr uint32_t kSignalOff = 2;
constexpr int32_t kEchoIntervalOnly = -1;
constexpr uint32_t kMaxRooms = 8;

uint32_t ReasonOf(uint32_t enable)
{
    return enable != 0 ? kReasonEnable : kReasonDisable;
}

// The failed state of the local audio or video with its reason.
void LocalStateNotify(uint32_t notifyId, uint32_t reason)
{
    const uint32_t ret = notifyId == RTC_NOTIFY_LOCAL_AUDIO_STATE_CHANGED
                             ? RtcServiceLocalAudioStateNotify(kStateFailed, reason)
                             : RtcServiceLocalVideoStateNotify(kStateFailed, reason);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
    }
}

// The joined room's id, or an empty text outside a room.
const char *JoinedRoomId()
{
    const char *roomId = RtcServiceGetJoinerRoomCtrlCB() == nullptr ? nullptr : RtcServiceGetJoinerRoomId();
    return roomId == nullptr ? "" : roomId;
}

RtcMediaConfig *MediaCfg()
{
    return RtcMediaConfigGet();
}

void StoreLocal(uint32_t RtcMediaConfig::*field, uint32_t value)
{
    RtcMediaConfig *cfg = MediaCfg();
    if (cfg != nullptr) {
        cfg->*field = value;
    }
}

// Selects the current camera again, when there is one.
void ReselectCamera(const char *roomId)
{
    const char *camera = RtcServiceGetCurDeviceSlot(RTC_DEVTYPE_VIDEO_CAPTURE);
    if (camera[0] != '\0') {
        (void)MediaCtrlSetDevice(roomId, MEDIA_CTRL_DEVTYPE_VIDEO_CAPTURE, camera);
    }
}

uint32_t FailLocalVideo(uint32_t reason)
{
    LocalStateNotify(RTC_NOTIFY_LOCAL_VIDEO_STATE_CHANGED, reason);
    return kFailed;
}

// A media-control result, its failure logged with failText.
uint32_t Logged(uint32_t ret, const char *failText)
{
    if (ret != 0) {
        RTC_LOG_ERR(failText, ret);
    }
    return ret;
}

uint32_t SuperResolutionResult(uint32_t notifyId, uint32_t ret, const char *failText)
{
    (void)Logged(ret, failText);
    (void)RtcServiceMsgNotify(notifyId, ret, nullptr, 0);
    return ret;
}

}  // namespace

extern "C" {

uint32_t RtcServiceSwitchCamera(const void *param)
{
    const auto *rotation = static_cast<const RtcRotationParam *>(param);
    const uint32_t ret = Logged(MediaCtrlSwitchCamera(rotation), "MediaCtrlSwitchCamera fail, Ret:%u");
    (void)RTC_ROOM_CALL(RtcServiceTrackSwithCamera)(rotation == nullptr ? 0 : rotation->captureIndex, 1,
                                                     ret != 0 ? 1 : 0);
    return ret;
}

uint32_t RtcServiceSetCaptureParam(const void *param)
{
    return Logged(MediaCtrlSetCaptureParam(JoinedRoomId(), static_cast<const RtcCaptureParam *>(param)),
                  "MediaCtrlSetCaptureParam fail, Ret:%u");
}

uint32_t RtcServiceSetDisplayParam(const void *param)
{
    return Logged(MediaCtrlSetDisplayParam(JoinedRoomId(), static_cast<const RtcRenderParam *>(param)),
                  "MediaCtrlSetDisplayParam fail, Ret:%u");
}

uint32_t RtcServiceSetVideoBeauty(uint32_t enable)
{
    RTC_LOG_INF("RtcServiceSetVideoBeauty enter");
    return Logged(MediaCtrlSetVideoBeauty(JoinedRoomId(), enable), "MediaCtrlSetVideoBeauty fail, Ret:%u");
}

uint32_t RtcServiceSetVideoBrighten(uint32_t enable)
{
    RTC_LOG_INF("RtcServiceSetVideoBrighten enter");
    StoreLocal(&RtcMediaConfig::videoBrighten, enable);
    return Logged(MediaCtrlSetVideoBrighten(JoinedRoomId(), enable), "RtcServiceSetVideoBrighten fail, Ret:%u");
}

uint32_t RtcServiceSetVideoEncodeResolutionMode(uint32_t mode)
{
    RTC_LOG_INF("RtcServiceSetVideoEncodeResolutionMode enter, resolutionMode:%u", mode);
    MediaCtrlSetVideoEncodeResolutionMode(mode);
    return 0;
}

uint32_t RtcServiceEnableLocalVideo(uint32_t enable)
{
    RTC_LOG_INF("RtcServiceEnableLocalVideo enter, enabled:%u", enable);
    StoreLocal(&RtcMediaConfig::localVideoEnabled, enable);
    RtcRoomCtrlCB *cb = RtcServiceGetJoinerRoomCtrlCB();
    if (cb == nullptr) {
        // Not in a room yet: the switch is kept and applies at the join.
        RTC_LOG_INF("JoinerRoomCtrlCB is Null");
        return kFailed;
    }
    const char *roomId = cb->joinInfo.roomId;
    if (enable == 0 && cb->isVideoSending == 1) {
        const uint32_t stopped = MediaCtrlStartVideoUpStream(roomId, 0);
        if (stopped != 0 && stopped != kNotSending) {
            RTC_LOG_ERR("MediaCtrlStartVideoUpStream failed! Ret:%u", stopped);
            return FailLocalVideo(kReasonDisable);
        }
    }
    const uint32_t ret = MediaCtrlEnableLocalVideo(roomId, enable);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlEnableLocalVideo fail, Ret:%u", ret);
        return ret == kMediaFailed ? kFailed : FailLocalVideo(ReasonOf(enable));
    }
    (void)RTC_STATS_SINK(RtcServiceTrackEnableLocalVideo)(enable);
    if (enable != 0) {
        // The camera is selected again unless the padding image stands in
        // for it.
        if (cb->imageEnabled == 0) {
            ReselectCamera(roomId);
        }
        if (cb->isVideoSending == 1) {
            const uint32_t started = MediaCtrlStartVideoUpStream(roomId, 1);
            if (started != 0) {
                RTC_LOG_ERR("MediaCtrlStartVideoUpStream failed! Ret:%u", started);
                return FailLocalVideo(kReasonEnable);
            }
        }
    }
    RTC_LOG_INF("RtcServiceEnableLocalVideo leave");
    return 0;
}

uint32_t RtcServiceEnableLocalAudio(uint32_t enable)
{
    RTC_LOG_INF("RtcServiceEnableLocalAudio enter, enabled:%u", enable);
    StoreLocal(&RtcMediaConfig::localAudioEnabled, enable);
    const uint32_t ret = MediaCtrlEnableLocalAudio(JoinedRoomId(), enable);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlEnableLocalAudio fail, Ret:%u", ret);
        if (ret != kMediaFailed) {
            LocalStateNotify(RTC_NOTIFY_LOCAL_AUDIO_STATE_CHANGED, ReasonOf(enable));
        }
    }
    RTC_LOG_INF("MediaCtrlEnableLocalAudio leave");
    return ret;
}

uint32_t RtcServiceEnableDefaultImage(uint32_t enable)
{
    RTC_LOG_INF("RtcServiceEnableDefaultImage enter, enabled:%u", enable);
    RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    const char *roomId = cb == nullptr ? "" : cb->joinInfo.roomId;
    const uint32_t ret = MediaCtrlEnableLocalVideoForMeeting(roomId, enable == 0 ? 1 : 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceEnableDefaultImage fail, Ret:%u", ret);
        if (ret != kMediaFailed) {
            LocalStateNotify(RTC_NOTIFY_LOCAL_VIDEO_STATE_CHANGED, enable != 0 ? kReasonDisable : kReasonEnable);
        }
        return kFailed;
    }
    (void)RTC_STATS_SINK(RtcServiceTrackEnableLocalVideo)(enable == 0 ? 1U : 0U);
    const bool hasCamera = RtcServiceGetCurDeviceSlot(RTC_DEVTYPE_VIDEO_CAPTURE)[0] != '\0';
    if (enable == 0 && hasCamera) {
        ReselectCamera(roomId);
    }
    if (cb != nullptr && cb->sessionId[0] != '\0') {
        if (enable == 0 && hasCamera && cb->isVideoSending == 1 && cb->isVideoStoppedSentLastTime == 1) {
            if (RtcServiceSignalMediaState(kSignalVideo, kSignalOn) == 0) {
                cb->isVideoStoppedSentLastTime = 0;
            }
        } else if (cb->isVideoStoppedSentLastTime == 0) {
            if (RtcServiceSignalMediaState(kSignalVideo, kSignalOff) == 0) {
                cb->isVideoStoppedSentLastTime = 1;
            }
        }
    }
    RTC_LOG_INF("RtcServiceEnableDefaultImage leave");
    return 0;
}

uint32_t RtcServiceGetVideoSuperResolutionAbility(void *msg)
{
    RTC_LOG_INF("RtcServiceGetVideoSuperResolutionAbility enter");
    uint32_t ability = 0;
    const uint32_t ret = MediaCtrlGetSuperResolutionAbility(&ability);
    RtcServiceMsgSendResp(msg, RtcServiceMsgFromRecv(msg)->msgId, ret, 0, 0, 0, &ability, sizeof(ability),
                          RTC_SERVICE_MSG_SEND_MODE);
    return ret;
}

uint32_t RtcServiceLoadVideoSuperResolutionModel(const char *path, uint32_t ability, uint32_t count)
{
    RTC_LOG_INF("RtcServiceLoadVideoSuperResolutionModel enter");
    return SuperResolutionResult(RTC_NOTIFY_LOAD_SUPER_RESOLUTION_RESULT,
                                 MediaCtrlLoadVideoSuperResolutionModel(path, ability, count),
                                 "RtcServiceLoadVideoSuperResolutionModel fail, Ret:%u");
}

uint32_t RtcServiceUnloadVideoSuperResolutionModel(void)
{
    RTC_LOG_INF("RtcServiceUnloadVideoSuperResolutionModel enter");
    return SuperResolutionResult(RTC_NOTIFY_UNLOAD_SUPER_RESOLUTION_RESULT, MediaCtrlUnloadVideoSuperResolutionModel(),
                                 "RtcServiceUnloadVideoSuperResolutionModel fail, Ret:%u");
}

uint32_t RtcServiceEnableVideoSuperResolution(uint32_t enable)
{
    RTC_LOG_INF("RtcServiceEnableVideoSuperResolution enter");
    StoreLocal(&RtcMediaConfig::videoSuperResolution, enable);
    char roomIds[kMaxRooms][RTC_MAX_ROOM_ID_LEN] = {};
    const uint32_t count = RtcServiceCopyBusyRoomIds(roomIds, kMaxRooms);
    uint32_t ret = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ret = MediaCtrlEnableVideoSuperResolution(roomIds[i], enable);
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceEnableVideoSuperResolution fail, Loop:%u Ret:%u", i, ret);
        }
    }
    return ret;
}

uint32_t RtcServiceStartEchoTest(uint32_t interval)
{
    if (static_cast<int32_t>(interval) != kEchoIntervalOnly) {
        RTC_LOG_ERR("intervalInSeconds: %d param error, only support -1", static_cast<int32_t>(interval));
        return kFailed;
    }
    if (RtcRoomHandleGetActiveCount() >= 1) {
        RTC_LOG_ERR("join room or connection exists, can't start echo test");
        return kFailed;
    }
    return MediaCtrlStartEchoTest(kEchoIntervalOnly);
}

uint32_t RtcServiceStopEchoTest(void)
{
    return MediaCtrlStopEchoTest();
}

uint32_t RtcServiceLoadModel(uint32_t type, const char *path)
{
    RTC_LOG_INF("RtcServiceLoadModel enter, type[%u]", type);
    return Logged(MediaCtrlLoadModel(type, path), "RtcServiceLoadModel fail, Ret:%u");
}

uint32_t RtcServiceUnloadModel(uint32_t type)
{
    RTC_LOG_INF("RtcServiceUnloadModel enter, type[%u]", type);
    return Logged(MediaCtrlUnloadModel(type), "RtcServiceUnloadModel fail, Ret:%u");
}

uint32_t RtcServiceEnableModel(uint32_t type, uint32_t enable)
{
    RTC_LOG_INF("RtcServiceEnableModel enter, type[%u]", type);
    return Logged(MediaCtrlEnableModel(type, enable), "RtcServiceEnableModel fail, Ret:%u");
}

uint32_t RtcServiceSetPerfenceSmooth(uint32_t enable)
{
    StoreLocal(&RtcMediaConfig::preferSmooth, enable);
    return MediaCtrlSetPreferenceSmooth(JoinedRoomId(), enable);
}

uint32_t RtcServiceSetLocalViewMirror(uint32_t mirror)
{
    StoreLocal(&RtcMediaConfig::localViewMirror, mirror);
    return MediaCtrlSetLocalViewMirror(JoinedRoomId(), mirror);
}

uint32_t RtcServiceSetLocalViewDisplayMode(uint32_t mode)
{
    StoreLocal(&RtcMediaConfig::localViewDisplayMode, mode);
    const char *roomId = JoinedRoomId();
    // Outside a room the preview's block takes it.
    return MediaCtrlSetLocalViewDisplayMode(roomId[0] == '\0' ? nullptr : roomId, mode);
}

uint32_t RtcServiceSetVideoEncoderMirror(uint32_t mirror)
{
    StoreLocal(&RtcMediaConfig::videoEncoderMirror, mirror);
    return MediaCtrlSetVideoEncoderMirror(JoinedRoomId(), mirror);
}

}  // extern "C"
