// The record kinds by track id, and the encoding of one record on the
// statistics thread.


#include "stats/rtc_stats_audio_quality.h"
#include "stats/rtc_stats_audio_stream_info.h"
#include "stats/rtc_stats_call_trace.h"
#include "stats/rtc_stats_critical_time.h"
#include "stats/rtc_stats_delivery.h"
#include "stats/rtc_stats_device_track.h"
#include "stats/rtc_stats_room_records.h"
#include "stats/rtc_stats_session_records.h"
#include "stats/rtc_stats_stream_path.h"
#include "stats/rtc_stats_subscribe_track.h"
#include "stats/rtc_stats_track.h"
#include "stats/rtc_stats_track_table.h"
#include "stats/rtc_stats_transport_records.h"
#include "stats/rtc_stats_video_quality.h"
#include "stats/rtc_sys_usage.h"
#include "stats/rtc_tavi.h"
#include <stddef.h>
#include <string.h>
#include "support/kavo_mem.h"
#include "support/rtc_log.h"

namespace {

// Turns a statistics payload into JSON text and hands that text to delivery, with one constant
// table deciding how a kind is handled. A track id passes a range check and then a scan for its
// row, whose size guards the payload before a record is read from it. The row also says whether
// the payload is the record or a pointer to it, which decides what has to be freed. A message is
// either encoded or dropped; doing both to one record would free what it owns twice.
constexpr uint32_t kPointerSize = sizeof(void *);
// A count, not a last id: the low range starts at 0, so with SEND_NET_INFO at 37 this is 38 and
// the test is a plain less-than. A kind placed after SEND_NET_INFO in this range is refused until
// this constant moves with it.
constexpr uint32_t kLowIdCount = RTC_STATS_TRACK_SEND_NET_INFO + 1;
// Both ends of the high range are themselves valid ids, so a kind added beyond TAVI needs
// kHighIdLast changed as well as a new row.
constexpr uint32_t kHighIdFirst = RTC_STATS_TRACK_API_CALL;
constexpr uint32_t kHighIdLast = RTC_STATS_TRACK_TAVI;

// The kinds whose encoders are built. A valid id without a row here is
// reported as having no encoder yet.
const RtcStatsTrackCodec kCodecs[] = {
    {RTC_STATS_TRACK_AUDIO_ENC_DOTDATA, "rtcStatsAdaptJsonAudioEncDotdata", rtcStatsAdaptJsonAudioEncDotdata, nullptr,
     kPointerSize, 1},
    {RTC_STATS_TRACK_AUDIO_DEC_DOTDATA, "rtcStatsAdaptJsonAudioDecDotdata", rtcStatsAdaptJsonAudioDecDotdata, nullptr,
     kPointerSize, 1},
    {RTC_STATS_TRACK_VIDEO_ENC_DOTDATA, "rtcStatsAdaptJsonVideoEncDotdata", rtcStatsAdaptJsonVideoEncDotdata, nullptr,
     kPointerSize, 1},
    {RTC_STATS_TRACK_VIDEO_DEC_DOTDATA, "rtcStatsAdaptJsonVideoDecDotdata", rtcStatsAdaptJsonVideoDecDotdata, nullptr,
     kPointerSize, 1},
    // The quality records that travel by value.
    {RTC_STATS_TRACK_AUDIO_OVERALL_ENC, "rtcStatsAdaptJsonAudioOverallEncInfo", rtcStatsAdaptJsonAudioOverallEncInfo,
     nullptr, sizeof(RtcStatsBlockRecord), 0},
    {RTC_STATS_TRACK_AUDIO_OVERALL_DEC, "rtcStatsAdaptJsonAudioOverallDecInfo", rtcStatsAdaptJsonAudioOverallDecInfo,
     nullptr, sizeof(RtcStatsBlockRecord), 0},
    {RTC_STATS_TRACK_AUDIO_CAP_AND_PLAY, "rtcStatsAdaptJsonAudioCapAndPlayInfo", rtcStatsAdaptJsonAudioCapAndPlayInfo,
     nullptr, sizeof(RtcStatsBlockRecord), 0},
    {RTC_STATS_TRACK_MIC_INFO, "rtcStatsAdaptJsonMicInfo", rtcStatsAdaptJsonMicInfo, nullptr,
     sizeof(RtcStatsBlockRecord), 0},
    {RTC_STATS_TRACK_SPEAKER_INFO, "rtcStatsAdaptJsonSpeakerInfo", rtcStatsAdaptJsonSpeakerInfo, nullptr,
     sizeof(RtcStatsBlockRecord), 0},
    {RTC_STATS_TRACK_VIDEO_OVERALL_ENC, "rtcStatsAdaptJsonVideoOverallEncInfo", rtcStatsAdaptJsonVideoOverallEncInfo,
     nullptr, sizeof(RtcStatsBlockRecord), 0},
    {RTC_STATS_TRACK_VIDEO_OVERALL_DEC, "rtcStatsAdaptJsonVideoOverallDecInfo", rtcStatsAdaptJsonVideoOverallDecInfo,
     nullptr, sizeof(RtcStatsBlockRecord), 0},
    {RTC_STATS_TRACK_CAPTURE_INFO, "rtcStatsAdaptJsonCaptureInfo", rtcStatsAdaptJsonCaptureInfo, nullptr,
     sizeof(RtcStatsBlockRecord), 0},
    {RTC_STATS_TRACK_RECV_NET_INFO, "rtcStatsAdaptJsonRecvNetInfo", rtcStatsAdaptJsonRecvNetInfo, nullptr,
     sizeof(RtcStatsBlockRecord), 0},
    {RTC_STATS_TRACK_SEND_NET_INFO, "rtcStatsAdaptJsonSendNetInfo", rtcStatsAdaptJsonSendNetInfo, nullptr,
     sizeof(RtcStatsBlockRecord), 0},
    {RTC_STATS_TRACK_JOIN_ROOM, "rtcStatsAdaptJsonJoinRoom", rtcStatsAdaptJsonJoinRoom, rtcStatsReleaseJoinRoom,
     sizeof(RtcStatsJoinRoomRecord), 0},
    {RTC_STATS_TRACK_LEAVE_ROOM, "rtcStatsAdaptJsonLeaveRoom", rtcStatsAdaptJsonLeaveRoom, nullptr,
     sizeof(RtcStatsLeaveRoomRecord), 0},
    {RTC_STATS_TRACK_CRITICAL_TIME, "rtcStatsAdaptCriticalTime", rtcStatsAdaptCriticalTime, nullptr,
     sizeof(RtcStatsCriticalTimeRecord), 0},
    {RTC_STATS_TRACK_NETWORK_CHANGED, "rtcStatsAdaptJsonNetworkChanged", rtcStatsAdaptJsonNetworkChanged, nullptr,
     sizeof(RtcStatsNetworkChangedRecord), 0},
    {RTC_STATS_TRACK_ROLE_CHANGED, "rtcStatsAdaptJsonRoleChanged", rtcStatsAdaptJsonRoleChanged, nullptr,
     sizeof(RtcStatsRoleChangedRecord), 0},
    {RTC_STATS_TRACK_CONNECT_OTHER_ROOM, "rtcStatsAdaptJsonConnectOtherRoom", rtcStatsAdaptJsonConnectOtherRoom,
     nullptr, sizeof(RtcStatsConnectOtherRoomRecord), 0},
    {RTC_STATS_TRACK_SIGNAL_CHANNEL, "rtcStatsAdaptJsonSignalChannel", rtcStatsAdaptJsonSignalChannel, nullptr,
     sizeof(RtcStatsSignalChannelRecord), 0},
    {RTC_STATS_TRACK_SYS_INFO, "rtcStatsAdaptSysInfo", rtcStatsAdaptSysInfo, nullptr, sizeof(RtcStatsBlockRecord), 0},
    // Device and media-state records.
    {RTC_STATS_TRACK_SET_DEVICE, "rtcStatsAdaptJsonSetDevice", rtcStatsAdaptJsonSetDevice, nullptr,
     sizeof(RtcStatsSetDeviceRecord), 0},
    {RTC_STATS_TRACK_DEVICE_LIST, "rtcStatsAdaptJsonDeviceListInfo", rtcStatsAdaptJsonDeviceListInfo, nullptr,
     sizeof(RtcStatsDeviceListRecord), 0},
    {RTC_STATS_TRACK_DEVICE_CHANGED, "rtcStatsAdaptJsonDeviceChanged", rtcStatsAdaptJsonDeviceChanged, nullptr,
     sizeof(RtcStatsDeviceChangedRecord), 0},
    {RTC_STATS_TRACK_START_SENDING, "rtcStatsAdaptJsonStartSending", rtcStatsAdaptJsonStartSending, nullptr,
     sizeof(RtcStatsStartSendingRecord), 0},
    {RTC_STATS_TRACK_START_CAPTURE, "rtcStatsAdaptJsonStartCapture", rtcStatsAdaptJsonStartCapture, nullptr,
     sizeof(RtcStatsStartCaptureRecord), 0},
    {RTC_STATS_TRACK_MEDIA_EXCEPTION, "rtcStatsAdaptJsonMediaException", rtcStatsAdaptJsonMediaException, nullptr,
     sizeof(RtcStatsMediaExceptionRecord), 0},
    {RTC_STATS_TRACK_SCREEN_SHARE, "rtcStatsAdaptJsonScreenShare", rtcStatsAdaptJsonScreenShare, nullptr,
     sizeof(RtcStatsScreenShareRecord), 0},
    {RTC_STATS_TRACK_MUTE, "rtcStatsAdaptJsonMute", rtcStatsAdaptJsonMute, nullptr, sizeof(RtcStatsMuteRecord), 0},
    {RTC_STATS_TRACK_ENABLE_LOCAL_VIDEO, "rtcStatsAdaptJsonEnableLocalVideo", rtcStatsAdaptJsonEnableLocalVideo,
     nullptr, sizeof(RtcStatsEnableLocalVideoRecord), 0},
    // Subscription records.
    {RTC_STATS_TRACK_WATCH, "rtcStatsAdaptJsonWatch", rtcStatsAdaptJsonWatch, nullptr, sizeof(RtcStatsWatchRecord), 0},
    {RTC_STATS_TRACK_AUDIO_SUBSCRIBE, "rtcStatsAdaptJsonAudioSubscribe", rtcStatsAdaptJsonAudioSubscribe, nullptr,
     sizeof(RtcStatsAudioSubscribeRecord), 0},
    {RTC_STATS_TRACK_APPSET_VIDEO_UP_STREAM, "rtcStatsAdaptJsonAppsetVideoUpStream",
     rtcStatsAdaptJsonAppsetVideoUpStream, nullptr, sizeof(RtcStatsAppsetVideoUpStreamRecord), 0},
    {RTC_STATS_TRACK_APPSET_AUDIO_DOWN_STREAM, "rtcStatsAdaptJsonAppsetAudioDownStream",
     rtcStatsAdaptJsonAppsetAudioDownStream, nullptr, sizeof(RtcStatsAppsetAudioDownStreamRecord), 0},
    // Stream path, transport and audio stream records.
    {RTC_STATS_TRACK_PACKET_INFO, "rtcStatsAdaptJsonPacketInfo", rtcStatsAdaptJsonPacketInfo, nullptr,
     sizeof(RtcStatsPacketInfoRecord), 0},
    {RTC_STATS_TRACK_AUDIO_STREAM_INFO, "rtcStatsAdaptJsonAudioStreamInfo", rtcStatsAdaptJsonAudioStreamInfo, nullptr,
     sizeof(RtcStatsAudioStreamInfoRecord), 0},
    {RTC_STATS_TRACK_PUSH_EXTERNAL_VIDEO_FRAME, "rtcStatsAdaptJsonPushExternalVideoFrame",
     rtcStatsAdaptJsonPushExternalVideoFrame, nullptr, sizeof(RtcStatsPushExternalVideoFrameRecord), 0},
    {RTC_STATS_TRACK_PUSH_STREAM, "rtcStatsAdaptJsonPushStream", rtcStatsAdaptJsonPushStream, nullptr,
     sizeof(RtcStatsPushStreamRecord), 0},
    {RTC_STATS_TRACK_PULL_STREAM, "rtcStatsAdaptJsonPullStream", rtcStatsAdaptJsonPullStream, nullptr,
     sizeof(RtcStatsPullStreamRecord), 0},
    {RTC_STATS_TRACK_FIRST_FRAME, "rtcStatsAdaptJsonFirstFrame", rtcStatsAdaptJsonFirstFrame, nullptr,
     sizeof(RtcStatsFirstFrameRecord), 0},
    {RTC_STATS_TRACK_SEND_ERROR, "rtcStatsAdaptJsonProcessSendErr", rtcStatsAdaptJsonProcessSendErr, nullptr,
     sizeof(RtcStatsSendErrorRecord), 0},
    {RTC_STATS_TRACK_ENTRUCK, "rtcStatsAdaptJsonEntruck", rtcStatsAdaptJsonEntruck, nullptr,
     sizeof(RtcStatsEntruckRecord), 0},
    {RTC_STATS_TRACK_API_CALL, "rtcStatsAdaptJsonApiCallInfo", rtcStatsAdaptJsonApiCallInfo,
     rtcStatsReleaseApiCallInfo, sizeof(RtcStatsApiCallRecord), 0},
    {RTC_STATS_TRACK_NOTIFY_CALLBACK, "rtcStatsAdaptJsonOnNotifyCallBackInfo", rtcStatsAdaptJsonOnNotifyCallBackInfo,
     rtcStatsReleaseOnNotifyInfo, sizeof(RtcStatsOnNotifyRecord), 0},
    {RTC_STATS_TRACK_SIGNAL_REQ, "rtcStatsAdaptJsonSignalReqInfo", rtcStatsAdaptJsonSignalReqInfo,
     rtcStatsReleaseSignalReqInfo, sizeof(RtcStatsSignalReqRecord), 0},
    {RTC_STATS_TRACK_SIGNAL_RSP, "rtcStatsAdaptJsonSignalRspInfo", rtcStatsAdaptJsonSignalRspInfo,
     rtcStatsReleaseSignalRspInfo, sizeof(RtcStatsSignalRspRecord), 0},
    {RTC_STATS_TRACK_CALL_MEDIA_API, "rtcStatsAdaptJsonCallMediaApiInfo", rtcStatsAdaptJsonCallMediaApiInfo,
     rtcStatsReleaseApiCallInfo, sizeof(RtcStatsApiCallRecord), 0},
    {RTC_STATS_TRACK_MEDIA_NOTIFY, "rtcStatsAdaptJsonMediaNotifyInfo", rtcStatsAdaptJsonMediaNotifyInfo,
     rtcStatsReleaseOnNotifyInfo, sizeof(RtcStatsOnNotifyRecord), 0},
    {RTC_STATS_TRACK_TAVI, "rtcStatsAdaptJsonTavi", rtcStatsAdaptJsonTavi, rtcStatsReleaseTavi,
     sizeof(RtcStatsTaviRecord), 0},
};

// Being valid means lying in one of the two ranges and says nothing about having a row. With the
// ranges given in the header, 37 and 101 pass while 38 and 100 fall in the gap and fail. The id is
// unsigned, so the low range needs no test against zero.
bool IsValidTrackId(uint32_t trackId)
{
    return trackId < kLowIdCount || (trackId >= kHighIdFirst && trackId <= kHighIdLast);
}

// The record of a payload: the payload itself, or the heap record a
// pointer kind carries (null when the pointer is null).
void *RecordOf(const RtcStatsTrackCodec *codec, void *payload)
{
    // For a by-value kind the result points into the message itself. It lives no longer than the
    // payload and must not be freed, which is why both callers test byPointer again before
    // KAVO_FREE.
    if (codec->byPointer == 0) {
        return payload;
    }
    void *record = nullptr;
    // The payload's bytes are the pointer's value, so they are copied into a pointer variable
    // instead of being used as an address. This reads sizeof(void *) bytes, so callers must have
    // compared the length with recordSize first; pointer rows set that to kPointerSize.
    memcpy(&record, payload, sizeof(record));
    return record;
}

// The row of a valid id, or a row without encoder for valid kinds still to
// be built (nothing to release: their producers do not post yet).
const RtcStatsTrackCodec *FindOrPlain(uint32_t trackId, RtcStatsTrackCodec *plain)
{
    // The caller has already checked the range, so null here can only mean that the kind has no
    // row. That is what lets rtcStatsAddUserTrack report a missing encoder separately from an
    // unknown id.
    const RtcStatsTrackCodec *codec = rtcStatsFindTrackCodec(trackId);
    if (codec != nullptr) {
        return codec;
    }
    *plain = {trackId, "", nullptr, nullptr, sizeof(RtcStatsTrackHead), 0};
    // The result is the caller's own storage, so it must not outlive that variable. Its size still
    // demands a full record head, and its zero byPointer makes RecordOf give back the payload
    // unchanged.
    return plain;
}

}  // namespace

extern "C" {

// Null has two meanings here, an id outside the ranges or a valid id without a row. A caller that
// must tell them apart has to call IsValidTrackId itself, as rtcStatsAddUserTrack does.
const RtcStatsTrackCodec *rtcStatsFindTrackCodec(uint32_t trackId)
{
    if (!IsValidTrackId(trackId)) {
        return nullptr;
    }
    // The second packet-information kind shares the first's encoder.
    const uint32_t rowId = trackId == RTC_STATS_TRACK_PACKET_INFO_B ? static_cast<uint32_t>(RTC_STATS_TRACK_PACKET_INFO) : trackId;
    // The scan stops at the first match, so a second row with the same id would never be reached.
    // For the shared kind the row found carries the first kind's trackId: asking for 34 gives a
    // row that says 33, so logs and later calls should use the id that was asked for.
    for (const RtcStatsTrackCodec &codec : kCodecs) {
        if (codec.trackId == rowId) {
            return &codec;
        }
    }
    return nullptr;
}

void rtcStatsDropUserTrack(uint32_t trackId, void *payload, uint32_t length)
{
    const RtcStatsTrackCodec *codec = rtcStatsFindTrackCodec(trackId);
    // The length is tested before RecordOf reads the payload. A kind without a row ends here too,
    // with nothing freed and nothing logged.
    if (codec == nullptr || payload == nullptr || length < codec->recordSize) {
        return;
    }
    void *record = RecordOf(codec, payload);
    if (record == nullptr) {
        return;
    }
    // The release has to run before the record itself is freed, because it reads the record to
    // find what it owns. The dot-data rows have no release, so for them only the heap record goes.
    if (codec->release != nullptr) {
        codec->release(record);
    }
    if (codec->byPointer != 0) {
        KAVO_FREE(record);
    }
}

// Consumes the record once it reaches an encoder: the encoder frees what the record owns and this
// function frees the heap record of a pointer kind. The caller must therefore not pass the same
// payload to rtcStatsDropUserTrack afterwards.
uint32_t rtcStatsAddUserTrack(uint32_t trackId, void *payload, uint32_t length)
{
    if (!IsValidTrackId(trackId)) {
        RTC_LOG_ERR("invalid track id:%u", trackId);
        return 1;
    }
    RtcStatsTrackCodec plain{};
    const RtcStatsTrackCodec *codec = FindOrPlain(trackId, &plain);
    // For a pointer kind this compares against the size of the pointer, not of the record behind
    // it. On a 64-bit build a 4-byte payload is refused because 4 is less than 8.
    if (payload == nullptr || length < codec->recordSize) {
        RTC_LOG_ERR("track id:%u record of %u bytes is short", trackId, length);
        return 1;
    }
    void *record = RecordOf(codec, payload);
    if (record == nullptr) {
        RTC_LOG_ERR("track id:%u record pointer is null", trackId);
        return 0;
    }
    // The rows of the table all name an encoder, so this branch is reached through the plain row.
    // The drop call then finds no row and returns at once; it would start to matter for a row that
    // has a release but no encoder.
    if (codec->encode == nullptr) {
        RTC_LOG_ERR("track id:%u has no encoder yet", trackId);
        rtcStatsDropUserTrack(trackId, payload, length);
        return 1;
    }
    uint32_t eventCode = 0;
    // The event code is copied out before encoding because the log and the delivery below need it
    // after a pointer record has been freed. The read relies on the record beginning with an
    // RtcStatsTrackHead, so a new record type must keep its head first.
    memcpy(&eventCode, static_cast<const uint8_t *>(record) + offsetof(RtcStatsTrackHead, event), sizeof(eventCode));
    char *text = codec->encode(record);
    // Freed before the text is examined, so a failed encoding does not leak the heap record. A
    // by-value record lies inside the message and is left alone.
    if (codec->byPointer != 0) {
        KAVO_FREE(record);
    }
    // Missing text still returns 0, since the record has been used up and there is nothing left
    // for the caller to release.
    if (text == nullptr) {
        RTC_LOG_ERR("content is null! eventType:%u", eventCode);
        return 0;
    }
    rtcStatsDeliverRecord(trackId, eventCode, text);
    // The text was newly made by the encoder and belongs to this function, so it is freed here
    // once delivery has returned.
    KAVO_FREE(text);
    return 0;
}

}  // extern "C"
