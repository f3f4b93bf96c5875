/* The table through which media control reaches the media layer: one entry
 * per MEDIA_* function, plus the stream-change hook that the update wrapper
 * calls first. Production code calls through the table (by way of the
 * wrappers of media_trace_callers.h); tests install recording fakes.
 *
 * MEDIA_CTRL_MEDIA_OPS_LIST(X) names each entry once as X(name,
 * (parameters)); every entry returns uint32_t except the hook, and its
 * default is the function of that name. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_TRACE_OPS_H
#define DODADA_MEDIA_CTRL_MEDIA_TRACE_OPS_H

#include "dodada/export.h"
#include "media_layer/common/media_api.h"

DODADA_EXTERN_C_BEGIN

#define MEDIA_CTRL_MEDIA_OPS_LIST(X)                                                                          \
    X(MEDIA_Init, (const MediaInitParam *param))                                                              \
    X(MEDIA_Uninit, (void))                                                                                   \
    X(MEDIA_SetMediaLog, (const MediaFullLogParam *param))                                                    \
    X(MEDIA_SetCallback, (MediaEventCallback func, void *userContext))                                        \
    X(MEDIA_SetAndroidObjects, (void *javaVM, void *context, uint32_t mediaType))                             \
    X(MEDIA_CreateSession, (MediaSessionId *sessionId))                                                       \
    X(MEDIA_DeleteSession, (MediaSessionId sessionId))                                                        \
    X(MEDIA_OpenStream, (MediaSessionId sessionId, const MediaChanParam *chanParam))                          \
    X(MEDIA_CloseStream, (MediaSessionId sessionId, MediaStreamType mediaType))                               \
    X(MEDIA_IsStreamClosed, (MediaSessionId sessionId, MediaStreamType mediaType))                            \
    X(MEDIA_UpdateStream, (MediaSessionId sessionId, MediaStreamUpdateParam *update))                         \
    X(MEDIA_OpenCapture, (MediaSessionId sessionId, const MediaCameraParam *cameraParam))                     \
    X(MEDIA_UpdateCapture, (MediaSessionId sessionId, const MediaCameraParam *cameraParam))                   \
    X(MEDIA_CloseCapture, (MediaSessionId sessionId, uint32_t needCallback))                                  \
    X(MEDIA_IsCaptureClosed, (MediaSessionId sessionId))                                                      \
    X(MEDIA_RecvPacket, (MediaSessionId sessionId, MediaPacketType packetType, const uint8_t *packet,         \
                         uint32_t length))                                                                    \
    X(MEDIA_CaptureInput, (MediaSessionId sessionId, MediaRawFrame *frame))                                   \
    X(MEDIA_ReInitVideo, (int32_t mode))                                                                      \
    X(MEDIA_AudioEnableEncoding, (MediaSessionId sessionId, uint32_t enable))                                 \
    X(MEDIA_UpdataAudioBeforeEncodeCallBack, (MediaSessionId sessionId))                                      \
    X(MEDIA_GetAudioCaps, (MediaAudioCapsInfo *capsInfo))                                                     \
    X(MEDIA_SetAudioCaps, (const MediaAudioCaps *caps))                                                       \
    X(MEDIA_SetCategoryByVME, (uint32_t setByVme))                                                            \
    X(MEDIA_AudioFilePlay, (MediaAudioFilePlayParam *param))                                                  \
    X(MEDIA_AudioMicCheck, (const MediaAudioMicCheckParam *param))                                            \
    X(MEDIA_AudioMix, (const MediaAudioFrame *source, MediaAudioFrame *destination))                          \
    X(MEDIA_AudioSendAudioSEIMsg, (const uint8_t *data, uint32_t length, uint32_t repeatCount))               \
    X(MEDIA_SetRecordingAudioFrameParameters, (int32_t sampleRate, int32_t channels, int32_t mode,            \
                                               int32_t samplesPerCall))                                       \
    X(MEDIA_SetScenario, (uint32_t scenario))                                                                 \
    X(MEDIA_AdjustPlaybackVolume, (uint32_t volume))                                                          \
    X(MEDIA_AdjustRecordingVolume, (uint32_t volume))                                                         \
    X(MEDIA_GetVideoCaps, (MediaVideoCapsInfo *capsInfo))                                                     \
    X(MEDIA_SetVideoCaps, (const MediaVideoCaps *caps))                                                       \
    X(MEDIA_ReleaseMem, (void *mem, uint32_t freeType))                                                       \
    X(MEDIA_RemoteStreamStatusNotify, (MediaSessionId sessionId, const MediaRemoteStreamStatus *status))      \
    X(MEDIA_SetTmmbr, (MediaSessionId sessionId, uint32_t streamDir, uint32_t tmmbr))                         \
    X(MEDIA_SetStrategyCaps, (MediaSessionId sessionId, uint32_t streamDir,                                   \
                              const MediaStrategyCapsParam *caps))                                            \
    X(MEDIA_AdjustTmmbr, (MediaSessionId sessionId, const MediaTmmbrAdjustParam *adjust, uint32_t *status))   \
    X(MEDIA_GetSessionStat, (MediaSessionId sessionId, uint32_t domainType, uint32_t statType,                \
                             MediaAudioStreamStatList *stats))

#define MEDIA_CTRL_MEDIA_OPS_FIELD(name, params) uint32_t(*name) params;

typedef struct MediaCtrlMediaOps {
    MEDIA_CTRL_MEDIA_OPS_LIST(MEDIA_CTRL_MEDIA_OPS_FIELD)
    /* The stream-change bookkeeping, called with every update before the
     * media layer sees it. */
    void (*MediaCtrlUpdateStreamHook)(MediaSessionId sessionId, const MediaStreamUpdateParam *update);
} MediaCtrlMediaOps;

/* The table in use; never null. */
const MediaCtrlMediaOps *MediaCtrlGetMediaOps(void);
/* The built-in table (the media layer's functions). */
const MediaCtrlMediaOps *MediaCtrlGetDefaultMediaOps(void);
/* Installs a copy of ops; entries left null keep the built-in function.
 * Null restores the built-in table. Only while no media call runs. */
void MediaCtrlSetMediaOps(const MediaCtrlMediaOps *ops);

DODADA_EXTERN_C_END

#endif
