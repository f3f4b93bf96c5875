/* Room session: joining, leaving and rejoining rooms, the heartbeat, role
 * changes, network tests and the handling of the signalling server's
 * responses and notifications for the current room. Everything here runs on
 * the service main thread with the message's room current, except the timer
 * callbacks, which run on the timer task and only post a service message. */
#ifndef DODADA_ROOM_RTC_ROOM_SESSION_H
#define DODADA_ROOM_RTC_ROOM_SESSION_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_join_room_info.h"
#include "dodada/rtc_net_proxy_config.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_sig_parse.h"

DODADA_EXTERN_C_BEGIN

/* Applies the proxy settings to the signalling transport (before the
 * service starts). */
uint32_t RtcServiceSetNetProxyConfig(const RtcNetProxyConfig *config);
/* Applies the process-wide proxy settings as they are now (before a join
 * or rejoin logs in): a change the application made after the service
 * started reaches the links set up from then on. */
void RtcRoomApplyNetProxy(void);
/* Network module lock, made and destroyed with the service. */
uint32_t RtcServiceNetworkInit(void);
uint32_t RtcServiceNetworkUnInit(void);

/* Handlers of service messages. */
uint32_t RtcServiceSendPing(void);                                  /* 82 */
uint32_t RtcServiceJoinRoom(const RtcJoinRoomInfo *joinInfo, uint32_t flag); /* 83 */
uint32_t RtcServiceLeaveRoom(uint32_t reason);                      /* 84 */
uint32_t RtcServiceStopRejoinRetry(void);                           /* 93 */
uint32_t RtcServiceReJoinRoom(void);                                /* 94 */
/* 106 (no signature record) and 242 (the 1040-byte signature record). */
uint32_t RtcServiceSetUserRole(uint32_t role, const void *signature);
uint32_t RtcServiceStartLocalPreview(void);                         /* 108 */
uint32_t RtcServiceStopLocalPreview(void);                          /* 109 */
uint32_t RtcServiceNetWorkChanged(uint32_t networkType);            /* 110 */
uint32_t RtcServiceRenewSignature(const char *authorization, uint64_t ctime); /* 118 */
uint32_t RtcServiceSignatureUpdateDeadline(void);                   /* 119 */
uint32_t RtcServiceReOpenCaptureForSuspendResume(void);             /* 132 */
uint32_t RtcServiceStartNetWorkTest(const void *config);            /* 154, RtcNetworkTestConfig */
uint32_t RtcServiceStopNetWorkTest(void);                           /* 155 */
uint32_t RtcServiceNetWorkTestTimeOut(void);                        /* 156 */
uint32_t RtcServiceNetWorkTestQualityTimeOut(void);                 /* 162 */
uint32_t RtcServicNetWorkDisonnectIgnoreTimeOut(void);              /* 163 */
uint32_t RtcServiceDisableRejoinRoom(uint32_t disable);             /* 171 */
uint32_t RtcSericeUserStatusRejoinTimeOut(const void *record);      /* 179, 832 bytes */
uint32_t RtcServiceOnStatsNotify(void);                             /* 194 */
uint32_t RtcServiceSetStatsInterval(uint32_t intervalMs);           /* 234 */
uint32_t RtcServiceStartRejoin(uint32_t flag);                      /* 237 */

/* Signalling events of the current room. */
uint32_t RtcServiceProConnClosed(uint32_t kind, const RtcAdaptConnEventInfo *event);
uint32_t RtcServiceProcessRecvJoinRoomRsp(RtcAdaptResponseParam *rsp);
uint32_t RtcServiceProcessRecvRenegoRsp(RtcAdaptResponseParam *rsp);
uint32_t RtcServiceProcessRecvUserInfoRsp(RtcAdaptResponseParam *rsp);
uint32_t RtcServiceProcessRecvPingRsp(void);
uint32_t RtcServiceProcessRecvByeRsp(void);
uint32_t RtcServiceProcessRecvConfigNotify(RtcAdaptNotifyConfigParam *config);
uint32_t RtcServiceProcessRecvCommandLogUploadNotify(RtcAdaptLogUploadNotifyParam *notify);
uint32_t RtcServiceProcessRtmpNotify(RtcAdaptRtmpStateParam *notify);
/* kind: 73, 74 or 75 for START_PUBLISH, UPDATE_PUBLISH, STOP_PUBLISH. */
uint32_t RtcServiceProcessRtmpStateNotify(uint32_t kind, void *record);
uint32_t RtcServiceProcessRecvRoomCapacityNotify(RtcAdaptRoomCapacityParam *notify);
uint32_t RtcServiceProcessJoinRequestTimeOut(void);
uint32_t RtcServiceProcessRenegoTimeOut(void);
uint32_t RtcServiceProcessAppDataTimeOut(void);
uint32_t RtcServiceRrocessByeTimeOut(const char *requestId);

/* Saves the periodic statistics values when the link logs out. */
uint32_t RtcOnStatsSaveOnLoginOut(uint32_t signalLinkId);
/* Clears the rejoin control's retrying flag; 1 without rejoin control. */
uint32_t RtcServiceMeetingStopRejoinRetry(void);

/* Timer callbacks of the 5000 ms packet counters (parameter: the room
 * handle); they post messages 168 and 169. */
void RtcServiceRecvMediaPacketTimeoutFunc(uint64_t param);
void RtcServiceSendMediaPacketTimeoutFunc(uint64_t param);

DODADA_EXTERN_C_END

#endif
