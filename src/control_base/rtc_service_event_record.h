/* The head of every signalling request record (RtcServiceEventParam),
 * shared by the service, the room session, signalling and statistics; the
 * filling of a head and the room's request ids are in
 * control_base/rtc_service_event.h. */
#ifndef DODADA_CONTROL_BASE_RTC_SERVICE_EVENT_RECORD_H
#define DODADA_CONTROL_BASE_RTC_SERVICE_EVENT_RECORD_H

#include <stdint.h>

#include "control_base/rtc_request_list_record.h"
#include "dodada/export.h"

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

DODADA_EXTERN_C_END

#endif
