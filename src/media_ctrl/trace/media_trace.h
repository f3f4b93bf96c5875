/* The trace of media-layer calls and media events: each traced wrapper
 * hands (trace id, label, parameter JSON text, start and end ms, result
 * JSON text) to the call-trace callback, and MediaCtrlTraceNotify hands an
 * event's name and payload to the event-trace callback. Both callbacks are
 * registered once by the service (MediaCtrlSetTraceCallbacks in
 * media_ctrl_service.h) and take ownership of the texts; without them the
 * texts are freed and nothing is reported. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_TRACE_H
#define DODADA_MEDIA_CTRL_MEDIA_TRACE_H

#include <stdint.h>

#include "dodada/export.h"
#include "support/rtc_json.h"

/* Direction text of calls into the media layer in the label. */
#define MEDIA_TRACE_DIRECTION "SDK^VME"
/* Label of every event trace. */
#define MEDIA_TRACE_EVENT_LABEL "CALLBACK^C#MediaCtrlNotifyCallBack^VME^SDK"
/* Capacity of a label ("API^C#<wrapper>^SDK^VME"). */
#define MEDIA_TRACE_LABEL_LEN 257U
/* Capacity of an event name printed as a number. */
#define MEDIA_TRACE_EVENT_NAME_LEN 256U

DODADA_EXTERN_C_BEGIN

/* Finishes the trace of one call: a fresh trace id, the label of the
 * wrapper, both trees printed compactly (an absent parameter tree gives a
 * null text). Takes ownership of both trees. */
void MediaCtrlTraceCallEnd(const char *wrapperName, uint64_t startMs, uint64_t endMs, RtcJson *params,
                           RtcJson *result);
/* The same with the result as a 32-bit number node. */
void MediaCtrlTraceCall(const char *wrapperName, uint64_t startMs, uint64_t endMs, RtcJson *params,
                        uint32_t result);

/* The name node of an event id: its RTC_MEDIA_NTF_* name, or the id in
 * decimal for an id without a name. */
RtcJson *MediaCtrlTraceNotifyName(uint32_t eventId);
/* Traces one media event with its payload tree (taken over) and two values
 * of the event. */
void MediaCtrlTraceNotify(uint32_t eventId, uint64_t value1, uint64_t value2, RtcJson *payload);

DODADA_EXTERN_C_END

#endif
