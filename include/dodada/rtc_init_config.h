/* The initialisation record the application passes when it starts the
 * service. The caller zero-fills it and sets the members it uses. */
#ifndef DODADA_RTC_INIT_CONFIG_H
#define DODADA_RTC_INIT_CONFIG_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

typedef struct RtcInitConfig {
    const char *domain;      /* route-service key (at most 127 characters kept) */
    const char *cachePath;   /* route-service cache path (at most 225 characters kept) */
    const char *appId;       /* required, 1 to 128 characters */
    const char *countryCode; /* at most 32 characters kept */
    uint32_t areaCode;
} RtcInitConfig;

DODADA_EXTERN_C_END

#endif
