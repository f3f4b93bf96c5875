/* The jitter buffer's adaptation step: per accepted packet, its network
 * delay relative to the first packet, smoothed delay and jitter, the target
 * total delay and, in adaptive mode, the decision to compress. */
#ifndef DODADA_AUDIO_ENGINE_JB_VME_JB_ALGORITHM_H
#define DODADA_AUDIO_ENGINE_JB_VME_JB_ALGORITHM_H

#include <stdint.h>

#include "audio_engine/jb/vme_jb_configure.h"
#include "audio_engine/jb/vme_jb_estimate.h"

#define VME_JB_DECISION_NONE 0
#define VME_JB_DECISION_COMPRESS 2
#define VME_JB_DEVIATION_CLASSES 9
#define VME_JB_DEVIATION_RECORD 100
#define VME_JB_RECENT_WINDOWS 4

typedef struct {
    double dSmoothedDelay;
    double dSmoothedJitter;
    int32_t lTarget;
    int32_t lBlockStartDelay;
    int32_t lPreviousTarget;
    uint32_t ulLastTs;
    uint32_t ulLastArrival;
    uint32_t ulFirstTs;
    int32_t lNetDelay;
    int16_t asDelayWeight[2]; /* per mille: small buffer, large buffer */
    int16_t sJitterWeight;
    uint32_t ulMinBufDelay;
    int32_t lStartPhase;
    uint16_t usOverTarget;
    int32_t lWindowCount;
    int32_t lWindowMax;
    int32_t lWindowMin;
    int32_t lLastRange;
    /* The highest NetDelay of each of the last closed jitter windows (a
     * ring, lRecentCount of them held, lRecentNext the slot written next). */
    int32_t alRecentMax[VME_JB_RECENT_WINDOWS];
    int32_t lRecentCount;
    int32_t lRecentNext;
    int32_t lBlockFlag;
    uint32_t ulAdjustThreshold;
    uint32_t ulAdjustMode;
    int32_t lBufDelay;
    int32_t lOverTargetMs; /* curTtl - target at the last packet, 0 at most; a compression rides out a gap shorter than it */
    uint16_t usSeq;
    int32_t lPacketCount;
    VME_JB_CONFIGURE_STRU *pstConfig;
    VME_JB_DELAY_ESTIMATE_STRU stEstimate;
    int32_t alDeviationClass[VME_JB_DEVIATION_CLASSES];
    uint32_t aulDeviation[VME_JB_DEVIATION_RECORD]; /* ascending */
    uint32_t ul11thLargest;
    uint32_t ul6thLargest;
    uint32_t ulLargest;
    int32_t lLogWindows;
} VME_JB_ALGM_STRU;

typedef struct {
    int32_t lNetDelay;
    int32_t lEstTotalDelay;
    int32_t lCurrentTotalDelay;
} VME_JB_DELAYS_STRU;

void VME_JB_Algm_Reset(VME_JB_ALGM_STRU *algm, VME_JB_CONFIGURE_STRU *config, uint32_t concealMode);
void VME_JB_Algm_SetWeights(VME_JB_ALGM_STRU *algm, uint32_t concealMode);
/* values: minimum delay, maximum delay, peak period. */
void VME_JB_Algm_Configure(VME_JB_ALGM_STRU *algm, uint32_t mode, const uint32_t values[3]);
/* The packet being added: its sequence number and the packets stored;
 * every accepted packet also advances the over-target count. */
void VME_JB_Algm_SetPacketInfo(VME_JB_ALGM_STRU *algm, uint16_t seq, int32_t packetCount);
/* One accepted packet: arrival (ms), timestamp, samples held in the PCM
 * stages, JB mode (0 static, 1 adaptive), the decision and the delays. */
void VME_JB_Algm_Update(VME_JB_ALGM_STRU *algm, uint32_t arrival, uint32_t ts, int32_t bufferedSamples, uint32_t mode,
                        uint16_t *decision, VME_JB_DELAYS_STRU *delays);

#endif
