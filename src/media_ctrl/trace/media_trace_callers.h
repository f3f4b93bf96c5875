/* The wrappers through which media control calls the media layer: one per
 * MEDIA_* function, named after it with the suffix _Caller, taking the
 * same arguments and returning its result unchanged. The wrappers of the
 * functions that change the media layer's state trace the call
 * (media_trace.h); those of the high-rate and query functions only
 * forward. All reach the media layer through the table of
 * media_trace_ops.h. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_TRACE_CALLERS_H
#define DODADA_MEDIA_CTRL_MEDIA_TRACE_CALLERS_H

#include "dodada/export.h"
#include "media_layer/common/media_api.h"

DODADA_EXTERN_C_BEGIN

/* Traced. */
uint32_t MEDIA_Init_Caller(const MediaInitParam *param);
uint32_t MEDIA_Uninit_Caller(void);
uint32_t MEDIA_SetMediaLog_Caller(const MediaFullLogParam *param);
uint32_t MEDIA_CreateSession_Caller(MediaSessionId *sessionId);
uint32_t MEDIA_DeleteSession_Caller(MediaSessionId sessionId);
uint32_t MEDIA_OpenStream_Caller(MediaSessionId sessionId, const MediaChanParam *chanParam);
uint32_t MEDIA_CloseStream_Caller(MediaSessionId sessionId, MediaStreamType mediaType);
/* Hands the update to the stream-change hook before the media layer. */
uint32_t MEDIA_UpdateStream_Caller(MediaSessionId sessionId, MediaStreamUpdateParam *update);
uint32_t MEDIA_UpdateAudioBeforeEncodeCallBack_Caller(MediaSessionId sessionId);
uint32_t MEDIA_SetCallback_Caller(MediaEventCallback func, void *userContext);
uint32_t MEDIA_SetAudioCaps_Caller(const MediaAudioCaps *caps);
uint32_t MEDIA_AudioEnableEncoding_Caller(MediaSessionId sessionId, uint32_t enable);
uint32_t MEDIA_AudioFilePlay_Caller(MediaAudioFilePlayParam *param);
uint32_t MEDIA_AudioMicCheck_Caller(const MediaAudioMicCheckParam *param);
uint32_t MEDIA_SetVideoCaps_Caller(const MediaVideoCaps *caps);
uint32_t MEDIA_ReleaseMem_Caller(void *mem, uint32_t freeType);
uint32_t MEDIA_SetAndroidObjects_Caller(void *javaVM, void *context, uint32_t mediaType);
uint32_t MEDIA_OpenCapture_Caller(MediaSessionId sessionId, const MediaCameraParam *cameraParam);
uint32_t MEDIA_UpdateCapture_Caller(MediaSessionId sessionId, const MediaCameraParam *cameraParam);
uint32_t MEDIA_CloseCapture_Caller(MediaSessionId sessionId, uint32_t needCallback);
uint32_t MEDIA_SetStrategyCaps_Caller(MediaSessionId sessionId, uint32_t streamDir,
                                      const MediaStrategyCapsParam *caps);
uint32_t MEDIA_SetTmmbr_Caller(MediaSessionId sessionId, uint32_t streamDir, uint32_t tmmbr);

/* Forwarding only. */
uint32_t MEDIA_GetAudioCaps_Caller(MediaAudioCapsInfo *capsInfo);
uint32_t MEDIA_GetVideoCaps_Caller(MediaVideoCapsInfo *capsInfo);
uint32_t MEDIA_RecvPacket_Caller(MediaSessionId sessionId, MediaPacketType packetType, const uint8_t *packet,
                                 uint32_t length);
uint32_t MEDIA_CaptureInput_Caller(MediaSessionId sessionId, MediaRawFrame *frame);
uint32_t MEDIA_IsStreamClosed_Caller(MediaSessionId sessionId, MediaStreamType mediaType);
uint32_t MEDIA_IsCaptureClosed_Caller(MediaSessionId sessionId);
uint32_t MEDIA_ReInitVideo_Caller(int32_t mode);
uint32_t MEDIA_GetSessionStat_Caller(MediaSessionId sessionId, uint32_t domainType, uint32_t statType,
                                     MediaAudioStreamStatList *stats);
uint32_t MEDIA_SetCategoryByVME_Caller(uint32_t setByVme);
uint32_t MEDIA_AdjustTmmbr_Caller(MediaSessionId sessionId, const MediaTmmbrAdjustParam *adjust, uint32_t *status);
uint32_t MEDIA_RemoteStreamStatusNotify_Caller(MediaSessionId sessionId, const MediaRemoteStreamStatus *status);
uint32_t MEDIA_AudioSendAudioSEIMsg_Caller(const uint8_t *data, uint32_t length, uint32_t repeatCount);
uint32_t MEDIA_SetRecordingAudioFrameParameters_Caller(int32_t sampleRate, int32_t channels, int32_t mode,
                                                       int32_t samplesPerCall);
uint32_t MEDIA_SetScenario_Caller(uint32_t scenario);
uint32_t MEDIA_AdjustPlaybackVolume_Caller(uint32_t volume);
uint32_t MEDIA_AdjustRecordingVolume_Caller(uint32_t volume);

DODADA_EXTERN_C_END

#endif
