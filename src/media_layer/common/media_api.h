/* The media layer's functions as media control calls them. Every function
 * returns a 32-bit result (MEDIA_OK, MEDIA_ERR_*; -1 as 0xFFFFFFFF). Media
 * control reaches them only through its traced wrappers
 * (media_ctrl/trace/media_trace_callers.h). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_API_H
#define DODADA_MEDIA_LAYER_MEDIA_API_H

#include "media_layer/common/media_audio_caps_records.h"
#include "media_layer/common/media_chan_records.h"
#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_setup_records.h"
#include "media_layer/common/media_strategy_records.h"
#include "media_layer/common/media_types.h"
#include "media_layer/common/media_update_records.h"
#include "media_layer/common/media_video_caps_records.h"

DODADA_EXTERN_C_BEGIN

/* ---- Set-up ---- */
uint32_t MEDIA_Init(const MediaInitParam *param);
uint32_t MEDIA_Uninit(void);
uint32_t MEDIA_SetMediaLog(const MediaFullLogParam *param);
uint32_t MEDIA_SetCallback(MediaEventCallback func, void *userContext);
uint32_t MEDIA_SetAndroidObjects(void *javaVM, void *context, uint32_t mediaType);

/* ---- Sessions and streams ---- */
uint32_t MEDIA_CreateSession(MediaSessionId *sessionId);
uint32_t MEDIA_DeleteSession(MediaSessionId sessionId);
uint32_t MEDIA_OpenStream(MediaSessionId sessionId, const MediaChanParam *chanParam);
uint32_t MEDIA_CloseStream(MediaSessionId sessionId, MediaStreamType mediaType);
/* 1 when closed (also for an unknown session), 0 while open. */
uint32_t MEDIA_IsStreamClosed(MediaSessionId sessionId, MediaStreamType mediaType);
/* Writes ulDistributeBandwidth back into video down-stream entries. */
uint32_t MEDIA_UpdateStream(MediaSessionId sessionId, MediaStreamUpdateParam *update);
uint32_t MEDIA_OpenCapture(MediaSessionId sessionId, const MediaCameraParam *cameraParam);
uint32_t MEDIA_UpdateCapture(MediaSessionId sessionId, const MediaCameraParam *cameraParam);
uint32_t MEDIA_CloseCapture(MediaSessionId sessionId, uint32_t needCallback);
uint32_t MEDIA_IsCaptureClosed(MediaSessionId sessionId);
uint32_t MEDIA_RecvPacket(MediaSessionId sessionId, MediaPacketType packetType, const uint8_t *packet,
                          uint32_t length);
uint32_t MEDIA_CaptureInput(MediaSessionId sessionId, MediaRawFrame *frame);
uint32_t MEDIA_ReInitVideo(int32_t mode);

/* ---- Audio ---- */
uint32_t MEDIA_AudioEnableEncoding(MediaSessionId sessionId, uint32_t enable);
uint32_t MEDIA_UpdataAudioBeforeEncodeCallBack(MediaSessionId sessionId);
/* The lists it fills are given back with MEDIA_ReleaseMem(ENUM_FREE_AUDIO_CAPS). */
uint32_t MEDIA_GetAudioCaps(MediaAudioCapsInfo *capsInfo);
uint32_t MEDIA_SetAudioCaps(const MediaAudioCaps *caps);
uint32_t MEDIA_SetCategoryByVME(uint32_t setByVme);
/* A start writes the new play index into the record. */
uint32_t MEDIA_AudioFilePlay(MediaAudioFilePlayParam *param);
uint32_t MEDIA_AudioMicCheck(const MediaAudioMicCheckParam *param);
uint32_t MEDIA_AudioMix(const MediaAudioFrame *source, MediaAudioFrame *destination);
uint32_t MEDIA_AudioSendAudioSEIMsg(const uint8_t *data, uint32_t length, uint32_t repeatCount);
uint32_t MEDIA_SetRecordingAudioFrameParameters(int32_t sampleRate, int32_t channels, int32_t mode,
                                                int32_t samplesPerCall);
uint32_t MEDIA_SetScenario(uint32_t scenario);
uint32_t MEDIA_AdjustPlaybackVolume(uint32_t volume);
uint32_t MEDIA_AdjustRecordingVolume(uint32_t volume);
/* Down-mixes an interleaved frame to mono. */
uint32_t MEDIA_AudioToMono(const MediaAudioFrame *source, MediaAudioFrame *destination);
/* Numbered 10 ms resamplers (ids 1, 2, ... never reused). */
uint32_t MEDIA_AudioResampleCreate(int32_t inRate, int32_t outRate, int32_t *handle);
uint32_t MEDIA_AudioResampleClear(int32_t handle);
uint32_t MEDIA_AudioResampleApply(const MediaAudioFrame *source, MediaAudioFrame *destination, int32_t handle);
uint32_t MEDIA_AudioResampleClose(int32_t handle);

/* ---- Video ---- */
/* The camera list it fills is given back with MEDIA_ReleaseMem(ENUM_FREE_VIDEO_CAPS). */
uint32_t MEDIA_GetVideoCaps(MediaVideoCapsInfo *capsInfo);
uint32_t MEDIA_SetVideoCaps(const MediaVideoCaps *caps);
/* freeType ENUM_FREE_AUDIO_CAPS (mem is a MediaAudioCapsInfo) or
 * ENUM_FREE_VIDEO_CAPS (a MediaVideoCapsInfo); empties the freed pointers. */
uint32_t MEDIA_ReleaseMem(void *mem, uint32_t freeType);
uint32_t MEDIA_RemoteStreamStatusNotify(MediaSessionId sessionId, const MediaRemoteStreamStatus *status);
/* The application's video codec engine (1 before MEDIA_Init or for null). */
uint32_t MEDIA_RegisterExtCodecEngine(void *codecEngine);
uint32_t MEDIA_UnRegisterExtCodecEngine(void);

/* ---- Strategies and statistics ---- */
uint32_t MEDIA_SetTmmbr(MediaSessionId sessionId, uint32_t streamDir, uint32_t tmmbr);
uint32_t MEDIA_SetStrategyCaps(MediaSessionId sessionId, uint32_t streamDir, const MediaStrategyCapsParam *caps);
/* status: the caller's last TMMBR step status in, the new one out. */
uint32_t MEDIA_AdjustTmmbr(MediaSessionId sessionId, const MediaTmmbrAdjustParam *adjust, uint32_t *status);
/* Domain 0 with statistics type 0 fills a MediaAudioStreamStatList. */
uint32_t MEDIA_GetSessionStat(MediaSessionId sessionId, uint32_t domainType, uint32_t statType,
                              MediaAudioStreamStatList *stats);

DODADA_EXTERN_C_END

#endif
