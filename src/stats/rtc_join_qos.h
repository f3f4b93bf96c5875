/* Statistics: the join-quality timeline of a signalling connection, the join
 * attempts with their progress states, times, errors and addresses. The
 * timeline lives inside the connection record; login records point at it. */
#ifndef DODADA_STATS_RTC_JOIN_QOS_H
#define DODADA_STATS_RTC_JOIN_QOS_H

#include <stdint.h>

#include "control_base/rtc_stats_report_records.h"
#include "dodada/export.h"
#include "support/rtc_json.h"

DODADA_EXTERN_C_BEGIN

/* Opens a join attempt (fastReConn 0: the first one); 0 or 0xFFFFFFFF. */
uint32_t RtcJoinQosInit(void *timeline, uint32_t fastReConn);
/* Frees every attempt of the timeline. */
void RtcJoinQosDestroy(void *timeline);
/* Records that the current attempt reached a state at a millisecond time. */
void RtcJoinQosSetState(void *timeline, uint32_t state, uint64_t timeMs);
/* Records the current attempt's error. */
void RtcJoinQosSetErr(void *timeline, uint32_t rspCode, uint32_t errCode, const char *errMsg,
                      uint64_t timeMs);
/* Stores the domain query's elapsed time on the current attempt. */
void RtcJoinQosSetLastData(void *timeline, uint64_t value);
/* Records the resolved address of the current attempt. */
void RtcJoinQosSetDomain(void *timeline, const char *address, uint32_t length);
/* Records the redirect target of the current attempt. */
void RtcJoinQosSetRedirectAddr(void *timeline, const char *address);
/* Freezes the timeline: every later call leaves it as it is. */
void RtcJoinQosFinish(void *timeline);
/* The attempts as a JSON array owned by the caller, or null. */
RtcJson *RtcJoinQosToJsonObject(const void *timeline);

DODADA_EXTERN_C_END

#endif
