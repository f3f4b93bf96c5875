/* The login record of a signalling connection: filled by the room session
 * for a join or a rejoin, copied whole by the signalling adapter into the
 * connection, read by the transport when it sets a WebSocket link up. */
#ifndef DODADA_SIGNALLING_RTC_ADAPT_LOGIN_H
#define DODADA_SIGNALLING_RTC_ADAPT_LOGIN_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

#define RTC_ADAPT_LOGIN_DOMAIN_LEN 129U
#define RTC_ADAPT_LOGIN_PATH_LEN 129U
#define RTC_ADAPT_LOGIN_PROTOCOL_LEN 129U
#define RTC_ADAPT_LOGIN_APPID_LEN 129U
#define RTC_ADAPT_LOGIN_ROOMID_LEN 65U
#define RTC_ADAPT_LOGIN_USERID_LEN 65U
#define RTC_ADAPT_LOGIN_USERNAME_LEN 1025U
#define RTC_ADAPT_LOGIN_TRACEID_LEN 65U
#define RTC_ADAPT_LOGIN_ACCESSNET_LEN 17U
#define RTC_ADAPT_LOGIN_ROMVERSION_LEN 33U
#define RTC_ADAPT_LOGIN_USERAGENT_LEN 65U
#define RTC_ADAPT_LOGIN_AUTH_LEN 1025U

typedef struct RtcAdaptLoginInfo {
    uint32_t port;                                   /* server port */
    uint32_t useSsl;                                 /* 0 "http"/"ws", 1 "https"/"wss" */
    char domain[RTC_ADAPT_LOGIN_DOMAIN_LEN];         /* empty: the service's WebSocket settings */
    char path[RTC_ADAPT_LOGIN_PATH_LEN];             /* request path and query */
    char protocol[RTC_ADAPT_LOGIN_PROTOCOL_LEN];     /* configured protocol text (not read here) */
    char appId[RTC_ADAPT_LOGIN_APPID_LEN];
    char roomId[RTC_ADAPT_LOGIN_ROOMID_LEN];
    char userId[RTC_ADAPT_LOGIN_USERID_LEN];
    char userName[RTC_ADAPT_LOGIN_USERNAME_LEN];     /* not read by signalling */
    char traceId[RTC_ADAPT_LOGIN_TRACEID_LEN];
    char accessNet[RTC_ADAPT_LOGIN_ACCESSNET_LEN];
    char romVersion[RTC_ADAPT_LOGIN_ROMVERSION_LEN];
    char userAgent[RTC_ADAPT_LOGIN_USERAGENT_LEN];
    char authorization[RTC_ADAPT_LOGIN_AUTH_LEN];    /* at most 1024 characters */
    const char *role;                                /* "anchor" or "audience"; static text */
    uint64_t ctime;                                  /* time value of the authorization */
    uint32_t bReconnect;                             /* 1 for a reconnection */
    uint32_t bRejoining;                             /* 1 while the room is rejoining */
    uint32_t bJoining;                               /* 1 while the first join is under way */
    uint32_t fastReConn;                             /* fast reconnections made */
    uint32_t bNetTest;                               /* 1 for a network-test join */
    void *joinQos;                                   /* the connection's join-quality timeline */
} RtcAdaptLoginInfo;

DODADA_EXTERN_C_END

#endif
