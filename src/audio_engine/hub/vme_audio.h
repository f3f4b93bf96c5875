/* The audio processing hub: converts captured frames from the capture
 * device rate to the processing rate and mixed frames from the processing
 * rate to the render device rate, keeps the echo reference aligned through
 * the clock compensation, owns the voice processor's two instances, the
 * level meters of both directions and the engine-wide voice-processing
 * switches. One hub per process. */
#ifndef DODADA_AUDIO_ENGINE_HUB_VME_AUDIO_H
#define DODADA_AUDIO_ENGINE_HUB_VME_AUDIO_H

#include <stdint.h>

#include "audio_engine/vme_types.h"

#define VME_AUDIO_ERR_CREATE 0x2002U
#define VME_AUDIO_ERR_DEVICE_RATE 0x2003U
#define VME_AUDIO_ERR_NO_HUB 0x2013U

/* Frames of the up-link muted after a repeated route change. */
#define VME_AUDIO_ROUTE_MUTE_FRAMES 100

uint32_t VME_Audio_Create(void);
uint32_t VME_Audio_Destory(void);
int32_t VME_Audio_Exists(void);

/* Per frame: a captured frame to the processing rate, a mixed frame to the
 * render rate. out->pData must hold 960 bytes. */
uint32_t VME_Audio_VQEUp(const VME_AUDIO_FRAME_STRU *in, VME_AUDIO_FRAME_STRU *out);
uint32_t VME_Audio_VQEDown(void *unused, const VME_AUDIO_FRAME_STRU *in, VME_AUDIO_FRAME_STRU *out);

uint32_t VME_Audio_StartPlay(void);
uint32_t VME_Audio_StopPlay(void);
uint32_t VME_Audio_StartRecord(void);
uint32_t VME_Audio_StopRecord(void);

/* Switches. */
uint32_t VME_Audio_SetVqeDisable(uint8_t up, uint8_t down);
void VME_Audio_SetUpVqeStatus(uint8_t enable);
void VME_Audio_SetDownVqeStatus(uint8_t enable);
uint8_t VME_AUDIO_GetUpVqeStatus(void);
uint8_t VME_AUDIO_GetDownVqeStatus(void);
void VME_Audio_EnableUpVQM(uint8_t flag);
void VME_Audio_EnableDownVQM(uint8_t flag);
uint8_t VME_Audio_IsUpVQMEnabled(void);
uint8_t VME_Audio_IsDownVQMEnabled(void);
void VME_Audio_EnableEncoding(uint8_t flag);
uint8_t VME_Audio_IsEncodingEnabled(void);
void VME_Audio_SetVqeTnrStatus(uint32_t status);
void VME_Audio_GetVqeTnrStatus(uint32_t *status);
/* Non-zero runs the voice processor on both paths (off by default: the
 * frames pass it unchanged while its instances are kept ready; each path
 * also has its own switch, the down one off by default). A word set here
 * stays until the hub ends: the engine's own choice below no longer
 * changes it. */
void VME_Audio_SetVoiceProcessing(uint32_t word);
uint32_t VME_Audio_GetVoiceProcessing(void);
/* The environment variable that turns the engine's own choice off ("off"
 * or "0"): the voice processor then runs only when set above. */
#define VME_AUDIO_VOICE_PROCESSING_ENV "DODADA_AUDIO_VOICE_PROCESSING"
/* The engine's own choice once a device stream is made: the voice
 * processor runs when voice processing was asked for (asked) and the
 * platform's stream gives none (platform 0), unless the environment
 * variable above says "off" or the word was set by hand. */
void VME_Audio_FollowPlatformVoiceProcessing(uint8_t asked, uint8_t platform);
void VME_Audio_SetMicVolumeScale(float scale);
void VME_Audio_GetMicVolumeScale(float *scale);
void VME_Audio_SetSpeakerVolumeScale(float scale);
void VME_Audio_GetSpeakerVolumeScale(float *scale);

/* Start or stop of the local voice detector; always 1 for the down-link
 * noise suppression state; an AI model path is checked, not kept. */
void VME_Audio_EnableVoiceDetect(uint8_t flag);
/* Howling checks of a direction (non-zero: up-link). */
void VME_Audio_EnableHowlingCheck(int32_t direction, int32_t enable);
uint32_t VME_Audio_GetDownNRStatus(uint32_t *status);
int32_t VME_Audio_SetVqeAiPath(const char *path);
uint32_t VME_Audio_VqeSetParamPath(void);

/* Resampler service: converters of 10 ms frames between two rates. */
int32_t VME_Audio_ResampleCreate(int32_t inRate, int32_t outRate, void **handle);
void VME_Audio_ResampleReset(void *handle);
int32_t VME_Audio_ResampleApply(const int16_t *input, int16_t *output, void *handle);
void VME_Audio_ResampleDestroy(void *handle);

/* Levels. */
void VME_Audio_GetInputLevel(int16_t *level);
void VME_Audio_GetOutputLevel(int16_t *level);
void VME_Audio_GetDbov(uint8_t *dbov);
void VME_Audio_CalcUpDbov(const int16_t *samples, int32_t count);
/* 0..100 from the rendered audio's -dBov. */
uint8_t VME_Audio_GetOutputSpeechLevel(void);

/* A device direction switched between the built-in device and the
 * application's frames. uiDevDir 1 capture, 2 render; rate 0 means 48000
 * and channels 0 means 1 for the external side. */
typedef struct {
    uint32_t uiDevDir;
    uint32_t bEnableExternal;
    int32_t iSampleRate;
    int32_t iChannels;
} VME_AUDIO_DEVICE_PARAMS_STRU;

/* 0, 0x2013 for a null record or no hub, or the device's code: a failed
 * switch leaves that direction stopped and the hub in place. */
uint32_t VME_Audio_SetDeviceParams(const VME_AUDIO_DEVICE_PARAMS_STRU *params);

/* The clock compensation's nineteen statistics words; 0x2013 when the
 * hub, the compensation or its monitor is missing. */
uint32_t VME_Audio_GetClkBufStatistics(int32_t words[19]);

/* Times the rate-dependent objects were rebuilt since creation. */
uint32_t VME_Audio_RebuildCount(void);

#endif
