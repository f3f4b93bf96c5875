/* The network proxy settings the application gives; the service applies
 * them to the signalling links when it starts and again at every join or
 * rejoin of a room. */
#ifndef DODADA_RTC_NET_PROXY_CONFIG_H
#define DODADA_RTC_NET_PROXY_CONFIG_H

#include <stdint.h>

#include "dodada/export.h"

#define RTC_NET_PROXY_TEXT_LEN 65

DODADA_EXTERN_C_BEGIN

typedef struct RtcNetProxyConfig {
    uint32_t type;                        /* signalling links: 0 direct, any other value through the
                                           * HTTP proxy at addr:port (CONNECT tunnels) */
    char addr[RTC_NET_PROXY_TEXT_LEN];    /* host name or address, at most 64 characters */
    uint32_t port;
    char name[RTC_NET_PROXY_TEXT_LEN];    /* user name, at most 64 characters (empty: no
                                           * proxy authorisation; else Basic, name and
                                           * password at most 92 characters together) */
    char pwd[RTC_NET_PROXY_TEXT_LEN];     /* password, at most 64 characters; never logged */
} RtcNetProxyConfig;

DODADA_EXTERN_C_END

#endif
