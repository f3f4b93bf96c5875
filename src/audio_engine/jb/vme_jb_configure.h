/* The record the jitter buffer's packet manager, PCM process and
 * adaptation share, and its timestamp arithmetic (with the wrap of Opus
 * timestamps scaled from 48 kHz to 16 kHz at 1431655766). */
#ifndef DODADA_AUDIO_ENGINE_JB_VME_JB_CONFIGURE_H
#define DODADA_AUDIO_ENGINE_JB_VME_JB_CONFIGURE_H

#include <stdint.h>

#define VME_JB_STATE_WAITING 0
#define VME_JB_STATE_RUNNING 1
#define VME_JB_OPUS_TS_WRAP 1431655766U

typedef struct {
    uint32_t ulPlayTs;       /* timestamp of the last packet taken, advanced by produced samples */
    int32_t lPendingAdvance; /* samples produced while waiting, not yet in ulPlayTs */
    uint16_t usState;
    int32_t lFrameLength;    /* samples of the last decoded packet */
    uint16_t usTsmLevel;
    uint32_t ulSampleRate;
} VME_JB_CONFIGURE_STRU;

void VME_JB_Configure_Reset(VME_JB_CONFIGURE_STRU *config, uint32_t sampleRate);
/* big - small, signed; across the Opus wrap when big is below 16000. */
int32_t TimestampDif(uint32_t big, uint32_t small);
/* 1 when timestamp a is newer than b (same wrap rule). */
int32_t VME_JB_TsNewer(uint32_t a, uint32_t b);
/* a - b folded into -32768..32767. */
int32_t VME_JB_SeqDiff(uint16_t a, uint16_t b);
int32_t VME_JB_SamplesOfMs(const VME_JB_CONFIGURE_STRU *config, int32_t ms);
int32_t VME_JB_MsOfSamples(const VME_JB_CONFIGURE_STRU *config, int32_t samples);

#endif
