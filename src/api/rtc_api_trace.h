/* Tracing of the notifies delivered to the application. */
#ifndef DODADA_API_RTC_API_TRACE_H
#define DODADA_API_RTC_API_TRACE_H

#include <stdint.h>

#include "dodada/export.h"
#include "support/rtc_json.h"

DODADA_EXTERN_C_BEGIN

/* The trace object of a notify message as the notify thread received it,
 * or null when the notify is not traced. */
RtcJson *RtcServiceMsgToJson(void *msg);
/* Hands the trace of one delivered notify to statistics; takes ownership of
 * the object. */
void NotifyTrace(uint32_t notifyId, uint64_t startMs, uint64_t endMs, RtcJson *object);

DODADA_EXTERN_C_END

#endif
