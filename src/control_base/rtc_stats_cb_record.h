/* The room statistics block, kept in every room-handle context behind the
 * room control block (control_base/rtc_room_handle.h) and zeroed with it,
 * and the golden-parameter sets it holds. Statistics alone fills and reads
 * them: the look-up of the current room's block and the golden-parameter
 * sums are stats/rtc_stats_cb.h and stats/rtc_stats_golden.h. */
#ifndef DODADA_CONTROL_BASE_RTC_STATS_CB_RECORD_H
#define DODADA_CONTROL_BASE_RTC_STATS_CB_RECORD_H

#include <stdint.h>

#include "dodada/export.h"

#define RTC_STATS_CORP_ID_LEN 129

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

/* Statistics of one room; later record kinds add their parts after corpId. */
typedef struct RtcServiceStatsCB {
    char corpId[RTC_STATS_CORP_ID_LEN];   /* copied into every record head, set at every join */
    RtcServiceGoldenParams goldenParams[RTC_GOLDEN_SET_COUNT]; /* the dot-data set, then the UI set */
    uint64_t criticalBeginMs;             /* time of the join call; 0: no join waits for its first frame */
} RtcServiceStatsCB;

DODADA_EXTERN_C_END

#endif
