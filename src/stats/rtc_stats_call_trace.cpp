// Call-trace records: producers on the callers' threads, encoders on the
// statistics thread. Every text handed to a producer is freed exactly once:
// by the producer when nothing is posted, else by the encoder or by the
// release of a dropped message.
#include "stats/rtc_stats_call_trace.h"

#include <stddef.h>
#include <string.h>

#include "stats/rtc_signal_track.h"
#include "stats/rtc_stats_json_fields.h"
#include "stats/rtc_stats_msg.h"
#include "stats/rtc_stats_thread.h"
#include "stats/stats_api_track.h"
#include "stats/stats_service.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Offsets are taken through body but count from the start of the whole record, because the encoder
// and the release are handed the record and not its body.
#define API_ROW(key, kind, field) {key, kind, offsetof(RtcStatsApiCallRecord, body.field)}
// This table drives both encoding and release, so a heap text must be listed as owned text here or
// the release will not know of it. The kind must also match the C type of the field.
const RtcStatsField kApiCallRows[] = {
    API_ROW("api_call_id", RTC_STATS_FIELD_TEXT, callId),
    API_ROW("api_name", RTC_STATS_FIELD_TEXT, apiName),
    API_ROW("params", RTC_STATS_FIELD_OWNED_TEXT, params),
    API_ROW("start_time", RTC_STATS_FIELD_U64, startTime),
    API_ROW("end_time", RTC_STATS_FIELD_U64, endTime),
    API_ROW("ret", RTC_STATS_FIELD_OWNED_TEXT, ret),
};
#undef API_ROW

#define NOTIFY_ROW(key, kind, field) {key, kind, offsetof(RtcStatsOnNotifyRecord, body.field)}
// Only params is owned text here; the id, name and type are arrays inside the record and need no
// release.
const RtcStatsField kNotifyRows[] = {
    NOTIFY_ROW("api_call_id", RTC_STATS_FIELD_TEXT, callId),
    NOTIFY_ROW("callback_name", RTC_STATS_FIELD_TEXT, callbackName),
    NOTIFY_ROW("callback_type", RTC_STATS_FIELD_TEXT, callbackType),
    NOTIFY_ROW("params", RTC_STATS_FIELD_OWNED_TEXT, params),
    NOTIFY_ROW("start_time", RTC_STATS_FIELD_U64, startTime),
    NOTIFY_ROW("end_time", RTC_STATS_FIELD_U64, endTime),
};
#undef NOTIFY_ROW

#define REQ_ROW(key, kind, field) {key, kind, offsetof(RtcStatsSignalReqRecord, body.field)}
// The source and target rows both read the one direction field; the row kind decides which end of
// the exchange is written.
const RtcStatsField kSignalReqRows[] = {
    REQ_ROW("request_id", RTC_STATS_FIELD_TEXT, requestId),
    REQ_ROW("result", RTC_STATS_FIELD_I32, result),
    REQ_ROW("send_time", RTC_STATS_FIELD_U64, sendTime),
    REQ_ROW("req_body", RTC_STATS_FIELD_OWNED_TEXT, body),
    REQ_ROW("source", RTC_STATS_FIELD_SOURCE, direction),
    REQ_ROW("target", RTC_STATS_FIELD_TARGET, direction),
};
#undef REQ_ROW

#define RSP_ROW(key, kind, field) {key, kind, offsetof(RtcStatsSignalRspRecord, body.field)}
// Two numbers travel here: result comes from the producer's failed argument and rsp_code from its
// result argument.
const RtcStatsField kSignalRspRows[] = {
    RSP_ROW("request_id", RTC_STATS_FIELD_TEXT, requestId),
    RSP_ROW("result", RTC_STATS_FIELD_I32, result),
    RSP_ROW("recv_time", RTC_STATS_FIELD_U64, recvTime),
    RSP_ROW("rsp_body", RTC_STATS_FIELD_OWNED_TEXT, body),
    RSP_ROW("rsp_code", RTC_STATS_FIELD_I32, rspCode),
    RSP_ROW("source", RTC_STATS_FIELD_SOURCE, direction),
    RSP_ROW("target", RTC_STATS_FIELD_TARGET, direction),
};
#undef RSP_ROW

// A bounded copy of at most maxChars characters; a text that does not fit,
// or a null one, leaves the field empty and the record is still posted.
void CopyOrEmpty(char *dest, size_t destSize, const char *src, size_t maxChars)
{
    // The smaller limit wins. An API name has a 257-byte field but a maximum of 128 characters, so
    // the limit is 129 bytes: 128 characters fit, while 129 leave the field empty instead of cut.
    const size_t limit = maxChars + 1 < destSize ? maxChars + 1 : destSize;
    const int ret = strcpy_s(dest, limit, src);
    if (ret != 0) {
        // Ends the field as an empty string whatever the failed copy left in it.
        dest[0] = '\0';
        RTC_LOG_WARN("secure func unsuccess, ret = %d", ret);
    }
}

// What differs between two producers that share a body: the name used in the log, the track id
// that selects the message's kind, and the event code for the head.
struct CallTrace {
    const char *producer;
    uint32_t trackId;
    uint16_t eventCode;
};

// Shared by the API-call and media-call producers. It takes over params and result at once: on
// each path they are either freed here or handed on with the posted record, so the caller must not
// use or free them afterwards.
uint32_t ProduceApiCall(const CallTrace &kind, const char *callId, const char *apiName, char *params,
                        uint64_t startMs, uint64_t endMs, char *result)
{
    // With statistics off the texts are freed and 0 is returned, so 0 does not prove that a record
    // was posted; ProduceNotify returns 1 in the same case.
    if (rtcStatsIsEnable() == 0) {
        RTC_LOG_ERR("%s rtc stats process is not init", kind.producer);
        KAVO_FREE(params);
        KAVO_FREE(result);
        return 0;
    }
    // Zeroed first, so fields not set below are zero when the record is sent.
    RtcStatsApiCallRecord record{};
    const uint32_t ret = RtcServiceTrackGetHeader(&record.head, kind.eventCode, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceTrackGetHeader failed! Ret:%d", static_cast<int32_t>(ret));
        KAVO_FREE(params);
        KAVO_FREE(result);
        return 1;
    }
    // The id may have 38 characters, which fills the 39-byte field with its terminator.
    CopyOrEmpty(record.body.callId, sizeof(record.body.callId), callId, RTC_STATS_CALL_ID_LEN - 1);
    CopyOrEmpty(record.body.apiName, sizeof(record.body.apiName), apiName, RTC_STATS_TRACE_NAME_MAX);
    // Only the pointer is stored. A null is allowed and stands for void.
    record.body.params = params;
    record.body.startTime = startMs;
    record.body.endTime = endMs;
    record.body.ret = result;
    // A failed send leaves the texts with this function, which frees them; after a success they
    // belong to the posted record, and freeing them here would free them twice.
    if (RtcStatsMsgAsynSend(RTC_STATS_MSG_ADD_TRACK, static_cast<int32_t>(kind.trackId), 0, 0, &record,
                            sizeof(record)) != 0) {
        KAVO_FREE(params);
        KAVO_FREE(result);
        return 1;
    }
    return 0;
}

// The same path as ProduceApiCall with one owned text, params. The three names are copied into the
// record and remain the caller's.
uint32_t ProduceNotify(const CallTrace &kind, const char *callId, const char *callbackName, const char *callbackType,
                       char *params, uint64_t startMs, uint64_t endMs)
{
    if (rtcStatsIsEnable() == 0) {
        RTC_LOG_ERR("%s rtc stats process is not init", kind.producer);
        KAVO_FREE(params);
        return 1;
    }
    RtcStatsOnNotifyRecord record{};
    const uint32_t ret = RtcServiceTrackGetHeader(&record.head, kind.eventCode, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceTrackGetHeader failed! Ret:%d", static_cast<int32_t>(ret));
        KAVO_FREE(params);
        return 1;
    }
    CopyOrEmpty(record.body.callId, sizeof(record.body.callId), callId, RTC_STATS_CALL_ID_LEN - 1);
    // Name and type are limited to 128 characters each, which fills their 129-byte fields; a
    // longer one is left empty and the record still goes out.
    CopyOrEmpty(record.body.callbackName, sizeof(record.body.callbackName), callbackName, RTC_STATS_TRACE_NAME_MAX);
    CopyOrEmpty(record.body.callbackType, sizeof(record.body.callbackType), callbackType, RTC_STATS_TRACE_NAME_MAX);
    record.body.params = params;
    record.body.startTime = startMs;
    record.body.endTime = endMs;
    // Ownership of params passes only when this returns 0.
    if (RtcStatsMsgAsynSend(RTC_STATS_MSG_ADD_TRACK, static_cast<int32_t>(kind.trackId), 0, 0, &record,
                            sizeof(record)) != 0) {
        KAVO_FREE(params);
        return 1;
    }
    return 0;
}

// The parts both signalling records share: switch, head, the content copy,
// the request id and the label. Null content copy means nothing is posted.
struct SignalCommon {
    // Used only in the log line; the other members feed the record. All the pointers are borrowed
    // for the length of the call.
    const char *producer;
    uint16_t eventCode;
    const char *requestId;
    const char *label;
    const char *content;
};

// On success *body holds a new heap string that the caller must post or free. On failure nothing
// is left allocated and *body is untouched, so the caller can simply return.
uint32_t FillSignal(const SignalCommon &in, RtcStatsTrackHead *head, char *requestId, size_t requestIdSize,
                    char **body)
{
    if (rtcStatsIsEnable() == 0) {
        RTC_LOG_ERR("%s rtc stats process is not init", in.producer);
        return 1;
    }
    // The head is filled before the copy is allocated, so a failure here has nothing to release.
    const uint32_t ret = RtcServiceTrackGetHeader(head, in.eventCode, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceTrackGetHeader failed! Ret:%d", static_cast<int32_t>(ret));
        return 1;
    }
    // A null message counts as length 0 and still gets a one-byte buffer, so the record carries an
    // empty body instead of a null one.
    const size_t length = in.content != nullptr ? strlen(in.content) : 0;
    char *copy = static_cast<char *>(KAVO_MALLOC_ZERO(length + 1));
    if (copy == nullptr) {
        RTC_LOG_ERR("malloc error");
        return 1;
    }
    // The buffer is sized to the text, so this fails for a null message; the copy is then made an
    // empty string and the function goes on.
    const int copied = strcpy_s(copy, length + 1, in.content);
    if (copied != 0) {
        copy[0] = '\0';
        RTC_LOG_WARN("secure func unsuccess, ret = %d", copied);
    }
    *body = copy;
    CopyOrEmpty(requestId, requestIdSize, in.requestId, RTC_STATS_REQUEST_ID_MAX);
    // The label goes into the head, which RtcServiceTrackGetHeader has already filled, so this
    // copy has to come after that call.
    CopyOrEmpty(head->eventName, sizeof(head->eventName), in.label, RTC_STATS_TRACE_NAME_MAX);
    return 0;
}

}  // namespace

extern "C" {

// Hands params and result over for good, whatever is returned.
uint32_t RtcServiceTrackCApiCall(const char *traceId, const char *apiName, char *params, uint64_t startMs,
                                 uint64_t endMs, char *result)
{
    static const CallTrace kind = {"RtcServiceTrackCApiCall", RTC_STATS_TRACK_API_CALL, RTC_STATS_EVENT_API_CALL};
    return ProduceApiCall(kind, traceId, apiName, params, startMs, endMs, result);
}

// Uses the same body and ownership rules as the API call; label is stored as the API name, and
// only the track id and event code set the records apart.
uint32_t RtcServiceTrackCallMediaApi(const char *traceId, const char *label, char *params, uint64_t startMs,
                                     uint64_t endMs, char *result)
{
    static const CallTrace kind = {"RtcServiceTrackCallMediaApi", RTC_STATS_TRACK_CALL_MEDIA_API,
                                   RTC_STATS_EVENT_CALL_MEDIA_API};
    return ProduceApiCall(kind, traceId, label, params, startMs, endMs, result);
}

// Takes ownership of params alone; the id, name and type are copied.
uint32_t RtcServiceTrackOnNotifyCallBack(const char *traceId, const char *callbackName, const char *callbackType,
                                         char *params, uint64_t startMs, uint64_t endMs)
{
    static const CallTrace kind = {"RtcServiceTrackOnNotifyCallBack", RTC_STATS_TRACK_NOTIFY_CALLBACK,
                                   RTC_STATS_EVENT_NOTIFY_CALLBACK};
    return ProduceNotify(kind, traceId, callbackName, callbackType, params, startMs, endMs);
}

// The label becomes the callback name and name becomes the callback type. Although name is not
// const, it is only copied and stays with the caller; payload is the one text taken over.
uint32_t RtcServiceTrackMediaOnNotifyCallBack(const char *traceId, const char *label, char *name, char *payload,
                                              uint64_t startMs, uint64_t endMs)
{
    static const CallTrace kind = {"RtcServiceTrackMediaOnNotifyCallBack", RTC_STATS_TRACK_MEDIA_NOTIFY,
                                   RTC_STATS_EVENT_MEDIA_NOTIFY};
    return ProduceNotify(kind, traceId, label, name, payload, startMs, endMs);
}

// Unlike the API-call producers, this one copies text, so the caller keeps its message and may
// free it after the call.
uint32_t RtcServiceTrackSignalRequest(const char *requestId, const char *eventName, uint32_t failed, uint64_t timeMs,
                                      const char *text, uint32_t direction)
{
    RtcStatsSignalReqRecord record{};
    const SignalCommon in = {"RtcServiceTrackSignalRequest", RTC_STATS_EVENT_SIGNAL_REQ, requestId, eventName, text};
    char *body = nullptr;
    // A failure leaves no body behind, so returning at once loses no memory.
    if (FillSignal(in, &record.head, record.body.requestId, sizeof(record.body.requestId), &body) != 0) {
        return 1;
    }
    record.body.result = static_cast<int32_t>(failed);
    record.body.sendTime = timeMs;
    record.body.body = body;
    record.body.direction = static_cast<int32_t>(direction);
    const uint32_t ret = RtcStatsMsgAsynSend(RTC_STATS_MSG_ADD_TRACK, RTC_STATS_TRACK_SIGNAL_REQ, 0, 0, &record,
                                             sizeof(record));
    // The body copy is freed only when the send fails; otherwise the posted record owns it. The
    // send's own code is returned unchanged.
    if (ret != 0) {
        KAVO_FREE(body);
    }
    return ret;
}

// Follows the same steps as the request, with the response code added. The text is copied here too
// and stays with the caller.
uint32_t RtcServiceTrackSignalResponse(const char *requestId, const char *eventName, uint32_t failed, uint64_t timeMs,
                                       const char *text, uint32_t result, uint32_t direction)
{
    RtcStatsSignalRspRecord record{};
    const SignalCommon in = {"RtcServiceTrackSignalResponse", RTC_STATS_EVENT_SIGNAL_RSP, requestId, eventName, text};
    char *body = nullptr;
    if (FillSignal(in, &record.head, record.body.requestId, sizeof(record.body.requestId), &body) != 0) {
        return 1;
    }
    // The argument names do not line up with the fields: failed is stored as result, and the
    // argument called result goes into rspCode.
    record.body.result = static_cast<int32_t>(failed);
    record.body.recvTime = timeMs;
    record.body.body = body;
    record.body.rspCode = static_cast<int32_t>(result);
    record.body.direction = static_cast<int32_t>(direction);
    const uint32_t ret = RtcStatsMsgAsynSend(RTC_STATS_MSG_ADD_TRACK, RTC_STATS_TRACK_SIGNAL_RSP, 0, 0, &record,
                                             sizeof(record));
    if (ret != 0) {
        KAVO_FREE(body);
    }
    return ret;
}

// Encodes through the row table and, as a side effect, frees params and ret even when it yields
// null, so the record must not be encoded or released again.
char *rtcStatsAdaptJsonApiCallInfo(void *record)
{
    return rtcStatsEncodeRecord(record, "apiCallInfo is null!", kApiCallRows, RtcStatsRowCount(kApiCallRows));
}

// Media calls share the API-call record layout, so the same rows and the same log text apply.
char *rtcStatsAdaptJsonCallMediaApiInfo(void *record)
{
    return rtcStatsEncodeRecord(record, "apiCallInfo is null!", kApiCallRows, RtcStatsRowCount(kApiCallRows));
}

char *rtcStatsAdaptJsonOnNotifyCallBackInfo(void *record)
{
    return rtcStatsEncodeRecord(record, "onNotifyInfo is null!", kNotifyRows, RtcStatsRowCount(kNotifyRows));
}

// Media events share the notify layout; a change to kNotifyRows alters the output of both.
char *rtcStatsAdaptJsonMediaNotifyInfo(void *record)
{
    return rtcStatsEncodeRecord(record, "onNotifyInfo is null!", kNotifyRows, RtcStatsRowCount(kNotifyRows));
}

char *rtcStatsAdaptJsonSignalReqInfo(void *record)
{
    return rtcStatsEncodeRecord(record, "signalInfo is null!", kSignalReqRows, RtcStatsRowCount(kSignalReqRows));
}

// Frees the body copy made in FillSignal, as the request encoder does for its own.
char *rtcStatsAdaptJsonSignalRspInfo(void *record)
{
    return rtcStatsEncodeRecord(record, "signalInfo is null!", kSignalRspRows, RtcStatsRowCount(kSignalRspRows));
}

// For a record that was posted but dropped before encoding. It works from the encoder's own table
// and replaces the encoder for that record; running both would free the texts twice. Media-call
// records have the same layout, so this fits them too.
void rtcStatsReleaseApiCallInfo(void *record)
{
    rtcStatsReleaseFields(record, kApiCallRows, RtcStatsRowCount(kApiCallRows));
}

// Fits both notify and media-event records, since they have one layout; params is the only text to
// free.
void rtcStatsReleaseOnNotifyInfo(void *record)
{
    rtcStatsReleaseFields(record, kNotifyRows, RtcStatsRowCount(kNotifyRows));
}

// Frees the message copy of a request that never reached its encoder.
void rtcStatsReleaseSignalReqInfo(void *record)
{
    rtcStatsReleaseFields(record, kSignalReqRows, RtcStatsRowCount(kSignalReqRows));
}

// The response has its own table because its body sits at a different offset from the request's;
// the two releases are not interchangeable.
void rtcStatsReleaseSignalRspInfo(void *record)
{
    rtcStatsReleaseFields(record, kSignalRspRows, RtcStatsRowCount(kSignalRspRows));
}

}  // extern "C"
