// System-trust switch, the registered external verifier and the conversion
// of certificates to and from PEM text.
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <string.h>

#include "http/http_trans_log.h"
#include "http/http_trust.h"
#include "support/kavo_mem.h"
#include "support/securec.h"

uint64_t g_use_systemCAs = 0;
HTTP_VerifyFunc g_httpVerifyFunc = nullptr;

namespace {

const char kPemHeader[] = "-----BEGIN CERTIFICATE-----\r\n";
const char kPemFooter[] = "-----END CERTIFICATE-----\r";

void FreeTexts(char **texts, uint32_t count)
{
    if (texts == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        free(texts[i]);
    }
    free(texts);
}

// Writes each certificate as PEM text into a new array, packed; failures are
// logged and left out.
char **CertsToTexts(X509 *const *certs, int count, uint32_t *written)
{
    char **texts = static_cast<char **>(KAVO_MALLOC_ZERO((uint64_t)count * sizeof(char *)));
    *written = 0;
    if (texts == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        char *text = nullptr;
        if (certs[i] == nullptr || HTTP_Cert_i2p_X509(certs[i], &text) != 1) {
            free(text);
            HTTP_LOG(HTTP_LOG_ERR, "i2p %d err", i);
            continue;
        }
        texts[(*written)++] = text;
    }
    return texts;
}

}  // namespace

extern "C" {

uint32_t HTTP_SetSystemVerify(uint64_t flag)
{
    g_use_systemCAs = flag;
    HTTP_LOG(HTTP_LOG_DEBUG, "g_use_systemCAs:%llu", (unsigned long long)flag);
    return 0;
}

uint32_t HTTP_RegisterVerifyCallback(HTTP_VerifyFunc func)
{
    if (func == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "httpVerifyFunc is NULL !");
        return 3;
    }
    g_httpVerifyFunc = func;
    return 0;
}

char *http_Base64Encode(const uint8_t *data, int64_t length)
{
    if (length <= 0) {
        return static_cast<char *>(KAVO_MALLOC_ZERO(1));
    }
    if (data == nullptr) {
        return nullptr;
    }
    uint64_t groups = ((uint64_t)length + 2) / 3;
    if (groups >= (1ull << 29)) {
        return nullptr;
    }
    uint32_t size = (uint32_t)(groups * 4 + 1);
    char *out = static_cast<char *>(KAVO_MALLOC_ZERO(size));
    if (out == nullptr) {
        return nullptr;
    }
    if (EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out), data, (int)length) < 0) {
        free(out);
        return nullptr;
    }
    return out;
}

int32_t HTTP_Cert_i2p_X509(X509 *cert, char **text)
{
    if (cert == nullptr || text == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "para err");
        return 0;
    }
    unsigned char *der = nullptr;
    int derLen = i2d_X509(cert, &der);
    if (derLen <= 0) {
        HTTP_LOG(HTTP_LOG_ERR, "para err");
        return 0;
    }
    char *base64 = http_Base64Encode(der, derLen);
    OPENSSL_free(der);
    if (base64 == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "base 64 err");
        return 0;
    }
    size_t n = strlen(base64);
    size_t lines = n / 64 + 1;
    size_t size = 2 * lines + n + 1 + strlen(kPemHeader) + strlen(kPemFooter);
    char *out = static_cast<char *>(KAVO_MALLOC_ZERO(size));
    if (out == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "KAVO_MemMallocSetNull failed");
        free(base64);
        return 0;
    }
    size_t o = strlen(kPemHeader);
    memcpy(out, kPemHeader, o);
    size_t i = 0;
    while (n - i > 64) {
        memcpy(out + o, base64 + i, 64);
        o += 64;
        i += 64;
        memcpy(out + o, "\r\n", 2);
        o += 2;
    }
    memcpy(out + o, base64 + i, n - i);
    o += n - i;
    memcpy(out + o, "\r\n", 2);
    o += 2;
    free(base64);
    memcpy(out + o, kPemFooter, strlen(kPemFooter) + 1);
    *text = out;
    return 1;
}

X509 *HTTP_Cert_X509_CreateFromBuffer(const uint8_t *buffer, uint64_t length)
{
    if (buffer == nullptr || length == 0 || length > INT32_MAX) {
        return nullptr;
    }
    const unsigned char *p = buffer;
    X509 *cert = d2i_X509(nullptr, &p, (long)length);
    if (cert != nullptr) {
        return cert;
    }
    BIO *bio = BIO_new_mem_buf(buffer, (int)length);
    if (bio == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_Cert_X509_CreateFromBuffer: BIO write error!");
        return nullptr;
    }
    cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (cert == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_Cert_X509_CreateFromBuffer: not pem or der format!");
    }
    return cert;
}

int32_t HTTP_Cert_AddCertToSslctx(SSL_CTX *ctx, const uint8_t *buffer, uint64_t length)
{
    if (ctx == nullptr || buffer == nullptr || length == 0) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_Cert_AddCertToSslctx: para err");
        return 0;
    }
    X509_STORE *store = SSL_CTX_get_cert_store(ctx);
    if (store == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_Cert_AddCertToSslctx: store null err");
        return 0;
    }
    X509 *cert = HTTP_Cert_X509_CreateFromBuffer(buffer, length);
    if (cert == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_Cert_AddCertToSslctx: create x509 failed!");
        return 0;
    }
    int32_t ok = X509_STORE_add_cert(store, cert) == 1 ? 1 : 0;
    if (ok == 0) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_Cert_AddCertToSslctx: add ca failed!");
    }
    X509_free(cert);
    return ok;
}

int32_t HTTP_Cert_ParseX509StoreCtx(X509_STORE_CTX *storeCtx, char ***peerCerts,
                                    uint32_t *peerCount, char ***storeCerts, uint32_t *storeCount)
{
    if (storeCtx == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_Cert_ParseX509StoreCtx param is null");
        return 0;
    }
    X509_STORE *store = X509_STORE_CTX_get0_store(storeCtx);
    STACK_OF(X509_OBJECT) *objects = store != nullptr ? X509_STORE_get0_objects(store) : nullptr;
    if (objects == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "no issuer in store");
        return 0;
    }
    if (peerCerts == nullptr || peerCount == nullptr || storeCerts == nullptr || storeCount == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "para err");
        return 0;
    }
    if (X509_STORE_CTX_get0_cert(storeCtx) == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "verify cert is null");
        return 0;
    }
    STACK_OF(X509) *untrusted = X509_STORE_CTX_get0_untrusted(storeCtx);
    STACK_OF(X509) *chain = untrusted != nullptr ? sk_X509_dup(untrusted) : nullptr;
    int count = 0;
    if (chain != nullptr) {
        count = sk_X509_num(chain);
        HTTP_LOG(HTTP_LOG_INFO, "get untrusted %d", count);
    } else {
        HTTP_LOG(HTTP_LOG_WARN, "no untrusted or get failed");
    }
    if (count <= 0) {
        HTTP_LOG(HTTP_LOG_ERR, "iUnverifyCertsLen:%d <= 0", count);
        sk_X509_free(chain);
        return 0;
    }
    X509 **certs = static_cast<X509 **>(KAVO_MALLOC_ZERO((uint64_t)count * sizeof(X509 *)));
    if (certs == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "malloc Unverify failed");
        sk_X509_free(chain);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        certs[i] = sk_X509_value(chain, i);
    }
    uint32_t written = 0;
    char **peers = CertsToTexts(certs, count, &written);
    free(certs);
    sk_X509_free(chain);
    if (peers == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "malloc Unverify failed");
        return 0;
    }
    *peerCerts = peers;
    *peerCount = written;
    int objectCount = sk_X509_OBJECT_num(objects);
    if (objectCount <= 0) {
        HTTP_LOG(HTTP_LOG_ERR, "ctx->ctx->objs num is invalid");
        return 1;
    }
    X509 **issuers = static_cast<X509 **>(KAVO_MALLOC_ZERO((uint64_t)objectCount * sizeof(X509 *)));
    if (issuers == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "KAVO_MemMallocSetNull Unverify failed");
        return 1;
    }
    for (int i = 0; i < objectCount; ++i) {
        issuers[i] = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
    }
    char **storeTexts = CertsToTexts(issuers, objectCount, &written);
    free(issuers);
    if (storeTexts != nullptr) {
        *storeCerts = storeTexts;
        *storeCount = written;
    }
    HTTP_LOG(HTTP_LOG_INFO, "issuers are finish");
    return 1;
}

int HTTP_iOS_ssl_app_verify_callback(X509_STORE_CTX *storeCtx, void *arg)
{
    HTTP_LOG(HTTP_LOG_INFO, "begin");
    char **peers = nullptr;
    char **issuers = nullptr;
    uint32_t peerCount = 0;
    uint32_t issuerCount = 0;
    if (HTTP_Cert_ParseX509StoreCtx(storeCtx, &peers, &peerCount, &issuers, &issuerCount) != 1) {
        peerCount = 0;
        issuerCount = 0;
    }
    HTTP_LOG(HTTP_LOG_INFO, "HTTP_iOS_ssl_app_verify_callback: unVerifyCertificate num %u, issuers num %u",
             peerCount, issuerCount);
    int result = 0;
    HTTP_VerifyFunc verify = g_httpVerifyFunc;
    if (verify != nullptr) {
        result = verify(peers, peerCount, issuers, issuerCount, static_cast<HTTP_SessionCB *>(arg)) == 1 ? 1 : 0;
    }
    HTTP_LOG(HTTP_LOG_INFO, "Verify iRet:%d", result);
    FreeTexts(peers, peerCount);
    FreeTexts(issuers, issuerCount);
    return result;
}

}  // extern "C"
