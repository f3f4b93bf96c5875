/* One synchronous HTTP request on the caller's thread, with the engine's
 * two time-out profiles: quick (1 s to connect, 1 s for the request) for
 * uploads that must not hold up a leave, plain (the transport's 5 s to
 * connect, 15 s for the request) otherwise. Used by the statistics upload
 * and the log upload's server requests. */
#ifndef DODADA_HTTP_RTC_HTTP_SYN_SEND_H
#define DODADA_HTTP_RTC_HTTP_SYN_SEND_H

#include <stdint.h>

#include "dodada/export.h"
#include "http/http_trans.h"

#define RTC_HTTP_QUICK_CONNECT_TIMEOUT_S 1U
#define RTC_HTTP_QUICK_REQUEST_TIMEOUT_S 1U
#define RTC_HTTP_PLAIN_REQUEST_TIMEOUT_S 15U

DODADA_EXTERN_C_BEGIN

/* Sends one request. proxy (the connection record) and tls may be null; a
 * null tls on an https URL verifies the server against the default trust.
 * On 0 a response arrived: *rspBody (when rspBody is not null) is a new
 * terminated buffer the caller frees with KAVO_MemFreeSetNull, *status the
 * HTTP status. Otherwise the transport's result (1 for bad arguments). */
uint32_t RtcHttpSynSend(const char *url, const char *body, uint32_t bodyLen, uint32_t method,
                        const RTC_HTTPTRANS_Header *headers, uint32_t headerCount,
                        const RTC_HTTPTRANS_ProxyInfo *proxy, const RTC_HTTPTRANS_TlsInfo *tls, uint32_t quick,
                        char **rspBody, uint32_t *status);

DODADA_EXTERN_C_END

#endif
