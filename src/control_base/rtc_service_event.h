/* The filling of the head of every signalling request record
 * (RtcServiceEventParam, in control_base/rtc_service_event_record.h) and
 * the room's request ids: the trace id followed by the room's request
 * counter. Used on the service main thread. */
#ifndef DODADA_CONTROL_BASE_RTC_SERVICE_EVENT_H
#define DODADA_CONTROL_BASE_RTC_SERVICE_EVENT_H

#include <stdint.h>

#include "control_base/rtc_request_list.h"
#include "control_base/rtc_service_event_record.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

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
