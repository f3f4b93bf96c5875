// Device events of the audio engine and the camera as media control hands
// them to the service main thread: a device plugged or removed, a volume,
// route or default device changed, howling. Each keeps the current devices
// and tells the application, and a removed or new microphone or camera
// of a joined room is signalled to the room.
#include <cstring>

#include "control_base/rtc_global_cfg.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "control_base/rtc_stats_sink.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/events/media_ctrl_conn_state.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/device/media_ctrl_local_view.h"
#include "media_feature/rtc_devices.h"
#include "media_feature/rtc_ext_media_source.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "room/rtc_room_neighbours.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kFailed = 1;
constexpr uint32_t kJoined = 2;
constexpr uint32_t kSignalAudio = 2;
constexpr uint32_t kSignalVideo = 3;
constexpr uint32_t kSignalOn = 1;
constexpr uint32_t kSignalOff = 2;
// Routes and models number the same outputs differently: the speaker is route 0 but model 1, the
// earpiece is route 2 but model 0. Compare a route only with kRoute values and a model only with
// kModel values.
constexpr uint32_t kRouteSpeaker = 0;
constexpr uint32_t kRouteReceiver = 2;
constexpr uint32_t kModelEarpiece = 0;
constexpr uint32_t kModelSpeaker = 1;

// A failure is logged here and its code handed back, so callers log only their successes and
// decide whether the code becomes their own result.
uint32_t Notify(uint32_t id, uint32_t info, const void *body, uint32_t length)
{
    const uint32_t ret = RtcServiceMsgNotify(id, info, body, length);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
    }
    return ret;
}

// A removed current microphone or camera of a joined room: the room is
// told the medium went off (once per change for video).
void SignalRemovedDevice(RtcRoomCtrlCB *cb, uint32_t type)
{
    const uint32_t player = RtcServiceIsPlayer();
    if (type == RTC_DEVTYPE_AUDIO_RECORDING) {
        RTC_LOG_INF("isAudioSending:%u, isPlayer:%u", cb->isAudioSending, player);
    } else if (type == RTC_DEVTYPE_VIDEO_CAPTURE) {
        RTC_LOG_INF("isVideoSending:%u, isVideoStoppedSentLastTime:%u, isPlayer:%u", cb->isVideoSending,
                    cb->isVideoStoppedSentLastTime, player);
    }
    // The role is tested after the logging above, so the log shows the sending flags even when a
    // player ends here without a signal.
    if (player != 0) {
        RTC_LOG_INF("player role in rooms, no need to send media state signal!");
        return;
    }
    // With an external source enabled the medium does not come from the device, so losing the
    // device changes nothing for the room. Audio goes off whatever isAudioSending says; video only
    // while it is being sent and no off has been announced yet.
    if (type == RTC_DEVTYPE_AUDIO_RECORDING && RtcExtMediaIsExtAudioSourceEnable() == 0) {
        (void)RtcServiceSignalMediaState(kSignalAudio, kSignalOff);
    } else if (type == RTC_DEVTYPE_VIDEO_CAPTURE && RtcExtMediaIsExtVideoSourceEnable() == 0 &&
               cb->isVideoSending == 1 && cb->isVideoStoppedSentLastTime == 0) {
        // The flag is set only when the signal went out, so after a failure the next removal may
        // signal again. SignalSelectedDevice needs the flag at 1 before it announces video on, and
        // clears it afterwards.
        if (RtcServiceSignalMediaState(kSignalVideo, kSignalOff) == 0) {
            cb->isVideoStoppedSentLastTime = 1;
        }
    }
}

}  // namespace

extern "C" {

// Clears the matching current device first, then records the statistics, signals the room and last
// tells the application. The result is that of the notification; a failed room signal does not
// change it.
uint32_t RtcServiceDeviceStateChanged(void *data)
{
    // A handle that is already set is kept; only a thread without a current room takes the
    // joiner's. This comes before the block is fetched and before any signal. The block can still
    // be null, which is tested further down.
    if (RtcRoomGetThreadLocalHandle() == RTC_ROOM_HANDLE_NONE) {
        RtcRoomSetThreadLocalHandle(RtcRoomHandleFindJoiner());
    }
    RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    const auto *info = static_cast<const MediaCtrlDeviceStateInfo *>(data);
    if (info == nullptr) {
        RTC_LOG_ERR("deviceChangedInfo is null!");
        return kFailed;
    }
    // Zeroed in full because the memcpy_s calls below take the whole array, including the bytes
    // behind the terminator.
    char deviceId[MEDIA_CTRL_DEVICE_ID_LEN] = {0};
    const int copied = strncpy_s(deviceId, sizeof(deviceId), info->deviceId, sizeof(deviceId) - 1);
    if (copied != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed, %d", copied);
        return kFailed;
    }
    // State 1 is handled like a removal.
    const uint32_t removed = RtcServiceDeviceFreshCurDevice(deviceId, info->deviceType, info->deviceState);
    RTC_LOG_INF("curDeviceRemoved:%u", removed);
    // The statistics get their own copy with bounded texts: strnlen stops at the field size minus
    // one, so an overlong device name is cut and still leaves room for its terminator.
    MediaCtrlDeviceStateInfo copy {};
    (void)memcpy_s(copy.deviceId, sizeof(copy.deviceId), deviceId, sizeof(deviceId));
    (void)strncpy_s(copy.deviceName, sizeof(copy.deviceName), info->deviceName,
                    strnlen(info->deviceName, sizeof(copy.deviceName) - 1));
    copy.deviceType = info->deviceType;
    copy.deviceState = info->deviceState;
    (void)RTC_STATS_SINK(RtcServiceTrackDeviceChanged)(&copy, removed);
    // removed is 1 only when the event named the current device and its slot was emptied.
    // Unplugging a second microphone that is not in use gives 0: the room hears nothing, but the
    // application is still notified below.
    if (cb != nullptr && cb->status == kJoined && removed == 1) {
        SignalRemovedDevice(cb, info->deviceType);
    }
    RtcNotifyDeviceChangeInfo notify {};
    (void)memcpy_s(notify.deviceId, sizeof(notify.deviceId), deviceId, sizeof(deviceId));
    notify.deviceType = static_cast<int32_t>(info->deviceType);
    notify.deviceState = static_cast<int32_t>(info->deviceState);
    const uint32_t ret = Notify(RTC_NOTIFY_DEVICE_CHANGE, 0, &notify, sizeof(notify));
    if (ret == 0) {
        RTC_LOG_INF("device state changed, deviceId:%s, deviceType:%d, deviceState:%d", notify.deviceId,
                    notify.deviceType, notify.deviceState);
    }
    return ret;
}

// Only the mute flag goes to the statistics; the volume reaches just the application. The result
// is that of the notification.
uint32_t RtcServiceAudioVolumeChanged(void *data)
{
    const auto *info = static_cast<const MediaCtrlVolumeInfo *>(data);
    if (info == nullptr) {
        RTC_LOG_ERR("volumeChangeInfo is null!");
        return kFailed;
    }
    (void)RTC_STATS_SINK(RtcServiceTrackMuted)(info->deviceType, RTC_STATS_MUTED_FLAG, info->muted);
    RtcNotifyAudioVolumeChangeInfo notify {};
    notify.deviceType = info->deviceType;
    notify.volume = info->volume;
    notify.muted = info->muted;
    const uint32_t ret = Notify(RTC_NOTIFY_AUDIO_VOLUME_CHANGE, 0, &notify, sizeof(notify));
    RTC_LOG_INF("volume changed, deviceType:%d, volume:%u, muted:%u", notify.deviceType, notify.volume, notify.muted);
    return ret;
}

uint32_t RtcServiceEarpieceModeChanged(uint32_t route)
{
    (void)RTC_ROOM_CALL(RtcServiceTrackMobileRoute)(route);
    // The user's explicit choice of speaker or earpiece wins over the
    // system's route; bluetooth and headset are never overridden.
    const RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    // Without a configuration the speaker counts as the user's choice.
    const uint32_t model = cfg == nullptr ? kModelSpeaker : cfg->speakerMode;
    // Example: speakerMode 1 and a reported route 2 set the speaker again; speakerMode 0 and route
    // 0 set the earpiece again. A following event with route 0 under speakerMode 1 matches neither
    // branch, so a correction that took effect does not trigger another.
    if (model == kModelSpeaker && route == kRouteReceiver) {
        RTC_LOG_INF("RtcServiceEarpieceModeChanged force change speakeModel to speaker!");
        (void)RtcServiceSetSpeakerModel(kModelSpeaker);
    } else if (model == kModelEarpiece && route == kRouteSpeaker) {
        RTC_LOG_INF("RtcServiceEarpieceModeChanged force change speakeModel to earpiece!");
        (void)RtcServiceSetSpeakerModel(kModelEarpiece);
    }
    // The application gets the route as reported, even when a branch above has just asked for the
    // other one: in the example it reads 2, not 0.
    const uint32_t body = route;
    const uint32_t ret = Notify(RTC_NOTIFY_MOBILE_ROUTE, 0, &body, sizeof(body));
    RTC_LOG_INF("current earpiece mode changed:%u", route);
    return ret == 0 ? 0 : kFailed;
}

uint32_t RtcServiceMobileDeviceStateNotify(uint32_t state)
{
    RTC_LOG_INF("mobile device state:%u", state);
    return RTC_STATS_SINK(RtcServiceTrackMobileDeviceState)(state);
}

uint32_t RtcServiceAudioDefaultDeviceChanged(uint32_t isInput, void *data)
{
    // Must be read before RtcServiceMobileFreshCurDevice overwrites the slot; afterwards a first
    // microphone could not be told from a replaced one.
    const bool hadRecording = RtcServiceGetCurDeviceSlot(RTC_DEVTYPE_AUDIO_RECORDING)[0] != '\0';
    RtcRoomCtrlCB *cb = RtcServiceGetJoinerRoomCtrlCB();
    const auto *deviceId = static_cast<const char *>(data);
    if (deviceId == nullptr) {
        RTC_LOG_ERR("deviceId is null!");
        return kFailed;
    }
    // On failure neither the room, the statistics nor the application hears of the change.
    const uint32_t ret = RtcServiceMobileFreshCurDevice(isInput, deviceId);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMobileFreshCurDevice failed! Ret:%u", ret);
        return ret;
    }
    // Only a new microphone concerns the room. The joiner's handle is made current first, because
    // the media state signal is sent through the thread's room.
    if (isInput == 1 && cb != nullptr && cb->status == kJoined) {
        RtcRoomSetThreadLocalHandle(RtcRoomHandleFindJoiner());
        uint32_t audioEnabled = 0;
        (void)MediaCtrlGetLocalAudioEnabled(&audioEnabled);
        RTC_LOG_INF("isAudioSending:%u, hasRecordingDevice:%u, localAudioEnabled:%u", cb->isAudioSending,
                    hadRecording ? 1U : 0U, audioEnabled);
        // A replaced microphone needs no signal; one that fills an empty slot does, unless local
        // audio is disabled or an external source supplies the sound. isAudioSending 1 announces
        // on, any other value off.
        if (audioEnabled == 1 && !hadRecording && RtcExtMediaIsExtAudioSourceEnable() == 0) {
            (void)RtcServiceSignalMediaState(kSignalAudio, cb->isAudioSending == 1 ? kSignalOn : kSignalOff);
        }
    }
    const uint32_t type = isInput == 1 ? RTC_DEVTYPE_AUDIO_RECORDING : RTC_DEVTYPE_AUDIO_PLAYBACK;
    const uint32_t tracked = RTC_STATS_SINK(RtcServiceTrackSetDevice)(static_cast<uint16_t>(type), deviceId);
    // The application hears of the new default as of any device change.
    RtcNotifyDeviceChangeInfo notify {};
    (void)strncpy_s(notify.deviceId, sizeof(notify.deviceId), deviceId, strnlen(deviceId, sizeof(notify.deviceId) - 1));
    notify.deviceType = static_cast<int32_t>(type);
    notify.deviceState = RTC_DEVICE_STATE_DEFAULT;
    if (Notify(RTC_NOTIFY_DEVICE_CHANGE, 0, &notify, sizeof(notify)) == 0) {
        RTC_LOG_INF("default device changed, deviceId:%s, deviceType:%d", notify.deviceId, notify.deviceType);
    }
    // The result is that of the statistics; a failed notification is only logged.
    return tracked;
}

uint32_t RtcServiceHowlFlagNotify(void *data)
{
    const auto *flag = static_cast<const MediaCtrlHowlInfo *>(data);
    if (flag == nullptr) {
        RTC_LOG_ERR("howlFlag is null!");
        return kFailed;
    }
    // The indicator travels in the info argument, so the notification has no body. Any isUp other
    // than 1 counts as down.
    const uint32_t id = flag->isUp == 1 ? RTC_NOTIFY_HOWL_UP_FLAG : RTC_NOTIFY_HOWL_DOWN_FLAG;
    return Notify(id, static_cast<uint32_t>(flag->indicator), nullptr, 0);
}

}  // extern "C"
