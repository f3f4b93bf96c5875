/* Statistics: the join-quality timeline of a signalling connection, the join
 * attempts with their progress states, times, errors and addresses. The
 * timeline lives inside the connection record; login records point at it. */
#ifndef DODADA_STATS_RTC_JOIN_QOS_H
#define DODADA_STATS_RTC_JOIN_QOS_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Join-progress state recorded when NOTIFY_CONFIG arrives. */
#define RTC_JOIN_QOS_STATE_NOTIFY_CONFIG 7U

struct RtcJoinQos;

/* List head of the attempts and their number; zero-filled means empty. */
typedef struct RtcJoinQosTimeline {
    struct RtcJoinQos *first;
    struct RtcJoinQos *last;
    uint32_t count;
    uint32_t finished;
} RtcJoinQosTimeline;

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

DODADA_EXTERN_C_END

#endif
