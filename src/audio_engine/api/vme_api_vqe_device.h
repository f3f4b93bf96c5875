/* Voice-quality switches, volumes and levels, the sample trace, the
 * application acting as audio device, routes, the playout timestamp and the
 * run complexity. Every function answers 0 or -1, the reason being the last
 * error, unless its comment says otherwise. */
#ifndef DODADA_AUDIO_ENGINE_API_VME_API_VQE_DEVICE_H
#define DODADA_AUDIO_ENGINE_API_VME_API_VQE_DEVICE_H

#include <stdint.h>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/hub/vme_audio.h"
#include "audio_engine/run/vme_engine_run.h"
#include "audio_engine/trace/vme_hook_trace.h"

typedef struct {
    int32_t aec;
    int32_t anr;
    int32_t tnr;
    int32_t agc;
    int32_t avc;
    int32_t aiVad;
} VME_UP_VQE_PARAMS_STRU;

typedef struct {
    int32_t anr;
    int32_t agc;
} VME_DOWN_VQE_PARAMS_STRU;

/* Up-link and down-link voice-quality switches. On this system echo
 * cancellation, noise reduction and gain control are the audio device's:
 * their switches only log. */
int32_t VME_SetUpVqeStatus(int32_t upVqeEnable, const VME_UP_VQE_PARAMS_STRU *params);
int32_t VME_GetUpVqeStatus(uint8_t *enable, VME_UP_VQE_PARAMS_STRU *params);
int32_t VME_SetTNRStatus(uint32_t mode);
int32_t VME_GetTNRStatus(uint32_t *mode);
int32_t VME_SetDownVqeStatus(int32_t downVqeEnable, VME_DOWN_VQE_PARAMS_STRU params);
int32_t VME_GetdownVqeStatus(uint8_t *enable, VME_DOWN_VQE_PARAMS_STRU *params);
int32_t VME_GetDownNRStatus(uint32_t *mode);
int32_t VME_DisableVqe(uint32_t upDisable, uint32_t downDisable);
/* direction non-zero: up-link. */
int32_t VME_EnableVQM(int32_t direction, uint32_t enable);
int32_t VME_EnableVoiceDetect(uint32_t enable);
int32_t VME_SetVqeVersion(uint32_t version);
/* Switches that only log and answer 0; the getters write nothing. */
int32_t VME_SetECStatus(uint32_t mode);
int32_t VME_SetNRStatus(uint32_t mode);
int32_t VME_SetAGCStatus(uint32_t mode);
int32_t VME_SetHCStatus(uint32_t mode);
int32_t VME_SetDownNRStatus(uint32_t mode);
int32_t VME_SetDownAGCStatus(uint32_t mode);
int32_t VME_SetOpenSLESMode(uint32_t mode);
int32_t VME_GetECStatus(uint32_t *mode);
int32_t VME_GetNRStatus(uint32_t *mode);
int32_t VME_GetAGCStatus(uint32_t *mode);
int32_t VME_GetHCStatus(uint32_t *mode);
int32_t VME_GetDownAGCStatus(uint32_t *mode);

/* Volumes (speaker 0..100, scales 0..10) and levels. */
int32_t VME_SetSpeakerVolume(uint32_t level);
int32_t VME_GetSpeakerVolume(uint8_t *level);
int32_t VME_GetInputLevel(int32_t *level);
int32_t VME_GetOutputLevel(int32_t *level);
int32_t VME_SetMicVolumeScale(float level);
int32_t VME_GetMicVolumeScale(float *level);
int32_t VME_SetSpeakerVolumeScale(float level);
int32_t VME_GetSpeakerVolumeScale(float *level);

/* Sample trace: points (all channels stopped), status 0 off, 1 real time,
 * 2 pre-store. */
int32_t VME_SetSampleTracePoint(const VME_SAMPLE_TRACE_POINT_STRU *points);
int32_t VME_GetSampleTracePoint(VME_SAMPLE_TRACE_POINT_STRU *points);
int32_t VME_SetSampleTraceStatus(uint32_t status);
int32_t VME_GetSampleTraceStatus(uint32_t *status);

/* The application as audio device. VME_SetAudioDeviceParams answers the
 * hub's code itself on failure. Frames are 10 ms of 16-bit mono at 8000,
 * 16000, 44100 or 48000 Hz. */
int32_t VME_SetAudioDeviceParams(const VME_AUDIO_DEVICE_PARAMS_STRU *params);
int32_t VME_External_Recording_SendData(const int16_t *samples, int32_t sampleRate, int32_t unused,
                                        int32_t samplesPerChannel);
int32_t VME_External_GetPlayData(int16_t *buffer, int32_t sampleRate, int32_t unused, int32_t samplesPerChannel);
/* 1 when the engine is not initialised, else non-zero while the up-link
 * pool is full. */
int32_t VME_External_RecordPoolIsFull(void);
/* type 0 play data, 1 external render (only while render is external). */
int32_t VME_RegPlayDataCallBack(int32_t type, VME_PlayDataCallback callback, void *user);

/* Routes (0..5) and session switches. */
int32_t VME_SetAudioRoute(uint32_t route);
int32_t VME_SetAudioDefaultRoute(uint32_t route);
int32_t VME_GetAudioRoute(uint32_t *route);
int32_t VME_GetConnectDevType(void *type);
int32_t VME_SetEnableAudioRouteManager(uint32_t enable);
int32_t VME_SetCategoryByVME(uint32_t flag);
int32_t VME_SetDealInterruptByVME(uint32_t flag);
/* Only before initialisation. */
int32_t VME_SetBluetoothStatus(uint32_t status);
int32_t VME_GetBluetoothStatus(void *status);
int32_t VME_PlayAlertSound(void);
int32_t VME_SetStbInputDevice(void);

/* Playout timestamp of a channel: the jitter buffer's play timestamp and
 * rate, and the last received sender report's RTP and NTP times. */
int32_t VME_GetPlayoutTimestamp(int32_t channel, uint32_t *playTs, uint32_t *sampleRate, uint32_t *rtpTs,
                                uint32_t *ntpSec, uint32_t *ntpFrac);
/* 1 or 2. */
int32_t VME_GetRunComplexity(int32_t *complexity);
int32_t VME_SetRunComplexity(int32_t complexity);
int32_t VME_EnableUpstreamSVC(int32_t channel, int32_t enable);
/* -1 without the last error for a null pointer. */
int32_t VME_GetLogStatus(int32_t *status);
int32_t VME_SetLogStatus(int32_t status);

#endif
