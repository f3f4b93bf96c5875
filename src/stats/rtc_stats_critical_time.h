/* Critical-time records of a join: the signalling domain's name resolution,
 * the signalling link's TCP/TLS set-up and the time from the join call to
 * the first decoded remote video frame. Producers run on the service main
 * thread, except RtcServiceSetDnsQueryTime (the domain-query thread). */
#ifndef DODADA_STATS_RTC_STATS_CRITICAL_TIME_H
#define DODADA_STATS_RTC_STATS_CRITICAL_TIME_H

#include <stdint.h>

#include "dodada/export.h"
#include "stats/rtc_stats_track.h"

#define RTC_STATS_TIME_RANGE_LEN 42
#define RTC_STATS_SERVICE_ADDR_LEN 129
#define RTC_STATS_EVENT_CRITICAL_TIME 10U

DODADA_EXTERN_C_BEGIN

typedef enum RtcStatsCriticalTimeType {
    RTC_STATS_CRITICAL_DNS_QUERY = 0,
    RTC_STATS_CRITICAL_TCP_TLS = 1,
    RTC_STATS_CRITICAL_FIRST_FRAME = 2
} RtcStatsCriticalTimeType;

typedef struct RtcStatsCriticalTimeRecord {
    RtcStatsTrackHead head;
    uint16_t type;
    char timeRange[RTC_STATS_TIME_RANGE_LEN];        /* "begin-end" in ms */
    char serviceAddr[RTC_STATS_SERVICE_ADDR_LEN];    /* the room's signalling server */
} RtcStatsCriticalTimeRecord;

/* Stores the begin and end of the last successful domain resolution (under
 * a lock: written on the domain-query thread). */
void RtcServiceSetDnsQueryTime(uint64_t beginMs, uint64_t endMs);
/* Reads the pair whole. */
void RtcServiceGetDnsQueryTime(uint64_t *beginMs, uint64_t *endMs);
/* Records of the DNS pair and of the TCP/TLS pair; 0, or 1 / the post's
 * code. */
uint32_t RtcServiceTrackDnsQuery(void);
uint32_t RtcServiceTrackTCPTLSEstablished(void);
/* The signalling link's TCP start and TLS end times. */
void RtcServiceSetTcpTlsTime(uint64_t beginMs, uint64_t endMs);
/* The first decoded remote video frame after a join call; 0, or 1 (also
 * when no join call waits for its first frame). */
uint32_t RtcServiceTrackFirstFrameDecoded(uint64_t decodedMs);

/* Encoder of the statistics thread. */
char *rtcStatsAdaptCriticalTime(void *record);

DODADA_EXTERN_C_END

#endif
