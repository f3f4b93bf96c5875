/* HTTP transport: TLS modes, certificates and the SSL-context callbacks.
 *
 * Modes: 0 plain HTTP; 1 TLS verified against the default trust; 2 verified
 * against the handle's CA path (or the external verifier with system trust
 * switched on); 3 as 1 with a client certificate; 4 as 2 with a client
 * certificate. The default trust is the system's CA bundle unless a CA file
 * or an OpenSSL hashed CA folder is set process-wide. */
#ifndef DODADA_HTTP_HTTP_TLS_H
#define DODADA_HTTP_HTTP_TLS_H

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <stdint.h>

#include "dodada/export.h"
#include "http/http_session.h"

DODADA_EXTERN_C_BEGIN

typedef struct HTTP_TlsConfig {
    const char *caCertPath;     /* PEM file (path holds ".pem"/".PEM") or folder of PEM files */
    const char *clientCertPath;
    const char *clientCertType; /* "PEM" */
    const char *clientKeyPath;
    const char *clientKeyType;  /* "PEM" */
    const char *keyPassword;    /* may be null */
    uint32_t verifyServer;      /* 1: also check the host name in modes 2 and 4 */
    const char *cipherList;     /* may be null */
} HTTP_TlsConfig;

/* Default cipher list: forward-secret AES-GCM suites first. */
#define HTTP_DEFAULT_CIPHER_LIST                                                      \
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"                      \
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:AES128-SHA256:AES256-SHA256"

#define HTTP_SIGALGS_LIST                                                              \
    "RSA+SHA512:DSA+SHA512:ECDSA+SHA512:RSA+SHA384:DSA+SHA384:ECDSA+SHA384:RSA+SHA256:" \
    "DSA+SHA256:ECDSA+SHA256:RSA+SHA224:DSA+SHA224:ECDSA+SHA224:RSA+SHA1:DSA+SHA1:ECDSA+SHA1"

/* The default trust of modes 1 and 3, process-wide: a CA bundle file and/or
 * an OpenSSL hashed CA folder; both null restore the system's bundle.
 * 0, or 7 when a copy cannot be made. */
uint32_t HTTP_SetDefaultTrust(const char *caFile, const char *caDir);

uint32_t HTTP_SessionCBDupTLS(uint64_t handle, uint32_t tlsMode, const HTTP_TlsConfig *config);
void http_SetTlsVerifyServerMode(HTTP_SessionCB *cb, uint32_t verifyServer);
uint32_t http_SetCurlTlsInfo(HTTP_SessionCB *cb);
uint32_t http_TlsSetVerifyServerClose(HTTP_SessionCB *cb);
uint32_t http_TlsSetVerifyServerOpen(HTTP_SessionCB *cb);
uint32_t http_TlsSetCaCertPath(HTTP_SessionCB *cb);
uint32_t http_TlsSetClientCertInfo(HTTP_SessionCB *cb);
uint32_t http_TlsSetCipherList(HTTP_SessionCB *cb);

CURLcode HTTP_Sigalgs_sslctxfun(CURL *curl, void *sslCtx, void *userData);
CURLcode http_sslctxfun_CB(CURL *curl, void *sslCtx, void *userData);
CURLcode HTTP_iOS_sslctxfun(CURL *curl, void *sslCtx, void *userData);
void http_sigalgs_openssl(const HTTP_SessionCB *cb, SSL_CTX *ctx);
/* 0 success, 1 failure. Only the first certificate of a file is read. */
uint32_t http_AddCertToSslctxByFile(SSL_CTX *ctx, const char *path);
uint32_t http_AddCertToSslctxByDir(SSL_CTX *ctx, const char *dir);
/* The path of a folder entry: folder, a separator when it has none at its
 * end ("\\" when the folder text holds one anywhere, else "/"), the name.
 * 0, or 1 when it does not fit. */
uint32_t http_CaDirEntryPath(const char *dir, const char *name, char *path, uint32_t size);

DODADA_EXTERN_C_END

#endif
