// TLS modes of a session control block: copying the TLS options into the
// block at handle creation and turning them into libcurl options before
// every request.
#include <curl/curl.h>
#include <stdlib.h>
#include <string.h>

#include "http/http_curl_setopt.h"
#include "http/http_tls.h"
#include "http/http_trans_log.h"
#include "http/http_trust.h"
#include "support/kavo_file.h"

namespace {

// The process-wide default trust of modes 1 and 3 (null: the system's).
HTTP_Mutex *DefaultTrustMutex()
{
    // Created on first use; C++ runs the initialisation of a local static once even when threads
    // race.
    static HTTP_Mutex *const mutex = HTTP_MutexCreate();
    return mutex;
}
// Both texts are owned here and guarded by DefaultTrustMutex.
char *g_defaultCaFile = nullptr;
char *g_defaultCaDir = nullptr;

bool Exists(const char *path)
{
    return path != nullptr && path[0] != '\0' && KAVO_Access(path, 0) == 0;
}

// A curl handle holds one context callback, so a later call replaces the earlier one. The
// callbacks installed over HTTP_Sigalgs_sslctxfun therefore apply the signature algorithms
// themselves. cb is passed as data and must outlive the transfer.
void SetCtxFunction(HTTP_SessionCB *cb, curl_ssl_ctx_callback function)
{
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SSL_CTX_FUNCTION, function, "CURLOPT_SSL_CTX_FUNCTION  fail!");
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SSL_CTX_DATA, static_cast<void *>(cb), "CURLOPT_SSL_CTX_DATA  fail!");
}

// Replaces *out after the copy has succeeded, so a failure keeps the old text. Null text also ends
// in HTTP_ERR_NO_MEMORY, so callers check for it first where it can occur.
uint32_t DupText(const char *text, char **out)
{
    char *copy = HTTP_strdup(text);
    if (copy == nullptr) {
        return HTTP_ERR_NO_MEMORY;
    }
    free(*out);
    *out = copy;
    return HTTP_OK;
}

}  // namespace

extern "C" {

// Both copies are made before the lock is taken, so the two settings change together or not at
// all. Null clears a setting. Handles in mode 1 or 3 pick up the change at their next request.
uint32_t HTTP_SetDefaultTrust(const char *caFile, const char *caDir)
{
    char *file = caFile != nullptr ? HTTP_strdup(caFile) : nullptr;
    char *dir = caDir != nullptr ? HTTP_strdup(caDir) : nullptr;
    if ((caFile != nullptr && file == nullptr) || (caDir != nullptr && dir == nullptr)) {
        free(file);
        free(dir);
        return HTTP_ERR_NO_MEMORY;
    }
    // http_TlsSetVerifyServerClose reads the two texts under the same lock; freeing them without
    // it could leave that method with dead pointers.
    HTTP_MutexLock(DefaultTrustMutex());
    free(g_defaultCaFile);
    free(g_defaultCaDir);
    g_defaultCaFile = file;
    g_defaultCaDir = dir;
    HTTP_MutexUnlock(DefaultTrustMutex());
    return HTTP_OK;
}

// Exactly 1 counts as on; 2, for example, is stored as 0.
void http_SetTlsVerifyServerMode(HTTP_SessionCB *cb, uint32_t verifyServer)
{
    cb->bVerifyServer = verifyServer == 1 ? 1 : 0;
}

// Checks and copies what the mode needs: mode 2 a CA path unless system CAs are in use, mode 3 the
// client certificate and key, mode 4 both. uiTlsMode changes after those checks pass, so a
// rejected config keeps the earlier mode, though texts copied before the failure stay.
uint32_t HTTP_SessionCBDupTLS(uint64_t handle, uint32_t tlsMode, const HTTP_TlsConfig *config)
{
    HTTP_TRACE();
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        return result;
    }
    HTTP_TlsConfig empty = {};
    // A null config acts as one with no paths and verifyServer 0: enough for mode 1, while modes 3
    // and 4 fail with HTTP_ERR_PARAM.
    if (config == nullptr) {
        config = &empty;
    }
    uint32_t ret = HTTP_OK;
    if ((tlsMode == 2 && g_use_systemCAs == 0) || tlsMode == 4) {
        if (!Exists(config->caCertPath)) {
            HTTP_LOG(HTTP_LOG_ERR, "cacert path invalid !");
            ret = HTTP_ERR_PARAM;
        } else {
            ret = DupText(config->caCertPath, &cb->pcCaCertPath);
        }
    }
    if (ret == HTTP_OK && (tlsMode == 3 || tlsMode == 4)) {
        if (!Exists(config->clientCertPath) || config->clientCertType == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "client cert invalid !");
            ret = HTTP_ERR_PARAM;
        } else if (!Exists(config->clientKeyPath) || config->clientKeyType == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "client key invalid !");
            ret = HTTP_ERR_PARAM;
        } else {
            ret = DupText(config->clientCertPath, &cb->pcClientCert);
            ret = ret != HTTP_OK ? ret : DupText(config->clientCertType, &cb->pcClientCertType);
            ret = ret != HTTP_OK ? ret : DupText(config->clientKeyPath, &cb->pcClientKey);
            ret = ret != HTTP_OK ? ret : DupText(config->clientKeyType, &cb->pcClientKeyType);
            if (ret == HTTP_OK && config->keyPassword != nullptr) {
                char *copy = HTTP_strdup(config->keyPassword);
                if (copy == nullptr) {
                    ret = HTTP_ERR_NO_MEMORY;
                } else {
                    // The password does not go through DupText because the old one must be wiped
                    // before its memory is freed.
                    HTTP_WipeFreeText(cb->pcKeyPasswd);
                    cb->pcKeyPasswd = copy;
                }
            }
        }
    }
    if (ret == HTTP_OK) {
        cb->uiTlsMode = tlsMode;
        HTTP_LOG(HTTP_LOG_INFO, "tls mode: %u", tlsMode);
        http_SetTlsVerifyServerMode(cb, config->verifyServer);
        if (config->cipherList != nullptr) {
            ret = DupText(config->cipherList, &cb->pcCipherList);
        }
        ret = ret != HTTP_OK ? ret : DupText(HTTP_SIGALGS_LIST, &cb->pcSigalgsList);
    }
    HTTP_MutexUnlock(g_httpMutex);
    return ret;
}

// Modes 1 and 3: the server is verified, chain and host name, against the
// default trust (the system's CA bundle unless a CA file or folder was set
// process-wide).
uint32_t http_TlsSetVerifyServerClose(HTTP_SessionCB *cb)
{
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SSL_VERIFYPEER, 1L, "CURLOPT_SSL_VERIFYPEER  fail!");
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SSL_VERIFYHOST, 2L, "CURLOPT_SSL_VERIFYHOST  fail!");
    // The lock is held until libcurl has copied the strings. Both options are written when either
    // text is set, so a folder alone sets CAINFO to null instead of keeping an earlier file.
    HTTP_MutexLock(DefaultTrustMutex());
    if (g_defaultCaFile != nullptr || g_defaultCaDir != nullptr) {
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_CAINFO, g_defaultCaFile, "CURLOPT_CAINFO  fail!");
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_CAPATH, g_defaultCaDir, "CURLOPT_CAPATH  fail!");
    }
    HTTP_MutexUnlock(DefaultTrustMutex());
    return HTTP_OK;
}

// VERIFYPEER stays on in both cases. bVerifyServer decides the host name check: 1 gives libcurl's
// value 2, which requires a match, and 0 turns that check off.
uint32_t http_TlsSetVerifyServerOpen(HTTP_SessionCB *cb)
{
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SSL_VERIFYPEER, 1L, "CURLOPT_SSL_VERIFYPEER  fail!");
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SSL_VERIFYHOST, cb->bVerifyServer == 1 ? 2L : 0L, "CURLOPT_SSL_VERIFYHOST  fail!");
    return HTTP_OK;
}

uint32_t http_TlsSetCaCertPath(HTTP_SessionCB *cb)
{
    if (cb->pcCaCertPath == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "ca cert path invalid !");
        return HTTP_ERR_PARAM;
    }
    // Trust comes from the context callback, which adds the certificates of pcCaCertPath. CAINFO
    // and CAPATH are set to null so that libcurl does not load its default bundle as well.
    SetCtxFunction(cb, http_sslctxfun_CB);
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_CAINFO, nullptr, "CURLOPT_CAINFO  fail!");
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_CAPATH, nullptr, "CURLOPT_CAPATH  fail!");
    return HTTP_OK;
}

// Needs all four texts, since a certificate is of no use without its key. The password is
// optional, as a key file need not be encrypted.
uint32_t http_TlsSetClientCertInfo(HTTP_SessionCB *cb)
{
    if (cb->pcClientCert == nullptr || cb->pcClientCertType == nullptr || cb->pcClientKey == nullptr ||
        cb->pcClientKeyType == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "client cert info invalid !");
        return HTTP_ERR_PARAM;
    }
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SSLCERT, cb->pcClientCert, "CURLOPT_SSLCERT  fail!");
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SSLCERTTYPE, cb->pcClientCertType, "CURLOPT_SSLCERTTYPE  fail!");
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SSLKEY, cb->pcClientKey, "CURLOPT_SSLKEY  fail!");
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SSLKEYTYPE, cb->pcClientKeyType, "CURLOPT_SSLKEYTYPE  fail!");
    if (cb->pcKeyPasswd != nullptr) {
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_KEYPASSWD, cb->pcKeyPasswd, "CURLOPT_PARAM  fail!");
    }
    return HTTP_OK;
}

// Replaces the default list that http_SessionCBRestoreToReuse put back. A block without a list of
// its own leaves the handle's list alone.
uint32_t http_TlsSetCipherList(HTTP_SessionCB *cb)
{
    if (cb->pcCipherList != nullptr) {
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SSL_CIPHER_LIST, cb->pcCipherList, "SSL_CIPHER_LIST  fail!");
    }
    return HTTP_OK;
}

// Needed before each request, because curl_easy_reset removes these options in between. A mode
// that lacks its data returns an error, and HTTP_SessionCBReqSynSend then stops before the
// transfer.
uint32_t http_SetCurlTlsInfo(HTTP_SessionCB *cb)
{
    HTTP_TRACE();
    uint32_t mode = cb->uiTlsMode;
    if (mode >= 1 && mode <= 4) {
        HTTP_LOG(HTTP_LOG_INFO, "set tls version: CURL_SSLVERSION_MAX_TLSv1_2 !");
        // This value sets just the upper limit, TLS 1.2; the lower one stays at libcurl's default.
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SSLVERSION, (long)CURL_SSLVERSION_MAX_TLSv1_2, "CURLOPT_SSLVERSION  fail!");
    }
    // Must come before the switch, where modes 2 and 4 put their own callback in its place. Modes
    // 1 and 3 keep this one.
    SetCtxFunction(cb, HTTP_Sigalgs_sslctxfun);
    HTTP_LOG(HTTP_LOG_INFO, "tlsMode:%u", mode);
    uint32_t ret = HTTP_OK;
    switch (mode) {
        case 1:
            http_TlsSetVerifyServerClose(cb);
            break;
        case 2:
            if (g_use_systemCAs != 0) {
                SetCtxFunction(cb, HTTP_iOS_sslctxfun);
                http_TlsSetVerifyServerOpen(cb);
                break;
            }
            ret = http_TlsSetCaCertPath(cb);
            if (ret != HTTP_OK) {
                return ret;
            }
            http_TlsSetVerifyServerOpen(cb);
            break;
        case 3:
            http_TlsSetVerifyServerClose(cb);
            ret = http_TlsSetClientCertInfo(cb);
            break;
        case 4:
            ret = http_TlsSetCaCertPath(cb);
            if (ret != HTTP_OK) {
                return ret;
            }
            http_TlsSetVerifyServerOpen(cb);
            ret = http_TlsSetClientCertInfo(cb);
            break;
        // Other modes, such as 0, set no verify option here and leave libcurl's own defaults.
        default:
            HTTP_LOG(HTTP_LOG_INFO, "tls close !");
            break;
    }
    http_TlsSetCipherList(cb);
    return ret;
}

// OpenSSL returns 1 for an accepted list. A rejected one is logged and does not stop the
// connection.
void http_sigalgs_openssl(const HTTP_SessionCB *cb, SSL_CTX *ctx)
{
    if (cb == nullptr || ctx == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "http_sigalgs_openssl param is null");
        return;
    }
    if (cb->pcSigalgsList != nullptr && cb->pcSigalgsList[0] != '\0') {
        long result = SSL_CTX_set1_sigalgs_list(ctx, cb->pcSigalgsList);
        if (result != 1) {
            HTTP_LOG(HTTP_LOG_ERR, "result: %ld", result);
        }
    }
    HTTP_LOG(HTTP_LOG_INFO, "http_sigalgs_openssl leave...");
}

CURLcode HTTP_Sigalgs_sslctxfun(CURL *curl, void *sslCtx, void *userData)
{
    if (curl == nullptr || sslCtx == nullptr || userData == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_Sigalgs_sslctxfun: para err");
        return CURLE_OK;
    }
    http_sigalgs_openssl(static_cast<HTTP_SessionCB *>(userData), static_cast<SSL_CTX *>(sslCtx));
    return CURLE_OK;
}

// Runs when libcurl has set up the SSL context, before the handshake. A code other than CURLE_OK
// ends the transfer, so a missing argument or CA path fails the request instead of letting it go
// on without the chosen trust.
CURLcode http_sslctxfun_CB(CURL *curl, void *sslCtx, void *userData)
{
    if (curl == nullptr || sslCtx == nullptr || userData == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "curl param is null");
        return CURLE_PEER_FAILED_VERIFICATION;
    }
    HTTP_SessionCB *cb = static_cast<HTTP_SessionCB *>(userData);
    SSL_CTX *ctx = static_cast<SSL_CTX *>(sslCtx);
    http_sigalgs_openssl(cb, ctx);
    if (cb->pcCaCertPath == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "pcFileName is null");
        return CURLE_PEER_FAILED_VERIFICATION;
    }
    HTTP_LOG(HTTP_LOG_INFO, "file:%s", cb->pcCaCertPath);
    // The name decides, with no look at the file system: ca.pem is loaded as a file, certs as a
    // folder.
    bool isFile = strstr(cb->pcCaCertPath, ".pem") != nullptr || strstr(cb->pcCaCertPath, ".PEM") != nullptr;
    uint32_t ret = isFile ? http_AddCertToSslctxByFile(ctx, cb->pcCaCertPath)
                          : http_AddCertToSslctxByDir(ctx, cb->pcCaCertPath);
    return static_cast<CURLcode>(ret);
}

CURLcode HTTP_iOS_sslctxfun(CURL *curl, void *sslCtx, void *userData)
{
    if (curl == nullptr || sslCtx == nullptr || userData == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_iOS_sslctxfun: para err");
        return CURLE_OK;
    }
    SSL_CTX *ctx = static_cast<SSL_CTX *>(sslCtx);
    // This replaces OpenSSL's whole chain check with HTTP_iOS_ssl_app_verify_callback, so
    // accepting the certificate rests on that function. It receives the block as its argument.
    SSL_CTX_set_cert_verify_callback(ctx, HTTP_iOS_ssl_app_verify_callback, userData);
    http_sigalgs_openssl(static_cast<HTTP_SessionCB *>(userData), ctx);
    return CURLE_OK;
}

}  // extern "C"
