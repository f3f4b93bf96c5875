/* Shared state of the WebSocket client's modules: the link table, the
 * library context, the work hand-over to the client thread and the link
 * event handlers. Everything here except the table lookups, the hand-over
 * and the send queue is used on the client thread only. */
#ifndef DODADA_SIGNALLING_WSCLIENT_INTERNAL_H
#define DODADA_SIGNALLING_WSCLIENT_INTERNAL_H

#include <libwebsockets.h>
#include <stdint.h>

#include "discovery/rtc_domain_query_task.h"
#include "signalling/rtc_trans.h"
#include "signalling/wsclient.h"
#include "support/kavo_sync.h"

/* One link. */
typedef struct WsClientLinkInfo {
    uint32_t linkId;
    uint32_t inUse;             /* 1 while allocated */
    uint32_t bActived;          /* 1 once the handshake completed */
    struct lws *wsi;            /* null until connected, and after destruction */
    uint32_t queueId;           /* send queue "wsMsgQ-<id>" */
    char *recvBuff;             /* assembly buffer of the message being received */
    uint32_t capacity;
    uint32_t length;
    RtcTransRecvHook pFnRecvProcCB;
    RtcTransEventHook pFnEventCB;
    uint32_t bWait;             /* graceful shutdown asked: drain the queue, then close
                                 * (set under the slot's owner lock: senders read it) */
    uint64_t connectStartMs;
    uint64_t handshakeMs;
    uint32_t overSea;
    /* Kept (secrets included) while the handshake may be repeated after a
     * redirect; wiped once the link is established or released. */
    RtcTransCreateInfo createInfo;
    RtcDomainQueryTask dnsTask;
    uint32_t dnsCheckCount;
    lws_sorted_usec_list_t dnsTimer;
    uint32_t bReported;         /* event kind 1 reported: the id is dead for callers
                                 * (set under the slot's owner lock: senders read it) */
    uint32_t handshakes;        /* handshake header rounds made (more than one: redirected) */
    uint32_t bLibClosing;       /* the library is closing the connection already */
    uint32_t redirects;         /* redirects followed */
    uint32_t closeStatus;       /* nonzero: a received message was refused; the link
                                 * closes with this status from its next writable callback */
} WsClientLinkInfo;

typedef void (*WsClientWorkFn)(uint32_t linkId);

/* Library context; null while the client is not running. */
struct lws_context *WsClientContext(void);
/* The client protocol table and the client TLS context of the running
 * client, for the vhosts of proxied links. */
const struct lws_protocols *WsClientProtocols(void);
SSL_CTX *WsClientTlsContext(void);
/* Link of a live id (any state), or null. */
WsClientLinkInfo *WsClientGetLink(uint32_t linkId);
/* Link of an id whose close has not been reported yet, or null. */
WsClientLinkInfo *WsClientGetLiveLink(uint32_t linkId);
/* 1 when the connection wsi belongs to the link, else 0 (a link released,
 * or reused by a new link, owns none). A link in its connect call
 * (connecting) with no connection yet takes wsi as its own. Safe on any
 * thread while the slot changes hands on another. */
uint32_t WsClientLinkOwnsWsi(WsClientLinkInfo *link, struct lws *wsi, const WsClientLinkInfo *connecting);
/* Claims a free slot, or null. */
WsClientLinkInfo *WsClientAllocLink(void);
/* Releases a link, or asks the library to close its connection first (the
 * link is then released when the connection is destroyed). */
uint32_t WsClientDeleteLink(WsClientLinkInfo *link);
/* Releases every link still in use (after the context is gone). */
void WsClientFreeAllLinks(void);
/* Hands fn(linkId) to the client thread and wakes its loop: 0, or 1. */
uint32_t WsClientPost(WsClientWorkFn fn, uint32_t linkId);

/* Reports through the link's event hook. */
void WsClientReportClosed(WsClientLinkInfo *link, const RtcTransConnEventInfo *info);
void WsClientReportJoinQos(WsClientLinkInfo *link, const RtcTransJoinQosInfo *info);
void WsClientJoinState(WsClientLinkInfo *link, uint32_t state);
/* Reports the link failed with a reason and releases it. */
void WsClientFailLink(WsClientLinkInfo *link, uint32_t reason);

/* Connect steps (client thread). */
void WsClientAsyncDnsQuery(uint32_t linkId);
void WsClientAsyncDnsFinish(WsClientLinkInfo *link);

/* Protocol callback of the client protocol. */
int WsClientProtocolCallback(struct lws *wsi, enum lws_callback_reasons reason, void *user,
                             void *in, size_t len);

/* Link events (client thread). */
void WsClientAppendHandShakeHeader(WsClientLinkInfo *link, unsigned char **pos, size_t room);
void WsClientPreConnectionEstablish(WsClientLinkInfo *link, struct lws *wsi);
uint32_t WsClientIsOverSeaZone(struct lws *wsi);
void WsClientProcServerDate(struct lws *wsi);
/* Parses an HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT") to seconds since
 * 1970: 0, or 1 when the text is not such a GMT date. */
uint32_t WsClientParseHttpDate(const char *date, int64_t *seconds);
void WsClientConnectionEstablish(WsClientLinkInfo *link, struct lws *wsi);
void WsClientConnectionError(WsClientLinkInfo *link, struct lws *wsi, const char *errText);
void WsClientReceiveCloseFrame(WsClientLinkInfo *link, const unsigned char *in, size_t len);
int WsClientConnectionClose(WsClientLinkInfo *link, struct lws *wsi);
void WsClientHandleRedirect(WsClientLinkInfo *link, const char *address);
/* Receive callback of a link: always 0 (see RefuseReceive). */
int WsClientReceive(WsClientLinkInfo *link, struct lws *wsi, const void *in, size_t len);

/* Outcome of adding one received chunk to a link's message. */
typedef enum WsClientAssembly {
    WSCLIENT_ASSEMBLY_MORE = 0,    /* stored: the message goes on */
    WSCLIENT_ASSEMBLY_DONE = 1,    /* the message is whole: *text (release with KAVO_FREE) */
    WSCLIENT_ASSEMBLY_REFUSED = 2, /* not stored (*why says why); the message is dropped */
} WsClientAssembly;
/* Adds len bytes of a received frame to the link's message: first when they
 * start a message (what is left of an unfinished one is dropped), final
 * when they end it. A message longer than RTC_TRANS_MAX_RECV_LEN, or one
 * without memory, is refused. The assembly is empty after DONE and
 * REFUSED, and its buffer is back to WSCLIENT_RECV_BUF_INIT bytes when a
 * long message had grown it past 64 KiB. */
WsClientAssembly WsClientAssemble(WsClientLinkInfo *link, const void *in, size_t len, uint32_t first,
                                  uint32_t final, char **text, const char **why);
/* Marks the link whose connect call runs (null after the call). */
void WsClientConnectStarting(WsClientLinkInfo *link);
int WsClientWriteData(WsClientLinkInfo *link, struct lws *wsi);
/* Local address of a connected socket as text (IPv4-mapped addresses as
 * IPv4): 0, or 1. */
uint32_t WsClientLocalAddrText(int fd, char *out, uint32_t size);

/* How many 10 ms steps WSCLIENT_Init waits for the client thread's library
 * context; a client not up by then is stopped and joined, and the start
 * fails. WSCLIENT_START_WAIT_STEPS is the default (tests shorten it). */
#define WSCLIENT_START_WAIT_STEPS 500U
void WsClientSetStartWaitSteps(uint32_t steps);

/* The service hooks registered with the transport. */
const RtcTransServiceHooks *RtcTransGetServiceHooks(void);

#endif
