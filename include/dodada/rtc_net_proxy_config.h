/* The network proxy settings the application gives; the service applies
 * them to the signalling transport when it starts. */
#ifndef DODADA_RTC_NET_PROXY_CONFIG_H
#define DODADA_RTC_NET_PROXY_CONFIG_H

#include <stdint.h>

#include "dodada/export.h"

#define RTC_NET_PROXY_TEXT_LEN 65

DODADA_EXTERN_C_BEGIN

typedef struct RtcNetProxyConfig {
    uint32_t type;                        /* proxy type */
    char addr[RTC_NET_PROXY_TEXT_LEN];    /* at most 64 characters */
    uint32_t port;
    char name[RTC_NET_PROXY_TEXT_LEN];    /* user name, at most 64 characters */
    char pwd[RTC_NET_PROXY_TEXT_LEN];     /* password, at most 64 characters */
} RtcNetProxyConfig;

DODADA_EXTERN_C_END

#endif
