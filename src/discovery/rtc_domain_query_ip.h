/* One IPv4 address of the domain query's results, as text. */
#ifndef DODADA_DISCOVERY_RTC_DOMAIN_QUERY_IP_H
#define DODADA_DISCOVERY_RTC_DOMAIN_QUERY_IP_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

#define RTC_DOMAIN_QUERY_IP_LEN 129

typedef struct RtcDomainQueryIpInfo {
    char ip[RTC_DOMAIN_QUERY_IP_LEN]; /* NUL-terminated address text */
    int32_t valid;                    /* 1: holds an address, or was reached by a probe */
} RtcDomainQueryIpInfo;

DODADA_EXTERN_C_END

#endif
