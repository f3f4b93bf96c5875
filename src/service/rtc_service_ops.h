/* Everything the service core's lifecycle, dispatch and event routing call
 * outside their own modules, gathered in one table of function pointers:
 * the handlers of the neighbouring subsystems, the service's own handlers
 * that the dispatch table reaches, and the few runtime functions whose
 * failure the start-up and shutdown must survive. Production code calls
 * through the table; tests install recording fakes.
 *
 * RTC_SERVICE_OPS_LIST(X) names each entry once as X(result, name,
 * (parameters)); the entry's default is the function of that name. */
#ifndef DODADA_SERVICE_RTC_SERVICE_OPS_H
#define DODADA_SERVICE_RTC_SERVICE_OPS_H

#include <pthread.h>
#include <stdint.h>

#include "discovery/rtc_domain_query.h"
#include "discovery/rtc_ping.h"
#include "dodada/export.h"
#include "dodada/rtc_init_config.h"
#include "dodada/rtc_join_room_info.h"
#include "dodada/rtc_net_proxy_config.h"
#include "http/http_trans.h"
#include "http/log_upload.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_transport/rtc_media_pkt_count.h"
#include "media_ctrl/session/media_ctrl_service.h"
#include "media_feature/rtc_ext_media.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_local_media.h"
#include "media_feature/rtc_media_mixing.h"
#include "room/rtc_room_session.h"
#include "service/rtc_config.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_sig_parse.h"
#include "signalling/rtc_video_transport.h"
#include "stats/stats_service.h"
#include "support/rtc_json.h"
#include "support/kavo_msg.h"
#include "support/kavo_thread.h"
#include "support/kavo_timer.h"

DODADA_EXTERN_C_BEGIN

/* The service's own handlers reached by the dispatch table. */
uint32_t RtcServiceProcessTransNotifyMsg(uint32_t msgType, uint32_t linkId, uint32_t eventKind, void *payload,
                                         uint32_t length);
/* Declared here because the OWN list below has rows for these two handlers and DefaultOps takes
   their addresses, which needs a visible declaration of exactly the row's type. Change a signature
   here and in its row together, or the assignment in DefaultOps stops compiling. That check covers
   types only: all three parameters are uint32_t, so swapped arguments compile without a word. The
   order value, signalLinkId, timerKind is the same as in the row of
   RtcAdapterDealNetWorkTimerToMainThreadMsg, though that entry returns nothing while this one
   returns a uint32_t. */
uint32_t RtcServiceProcessTransTimerMsg(uint32_t value, uint32_t signalLinkId, uint32_t timerKind);

/* A row's parameter list stands in its own parentheses, so its commas do not split it and X gets
   exactly three arguments; an entry without parameters is written (void). The name serves as field
   and as function, so it must match the declared spelling letter by letter, and the function's
   type must match the row. A name listed twice would declare one field twice and fail to compile.
   Notes between rows must be block comments: lines are joined at the backslash before comments are
   removed, so a // note would swallow all the rows after it. DefaultOps takes each function's
   address, so each must also be there at link time. */
#define RTC_SERVICE_OPS_OWN(X)                                                                               \
    /* Runtime functions whose failures the start-up and shutdown handle. */                                 \
    X(RtcErrorCode, RtcConfigInit, (const RtcInitConfig *initCfg))                                           \
    X(uint32_t, RtcRoomHandleInit, (void))                                                                   \
    X(int32_t, KAVO_InitTimerTask, (void))                                                                   \
    X(int32_t, KAVO_StartTimerTask, (pthread_t *thread, const pthread_attr_t *attr))                         \
    X(int32_t, KAVO_PthreadCreate, (pthread_t *thread, const pthread_attr_t *attr, KAVO_ThreadEntry entry,   \
                                    void *arg))                                                              \
    X(int32_t, KAVO_PthreadJoin, (pthread_t thread, void **result))                                          \
    X(KAVO_MSG_ERR, KAVO_MSG_Init, (const char *name, uint32_t queueBytes, uint32_t msgCount))               \
    X(KAVO_RelTimer, KAVO_CreateRelTimer, (KAVO_TimerCallback callback, uint32_t mode, uint32_t line,        \
                                           const char *file))                                                \
    X(int32_t, KAVO_StartRelTimer, (KAVO_RelTimer timer, uint32_t periodMs, uint64_t param))                 \
    X(int32_t, KAVO_StopRelTimer, (KAVO_RelTimer timer, KAVO_TimerDoneFn done, void *doneArg))               \
    X(int32_t, KAVO_FreeRelTimer, (KAVO_RelTimer timer))                                                     \
    /* The pause between the polls of the start and stop handshakes. */                                      \
    X(int32_t, KAVO_SleepMs, (uint32_t ms))                                                                  \
    /* Server discovery, HTTP transport, log upload, external media, player. */                              \
    X(void, RtcDomainQueryInit, (void *cfg))                                                                 \
    X(void, RtcDomainQueryUninit, (void))                                                                    \
    X(uint32_t, RtcPingInit, (void))                                                                         \
    X(uint32_t, RtcPingUninit, (void))                                                                       \
    X(uint32_t, RTC_HTTPTRANS_Init, (void))                                                                  \
    X(uint32_t, RTC_HTTPTRANS_Uninit, (void))                                                                \
    X(void, RTC_HTTPTRANS_SetGlobalProxyInfo, (const uint32_t *proxyType))                                   \
    X(uint32_t, RtcLogUploadInitNew, (void))                                                                 \
    X(void, RtcLogUpladUnInitNew, (void))                                                                    \
    X(void, RtcLogActiveUploadStashFolders, (void))                                                          \
    X(void, RtcLogCurrentUploadInit, (void))                                                                 \
    X(void, RtcLogUploadCurrentFolder, (void))                                                               \
    X(uint32_t, RtcExtMediaInit, (void))                                                                     \
    X(uint32_t, RtcExtMediaUnInit, (void))                                                                   \
    X(uint32_t, MediaPlayerOpenDefault, (void))                                                              \
    X(void, RtcServiceCloseMediaPlayers, (void))                                                             \
    /* Signalling adapter. */                                                                                \
    X(uint32_t, RtcAdapterInit, (void))                                                                      \
    X(uint32_t, RtcAdapterUnInit, (void))                                                                    \
    X(void, RtcAdapterRegisterNetWorkMsgNotify, (RtcAdapterNetWorkMsgNotifyFunc fn))                         \
    X(void, RtcAdapterRegisterTimerMsgNotify, (RtcAdapterTimerMsgNotifyFunc fn))                             \
    X(void, RtcAdapterRegisterServiceMsgNotiy, (RtcAdapterServiceMsgNotifyFunc fn))                          \
    X(void, RtcAdapterDealNetWorkToMainThreadMsg, (uint32_t msgType, uint32_t transLinkId, uint32_t eventKind, \
                                                   void *data, uint32_t length))                             \
    X(void, RtcAdapterDealNetWorkTimerToMainThreadMsg, (uint32_t value, uint32_t signalLinkId,               \
                                                        uint32_t timerKind))                                 \
    X(void, RtcAdapterSetSessionIdReconnect, (uint32_t signalLinkId, uint32_t enable))                       \
    X(uint32_t, RtcAdapterSetVideoTransport, (const char *name))                                            \
    X(uint32_t, RtcAdapterLoginOut, (uint32_t signalLinkId, int graceful))                                   \
    X(uint32_t, RtcAdapterAppData, (uint32_t signalLinkId, RtcAdaptContentParam *param))                     \
    /* Media control. */                                                                                     \
    X(uint32_t, MediaCtrlInit, (uint32_t enableVideo))                                                       \
    X(uint32_t, MediaCtrlUnInit, (void))                                                                     \
    X(void, MediaCtrlSetMediaNotifyForwardFunc, (MediaCtrlMediaNotifyForwardFunc func))                      \
    X(void, MediaCtrlSetServiceNotifyCallback, (MediaCtrlServiceNotifyFunc func))                            \
    X(void, MediaCtrlSetTraceCallbacks, (MediaCtrlCallTraceFunc callTrace, MediaCtrlEventTraceFunc eventTrace)) \
    X(uint32_t, MediaCtrlCopyNotifyData, (uint32_t eventType, const void *data, uint32_t length, void **copy)) \
    X(uint32_t, MediaCtrlMediaMsgProc, (uint32_t eventType, uint32_t value, void *payload, uint32_t length)) \
    X(void, MediaCtrlReleaseNotifyData, (uint32_t eventType, void *payload, uint32_t length))                 \
    X(void, MediaCtrlSetAudioScheme, (uint32_t scheme))                                                      \
    X(uint32_t, MediaCtrlSetConfig, (uint32_t cfgId, const void *value))                                     \
    X(uint32_t, MediaCtrlSetMaxDecodeFrame, (int32_t maxFrame))                                              \
    X(uint32_t, MediaCtrlAudioUpVqeEnable, (int32_t enable))                                                 \
    X(uint32_t, MediaCtrlAudioDownVqeEnable, (int32_t enable))                                               \
    X(uint32_t, MediaCtrlSetAudioUpVqeParam, (uint32_t paramIndex, int32_t value))                           \
    X(uint32_t, MediaCtrlSetAudioDownVqeParam, (uint32_t paramIndex, int32_t value))                         \
    X(uint32_t, MediaCtrlGetRecvPacketCount, (const char *roomId, uint32_t *audio, uint32_t *video,          \
                                              uint32_t *aux))                                                \
    X(uint32_t, RtcMediaGetStreamPktCount, (uint32_t streamType, RtcStreamPktNotifyInfo *info,               \
                                            const char *roomId, uint32_t side))                              \
    /* Statistics. */                                                                                        \
    X(uint32_t, rtcStatsInit, (void))                                                                        \
    X(uint32_t, rtcStatsUninit, (void))                                                                      \
    X(uint32_t, rtcStatsSetEnable, (uint32_t enable))                                                        \
    X(void, RtcServiceStatsResetGlobals, (void))                                                             \
    X(void, RtcServiceStatsClearDnsQueryTime, (void))                                                        \
    X(void, RtcServiceSetCriticalBeginTime, (uint64_t timeMs))                                               \
    X(void, RtcServiceSetCorpId, (const char *corpId))                                                       \
    X(uint32_t, RtcServiceSetBasicTrackInfo, (const void *info))                                             \
    X(void, RtcServiceSetNewNetworkReady, (uint32_t ready, const char *netType))                             \
    X(uint32_t, RtcServiceTrackAudioStreamTimeOut, (void))                                                   \
    X(uint32_t, RtcServiceStatsRscvPacket, (void))                                                           \
    X(uint32_t, RtcServiceStatsSendPacket, (void))                                                           \
    X(uint32_t, RtcTaviTrackRecvSignal, (uint32_t kind, const void *record))                                 \
    X(uint32_t, RtcServiceMediaDotdataDispatch, (uint32_t kind, void *data))                                 \
    X(uint32_t, RtcServiceTrackMediaException, (void *data))                                                 \
    X(uint32_t, RtcServiceTrackStartCapture, (void *data))                                                   \
    X(uint32_t, RtcServiceAudioStatNotify, (void *data))                                                     \
    X(uint32_t, RtcServiceVideoStatNotifyDisPatch, (void *data))                                             \
    X(uint32_t, RtcServiceDataStatNotify, (void *data))                                                      \
    X(uint32_t, RtcServiceTrackPushStreamMsg, (void *data))                                                  \
    X(uint32_t, RtcServiceTrackPullStreamVideoStats, (uint32_t kind, void *data))                            \
    X(uint32_t, RtcServiceTrackPullStreamAudio, (uint32_t kind, void *data))                                 \
    X(uint32_t, RtcServiceTrackPullStreamAuxStats, (uint32_t action, void *data))                           \
    X(uint32_t, RtcServiceTrackPullStreamAudioStats, (uint32_t audioMode, uint32_t action, const void *stream)) \
    /* Room session. */                                                                                      \
    X(uint32_t, RtcServiceSetNetProxyConfig, (const RtcNetProxyConfig *config))                              \
    X(uint32_t, RtcServiceNetworkInit, (void))                                                               \
    X(uint32_t, RtcServiceNetworkUnInit, (void))                                                             \
    X(uint32_t, RtcServiceSendPing, (void))                                                                  \
    X(uint32_t, RtcServiceJoinRoom, (const RtcJoinRoomInfo *joinInfo, uint32_t flag))                        \
    X(uint32_t, RtcServiceLeaveRoom, (uint32_t reason))                                                      \
    X(uint32_t, RtcServiceStopRejoinRetry, (void))                                                           \
    X(uint32_t, RtcServiceReJoinRoom, (void))                                                                \
    X(uint32_t, RtcServiceSetUserRole, (uint32_t role, const void *signature))                               \
    X(uint32_t, RtcServiceStartLocalPreview, (void))                                                         \
    X(uint32_t, RtcServiceStopLocalPreview, (void))                                                          \
    X(uint32_t, RtcServiceNetWorkChanged, (uint32_t networkType))                                            \
    X(uint32_t, RtcServiceRenewSignature, (const char *authorization, uint64_t ctime))                       \
    X(uint32_t, RtcServiceSignatureUpdateDeadline, (void))                                                   \
    X(uint32_t, RtcServiceReOpenCaptureForSuspendResume, (void))                                             \
    X(uint32_t, RtcServiceStartNetWorkTest, (const void *config))                                            \
    X(uint32_t, RtcServiceStopNetWorkTest, (void))                                                           \
    X(uint32_t, RtcServiceNetWorkTestTimeOut, (void))                                                        \
    X(uint32_t, RtcServiceNetWorkTestQualityTimeOut, (void))                                                 \
    X(uint32_t, RtcServicNetWorkDisonnectIgnoreTimeOut, (void))                                              \
    X(uint32_t, RtcServiceDisableRejoinRoom, (uint32_t disable))                                             \
    X(uint32_t, RtcSericeUserStatusRejoinTimeOut, (const void *record))                                      \
    X(uint32_t, RtcServiceOnStatsNotify, (void))                                                             \
    X(uint32_t, RtcServiceSetStatsInterval, (uint32_t intervalMs))                                           \
    X(uint32_t, RtcServiceStartRejoin, (uint32_t flag))                                                      \
    X(uint32_t, RtcServiceProConnClosed, (uint32_t kind, const RtcAdaptConnEventInfo *event))                \
    X(uint32_t, RtcServiceProcessRecvJoinRoomRsp, (RtcAdaptResponseParam *rsp))                              \
    X(uint32_t, RtcServiceProcessRecvRenegoRsp, (RtcAdaptResponseParam *rsp))                                \
    X(uint32_t, RtcServiceProcessRecvUserInfoRsp, (RtcAdaptResponseParam *rsp))                              \
    X(uint32_t, RtcServiceProcessRecvPingRsp, (void))                                                        \
    X(uint32_t, RtcServiceProcessRecvByeRsp, (void))                                                         \
    X(uint32_t, RtcServiceProcessRecvConfigNotify, (RtcAdaptNotifyConfigParam *config))                      \
    X(uint32_t, RtcServiceProcessRecvCommandLogUploadNotify, (RtcAdaptLogUploadNotifyParam *notify))         \
    X(uint32_t, RtcServiceProcessRtmpNotify, (RtcAdaptRtmpStateParam *notify))                               \
    X(uint32_t, RtcServiceProcessRtmpStateNotify, (uint32_t kind, void *record))                             \
    X(uint32_t, RtcServiceProcessRecvRoomCapacityNotify, (RtcAdaptRoomCapacityParam *notify))                \
    X(uint32_t, RtcServiceProcessJoinRequestTimeOut, (void))                                                 \
    X(uint32_t, RtcServiceProcessRenegoTimeOut, (void))                                                      \
    X(uint32_t, RtcServiceProcessAppDataTimeOut, (void))                                                     \
    X(uint32_t, RtcServiceRrocessByeTimeOut, (const char *requestId))                                        \
    X(uint32_t, RtcOnStatsSaveOnLoginOut, (uint32_t signalLinkId))                                           \
    X(uint32_t, RtcServiceMeetingStopRejoinRetry, (void))                                                    \
    X(void, RtcServiceRecvMediaPacketTimeoutFunc, (uint64_t param))                                          \
    X(void, RtcServiceSendMediaPacketTimeoutFunc, (uint64_t param))                                          \
    /* Subscriptions and media features: message handlers. */                                               \
    X(uint32_t, RtcServiceSetupLocalView, (void *msg))                                                       \
    X(uint32_t, RtcServiceSetupRemoteView, (void *msg))                                                      \
    X(uint32_t, RtcServiceStartRemoteStreamView, (void *msg, uint32_t subStream))                            \
    X(uint32_t, RtcServiceGetRemoteViewIndex, (void *msg))                                                   \
    X(uint32_t, RtcServiceSetupAllRemoteView, (void *msg))                                                   \
    X(uint32_t, RtcServiceSetupAllRemoteViewForBatch, (void *msg))                                           \
    X(uint32_t, RtcServiceStopRemoteStreamView, (const char *userId, uint32_t subStream))                    \
    X(uint32_t, RtcServiceSetRemoteRenderMode, (const char *userId, uint32_t kind, uint32_t value,           \
                                                uint32_t subStream))                                         \
    X(uint32_t, RtcServiceSetupRemoteAllViewRetryProcessFunc, (uint32_t retry))                              \
    X(uint32_t, RtcServiceWatchRetryTimeout, (void))                                                         \
    X(uint32_t, RtcServiceSwitchCamera, (const void *param))                                                 \
    X(uint32_t, RtcServiceSetSpeakerModel, (uint32_t mode))                                                  \
    X(uint32_t, RtcServiceSetDefaultSpeakerModel, (uint32_t mode))                                           \
    X(uint32_t, RtcServiceGetDeviceList, (void *msg))                                                        \
    X(uint32_t, RtcServiceSetDevice, (void *msg))                                                            \
    X(uint32_t, RtcServiceSetAudioVolume, (void *msg))                                                       \
    X(uint32_t, RtcServiceGetAudioVolume, (void *msg))                                                       \
    X(uint32_t, RtcServiceSetAudioMute, (void *msg))                                                         \
    X(uint32_t, RtcServiceGetAudioMute, (void *msg))                                                         \
    X(uint32_t, RtcServiceGetCurDevice, (void *msg))                                                         \
    X(uint32_t, RtcServiceSetRecordingVolumeScale, (void *msg))                                              \
    X(uint32_t, RtcServiceSetPlaybackVolumeScale, (void *msg))                                               \
    X(uint32_t, RtcServiceSetEnableAudioRouteManager, (uint32_t enable))                                     \
    X(uint32_t, RtcServiceEnableLocalVideo, (uint32_t enable))                                               \
    X(uint32_t, RtcServiceEnableLocalAudio, (uint32_t enable))                                               \
    X(uint32_t, RtcServiceSetVideoBrighten, (uint32_t enable))                                               \
    X(uint32_t, RtcServiceEnableVideoSuperResolution, (uint32_t enable))                                     \
    X(uint32_t, RtcServiceSetPerfenceSmooth, (uint32_t enable))                                              \
    X(uint32_t, RtcServiceSetLocalViewMirror, (uint32_t mirror))                                             \
    X(uint32_t, RtcServiceSetLocalViewDisplayMode, (uint32_t mode))                                          \
    X(uint32_t, RtcServiceSetVideoEncoderMirror, (uint32_t mirror))                                          \
    X(uint32_t, RtcServiceSetVideoEncoder, (uint32_t value, const void *records, uint32_t count))            \
    X(uint32_t, RtcServiceScreenShare, (uint32_t start))                                                     \
    X(uint32_t, RtcServiceSetShareSound, (uint32_t enable))                                                  \
    X(uint32_t, RtcServiceSetRawDataCallback, (const void *param))                                           \
    X(uint32_t, RtcServiceSetMediaProcessEnable, (const void *param))                                        \
    X(uint32_t, RtcServiceSetVolumeNotifyInterval, (uint32_t intervalMs))                                    \
    X(uint32_t, RtcServiceSetCaptureParam, (const void *param))                                              \
    X(uint32_t, RtcServiceSetDisplayParam, (const void *param))                                              \
    X(uint32_t, RtcServiceMuteLocalAudioStreamSyn, (void *msg))                                              \
    X(uint32_t, RtcServiceMuteLocalVideoStreamSyn, (void *msg))                                              \
    X(uint32_t, RtcServiceSetJoinerVideoMuteImage, (const char *path, uint32_t flag))                        \
    X(uint32_t, RtcServiceScreenShareTarget, (const void *target))                                           \
    X(uint32_t, RtcServiceSetSubStreamEnc, (const void *param))                                              \
    X(uint32_t, RtcServiceSetVideoBeauty, (uint32_t enable))                                                 \
    X(uint32_t, RtcServiceSetAudioTNR, (uint32_t enable))                                                    \
    X(uint32_t, RtcServiceEnableHowlingDetect, (uint32_t enable))                                            \
    X(uint32_t, RtcServiceSetVideoEncoderForDualStream, (void *msg))                                         \
    X(uint32_t, RtcServiceEnableEncryption, (uint32_t enable))                                               \
    X(uint32_t, RtcServiceSetExtEncryptionConfig, (const void *config))                                      \
    X(uint32_t, RtcServiceSetVideoEncodeResolutionMode, (uint32_t mode))                                     \
    X(uint32_t, RtcServiceEnableDefaultImage, (uint32_t enable))                                             \
    X(uint32_t, RtcServiceUnloadVideoSuperResolutionModel, (void))                                           \
    X(uint32_t, RtcServiceLoadVideoSuperResolutionModel, (const char *path, uint32_t value1, uint32_t value2)) \
    X(uint32_t, RtcServiceGetVideoSuperResolutionAbility, (void *msg))                                       \
    X(uint32_t, RtcServiceStartEchoTest, (uint32_t interval))                                                \
    X(uint32_t, RtcServiceStopEchoTest, (void))                                                              \
    X(uint32_t, RtcServiceLoadModel, (uint32_t type, const char *path))                                      \
    X(uint32_t, RtcServiceUnloadModel, (uint32_t type))                                                      \
    X(uint32_t, RtcServiceEnableModel, (uint32_t type, uint32_t enable))                                     \
    X(uint32_t, RtcServiceSetTopNVoice, (void *msg))                                                         \
    X(uint32_t, RtcServiceSetRemoteAudioMute, (const char *userId, uint32_t mute, uint32_t flag))            \
    X(uint32_t, RtcServiceSetAllRemoteAudioMute, (uint32_t mute))                                            \
    X(uint32_t, RtcServiceSetRemoteVideoMute, (const char *userId, uint32_t mute))                           \
    X(uint32_t, RtcServiceSetAllRemoteVideoMute, (uint32_t mute))                                            \
    X(uint32_t, RtcServiceSetDefaultRemoteStreamType, (uint32_t type))                                       \
    X(uint32_t, RtcServiceSetUserRemoteStreamType, (uint32_t type, const char *userId))                      \
    X(uint32_t, RtcServiceSetRemoteAudioMode, (uint32_t mode))                                               \
    X(uint32_t, RtcServiceStartAudioMixing, (const void *param))                                             \
    X(uint32_t, RtcServiceStartAudioFile, (const void *param))                                               \
    X(uint32_t, RtcServiceStopAudioMixing, (void))                                                           \
    X(uint32_t, RtcServiceStopAudioFile, (void))                                                             \
    X(uint32_t, RtcServicePauseAudioMixing, (void))                                                          \
    X(uint32_t, RtcServicePauseAudioFile, (void))                                                            \
    X(uint32_t, RtcServiceResumeAudioMixing, (void))                                                         \
    X(uint32_t, RtcServiceResumeAudioFile, (void))                                                           \
    X(uint32_t, RtcServicePlayMixingMyself, (uint32_t enable))                                               \
    X(uint32_t, RtcServiceMixingWithMicrophone, (uint32_t enable))                                           \
    X(uint32_t, RtcServiceAdjustAudioMixingVolume, (uint32_t volume))                                        \
    X(uint32_t, RtcServiceAdjustAudioMixingPlayoutVolume, (uint32_t volume))                                 \
    X(uint32_t, RtcServiceAdjustAudioMixingPublishVolume, (uint32_t volume))                                 \
    X(uint32_t, RtcServiceGetAudioMixingDuration, (void *msg))                                               \
    X(uint32_t, RtcServiceGetAudioMixingPosition, (void *msg))                                               \
    X(uint32_t, RtcServiceSetAudioMixingPosition, (uint64_t position))                                       \
    X(uint32_t, RtcServiceRegisterAudioMixingStateHandler, (void *handler))                                  \
    X(uint32_t, RtcServiceGetEffectsVolume, (void *msg))                                                     \
    X(uint32_t, RtcServiceSetEffectsVolume, (uint32_t volume))                                               \
    X(uint32_t, RtcServiceGetVolumeOfEffect, (uint32_t soundId, void *msg))                                  \
    X(uint32_t, RtcServiceSetVolumeOfEffect, (uint32_t soundId, uint32_t volume))                            \
    X(uint32_t, RtcServicePlayEffect, (const void *param))                                                   \
    X(uint32_t, RtcServiceStopEffect, (uint32_t soundId))                                                    \
    X(uint32_t, RtcServiceStopAllEffects, (void))                                                            \
    X(uint32_t, RtcServicePreloadEffect, (uint32_t soundId, const char *path))                               \
    X(uint32_t, RtcServiceUnloadEffect, (uint32_t soundId))                                                  \
    X(uint32_t, RtcServicePauseEffect, (uint32_t soundId))                                                   \
    X(uint32_t, RtcServicePauseAllEffects, (void))                                                           \
    X(uint32_t, RtcServiceResumeEffect, (uint32_t soundId))                                                  \
    X(uint32_t, RtcServiceResumeAllEffects, (void))                                                          \
    X(uint32_t, RtcServiceGetEffectCurrentPosition, (uint32_t soundId, void *msg))                           \
    X(uint32_t, RtcServiceSetEffectPosition, (uint32_t soundId, uint32_t positionMs))                        \
    X(uint32_t, RtcServiceGetEffectDuration, (const char *path, void *msg))                                  \
    X(uint32_t, RtcServiceStartRtmp, (const void *config))                                                   \
    X(uint32_t, RtcServiceUpdateRtmp, (const void *config))                                                  \
    X(uint32_t, RtcServiceStopRtmp, (const void *config))                                                    \
    X(uint32_t, RtcServiceClearDeviceInfo, (void))                                                           \
    X(uint32_t, RtcExtMediaFrameSetOutput, (const void *param))                                              \
    X(uint32_t, RtcExtMediaSetAudioCapture, (uint32_t enable, uint32_t sampleRate, uint32_t channels))       \
    X(uint32_t, RtcExtMediaSetVideoCapture, (uint32_t enable, uint32_t value))                               \
    X(uint32_t, RtcExtMediaSetDataCapture, (uint32_t enable, uint32_t value))                                \
    X(uint32_t, RtcExtMediaSetAudioConfig, (uint32_t config))                                                \
    /* Subscriptions and media features: events and received messages. */                                   \
    X(uint32_t, RtcServiceWatchResponseNotify, (void *data))                                                 \
    X(uint32_t, RtcServiceRecvVideoDecodeSuccess, (void *data))                                              \
    X(uint32_t, RtcServiceSendWatchMsg, (void *data))                                                        \
    X(uint32_t, RtcServiceDeviceStateChanged, (void *data))                                                  \
    X(uint32_t, RtcServiceAudioVolumeChanged, (void *data))                                                  \
    X(uint32_t, RtcServiceEarpieceModeChanged, (uint32_t value))                                             \
    X(uint32_t, RtcServiceMobileDeviceStateNotify, (uint32_t value))                                         \
    X(uint32_t, RtcServiceStartEncoderNotify, (void *data))                                                  \
    X(uint32_t, RtcServiceUserVolumeNotify, (void *data))                                                    \
    X(uint32_t, RtcServiceAudioDefaultDeviceChanged, (uint32_t value, void *data))                           \
    X(uint32_t, RtcServiceAudioFilePlayFin, (uint32_t value))                                                \
    X(uint32_t, RtcServiceHowlFlagNotify, (void *data))                                                      \
    X(uint32_t, RtcServiceVideoUpStreamsChange, (uint32_t value, void *data))                                \
    X(uint32_t, RtcServiceLocalAudioStateChanged, (void *data))                                              \
    X(uint32_t, RtcServiceLocalVideoStateChanged, (void *data))                                              \
    X(uint32_t, RtcServiceVoiceActivatedStreamIdChanged, (void *data))                                       \
    X(uint32_t, RtcServiceRenderSuccess, (void *data))                                                       \
    X(uint32_t, RtcServiceFirstRemoteAudioDecodedNotify, (uint64_t streamUid))                               \
    X(uint32_t, RtcServiceFirstLocalAudioFrameNotify, (uint32_t value))                                      \
    X(uint32_t, RtcServiceFirstLocalVideoFrameNotify, (uint32_t value))                                      \
    X(uint32_t, RtcServiceMediaConnStateChangeNotify, (uint32_t value, uint32_t firstWord))                  \
    X(uint32_t, RtcServiceVideoSizeChanged, (void *data))                                                    \
    X(uint32_t, RtcServiceSeiSendMsgSuccess, (void *data, uint32_t length))                                  \
    X(uint32_t, RtcServiceSEIRecvMsg, (void *data))                                                          \
    X(uint32_t, RtcServiceProcessRecvWatchStreamNotify, (RtcAdaptWatchParam *notify))                        \
    X(uint32_t, RtcServiceProcessNotifyStatus, (RtcAdaptNotifyStatusParam *notify))                          \
    X(uint32_t, RtcServiceProcessRecvStreamNotify, (RtcAdaptStreamNotifyParam *notify, uint32_t flag))       \
    X(uint32_t, RtcServiceProcessRecvAuxRsp, (RtcAdaptResponseParam *rsp))                                   \
    X(uint32_t, RtcServiceProcessRecvAppDataRsp, (RtcAdaptResponseParam *rsp))                               \
    X(uint32_t, RtcServiceProcessRecvWatchRsp, (RtcAdaptResponseParam *rsp))                                 \
    X(uint32_t, RtcServiceProcessRecvSubscribeRsp, (void *body, RtcAdaptResponseParam *rsp))                 \
    X(uint32_t, RtcServiceProcessAuxTimeOut, (void))                                                         \
    /* Service core handlers reached by the dispatch table. */                                               \
    X(uint32_t, RtcServiceProcessTransNotifyMsg, (uint32_t msgType, uint32_t linkId, uint32_t eventKind,     \
                                                  void *payload, uint32_t length))                           \
    X(uint32_t, RtcServiceProcessTransTimerMsg, (uint32_t value, uint32_t signalLinkId, uint32_t timerKind)) \
    X(uint32_t, RtcRoomConfigSetDefaultMuteAllRemoteAudio, (uint32_t enable))                                \
    X(uint32_t, RtcRoomConfigSetDefaultMuteAllRemoteVideo, (uint32_t enable))                                \
    X(uint32_t, RtcRoomConfigSetRemoteVideoAdjustResolution, (uint32_t enable))                              \
    X(uint32_t, RtcConfigSetDefaultMuteLocalVideo, (uint32_t enable))                                        \
    X(uint32_t, RtcServiceRecvMediaPacketCountTimeOut, (void))                                               \
    X(uint32_t, RtcServiceSendMediaPacketCount, (void))                                                      \
    X(int32_t, RtcServiceEnableStreamRecvPacketNotify, (uint32_t enable, uint32_t intervalMs))               \
    X(uint32_t, RtcServiceRecvStreamPktCountTimeOut, (void))                                                 \
    X(uint32_t, RtcServiceSessionIdReconnectDeadLineTimeOut, (void))                                         \
    X(uint32_t, RtcServiceSetParameters, (const char *text))                                                 \
    X(uint32_t, RtcServiceUpdateUserName, (const char *newName))

/* Notify tracing: the flat interface's functions, given by it when the
 * library is loaded (RtcServiceProvideOps); until then no notify is traced. */
#define RTC_SERVICE_OPS_FLAT_API(X)                                                                          \
    X(RtcJson *, RtcServiceMsgToJson, (void *msg))                                                           \
    X(void, NotifyTrace, (uint32_t notifyId, uint64_t startMs, uint64_t endMs, RtcJson *object))

#define RTC_SERVICE_OPS_LIST(X) RTC_SERVICE_OPS_OWN(X) RTC_SERVICE_OPS_FLAT_API(X)

/* Makes one row into one pointer member: X(int32_t, KAVO_SleepMs, (uint32_t ms)) becomes
   int32_t(*KAVO_SleepMs) (uint32_t ms);. The parentheses around *name are essential, since without
   them the star would join the result type and the row would declare a function returning int32_t
   * instead of a pointer to a function. params brings its own parentheses from the row and gets
   none here. A result that is itself a pointer works the same way: the row of RtcServiceMsgToJson
   gives RtcJson *(*RtcServiceMsgToJson) (void *msg);. The macro is undefined right after the
   struct, so it does not reach the files that include this header. */
#define RTC_SERVICE_OPS_FIELD(ret, name, params) ret(*name) params;
typedef struct RtcServiceOps {
    /* Fields come out in list order, from RtcConfigInit as the first to NotifyTrace as the last,
       since the FLAT_API rows follow the OWN rows. Adding, moving or removing a row therefore
       shifts the offsets of the fields behind it, and code that uses the struct has to be rebuilt
       along with rtc_service_ops.cpp. The block comments between the rows are gone before the
       macro expands and leave no trace in the struct. A field may share its function's name
       because members have a scope of their own: ops->KAVO_SleepMs is the table's entry, while
       plain KAVO_SleepMs is still the function. */
    RTC_SERVICE_OPS_LIST(RTC_SERVICE_OPS_FIELD)
} RtcServiceOps;
#undef RTC_SERVICE_OPS_FIELD

/* The table in force; never null. */
const RtcServiceOps *RtcServiceGetOps(void);
/* Installs a table (tests, while the service is down); null restores the
 * defaults, and a null entry falls back to its default. */
void RtcServiceSetOps(const RtcServiceOps *ops);
/* The defaults: every entry the function of its name. */
const RtcServiceOps *RtcServiceGetDefaultOps(void);
/* The defaults of an area above the service, given once when the library
 * is loaded: the non-null entries replace the stand-ins. */
void RtcServiceProvideOps(const RtcServiceOps *defaults);
/* Gives control_base's table of service calls the service's functions
 * (rtc_service_calls_made.cpp); called when the library is loaded. */
void RtcServiceProvideCalls(void);

/* The block must enclose the accessors above, because rtc_service_ops.cpp defines them inside
   extern "C" and the linkage of declaration and definition has to agree. RTC_OPS can stand
   outside, as a macro has no linkage. It yields the pointer and not a call, so the arguments
   follow in a second pair of parentheses: RTC_OPS(KAVO_SleepMs)(10U) becomes
   (RtcServiceGetOps()->KAVO_SleepMs)(10U). It tests neither the table nor the entry for null and
   relies on the table in force being complete. Since the table is fetched anew at each use, two
   uses in one function may meet different tables if one is installed in between. */
DODADA_EXTERN_C_END

/* Calls an entry of the table in force. */
#define RTC_OPS(name) (RtcServiceGetOps()->name)

#endif
