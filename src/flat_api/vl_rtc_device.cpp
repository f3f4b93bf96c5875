// Flat functions of the audio and video devices: the device lists, the
// selected playback, recording and video device, device volumes and mute
// states, and the recording, playback and per-user volume scales. Nearly
// every request waits for the service main thread's answer; the two global
// scales go straight to media control on the caller's thread.
#include <cstring>

#include "control_base/rtc_device_list.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_frame.h"
#include "flat_api/rtc_api_media_hooks.h"
#include "flat_api/rtc_api_record_json.h"
#include "support/securec.h"

namespace {

using namespace rtc_api;

// The enumerator goes out as the first parameter of the list, select, volume, mute and
// current-device messages, so its number is part of what the main thread receives. Renumbering one
// here without the receiving side would make a request act on another device. The video entry is
// used only for listing, selecting and reading the current device, as volume and mute requests
// exist for playback and recording alone.
enum DeviceType : uint32_t {
    kDevicePlayback = 0,
    kDeviceRecording = 1,
    kDeviceVideo = 2,
};

// The limit is inclusive and shared by device volumes and volume scales: 100 passes and 101 is
// refused. The volumes are unsigned, so zero needs no lower check.
constexpr uint32_t kMaxVolume = 100;
// A current-device id comes back as a text of at most this many bytes.
constexpr uint32_t kDeviceIdReplyLen = RTC_DEVICE_TEXT_LEN;
// Buffers shorter than this cannot take every device id.
constexpr int32_t kMinDeviceIdBufLen = RTC_DEVICE_TEXT_LEN - 1;
// Only one room's remote audio mode lets single users be scaled.
constexpr uint32_t kRemoteAudioModeSubscribe = 1;

// Argument object of the device getters: both arguments by address.
RtcJson *DeviceListArgs(const RtcDeviceInfo *deviceInfo, const uint32_t *counts)
{
    // Both pointers are outputs, so before the call there is nothing but their addresses worth
    // tracing; the contents appear later through DeviceListResult.
    return Struct("deviceInfo", Addr(deviceInfo), "counts", Addr(counts));
}

// Result object of the device getters: the filled entries and their count.
RtcJson *DeviceListResult(uint32_t result, const RtcDeviceInfo *deviceInfo, const uint32_t *counts)
{
    // A null counts is refused only inside rtcGetDeviceList, and this builder is handed the same
    // pointer, so it has to guard the read itself. Null counts as zero entries.
    const uint32_t filled = counts == nullptr ? 0 : *counts;
    return RtcApiGetterResult(result, "deviceInfo",
                              RtcDeviceInfoArrayToJson(static_cast<int32_t>(filled), deviceInfo), "countsRet",
                              RtcApiFilledNum(counts));
}

// Result object of the current-device getters: the buffer's text, never
// read past its given size.
RtcJson *CurrentDeviceResult(uint32_t result, const char *deviceId, int32_t len)
{
    // The test on len must come before the cast: a len of -1 turned straight into size_t would
    // become the largest possible size and remove the bound on the read. Zero and negative lengths
    // both give a field of size 0.
    return RtcApiGetterResult(result, "deviceId",
                              Field(deviceId, len > 0 ? static_cast<size_t>(len) : 0));
}

}  // namespace

extern "C" {

// Logs every listed device.
static void rtcPrintDevicesInfo(uint32_t type, const RtcDeviceInfo *deviceInfo, uint32_t counts)
{
    // The caller must pass the count of entries really delivered, not the array's capacity,
    // because each index below it is read as a filled entry. A count of 0 logs nothing.
    for (uint32_t i = 0; i < counts; ++i) {
        RTC_LOG_INF("deviceType:%u, deviceName:%s, deviceId:%s", type, deviceInfo[i].deviceName,
                    deviceInfo[i].deviceId);
    }
}

// The device list shared by the three getters. The main thread fills the
// caller's array only while this call waits (see rtc_device_list.h); *counts
// becomes the number of entries written, 0 when no answer came.
static uint32_t rtcGetDeviceList(uint32_t type, RtcDeviceInfo *deviceInfo, uint32_t *counts)
{
    // Both pointers are tested before anything is opened or sent, so this early return has no
    // waiter to close and leaves *counts as the caller set it.
    if (deviceInfo == nullptr || counts == nullptr) {
        RTC_LOG_ERR("invalid param, counts or deviceinfo is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The zeros matter: reply[1] is later read as the number of devices, and when no answer fills
    // it the count must come out as 0.
    uint32_t reply[4] = {0, 0, 0, 0};
    // The waiter and the request live on this stack frame, so the exchange has to be closed before
    // the function returns.
    RtcDeviceListWaiter waiter;
    RtcDeviceListRequest request;
    // On entry *counts is the capacity of the caller's array. It is handed over as one byte, so 16
    // passes as 16 and 255 is the largest capacity that byte can express. Opening comes before
    // sending because the message carries the request that this call fills in.
    RtcDeviceListOpen(&waiter, deviceInfo, static_cast<uint8_t>(*counts & 0xFFU), &request);
    // The result is kept rather than returned at once, since the waiter must be closed and *counts
    // updated on failure as well as on success.
    const uint32_t result = RtcServiceMsgSynSend(RTC_SERVICE_MSG_GET_DEVICE_LIST, type, 0, 0, &request,
                                                 sizeof(request), reply, nullptr, nullptr);
    // Closing ends the main thread's access to the caller's array and tells how many entries got
    // there. The array may be read only after this point.
    const uint32_t written = RtcDeviceListClose(&waiter);
    // The smallest of three numbers wins: the capacity, the count in the reply and the entries
    // written. With a capacity of 5, a reply of 8 and 5 written, the caller gets 5; with a
    // capacity of 5, a reply of 3 and 3 written, it gets 3.
    uint32_t filled = *counts < reply[1] ? *counts : reply[1];
    // Never report entries that were not delivered into the array.
    filled = filled < written ? filled : written;
    *counts = filled;
    // This runs for a failed request too, where a count of 0 makes it do nothing.
    rtcPrintDevicesInfo(type, deviceInfo, filled);
    // The code of the send is passed on unmapped, unlike in rtcSetDevice and rtcGetCurrentDevice,
    // which translate failures into their own codes.
    return result;
}

static uint32_t VL_RTC_GetPlaybackDevices_Real(RtcDeviceInfo *deviceInfo, uint32_t *counts)
{
    return rtcGetDeviceList(kDevicePlayback, deviceInfo, counts);
}

uint32_t VL_RTC_GetPlaybackDevices(RtcDeviceInfo *deviceInfo, uint32_t *counts)
{
    // The lambdas capture by reference, so the last one sees the entries and the count that the
    // _Real call left behind. __func__ is passed from here and not used inside a lambda, where it
    // would name the lambda's call operator instead of this function.
    return RtcApiCallGetter(
        __func__, [&] { return DeviceListArgs(deviceInfo, counts); },
        [&] { return VL_RTC_GetPlaybackDevices_Real(deviceInfo, counts); },
        [&](uint32_t result) { return DeviceListResult(result, deviceInfo, counts); });
}

static uint32_t VL_RTC_GetRecordDevices_Real(RtcDeviceInfo *deviceInfo, uint32_t *counts)
{
    return rtcGetDeviceList(kDeviceRecording, deviceInfo, counts);
}

uint32_t VL_RTC_GetRecordDevices(RtcDeviceInfo *deviceInfo, uint32_t *counts)
{
    return RtcApiCallGetter(
        __func__, [&] { return DeviceListArgs(deviceInfo, counts); },
        [&] { return VL_RTC_GetRecordDevices_Real(deviceInfo, counts); },
        [&](uint32_t result) { return DeviceListResult(result, deviceInfo, counts); });
}

static uint32_t VL_RTC_GetVideoDevices_Real(RtcDeviceInfo *deviceInfo, uint32_t *counts)
{
    return rtcGetDeviceList(kDeviceVideo, deviceInfo, counts);
}

uint32_t VL_RTC_GetVideoDevices(RtcDeviceInfo *deviceInfo, uint32_t *counts)
{
    return RtcApiCallGetter(
        __func__, [&] { return DeviceListArgs(deviceInfo, counts); },
        [&] { return VL_RTC_GetVideoDevices_Real(deviceInfo, counts); },
        [&](uint32_t result) { return DeviceListResult(result, deviceInfo, counts); });
}

// Selects a device and maps the outcome: no answer 90000004, a refusal by
// the main thread 90000009. kind names the device in the refusal's log.
static uint32_t rtcSetDevice(const char *func, uint32_t type, const char *kind, const char *deviceId)
{
    // reply[0] starts at zero so that a value still zero after a failed send can be told from a
    // refusal code written by the main thread.
    uint32_t reply[4] = {0, 0, 0, 0};
    // The length includes the terminator, so an id of "abc" goes out as 4 bytes and an empty id as
    // 1. strlen needs a non-null id, which the three callers check first.
    const uint32_t result = RtcServiceMsgSynSend(RTC_SERVICE_MSG_SET_DEVICE, type, 0, 0, deviceId,
                                                 static_cast<uint32_t>(strlen(deviceId) + 1), reply, nullptr,
                                                 nullptr);
    // Success is decided by the send's result alone; reply[0] is consulted only to sort failures.
    if (result == RTC_ERR_CODE_SUCCESS) {
        return RTC_ERR_CODE_SUCCESS;
    }
    // For a failed send, reply[0] equal to 0 gives 90000004, while a reply[0] of 5 gives 90000009.
    // The 5 itself reaches the log only, never the caller.
    if (reply[0] == 0) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "send msg error, Ret = 0x%x", result);
        return RTC_ERR_CODE_SYN_SEND_MSG_ERROR;
    }
    RTC_API_LOG(func, RTC_LOG_ERROR, "set %s device error, result = 0x%x", kind, reply[0]);
    return RTC_ERR_CODE_SET_DEVICE_FAIL;
}

static uint32_t VL_RTC_SetPlaybackDevice_Real(const char *deviceId)
{
    RTC_LOG_INF("VL_RTC_SetPlaybackDevice interface called");
    if (deviceId == nullptr) {
        RTC_LOG_ERR("invalid param, deviceId is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // Selecting a playback device is refused while remote audio goes to external output. The test
    // is for exactly 1, so another value from the hook lets the request through. It runs on the
    // caller's thread, before any message is sent.
    if (RtcApiGetMediaHooks()->extMediaIsRemoteAudioOutEnable() == 1) {
        RTC_LOG_ERR("in ext media output, disable set play back device");
        return RTC_ERR_CODE_IN_EXT_MEDIA_OUTPUT;
    }
    // __func__ hands over this function's name, so the helper's log lines show which setter failed
    // instead of naming the shared helper.
    return rtcSetDevice(__func__, kDevicePlayback, "playback", deviceId);
}

uint32_t VL_RTC_SetPlaybackDevice(const char *deviceId)
{
    return RtcApiCall(
        __func__, [&] { return Struct("deviceId", Text(deviceId)); },
        [&] { return VL_RTC_SetPlaybackDevice_Real(deviceId); });
}

static uint32_t VL_RTC_SetRecordDevice_Real(const char *deviceId)
{
    RTC_LOG_INF("VL_RTC_SetRecordDevice interface called");
    if (deviceId == nullptr) {
        RTC_LOG_ERR("invalid param, deviceId is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The same gate as for playback, but on the external audio source: while the application
    // supplies the captured audio, no recording device can be selected.
    if (RtcApiGetMediaHooks()->extMediaIsExtAudioSourceEnable() == 1) {
        RTC_LOG_ERR("ext audio capture, can not set recording device");
        return RTC_ERR_CODE_RECORD_DEVICE_IN_EXT_AUDIO;
    }
    return rtcSetDevice(__func__, kDeviceRecording, "recording", deviceId);
}

uint32_t VL_RTC_SetRecordDevice(const char *deviceId)
{
    return RtcApiCall(
        __func__, [&] { return Struct("deviceId", Text(deviceId)); },
        [&] { return VL_RTC_SetRecordDevice_Real(deviceId); });
}

static uint32_t VL_RTC_SetVideoDevice_Real(const char *deviceId)
{
    RTC_LOG_INF("VL_RTC_SetVideoDevice interface called");
    if (deviceId == nullptr) {
        RTC_LOG_ERR("invalid param, deviceId is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // Video selection depends on the external video source only; the two audio states tested by
    // the other setters have no effect on it.
    if (RtcApiGetMediaHooks()->extMediaIsExtVideoSourceEnable() == 1) {
        RTC_LOG_ERR("ext video capture, can not set video device");
        return RTC_ERR_CODE_RECORD_DEVICE_IN_EXT_AUDIO;
    }
    return rtcSetDevice(__func__, kDeviceVideo, "video", deviceId);
}

uint32_t VL_RTC_SetVideoDevice(const char *deviceId)
{
    return RtcApiCall(
        __func__, [&] { return Struct("deviceId", Text(deviceId)); },
        [&] { return VL_RTC_SetVideoDevice_Real(deviceId); });
}

static uint32_t VL_RTC_SetPlaybackDevicesVolume_Real(uint32_t volume)
{
    RTC_LOG_INF("VL_RTC_SetPlaybackDevicesVolume interface called");
    // An out-of-range volume is refused and not clamped, so the device keeps its present volume.
    if (volume > kMaxVolume) {
        RTC_LOG_ERR("set playback device error, volume = %u", volume);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The volume travels in the second parameter, with no payload and no reply buffers. The code
    // of the send is therefore all the caller learns.
    return RtcServiceMsgSynSend(RTC_SERVICE_MSG_SET_VOLUME, kDevicePlayback, volume, 0, nullptr, 0, nullptr,
                                nullptr, nullptr);
}

uint32_t VL_RTC_SetPlaybackDevicesVolume(uint32_t volume)
{
    return RtcApiCall(
        __func__, [&] { return Struct("volume", Num(volume)); },
        [&] { return VL_RTC_SetPlaybackDevicesVolume_Real(volume); });
}

static uint32_t VL_RTC_SetRecordDeviceVolume_Real(uint32_t volume)
{
    RTC_LOG_INF("VL_RTC_SetRecordDevicesVolume interface called");
    if (volume > kMaxVolume) {
        RTC_LOG_ERR("set recording device error, volume = %u", volume);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // Only the device type differs from the playback request; both use the same message.
    return RtcServiceMsgSynSend(RTC_SERVICE_MSG_SET_VOLUME, kDeviceRecording, volume, 0, nullptr, 0, nullptr,
                                nullptr, nullptr);
}

uint32_t VL_RTC_SetRecordDeviceVolume(uint32_t volume)
{
    return RtcApiCall(
        __func__, [&] { return Struct("volume", Num(volume)); },
        [&] { return VL_RTC_SetRecordDeviceVolume_Real(volume); });
}

// Asks the main thread for one value of a device (the reply's 4-byte
// payload) and stores it in *value.
static uint32_t rtcGetDeviceValue(uint32_t msgId, uint32_t type, uint32_t *value)
{
    // The length goes in by address next to the value buffer and starts at the buffer's size of 4
    // bytes. value must not be null, which each caller checks beforehand. Errors of the send are
    // returned unchanged.
    uint32_t len = sizeof(*value);
    return RtcServiceMsgSynSend(msgId, type, 0, 0, nullptr, 0, nullptr, value, &len);
}

static uint32_t VL_RTC_GetPlaybackDevicesVolume_Real(uint32_t *volume)
{
    RTC_LOG_INF("VL_RTC_GetPlaybackDevicesVolume interface called");
    if (volume == nullptr) {
        RTC_LOG_ERR("invalid param, volume is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return rtcGetDeviceValue(RTC_SERVICE_MSG_GET_VOLUME, kDevicePlayback, volume);
}

uint32_t VL_RTC_GetPlaybackDevicesVolume(uint32_t *volume)
{
    // The argument object shows the address of volume and the result object the number stored
    // there, so the trace tells where the value went as well as what it was.
    return RtcApiCallGetter(
        __func__, [&] { return Struct("volume", Addr(volume)); },
        [&] { return VL_RTC_GetPlaybackDevicesVolume_Real(volume); },
        [&](uint32_t result) { return RtcApiGetterResult(result, "volumeRet", RtcApiFilledNum(volume)); });
}

static uint32_t VL_RTC_GetRecordDevicesVolume_Real(uint32_t *volume)
{
    RTC_LOG_INF("VL_RTC_GetRecordDevicesVolume interface called");
    if (volume == nullptr) {
        RTC_LOG_ERR("invalid param, volume is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return rtcGetDeviceValue(RTC_SERVICE_MSG_GET_VOLUME, kDeviceRecording, volume);
}

uint32_t VL_RTC_GetRecordDevicesVolume(uint32_t *volume)
{
    return RtcApiCallGetter(
        __func__, [&] { return Struct("volume", Addr(volume)); },
        [&] { return VL_RTC_GetRecordDevicesVolume_Real(volume); },
        [&](uint32_t result) { return RtcApiGetterResult(result, "volumeRet", RtcApiFilledNum(volume)); });
}

static uint32_t VL_RTC_SetPlaybackDeviceMuteState_Real(uint32_t mute)
{
    RTC_LOG_INF("VL_RTC_SetPlaybackDeviceMuteState interface called");
    // mute is forwarded as given, with no range check here, in the second parameter, the place
    // where the volume message carries its volume.
    return RtcServiceMsgSynSend(RTC_SERVICE_MSG_SET_MUTE, kDevicePlayback, mute, 0, nullptr, 0, nullptr, nullptr,
                                nullptr);
}

uint32_t VL_RTC_SetPlaybackDeviceMuteState(uint32_t mute)
{
    return RtcApiCall(
        __func__, [&] { return Struct("mute", Num(mute)); },
        [&] { return VL_RTC_SetPlaybackDeviceMuteState_Real(mute); });
}

static uint32_t VL_RTC_GetPlaybackDeviceMuteState_Real(uint32_t *mute)
{
    RTC_LOG_INF("VL_RTC_GetPlaybackDeviceMuteState interface called");
    if (mute == nullptr) {
        RTC_LOG_ERR("invalid param, mute is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The state comes back through the same 4-byte path as a volume; only the message id differs.
    return rtcGetDeviceValue(RTC_SERVICE_MSG_GET_MUTE, kDevicePlayback, mute);
}

uint32_t VL_RTC_GetPlaybackDeviceMuteState(uint32_t *mute)
{
    return RtcApiCallGetter(
        __func__, [&] { return Struct("mute", Addr(mute)); },
        [&] { return VL_RTC_GetPlaybackDeviceMuteState_Real(mute); },
        [&](uint32_t result) { return RtcApiGetterResult(result, "muteRet", RtcApiFilledNum(mute)); });
}

static uint32_t VL_RTC_SetRecordDeviceMuteState_Real(uint32_t mute)
{
    RTC_LOG_INF("VL_RTC_SetRecordDeviceMuteState interface called");
    return RtcServiceMsgSynSend(RTC_SERVICE_MSG_SET_MUTE, kDeviceRecording, mute, 0, nullptr, 0, nullptr, nullptr,
                                nullptr);
}

uint32_t VL_RTC_SetRecordDeviceMuteState(uint32_t mute)
{
    return RtcApiCall(
        __func__, [&] { return Struct("mute", Num(mute)); },
        [&] { return VL_RTC_SetRecordDeviceMuteState_Real(mute); });
}

static uint32_t VL_RTC_GetRecordDeviceMuteState_Real(uint32_t *mute)
{
    RTC_LOG_INF("VL_RTC_GetRecordDeviceMuteState interface called");
    if (mute == nullptr) {
        RTC_LOG_ERR("invalid param, mute is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return rtcGetDeviceValue(RTC_SERVICE_MSG_GET_MUTE, kDeviceRecording, mute);
}

uint32_t VL_RTC_GetRecordDeviceMuteState(uint32_t *mute)
{
    return RtcApiCallGetter(
        __func__, [&] { return Struct("mute", Addr(mute)); },
        [&] { return VL_RTC_GetRecordDeviceMuteState_Real(mute); },
        [&](uint32_t result) { return RtcApiGetterResult(result, "muteRet", RtcApiFilledNum(mute)); });
}

// Reads the id of the device in use into the caller's buffer of len bytes.
// kind names the device in the success line.
static uint32_t rtcGetCurrentDevice(const char *func, uint32_t type, const char *kind, char *deviceId, int32_t len)
{
    // A len equal to RTC_DEVICE_TEXT_LEN is the smallest one accepted. The test does not depend on
    // how long the current id is, so a short buffer fails at once and not only when a long id
    // turns up. Negative lengths fail here too, which makes the later cast to size_t valid.
    if (deviceId == nullptr || len <= kMinDeviceIdBufLen) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "invalid param, deviceId is null or len is too small!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The reply lands in a local buffer first, so a failed request leaves the caller's buffer
    // untouched. The zero fill also terminates a reply shorter than the buffer.
    char current[kDeviceIdReplyLen] = {0};
    uint32_t currentLen = sizeof(current);
    const uint32_t result = RtcServiceMsgSynSend(RTC_SERVICE_MSG_GET_CUR_DEVICE, type, 0, 0, nullptr, 0, nullptr,
                                                 current, &currentLen);
    // Whatever the send reported, the caller gets 90000004; the underlying code is found only in
    // the log line.
    if (result != RTC_ERR_CODE_SUCCESS) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "RtcServiceMsgSynSend failed! Ret:0x%x", result);
        return RTC_ERR_CODE_SYN_SEND_MSG_ERROR;
    }
    // A reply that fills the buffer without a terminator is cut.
    current[kDeviceIdReplyLen - 1] = '\0';
    // With the terminator forced above, the source takes at most RTC_DEVICE_TEXT_LEN bytes
    // including the terminator, and len was checked to be at least that, so the copy fits.
    const int copied = strcpy_s(deviceId, static_cast<size_t>(len), current);
    if (copied != 0) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "strcpy_s failed! Ret:0x%x", copied);
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    RTC_API_LOG(func, RTC_LOG_INFO, "get current %s deviceId:%s", kind, deviceId);
    return RTC_ERR_CODE_SUCCESS;
}

static uint32_t VL_RTC_GetCurrentPlaybackDevice_Real(char *deviceId, int32_t len)
{
    RTC_LOG_INF("VL_RTC_GetCurrentPlaybackDevice interface called");
    return rtcGetCurrentDevice(__func__, kDevicePlayback, "playback", deviceId, len);
}

uint32_t VL_RTC_GetCurrentPlaybackDevice(char *deviceId, int32_t len)
{
    // len is traced by value because it is an input, while deviceId is an output and appears first
    // as an address, then as text in the result.
    return RtcApiCallGetter(
        __func__, [&] { return Struct("deviceId", Addr(deviceId), "len", Num(len)); },
        [&] { return VL_RTC_GetCurrentPlaybackDevice_Real(deviceId, len); },
        [&](uint32_t result) { return CurrentDeviceResult(result, deviceId, len); });
}

static uint32_t VL_RTC_GetCurrentRecordDevice_Real(char *deviceId, int32_t len)
{
    RTC_LOG_INF("VL_RTC_GetCurrentRecordDevice interface called");
    return rtcGetCurrentDevice(__func__, kDeviceRecording, "recording", deviceId, len);
}

uint32_t VL_RTC_GetCurrentRecordDevice(char *deviceId, int32_t len)
{
    return RtcApiCallGetter(
        __func__, [&] { return Struct("deviceId", Addr(deviceId), "len", Num(len)); },
        [&] { return VL_RTC_GetCurrentRecordDevice_Real(deviceId, len); },
        [&](uint32_t result) { return CurrentDeviceResult(result, deviceId, len); });
}

static uint32_t VL_RTC_GetCurrentVideoDevice_Real(char *deviceId, int32_t len)
{
    RTC_LOG_INF("VL_RTC_GetCurrentVideoDevice interface called");
    return rtcGetCurrentDevice(__func__, kDeviceVideo, "video", deviceId, len);
}

uint32_t VL_RTC_GetCurrentVideoDevice(char *deviceId, int32_t len)
{
    return RtcApiCallGetter(
        __func__, [&] { return Struct("deviceId", Addr(deviceId), "len", Num(len)); },
        [&] { return VL_RTC_GetCurrentVideoDevice_Real(deviceId, len); },
        [&](uint32_t result) { return CurrentDeviceResult(result, deviceId, len); });
}

static uint32_t VL_RTC_AdjustRecordingVolume_Real(uint32_t volume)
{
    RTC_LOG_INF("VL_RTC_AdjustRecordingVolume interface called");
    if (volume > kMaxVolume) {
        RTC_LOG_ERR("set recording volume scale error, scale = %u", volume);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // No device type and no message are involved: the hook is called directly and its return value
    // becomes the result of the API call.
    return RtcApiGetMediaHooks()->adjustRecordingVolume(volume);
}

uint32_t VL_RTC_AdjustRecordingVolume(uint32_t volume)
{
    return RtcApiCall(
        __func__, [&] { return Struct("volume", Num(volume)); },
        [&] { return VL_RTC_AdjustRecordingVolume_Real(volume); });
}

static uint32_t VL_RTC_AdjustPlaybackVolume_Real(uint32_t volume)
{
    RTC_LOG_INF("VL_RTC_AdjustPlaybackVolume interface called");
    if (volume > kMaxVolume) {
        RTC_LOG_ERR("set playback volume scale error, scale = %u", volume);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcApiGetMediaHooks()->adjustPlaybackVolume(volume);
}

uint32_t VL_RTC_AdjustPlaybackVolume(uint32_t volume)
{
    return RtcApiCall(
        __func__, [&] { return Struct("volume", Num(volume)); },
        [&] { return VL_RTC_AdjustPlaybackVolume_Real(volume); });
}

static uint32_t VL_RTC_AdjustUserPlaybackVolume_Real(RtcRoomHandle handle, const char *userId, uint32_t volume)
{
    RTC_LOG_INF("VL_RTC_AdjustUserPlaybackVolume interface called");
    // Both are copies taken under the lock, so the checks and log lines below can run without
    // holding it.
    bool live = false;
    uint32_t mode = 0;
    // The validity test and the read of the room's context must share one lock: without it the
    // room could go away between the two calls. The context pointer is not kept beyond the locked
    // part.
    RtcRoomHandleLock();
    if (RtcRoomHandleIsValid(handle) == 1) {
        live = true;
        mode = RtcRoomHandleGetCtx(handle)->roomCfg.remoteAudioMode;
    }
    RtcRoomHandleUnlock();
    // The invalid-handle return waits until after the unlock, so no path leaves this function with
    // the lock held.
    if (!live) {
        RTC_LOG_ERR("handle invalid");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The mode was copied earlier and may have changed since; this check reflects the moment of
    // the lock.
    if (mode != kRemoteAudioModeSubscribe) {
        RTC_LOG_ERR("can not adjust user volume in no-subscribe mode. current mode[%u]", mode);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (JudgeValidUserid(userId) != RTC_ERR_CODE_SUCCESS) {
        RTC_LOG_ERR("Invalid userId");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (volume > kMaxVolume) {
        RTC_LOG_ERR("set playback volume scale error, scale = %u", volume);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The message is posted with the room handle and without a reply buffer, unlike the device
    // requests above. The user id is the payload, terminator included, and strlen is reached only
    // for an id that JudgeValidUserid accepted.
    return RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_SET_PLAYBACK_VOLUME_SCALE, handle, volume, 0, 0, userId,
                                           static_cast<uint32_t>(strlen(userId) + 1));
}

uint32_t VL_RTC_AdjustUserPlaybackVolume(RtcRoomHandle handle, const char *userId, uint32_t volume)
{
    // The user id goes into the trace through MaskedText, not Text as the device ids do; keep that
    // when adding arguments here.
    return RtcApiCall(
        __func__,
        [&] { return Struct("handle", Num(handle), "userId", MaskedText(userId), "volume", Num(volume)); },
        [&] { return VL_RTC_AdjustUserPlaybackVolume_Real(handle, userId, volume); });
}

}  // extern "C"
