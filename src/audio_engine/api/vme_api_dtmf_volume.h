/* DTMF, conference status, mute and volume scales of a channel. Every
 * function answers 0 or -1, the reason being the last error. */
#ifndef DODADA_AUDIO_ENGINE_API_VME_API_DTMF_VOLUME_H
#define DODADA_AUDIO_ENGINE_API_VME_API_DTMF_VOLUME_H

#include <stdint.h>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/vme_api_records.h"

/* DTMF modes. */
#define VME_DTMF_INBAND 0U
#define VME_DTMF_EVENT 1U
/* Largest volume scale. */
#define VME_VOLUME_SCALE_MAX 10.0f

int32_t VME_SetConferenceStatus(int32_t channel, int32_t status);
int32_t VME_GetConferenceStatus(int32_t channel, int32_t *status);
/* 96..127. */
int32_t VME_SetDTMFPayloadType(int32_t channel, int32_t payloadType);
/* digit 0..15; mode VME_DTMF_INBAND or VME_DTMF_EVENT; the channel sends. */
int32_t VME_SendDTMF(int32_t channel, uint32_t digit, uint32_t mode);
/* Off after initialisation; when on, each digit sent is also heard in the
 * loudspeaker (the first 100 ms of its tone). */
int32_t VME_EnableLocalDTMFTone(int32_t enable);
int32_t VME_SetDTMFParams(int32_t channel, const VME_DTMF_PARAMS_STRU *params);
int32_t VME_GetDTMFParams(int32_t channel, VME_DTMF_PARAMS_STRU *params);
int32_t VME_Set2833Params(int32_t channel, const VME_2833_PARAMS_STRU *params);
int32_t VME_Get2833Params(int32_t channel, VME_2833_PARAMS_STRU *params);
int32_t VME_SetChannelMute(int32_t channel, int32_t mute);
int32_t VME_GetChannelMute(int32_t channel, int32_t *mute);
/* Scales 0.0 .. 10.0: output multiplies the played audio, input the sent. */
int32_t VME_SetChannelOutputVolumeScale(int32_t channel, float level);
int32_t VME_GetChannelOutputVolumeScale(int32_t channel, float *level);
int32_t VME_SetChannelInputVolumeScale(int32_t channel, float level);
int32_t VME_GetChannelInputVolumeScale(int32_t channel, float *level);

#endif
