/* The conference mixer: per channel, the frame it sends (the microphone
 * plus, in conference mode, the three loudest other parties minus its own
 * voice, at the channel's send rate) and, for the loudspeaker, the mix of
 * the three loudest channels at the conference rate with the tone and
 * microphone-check frames. One conference per process. */
#ifndef DODADA_AUDIO_ENGINE_CONF_VME_CONF_H
#define DODADA_AUDIO_ENGINE_CONF_VME_CONF_H

#include <stdint.h>

#include "audio_engine/record/vme_record_play.h"
#include "audio_engine/vme_types.h"

#define VME_CONF_ERR_ARGS 0x3001U
#define VME_CONF_ERR_CREATE 0x3002U
#define VME_CONF_ERR_POOL_EMPTY 0x3006U
#define VME_CONF_ERR_POOL_FULL 0x300BU
#define VME_CONF_ERR_NO_CONF 0x300CU
#define VME_CONF_ERR_TONE 0x3004U

#define VME_CONF_RATE 16000
#define VME_CONF_PLAY_SLOTS 5
/* Frames a channel's mix pool holds before it joins the up-side sum. */
#define VME_CONF_MIX_PRIME_FRAMES 5

/* Lifecycle. */
uint32_t VME_Conf_Create(void);
uint32_t VME_Conf_Destroy(void);
int32_t VME_Conf_Exists(void);
uint32_t VME_Conf_RegChannel(int32_t channel);
uint32_t VME_Conf_UnRegChannel(int32_t channel);

/* Per frame: the processed microphone frame once per 10 ms, then each
 * sending channel's frame; on the down side each channel's decoded frame,
 * then the loudspeaker mix. */
uint32_t VME_Conf_Channel_Mix_Output(const VME_AUDIO_FRAME_STRU *frame);
uint32_t VME_Conf_UpGetFrame(int32_t channel, VME_AUDIO_FRAME_STRU *out);
uint32_t VME_ConfDown_PutFrame(int32_t channel, const VME_AUDIO_FRAME_STRU *frame);
uint32_t VME_Conf_DownProcess(VME_AUDIO_FRAME_STRU *out);
uint32_t VME_Conf_GetMaxFreq(uint32_t *rate);
int32_t VME_Conf_IsFilePlaying(void);

/* Channel settings (0, or 0x300C without conference or channel). */
uint32_t VME_Conf_SetChannelSendFreq(int32_t channel, uint32_t rate);
uint32_t VME_Conf_SetConferenceStatus(int32_t channel, uint32_t mode);
uint32_t VME_Conf_GetConferenceStatus(int32_t channel, uint32_t *mode);
uint32_t VME_Conf_SetPlayoutStatus(int32_t channel, uint32_t flag);
uint32_t VME_Conf_GetPlayoutStatus(int32_t channel, uint32_t *flag);
uint32_t VME_Conf_SetSendStatus(int32_t channel, uint32_t flag);
uint32_t VME_Conf_SetInputVolumeScale(int32_t channel, float scale);
uint32_t VME_Conf_GetInputVolumeScale(int32_t channel, float *scale);
uint32_t VME_Conf_SetOutputVolumeScale(int32_t channel, float scale);
uint32_t VME_Conf_GetOutputVolumeScale(int32_t channel, float *scale);
uint32_t VME_Conf_SetChannelMute(int32_t channel, uint32_t mute);
uint32_t VME_Conf_GetChannelMute(int32_t channel, uint32_t *mute);
void VME_Conf_SetMicCheck(uint8_t flag);
/* A channel's remote-play and recording slots and the microphone's
 * recording slot (null without conference or channel); the record mode
 * (0 sent, 1 received, 2 mixed, 3 stereo) says which sides are kept. */
VME_PLAY_COMMON_STRU *VME_Conf_RemotePlaySlot(int32_t channel);
VME_RECORD_COMMON_STRU *VME_Conf_RecordSlot(int32_t channel);
uint32_t VME_Conf_SetRecordMode(int32_t channel, uint32_t mode);
VME_RECORD_COMMON_STRU *VME_Conf_MicRecordSlot(void);
/* Local DTMF tones: off after creation; when on, each digit sent is also
 * heard in the loudspeaker (the first 100 ms of its tone). 0, 0x300C
 * without conference, 0x3004 when the tone cannot be made or queued. */
void VME_Conf_SetDTMFToneEnable(int32_t enable);
uint32_t VME_Conf_PlayDTMFTone(uint32_t digit);
uint32_t VME_Conf_PlayDTMFToneIfEnabled(uint32_t digit);
uint8_t VME_Conf_GetStatus(void);
/* Non-zero when any channel is in conference mode. */
int32_t VME_Conf_AnyConferenceMode(void);

/* Local play slots: reserves a free slot (index 5 when none is free). */
uint32_t VME_Conf_AllocPlayPcmIndex(int32_t *index);
/* Frees slot index, or all five for index 5. */
void VME_Conf_StopPlayPCM(int32_t index);

#endif
