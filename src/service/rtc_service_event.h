/* The head of every signalling request record (RtcServiceEventParam) and
 * the room's request ids: the trace id followed by the room's request
 * counter. Used on the service main thread. */
#ifndef DODADA_SERVICE_RTC_SERVICE_EVENT_H
#define DODADA_SERVICE_RTC_SERVICE_EVENT_H

#include <stdint.h>

#include "dodada/export.h"
#include "service/rtc_request_list.h"

#define RTC_EVENT_TEXT_LEN 65
#define RTC_EVENT_RESERVED_LEN 64
#define RTC_EVENT_VERSION_LEN 129
#define RTC_EVENT_TRACING_TRACE_ID_LEN 33
#define RTC_EVENT_TRACING_SPAN_ID_LEN 17
/* Protocol version written into every head. */
#define RTC_EVENT_PROTOCOL_VERSION "v3"

DODADA_EXTERN_C_BEGIN

typedef struct RtcServiceEventParam {
    uint32_t kind;                                   /* signalling message kind ("type") */
    char roomId[RTC_EVENT_TEXT_LEN];
    char userId[RTC_EVENT_TEXT_LEN];
    char traceId[RTC_EVENT_TEXT_LEN];                /* "traceId" */
    char requestId[RTC_REQUEST_ID_LEN];              /* "requestId" */
    uint8_t reserved[RTC_EVENT_RESERVED_LEN];
    char version[RTC_EVENT_VERSION_LEN];             /* "version" */
    char tracingTraceId[RTC_EVENT_TRACING_TRACE_ID_LEN]; /* filled by the adapter */
    char tracingSpanId[RTC_EVENT_TRACING_SPAN_ID_LEN];   /* filled by the adapter */
} RtcServiceEventParam;

/* Fills a head: kind, room id, user id, trace id (at most 64 characters
 * each), version "v3", and the given request id or, when absent, the next
 * request id of the current room. Copy failures are logged; filling goes
 * on. */
void RtcServiceSetEventParam(RtcServiceEventParam *param, uint32_t kind, const char *roomId, const char *userId,
                             const char *traceId, const char *requestId);

/* Writes traceId followed by the current room's request counter (at most 63
 * characters) into dest (65 bytes) and advances the counter. 0, or 1 when
 * the current handle is not a live room: dest is then empty and no counter
 * changes. */
uint32_t CreateRequestId(const char *traceId, char *dest);

DODADA_EXTERN_C_END

#endif
