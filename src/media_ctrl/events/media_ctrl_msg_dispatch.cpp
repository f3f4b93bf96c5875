// Media control: the dispatcher of media events on the service main thread.
// Every event id has one row that unpacks the payload and calls its
// handler; a statistics event's payload is the pointer to a heap copy of
// its record, freed here after the handler, whatever it returned.
#include <cstdint>
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/events/media_ctrl_conn_state.h"
#include "media_ctrl/events/media_ctrl_dotdata.h"
#include "media_ctrl/events/media_ctrl_frame_events.h"
#include "media_ctrl/events/media_ctrl_notify_intake.h"
#include "media_ctrl/events/media_ctrl_reports.h"
#include "media_ctrl/session/media_ctrl_service.h"
#include "media_ctrl/session/media_ctrl_start.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "media_layer/common/media_strategy_records.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// A row: event id, session id (or a timer's parameter), payload, length.
using Row = uint32_t (*)(uint32_t id, uint32_t session, void *payload, uint32_t length);

// Device types and flags the rows pass.
constexpr uint32_t kOutputDevice = 0;
// Also the value passed as the template argument of the input volume and input device rows.
constexpr uint32_t kInputDevice = 1;
// Direction 0 marks the receiving side: remote bit rate, downward howl and the strategy
// capabilities. Direction 1 marks the local bit rate and the upward howl.
constexpr uint32_t kDirDown = 0;
constexpr uint32_t kDirUp = 1;

// The payload as a record, copied into aligned storage; null when the
// payload is too short to hold one.
template <typename T>
const T *AsRecord(const void *payload, uint32_t length, T *storage)
{
    // Accepts a longer payload and ignores the rest: for a 12-byte record, 16 bytes pass and 11
    // are refused. The result points into the caller's storage, so it is valid only until the row
    // returns.
    if (payload == nullptr || length < sizeof(T)) {
        return nullptr;
    }
    (void)memcpy_s(storage, sizeof(T), payload, sizeof(T));
    return storage;
}

// Rows whose handler takes the payload's record.
template <typename T, uint32_t (*Handler)(uint32_t, const T *)>
uint32_t SessionRecord(uint32_t, uint32_t session, void *payload, uint32_t length)
{
    // Left uninitialised on purpose of the null result: for a short payload the handler gets null,
    // never this record, and answers with its own parameter error.
    T record;
    return Handler(session, AsRecord(payload, length, &record));
}

// Rows whose handler takes the payload's first word; an empty payload is
// refused.
template <typename T, uint32_t (*Handler)(T)>
uint32_t FirstWord(uint32_t id, uint32_t, void *payload, uint32_t length)
{
    // Unlike the record rows, a short payload ends here. The handler takes a plain value and could
    // not tell a missing one from a real 0.
    T word{};
    if (AsRecord(payload, length, &word) == nullptr) {
        RTC_LOG_ERR("media event %u without its value", id);
        return MEDIA_CTRL_ERR_PARAM;
    }
    return Handler(word);
}

// The device type is a template argument because a row has a fixed signature with no room for it;
// the input and output events each get their own instance.
template <uint32_t DeviceType>
uint32_t Volume(uint32_t, uint32_t session, void *payload, uint32_t length)
{
    MediaVolumeInfo record;
    return MediaCtrlAudioVolumeChanged(session, DeviceType, AsRecord(payload, length, &record));
}

// Uses the same record type as the camera change row, despite its name. Only the device type tells
// input from output.
template <uint32_t DeviceType>
uint32_t AudioDevice(uint32_t, uint32_t session, void *payload, uint32_t length)
{
    MediaCameraStateInfo record;
    return MediaCtrlAudioDeviceChanged(session, DeviceType, AsRecord(payload, length, &record));
}

// The message's zero trailer ends a text payload.
template <uint32_t IsInput>
uint32_t DefaultDevice(uint32_t, uint32_t, void *payload, uint32_t length)
{
    // The text is passed on in place, without a copy, so it lives only as long as the message. A
    // zero length becomes null instead of an empty string.
    return MediaCtrlDefaultAudioDeviceChanged(IsInput, length == 0 ? nullptr : static_cast<const char *>(payload));
}

// The indicator is read as a signed value and needs four bytes. The session is not used, so the
// handler learns only the direction and the indicator.
template <uint32_t IsUp>
uint32_t Howl(uint32_t id, uint32_t, void *payload, uint32_t length)
{
    int32_t indicator = 0;
    if (AsRecord(payload, length, &indicator) == nullptr) {
        RTC_LOG_ERR("media event %u without its value", id);
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MediaCtrlHowlFlag(IsUp, indicator);
}

// The audio, video and screen-share alarms all use this row, so the event id is passed on; it is
// the only thing that tells the handler which of them fired.
uint32_t Exception(uint32_t id, uint32_t session, void *payload, uint32_t length)
{
    MediaAlarmInfo record;
    return MediaCtrlMediaException(id, session, AsRecord(payload, length, &record));
}

// Shared by the audio, video and screen-share events, told apart by the id. The session is not
// passed on.
uint32_t CaptureStart(uint32_t id, uint32_t, void *payload, uint32_t length)
{
    MediaCaptureStartInfo record;
    return MediaCtrlMediaCaptureStart(id, AsRecord(payload, length, &record));
}

// Same pattern as the capture start row, with the stream record; the id again separates the three
// kinds of media.
uint32_t EncoderStart(uint32_t id, uint32_t, void *payload, uint32_t length)
{
    MediaStreamStartInfo record;
    return MediaCtrlMediaEncoderStart(id, AsRecord(payload, length, &record));
}

uint32_t UserVolume(uint32_t id, uint32_t, void *payload, uint32_t length)
{
    MediaUserVolumeInfo record;
    return MediaCtrlMediaUserVolume(id, AsRecord(payload, length, &record));
}

uint32_t LocalAudioState(uint32_t, uint32_t, void *payload, uint32_t length)
{
    MediaLocalStateInfo record;
    const MediaLocalStateInfo *info = AsRecord(payload, length, &record);
    // Only the tracking needs a valid record. A short payload skips it and still reaches the state
    // handler below, as null.
    if (info != nullptr) {
        // The media layer's audio record carries the device type after the
        // state and the error.
        uint32_t deviceType = UINT32_MAX;
        // The device type is optional, so its presence is judged by the length. Without it the
        // value stays UINT32_MAX, which equals no capture device: a failed state then can't mark
        // the microphone as failing, while the sending state still clears the mark.
        if (length >= sizeof(MediaLocalStateInfo) + sizeof(uint32_t)) {
            (void)memcpy_s(&deviceType, sizeof(deviceType), static_cast<const uint8_t *>(payload) +
                           sizeof(MediaLocalStateInfo), sizeof(deviceType));
        }
        MediaCtrlTrackLocalCapture(info->state, info->error, deviceType);
    }
    return MediaCtrlLocalAudioStateChanged(info);
}

uint32_t LocalVideoState(uint32_t, uint32_t, void *payload, uint32_t length)
{
    MediaLocalStateInfo record;
    return MediaCtrlLocalVideoStateChanged(AsRecord(payload, length, &record));
}

// SEI payloads go to the handler as raw bytes with their length, with no size check here. The
// handler's outcome is not passed back; the row reports success in any case.
uint32_t SeiSent(uint32_t, uint32_t, void *payload, uint32_t length)
{
    MediaCtrlSeiSendResultNotify(payload, length);
    return MEDIA_CTRL_OK;
}

uint32_t SeiReceived(uint32_t, uint32_t, void *payload, uint32_t length)
{
    MediaCtrlSeiRecvNotify(payload, length);
    return MEDIA_CTRL_OK;
}

uint32_t FrameRate(uint32_t id, uint32_t session, void *payload, uint32_t length)
{
    uint32_t rate = 0;
    // Without this check a missing value would be passed on as a frame rate of 0.
    if (AsRecord(payload, length, &rate) == nullptr) {
        RTC_LOG_ERR("media event %u without its value", id);
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MediaCtrlVideoDataFrameChange(session, rate);
}

// One function for both bit rate events: the remote one passes direction 0 and the local one
// direction 1.
template <uint32_t Direction>
uint32_t Tmmbr(uint32_t id, uint32_t session, void *payload, uint32_t length)
{
    uint32_t bitRate = 0;
    if (AsRecord(payload, length, &bitRate) == nullptr) {
        RTC_LOG_ERR("media event %u without its value", id);
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MEDIA_SetTmmbr_Caller(session, Direction, bitRate);
}

uint32_t StrategyCaps(uint32_t, uint32_t session, void *payload, uint32_t length)
{
    MediaStrategyCapsParam record;
    // The direction is fixed to down for this event, and a payload too short for the record is
    // passed on as null.
    return MEDIA_SetStrategyCaps_Caller(session, kDirDown, AsRecord(payload, length, &record));
}

// The voice-activated view first, then the stream-id change, whose result
// is the row's.
uint32_t StreamIdChange(uint32_t, uint32_t session, void *payload, uint32_t length)
{
    // Both handlers read the same local copy. The first one's result is dropped because it is 21
    // whenever the session has no voice-activated view, which is no failure of the stream-id
    // change. A short payload gives null to both, and each refuses it.
    MediaStreamIdChangeInfo record;
    const MediaStreamIdChangeInfo *info = AsRecord(payload, length, &record);
    (void)MediaCtrlVoiceActivatedVideoStreamIdChanged(session, info);
    return MediaCtrlMediaStreamIdChangedProc(session, info);
}

uint32_t FirstLocalVideo(uint32_t, uint32_t session, void *, uint32_t)
{
    return MediaCtrlFirstLocalVideoFrame(session);
}

uint32_t FirstRemoteAudio(uint32_t id, uint32_t, void *payload, uint32_t length)
{
    // The value is 64 bits wide, so a payload of 4 bytes is refused here.
    uint64_t value = 0;
    if (AsRecord(payload, length, &value) == nullptr) {
        RTC_LOG_ERR("media event %u without its value", id);
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MediaCtrlFirstRemoteAudioDecoded(value);
}

// Statistics rows: the payload is already the record (the dispatcher
// resolved the copy).
template <uint32_t UiFlag>
uint32_t AudioDotdata(uint32_t, uint32_t session, void *record, uint32_t)
{
    // The record is used directly, without AsRecord. These rows must therefore be entered only
    // with the resolved heap copy, never with the raw payload, which holds just a pointer. UiFlag
    // 0 leads to report 3 and 1 to report 14.
    return MediaCtrlAudioDotDataProc(session, static_cast<const AudioDotdataStatistics *>(record), UiFlag);
}

// Two flags cover four events: camera or screen share, each as dot data or as UI statistics. A
// null record goes through and is refused by the handler.
template <uint32_t UiFlag, uint32_t AuxFlag>
uint32_t VideoDotdata(uint32_t, uint32_t session, void *record, uint32_t)
{
    return MediaCtrlVideoDotDataProc(session, static_cast<const SvcVideoDotdata *>(record), UiFlag, AuxFlag);
}

// For the timer rows the session argument is not a session id but the parameter the timer was set
// up with, here an index. The timer's own result is dropped.
uint32_t DefaultStreamTimer(uint32_t, uint32_t index, void *, uint32_t)
{
    (void)MediaCtrlCbDefaultStreamTimerProc(index);
    return MEDIA_CTRL_OK;
}

uint32_t CaptureDetectTimer(uint32_t, uint32_t param, void *, uint32_t)
{
    (void)MediaCtrlAuxCaptureThreadDetectTimerProc(param);
    return MEDIA_CTRL_OK;
}

uint32_t ReferenceFrameTimer(uint32_t, uint32_t index, void *, uint32_t)
{
    (void)MediaCtrlReferenceFrameTimerProc(index);
    return MEDIA_CTRL_OK;
}

struct DispatchRow {
    uint32_t id;
    Row row;
};

// Searched from the top, so the first row with an id wins and a second one would never run. A
// statistics row needs an id for which MediaCtrlNotifyBulkySize is not 0, or it would take the
// payload bytes for the record. In turn, each id with such a size needs a row, since the copy is
// freed only after a row was found and run.
const DispatchRow kRows[] = {
    {RTC_MEDIA_NTF_A_INVOLUME_CHANGE, &Volume<kInputDevice>},
    {RTC_MEDIA_NTF_A_OUTVOLUME_CHANGE, &Volume<kOutputDevice>},
    {RTC_MEDIA_NTF_A_INDEVICE_CHANGE, &AudioDevice<kInputDevice>},
    {RTC_MEDIA_NTF_A_OUTDEVICE_CHANGE, &AudioDevice<kOutputDevice>},
    {RTC_MEDIA_NTF_A_DEVICE_STATUS_CHANGE, &FirstWord<uint32_t, &MediaCtrlMobileDeviceStateChanged>},
    {RTC_MEDIA_NTF_A_CURRENT_EARPIECE_MODE, &FirstWord<uint32_t, &MediaCtrlEarpieceModeChanged>},
    {RTC_MEDIA_NTF_A_DOTDATA, &AudioDotdata<0>},
    {RTC_MEDIA_NTF_A_ALARM, &Exception},
    {RTC_MEDIA_NTF_A_STREAM_CAPTURE_START, &CaptureStart},
    {RTC_MEDIA_NTF_A_STREAM_ENCODER_START, &EncoderStart},
    {RTC_MEDIA_NTF_A_UISTATS, &AudioDotdata<1>},
    {RTC_MEDIA_NTF_A_USERID_VOLUME, &UserVolume},
    {RTC_MEDIA_NTF_A_DEFAULT_INDEVICE_CHANGE, &DefaultDevice<1>},
    {RTC_MEDIA_NTF_A_DEFAULT_OUTDEVICE_CHANGE, &DefaultDevice<0>},
    {RTC_MEDIA_NTF_A_FILE_LOCAL_PLAY_NOTIFY, &FirstWord<uint32_t, &MediaCtrlAudioFilePlayFinished>},
    {RTC_MEDIA_NTF_A_HOWL_UP_FLAG, &Howl<kDirUp>},
    {RTC_MEDIA_NTF_A_HOWL_DOWN_FLAG, &Howl<kDirDown>},
    {RTC_MEDIA_NTF_A_LOCAL_STATE_CHANGE, &LocalAudioState},
    {MEDIA_EVENT_A_FIRST_DECODED_PACKET, &FirstRemoteAudio},
    {MEDIA_EVENT_A_SEI_SENT, &SeiSent},
    {MEDIA_EVENT_A_SEI_RECEIVED, &SeiReceived},
    {RTC_MEDIA_NTF_V_DECODE_SUCCESS, &SessionRecord<MediaDecodeSuccessInfo, &MediaCtrlMediaDecodeSuccProc>},
    {RTC_MEDIA_NTF_V_RESP_UP_STREAM, &SessionRecord<MediaUpStreamReport, &MediaCtrlMediaUpStreamMsgProc>},
    {RTC_MEDIA_NTF_V_DEVICE_CHANGE, &SessionRecord<MediaCameraStateInfo, &MediaCtrlVideoDeviceChanged>},
    {RTC_MEDIA_NTF_V_DOTDATA, &VideoDotdata<0, 0>},
    {RTC_MEDIA_NTF_V_UPDATE_DATA_FRAMERATE_BYE_CPU, &FrameRate},
    {RTC_MEDIA_NTF_V_ALARM, &Exception},
    {RTC_MEDIA_NTF_V_STREAM_CAPTURE_START, &CaptureStart},
    {RTC_MEDIA_NTF_V_STREAM_ENCODER_START, &EncoderStart},
    {RTC_MEDIA_NTF_V_UISTATS, &VideoDotdata<1, 0>},
    {RTC_MEDIA_NTF_V_REMOTE_TMMBR, &Tmmbr<kDirDown>},
    {RTC_MEDIA_NTF_V_LOCAL_TMMBR, &Tmmbr<kDirUp>},
    {RTC_MEDIA_NTF_V_LOCAL_STATE_CHANGE, &LocalVideoState},
    {MEDIA_EVENT_V_STREAM_ID_CHANGE, &StreamIdChange},
    {MEDIA_EVENT_V_RENDER_SIZE_CHANGE, &SessionRecord<MediaDecodeSuccessInfo, &MediaCtrlRenderStateChanged>},
    {MEDIA_EVENT_V_LOCAL_RENDER_START, &FirstLocalVideo},
    {RTC_MEDIA_NTF_V_CAMERA_CAPABILITY_CHANGE, &StrategyCaps},
    {RTC_MEDIA_NTF_D_DOTDATA, &VideoDotdata<0, 1>},
    {RTC_MEDIA_NTF_D_ALARM, &Exception},
    {RTC_MEDIA_NTF_D_STREAM_CAPTURE_START, &CaptureStart},
    {RTC_MEDIA_NTF_D_STREAM_ENCODER_START, &EncoderStart},
    {RTC_MEDIA_NTF_D_UISTATS, &VideoDotdata<1, 1>},
    {MEDIA_EVENT_HEARTBEAT, &SessionRecord<MediaHeartbeatEventInfo, &MediaCtrlHeartbeatEvent>},
    {MEDIA_CTRL_EVT_DEFAULT_STREAM_TIMER, &DefaultStreamTimer},
    {MEDIA_CTRL_EVT_CAPTURE_DETECT_TIMER, &CaptureDetectTimer},
    {MEDIA_CTRL_EVT_REF_FRAME_TIMER, &ReferenceFrameTimer},
};

// A linear search is enough for a table this small; null means that no row has the id.
Row FindRow(uint32_t id)
{
    for (const DispatchRow &entry : kRows) {
        if (entry.id == id) {
            return entry.row;
        }
    }
    return nullptr;
}

// The frequent events go without a log line.
bool IsFrequent(uint32_t id)
{
    // Affects logging only, not dispatch. The output volume event is not listed, so it is still
    // logged, unlike the input volume event.
    switch (id) {
        case RTC_MEDIA_NTF_A_INVOLUME_CHANGE:
        case RTC_MEDIA_NTF_A_UISTATS:
        case RTC_MEDIA_NTF_A_USERID_VOLUME:
        case RTC_MEDIA_NTF_V_UISTATS:
        case RTC_MEDIA_NTF_D_UISTATS:
        case MEDIA_CTRL_EVT_CAPTURE_DETECT_TIMER:
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" {

// Ids with bulky size 0 hand their payload straight to the row. For the others the payload only
// carries a pointer, which is resolved to the record first. The value is a session id for media
// events and the timer's parameter for timer events.
uint32_t MediaCtrlMediaMsgProc(uint32_t eventType, uint32_t value, void *payload, uint32_t length)
{
    if (!IsFrequent(eventType)) {
        RTC_LOG_INF("call MediaCtrlMediaMsgProc msgType[%u]", eventType);
    }
    const Row row = FindRow(eventType);
    const uint32_t bulkySize = MediaCtrlNotifyBulkySize(eventType);
    // An unknown id is logged but answered with 0, so the caller can't tell it from a handled
    // event by the result.
    if (row == nullptr) {
        RTC_LOG_ERR("unmatched msgType[%u]", eventType);
        return MEDIA_CTRL_OK;
    }
    if (bulkySize == 0) {
        return row(eventType, value, payload, length);
    }
    void *record = MediaCtrlNotifyBulkyCopy(payload, length);
    // The row gets the record's size, not the payload's length, which only covers the pointer. The
    // result is saved so that the record can be freed after the handler; a handler that needs the
    // data later must copy it.
    const uint32_t ret = row(eventType, value, record, bulkySize);
    KAVO_FREE(record);
    return ret;
}

}  // extern "C"
