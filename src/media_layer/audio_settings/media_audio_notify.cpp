// Audio engine notifications (see media_audio_notify.h).
#include "media_layer/audio_settings/media_audio_notify.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "audio_engine/api/vme_api_devices.h"
#include "media_layer/audio/media_audio.h"
#include "media_layer/audio/media_audio_common.h"
#include "media_layer/audio_settings/media_audio_settings.h"
#include "media_layer/common/media_events.h"
#include "media_layer/common/media_log.h"
#include "support/securec.h"

namespace {

using NotifyHandler = void (*)(const VME_NOTIFY_STRU *notify);

// Listed in the handler map with a null handler, so a notification with this id is dropped just
// like an unknown one.
constexpr int32_t kNotifyIgnored = 32;
// Error reported for an engine code that the table in RTCAudioDeviceError does not hold.
constexpr uint32_t kDeviceErrorOther = 13;
constexpr int32_t kEngineCapture = 1;  // the engine's capture direction

// Guards g_firstDecoded, which FirstDecodedPacket and RTCAudioClearFirstDecoded both change.
std::mutex g_firstDecodedLock;
// Streams already announced. An entry stays until RTCAudioClearFirstDecoded empties the whole set.
std::set<uint64_t> g_firstDecoded;

// Most handlers pass the address of a local variable, so the data lives only until this call
// returns; a receiver that needs it later has to copy it.
void Raise(uint32_t eventId, void *data, uint32_t length)
{
    RTCAudioRaiseEvent(eventId, 0, data, length);
}

void PlayPcmEnd(const VME_NOTIFY_STRU *notify)
{
    if (notify->pData == nullptr) {
        return;
    }
    int32_t index = 0;
    // The payload comes as an untyped pointer, so the value is copied out rather than read through
    // a cast, which would need the right alignment. The engine must supply at least four bytes.
    std::memcpy(&index, notify->pData, sizeof(index));
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_PLAY_PCM_END_NOTIFY iPlayIndex(%d)", index);
    Raise(RTC_MEDIA_NTF_A_FILE_LOCAL_PLAY_NOTIFY, &index, sizeof(index));
}

void DevicePlugin(const VME_NOTIFY_STRU *notify)
{
    // Plug notices go on to the application only while the route manager is on; otherwise they end
    // here with a log line.
    if (!RTCAudioRouteManagerOn()) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "can't notify audio device plugin msg.");
        return;
    }
    if (notify->pData == nullptr) {
        return;
    }
    int32_t status = 0;
    std::memcpy(&status, notify->pData, sizeof(status));
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_AUDIO_DEV_PLUGIN_NOTIFY: iStatus(%d)", status);
    Raise(RTC_MEDIA_NTF_A_DEVICE_STATUS_CHANGE, &status, sizeof(status));
}

// A device of the system plugged (1) or unplugged (2), and a new default
// device: the input or output device events, with the device's id.
void DeviceState(const VME_NOTIFY_STRU *notify)
{
    if (notify->pData == nullptr) {
        return;
    }
    VME_AUDIO_DEVICE_EVENT_STRU event{};
    std::memcpy(&event, notify->pData, sizeof(event));
    // Ends the id even when the engine filled the array completely; the length scan and the log
    // below depend on it.
    event.acId[sizeof(event.acId) - 1] = '\0';
    MediaCameraStateInfo info{};
    // One byte less than the target is copied at most. As the record starts zeroed, its last byte
    // stays the terminator and a longer id is simply cut.
    const size_t length = strnlen(event.acId, sizeof(info.strName) - 1);
    std::memcpy(info.strName, event.acId, length);
    // The engine's state goes through unchanged, so a plugged device arrives as 1 and an unplugged
    // one as 2.
    info.enCameraState = static_cast<uint32_t>(event.iState);
    // Direction 1 means input; any other value is treated as output.
    const bool input = event.iDirection == kEngineCapture;
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_AUDIO_DEVICE_STATE_NOTIFY: %s device %s state(%d)", input ? "input" : "output",
               info.strName, event.iState);
    Raise(input ? RTC_MEDIA_NTF_A_INDEVICE_CHANGE : RTC_MEDIA_NTF_A_OUTDEVICE_CHANGE, &info, sizeof(info));
}

// Unlike DeviceState, this raises the bare id text instead of a record, because a new default has
// no state to report.
void DefaultDevice(const VME_NOTIFY_STRU *notify)
{
    if (notify->pData == nullptr) {
        return;
    }
    VME_AUDIO_DEVICE_EVENT_STRU event{};
    std::memcpy(&event, notify->pData, sizeof(event));
    event.acId[sizeof(event.acId) - 1] = '\0';
    const bool input = event.iDirection == kEngineCapture;
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_AUDIO_DEFAULT_DEVICE_NOTIFY: %s device %s", input ? "input" : "output",
               event.acId);
    // The length includes the terminator: the id "abc" is sent with length 4. strlen can rely on
    // the terminator written above.
    Raise(input ? RTC_MEDIA_NTF_A_DEFAULT_INDEVICE_CHANGE : RTC_MEDIA_NTF_A_DEFAULT_OUTDEVICE_CHANGE, event.acId,
          static_cast<uint32_t>(strlen(event.acId) + 1));
}

// The state is only logged; no event reaches the application.
void Interruption(const VME_NOTIFY_STRU *notify)
{
    if (notify->pData == nullptr) {
        return;
    }
    int32_t state = 0;
    std::memcpy(&state, notify->pData, sizeof(state));
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_IOS_INTERRUPTION_NOTIFY: iInterStatus(%d)", state);
}

void AudioUnitInit(const VME_NOTIFY_STRU *)
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_IOS_AUDIOUNIT_INIT_NOTIFY");
}

// Shared by both howl notices. The engine's own pointer is passed on without a copy, and the event
// is raised even without a payload, then with length 0, since the event id alone already tells
// what happened.
void HowlFlag(const VME_NOTIFY_STRU *notify, uint32_t eventId, const char *name)
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "%s", name);
    Raise(eventId, notify->pData, notify->pData != nullptr ? 4U : 0U);
}

void HowlUp(const VME_NOTIFY_STRU *notify)
{
    HowlFlag(notify, RTC_MEDIA_NTF_A_HOWL_UP_FLAG, "VME_VQE_HOWL_UP_FLAG_NOTIFY");
}

void HowlDown(const VME_NOTIFY_STRU *notify)
{
    HowlFlag(notify, RTC_MEDIA_NTF_A_HOWL_DOWN_FLAG, "VME_VQE_HOWL_DOWN_FLAG_NOTIFY");
}

void DeviceSysApiError(const VME_NOTIFY_STRU *notify)
{
    if (notify->pData == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "VME_DEVICE_SYSAPI_ERROR_NOTIFY callback param invalid");
        return;
    }
    // The payload holds two 32-bit values, the error code first and the device type second, so the
    // engine must supply eight bytes.
    int32_t data[2] = {0, 0};
    std::memcpy(data, notify->pData, sizeof(data));
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_DEVICE_SYSAPI_ERROR_NOTIFY, devType:%d, errCode:0x%x,", data[1],
               static_cast<uint32_t>(data[0]));
    MediaAudioLocalStateInfo state{};
    // Code 0 means that the device works again. For example, 8224 is reported as failed with error
    // 6, and a later 0 as recovered with error 0.
    state.state = data[0] != 0 ? AUDIO_LOCAL_STATE_FAILED : AUDIO_LOCAL_STATE_RECOVERED;
    state.error = RTCAudioDeviceError(data[0]);
    state.uiDeviceType = static_cast<uint32_t>(data[1]);
    (void)MediaAudioEventNotify(RTC_MEDIA_NTF_A_LOCAL_STATE_CHANGE, 0, &state, sizeof(state));
}

// The text need not end with a terminator: errLen alone says how much of errInfo may be read, and
// it may be null when errLen is 0.
void RaiseAlarm(uint32_t type, int32_t errCode, const char *typeDesc, const char *errInfo, size_t errLen)
{
    MediaAlarmInfo alarm{};
    alarm.type = type;
    alarm.ssrc = 0;
    alarm.errCode = errCode;
    if (strcpy_s(alarm.typeDesc, sizeof(alarm.typeDesc), typeDesc) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "strcpy_s typde desc failed");
    }
    // One byte is kept back so that the zeroed record still ends its text with a terminator;
    // longer text is cut.
    const size_t copied = errLen < sizeof(alarm.errInfo) - 1 ? errLen : sizeof(alarm.errInfo) - 1;
    // Keeps a null errInfo away from memcpy, which must not get a null pointer even for zero
    // bytes. The key-log callback can arrive here that way.
    if (copied != 0) {
        std::memcpy(alarm.errInfo, errInfo, copied);
    }
    (void)MediaAudioEventNotify(RTC_MEDIA_NTF_A_ALARM, 0, &alarm, sizeof(alarm));
}

// Builds the alarm text from the given words and the fixed code -1, so the speaker alarm reads
// "speaker play err. err:-1".
void DeviceAlarm(uint32_t type, const char *typeDesc, const char *what)
{
    char info[MEDIA_ALARM_ERR_INFO_LEN] = {0};
    // snprintf cuts text that is too long and still ends it, so only a negative result is a
    // failure; the zeroed buffer then goes on as it stands.
    const int written = snprintf(info, sizeof(info), "%s err:%d", what, -1);
    if (written < 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "sprintf_s failed");
    }
    RaiseAlarm(type, -1, typeDesc, info, strnlen(info, sizeof(info)));
}

// This handler and the next one ignore the payload: the notify id alone decides the alarm.
void SpeakerPlayErr(const VME_NOTIFY_STRU *)
{
    MEDIA_LOGE(MEDIA_MODULE_AUDIO, "speaker play err...");
    DeviceAlarm(AUDIO_ALARM_SPEAKER_PLAY, "audio_speaker_play", "speaker play err.");
}

void MicRecordErr(const VME_NOTIFY_STRU *)
{
    MEDIA_LOGE(MEDIA_MODULE_AUDIO, "mic record err...");
    DeviceAlarm(AUDIO_ALARM_MIC_RECORD, "audio_mic_record", "mic record err.");
}

// Announces each stream once. The payload is the 64-bit stream number, which serves both as the
// key of the set and as the event's data.
void FirstDecodedPacket(const VME_NOTIFY_STRU *notify)
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_AUDIO_DECODE_FIRST_PKT_NOTIYF");
    if (notify->pData == nullptr) {
        return;
    }
    uint64_t stream = 0;
    std::memcpy(&stream, notify->pData, sizeof(stream));
    {
        // Insert checks and records in one step under the lock, so two notices for the same stream
        // cannot both get through. The block ends before the event is raised: a receiver that
        // calls RTCAudioClearFirstDecoded from the event would otherwise block on a mutex its own
        // thread holds.
        std::lock_guard<std::mutex> lock(g_firstDecodedLock);
        if (!g_firstDecoded.insert(stream).second) {
            return;
        }
    }
    Raise(MEDIA_EVENT_A_FIRST_DECODED_PACKET, &stream, sizeof(stream));
}

const std::map<int32_t, NotifyHandler> &Handlers()
{
    // Built once, on the first call, and constant afterwards, so the callback can search it on any
    // thread without a lock.
    static const std::map<int32_t, NotifyHandler> handlers = {
        {VME_PLAY_PCM_END_NOTIFY, &PlayPcmEnd},
        {VME_AUDIO_DEV_PLUGIN_NOTIFY, &DevicePlugin},
        {VME_IOS_INTERRUPTION_NOTIFY, &Interruption},
        {VME_IOS_AUDIOUNIT_INIT_NOTIFY, &AudioUnitInit},
        {VME_VQE_HOWL_UP_FLAG_NOTIFY, &HowlUp},
        {VME_VQE_HOWL_DOWN_FLAG_NOTIFY, &HowlDown},
        {kNotifyIgnored, nullptr},
        {VME_DEVICE_SYSAPI_ERROR_NOTIFY, &DeviceSysApiError},
        {VME_SPEAKER_PLAY_ERR_NOTIFY, &SpeakerPlayErr},
        {VME_MIC_RECORD_ERR_NOTIFY, &MicRecordErr},
        {VME_AUDIO_DECODE_FIRST_PKT_NOTIFY, &FirstDecodedPacket},
        {VME_AUDIO_DEVICE_STATE_NOTIFY, &DeviceState},
        {VME_AUDIO_DEFAULT_DEVICE_NOTIFY, &DefaultDevice},
    };
    return handlers;
}

}  // namespace

// Translates through a fixed table: 8216 gives 11, 1 gives 12, 0 stays 0, and a code not listed,
// such as 5, gives 13.
uint32_t RTCAudioDeviceError(int32_t engineCode)
{
    static const std::map<int32_t, uint32_t> errors = {
        {0, 0}, {8225, 5}, {8224, 6}, {8226, 7}, {8227, 8}, {8228, 9}, {8229, 10}, {8216, 11}, {1, 12},
    };
    const auto found = errors.find(engineCode);
    return found != errors.end() ? found->second : kDeviceErrorOther;
}

int32_t RTCAudioNotifyCallBack(const VME_NOTIFY_STRU *notify)
{
    // Without an event function no handler runs at all. A first decoded packet that arrives then
    // is not recorded either, so a later notice for that stream can still be announced.
    if (notify == nullptr || !RTCAudioEventFunctionSet()) {
        return 0;
    }
    const auto &handlers = Handlers();
    const auto found = handlers.find(notify->iNotifyId);
    // Two cases end quietly here: an id missing from the map and an id entered with a null
    // handler.
    if (found != handlers.end() && found->second != nullptr) {
        found->second(notify);
    }
    return 0;
}

int32_t RTCAudioRegisterNotify(void)
{
    (void)Handlers();
    const int32_t ret = MediaVme()->VME_NotifyCallBack_Register(&RTCAudioNotifyCallBack);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_NotifyCallBack_Register");
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "err VME_NotifyCallBack_Register");
    }
    return ret;
}

// The user pointer and the last argument are not used. The text counts up to its first zero byte
// or the given length, whichever comes first; a null text raises an alarm with empty information.
void RTCAudioRegKeyLogCallback(void *, const char *text, uint32_t length, uint32_t)
{
    // The engine hands bytes and their length: only those are read.
    const size_t given = text != nullptr ? strnlen(text, length) : 0;
    RaiseAlarm(AUDIO_ALARM_KEY_INFO, 0, "audio_key_info", text, given);
}

// Afterwards the next notice for a stream announced earlier raises its event again.
void RTCAudioClearFirstDecoded(void)
{
    std::lock_guard<std::mutex> lock(g_firstDecodedLock);
    g_firstDecoded.clear();
}

void RTCAudioPlayDataCallBack(const MediaVmePlayData *data)
{
    if (data == nullptr || data->pBuffer == nullptr) {
        return;
    }
    // Turns the engine's frame kind into a callback slot. AUDIO_FRAME_CB_COUNT is no slot but the
    // mark for a kind without one, and such frames are dropped next.
    const uint32_t slot = data->iKind == MEDIA_VME_PLAY_POST_PROCESS ? AUDIO_FRAME_CB_POST_PROCESS
                          : data->iKind == MEDIA_VME_PLAY_EXTERNAL  ? AUDIO_FRAME_CB_EXTERNAL_PLAY
                                                                    : AUDIO_FRAME_CB_COUNT;
    if (slot == AUDIO_FRAME_CB_COUNT) {
        return;
    }
    // Looked up for each frame, so a callback set or removed in between counts from the next frame
    // on.
    const MediaFrameCallback callback = RTCAudioGetFrameCallback(slot);
    if (callback == nullptr) {
        return;
    }
    // The record lives on the stack and its buffer pointer is the engine's own, with no copy made;
    // the callback should treat both as valid only until it returns.
    MediaRawFrame frame{};
    frame.enMediaType = MEDIA_STREAM_AUDIO;
    MediaAudioFrame &audio = frame.param.stAudioFrame;
    audio.eFrameType = 0;
    audio.iSamples = data->iSamples;
    audio.iSamplesPerSec = data->iSampleRate;
    // Bits become bytes: 16 bits per sample give 2.
    audio.iBytesPerSample = data->iBitsPerSample / 8;
    audio.iChannels = 1;
    audio.pBuffer = data->pBuffer;
    // The data fills the buffer exactly, so used length and capacity are the same number.
    audio.uiDataLen = static_cast<uint32_t>(data->iDataLen);
    audio.uiBufferLen = static_cast<uint32_t>(data->iDataLen);
    callback(0, &frame);
}
