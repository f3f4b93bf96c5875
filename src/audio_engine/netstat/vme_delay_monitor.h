/* The delay monitor: follows one marked audio frame through the twelve
 * stages of the engine's path and logs the time each stage took. Off after
 * initialisation; a caller switches it on. */
#ifndef DODADA_AUDIO_ENGINE_NETSTAT_VME_DELAY_MONITOR_H
#define DODADA_AUDIO_ENGINE_NETSTAT_VME_DELAY_MONITOR_H

#include <stdint.h>

#define VME_DELAY_STAGES 12

/* Stages: 0 reference (a captured frame enters the up-link pool), 1 vqeup,
 * 2 confUp, 3 encAndPack, 4 NetatePack, 5 srtpEnc, 6 Net, 7 srtpDec,
 * 8 netateParse, 9 jbPm, 10 jbDec, 11 confDown, 12 vqeDown. */
typedef struct {
    uint32_t uiSwitch;
    uint32_t uiReference;
    uint32_t uiLastMatch;
    uint32_t uiCalls;
    uint32_t uiFirstRate;
    uint32_t uiSecondRate;
    uint32_t uiOffset;
    uint32_t uiReferenceOffset;
    uint32_t uiNetDelay;
    uint32_t auiStage[VME_DELAY_STAGES];
} VME_DELAY_MONITOR_STRU;

void VME_DelayMonitor_Init(uint32_t firstRate, uint32_t secondRate);
void VME_DelayMonitor_SetStatus(uint32_t on);
uint32_t VME_DelayMonitor_GetStatus(void);
void VME_DelayMonitor_SetRate(uint32_t secondRate);
void VME_DelayMonitor_SetNetDelay(uint32_t ms);
void VME_DelayMonitor_SetOffset(uint32_t offset);
void VME_DelayMonitor_Process(uint32_t stage, uint32_t timestamp);
/* The same, answering 1 when the stage matched the marked frame. */
int32_t VME_DelayMonitor_ProcessStage(uint32_t stage, uint32_t timestamp);
/* A capture-side position in the second rate, as the reference is
 * computed (double precision, truncated). */
uint32_t VME_DelayMonitor_ToSecondRate(uint32_t position);
/* How often each stage 1..12 matched the marked frame since the
 * initialisation (counts[0] unused). */
void VME_DelayMonitor_GetMatches(uint32_t counts[VME_DELAY_STAGES + 1]);
/* 1 when the frame at timestamp is the marked one of a stage (stages 1
 * and 2 the reference, later stages the reference plus offset). */
int32_t VME_DelayMonitor_IsMarked(uint32_t stage, uint32_t timestamp);
/* The stamp a decoded frame carries down: the marked timestamp when the
 * frame of count samples from first holds it, else first. Output frames
 * need not start where packets did. */
uint32_t VME_DelayMonitor_StampOf(uint32_t first, uint32_t count);
/* A copy of the record. */
void VME_DelayMonitor_Get(VME_DELAY_MONITOR_STRU *out);
/* The clock of the stage times; null restores the engine clock. */
void VME_DelayMonitor_SetClock(uint32_t (*clock)(void));

#endif
