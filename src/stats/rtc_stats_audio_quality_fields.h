/* The member tables of the audio quality records: for each audio block
 * that media control reports (encoder and decoder stream entries, the
 * capture-and-playout, microphone and speaker blocks and the two
 * bandwidth totals) the JSON members in their order, each reading its
 * field of the block as copied into a record. The records and their
 * offsets are those of rtc_stats_audio_quality.h. */
#ifndef DODADA_STATS_RTC_STATS_AUDIO_QUALITY_FIELDS_H
#define DODADA_STATS_RTC_STATS_AUDIO_QUALITY_FIELDS_H

#include <stdint.h>

#include "dodada/export.h"
#include "stats/rtc_stats_json_fields.h"

DODADA_EXTERN_C_BEGIN

/* Rows relative to a stream slot (texts first, then the entry's fields). */
extern const RtcStatsField g_rtcStatsAudioEncSlotRows[];
extern const uint32_t g_rtcStatsAudioEncSlotRowCount;
extern const RtcStatsField g_rtcStatsAudioDecSlotRows[];
extern const uint32_t g_rtcStatsAudioDecSlotRowCount;

/* Rows relative to a block record (RtcStatsBlockRecord). The
 * capture-and-playout rows hold the thirteen counters only; its two
 * three-element arrays are written by the encoder. */
extern const RtcStatsField g_rtcStatsAudioOverallEncRows[];
extern const uint32_t g_rtcStatsAudioOverallEncRowCount;
extern const RtcStatsField g_rtcStatsAudioOverallDecRows[];
extern const uint32_t g_rtcStatsAudioOverallDecRowCount;
extern const RtcStatsField g_rtcStatsAudioCapPlayRows[];
extern const uint32_t g_rtcStatsAudioCapPlayRowCount;
/* Offsets of the two u32[3] arrays of the capture-and-playout record. */
extern const uint32_t g_rtcStatsUnexceptAdjustOffset;
extern const uint32_t g_rtcStatsBurstExceptionOffset;
extern const RtcStatsField g_rtcStatsMicRows[];
extern const uint32_t g_rtcStatsMicRowCount;
extern const RtcStatsField g_rtcStatsSpeakerRows[];
extern const uint32_t g_rtcStatsSpeakerRowCount;

DODADA_EXTERN_C_END

#endif
