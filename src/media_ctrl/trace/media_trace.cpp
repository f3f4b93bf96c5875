// The trace of media-layer calls and media events.
#include "media_ctrl/trace/media_trace.h"

#include <atomic>
#include <cstdio>

#include "control_base/rtc_service_util.h"
#include "control_base/rtc_stats_report_records.h"
#include "media_ctrl/session/media_ctrl_service.h"
#include "media_layer/common/media_event_records.h"
#include "support/kavo_mem.h"
#include "support/rtc_rand.h"

namespace {

// Written once on the main thread before any traced call can report; read
// from the callers' threads.
std::atomic<MediaCtrlCallTraceFunc> g_callTrace{nullptr};
// This pointer is stored and tested apart from g_callTrace, so events can be reported while calls
// are not, and the other way round. Null means no event callback: the texts are then freed and the
// event is dropped.
std::atomic<MediaCtrlEventTraceFunc> g_eventTrace{nullptr};

// One row of the table below. The name points to a string literal, so a row owns nothing and
// nothing here is ever freed.
struct EventName {
    uint32_t id;
    const char *name;
};

// The # operator turns the argument into text before any macro expansion, so the row keeps the
// symbolic name even if the id is itself a macro. RTC_MEDIA_NTF_A_ALARM thus gives its value and
// the text "RTC_MEDIA_NTF_A_ALARM".
#define MEDIA_TRACE_EVENT_NAME(id) {id, #id}
// Searched from the top by MediaCtrlTraceNotifyName. An event without a row here is still traced,
// but under its number instead of its name.
constexpr EventName kEventNames[] = {
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_INVOLUME_CHANGE),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_OUTVOLUME_CHANGE),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_INDEVICE_CHANGE),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_OUTDEVICE_CHANGE),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_DEVICE_STATUS_CHANGE),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_CURRENT_EARPIECE_MODE),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_DOTDATA),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_ALARM),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_STREAM_CAPTURE_START),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_STREAM_ENCODER_START),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_UISTATS),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_USERID_VOLUME),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_DEFAULT_INDEVICE_CHANGE),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_DEFAULT_OUTDEVICE_CHANGE),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_FILE_LOCAL_PLAY_NOTIFY),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_HOWL_UP_FLAG),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_HOWL_DOWN_FLAG),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_A_LOCAL_STATE_CHANGE),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_V_DECODE_SUCCESS),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_V_RESP_UP_STREAM),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_V_DEVICE_CHANGE),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_V_DOTDATA),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_V_UPDATE_DATA_FRAMERATE_BYE_CPU),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_V_ALARM),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_V_STREAM_CAPTURE_START),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_V_STREAM_ENCODER_START),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_V_UISTATS),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_V_REMOTE_TMMBR),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_V_LOCAL_TMMBR),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_V_LOCAL_STATE_CHANGE),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_V_CAMERA_CAPABILITY_CHANGE),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_D_DOTDATA),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_D_ALARM),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_D_STREAM_CAPTURE_START),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_D_STREAM_ENCODER_START),
    MEDIA_TRACE_EVENT_NAME(RTC_MEDIA_NTF_D_UISTATS),
};
#undef MEDIA_TRACE_EVENT_NAME

}  // namespace

extern "C" {

// Passing null for either callback switches that kind of trace off. The two stores are separate,
// so a thread tracing in between can see one new pointer and one old one.
void MediaCtrlSetTraceCallbacks(MediaCtrlCallTraceFunc callTrace, MediaCtrlEventTraceFunc eventTrace)
{
    // Release pairs with the acquire loads in the trace functions: whatever was written before
    // registration is visible to a thread that sees the pointer.
    g_callTrace.store(callTrace, std::memory_order_release);
    g_eventTrace.store(eventTrace, std::memory_order_release);
}

void MediaCtrlTraceCallEnd(const char *wrapperName, uint64_t startMs, uint64_t endMs, RtcJson *params,
                           RtcJson *result)
{
    // Zero-filled because the result of RtcGenUUID is ignored. The id and the label are stack
    // buffers, so a callback that needs them after it returns must copy them.
    char traceId[RTC_TRACK_TRACE_ID_LEN] = {0};
    (void)RtcGenUUID(traceId, sizeof(traceId));
    char label[MEDIA_TRACE_LABEL_LEN] = {0};
    RtcFunctionName(label, sizeof(label), MEDIA_TRACE_DIRECTION, wrapperName);
    // A call without parameters keeps a null text, which the callback has to accept.
    char *paramText = params != nullptr ? RtcJsonPrintUnformatted(params) : nullptr;
    char *resultText = RtcJsonPrintUnformatted(result);
    // Loaded once into a local, so the pointer that is tested is also the one that is called, even
    // if another is stored meanwhile.
    MediaCtrlCallTraceFunc callTrace = g_callTrace.load(std::memory_order_acquire);
    if (callTrace != nullptr) {
        (void)callTrace(traceId, label, paramText, startMs, endMs, resultText);
    } else {
        // Freed only on this path. With a callback both texts belong to it, and freeing them here
        // as well would be a double free.
        KAVO_FREE(paramText);
        KAVO_FREE(resultText);
    }
    // The trees are freed on both paths, so the caller must not touch params or result after this
    // call.
    RtcJsonFree(params);
    RtcJsonFree(result);
}

void MediaCtrlTraceCall(const char *wrapperName, uint64_t startMs, uint64_t endMs, RtcJson *params,
                        uint32_t result)
{
    // The cast makes large codes show as negative numbers: 0xFFFFFFFF is traced as -1, while 14
    // stays 14.
    MediaCtrlTraceCallEnd(wrapperName, startMs, endMs, params, RtcJsonCreateNumber(static_cast<int32_t>(result)));
}

// Returns a string node in both cases. The caller owns it and frees it with RtcJsonFree, as
// MediaCtrlTraceNotify does.
RtcJson *MediaCtrlTraceNotifyName(uint32_t eventId)
{
    for (const EventName &entry : kEventNames) {
        if (entry.id == eventId) {
            return RtcJsonCreateString(entry.name);
        }
    }
    // The id is printed as signed, so 4294967295 becomes "-1". The longest such text has 11
    // characters and fits easily.
    char number[MEDIA_TRACE_EVENT_NAME_LEN] = {0};
    (void)snprintf(number, sizeof(number), "%d", static_cast<int32_t>(eventId));
    return RtcJsonCreateString(number);
}

void MediaCtrlTraceNotify(uint32_t eventId, uint64_t value1, uint64_t value2, RtcJson *payload)
{
    char traceId[RTC_TRACK_TRACE_ID_LEN] = {0};
    (void)RtcGenUUID(traceId, sizeof(traceId));
    RtcJson *name = MediaCtrlTraceNotifyName(eventId);
    // Printing a string node gives JSON text, so the callback receives the name with its quotation
    // marks.
    char *nameText = RtcJsonPrintUnformatted(name);
    char *payloadText = payload != nullptr ? RtcJsonPrintUnformatted(payload) : nullptr;
    MediaCtrlEventTraceFunc eventTrace = g_eventTrace.load(std::memory_order_acquire);
    if (eventTrace != nullptr) {
        // The callback takes the payload text; the name text stays ours.
        (void)eventTrace(traceId, MEDIA_TRACE_EVENT_LABEL, nameText, payloadText, value1, value2);
    } else {
        KAVO_FREE(payloadText);
    }
    // Freed with or without a callback, unlike the payload text, whose ownership passes to the
    // callback.
    KAVO_FREE(nameText);
    RtcJsonFree(name);
    RtcJsonFree(payload);
}

}  // extern "C"
