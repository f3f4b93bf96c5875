/* Hook trace: application data hooks on named points of the audio path,
 * and sample tracing of selected points into files, written by the
 * "VME_HookTrace" thread either as the frames pass (real time) or from
 * memory later (pre-store). */
#ifndef DODADA_AUDIO_ENGINE_TRACE_VME_HOOK_TRACE_H
#define DODADA_AUDIO_ENGINE_TRACE_VME_HOOK_TRACE_H

#include <stdint.h>

#include "audio_engine/vme_types.h"

#define VME_HOOK_POINTS 18
#define VME_HOOK_TRACED_POINTS 10
#define VME_HOOK_ENGINE_POINTS 5
#define VME_HOOK_POINT_ENCODE_OUT 9
#define VME_HOOK_POINT_DECODE_IN 10
#define VME_HOOK_CHANNELS 18
#define VME_TRACE_OFF 0
#define VME_TRACE_REALTIME 1
#define VME_TRACE_PRESTORE 2
#define VME_HOOK_ERR_STATUS 4104U
#define VME_HOOK_DIR_MAX 219
#define VME_HOOK_REALTIME_ENTRIES 300U
#define VME_HOOK_PRESTORE_ENTRIES 30000U

typedef struct {
    int32_t iPoint;
    void *pUser;
    int32_t iSampleRate;
    int32_t iStereo;
    int32_t iSamples;
    void *pData;
    int32_t iLength; /* in and out for coded points */
    int32_t iValue;
} VME_HOOK_DATA_STRU;

typedef int32_t (*VME_AudioDataHookCallback)(VME_HOOK_DATA_STRU *data);

typedef struct {
    int32_t aiEngine[VME_HOOK_ENGINE_POINTS];
    int32_t aiChannel[VME_HOOK_TRACED_POINTS - VME_HOOK_ENGINE_POINTS][VME_HOOK_CHANNELS];
} VME_SAMPLE_TRACE_POINT_STRU;

/* 0; 1 when the directory is unusable (the default is taken later); 2
 * when a lock cannot be created (everything undone). */
uint32_t VME_ADHook_Init(const char *traceDir);
void VME_ADHook_UnInit(void);
/* 0, or 1 for point 0, a point above 18 or a null callback. */
uint32_t VME_ADHook_SetCallback(int32_t channel, int32_t point, void *callback, void *user);
void VME_ADHook_ClearCallback(int32_t channel, int32_t point);
uint32_t VME_ADHook_SetTracePoint(const VME_SAMPLE_TRACE_POINT_STRU *points);
uint32_t VME_ADHook_GetTracePoint(VME_SAMPLE_TRACE_POINT_STRU *points);
int32_t VME_ADHook_GetTracePointStatus(int32_t channel, int32_t point);
/* 0, or VME_HOOK_ERR_STATUS for a switch between real time and pre-store
 * or while pre-stored data is being written. */
uint32_t VME_ADHook_SetAutoTraceStatus(int32_t status);
uint32_t VME_ADHook_GetTraceStatus(int32_t *status);
void VME_ADHook_SetTraceFlag(uint8_t value);
/* PCM points 1 to 8. */
void VME_ADHook_Trace(int32_t channel, int32_t point, int16_t *pcm, int32_t rate, int32_t stereo, int32_t samples);
/* Coded points 9 and 10: *length is the payload length; a data hook may
 * change it within capacity. */
void VME_ADHook_Trace2(int32_t channel, int32_t point, uint8_t *data, int32_t *length, uint32_t capacity,
                       int32_t value, uint32_t a, uint32_t b, uint32_t c, int32_t traceFlag);
void VME_ADHook_Trace2_WriteCodecInfo(int32_t channel, int32_t point, const char *codec, int32_t value);
void VME_ADHook_ChannelRelease(int32_t channel, int32_t value);
void VME_ADHook_StopTraceWrite(void);
uint32_t VME_ADHook_GetCurrentPath(char *buffer, uint32_t size);
void VME_ADHook_GetDefaultPath(void);
/* Runs the writer's work once (tests drive it without the thread). */
void VME_ADHook_WriterPass(void);

#endif
