/* Placeholders of the audio side's entries that are not built yet: the
 * capability query, file play and microphone check answer
 * MEDIA_ERR_NOT_OFFERED, the global settings, SEI and recording-frame
 * entries do nothing. Each logs once. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_PENDING_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_PENDING_H

#include "media_layer/media_audio_member.h"

uint32_t MediaAudioPending_GetAudioCaps(MediaAudioCapsInfo *capsInfo);
uint32_t MediaAudioPending_SetGlobalAudioCaps(const MediaAudioCaps *caps, uint32_t withSession);
uint32_t MediaAudioPending_SetCategoryByVME(uint32_t setByVme);
uint32_t MediaAudioPending_FilePlayGlobal(MediaAudioFilePlayParam *param);
uint32_t MediaAudioPending_MicCheckEnable(const MediaAudioMicCheckParam *param);
uint32_t MediaAudioPending_SetRecordingFrameParameters(int32_t sampleRate, int32_t channels, int32_t mode,
                                                       int32_t samplesPerCall);
uint32_t MediaAudioPending_SendSEIMsg(const uint8_t *data, uint32_t length, uint32_t repeatCount);

#endif
