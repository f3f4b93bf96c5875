/* Golden parameters: per-SSRC sums of the video streams' quality over the
 * life of a room, from which the leave-room record and notify compute
 * average loss, bit rate and RTT and the freeze figures. Two sets per room
 * (the dot-data set and the UI set), fed with every video statistics
 * record. Service main thread; no lock. */
#ifndef DODADA_STATS_RTC_STATS_GOLDEN_H
#define DODADA_STATS_RTC_STATS_GOLDEN_H

#include <stdint.h>

#include "dodada/export.h"
#include "control_base/media_ctrl_notify_records.h"

#define RTC_GOLDEN_ENC_SLOTS 6U
#define RTC_GOLDEN_DEC_SLOTS 25U
/* Set selectors of RtcServiceSaveGoldenParams and indexes of goldenParams. */
#define RTC_GOLDEN_SET_DOTDATA 0U
#define RTC_GOLDEN_SET_UI 1U
#define RTC_GOLDEN_SET_COUNT 2U

DODADA_EXTERN_C_BEGIN

typedef struct RtcGoldenEncParams {
    uint32_t ssrc;        /* 0: free */
    uint32_t count;       /* samples added */
    uint32_t lossSum;
    uint32_t bitRateSum;
    uint32_t rttSum;
} RtcGoldenEncParams;

typedef struct RtcGoldenDecParams {
    uint32_t ssrc;        /* 0: free */
    uint64_t startTime;   /* ms, the decoder start the media layer reports */
    uint64_t lastTime;    /* ms of the last sample */
    uint64_t activeTime;  /* ms of closed active intervals */
    uint32_t count;
    uint32_t lossSum;
    uint32_t bitRateSum;
    uint64_t freeze200CountSum;
    uint64_t freeze600CountSum;
    uint64_t freeze1000CountSum;
    uint64_t freeze1000TimeSum;
    uint64_t freeze600TimeSum;
} RtcGoldenDecParams;

/* One set; slots are filled from the front and never freed during a room.
 * Sums wrap at their width. */
typedef struct RtcServiceGoldenParams {
    uint32_t encCnt;
    uint32_t decCnt;
    RtcGoldenEncParams enc[RTC_GOLDEN_ENC_SLOTS]; /* dot-data set only */
    RtcGoldenDecParams dec[RTC_GOLDEN_DEC_SLOTS];
} RtcServiceGoldenParams;

/* Adds one video statistics record to a set: 0, or 1 for a null record.
 * Encoder streams go into the dot-data set only; decoders absent from the
 * record have their open interval closed into activeTime. A new SSRC
 * beyond the slots is logged and dropped. */
uint32_t RtcServiceSaveGoldenParams(RtcServiceGoldenParams *sets, const MediaCtrlVideoDotdata *record,
                                    uint32_t set);
void RtcServiceCopyEncGoldenParams(RtcGoldenEncParams *dst, const MediaCtrlVideoEncDotdata *src);
void RtcServiceCopyDecGoldenParams(RtcGoldenDecParams *dst, const MediaCtrlVideoDecDotdata *src);

DODADA_EXTERN_C_END

#endif
