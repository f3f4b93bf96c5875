// libcurl options built from a session control block before each transfer:
// authentication, reverse proxy, time-outs, proxy, DSCP and the debug trace.
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include "http/http_syn_send.h"
#include "http/http_curl_setopt.h"
#include "http/http_trans_log.h"
#include "support/securec.h"

namespace {

}  // namespace

extern "C" {

// Translates the fields of a session control block into options on its libcurl handle, and runs
// the transfer. A reverse proxy takes two steps: http_SetConnectInfo builds the list, then
// http_SetCurlReverseProxyInfo attaches it. The proxy password is unsealed only for the moment it
// is handed to libcurl. Most refused options are just logged, so a setter can return HTTP_OK
// although libcurl declined a value. http_CurlEasyPeform comes last and expects the caller to hold
// g_httpMutex.
uint32_t http_SetCurlAuthInfo(HTTP_SessionCB *cb)
{
    HTTP_LOG(HTTP_LOG_INFO, "handle: %llu, auth mode: %u", (unsigned long long)cb->ulHandle, cb->enAuthMode);
    if (cb->enAuthMode == 0) {
        return HTTP_OK;
    }
    // Modes other than 0, 1 and 2 keep CURLAUTH_ANY, with which libcurl picks a method from those
    // the server offers.
    unsigned long auth = CURLAUTH_ANY;
    if (cb->enAuthMode == 1) {
        auth = CURLAUTH_BASIC;
    } else if (cb->enAuthMode == 2) {
        auth = CURLAUTH_DIGEST;
    }
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_HTTPAUTH, auth, "CURLOPT_HTTPAUTH  fail!");
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_USERNAME, cb->pcUserName, "CURLOPT_USERNAME  fail!");
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_PASSWORD, cb->pcPassword, "CURLOPT_PASSWORD  fail!");
    return HTTP_OK;
}

// Builds an entry of the form libcurl expects, HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT, so
// pcHostStr has to carry the first two fields together. With "a:443", the proxy "b" and port 8443
// the entry is "a:443:b:8443". An entry that does not fit in 260 bytes with its terminator gives
// HTTP_ERR_PARAM.
uint32_t http_SetConnectInfo(HTTP_SessionCB *cb)
{
    if (cb->reverseProxyIP == nullptr || cb->reverseProxyIP[0] == '\0') {
        return HTTP_ERR_PARAM;
    }
    char entry[260];
    if (strcpy_s(entry, sizeof(entry), cb->pcHostStr != nullptr ? cb->pcHostStr : "") != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "pcHostStr copy fail");
        return HTTP_ERR_PARAM;
    }
    if (strcat_s(entry, sizeof(entry), ":") != 0) {
        HTTP_LOG(HTTP_LOG_ERR, ": strcat_s fail");
        return HTTP_ERR_PARAM;
    }
    if (strcat_s(entry, sizeof(entry), cb->reverseProxyIP) != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "reverseProxyIP strcat_s fail");
        return HTTP_ERR_PARAM;
    }
    char port[16];
    if (snprintf_s(port, sizeof(port), sizeof(port) - 1, ":%u", cb->reverseProxyPort) < 0 ||
        strcat_s(entry, sizeof(entry), port) != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "reverseProxyPort strcat_s fail");
        return HTTP_ERR_PARAM;
    }
    // The old list is given up only once the new entry is complete, so an error above leaves it in
    // place.
    http_FreeSessionCBHeadList(&cb->pstConnectTo);
    cb->pstConnectTo = curl_slist_append(nullptr, entry);
    return cb->pstConnectTo != nullptr ? HTTP_OK : HTTP_ERR_PARAM;
}

uint32_t http_SetCurlReverseProxyInfo(HTTP_SessionCB *cb)
{
    // libcurl keeps the pointer and does not copy the list, so pstConnectTo must stay alive until
    // the transfer has ended.
    CURLcode res = curl_easy_setopt(cb->pCurl, CURLOPT_CONNECT_TO, cb->pstConnectTo);
    HTTP_LOG(HTTP_LOG_INFO, "curl_easy_setopt CURLOPT_CONNECT_TO %d !", (int)res);
    if (res != CURLE_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "curl_easy_setopt CURLOPT_CONNECT_TO %d !", (int)res);
    }
    return HTTP_OK;
}

// Times are in seconds. The connect limit defaults to 60 and is cut to the overall limit when that
// is shorter: with no connect time and uiTimeOut 30, both options become 30. With uiTimeOut 0 the
// overall limit is not touched.
void http_SetCurlTimeOut(HTTP_SessionCB *cb)
{
    uint32_t connect = cb->uiTryConnectTimeout != 0 ? cb->uiTryConnectTimeout : 60;
    if (cb->uiTimeOut != 0 && cb->uiTimeOut < connect) {
        connect = cb->uiTimeOut;
    }
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_CONNECTTIMEOUT, (long)connect, "CURLOPT_CONNECTTIMEOUT  fail!");
    if (cb->uiTimeOut != 0) {
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_TIMEOUT, (long)cb->uiTimeOut, "CURLOPT_TIMEOUT  fail!");
    }
}

uint32_t http_SetCurlProxyInfo(HTTP_SessionCB *cb)
{
    HTTP_ProxyCB *proxy = &cb->stProxy;
    if (proxy->fromEnvironment != 0) {
        // No proxy option: the client library reads https_proxy,
        // http_proxy, all_proxy and no_proxy for the request's URL itself.
        HTTP_LOG(HTTP_LOG_INFO, "set PROXY from the environment");
        // Null puts the option back to its default, which also drops a proxy set earlier on this
        // handle.
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_PROXY, static_cast<const char *>(nullptr), "CURLOPT_PROXY  fail!");
        return HTTP_OK;
    }
    if (proxy->proxyAuthMode > 3) {
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_PROXY, "", "CURLOPT_PROXY  fail!");
        return HTTP_OK;
    }
    if (proxy->proxyIP == nullptr || proxy->proxyIP[0] == '\0') {
        HTTP_LOG(HTTP_LOG_INFO, "set null PROXY");
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_PROXY, "", "CURLOPT_PROXY  fail!");
        return HTTP_OK;
    }
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_PROXY, proxy->proxyIP, "CURLOPT_PROXY  fail!");
    // This type makes libcurl send its CONNECT requests to the proxy as HTTP/1.0.
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_PROXYTYPE, (long)CURLPROXY_HTTP_1_0, "CURLOPT_PROXYTYPE  fail!");
    HTTP_LOG(HTTP_LOG_INFO, "set CURLPROXY_HTTP_1_0 !");
    if (proxy->proxyAuthMode == 0) {
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_PROXYAUTH, 0L, "CURLOPT_PROXYAUTH  fail!");
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_PROXYPORT, (long)proxy->proxyPort, "CURLOPT_PROXYPORT  fail!");
        return HTTP_OK;
    }
    if (proxy->proxyUserName == nullptr || proxy->proxyUserName[0] == '\0') {
        HTTP_LOG(HTTP_LOG_ERR, "proxyUserName is NULL !");
        return HTTP_OK;
    }
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_PROXYUSERNAME, proxy->proxyUserName, "CURLOPT_PROXYUSERNAME  fail!");
    if (proxy->proxyPassword == nullptr || proxy->uiProxyPasswordLen == 0) {
        HTTP_LOG(HTTP_LOG_ERR, "pstHttpSessionCB->stProxy.proxyPassword is NULL !");
        return HTTP_OK;
    }
    // The buffer starts zeroed and decryption may use one byte less than its size, so the password
    // is always followed by a NUL.
    uint8_t clear[HTTP_PROXY_SEAL_MAX] = {0};
    uint32_t sealedLen = proxy->uiProxyPasswordLen;
    // A sealed length above the maximum counts as a failed decryption, without calling the cipher.
    uint32_t ret = sealedLen <= HTTP_PROXY_SEAL_MAX
                       ? HTTPTRANS_Decrypt(clear, sizeof(clear) - 1, proxy->aucProxyKey, sizeof(proxy->aucProxyKey),
                                           proxy->aucProxyIv, sizeof(proxy->aucProxyIv), proxy->proxyPassword,
                                           &sealedLen)
                       : 1;
    if (ret != 0) {
        // A failed decryption can leave part of the plaintext behind, so the buffer is wiped on
        // this path as well.
        HTTP_Wipe(clear, sizeof(clear));
        HTTP_LOG(HTTP_LOG_ERR, "Decrypt failed: %u", ret);
        return HTTP_ERR_PARAM;
    }
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_PROXYPASSWORD, reinterpret_cast<const char *>(clear), "CURLOPT_PROXYPASSWORD  fail!");
    // libcurl has made its own copy of the string by now, so the clear text can go at once.
    HTTP_Wipe(clear, sizeof(clear));
    // Only modes 1 to 3 get this far; mode 3 keeps both methods.
    unsigned long auth = CURLAUTH_BASIC | CURLAUTH_DIGEST;
    if (proxy->proxyAuthMode == 1) {
        auth = CURLAUTH_BASIC;
    } else if (proxy->proxyAuthMode == 2) {
        auth = CURLAUTH_DIGEST;
    }
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_PROXYAUTH, auth, "CURLOPT_PROXYAUTH  fail!");
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_PROXYPORT, (long)proxy->proxyPort, "CURLOPT_PROXYPORT  fail!");
    return HTTP_OK;
}

void http_SetCurlCommonOptions(HTTP_SessionCB *cb)
{
    // The header parser reads the status where an HTTP/1.1 status line has
    // it, so every transfer asks for HTTP/1.1.
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_1, "CURLOPT_HTTP_VERSION  fail!");
    // Without this libcurl may use signals to time out name lookups, which is unsuitable for a
    // process with several threads.
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_NOSIGNAL, 1L, "CURLOPT_NOSIGNAL  fail!");
}

// Gives up g_httpMutex for the length of the transfer, so other threads can work on sessions
// meanwhile, for instance to request a release. The mutex is recursive, so the caller must hold it
// exactly once, or it stays locked throughout. Session state read before the call may have changed
// after it.
CURLcode http_CurlEasyPeform(CURL *curl)
{
    HTTP_MutexUnlock(g_httpMutex);
    CURLcode res = curl_easy_perform(curl);
    HTTP_MutexLock(g_httpMutex);
    return res;
}

int http_CallBackSockOpt(void *qos, curl_socket_t socket, curlsocktype)
{
    // The DSCP value fills the upper six bits of the TOS byte, hence the factor 4: 46 becomes 184.
    // qos is read when libcurl opens a socket, so it must still be valid then.
    int tos = (int)(*static_cast<const uint32_t *>(qos) * 4u);
    (void)setsockopt(socket, IPPROTO_IP, IP_TOS, &tos, sizeof(tos));
    // A refused marking does not stop the connection; the transfer goes on without it.
    return CURL_SOCKOPT_OK;
}

// libcurl's trace of a transfer. Written at level 5 only (pointer dumps):
// the lines are not copied into the log, since they may carry credentials
// (request headers) and bodies.
int http_CallBackDebug(CURL *, curl_infotype type, char *, size_t size, void *userPtr)
{
    HTTP_LOG(HTTP_LOG_DUMP, "%s=%p size=%zu type=%d", "userPtr", userPtr, size, (int)type);
    return 0;
}

}  // extern "C"
