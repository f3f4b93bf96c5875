/* The audio engine's statistics, notification, device, route, voice-quality,
 * volume, file-play and SEI functions as the media layer's audio settings,
 * statistics and notifications call them, appended to the media layer's
 * engine table (media_vme_ops.h). Where the table's record or integer
 * type differs from the engine's, an adapter converts.
 *
 * X(result, name, (parameter types)):
 * VME_NotifyCallBack_Register(callback); VME_RegKeyLogCallback(user, callback);
 * VME_RegPlayDataCallBack(kind 0 post-process or 1 external play, callback, user);
 * VME_RegSeiCallBack(build, receive); VME_EnableMicCheck(switch);
 * VME_SetUpVqeStatus(switch, record) / VME_GetUpVqeStatus(out switch, out record);
 * VME_SetDownVqeStatus(switch, record) / VME_GetdownVqeStatus(out switch, out record);
 * VME_VqeSetParamPath(record); VME_SetSpeakerVolume(0..100);
 * VME_GetMicVolumeScale / VME_GetSpeakerVolumeScale(out scale);
 * VME_SetAudioDeviceParams(record); VME_SetRecordingFrameParam(rate, channels, mode, samples);
 * VME_SetEnableAudioRouteManager(switch); VME_SetAudioRoute(route);
 * VME_SetAudioDefaultRoute(route); VME_GetAudioRoute(out route, counted from 1);
 * VME_PlayPCM_CreateIndex(out index); VME_PlayPCM_StartDevice(index, source, loops, format, scaling);
 * VME_PausePlayingFile(index, 1 pause or 0 resume); VME_StopPlayingFile(index);
 * VME_SetFilePlayoutScaling(index, scaling);
 * VME_GetChannelStatistics(channel, out record); VME_GetVQMResult(channel, out MOS);
 * VME_GetRemoteRtcpReports(channel, out send report, out second report, out received report);
 * VME_GetRecAndPlayStats(out record); VME_GetInputLevel(out level);
 * VME_GetChannelInputVolumeScale(channel, out scale); VME_GetChannelParams(channel, out user number);
 * VME_AudioDataHook_Register(channel, hook point, VME_AudioDataHookCallback, user, logged value) and
 * VME_AudioDataHook_UnRegister(channel, hook point, two logged pointers);
 * VME_GetAudioDevices(direction 1 capture or 2 render, out devices, capacity in and count out) and
 * VME_SetAudioDevice(direction, device id; empty: the system's default). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VME_AUDIO_OPS_H
#define DODADA_MEDIA_LAYER_MEDIA_VME_AUDIO_OPS_H

#include <stdint.h>

#include "audio_engine/api/vme_api_devices.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/rtp/vme_rtp_session.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/vme_channel_stats.h"

/* The engine's statistics record of one channel and its level groups. */
typedef VME_LEVEL_GROUP_STRU MediaVmeLevelGroup;
typedef VME_CHANNEL_STATS_STRU MediaVmeChannelStats;

/* The device's clock-buffer statistics: nineteen 32-bit values. */
#define MEDIA_VME_REC_PLAY_VALUES 19
typedef struct MediaVmeRecPlayStats {
    int32_t aiValue[MEDIA_VME_REC_PLAY_VALUES];
} MediaVmeRecPlayStats;

/* One RTCP report block. */
typedef struct MediaVmeRtcpReport {
    uint32_t uiSsrc;
    uint32_t uiFractionLost;
    uint32_t uiCumulativeLost;
    uint32_t uiExtHighestSeq;
    uint32_t uiJitter;
    uint32_t uiLastSr;
    uint32_t uiDelaySinceLastSr;
} MediaVmeRtcpReport;

/* Up-link voice-quality switches, in the engine's order. */
typedef struct MediaVmeUpVqe {
    int32_t aec;
    int32_t anr;
    int32_t tnr;
    int32_t agc;
    int32_t avc;
    int32_t aiVad;
    int32_t dereverb;
    int32_t howling;
} MediaVmeUpVqe;

typedef struct MediaVmeDownVqe {
    int32_t anr;
    int32_t agc;
} MediaVmeDownVqe;

#define MEDIA_VME_PATH_LEN 260
typedef struct MediaVmeVqeParamPath {
    int32_t iEnable;
    int32_t iModelType;
    char acPath[MEDIA_VME_PATH_LEN];
} MediaVmeVqeParamPath;

/* Directions of MediaVmeDeviceParams. */
#define MEDIA_VME_DEVICE_INPUT 1
#define MEDIA_VME_DEVICE_OUTPUT 2
typedef struct MediaVmeDeviceParams {
    int32_t iDirection;
    int32_t iExternal;
    int32_t iSampleRate;
    int32_t iChannels;
} MediaVmeDeviceParams;

/* Kinds of played frames. */
#define MEDIA_VME_PLAY_POST_PROCESS 0
#define MEDIA_VME_PLAY_EXTERNAL 1
typedef struct MediaVmePlayData {
    int32_t iKind;
    int32_t iSamples;
    uint8_t *pBuffer;
    int32_t iDataLen;
    int32_t iSampleRate;
    int32_t iBitsPerSample;
} MediaVmePlayData;
typedef void (*MediaVmePlayDataCallback)(const MediaVmePlayData *data);

/* A file played into the playout: kind 2 is a file by name. */
#define MEDIA_VME_SOURCE_FILE 2
#define MEDIA_VME_FILE_NAME_LEN 256
typedef struct MediaVmeFileSource {
    int32_t iKind;
    char acFileName[MEDIA_VME_FILE_NAME_LEN];
} MediaVmeFileSource;

#define MEDIA_VME_AUDIO_OPS_LIST(X)                                                                           \
    X(int32_t, VME_NotifyCallBack_Register, (VME_NotifyCallback))                                             \
    X(int32_t, VME_RegKeyLogCallback, (void *, VME_KeyLogCallback))                                           \
    X(int32_t, VME_RegPlayDataCallBack, (int32_t, MediaVmePlayDataCallback, void *))                          \
    X(int32_t, VME_RegSeiCallBack, (VME_SeiSendCallback, VME_SeiRecvCallback))                                \
    X(int32_t, VME_EnableMicCheck, (int32_t))                                                                 \
    X(int32_t, VME_SetUpVqeStatus, (int32_t, const MediaVmeUpVqe *))                                          \
    X(int32_t, VME_SetDownVqeStatus, (int32_t, const MediaVmeDownVqe *))                                      \
    X(int32_t, VME_GetUpVqeStatus, (int32_t *, MediaVmeUpVqe *))                                              \
    X(int32_t, VME_GetdownVqeStatus, (int32_t *, MediaVmeDownVqe *))                                          \
    X(int32_t, VME_VqeSetParamPath, (const MediaVmeVqeParamPath *))                                           \
    X(int32_t, VME_SetSpeakerVolume, (int32_t))                                                               \
    X(int32_t, VME_GetMicVolumeScale, (float *))                                                              \
    X(int32_t, VME_GetSpeakerVolumeScale, (float *))                                                          \
    X(int32_t, VME_SetAudioDeviceParams, (const MediaVmeDeviceParams *))                                      \
    X(int32_t, VME_SetRecordingFrameParam, (int32_t, int32_t, int32_t, int32_t))                              \
    X(int32_t, VME_SetEnableAudioRouteManager, (int32_t))                                                     \
    X(int32_t, VME_SetAudioRoute, (int32_t))                                                                  \
    X(int32_t, VME_SetAudioDefaultRoute, (int32_t))                                                           \
    X(int32_t, VME_GetAudioRoute, (int32_t *))                                                                \
    X(int32_t, VME_PlayPCM_CreateIndex, (int32_t *))                                                          \
    X(int32_t, VME_PlayPCM_StartDevice, (int32_t, const MediaVmeFileSource *, int32_t, int32_t, float))       \
    X(int32_t, VME_PausePlayingFile, (int32_t, int32_t))                                                      \
    X(int32_t, VME_StopPlayingFile, (int32_t))                                                                \
    X(int32_t, VME_SetFilePlayoutScaling, (int32_t, float))                                                   \
    X(int32_t, VME_GetChannelStatistics, (int32_t, MediaVmeChannelStats *))                                   \
    X(int32_t, VME_GetVQMResult, (int32_t, float *))                                                          \
    X(int32_t, VME_GetRemoteRtcpReports, (int32_t, void *, void *, MediaVmeRtcpReport *))                     \
    X(int32_t, VME_GetRecAndPlayStats, (MediaVmeRecPlayStats *))                                              \
    X(int32_t, VME_GetInputLevel, (uint8_t *))                                                                \
    X(int32_t, VME_GetChannelInputVolumeScale, (int32_t, float *))                                            \
    X(int32_t, VME_GetChannelParams, (int32_t, uint64_t *))                                                   \
    X(int32_t, VME_AudioDataHook_Register, (int32_t, int32_t, void *, void *, int32_t))                       \
    X(int32_t, VME_AudioDataHook_UnRegister, (int32_t, int32_t, void *, void *))                              \
    X(int32_t, VME_GetAudioDevices, (int32_t, VME_AUDIO_DEVICE_INFO_STRU *, uint32_t *))                      \
    X(int32_t, VME_SetAudioDevice, (int32_t, const char *))

/* Adapters onto what the engine offers under another form: the SEI
 * callbacks of its RTP layer, the key-log callback of its log, and the
 * functions whose records or integer types differ from the table's
 * (media_vme_engine_audio.cpp). */
int32_t MediaVmeEngine_RegSeiCallBack(VME_SeiSendCallback build, VME_SeiRecvCallback receive);
int32_t MediaVmeEngine_RegKeyLogCallback(void *user, VME_KeyLogCallback callback);
int32_t MediaVmeEngine_RegPlayDataCallBack(int32_t kind, MediaVmePlayDataCallback callback, void *user);
int32_t MediaVmeEngine_SetUpVqeStatus(int32_t enable, const MediaVmeUpVqe *vqe);
int32_t MediaVmeEngine_SetDownVqeStatus(int32_t enable, const MediaVmeDownVqe *vqe);
int32_t MediaVmeEngine_GetUpVqeStatus(int32_t *enable, MediaVmeUpVqe *vqe);
int32_t MediaVmeEngine_GetdownVqeStatus(int32_t *enable, MediaVmeDownVqe *vqe);
int32_t MediaVmeEngine_VqeSetParamPath(const MediaVmeVqeParamPath *path);
int32_t MediaVmeEngine_SetSpeakerVolume(int32_t level);
int32_t MediaVmeEngine_SetAudioDeviceParams(const MediaVmeDeviceParams *device);
int32_t MediaVmeEngine_SetEnableAudioRouteManager(int32_t enable);
int32_t MediaVmeEngine_SetAudioRoute(int32_t route);
int32_t MediaVmeEngine_SetAudioDefaultRoute(int32_t route);
int32_t MediaVmeEngine_GetAudioRoute(int32_t *route);
int32_t MediaVmeEngine_PlayPCM_StartDevice(int32_t index, const MediaVmeFileSource *source, int32_t loops,
                                           int32_t format, float scaling);
int32_t MediaVmeEngine_PausePlayingFile(int32_t index, int32_t pause);
int32_t MediaVmeEngine_StopPlayingFile(int32_t index);
int32_t MediaVmeEngine_SetFilePlayoutScaling(int32_t index, float scaling);
int32_t MediaVmeEngine_GetRemoteRtcpReports(int32_t channel, void *sent, void *sender, MediaVmeRtcpReport *received);
int32_t MediaVmeEngine_GetRecAndPlayStats(MediaVmeRecPlayStats *stats);
int32_t MediaVmeEngine_GetInputLevel(uint8_t *level);

#define MEDIA_VME_AUDIO_DEFAULT(type, name, params) &MediaVmeAudioBuiltIn_##name,
#define MEDIA_VME_AUDIO_OPS_DEFAULTS MEDIA_VME_AUDIO_OPS_LIST(MEDIA_VME_AUDIO_DEFAULT)

#define MediaVmeAudioBuiltIn_VME_NotifyCallBack_Register VME_NotifyCallBack_Register
#define MediaVmeAudioBuiltIn_VME_RegKeyLogCallback MediaVmeEngine_RegKeyLogCallback
#define MediaVmeAudioBuiltIn_VME_RegPlayDataCallBack MediaVmeEngine_RegPlayDataCallBack
#define MediaVmeAudioBuiltIn_VME_RegSeiCallBack MediaVmeEngine_RegSeiCallBack
#define MediaVmeAudioBuiltIn_VME_EnableMicCheck VME_EnableMicCheck
#define MediaVmeAudioBuiltIn_VME_SetUpVqeStatus MediaVmeEngine_SetUpVqeStatus
#define MediaVmeAudioBuiltIn_VME_SetDownVqeStatus MediaVmeEngine_SetDownVqeStatus
#define MediaVmeAudioBuiltIn_VME_GetUpVqeStatus MediaVmeEngine_GetUpVqeStatus
#define MediaVmeAudioBuiltIn_VME_GetdownVqeStatus MediaVmeEngine_GetdownVqeStatus
#define MediaVmeAudioBuiltIn_VME_VqeSetParamPath MediaVmeEngine_VqeSetParamPath
#define MediaVmeAudioBuiltIn_VME_SetSpeakerVolume MediaVmeEngine_SetSpeakerVolume
#define MediaVmeAudioBuiltIn_VME_GetMicVolumeScale VME_GetMicVolumeScale
#define MediaVmeAudioBuiltIn_VME_GetSpeakerVolumeScale VME_GetSpeakerVolumeScale
#define MediaVmeAudioBuiltIn_VME_SetAudioDeviceParams MediaVmeEngine_SetAudioDeviceParams
#define MediaVmeAudioBuiltIn_VME_SetRecordingFrameParam VME_SetRecordingFrameParam
#define MediaVmeAudioBuiltIn_VME_SetEnableAudioRouteManager MediaVmeEngine_SetEnableAudioRouteManager
#define MediaVmeAudioBuiltIn_VME_SetAudioRoute MediaVmeEngine_SetAudioRoute
#define MediaVmeAudioBuiltIn_VME_SetAudioDefaultRoute MediaVmeEngine_SetAudioDefaultRoute
#define MediaVmeAudioBuiltIn_VME_GetAudioRoute MediaVmeEngine_GetAudioRoute
#define MediaVmeAudioBuiltIn_VME_PlayPCM_CreateIndex VME_PlayPCM_CreateIndex
#define MediaVmeAudioBuiltIn_VME_PlayPCM_StartDevice MediaVmeEngine_PlayPCM_StartDevice
#define MediaVmeAudioBuiltIn_VME_PausePlayingFile MediaVmeEngine_PausePlayingFile
#define MediaVmeAudioBuiltIn_VME_StopPlayingFile MediaVmeEngine_StopPlayingFile
#define MediaVmeAudioBuiltIn_VME_SetFilePlayoutScaling MediaVmeEngine_SetFilePlayoutScaling
#define MediaVmeAudioBuiltIn_VME_GetChannelStatistics VME_GetChannelStatistics
#define MediaVmeAudioBuiltIn_VME_GetVQMResult VME_GetVQMResult
#define MediaVmeAudioBuiltIn_VME_GetRemoteRtcpReports MediaVmeEngine_GetRemoteRtcpReports
#define MediaVmeAudioBuiltIn_VME_GetRecAndPlayStats MediaVmeEngine_GetRecAndPlayStats
#define MediaVmeAudioBuiltIn_VME_GetInputLevel MediaVmeEngine_GetInputLevel
#define MediaVmeAudioBuiltIn_VME_GetChannelInputVolumeScale VME_GetChannelInputVolumeScale
#define MediaVmeAudioBuiltIn_VME_GetChannelParams VME_GetChannelParams
#define MediaVmeAudioBuiltIn_VME_AudioDataHook_Register VME_AudioDataHook_Register
#define MediaVmeAudioBuiltIn_VME_AudioDataHook_UnRegister VME_AudioDataHook_UnRegister
#define MediaVmeAudioBuiltIn_VME_GetAudioDevices VME_GetAudioDevices
#define MediaVmeAudioBuiltIn_VME_SetAudioDevice VME_SetAudioDevice

#endif
