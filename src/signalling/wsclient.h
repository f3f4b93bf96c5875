/* WebSocket client links: up to ten client links to the signalling server,
 * all serviced by one client thread that owns the libwebsockets context.
 * Other threads create links, queue text and ask for shutdowns; the client
 * reports through the two hooks of each link's creation record. */
#ifndef DODADA_SIGNALLING_WSCLIENT_H
#define DODADA_SIGNALLING_WSCLIENT_H

#include <stdint.h>

#include "dodada/export.h"
#include "signalling/rtc_trans.h"

DODADA_EXTERN_C_BEGIN

#define WSCLIENT_MAX_LINKS 10U
#define WSCLIENT_LINK_ID_BASE 10000U
#define WSCLIENT_QUEUE_MSGS 1024
#define WSCLIENT_QUEUE_MSG_SIZE 8192U
#define WSCLIENT_RECV_BUF_INIT 4096U

/* Starts the client thread and waits (at most 5 s) for its context. */
uint32_t WSCLIENT_Init(void);
/* Stops the client thread (every link closes) and releases the table. */
uint32_t WSCLIENT_UnInit(void);
/* Starts one link from a creation record: 0 and its id, or 0xFFFFFFFF. */
uint32_t WSCLIENT_StartUp(const RtcTransCreateInfo *info, uint32_t *linkId);
/* Queues one message (text plus NUL, at most 8192 bytes): 0, 6 no such
 * link, 7 link closing, or a queue write error 0x20050028..0x20050066. */
uint32_t WSCLIENT_SendMsg(uint32_t linkId, const char *data, uint32_t len);
/* Hands a shutdown to the client thread: graceful sends what is queued
 * first. 0, or 1 when the client is not running. */
uint32_t WSCLIENT_ShutDown(uint32_t linkId, int32_t graceful);
/* HTTP proxy of the links started from now on: with the switch on, each
 * link reaches its server through an HTTP CONNECT tunnel of the proxy at
 * address and port (Basic proxy authorisation with the user name and
 * password when a user name is set); the server certificate of a wss link
 * is verified as without the proxy. With the switch off the settings are
 * dropped and links connect directly. 0, or 0xFFFFFFFF for a null record. */
uint32_t WSCLIENT_SetNetProxy(const RtcTransProxyParam *p);
/* CA certificates (PEM file) the server certificates of wss links are
 * verified against; null or empty: the system's trusted store. Applies
 * from the next WSCLIENT_Init; 0xFFFFFFFF while the client runs. */
uint32_t WSCLIENT_SetCaFile(const char *caFile);
/* Link slots free right now (a closed link's slot is free once the client
 * thread released it). For diagnostics and tests. */
uint32_t WSCLIENT_GetFreeLinkCount(void);

DODADA_EXTERN_C_END

#endif
