/* The round trip to each remote user that the audio statistics last gave
 * (the audio channel takes it from the report blocks about our stream in
 * that user's reports): the video statistics of a user whose video stream
 * has no round trip of its own report it. At most RTC_MAX_REMOTE_AUDIO_STATS
 * users are kept, the least recently given making room. Thread-safe. */
#ifndef DODADA_STATS_RTC_STATS_USER_RTT_H
#define DODADA_STATS_RTC_STATS_USER_RTT_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Keeps rtt (ms) for userId; an empty or null user id, or an rtt of 0, is
 * not kept. */
void RtcStatsKeepUserRtt(const char *userId, uint32_t rtt);
/* The round trip kept for userId, 0 when none. */
uint32_t RtcStatsUserRtt(const char *userId);
/* Forgets every user. */
void RtcStatsClearUserRtts(void);

DODADA_EXTERN_C_END

#endif
