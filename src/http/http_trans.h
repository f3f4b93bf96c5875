/* HTTP transport: start and stop, and the proxy type it uses. */
#ifndef DODADA_HTTP_HTTP_TRANS_H
#define DODADA_HTTP_HTTP_TRANS_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* 0 on success. */
uint32_t RTC_HTTPTRANS_Init(void);
uint32_t RTC_HTTPTRANS_Uninit(void);
/* proxyType: the proxy type word of the global configuration. */
void RTC_HTTPTRANS_SetGlobalProxyInfo(const uint32_t *proxyType);

DODADA_EXTERN_C_END

#endif
