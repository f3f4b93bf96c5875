/* HTTP transport: the setters that fill a session control block with what a
 * request needs (default host, URL, method, header lines, body,
 * authentication, proxy with its password sealed, reverse proxy, DSCP, the
 * extra form field of an upload). */
#ifndef DODADA_HTTP_HTTP_REQUEST_H
#define DODADA_HTTP_HTTP_REQUEST_H

#include <stdint.h>

#include "dodada/export.h"
#include "http/http_session.h"

DODADA_EXTERN_C_BEGIN

typedef struct HTTP_AuthConfig {
    const char *user;
    const char *password;
} HTTP_AuthConfig;

typedef struct HTTP_Body {
    const uint8_t *pcbody;
    uint64_t ulBodyLen;
} HTTP_Body;

typedef struct HTTP_ProxyConfig {
    const char *address;
    uint32_t port;
    uint32_t authMode; /* 0 none, 1 Basic, 2 Digest, 3 either */
    const char *user;
    const char *password;
    uint32_t fromEnvironment; /* 1: the environment's proxy (the other members unused) */
} HTTP_ProxyConfig;

typedef struct HTTP_ReverseProxyConfig {
    const char *address;
    uint32_t port;
} HTTP_ReverseProxyConfig;

uint32_t HTTP_SessionCBDupHost(uint64_t handle, const char *host, uint32_t port);
uint32_t HTTP_SessionCBDupUrl(uint64_t handle, const char *url);
uint32_t HTTP_SessionCBSetMethod(uint64_t handle, const char *method);
uint32_t HTTP_SessionCBAddHead(uint64_t handle, const char *name, const char *value);
uint32_t HTTP_SessionCBDupBody(uint64_t handle, const HTTP_Body *body);
uint32_t HTTP_SessionCBDupAuth(uint64_t handle, uint32_t mode, const HTTP_AuthConfig *auth);
uint32_t HTTP_SessionCBDupProxy(uint64_t handle, const HTTP_ProxyConfig *proxy);
uint32_t HTTP_SessionCBDupReverseProxy(uint64_t handle, HTTP_ReverseProxyConfig proxy);
uint32_t HTTP_SessionCBSetQos(uint64_t handle, uint32_t qos);
uint32_t HTTP_SessionCBSetMultiPart(uint64_t handle, const char *name, const char *contents);

/* Internal: the full URL (scheme by TLS mode), the host part, a header line. */
uint32_t http_GetFullUrl(const HTTP_SessionCB *cb, const char *url, char **fullUrl);
uint32_t http_SetHostStr(HTTP_SessionCB *cb, const char *url);
char *http_GetHeadStr(const char *name, const char *value);

DODADA_EXTERN_C_END

#endif
