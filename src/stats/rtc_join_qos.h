/* Statistics: the join-quality timeline of a signalling connection, the join
 * attempts with their progress states, times, errors and addresses. The
 * timeline lives inside the connection record; login records point at it. */
#ifndef DODADA_STATS_RTC_JOIN_QOS_H
#define DODADA_STATS_RTC_JOIN_QOS_H

#include <stdint.h>

#include "dodada/export.h"
#include "support/rtc_json.h"

DODADA_EXTERN_C_BEGIN

/* Steps of an attempt: 0 start, 1 name resolution, 2 TCP, 3 TLS, 4 WebSocket
 * upgrade, 5 redirect (kept in the upgrade's entry), 6 waiting for
 * NOTIFY_CONFIG, 7 established (the end marker). */
#define RTC_JOIN_QOS_STATE_INIT 0U
#define RTC_JOIN_QOS_STATE_DNS 1U
#define RTC_JOIN_QOS_STATE_WS_UPGRADE 4U
#define RTC_JOIN_QOS_STATE_REDIRECT 5U
#define RTC_JOIN_QOS_STATE_CONFIG_NOTIFY 6U
/* Join-progress state recorded when NOTIFY_CONFIG arrives. */
#define RTC_JOIN_QOS_STATE_NOTIFY_CONFIG 7U
#define RTC_JOIN_QOS_STEP_COUNT 8U
/* Width of a redirect address, terminator included. */
#define RTC_JOIN_QOS_REDIRECT_LEN 129U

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
/* Freezes the timeline: every later call leaves it as it is. */
void RtcJoinQosFinish(void *timeline);
/* The attempts as a JSON array owned by the caller, or null. */
RtcJson *RtcJoinQosToJsonObject(const void *timeline);

DODADA_EXTERN_C_END

#endif
