/* Everything the room session's join, keep-alive and leave call in the
 * subsystems around it that are reached here only (statistics and
 * tracking, log upload, path measurement, periodic statistics, media-state
 * signals, screen share, watching and subscription, rejoin, network test,
 * local preview), gathered in one table of function pointers. Production
 * code calls through the table; tests install recording fakes.
 * RTC_ROOM_NEIGHBOURS_LIST(X) names each entry once as X(result, name,
 * (parameters)); an entry's default is the function of that name. The
 * entries of the areas above the room (RTC_ROOM_NEIGHBOURS_STATS and
 * RTC_ROOM_NEIGHBOURS_FEATURES) are given by those areas when the library is
 * loaded (RtcRoomProvideNeighbours), so that the room never links them; until
 * then such an entry does nothing and returns 0. */
#ifndef DODADA_ROOM_RTC_ROOM_NEIGHBOURS_H
#define DODADA_ROOM_RTC_ROOM_NEIGHBOURS_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "support/rtc_json.h"

#define RTC_ROOM_NEIGHBOURS_OWN(X)                                                                              \
    /* Log upload. */                                                                                           \
    X(void, RtcLogCurrentUploadSetRoomIdUserId, (void))                                                         \
    X(void, RtcLogCurrentUploadSetServerDomain, (const char *domain))                                           \
    X(void, RtcLogUploadCurrentSetJoinRoomStatus, (uint32_t status))                                            \
    /* Path measurement of the room (the manager is kept in the room). */                                       \
    X(int32_t, RtcEntruckProtInit, (void))                                                                      \
    X(int32_t, RtcEntruckProtDestroy, (void *manager))                                                          \
    /* Periodic statistics. */                                                                                  \
    X(uint32_t, RtcServiceStartStatsTimer, (void))                                                              \
    X(uint32_t, RtcServiceStopOnStatsTimer, (void))                                                             \
    /* Remote users. */                                                                                     \
    X(uint32_t, RtcServiceGetUserInfo, (void))                                                                  \
    /* Rejoin. */                                                                                               \
    X(uint32_t, RtcSerivceRejoinSuccess, (void))                                                                \
    X(uint32_t, RtcServiceRejoinFailDeal, (void))                                                               \
    X(uint32_t, RtcServiceRejoinRspTimeOutDeal, (void))                                                         \
    X(uint32_t, RtcServiceStopRejoinWaitSignatureUpdate, (void))                                                \
    X(uint32_t, RtcServiceRejoinConnectOtherRoomTimeOutOrErrorDeal, (void))                                     \
    X(uint32_t, RtcServiceRestartRejoinTimer, (uint32_t periodMs))                                              \
    X(uint32_t, RtcServiceStopRejoinTimer, (void))                                                              \
    X(uint32_t, RtcServiceStopRejoinDeadLineTimer, (void))                                                      \
    X(uint32_t, RtcServiceStopSignatureUpdateTimer, (void))                                                     \
    /* Network test. */                                                                                         \
    X(uint32_t, RtcServiceNetWorkTestFailNotify, (uint32_t reason))                                             \
    X(uint32_t, RtcServicStopNetWorkDisonnectIgnoreTimer, (void))                                               \
    X(uint32_t, RtcServicStopNetWorktTestResultTimer, (void))                                                   \
    X(uint32_t, RtcServicStopNetWorktTestQualityTimer, (void))                                                  \
    /* Rejoin, role switch and network changes: DNS and media control's                                         \
     * renegotiation. */                                                                                        \
    X(uint32_t, RtcDomainDNSRefresh, (void))                                                                    \
    X(uint32_t, MediaCtrlLeaveRoomForReJoin, (const char *roomId, uint32_t unused))                             \
    X(void, MediaCtrlSetNetworkTestBitrate, (uint32_t uplink, uint32_t downlink))                               \
    X(uint32_t, MediaCtrlGetMediaCurrentDirection, (const char *roomId, uint32_t *direction))                   \
    X(uint32_t, MediaCtrlRenegoReq, (const char *roomId, uint32_t direction, char **upStreams))                 \
    X(uint32_t, MediaCtrlRenegoRsp, (const char *roomId, uint32_t direction, uint32_t changed,                  \
                                     const RtcJson *response, uint32_t success, uint32_t audioSending,          \
                                     uint32_t videoSending))                                                    \
    X(uint32_t, MediaCtrlRenegoRefreshLocalRender, (const char *roomId))                                        \
    /* Media control: push statistics, texture support, up-stream report,                                       \
     * local preview. */                                                                                        \
    X(uint32_t, MediaCtrlTrackPushStreamOnLeaveRoom, (const char *roomId))                                      \
    X(uint32_t, MediaCtrlSetTextureSupport, (const char *roomId))                                               \
    X(uint32_t, MediaCtrlGetUpstreamCapsJson, (const char *roomId))                                             \
    X(uint32_t, MediaCtrlStartLocalPreview, (const MediaCtrlDevice *device))                                    \
    X(uint32_t, MediaCtrlStopLocalPreview, (void))                                                              \
    X(uint32_t, MediaCtrlReOpenCapture, (const char *roomId))

/* Statistics and tracking, provided by statistics when the library is loaded. */
#define RTC_ROOM_NEIGHBOURS_STATS(X)                                                                            \
    X(uint32_t, RtcServiceTrackJoinRoom, (uint32_t code, const char *requestId, const char *text))              \
    X(uint32_t, RtcServiceTrackLeaveRoom, (uint32_t kind, const char *requestId))                               \
    X(uint32_t, RtcServiceTrackSignalChannel, (uint32_t kind, uint32_t state))                                  \
    X(uint32_t, RtcServiceTrackDeviceList, (void))                                                              \
    X(uint32_t, RtcServiceTrackDnsQuery, (void))                                                                \
    X(uint32_t, RtcServiceTrackTCPTLSEstablished, (void))                                                       \
    X(uint32_t, RtcServiceTrackMobileRoute, (uint32_t route))                                                   \
    X(uint32_t, RtcServiceTrackSwithCamera, (uint32_t captureIndex, uint32_t kind, uint32_t failed))            \
    X(uint32_t, RtcServiceGetLeaveRoomStat, (RtcNotifyLeaveRoomInfo *info))                                     \
    X(void, rtcStatsSetServerAddr, (const char *addr))                                                          \
    X(void, RtcServiceSetTcpTlsTime, (uint64_t startMs, uint64_t endMs))                                        \
    X(void, RtcServiceSetClientPublicAddr, (const char *addr))                                                  \
    X(void, RtcServiceSetLocalPublicAddrReady, (void))                                                          \
    X(void, RtcServiceStatsSetInRoom, (uint32_t inRoom))                                                        \
    X(uint32_t, RtcServiceStartAudioStreamStats, (void))                                                        \
    X(uint32_t, RtcServiceStopAudioStreamStats, (void))                                                         \
    X(uint32_t, RtcServiceSetUserAgent, (char *dst, uint32_t length))                                           \
    X(uint32_t, RtcServiceSetAccessNet, (char *dst, uint32_t length))                                           \
    X(uint32_t, RtcServiceSetRomVersion, (char *dst, uint32_t length))                                          \
    X(uint32_t, RtcServiceRefreshGoldenParamsDecoderTime, (void))                                               \
    X(uint32_t, RtcServiceTrackRoleChanged, (const char *requestId, uint32_t result))                           \
    X(uint32_t, RtcServiceOnStatsGetSysInfo, (RtcNotifyOnStatsInfo *info))

/* Media-state signals, background-music sharing, the audio route of the device
 * (0 speaker, 1 bluetooth, 2 receiver, 3 headset), screen share, watching and
 * audio subscription, provided by the media features when the library is loaded. */
#define RTC_ROOM_NEIGHBOURS_FEATURES(X)                                                                         \
    X(uint32_t, RtcServiceSendMediaStateSignal, (uint32_t mediaKind, uint32_t state))                           \
    X(uint32_t, RtcServiceNotifyShareSound, (const char *roomId, uint32_t on))                                  \
    X(uint32_t, RtcServiceGetMobileRoute, (uint32_t *route))                                                    \
    X(uint32_t, RtcServiceStartScreenShare, (void))                                                             \
    X(uint32_t, RtcServiceStopScreenShare, (void))                                                              \
    X(uint32_t, RtcServiceWatchAgain, (void))                                                                   \
    X(uint32_t, RtcServiceStopWatchRetryTimer, (void))                                                          \
    X(uint32_t, RtcServiceStopAudioThreePullStreamstats, (void))                                                \
    X(uint32_t, RtcServiceSetRemoteAudioForRejoin, (void))                                                      \
    X(uint32_t, RtcServiceWatchMyselfForNetWorkTest, (void))

#define RTC_ROOM_NEIGHBOURS_LIST(X) RTC_ROOM_NEIGHBOURS_OWN(X) RTC_ROOM_NEIGHBOURS_STATS(X) RTC_ROOM_NEIGHBOURS_FEATURES(X)

DODADA_EXTERN_C_BEGIN

#define RTC_ROOM_NEIGHBOURS_DECLARE(ret, name, params) ret name params;
RTC_ROOM_NEIGHBOURS_LIST(RTC_ROOM_NEIGHBOURS_DECLARE)
#undef RTC_ROOM_NEIGHBOURS_DECLARE

#define RTC_ROOM_NEIGHBOURS_FIELD(ret, name, params) ret(*name) params;
typedef struct RtcRoomNeighbours {
    RTC_ROOM_NEIGHBOURS_LIST(RTC_ROOM_NEIGHBOURS_FIELD)
} RtcRoomNeighbours;
#undef RTC_ROOM_NEIGHBOURS_FIELD

const RtcRoomNeighbours *RtcRoomGetNeighbours(void);
/* Installs a table; its null entries keep the default. Null restores the
 * defaults. Only while no room is being handled. */
void RtcRoomSetNeighbours(const RtcRoomNeighbours *neighbours);
/* The defaults of an area above the room, given once when the library is
 * loaded: the non-null entries replace the stand-ins. */
void RtcRoomProvideNeighbours(const RtcRoomNeighbours *defaults);

DODADA_EXTERN_C_END

#define RTC_ROOM_CALL(name) (RtcRoomGetNeighbours()->name)

#endif
