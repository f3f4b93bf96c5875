/* The member tables of the video quality records: for each video block
 * that media control reports (encoder and decoder stream entries, the two
 * bandwidth part heads, capture, receive and send network) the JSON
 * members in their order, each reading its field of the block as copied
 * into a record (rtc_stats_video_quality.h). */
#ifndef DODADA_STATS_RTC_STATS_VIDEO_QUALITY_FIELDS_H
#define DODADA_STATS_RTC_STATS_VIDEO_QUALITY_FIELDS_H

#include <stdint.h>

#include "dodada/export.h"
#include "stats/rtc_stats_json_fields.h"

DODADA_EXTERN_C_BEGIN

/* Rows relative to a stream slot. */
extern const RtcStatsField g_rtcStatsVideoEncSlotRows[];
extern const uint32_t g_rtcStatsVideoEncSlotRowCount;
extern const RtcStatsField g_rtcStatsVideoDecSlotRows[];
extern const uint32_t g_rtcStatsVideoDecSlotRowCount;

/* Rows relative to a block record (RtcStatsBlockRecord). */
extern const RtcStatsField g_rtcStatsVideoOverallEncRows[];
extern const uint32_t g_rtcStatsVideoOverallEncRowCount;
extern const RtcStatsField g_rtcStatsVideoOverallDecRows[];
extern const uint32_t g_rtcStatsVideoOverallDecRowCount;
extern const RtcStatsField g_rtcStatsCaptureRows[];
extern const uint32_t g_rtcStatsCaptureRowCount;
extern const RtcStatsField g_rtcStatsRecvNetRows[];
extern const uint32_t g_rtcStatsRecvNetRowCount;
extern const RtcStatsField g_rtcStatsSendNetRows[];
extern const uint32_t g_rtcStatsSendNetRowCount;

DODADA_EXTERN_C_END

#endif
