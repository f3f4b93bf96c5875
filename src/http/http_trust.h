/* HTTP transport: process-wide trust settings. The system-trust switch hands
 * chain verification of TLS mode 2 to a registered verifier, which receives
 * the peer's chain and the trusted store as PEM texts; the CA table keeps
 * trusted certificate texts (at most 1024, unique). */
#ifndef DODADA_HTTP_HTTP_TRUST_H
#define DODADA_HTTP_HTTP_TRUST_H

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <stdint.h>

#include "dodada/export.h"
#include "http/http_session.h"

DODADA_EXTERN_C_BEGIN

#define HTTP_CA_TABLE_MAX 1024

/* Returns 1 when the chain is trusted. */
typedef int32_t (*HTTP_VerifyFunc)(char **peerCerts, uint32_t peerCount, char **storeCerts,
                                   uint32_t storeCount, HTTP_SessionCB *cb);

typedef struct HTTP_CASession {
    struct HTTP_CASession *prev;
    struct HTTP_CASession *next;
    uint8_t *pucCA;
    uint64_t ulLen;
} HTTP_CASession;

extern uint64_t g_use_systemCAs;
extern HTTP_VerifyFunc g_httpVerifyFunc;

uint32_t HTTP_SetSystemVerify(uint64_t flag);
uint32_t HTTP_RegisterVerifyCallback(HTTP_VerifyFunc func);
int HTTP_iOS_ssl_app_verify_callback(X509_STORE_CTX *storeCtx, void *arg);
int32_t HTTP_Cert_ParseX509StoreCtx(X509_STORE_CTX *storeCtx, char ***peerCerts,
                                    uint32_t *peerCount, char ***storeCerts, uint32_t *storeCount);
/* 1 and a new PEM text (64-character lines with CR LF, footer ending in CR),
 * or 0. */
int32_t HTTP_Cert_i2p_X509(X509 *cert, char **text);
char *http_Base64Encode(const uint8_t *data, int64_t length);
X509 *HTTP_Cert_X509_CreateFromBuffer(const uint8_t *buffer, uint64_t length);
int32_t HTTP_Cert_AddCertToSslctx(SSL_CTX *ctx, const uint8_t *buffer, uint64_t length);

uint32_t HTTP_SetSystemTrustCAs(const char *const *texts, uint32_t count);
HTTP_CASession *HTTP_CreateCASession(const uint8_t *text, uint64_t length);
HTTP_CASession *HTTP_FindCASession(const HTTP_CASession *entry);
/* 0 also when an equal text is already there (the entry is then not
 * linked: the caller keeps it). */
uint32_t HTTP_AddCASession(HTTP_CASession *entry);
uint32_t HTTP_GetCACerts(char ***texts, uint32_t *count);
void HTTP_Android_AddTrustCAs(SSL_CTX *ctx);
/* Number of entries in the CA table. */
int32_t HTTP_CATableCount(void);

DODADA_EXTERN_C_END

#endif
