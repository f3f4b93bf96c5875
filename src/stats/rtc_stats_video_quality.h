/* Video quality records: every video and every screen-share dot-data
 * period the producers turn media control's video statistics record into
 * tracking records (encoder and decoder streams, overall encoding and
 * decoding, capture (camera video only), receive and send network) and
 * post them to the statistics thread, whose encoders write them as JSON.
 * The auxiliary flag (1 for the screen share) picks the event code only.
 * The stream records are heap records passed by pointer; the others travel
 * by value. Producers: service main thread; encoders: statistics thread. */
#ifndef DODADA_STATS_RTC_STATS_VIDEO_QUALITY_H
#define DODADA_STATS_RTC_STATS_VIDEO_QUALITY_H

#include <stdint.h>

#include "dodada/export.h"
#include "control_base/media_ctrl_notify_records.h"
#include "stats/rtc_stats_quality_record.h"

DODADA_EXTERN_C_BEGIN

/* A slot copies the entry's whole numeric block (the decoder's without its
 * SSRC, which stays 0). */
typedef struct RtcStatsVideoEncSlot {
    RtcStatsSlotTexts texts;
    uint64_t block[sizeof(VideoEncDotDataStatistics) / sizeof(uint64_t)];
} RtcStatsVideoEncSlot;

typedef struct RtcStatsVideoDecSlot {
    RtcStatsSlotTexts texts;
    uint64_t block[sizeof(VideoDecDotdataStatistics) / sizeof(uint64_t)];
} RtcStatsVideoDecSlot;

/* Track id 4 (heap). */
typedef struct RtcStatsVideoEncRecord {
    RtcStatsTrackHead head;
    uint32_t count;
    RtcStatsVideoEncSlot slots[MEDIA_STATS_VIDEO_ENCODERS];
} RtcStatsVideoEncRecord;

/* Track id 5 (heap). */
typedef struct RtcStatsVideoDecRecord {
    RtcStatsTrackHead head;
    uint32_t count;
    RtcStatsVideoDecSlot slots[MEDIA_STATS_VIDEO_DECODERS];
} RtcStatsVideoDecRecord;

/* Producers: 0 when posted, when tracking is off or when there is no
 * stream; 1 for a null argument or a missing resource; else the failing
 * call's code. timeMs is the period's time (0 for now); isAux 1 selects
 * the screen-share event codes. */
uint32_t RtcServiceTrackVideoEncStats(const MediaCtrlVideoDotdata *video, uint64_t timeMs, uint32_t isAux);
uint32_t RtcServiceTrackVideoOverallEncStats(const MediaCtrlVideoDotdata *video, uint64_t timeMs, uint32_t isAux);
uint32_t RtcServiceTrackVideoDecStats(const MediaCtrlVideoDotdata *video, uint64_t timeMs, uint32_t isAux);
uint32_t RtcServiceTrackVideoOverallDecStats(const MediaCtrlVideoDotdata *video, uint64_t timeMs, uint32_t isAux);
uint32_t RtcServiceTrackCaptureStats(const SvcCaptureStatistics *capture, uint64_t timeMs);
uint32_t RtcServiceTrackRecvNetInfoStats(const MediaCtrlVideoDotdata *video, uint64_t timeMs, uint32_t isAux);
uint32_t RtcServiceTrackSendNetInfoStats(const SvcSendNetInfo *sendNet, uint64_t timeMs, uint32_t isAux);

/* Encoders: a new unformatted JSON text, or null. */
char *rtcStatsAdaptJsonVideoEncDotdata(void *record);
char *rtcStatsAdaptJsonVideoDecDotdata(void *record);
char *rtcStatsAdaptJsonVideoOverallEncInfo(void *record);
char *rtcStatsAdaptJsonVideoOverallDecInfo(void *record);
char *rtcStatsAdaptJsonCaptureInfo(void *record);
char *rtcStatsAdaptJsonRecvNetInfo(void *record);
char *rtcStatsAdaptJsonSendNetInfo(void *record);

DODADA_EXTERN_C_END

#endif
