/* Media control: the voice-quality switches of the audio engine (each one
 * reads the current block of its direction and sends it back with one
 * field changed), the neural models, and the echo test: a private media
 * session without any room with one audio stream on SSRC 100. Service
 * main thread only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_VQE_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_VQE_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_layer/common/media_audio_caps_records.h"

/* Model types of the service messages. */
#define MEDIA_CTRL_MODEL_VAD 0U
#define MEDIA_CTRL_MODEL_HOWLING 1U

DODADA_EXTERN_C_BEGIN

/* Reads the current voice-quality block of the direction (vqeMask 1 send,
 * 2 receive) into caps. */
uint32_t MediaCtrlGetVqeParamByMask(MediaAudioCaps *caps, uint32_t capsMask, uint32_t vqeMask);
uint32_t MediaCtrlAudioUpVqeEnable(int32_t enable);
/* index 1 aec, 2 anr, 3 tnr, 4 aiVad, 5 agc, 6 avc, 7 dereverb. */
uint32_t MediaCtrlSetAudioUpVqeParam(uint32_t paramIndex, int32_t value);
uint32_t MediaCtrlAudioDownVqeEnable(int32_t enable);
/* index 1 down anr, 2 down agc. */
uint32_t MediaCtrlSetAudioDownVqeParam(uint32_t paramIndex, int32_t value);
uint32_t MediaCtrlEnableAudioTNR(uint32_t enable);
uint32_t MediaCtrlSetAudioTNR(uint32_t enable);
uint32_t MediaCtrlEnableVoiceActivityDetection(uint32_t enable);
uint32_t MediaCtrlEnableHowlingSuppression(uint32_t enable);
/* 1 while a remote user shares computer sound: receive noise reduction
 * off; otherwise level 3. */
uint32_t MediaCtrlRecvShareSound(uint32_t receiving);

/* 0, or 1 for any failure; other model types do nothing. */
uint32_t MediaCtrlLoadModel(uint32_t type, const char *path);
uint32_t MediaCtrlUnloadModel(uint32_t type);
uint32_t MediaCtrlEnableModel(uint32_t type, uint32_t enable);
uint32_t MediaCtrlLoadVoiceActivityDetectionModel(const char *path);
uint32_t MediaCtrlLoadHowlingSuppressionModel(const char *path);
uint32_t MediaCtrlUnloadVoiceActivityDetectionModel(void);
uint32_t MediaCtrlUnloadHowlingSuppressionModel(void);
uint32_t MediaCtrlLoadVideoSuperResolutionModelProc(const char *path, uint32_t ability, uint32_t modelNum);
uint32_t MediaCtrlUnloadVideoSuperResolutionModelProc(void);

/* interval is not used (the service accepts only -1). A second start
 * while one runs changes nothing. */
uint32_t MediaCtrlStartEchoTest(int32_t interval);
uint32_t MediaCtrlStopEchoTest(void);
uint32_t MediaCtrlIsEchoTestRunning(void);

DODADA_EXTERN_C_END

#endif
