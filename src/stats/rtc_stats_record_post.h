/* The two steps every by-value tracking record shares: its head, filled on
 * the producer's thread with an event code and the current time, and its
 * post to the statistics thread under a track id. */
#ifndef DODADA_STATS_RTC_STATS_RECORD_POST_H
#define DODADA_STATS_RTC_STATS_RECORD_POST_H

#include <stdint.h>

#include "stats/rtc_stats_msg.h"
#include "stats/rtc_stats_track.h"
#include "support/rtc_log.h"

/* 0, or 1 after logging the head's failure. */
inline uint32_t RtcStatsFillRecordHead(RtcStatsTrackHead *head, uint16_t eventCode)
{
    const uint32_t ret = RtcServiceTrackGetHeader(head, eventCode, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceTrackGetHeader failed! Ret:%d", static_cast<int32_t>(ret));
        return 1;
    }
    return 0;
}

/* The post's result. */
template <typename Record>
uint32_t RtcStatsPostRecord(uint32_t trackId, const Record *record)
{
    return RtcStatsMsgAsynSend(RTC_STATS_MSG_ADD_TRACK, static_cast<int32_t>(trackId), 0, 0, record,
                               static_cast<uint32_t>(sizeof(Record)));
}

#endif
