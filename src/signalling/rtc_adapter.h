/* Signalling adapter: the functions through which the room service talks to
 * the signalling server. It logs a user in over a signalling connection and
 * out again, sends every request, and hands transport events and timer
 * expiries over to the service main thread.
 *
 * Threads. The service main thread calls every entry point except
 * RtcAdapterTransCallBack (WebSocket client thread) and the timer callbacks
 * (timer task); those only forward their arguments to a callback registered
 * by the service, which posts service message 79 (transport event) or 80
 * (timer expiry) to the main thread. The main thread then calls
 * RtcAdapterDealNetWorkToMainThreadMsg or
 * RtcAdapterDealNetWorkTimerToMainThreadMsg, so every change of a
 * connection's state happens on the main thread.
 *
 * Results are u32: 0 success, 1 general failure; a few entries give 3 (bad
 * argument), 5 (no text built) or 6 (no connection) as stated. */
#ifndef DODADA_SIGNALLING_RTC_ADAPTER_H
#define DODADA_SIGNALLING_RTC_ADAPTER_H

#include <stdint.h>

#include "control_base/rtc_service_event_record.h"
#include "dodada/export.h"
#include "signalling/rtc_adapt_login.h"
#include "signalling/rtc_signal_msg_type.h"
#include "signalling/rtc_trans.h"

DODADA_EXTERN_C_BEGIN

/* Request records and inputs defined by the message builders and by media
 * control; the adapter only passes them on. */
typedef struct RtcAdaptJoinParam RtcAdaptJoinParam;
typedef struct RtcAdaptReNegoParam RtcAdaptReNegoParam;
typedef struct RtcAdaptContentParam RtcAdaptContentParam;
typedef struct RtcAdaptWatchParam RtcAdaptWatchParam;
typedef struct RtcAdaptResponseParam RtcAdaptResponseParam;
typedef struct RtcAdaptAudioPolicyParam RtcAdaptAudioPolicyParam;
typedef struct RtcAdaptVideoStreamInfo RtcAdaptVideoStreamInfo;
typedef struct RtcAdaptAudioStreamInfo RtcAdaptAudioStreamInfo;
typedef struct RTCRtmpConfig RTCRtmpConfig;
typedef struct MediaCtrlCbBlock MediaCtrlCbBlock;

/* Categories of the service-message callback. */
#define RTC_ADAPT_CATEGORY_LINK 1U    /* link event: RtcAdaptConnEventInfo */
#define RTC_ADAPT_CATEGORY_RECV 2U    /* received message: kind and parsed record */
#define RTC_ADAPT_CATEGORY_TIMEOUT 4U /* request time-out: kind and request id text */

/* Kinds of category 1. */
#define RTC_ADAPT_LINK_KIND_EVENT 0U  /* the link failed, closed or could not be restored */
#define RTC_ADAPT_LINK_KIND_REJOIN 5U /* the connection cannot reconnect: rejoin */

/* Reasons of RtcAdaptConnEventInfo as the room service receives them. */
#define RTC_ADAPT_REASON_CLOSED 3U          /* established link closed, or network changed */
#define RTC_ADAPT_REASON_CONNECT_FAIL 4U    /* link could not be made or was closed */
#define RTC_ADAPT_REASON_RECONNECT_LOST 5U  /* link lost while reconnecting */
#define RTC_ADAPT_REASON_SERVER_BUSY 6U     /* HTTP 503 */
#define RTC_ADAPT_REASON_BAD_REQUEST 7U     /* HTTP 400 */
#define RTC_ADAPT_REASON_NEED_REJOIN 8U     /* with kind 5 */
#define RTC_ADAPT_REASON_UNAUTHORIZED 10U   /* HTTP 401 or 410; sub-reason */
#define RTC_ADAPT_REASON_SESSION_TIMEOUT 11U /* no NOTIFY_CONFIG within 3000 ms */
#define RTC_ADAPT_REASON_REGION 13U         /* region not covered */
#define RTC_ADAPT_REASON_CLOSE_CODE 14U     /* server closed with a status other than 1000 */

/* Signalling timer kinds (third value of the timer-message callback). */
typedef enum RtcSignalTimerType {
    RTC_SIGNAL_TIMER_CHECK_REQUEST = 1000,
    RTC_SIGNAL_TIMER_CONNECT_RETRY = 1001,
    RTC_SIGNAL_TIMER_SESSION_ID_CHECK = 1003,
    RTC_SIGNAL_TIMER_LINK_CONNECT_CHECK = 1004
} RtcSignalTimerType;

/* First value of every timer-message callback call. */
#define RTC_SIGNAL_TIMER_MSG_VALUE 3U

/* Link event record given to the room service with category 1; the same
 * fields in the same order as the transport's RtcTransConnEventInfo. */
typedef struct RtcAdaptConnEventInfo {
    uint32_t reason;
    char localAddr[RTC_TRANS_ADDR_LEN];
    char serverAddr[RTC_TRANS_ADDR_LEN];
    char detail[RTC_TRANS_DETAIL_LEN];
    uint64_t connectStartMs;
    uint64_t handshakeMs;
    uint32_t overSea;
    uint32_t closeCode;
    uint32_t subReason;
} RtcAdaptConnEventInfo;

/* Media kinds and statuses of a CHANGE_STREAM_STATUS request. */
#define RTC_ADAPT_MEDIA_SHARED_SOUND 1U
#define RTC_ADAPT_MEDIA_AUDIO 2U
#define RTC_ADAPT_MEDIA_VIDEO 3U
#define RTC_ADAPT_MEDIA_AUX 4U
#define RTC_ADAPT_MEDIA_STATUS_ON 1U
#define RTC_ADAPT_MEDIA_STATUS_OFF 2U

/* Request record of RtcAdapterMediaStatus (head kind 12). */
typedef struct RtcAdaptMediaStatusParam {
    RtcServiceEventParam head;
    uint32_t mediaType;    /* RTC_ADAPT_MEDIA_* */
    uint32_t mediaStatus;  /* 1 on, 2 off */
    uint32_t streamStatus; /* 1 on, 2 off; audio only */
} RtcAdaptMediaStatusParam;

/* Callbacks registered by the service; only the network-message
 * callback's result is used. */
/* Main thread: link event (1), received message (2), request time-out (4). */
typedef uint32_t (*RtcAdapterServiceMsgNotifyFunc)(uint32_t category, uint32_t signalLinkId,
                                                   uint32_t kind, const void *data,
                                                   uint32_t length);
/* Timer task: (3, signalLinkId, timer kind). */
typedef uint32_t (*RtcAdapterTimerMsgNotifyFunc)(uint32_t value, uint32_t signalLinkId,
                                                 uint32_t timerKind);
/* WebSocket client thread: the transport's five values unchanged; nonzero
 * when the message could not be posted. */
typedef uint32_t (*RtcAdapterNetWorkMsgNotifyFunc)(uint32_t msgType, uint32_t transLinkId,
                                                   uint32_t eventKind, const void *data,
                                                   uint32_t length);

/* Set-up and callbacks. */
uint32_t RtcAdapterInit(void);
uint32_t RtcAdapterUnInit(void);
void RtcAdapterRegisterServiceMsgNotiy(RtcAdapterServiceMsgNotifyFunc fn);
void RtcAdapterRegisterTimerMsgNotify(RtcAdapterTimerMsgNotifyFunc fn);
/* Also registers RtcAdapterTransCallBack with the transport. */
void RtcAdapterRegisterNetWorkMsgNotify(RtcAdapterNetWorkMsgNotifyFunc fn);
/* The transport's callback: forwards to the network-message callback; 0
 * when it took the message, 1 when it refused it or there is none (the
 * transport then frees the text it handed over). */
int RtcAdapterTransCallBack(uint32_t msgType, uint32_t transLinkId, uint32_t eventKind,
                            const void *data, uint32_t size);
/* The registered callbacks (null before registration). */
RtcAdapterServiceMsgNotifyFunc RtcAdapterGetServiceMsgNotify(void);
RtcAdapterTimerMsgNotifyFunc RtcAdapterGetTimerMsgNotify(void);

/* Login: opens a connection for the record and writes its id; 0 or 1.
 * An authorization that cannot be kept encrypted (longer than 513
 * characters) fails the login. */
uint32_t RtcAdapterLogin(RtcAdaptLoginInfo *login, uint32_t *signalLinkId);
/* Closes and releases the connection; 0, also for an unknown id. */
uint32_t RtcAdapterLoginOut(uint32_t signalLinkId, int graceful);

/* Senders: build the text of the request, send it and queue it for its
 * response. The two tracing ids of the head are written. */
uint32_t RtcAdapterJoin(uint32_t signalLinkId, RtcAdaptJoinParam *param);
uint32_t RtcAdapterReNego(uint32_t signalLinkId, RtcAdaptReNegoParam *param);
uint32_t RtcAdapterUpdate(uint32_t signalLinkId, RtcServiceEventParam *param);
uint32_t RtcAdapterBye(uint32_t signalLinkId, RtcServiceEventParam *param);
uint32_t RtcAdapterResponse(uint32_t signalLinkId, RtcAdaptResponseParam *param);
uint32_t RtcAdapterAppData(uint32_t signalLinkId, RtcAdaptContentParam *param);
uint32_t RtcAdapterGetUserInfo(uint32_t signalLinkId, RtcServiceEventParam *param);
uint32_t RtcAdapteAux(uint32_t signalLinkId, RtcAdaptContentParam *param);
uint32_t RtcAdapterAppSet(uint32_t signalLinkId, RtcAdaptContentParam *param);
/* 3 null record, 6 unknown connection, 5 no text. */
uint32_t RtcAdapterWatch(uint32_t signalLinkId, RtcAdaptWatchParam *param);
uint32_t RtcAdapterBatchWatch(uint32_t signalLinkId, RtcAdaptWatchParam *param,
                              const char *streams);
uint32_t RtcAdapterMediaStatus(uint32_t signalLinkId, RtcAdaptMediaStatusParam *param,
                               const MediaCtrlCbBlock *block);
uint32_t RtcAdapterExitRoom(uint32_t signalLinkId, RtcServiceEventParam *param);
uint32_t RtcAdapterAudioPolicy(uint32_t signalLinkId, RtcAdaptAudioPolicyParam *param);
uint32_t RtcAdapterStartRtmp(uint32_t signalLinkId, const MediaCtrlCbBlock *block,
                             RtcServiceEventParam *head, const RTCRtmpConfig *config);
uint32_t RtcAdapterUpdateRtmp(uint32_t signalLinkId, const MediaCtrlCbBlock *block,
                              RtcServiceEventParam *head, const RTCRtmpConfig *config);
uint32_t RtcAdapterStopRtmp(uint32_t signalLinkId, RtcServiceEventParam *head,
                            const RTCRtmpConfig *config);

/* Main-thread handlers of service messages 79 and 80. For a received text
 * (message type 0) data is the pointer-sized cell holding the heap text,
 * which is released here. */
void RtcAdapterDealNetWorkToMainThreadMsg(uint32_t msgType, uint32_t transLinkId,
                                          uint32_t eventKind, void *data, uint32_t length);
void RtcAdapterDealNetWorkTimerToMainThreadMsg(uint32_t value, uint32_t signalLinkId,
                                               uint32_t timerKind);

/* Link control. */
/* Device network changed; 1 for an unknown id, else 0. */
uint32_t RtcAdaptNetWorkChanged(uint32_t signalLinkId, uint32_t closed);
/* Drops the link and reconnects after 50 ms; 1 for an unknown id, else 0. */
uint32_t RtcAdapterHeartBeatTimeOutReconnect(uint32_t signalLinkId);
void RtcAdapterSetSessionIdReconnect(uint32_t signalLinkId, uint32_t enable);
void RtcAdapterClearJoiningFlag(uint32_t signalLinkId);
void RtcAdapterClearRejoiningFlag(uint32_t signalLinkId);

/* Queries and utilities. */
/* Address of the server the link connected to; 3 bad buffer, 1 unknown id
 * or copy failure, 0. */
uint32_t RtcAdapterGetRemoteSignalAddr(uint32_t signalLinkId, char *buffer, uint32_t size);
/* New 129-byte text the caller frees with KAVO_MemFree, or null. */
char *RtcAdapterGetLocalIp(void);
uint32_t RtcAdapterFilterAddress(const char *text, char *buffer, uint32_t size);
uint32_t RtcAdapterSetProxy(const RtcTransProxyParam *proxy);
/* Sent and received byte counters; 1 for an unknown id. */
uint32_t RtcConnGetSignalStatsBytes(uint32_t signalLinkId, uint64_t *sent, uint64_t *received);

DODADA_EXTERN_C_END

#endif
