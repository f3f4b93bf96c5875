/* The PCM process the jitter buffer's frame state machine drives (decode,
 * concealment and time-scale stages, each with its own sample buffer). The
 * table in use is the engine's process (vme_jb_pcm_process); tests may
 * install recording fakes. */
#ifndef DODADA_AUDIO_ENGINE_JB_VME_JB_PCM_OPS_H
#define DODADA_AUDIO_ENGINE_JB_VME_JB_PCM_OPS_H

#include <stdint.h>

#include "audio_engine/jb/vme_jb_configure.h"
#include "audio_engine/jb/vme_jb_estimate.h"
#include "audio_engine/pool/vme_pool.h"

#define VME_JB_STAGE_DECODE 0
#define VME_JB_STAGE_CONCEAL 1
#define VME_JB_STAGE_OUTPUT 2
#define VME_JB_STAGE_ALL 3

/* Concealment steps: one concealed frame, flush the decode stage, a normal
 * 20 ms step. Time-scale steps: pass on unchanged, a 20 ms step. */
#define VME_JB_PLC_CONCEAL 1
#define VME_JB_PLC_FLUSH 2
#define VME_JB_PLC_NORMAL 3
#define VME_JB_TSM_PASS 1
#define VME_JB_TSM_STEP 2

/* What the PCM process asks of the stream's decoder: decode the payload
 * (lost 0) or produce a concealment frame (lost 1, no payload). The
 * decoder writes the sample count at the output and its frame type. */
typedef struct {
    uint8_t ucPayloadType;
    int32_t lLost;
    const uint8_t *pucPayload;
    uint32_t ulPayloadLen;
    int16_t *psOutput;
    uint16_t usOutputCount;
    uint8_t ucFrameType;
} VME_JB_DECODE_REQ_STRU;

/* The output room a decode request may fill, in samples. */
#define VME_JB_DECODE_ROOM 5760

/* 0, or a decoder error. */
typedef uint32_t (*VME_JB_DecodeCallback)(void *stream, VME_JB_DECODE_REQ_STRU *request);

typedef struct {
    void *(*pfnCreate)(void);
    void (*pfnDestroy)(void *pcm);
    /* 0, or non-zero when the process cannot start. */
    int32_t (*pfnReset)(void *pcm, VME_JB_CONFIGURE_STRU *config, uint32_t jbMode, VME_JB_DELAY_ESTIMATE_STRU *estimate);
    int32_t (*pfnStageSamples)(void *pcm, int32_t stage);
    /* Decodes the packet (null: the decoder goes on without payload) into
     * the decode stage through the stream's decode callback; 0 or -1. */
    int32_t (*pfnDecode)(void *pcm, void *stream, VME_PACKET_STRU *packet);
    void (*pfnNoteTimestamp)(void *pcm, uint32_t ts);
    /* The decoder's last frame type: 0 goes on without packets, 1 needs
     * concealment. */
    uint8_t (*pfnFrameType)(void *pcm);
    int32_t (*pfnPlcApply)(void *pcm, void *stream, int32_t kind, uint16_t decision, uint32_t concealMode);
    int32_t (*pfnPlcRealign)(void *pcm);
    int32_t (*pfnTsmWrite)(void *pcm, uint16_t decision, int32_t kind);
    /* Hands out count samples of the output stage. */
    int32_t (*pfnTake)(void *pcm, int16_t **samples, int32_t count);
    /* Output and concealed samples of the statistics period; restarts it. */
    void (*pfnPeriod)(void *pcm, uint32_t *output, uint32_t *concealed);
    void (*pfnAverageLossRate)(void *pcm, float rate);
    /* The stream's decode callback (may be null in fakes). */
    void (*pfnSetDecoder)(void *pcm, VME_JB_DecodeCallback callback);
    /* Concealment steps and compress steps since creation (may be null). */
    void (*pfnCounts)(void *pcm, uint32_t *plcCount, uint32_t *tsmCount);
} VME_JB_PCM_OPS_STRU;

const VME_JB_PCM_OPS_STRU *VME_JB_PcmOps(void);
/* Installs a table (null: the engine's process). Not while buffers exist. */
void VME_JB_SetPcmOps(const VME_JB_PCM_OPS_STRU *ops);

#endif
