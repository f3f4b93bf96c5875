/* The trace of every traced flat-function call and of every notify
 * delivered to the application, handed to statistics as one record each.
 * The notify side (RtcServiceMsgToJson, NotifyTrace) is called by the
 * service's notify thread through its table of neighbours. */
#ifndef DODADA_FLAT_API_RTC_API_TRACE_H
#define DODADA_FLAT_API_RTC_API_TRACE_H

#include <stdint.h>

#include "dodada/export.h"
#include "support/rtc_json.h"

/* Direction text of application calls in the API name. */
#define RTC_API_TRACE_DIRECTION "APP^SDK"
/* Callback name of every notify trace. */
#define RTC_API_TRACE_NOTIFY_CALLBACK "CALLBACK^C#RTCNotifyFunc^SDK^APP"
#define RTC_API_TRACE_NAME_LEN 257U

DODADA_EXTERN_C_BEGIN

/* The trace object of a notify message as the notify thread received it,
 * or null when the notify is not traced. */
RtcJson *RtcServiceMsgToJson(void *msg);
/* Hands the trace of one delivered notify to statistics; takes ownership of
 * the object. */
void NotifyTrace(uint32_t notifyId, uint64_t startMs, uint64_t endMs, RtcJson *object);

/* One API-call record: a fresh trace id, "API^C#<apiName>^APP^SDK", the
 * argument object (absent for a call without arguments) and the result
 * printed without layout, and the two times (ms since 1970). Takes
 * ownership of both trees. */
void RtcApiTrace(const char *apiName, uint64_t startMs, uint64_t endMs, RtcJson *args, RtcJson *result);
/* The same with the result "void" (a call without a result). */
void RtcApiTraceVoid(const char *apiName, uint64_t startMs, uint64_t endMs, RtcJson *args);
/* The same with a result code, written as a 32-bit number. */
void RtcApiTraceResult(const char *apiName, uint64_t startMs, uint64_t endMs, RtcJson *args, int32_t result);

DODADA_EXTERN_C_END

#endif
