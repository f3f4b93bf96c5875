/* Room session: the periodic statistics report (RTC_NOTIFY_ON_STATS). The
 * accumulator is filled from the media statistics the statistics service
 * receives (the save operations below, main thread), read at every report
 * and carried across sessions for the byte totals. */
#ifndef DODADA_ROOM_RTC_ROOM_ON_STATS_H
#define DODADA_ROOM_RTC_ROOM_ON_STATS_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_notify_bodies.h"

#define RTC_ON_STATS_VIDEO_UP 6U
#define RTC_ON_STATS_AUDIO_UP 6U
#define RTC_ON_STATS_VIDEO_DOWN 25U
#define RTC_ON_STATS_AUDIO_DOWN 17U
#define RTC_ON_STATS_STREAMS 54U
/* Positions of the stream entries. */
#define RTC_ON_STATS_AUDIO_UP_BASE 6U
#define RTC_ON_STATS_VIDEO_DOWN_BASE 12U
#define RTC_ON_STATS_AUDIO_DOWN_BASE 37U
/* Shortest and longest report interval accepted, ms. */
#define RTC_ON_STATS_MIN_INTERVAL_MS 100U
#define RTC_ON_STATS_MAX_INTERVAL_MS 3600000U

DODADA_EXTERN_C_BEGIN

typedef struct RtcOnStatsStream {
    uint64_t lastBytes;  /* audio: the stream's last cumulative byte counter */
    uint32_t bitRate;
    uint32_t lossRate;
} RtcOnStatsStream;

typedef struct RtcOnStatsAccum {
    uint64_t accumSentBytes;
    uint64_t accumRecvBytes;
    uint64_t signalSentBytes;
    uint64_t signalRecvBytes;
    uint32_t videoUpCount;
    uint32_t videoDownCount;
    uint32_t videoDelay;
    uint64_t videoSentBytes;
    uint64_t videoRecvBytes;
    uint32_t audioUpCount;
    uint32_t audioDownCount;
    uint32_t audioDelay;
    uint64_t audioSentBytes;
    uint64_t audioRecvBytes;
    uint32_t auxDownPresent;
    uint32_t auxUpPresent;
    uint32_t auxDelay;
    uint64_t auxSentBytes;
    uint64_t auxRecvBytes;
    uint32_t auxUpBitRate;
    uint32_t auxUpLoss;
    uint32_t auxDownBitRate;
    uint32_t auxDownLoss;
    RtcOnStatsStream streams[RTC_ON_STATS_STREAMS];
} RtcOnStatsAccum;

/* One stream of a media statistics record: video streams give the bytes
 * of the period, audio streams a cumulative byte counter. */
typedef struct RtcOnStatsMediaStream {
    uint32_t ssrc;
    uint64_t bytes;
    uint32_t bitRate;
    uint32_t lossRate;
    uint32_t delay;
} RtcOnStatsMediaStream;

/* A video or audio statistics record: up (encoder) and down (decoder)
 * streams in order. */
typedef struct RtcOnStatsMediaParams {
    uint32_t upCount;
    RtcOnStatsMediaStream up[RTC_ON_STATS_VIDEO_UP];
    uint32_t downCount;
    RtcOnStatsMediaStream down[RTC_ON_STATS_VIDEO_DOWN];
} RtcOnStatsMediaParams;

/* A screen-share statistics record. */
typedef struct RtcOnStatsAuxParams {
    uint32_t upPresent;
    RtcOnStatsMediaStream up;
    uint32_t downPresent;
    RtcOnStatsMediaStream down;
} RtcOnStatsAuxParams;

/* The process's accumulator (main thread only). */
RtcOnStatsAccum *RtcOnStatsGetAccum(void);

/* Save operations of the statistics service; -1 for null arguments (audio
 * also without the current room or its media control block). */
int32_t RtcOnStatsSaveVideoParams(RtcOnStatsAccum *accum, const RtcOnStatsMediaParams *stats);
int32_t RtcOnStatsSaveAudioParams(RtcOnStatsAccum *accum, const RtcOnStatsMediaParams *stats);
int32_t RtcOnStatsSaveAuxParams(RtcOnStatsAccum *accum, const RtcOnStatsAuxParams *stats);
/* Media control's codec change of an audio stream (direction non-zero:
 * sending); a stopped stream's counter is forgotten. */
int32_t AudioCodecChgProcess(uint32_t ssrc, uint32_t direction, uint32_t active);

/* The report's fields; -1 for a null body. */
int32_t RtcOnStatsGetParams(RtcNotifyOnStatsInfo *info);
int32_t RtcOnStatsGetMediaInfo(RtcNotifyOnStatsInfo *info);

DODADA_EXTERN_C_END

#endif
