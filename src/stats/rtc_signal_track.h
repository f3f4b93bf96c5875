/* Statistics: tracking records of signalling requests, responses and
 * watches. direction: 0 sent, 1 received. */
#ifndef DODADA_STATS_RTC_SIGNAL_TRACK_H
#define DODADA_STATS_RTC_SIGNAL_TRACK_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* A signal-request record (request id at most 64 characters, event name at
 * most 128); 0 or an error code. */
uint32_t RtcServiceTrackSignalRequest(const char *requestId, const char *eventName,
                                      uint32_t failed, uint64_t timeMs, const char *text,
                                      uint32_t direction);
/* The same for a response, with its result value. */
uint32_t RtcServiceTrackSignalResponse(const char *requestId, const char *eventName,
                                       uint32_t failed, uint64_t timeMs, const char *text,
                                       uint32_t result, uint32_t direction);
/* A watch record (track id 6): batch 1 for a batch watch, the request id,
 * the result (0 answered with success, 1 not sent, 2 refused by the
 * server) and the failure text (empty on success). 0, 1, or the post's or
 * media control's code. */
uint32_t RtcServiceTrackWatch(uint32_t batch, const char *requestId, uint32_t result, const char *text);

DODADA_EXTERN_C_END

#endif
