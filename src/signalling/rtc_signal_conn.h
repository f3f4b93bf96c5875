/* Signalling connections: a table of 10 slots, each holding one login to the
 * signalling server, named by a signalLinkId that carries the slot and a
 * generation so that stale ids are recognised:
 *     signalLinkId = ((slot + 20000) << 16) | generation
 * 0 and stale ids name no connection.
 *
 * The table functions may be called from any thread and take the table
 * mutex while they scan or change the table. The fields of a connection
 * are used only on the service main thread. */
#ifndef DODADA_SIGNALLING_RTC_SIGNAL_CONN_H
#define DODADA_SIGNALLING_RTC_SIGNAL_CONN_H

#include <stddef.h>
#include <stdint.h>

#include "control_base/rtc_stats_report_records.h"
#include "dodada/export.h"
#include "signalling/rtc_adapt_login.h"
#include "signalling/rtc_adapt_notify_config.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_trans.h"
#include "support/kavo_timer.h"
#include "support/rtc_crypto.h"

DODADA_EXTERN_C_BEGIN

#define RTC_CONN_MAX_NUM 10U
#define RTC_CONN_SLOT_BASE 20000U
#define RTC_CONN_ADDR_LEN 129U
#define RTC_CONN_REQUEST_ID_LEN 129U

/* Connection states. */
#define RTC_CONN_STATE_LOGGED_OUT 0U
#define RTC_CONN_STATE_LOGGING_IN 1U
#define RTC_CONN_STATE_CONNECTED 2U
#define RTC_CONN_STATE_RECONNECTING 3U
#define RTC_CONN_STATE_FAST_RECONNECT 4U

/* Timer periods. */
#define RTC_CONN_SESSION_ID_CHECK_MS 3000U
#define RTC_CONN_LINK_CHECK_JOIN_MS 15000U
#define RTC_CONN_LINK_CHECK_MS 25000U
#define RTC_CONN_RETRY_SESSION_MS 50U
#define RTC_CONN_RETRY_FAILED_SETUP_MS 1000U
#define RTC_CONN_FAST_RECONNECT_BASE_MS 500U
#define RTC_CONN_FAST_RECONNECT_MAX 3U

/* Links of the circular pending-request list; a list head links to itself
 * when the list is empty. */
typedef struct RtcAdaptListLink {
    struct RtcAdaptListLink *next;
    struct RtcAdaptListLink *prev;
} RtcAdaptListLink;

/* One pending request (heap, zero-filled). */
typedef struct RtcAdaptRequestNode {
    int32_t count;       /* ticks seen so far */
    int32_t retryLeft;   /* resends still allowed */
    uint32_t kind;       /* RtcSignalMsgType */
    char requestId[RTC_CONN_REQUEST_ID_LEN];
    uint32_t bodyLen;    /* sent text with its terminator; retryable kinds only */
    char *body;          /* heap copy of the sent text; retryable kinds only */
    RtcAdaptListLink link;
} RtcAdaptRequestNode;

/* The connection record; zero-filled when its slot is taken. */
typedef struct RtcConnectInst {
    KAVO_RelTimer linkConnectCheckTimer;   /* one-shot */
    KAVO_RelTimer sessionIdCheckTimer;     /* one-shot, 3000 ms */
    KAVO_RelTimer checkRequestTimer;       /* repeating, 500 ms */
    uint32_t checkRequestStarted;
    KAVO_RelTimer connectRetryTimer;       /* one-shot */
    uint32_t connectRetryStarted;
    int32_t reconnectCount;                /* set-ups by the retry timer */
    uint32_t bNeedReconnect;               /* reconnection by session id allowed */
    RtcAdaptListLink requestList;          /* pending requests, oldest first */
    RtcCryptoParam crypto;                 /* the authorization, encrypted */
    RtcAdaptLoginInfo loginInfo;           /* login copy, authorization wiped */
    uint32_t state;                        /* RTC_CONN_STATE_* */
    char localAddr[RTC_CONN_ADDR_LEN];
    char connectedServerAddr[RTC_CONN_ADDR_LEN];
    uint64_t connectStartMs;
    uint64_t handshakeMs;
    uint32_t overSea;
    uint32_t transLinkId;                  /* 0 while there is no link */
    RtcJoinQosTimeline joinQos;
    uint64_t bytesSent;
    uint64_t bytesRecv;
} RtcConnectInst;

/* Pending-request list helpers. */
static inline void RtcAdaptListInit(RtcAdaptListLink *head)
{
    head->next = head;
    head->prev = head;
}
static inline int RtcAdaptListEmpty(const RtcAdaptListLink *head)
{
    return head->next == head;
}
static inline void RtcAdaptListAppend(RtcAdaptListLink *head, RtcAdaptListLink *link)
{
    link->prev = head->prev;
    link->next = head;
    head->prev->next = link;
    head->prev = link;
}
static inline void RtcAdaptListRemove(RtcAdaptListLink *link)
{
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->next = link;
    link->prev = link;
}
static inline RtcAdaptRequestNode *RtcAdaptRequestNodeOf(RtcAdaptListLink *link)
{
    return (RtcAdaptRequestNode *)(void *)((char *)link - offsetof(RtcAdaptRequestNode, link));
}
/* Frees one node (already unlinked) with its body. */
void RtcAdaptRequestNodeFree(RtcAdaptRequestNode *node);

/* Table functions (any thread). */
uint32_t RtcConnectInit(void);
void RtcConnectUnInit(void);
RtcConnectInst *RtcConnectAlloc(void);
void RtcConnectFree(uint32_t signalLinkId);
uint32_t RtcConnectGetSignalLinkId(const RtcConnectInst *conn);
RtcConnectInst *RtcConnectFindBySignalLinkId(uint32_t signalLinkId);
RtcConnectInst *RtcConnectFindByTransLinkId(uint32_t transLinkId);

/* Connection functions (main thread). */
uint32_t RtcAdapterSetUp(RtcConnectInst *conn, RtcAdaptLoginInfo *login);
void RtcConnEstablishPreDeal(uint32_t signalLinkId, const RtcTransConnEventInfo *event,
                             uint32_t length);
void RtcConnEstablishDeal(uint32_t category, uint32_t signalLinkId, uint32_t kind,
                          RtcAdaptNotifyConfigParam *record, uint32_t length);
void RtcConnCloseDeal(uint32_t signalLinkId, const RtcTransConnEventInfo *event,
                      uint32_t length);
void RtcConnJoinQosNotify(uint32_t signalLinkId, const RtcTransJoinQosInfo *info,
                          uint32_t length);
uint32_t RtcConnRetryTimerDeal(uint32_t signalLinkId);
uint32_t RtcReConnSessionIdTimerDeal(uint32_t signalLinkId);
uint32_t RtcReConnLinkConnectCheckTimerDeal(uint32_t signalLinkId);
/* Copies a transport event into an adapter event; 0 or 1. */
uint32_t RtcTrans2AdaptConnData(const RtcTransConnEventInfo *src, RtcAdaptConnEventInfo *dst);

/* Timer callbacks (timer task). */
void RtcConnRetryTimerCallBack(uint64_t param);
void RtcConnSessionIdTimerCallBack(uint64_t param);
void RtcConnLinkConnectCheckTimerCallBack(uint64_t param);

/* Timer control: 0, 1 when already started (start) or not started (stop),
 * or the timer service's error. */
uint32_t RtcServiceStartLinkConnectCheckTimer(RtcConnectInst *conn);
uint32_t RtcServiceStopLinkConnectCheckTimer(RtcConnectInst *conn);
uint32_t RtcServiceStartCheckSessionIdTimer(RtcConnectInst *conn);
uint32_t RtcServiceStopCheckSessionIdTimer(RtcConnectInst *conn);
uint32_t RtcAdapterStartConnectRetryTimer(RtcConnectInst *conn, uint32_t periodMs);
uint32_t RtcAdapterStopConnectRetryTimer(RtcConnectInst *conn);

uint32_t RtcConnSetProxy(const RtcTransProxyParam *proxy);

DODADA_EXTERN_C_END

#endif
