/* Audio quality records: every audio dot-data period the seven producers
 * turn media control's audio statistics record into tracking records
 * (encoder and decoder streams, overall encoding and decoding, capture and
 * playout, microphone, speaker) and post them to the statistics thread,
 * whose encoders write them as JSON. The stream records hold a heap record
 * passed by pointer; the others travel by value. Producers: service main
 * thread; encoders: statistics thread. */
#ifndef DODADA_STATS_RTC_STATS_AUDIO_QUALITY_H
#define DODADA_STATS_RTC_STATS_AUDIO_QUALITY_H

#include <stdint.h>

#include "dodada/export.h"
#include "control_base/media_ctrl_notify_records.h"
#include "stats/rtc_stats_quality_record.h"

/* Bytes of the numeric part of the encoder and decoder entries (from the
 * input volume scale, or the received speech level, to the entry's end). */
#define RTC_STATS_AUDIO_ENC_BLOCK 136U
#define RTC_STATS_AUDIO_DEC_BLOCK 192U
#define RTC_STATS_AUDIO_ENC_SLOTS 1U

DODADA_EXTERN_C_BEGIN

typedef struct RtcStatsAudioEncSlot {
    RtcStatsSlotTexts texts;
    uint64_t block[RTC_STATS_AUDIO_ENC_BLOCK / sizeof(uint64_t)];
} RtcStatsAudioEncSlot;

typedef struct RtcStatsAudioDecSlot {
    RtcStatsSlotTexts texts;
    uint64_t block[RTC_STATS_AUDIO_DEC_BLOCK / sizeof(uint64_t)];
} RtcStatsAudioDecSlot;

/* Track id 2 (heap). */
typedef struct RtcStatsAudioEncRecord {
    RtcStatsTrackHead head;
    uint32_t count;
    RtcStatsAudioEncSlot slots[RTC_STATS_AUDIO_ENC_SLOTS];
} RtcStatsAudioEncRecord;

/* Track id 3 (heap). */
typedef struct RtcStatsAudioDecRecord {
    RtcStatsTrackHead head;
    uint32_t count;
    RtcStatsAudioDecSlot slots[AUDIO_DEC_DOTDATA_MAX];
} RtcStatsAudioDecRecord;

/* Producers: 0 when posted, when tracking is off or when there is no
 * stream; 1 for a null argument or a missing resource; else the failing
 * call's code. timeMs is the period's time (0 for now). */
uint32_t RtcServiceTrackAudioEncStats(const MediaCtrlAudioDotdata *audio, uint64_t timeMs);
uint32_t RtcServiceTrackAudioOverallEncStats(const MediaCtrlAudioDotdata *audio, uint64_t timeMs);
uint32_t RtcServiceTrackAudioDecStats(const MediaCtrlAudioDotdata *audio, uint64_t timeMs);
uint32_t RtcServiceTrackAudioOverallDecStats(const MediaCtrlAudioDotdata *audio, uint64_t timeMs);
uint32_t RtcServiceTrackAudioCapAndPlayStats(const MediaCtrlAudioDotdata *audio, uint64_t timeMs);
uint32_t RtcServiceTrackMicStats(const MediaCtrlMicDotdata *mic, uint64_t timeMs);
uint32_t RtcServiceTrackSpeakerStats(const MediaCtrlSpeakerDotdata *speaker, uint64_t timeMs);

/* Encoders: a new unformatted JSON text, or null. */
char *rtcStatsAdaptJsonAudioEncDotdata(void *record);
char *rtcStatsAdaptJsonAudioDecDotdata(void *record);
char *rtcStatsAdaptJsonAudioOverallEncInfo(void *record);
char *rtcStatsAdaptJsonAudioOverallDecInfo(void *record);
char *rtcStatsAdaptJsonAudioCapAndPlayInfo(void *record);
char *rtcStatsAdaptJsonMicInfo(void *record);
char *rtcStatsAdaptJsonSpeakerInfo(void *record);

DODADA_EXTERN_C_END

#endif
