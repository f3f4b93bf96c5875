// The current devices of the process and the device, volume, mute, scale,
// speaker and route requests of the application, on the service main
// thread. The synchronous requests answer with a service response.
#include "media_feature/rtc_devices.h"

#include <cstring>

#include "control_base/rtc_device_list.h"
#include "control_base/rtc_global_cfg.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "control_base/rtc_stats_sink.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/device/media_ctrl_local_view.h"
#include "media_ctrl/config/media_ctrl_vqe.h"
#include "media_feature/rtc_ext_media_source.h"
#include "media_feature/rtc_feature_handlers.h"
#include "room/rtc_room_neighbours.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kFailed = 1;
// Replaces media control's own code in the answers for volume, mute, the device list and the
// volume scales; the original code, where it is kept, appears only in the log.
constexpr uint32_t kMediaCtrlFailed = 90000001;
constexpr uint32_t kJoined = 2;
constexpr uint32_t kSignalAudio = 2;
constexpr uint32_t kSignalVideo = 3;
constexpr uint32_t kSignalOn = 1;
constexpr uint32_t kSignalOff = 2;

// The devices of the process; zeroed at service shutdown.
MediaCtrlDevice g_curDevice {};

// An empty text in a slot means no current device. Any type other than playback or recording
// yields the camera's slot, so functions that take a type from a message or an event must first
// refuse values above RTC_DEVTYPE_VIDEO_CAPTURE, or they would read or overwrite the camera.
char *Slot(uint32_t type)
{
    switch (type) {
        case RTC_DEVTYPE_AUDIO_PLAYBACK: return g_curDevice.playbackId;
        case RTC_DEVTYPE_AUDIO_RECORDING: return g_curDevice.recordingId;
        default: return g_curDevice.captureId;
    }
}

RtcServiceMsgHead *Head(void *msg)
{
    return RtcServiceMsgFromRecv(msg);
}

// The payload as a zero-terminated text of at most capacity - 1 bytes.
void PayloadText(const RtcServiceMsgHead *h, char *out, size_t capacity)
{
    // Set first, so a message without payload yields an empty text and not an uninitialised
    // buffer.
    out[0] = '\0';
    if (h->payloadLen == 0) {
        return;
    }
    // The sender need not terminate the text: the search ends at the first zero byte or at
    // payloadLen, whichever comes first.
    const size_t length = strnlen(reinterpret_cast<const char *>(RtcServiceMsgPayload(h)), h->payloadLen);
    (void)memcpy_s(out, capacity - 1, RtcServiceMsgPayload(h), length < capacity - 1 ? length : capacity - 1);
    // memcpy_s brought no terminator, so it is written at the cut length. With a capacity of 8, a
    // text of 10 bytes is cut to 7 and the zero lands in out[7]; a text of 3 bytes gets it in
    // out[3].
    out[length < capacity - 1 ? length : capacity - 1] = '\0';
}

// The answer repeats the msgId of the request, which is read from msg, so msg must still be valid
// when this is called.
void Respond(void *msg, uint32_t result, uint32_t value1, const void *payload, uint32_t payloadLen)
{
    RtcServiceMsgSendResp(msg, Head(msg)->msgId, result, value1, 0, 0, payload, payloadLen,
                          RTC_SERVICE_MSG_SEND_MODE);
}

// A volume or mute setting of a device type (value 1) to value 2; any
// media-control failure answers 90000001.
uint32_t SetAudioValue(void *msg, uint32_t (*set)(uint32_t, uint32_t), const char *failText)
{
    const RtcServiceMsgHead *h = Head(msg);
    // The values go to media control as they came, with no range check here; a refusal shows up in
    // the result.
    uint32_t result = set(h->param1, h->param2);
    if (result != 0) {
        // failText is the format itself and must hold exactly three %u, for the code, the device
        // type and the value. It is logged before the code is replaced, which keeps the original
        // one in the log.
        RTC_LOG_ERR(failText, result, h->param1, h->param2);
        result = kMediaCtrlFailed;
    }
    Respond(msg, result, 0, nullptr, 0);
    return result;
}

// A volume or mute reading of a device type, answered as a 4-byte payload
// (0 when the reading failed).
uint32_t GetAudioValue(void *msg, uint32_t (*get)(uint32_t, uint32_t *), const char *failText)
{
    const uint32_t type = Head(msg)->param1;
    uint32_t value = 0;
    uint32_t result = get(type, &value);
    if (result != 0) {
        // This format takes two %u: the code and the device type.
        RTC_LOG_ERR(failText, result, type);
        result = kMediaCtrlFailed;
        // Resets whatever a failed reading may have left. The payload is sent in either case, so
        // the receiver finds four bytes on failure too.
        value = 0;
    }
    Respond(msg, result, 0, &value, sizeof(value));
    return result;
}

// The joined room's block with its handle made current, or null.
RtcRoomCtrlCB *JoinedRoom()
{
    const RtcRoomHandle joiner = RtcRoomHandleFindJoiner();
    RtcRoomCtrlCB *cb = RtcServiceGetJoinerRoomCtrlCB();
    // The thread's handle is changed only after this test, so a null result leaves the current
    // room as it was.
    if (cb == nullptr || cb->status != kJoined) {
        return nullptr;
    }
    RtcRoomSetThreadLocalHandle(joiner);
    return cb;
}

uint32_t LocalAudioEnabled()
{
    // Starts at 0, so a reading that fails without writing counts as disabled and holds the
    // signals back.
    uint32_t enabled = 0;
    (void)MediaCtrlGetLocalAudioEnabled(&enabled);
    return enabled;
}

uint32_t LocalVideoEnabled()
{
    uint32_t enabled = 0;
    (void)MediaCtrlGetLocalVideoEnabled(&enabled);
    return enabled;
}

// After a device was selected while joined: a first microphone or camera
// lets the room hear or see the user again.
void SignalSelectedDevice(uint32_t type, bool recordingWasEmpty, bool captureWasEmpty)
{
    // The caller passes in whether the slots were empty, because by now the new device is already
    // stored. JoinedRoom also makes the room current, which the signals below depend on.
    RtcRoomCtrlCB *cb = JoinedRoom();
    if (cb == nullptr || (type != RTC_DEVTYPE_AUDIO_RECORDING && type != RTC_DEVTYPE_VIDEO_CAPTURE)) {
        return;
    }
    const uint32_t audioEnabled = LocalAudioEnabled();
    const uint32_t videoEnabled = LocalVideoEnabled();
    const uint32_t player = RtcServiceIsPlayer();
    if (type == RTC_DEVTYPE_AUDIO_RECORDING) {
        RTC_LOG_INF("isAudioSending:%u, isRecordingDeviceEmpty:%u, isPlayer:%u, localAudioEnabled:%u",
                    cb->isAudioSending, recordingWasEmpty ? 1U : 0U, player, audioEnabled);
    } else {
        RTC_LOG_INF("isVideoSending:%u, isCaptureDeviceEmpty:%u, isPlayer:%u, localVideoEnabled:%u",
                    cb->isVideoSending, captureWasEmpty ? 1U : 0U, player, videoEnabled);
    }
    if (player != 0) {
        RTC_LOG_INF("player role in rooms, no need to send media state signal!");
        return;
    }
    // Audio repeats the present state: with isAudioSending 0, a first microphone announces off.
    // Video is announced only to undo an earlier off, so it needs isVideoStoppedSentLastTime at 1,
    // as SignalRemovedDevice leaves it. Swapping one device for another signals nothing, since the
    // slot was not empty.
    if (type == RTC_DEVTYPE_AUDIO_RECORDING && recordingWasEmpty && audioEnabled == 1) {
        (void)RtcServiceSignalMediaState(kSignalAudio, cb->isAudioSending == 1 ? kSignalOn : kSignalOff);
    } else if (type == RTC_DEVTYPE_VIDEO_CAPTURE && captureWasEmpty && cb->isVideoSending == 1 &&
               cb->isVideoStoppedSentLastTime == 1 && videoEnabled == 1) {
        // If the signal fails the flag stays 1: the room still believes video is off, and a later
        // selection into an empty slot can try again.
        if (RtcServiceSignalMediaState(kSignalVideo, kSignalOn) == 0) {
            cb->isVideoStoppedSentLastTime = 0;
        }
    }
}

uint32_t CopyDevice(char *slot, const char *deviceId)
{
    // An identifier that does not fit together with its terminator is refused, not cut. The slot
    // must be one of the arrays in g_curDevice, whose size is taken to be RTC_DEVICE_TEXT_LEN.
    const int ret = strcpy_s(slot, RTC_DEVICE_TEXT_LEN, deviceId);
    if (ret != 0) {
        RTC_LOG_ERR("strcpy_s failed! Ret:0x%x", static_cast<unsigned>(ret));
        return kFailed;
    }
    return 0;
}

}  // namespace

extern "C" {

// The callers make the joined room current before they come here. They also rely on 0 meaning
// sent, since isVideoStoppedSentLastTime changes only then.
uint32_t RtcServiceSignalMediaState(uint32_t kind, uint32_t action)
{
    const uint32_t ret = RTC_ROOM_CALL(RtcServiceSendMediaStateSignal)(kind, action);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSendMediaStateSignal failed, %u", ret);
    }
    return ret;
}

uint32_t RtcServiceGetMediaCtrlDevice(MediaCtrlDevice *device)
{
    if (device == nullptr) {
        RTC_LOG_ERR("mediaCtrlDevice is null!");
        return kFailed;
    }
    int sum = 0;
    // All three copies are tried before the test. strcpy_s gives 0 or a positive error code, so a
    // sum of 0 proves that each one succeeded; otherwise the caller's structure may be partly
    // filled.
    sum += strcpy_s(device->playbackId, sizeof(device->playbackId), g_curDevice.playbackId);
    sum += strcpy_s(device->recordingId, sizeof(device->recordingId), g_curDevice.recordingId);
    sum += strcpy_s(device->captureId, sizeof(device->captureId), g_curDevice.captureId);
    if (sum != 0) {
        RTC_LOG_ERR("strcpy_s failed, Ret:0x%x", static_cast<unsigned>(sum));
        return kFailed;
    }
    RTC_LOG_INF("current playback device:%s, recording device:%s, capture device:%s", device->playbackId,
                device->recordingId, device->captureId);
    return 0;
}

// Makes the first listed device of each type the current one. A failure ends the loop at once, and
// the slots of the types already handled keep their new values.
uint32_t RtcServiceSyncMediaDevice(void)
{
    static const char *const kNames[] = {"RTC_DEVTYPE_AUDIO_PLAYBACK", "RTC_DEVTYPE_AUDIO_RECORDING",
                                         "RTC_DEVTYPE_VIDEO_CAPTURE"};
    // The type also indexes kNames, so the three device types must stay consecutive from 0 and in
    // the order of the names.
    for (uint32_t type = RTC_DEVTYPE_AUDIO_PLAYBACK; type <= RTC_DEVTYPE_VIDEO_CAPTURE; ++type) {
        RtcDeviceInfo devices[RTC_DEVICE_LIST_MAX] {};
        // Goes in as the capacity of the array and comes back as the number of devices, so it is
        // set anew for each type.
        uint32_t count = RTC_DEVICE_LIST_MAX;
        const uint32_t ret = MediaCtrlGetDeviceList(type, devices, &count);
        if (ret != 0) {
            RTC_LOG_ERR("MediaCtrlGetDeviceList %s failed! Ret:%u", kNames[type], ret);
            return ret;
        }
        // An empty list is no error and leaves the slot as it was.
        if (count > 0 && CopyDevice(Slot(type), devices[0].deviceId) != 0) {
            return kFailed;
        }
    }
    RTC_LOG_INF("RtcServiceSyncMediaDevice finished!");
    return 0;
}

// Hands out the live slot, not a copy: its text changes with the next selection, removal or
// default change. Take what is needed before calling anything that updates the devices.
const char *RtcServiceGetCurDeviceSlot(uint32_t type)
{
    return Slot(type);
}

uint32_t RtcServiceMobileFreshCurDevice(uint32_t isInput, const char *deviceId)
{
    if (deviceId == nullptr) {
        return kFailed;
    }
    // Any isInput other than 1 means playback. The camera has no path through here.
    return CopyDevice(isInput == 1 ? g_curDevice.recordingId : g_curDevice.playbackId, deviceId);
}

uint32_t RtcServiceGetMobileRoute(uint32_t *route)
{
    uint32_t current = 0;
    const char *roomId = RtcServiceGetRoomId();
    // Outside a room media control gets an empty room id, never null.
    const uint32_t ret = MediaCtrlGetCurMobileRoute(roomId == nullptr ? "" : roomId, &current);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlGetCurMobileRoute failed! Ret:%u", ret);
        return ret;
    }
    // A null route is allowed and leaves just the success code. After a failure the caller's value
    // is untouched.
    if (route != nullptr) {
        *route = current;
    }
    return 0;
}

// Returns 1 only when a slot was really emptied, which the device event uses to decide whether the
// room must be told. Other states, unknown types and devices that are not current all give 0.
uint32_t RtcServiceDeviceFreshCurDevice(const char *deviceId, uint32_t deviceType, uint32_t deviceState)
{
    if (deviceState != 1 && deviceState != 2) {
        return 0;
    }
    // Has to come before Slot, which would give the camera's slot for such a type.
    if (deviceType > RTC_DEVTYPE_VIDEO_CAPTURE) {
        RTC_LOG_ERR("unmatched device type:%u", deviceType);
        return 0;
    }
    char *slot = Slot(deviceType);
    // Only the very device: "/dev/video1" going away leaves "/dev/video10".
    if (slot[0] == '\0' || deviceId == nullptr || strcmp(slot, deviceId) != 0) {
        return 0;
    }
    // One zero byte is enough, since emptiness is judged by the first character throughout. The
    // next selection of this type then counts as a first device and may signal the room.
    slot[0] = '\0';
    return 1;
}

uint32_t RtcServiceClearDeviceInfo(void)
{
    (void)memset_s(&g_curDevice, sizeof(g_curDevice), 0, sizeof(g_curDevice));
    return 0;
}

uint32_t RtcServiceGetDeviceList(void *msg)
{
    const RtcServiceMsgHead *h = Head(msg);
    const uint32_t type = h->param1;
    RTC_LOG_INF("RtcServiceGetDeviceList enter, device type:%u", type);
    // A payload shorter than the request leaves it zeroed: the capacity is then 0, so no devices
    // are asked for.
    RtcDeviceListRequest request {};
    if (h->payloadLen >= sizeof(request)) {
        (void)memcpy_s(&request, sizeof(request), RtcServiceMsgPayload(h), sizeof(request));
    }
    RtcDeviceInfo devices[RTC_DEVICE_LIST_MAX] {};
    // The caller's capacity is capped at the size of the local array, which media control fills. A
    // capacity of 1 asks for a single device even if more are present.
    uint32_t count = request.capacity < RTC_DEVICE_LIST_MAX ? request.capacity : RTC_DEVICE_LIST_MAX;
    uint32_t result = 0;
    if (MediaCtrlGetDeviceList(type, devices, &count) != 0) {
        // media control may have changed count before failing; 0 keeps partial entries from being
        // delivered.
        count = 0;
        RTC_LOG_ERR("MediaCtrlGetDeviceList failed!!");
        result = kMediaCtrlFailed;
    }
    // Written only into the array of a caller that still waits.
    const uint32_t written = RtcDeviceListDeliver(&request, devices, count);
    // The number delivered goes back as value 1; the devices themselves are not part of the
    // answer.
    Respond(msg, result, written, nullptr, 0);
    return result;
}

uint32_t RtcServiceSetDevice(void *msg)
{
    const RtcServiceMsgHead *h = Head(msg);
    const uint32_t type = h->param1;
    RTC_LOG_INF("RtcServiceSetDevice enter, device type:%u", type);
    char deviceId[RTC_DEVICE_TEXT_LEN];
    PayloadText(h, deviceId, sizeof(deviceId));
    const char *roomId = RtcServiceGetJoinerRoomCtrlCB() == nullptr ? nullptr : RtcServiceGetJoinerRoomId();
    // Media control decides first. If it refuses, the slot keeps the old device, nothing is
    // signalled or recorded, and the answer carries its own code instead of 90000001.
    uint32_t result = MediaCtrlSetDevice(roomId == nullptr ? "" : roomId, type, deviceId);
    if (result != 0) {
        RTC_LOG_ERR("MediaCtrlSetDevice failed! Ret:%u, deviceType:%u, deviceId:%s", result, type, deviceId);
        Respond(msg, result, 0, nullptr, 0);
        return result;
    }
    // Both must be taken before CopyDevice fills the slot; SignalSelectedDevice uses them to
    // recognise a first microphone or camera.
    const bool recordingWasEmpty = g_curDevice.recordingId[0] == '\0';
    const bool captureWasEmpty = g_curDevice.captureId[0] == '\0';
    if (type > RTC_DEVTYPE_VIDEO_CAPTURE) {
        RTC_LOG_ERR("unmatched device type:%u", type);
        result = kFailed;
    } else {
        result = CopyDevice(Slot(type), deviceId);
    }
    // The room is told only once the slot holds the device. The statistics below are recorded even
    // if storing it failed, because media control has already accepted the selection.
    if (result == 0) {
        SignalSelectedDevice(type, recordingWasEmpty, captureWasEmpty);
    }
    (void)RTC_STATS_SINK(RtcServiceTrackSetDevice)(static_cast<uint16_t>(type), deviceId);
    Respond(msg, result, 0, nullptr, 0);
    return result;
}

uint32_t RtcServiceSetAudioVolume(void *msg)
{
    const RtcServiceMsgHead *h = Head(msg);
    RTC_LOG_INF("RtcServiceSetAudioVolume enter, device type:%u, volume:%u", h->param1, h->param2);
    return SetAudioValue(msg, MediaCtrlSetAudioVolume, "MediaCtrlSetAudioVolume failed! Ret:%u, deviceType:%u, volume:%u");
}

uint32_t RtcServiceSetAudioMute(void *msg)
{
    const RtcServiceMsgHead *h = Head(msg);
    RTC_LOG_INF("RtcServiceSetAudioMute enter, device type:%u, mute:%u", h->param1, h->param2);
    return SetAudioValue(msg, MediaCtrlSetAudioMute, "MediaCtrlSetAudioMute failed! Ret:%u, deviceType:%u, mute:%u");
}

uint32_t RtcServiceGetAudioVolume(void *msg)
{
    return GetAudioValue(msg, MediaCtrlGetAudioVolume, "MediaCtrlGetAudioVolume failed! Ret:%u, deviceType:%u");
}

uint32_t RtcServiceGetAudioMute(void *msg)
{
    return GetAudioValue(msg, MediaCtrlGetAudioMute, "MediaCtrlGetAudioMute failed! Ret:%u, deviceType:%u");
}

uint32_t RtcServiceGetCurDevice(void *msg)
{
    const uint32_t type = Head(msg)->param1;
    RTC_LOG_INF("RtcServiceGetCurDevice enter, device type:%u", type);
    if (type > RTC_DEVTYPE_VIDEO_CAPTURE) {
        RTC_LOG_ERR("unmatched device type:%u", type);
        Respond(msg, kFailed, 0, nullptr, 0);
        return kFailed;
    }
    // No audio device chosen: the one in use is the system's default, which
    // the device list names first. The slot stays empty (the default is
    // followed, not chosen).
    char inUse[RTC_DEVICE_TEXT_LEN] = {0};
    // Points at the slot or, for audio with an empty slot, at the local inUse. A camera has no
    // such fallback, so its empty slot is answered as an empty text.
    const char *current = Slot(type);
    if (current[0] == '\0' && (type == RTC_DEVTYPE_AUDIO_PLAYBACK || type == RTC_DEVTYPE_AUDIO_RECORDING)) {
        RtcDeviceInfo devices[RTC_DEVICE_LIST_MAX] {};
        uint32_t count = RTC_DEVICE_LIST_MAX;
        const uint32_t listed = MediaCtrlGetDeviceList(type, devices, &count);
        // A failed or empty list does not fail the request: current still points at the empty slot
        // and the result stays 0.
        if (listed == 0 && count > 0 && strcpy_s(inUse, sizeof(inUse), devices[0].deviceId) == 0) {
            current = inUse;
        } else if (listed != 0) {
            RTC_LOG_WARN("MediaCtrlGetDeviceList of type %u failed! Ret:%u", type, listed);
        }
    }
    // The payload always has this fixed length, whatever the length of the text, so whatever
    // current points at must be at least that large.
    Respond(msg, 0, 0, current, RTC_DEVICE_TEXT_LEN);
    return 0;
}

uint32_t RtcServiceSetRecordingVolumeScale(void *msg)
{
    const uint32_t scale = Head(msg)->param1;
    RTC_LOG_INF("RtcServiceSetRecordingVolumeScale enter, volume:%u", scale);
    uint32_t result = MediaCtrlSetRecordingSignalVolumeScale(scale);
    if (result != 0) {
        RTC_LOG_ERR("MediaCtrlSetRecordingSignalVolumeScale failed! Ret:%u, volume:%u", result, scale);
        // The statistics are recorded only in the other branch, so they show scales that media
        // control accepted.
        result = kMediaCtrlFailed;
    } else {
        (void)RTC_STATS_SINK(RtcServiceTrackMuted)(RTC_DEVTYPE_AUDIO_RECORDING, RTC_STATS_MUTED_SCALE, scale);
    }
    Respond(msg, result, 0, nullptr, 0);
    return result;
}

// Unlike the recording scale this sends no response; the outcome goes back only as the return
// value. The payload names the user whose playback is scaled.
uint32_t RtcServiceSetPlaybackVolumeScale(void *msg)
{
    const RtcServiceMsgHead *h = Head(msg);
    const uint32_t scale = h->param1;
    RTC_LOG_INF("RtcServiceSetPlaybackVolumeScale enter, volume:%u", scale);
    char userId[RTC_DEVICE_TEXT_LEN];
    PayloadText(h, userId, sizeof(userId));
    // Uses the thread's current room, whereas RtcServiceSetDevice looks up the joiner's.
    const char *roomId = RtcServiceGetRoomId();
    const uint32_t ret = MediaCtrlSetPlaybackSignalVolumeScale(roomId == nullptr ? "" : roomId, userId, scale);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlSetPlaybackSignalVolumeScale failed! Ret:%u, volume:%u", ret, scale);
        return kMediaCtrlFailed;
    }
    return 0;
}

uint32_t RtcServiceSetSpeakerModel(uint32_t mode)
{
    RTC_LOG_INF("RtcServiceSetSpeakerModel enter, speakerModel:%u", mode);
    RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    // Stored before media control is asked and kept even if it refuses, because
    // RtcServiceEarpieceModeChanged compares later routes with this value. After a failed change
    // to 1, a reported route 2 therefore asks for the speaker again.
    if (cfg != nullptr) {
        cfg->speakerMode = mode;
    }
    const uint32_t ret = MediaCtrlSetSpeakerModel(mode);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlSetSpeakerModel fail, Ret:%u", ret);
        return ret;
    }
    RTC_LOG_INF("RtcServiceSetSpeakerModel leave");
    return 0;
}

uint32_t RtcServiceSetDefaultSpeakerModel(uint32_t mode)
{
    RTC_LOG_INF("RtcServiceSetDefaultSpeakerModel enter, speakerModel:%u", mode);
    // Changes only the configuration; media control is not called here.
    return RtcConfigSetDefaultSpeakerMode(mode);
}

uint32_t RtcServiceSetAudioTNR(uint32_t enable)
{
    RTC_LOG_INF("RtcServiceSetAudioTNR enter, enable:%u", enable);
    return MediaCtrlSetAudioTNR(enable);
}

uint32_t RtcServiceEnableHowlingDetect(uint32_t enable)
{
    RTC_LOG_INF("RtcServiceEnableHowlingDetect enter, enable:%u", enable);
    const uint32_t ret = MediaCtrlEnableHowlingDetect(enable);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlEnableHowlingDetect failed! Ret:%u", ret);
        // The caller sees a plain 1; media control's code is only in the log.
        return kFailed;
    }
    return 0;
}

uint32_t RtcServiceSetEnableAudioRouteManager(uint32_t enable)
{
    RTC_LOG_INF("RtcServiceSetEnableAudioRouteManager enter, enable:%u", enable);
    const uint32_t ret = MediaCtrlSetEnableAudioRouteManager(enable);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetEnableAudioRouteManager fail, Ret:%u", ret);
    }
    // Here media control's own code is passed on, unlike in RtcServiceEnableHowlingDetect.
    return ret;
}

}  // extern "C"
