/* Signalling transport: the facade through which the signalling adapter
 * opens, uses and closes WebSocket links to the signalling server.
 *
 * Every event of a link reaches the single registered callback: received
 * text (message type 0) and link events (message type 1: established,
 * failed or closed, join progress). The callback runs on the WebSocket
 * client thread, without any transport lock held; the data pointer is valid
 * only during the call. */
#ifndef DODADA_SIGNALLING_RTC_TRANS_H
#define DODADA_SIGNALLING_RTC_TRANS_H

#include <stdint.h>

#include "dodada/export.h"
#include "signalling/rtc_adapt_login.h"

DODADA_EXTERN_C_BEGIN

/* Result codes. Queue errors of the runtime (0x20050028 to 0x20050066) are
 * passed through by RTC_TRANS_SendMsg. */
#define RTC_TRANS_OK 0U
#define RTC_TRANS_ERR 0xFFFFFFFFU
#define RTC_TRANS_ERR_NO_OPS 1U          /* shutdown: the client is not running */
#define RTC_TRANS_ERR_INVALID_LINK 3U    /* link id 0 */
#define RTC_TRANS_ERR_NO_LINK 6U         /* no live link with this id */
#define RTC_TRANS_ERR_LINK_CLOSING 7U    /* the link waits to be closed */

/* Largest message handed to RTC_TRANS_SendMsg, text plus its NUL. */
#define RTC_TRANS_MAX_SEND_LEN 8192U
/* Largest received message (text without NUL); a longer message closes the
 * link with an error. */
#define RTC_TRANS_MAX_RECV_LEN (1024U * 1024U)
/* Received texts waiting for the main thread (posted and not yet released),
 * all links together, hold at most this many bytes with their NULs; a text
 * that would pass it is dropped. Eight messages of the largest size. */
#define RTC_TRANS_MAX_RECV_PENDING (8ULL * RTC_TRANS_MAX_RECV_LEN)

/* Message types of the callback. */
#define RTC_TRANS_MSG_TEXT 0U   /* data: a cell holding a heap copy of the text */
#define RTC_TRANS_MSG_EVENT 1U  /* data: a record of the event kind */

/* Event kinds of message type 1. */
#define RTC_TRANS_EVENT_ESTABLISHED 0U  /* RtcTransConnEventInfo, reason 1 */
#define RTC_TRANS_EVENT_CLOSED 1U       /* RtcTransConnEventInfo; the link is gone */
#define RTC_TRANS_EVENT_JOIN_QOS 2U     /* RtcTransJoinQosInfo */

/* Reasons of RtcTransConnEventInfo. */
#define RTC_TRANS_REASON_ESTABLISHED 1U
#define RTC_TRANS_REASON_CLOSED 3U          /* close status 1000, or an established link closed */
#define RTC_TRANS_REASON_CONNECT_FAIL 4U    /* connect failed, unrecognised refusal, no address */
#define RTC_TRANS_REASON_SERVER_BUSY 6U     /* HTTP 503 */
#define RTC_TRANS_REASON_BAD_REQUEST 7U     /* HTTP 400 (subReason 5) */
#define RTC_TRANS_REASON_UNAUTHORIZED 10U   /* HTTP 401 (subReason 2) or 410 (subReason 0) */
#define RTC_TRANS_REASON_REGION 13U         /* HTTP 403 with the region-not-covered marker */
#define RTC_TRANS_REASON_CLOSE_CODE 14U     /* close status other than 1000 (closeCode) */

#define RTC_TRANS_SUBREASON_BAD_REQUEST 5U
#define RTC_TRANS_SUBREASON_UNAUTHORIZED 2U

/* Join-progress states reported with event kind 2. */
#define RTC_TRANS_JOIN_STATE_START 0U       /* the attempt opens */
#define RTC_TRANS_JOIN_STATE_LOOKUP 1U      /* the address lookup starts */
#define RTC_TRANS_JOIN_STATE_SOCKET 2U      /* the socket was created, the connect starts */
#define RTC_TRANS_JOIN_STATE_WSI 3U         /* the connection object was created */
#define RTC_TRANS_JOIN_STATE_HEADERS 4U     /* the handshake headers were added */
#define RTC_TRANS_JOIN_STATE_REDIRECT 5U    /* the handshake was redirected */
#define RTC_TRANS_JOIN_STATE_ESTABLISHED 6U /* the handshake completed */

/* Valid parts of RtcTransJoinQosInfo. */
#define RTC_TRANS_QOS_ELAPSED 0x1U
#define RTC_TRANS_QOS_STATE 0x2U
#define RTC_TRANS_QOS_ERROR 0x4U
#define RTC_TRANS_QOS_ADDRESS 0x8U
#define RTC_TRANS_QOS_REDIRECT 0x10U

#define RTC_TRANS_DOMAIN_LEN 129U
#define RTC_TRANS_PATH_LEN 2049U
#define RTC_TRANS_AUTH_LEN 1025U
#define RTC_TRANS_TRACEID_LEN 65U
#define RTC_TRANS_ROMVERSION_LEN 33U
#define RTC_TRANS_ACCESSNET_LEN 17U
#define RTC_TRANS_USERAGENT_LEN 65U
#define RTC_TRANS_APPID_LEN 129U
#define RTC_TRANS_ROOMID_LEN 65U
#define RTC_TRANS_USERID_LEN 65U
#define RTC_TRANS_CTIME_LEN 65U
#define RTC_TRANS_ADDR_LEN 129U
#define RTC_TRANS_DETAIL_LEN 513U
#define RTC_TRANS_ERRMSG_LEN 256U

/* The process-wide callback: message type, link id, event kind, data, size.
 * For received text a nonzero result means the message was not taken (the
 * transport frees the copy); otherwise the result is ignored. */
typedef int (*RtcTransNotifyFunc)(uint32_t msgType, uint32_t linkId, uint32_t eventKind,
                                  const void *data, uint32_t size);
/* Hooks through which a link reports to the facade. */
typedef void (*RtcTransRecvHook)(uint32_t linkId, const char *text);
typedef void (*RtcTransEventHook)(uint32_t linkId, uint32_t eventKind, const void *record,
                                  uint32_t size);

/* Creation record of one link. */
typedef struct RtcTransCreateInfo {
    uint32_t bReconnect;
    uint32_t bRejoining;
    uint32_t useSsl;                          /* 0 ws, 1 wss */
    uint32_t port;
    char domain[RTC_TRANS_DOMAIN_LEN];        /* host name or address text */
    char path[RTC_TRANS_PATH_LEN];            /* request path and query */
    char authorization[RTC_TRANS_AUTH_LEN];
    char traceId[RTC_TRANS_TRACEID_LEN];
    RtcTransRecvHook pFnRecvProcCB;
    RtcTransEventHook pFnEventCB;
    uint32_t fastReConn;                      /* 0 unless a fast reconnection */
    char romVersion[RTC_TRANS_ROMVERSION_LEN];
    char accessNet[RTC_TRANS_ACCESSNET_LEN];
    char userAgent[RTC_TRANS_USERAGENT_LEN];
    const char *role;                         /* not copied; must outlive the link */
    char appId[RTC_TRANS_APPID_LEN];
    char roomId[RTC_TRANS_ROOMID_LEN];
    char userId[RTC_TRANS_USERID_LEN];
    char ctime[RTC_TRANS_CTIME_LEN];          /* decimal text */
} RtcTransCreateInfo;

/* Link event record (event kinds 0 and 1). */
typedef struct RtcTransConnEventInfo {
    uint32_t reason;
    char localAddr[RTC_TRANS_ADDR_LEN];       /* local address of the link's socket */
    char serverAddr[RTC_TRANS_ADDR_LEN];      /* the server's address */
    char detail[RTC_TRANS_DETAIL_LEN];        /* left empty */
    uint64_t connectStartMs;
    uint64_t handshakeMs;
    uint32_t overSea;                         /* request URI holds "zone=oversea" */
    uint32_t closeCode;                       /* reason 14 only */
    uint32_t subReason;                       /* 5 for 400, 2 for 401 */
} RtcTransConnEventInfo;

/* Join-progress record (event kind 2). */
typedef struct RtcTransJoinQosInfo {
    uint32_t flags;                           /* RTC_TRANS_QOS_* */
    uint64_t elapsedMs;                       /* duration of the address lookup */
    uint64_t timeMs;                          /* when the record was made */
    uint32_t state;                           /* RTC_TRANS_JOIN_STATE_* */
    uint32_t rspCode;                         /* HTTP status of a refusal, 302 for a redirect */
    uint32_t errCode;                         /* the reason that goes with the error */
    char address[RTC_TRANS_ADDR_LEN];         /* resolved or (masked) redirect address */
    char errMsg[RTC_TRANS_ERRMSG_LEN];
} RtcTransJoinQosInfo;

/* Proxy settings of the service. */
typedef struct RtcTransProxyParam {
    uint32_t enable;
    char address[512];
    uint32_t port;
    char userName[256];
    char passWord[256];
} RtcTransProxyParam;

/* What the transport asks of the service and the statistics. Every member
 * may be null: without getWebsocketCfg no WebSocket settings are known,
 * without setTimeDiffServer the server clock difference is only logged,
 * without the join-quality members no timeline is kept. */
typedef struct RtcTransServiceHooks {
    /* domain, path and scheme of at most 119 characters each and the port
     * of the signalling WebSocket URL; 1 when configured, else 0. */
    int (*getWebsocketCfg)(char domain[120], char path[120], char scheme[120], int *port);
    /* client clock minus the server's date, in seconds */
    void (*setTimeDiffServer)(int64_t seconds);
    /* opens a join attempt on the timeline of the login; 0 or 0xFFFFFFFF */
    uint32_t (*joinQosInit)(void *timeline, uint32_t fastReConn);
    /* records a join-progress state at a millisecond time */
    void (*joinQosSetState)(void *timeline, uint32_t state, uint64_t timeMs);
} RtcTransServiceHooks;

/* Stores the single callback, replacing an earlier one. */
void RTC_TRANS_RegisterCallBack(RtcTransNotifyFunc fn);
/* Stores a copy of the hooks (null clears them). */
void RTC_TRANS_RegisterServiceHooks(const RtcTransServiceHooks *hooks);
/* Starts the WebSocket client thread: 0, or 0xFFFFFFFF. */
uint32_t RTC_TRANS_Init(void);
/* Stops the client thread, closing every link: 0, or 0xFFFFFFFF. */
uint32_t RTC_TRANS_Uinit(void);
/* Starts one link for the login; 0 and the new id, or 0xFFFFFFFF. */
uint32_t RTC_TRANS_SetUp(uint32_t *linkId, RtcAdaptLoginInfo *login);
/* Queues one text message; len counts the text and its NUL (at most 8192). */
uint32_t RTC_TRANS_SendMsg(uint32_t linkId, const char *data, uint32_t len);
/* Closes a link: graceful != 0 sends what is queued first. */
uint32_t RTC_TRANS_ShutDown(uint32_t linkId, int32_t graceful);
/* Proxy settings of the links set up from now on (WSCLIENT_SetNetProxy):
 * with enable != 0 they go through the HTTP proxy at address and port
 * (address at most 511 characters, user name and password at most 255);
 * with enable 0 they connect directly. 0, or 0xFFFFFFFF for a null
 * record. */
uint32_t RTC_TRANS_SetProxy(const RtcTransProxyParam *proxy);
/* Server certificate check of wss links: the certificate chain and the host
 * name are always verified, against the system's trusted certificates, or
 * against the CA certificates of caFile (PEM) when one is given (null or
 * empty: the system store). Takes effect at the next RTC_TRANS_Init;
 * 0xFFFFFFFF while the client runs or for a path of 4096 characters or more. */
uint32_t RTC_TRANS_SetTlsCaFile(const char *caFile);
/* 1 when the login is joining or rejoining with a fast-reconnection count. */
uint32_t RTC_TRANS_IsFastReconnect(const RtcAdaptLoginInfo *login);
/* The local address of the most recently established link, in a new
 * zero-filled 129-byte buffer the caller frees with KAVO_MemFree (empty
 * before any link); null without memory. */
char *RTC_TRANS_GetLocalIp(void);
/* Stores the local address text (at most 45 characters): 0, or 1. */
uint32_t RTC_TRANS_SetLocalIp(const char *ip);

/* The link hooks of the facade. */
void RTC_TRANS_RecvDataCallBack(uint32_t linkId, const char *text);

/* Received texts on their way to the main thread. The copy is counted among
 * the pending bytes until released: null when it would take them past
 * RTC_TRANS_MAX_RECV_PENDING (the text is dropped, with a warning every
 * hundredth time) or without memory. Whoever ends up holding a copy (the
 * adapter once parsed, the service for a dropped message) releases it with
 * RTC_TRANS_ReleaseRecvText, from any thread; null is ignored. */
char *RTC_TRANS_CopyRecvText(const char *text);
void RTC_TRANS_ReleaseRecvText(char *text);
/* Bytes of the copies not yet released; texts dropped for the bound since
 * the process started. */
uint64_t RTC_TRANS_RecvPendingBytes(void);
uint64_t RTC_TRANS_RecvDroppedTexts(void);
void RTC_TRANS_ConnEventCallBack(uint32_t linkId, uint32_t eventKind, const void *record,
                                 uint32_t size);

DODADA_EXTERN_C_END

#endif
