/* The jitter buffer's delay estimator: an inter-arrival-time histogram
 * with a forgetting factor and a 5 % tail target level, two peak-detector
 * layers in ms (short period, long period) and a running window of delay
 * variation. */
#ifndef DODADA_AUDIO_ENGINE_JB_VME_JB_ESTIMATE_H
#define DODADA_AUDIO_ENGINE_JB_VME_JB_ESTIMATE_H

#include <stdint.h>

#define VME_JB_HIST_BINS 65
#define VME_JB_MAX_PEAKS 8
#define VME_JB_JITTER_ENTRIES 50

typedef struct {
    int32_t lPeriod;
    int32_t lHeight;
    int32_t lTop;
} VME_JB_PEAK_STRU;

typedef struct {
    VME_JB_PEAK_STRU astPeak[VME_JB_MAX_PEAKS]; /* oldest first */
    int32_t lCount;
    int32_t lCounter; /* ms since the last peak; -1 idle */
    int32_t iPeakFound;
} VME_JB_PEAK_LAYER_STRU;

typedef struct {
    int32_t lRange;
    int32_t lNetDelay;
} VME_JB_JITTER_ENTRY_STRU;

typedef struct {
    VME_JB_PEAK_LAYER_STRU stShort;
    VME_JB_PEAK_LAYER_STRU stLong;
    VME_JB_JITTER_ENTRY_STRU astJitter[VME_JB_JITTER_ENTRIES + 1]; /* oldest first */
    int32_t lJitterCount;
    int32_t lFirst;
    int32_t lRising;
    int32_t lLastNetDelay;
    int32_t lRise;
    int32_t lPacketLength;
    int32_t lRestarts;
    int32_t lMaxJitter;
    int32_t lSinceArrival;
    int32_t lIat;
    uint32_t ulLastSeq;
    uint32_t ulLastTs;
    int32_t lTargetLevel;
    int32_t alHistogram[VME_JB_HIST_BINS]; /* Q30 */
    int32_t lForget;                        /* Q15 */
    int32_t lPeakTop;
    int32_t lMaxPeakPeriod;
} VME_JB_DELAY_ESTIMATE_STRU;

void VME_JB_DelayEstimate_Reset(VME_JB_DELAY_ESTIMATE_STRU *estimate);
void VME_JB_DelayEstimate_Update(VME_JB_DELAY_ESTIMATE_STRU *estimate, int32_t netDelay, uint16_t seq, uint32_t ts,
                                 uint32_t rate);
/* -2 for a null pointer. */
int32_t VME_JB_DelayEstimate_Query(const VME_JB_DELAY_ESTIMATE_STRU *estimate, int32_t *found, int32_t *peakHeight,
                                   int32_t *maxJitter, int32_t *maxPeakDelay);
/* One output frame of ms milliseconds passed. */
void VME_JB_DelayEstimate_Tick(VME_JB_DELAY_ESTIMATE_STRU *estimate, int32_t ms);
void VME_JB_DelayEstimate_ArrivalReset(VME_JB_DELAY_ESTIMATE_STRU *estimate);
int32_t VME_JB_DelayEstimate_PacketsSinceArrival(const VME_JB_DELAY_ESTIMATE_STRU *estimate);
int32_t VME_JB_DelayEstimate_MsSinceArrival(const VME_JB_DELAY_ESTIMATE_STRU *estimate);
void VME_JB_DelayEstimate_SetIat(VME_JB_DELAY_ESTIMATE_STRU *estimate, int32_t ms);
void VME_JB_DelayEstimate_SetPacketLength(VME_JB_DELAY_ESTIMATE_STRU *estimate, int32_t ms);
void VME_JB_DelayEstimate_SetMaxPeakPeriod(VME_JB_DELAY_ESTIMATE_STRU *estimate, int32_t ms);

#endif
