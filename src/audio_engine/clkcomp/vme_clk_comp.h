/* Clock compensation: a one-second circular buffer of played (far-end)
 * samples between the down-link, which writes every playout frame, and the
 * up-link, which reads the echo reference for every captured frame. Its
 * fill is the delay between the two; it is calibrated once from the
 * devices' latencies when 300 ms of playout are buffered, then kept,
 * monitored and reported. */
#ifndef DODADA_AUDIO_ENGINE_CLKCOMP_VME_CLK_COMP_H
#define DODADA_AUDIO_ENGINE_CLKCOMP_VME_CLK_COMP_H

#include <stdint.h>

#include "audio_engine/os/vme_os.h"

/* Largest read (samples): the reference buffer holds 960 bytes. */
#define VME_CLK_MAX_READ 480

typedef struct {
    int32_t iWriteCount;
    int32_t iReadCount;
    int32_t aiUnused[6];
    int32_t iSumLenMs;
    int32_t iWord1;
    int32_t iWindowCount;
    int32_t iWord2;
    int32_t iLastAvgMs;
    int32_t iWord3;
    int32_t iHighThresholdMs;
    int32_t iTargetMs;
    int32_t iLowThresholdMs;
    int32_t iWindowLen;
    int32_t iCurLenMs;
    int32_t iMaxLenMs;
    int32_t iStatsRead;
    int32_t iDevValueA;
    int32_t iDevValueB;
    int32_t iMaxDevValueA;
    int32_t iEmptyRefCount;
    int32_t iFullRefCount;
    int32_t iAdjustCount;
    int32_t iMaxAdjust;
    int32_t iMinAdjust;
    int32_t iSumAdjust;
    int32_t iAdjustLogCount;
    float afArea[5];
    VME_OS_LOCK hLock;
} VME_CLK_MONITOR_STRU;

typedef struct {
    int16_t *psStart;
    int16_t *psEnd;
    uint32_t uiCapacity;
    uint32_t uiFill;
    int16_t *psRead;
    int16_t *psWrite;
    VME_OS_LOCK hLock;
} VME_CLK_CIRCBUF_STRU;

typedef struct {
    float fRatio;
    uint32_t uiSamples10Ms;
    uint8_t ucEnabled;
    uint8_t ucCalibrated;
    uint32_t uiDevRate;
    uint32_t uiProcRate;
    int32_t iDelayEstimateMs;
    VME_CLK_MONITOR_STRU *psClkMonitor;
    VME_CLK_CIRCBUF_STRU *pstBuf;
    int32_t aiStats[6];
    /* Calibration values (device-rate samples) and levels (processing
     * samples). */
    uint32_t ulDevLenStat;
    uint32_t ulDevLenCandidate;
    uint32_t ul200MsLevel;
    uint32_t ul300MsLevel;
} VME_CLK_COMP_STRU;

/* Where the latencies and the delay estimate come from (the device layer
 * unless a test installs its own; null restores it). Latencies in samples
 * at the device rate; 0 on success. */
typedef uint32_t (*VME_ClkLatencyFn)(int32_t *samples);
typedef int32_t (*VME_ClkDelayEstimateFn)(void);
void VME_ClkComp_SetDeviceHooks(VME_ClkLatencyFn playout, VME_ClkLatencyFn capture, VME_ClkDelayEstimateFn estimate);

/* 0, or -1 with *out null. frames: 10 ms frames the buffer holds (100). */
int32_t VME_CLK_Monitor_Init(VME_CLK_COMP_STRU **out, uint32_t devRate, uint32_t procRate, uint32_t frames);
/* direction 0: the down-link writes count played samples; otherwise the
 * up-link reads count (at most VME_CLK_MAX_READ) reference samples into
 * samples. 0, or -1 for a refused call. */
int32_t VME_ClkComp_Apply(VME_CLK_COMP_STRU *comp, int32_t direction, int16_t *samples, uint32_t count);
/* Moves the read pointer back (count > 0) or forward (count < 0): 0, or -1
 * with nothing changed when the buffer has no room or not enough fill. */
int32_t VME_ClkComp_AdjustCircularBuf(VME_CLK_CIRCBUF_STRU *buf, int32_t count);
void VME_ClkComp_Reset(VME_CLK_COMP_STRU *comp);
void VME_ClkComp_Destroy(VME_CLK_COMP_STRU *comp);
/* One calibration attempt (run by reads until it succeeds). */
void VME_ClkComp_CalculateBufSize(VME_CLK_COMP_STRU *comp);
/* Copies the monitor (lock excluded) and marks the statistics read: 0, or
 * -1 without a monitor. */
int32_t VME_ClkComp_GetStats(VME_CLK_COMP_STRU *comp, VME_CLK_MONITOR_STRU *out);

#endif
