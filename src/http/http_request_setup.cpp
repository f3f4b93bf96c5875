// Setters that fill a session control block with a request: default host,
// URL, method, header lines, body, authentication, DSCP, extra form field.
#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "http/http_request.h"
#include "http/http_trans_log.h"
#include "support/kavo_mem.h"
#include "support/securec.h"

namespace {

// The host part of url: [start, end).
void SplitHost(const char *url, const char **start, const char **end)
{
    HTTP_ParseUrl(url, start, end);
}

}  // namespace

extern "C" {

uint32_t HTTP_SessionCBDupHost(uint64_t handle, const char *host, uint32_t port)
{
    HTTP_TRACE();
    if (host == nullptr || host[0] == '\0') {
        HTTP_LOG(HTTP_LOG_WARN, "host ip NULL !");
        return HTTP_OK;
    }
    HTTP_LOG(HTTP_LOG_INFO, "hostPort = %u", port);
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        return result;
    }
    char portText[11] = {0};
    HTTP_LOG(HTTP_LOG_INFO, "before hostPortStr : ");
    int ret = snprintf_s(portText, sizeof(portText), sizeof(portText) - 1, "%u", port);
    if (ret < 0) {
        HTTP_LOG(HTTP_LOG_WARN, "HTTP_CHECK_SAFEFUN ret = %d", ret);
    }
    HTTP_LOG(HTTP_LOG_INFO, "hostPortStr : %s", portText);
    char *hostCopy = HTTP_strdup(host);
    char *portCopy = HTTP_strdup(portText);
    if (hostCopy == nullptr || portCopy == nullptr) {
        free(hostCopy);
        free(portCopy);
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_ERR_NO_MEMORY;
    }
    free(cb->pcHost);
    free(cb->hostPortStr);
    cb->pcHost = hostCopy;
    cb->hostPortStr = portCopy;
    HTTP_MutexUnlock(g_httpMutex);
    return HTTP_OK;
}

uint32_t http_GetFullUrl(const HTTP_SessionCB *cb, const char *url, char **fullUrl)
{
    const char *hostStart = nullptr;
    const char *hostEnd = nullptr;
    SplitHost(url, &hostStart, &hostEnd);
    bool hasHost = hostEnd > hostStart;
    if (!hasHost && cb->pcHost == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "invalid url: not contain host !");
        return HTTP_ERR_NO_HOST;
    }
    // The TLS mode alone decides the scheme; the URL's own one is dropped.
    const char *scheme = cb->uiTlsMode != 0 ? "https://" : "http://";
    size_t length = strlen(scheme);
    if (hasHost) {
        length += strlen(hostStart);
    } else {
        length += strlen(cb->pcHost) + strlen(url);
        if (cb->hostPortStr != nullptr) {
            length += 1 + strlen(cb->hostPortStr);
        }
    }
    char *out = static_cast<char *>(KAVO_MALLOC_ZERO(length + 1));
    if (out == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "KAVO_MemMallocSetNull failed!!!");
        return HTTP_ERR_NO_MEMORY;
    }
    int ret = 0;
    if (hasHost) {
        ret = snprintf_s(out, length + 1, length, "%s%s", scheme, hostStart);
    } else if (cb->hostPortStr != nullptr) {
        ret = snprintf_s(out, length + 1, length, "%s%s:%s%s", scheme, cb->pcHost, cb->hostPortStr, url);
    } else {
        ret = snprintf_s(out, length + 1, length, "%s%s%s", scheme, cb->pcHost, url);
    }
    if (ret < 0) {
        HTTP_LOG(HTTP_LOG_ERR, "absolutePathStr snprintf_s failed");
        free(out);
        return HTTP_ERR_PARAM;
    }
    *fullUrl = out;
    return HTTP_OK;
}

uint32_t http_SetHostStr(HTTP_SessionCB *cb, const char *url)
{
    const char *hostStart = nullptr;
    const char *hostEnd = nullptr;
    SplitHost(url, &hostStart, &hostEnd);
    if (hostEnd == hostStart && cb->pcHost == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "invalid url: not contain host !");
        return HTTP_ERR_NO_HOST;
    }
    size_t length = (size_t)(hostEnd - hostStart);
    char *host = HTTP_memdup(hostStart, length);
    if (host == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "KAVO_MemMallocSetNull failed!!!");
        return HTTP_ERR_NO_MEMORY;
    }
    free(cb->pcHostStr);
    cb->pcHostStr = host;
    return HTTP_OK;
}

uint32_t HTTP_SessionCBDupUrl(uint64_t handle, const char *url)
{
    HTTP_TRACE();
    if (url == nullptr) {
        return HTTP_ERR_PARAM;
    }
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        return result;
    }
    char *fullUrl = nullptr;
    uint32_t ret = http_GetFullUrl(cb, url, &fullUrl);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "get full url fail !");
        HTTP_MutexUnlock(g_httpMutex);
        return ret;
    }
    ret = http_SetHostStr(cb, url);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "set hoststr fail !");
        free(fullUrl);
        HTTP_MutexUnlock(g_httpMutex);
        return ret;
    }
    // The URL itself stays out of the log: its query may carry a token.
    HTTP_LOG(HTTP_LOG_INFO, "fullUrl:");
    CURLcode res = curl_easy_setopt(cb->pCurl, CURLOPT_URL, fullUrl);
    free(fullUrl);
    HTTP_MutexUnlock(g_httpMutex);
    if (res != CURLE_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "CURLOPT_URL fail, error code: %d !", (int)res + HTTP_ERR_CURL_BASE);
        return HTTP_ERR_CURL_BASE + (uint32_t)res;
    }
    return HTTP_OK;
}

uint32_t HTTP_SessionCBSetMethod(uint64_t handle, const char *method)
{
    HTTP_TRACE();
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        return result;
    }
    char *copy = HTTP_strdup(method);
    if (copy == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_strdup fail !");
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_ERR_NO_MEMORY;
    }
    free(cb->pcMethod);
    cb->pcMethod = copy;
    CURLcode res = curl_easy_setopt(cb->pCurl, CURLOPT_CUSTOMREQUEST, copy);
    if (res != CURLE_OK) {
        HTTP_MutexUnlock(g_httpMutex);
        HTTP_LOG(HTTP_LOG_ERR, "CURLOPT_CUSTOMREQUEST fail, error code: %d !", (int)res + HTTP_ERR_CURL_BASE);
        return HTTP_ERR_CURL_BASE + (uint32_t)res;
    }
    if (strcmp(copy, "HEAD") == 0) {
        HTTP_LOG(HTTP_LOG_INFO, "HEAD request, set CURLOPT_NOBODY !");
        res = curl_easy_setopt(cb->pCurl, CURLOPT_NOBODY, 1L);
        if (res != CURLE_OK) {
            HTTP_MutexUnlock(g_httpMutex);
            HTTP_LOG(HTTP_LOG_ERR, "CURLOPT_NOBODY fail, error code: %d !", (int)res + HTTP_ERR_CURL_BASE);
            return HTTP_ERR_CURL_BASE + (uint32_t)res;
        }
    }
    HTTP_LOG(HTTP_LOG_INFO, "http request method: %s", copy);
    HTTP_MutexUnlock(g_httpMutex);
    return HTTP_OK;
}

char *http_GetHeadStr(const char *name, const char *value)
{
    if (name == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "head type null !");
        return nullptr;
    }
    bool hasValue = value != nullptr && value[0] != '\0';
    size_t length = strlen(name) + (hasValue ? 2 + strlen(value) : 1);
    char *line = static_cast<char *>(KAVO_MALLOC_ZERO(length + 1));
    if (line == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "KAVO_MemMallocSetNull failed!!!");
        return nullptr;
    }
    int ret = hasValue ? snprintf_s(line, length + 1, length, "%s: %s", name, value)
                       : snprintf_s(line, length + 1, length, "%s;", name);
    if (ret < 0) {
        HTTP_LOG(HTTP_LOG_WARN, "memcpy_s fail");
    }
    return line;
}

uint32_t HTTP_SessionCBAddHead(uint64_t handle, const char *name, const char *value)
{
    HTTP_TRACE();
    char *line = http_GetHeadStr(name, value);
    if (line == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "http_GetHeadStr fail !");
        return HTTP_ERR_NO_MEMORY;
    }
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        free(line);
        return result;
    }
    struct curl_slist *list = curl_slist_append(cb->pstHeadList, line);
    if (list == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "curl_slist_append fail! headStr=%p", (void *)line);
        result = HTTP_ERR_SLIST;
    } else {
        cb->pstHeadList = list;
    }
    HTTP_MutexUnlock(g_httpMutex);
    free(line);
    return result;
}

uint32_t HTTP_SessionCBDupBody(uint64_t handle, const HTTP_Body *body)
{
    HTTP_TRACE();
    if (body == nullptr || (body->pcbody == nullptr && body->ulBodyLen != 0)) {
        return HTTP_ERR_PARAM;
    }
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        return result;
    }
    char *copy = HTTP_memdup(body->pcbody, (size_t)body->ulBodyLen);
    if (copy == nullptr) {
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_ERR_NO_MEMORY;
    }
    if (cb->pcBody != nullptr) {
        HTTP_Wipe(cb->pcBody, cb->ulBodyLen);
        free(cb->pcBody);
    }
    cb->pcBody = copy;
    cb->ulBodyLen = body->ulBodyLen;
    CURLcode res = curl_easy_setopt(cb->pCurl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)cb->ulBodyLen);
    if (res != CURLE_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "%s, error code: %d", "CURLOPT_POSTFIELDSIZE  fail!", (int)res + HTTP_ERR_CURL_BASE);
    }
    res = curl_easy_setopt(cb->pCurl, CURLOPT_COPYPOSTFIELDS, cb->pcBody);
    HTTP_MutexUnlock(g_httpMutex);
    if (res != CURLE_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "CURLOPT_COPYPOSTFIELDS fail, error code: %d !", (int)res + HTTP_ERR_CURL_BASE);
        return HTTP_ERR_CURL_BASE + (uint32_t)res;
    }
    return HTTP_OK;
}

uint32_t HTTP_SessionCBDupAuth(uint64_t handle, uint32_t mode, const HTTP_AuthConfig *auth)
{
    HTTP_TRACE();
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        return result;
    }
    cb->enAuthMode = mode;
    HTTP_LOG(HTTP_LOG_INFO, "handle : %llu,  auth mode: %u, ", (unsigned long long)handle, mode);
    if (mode == 0) {
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_OK;
    }
    char *user = auth != nullptr ? HTTP_strdup(auth->user) : nullptr;
    char *password = auth != nullptr ? HTTP_strdup(auth->password) : nullptr;
    if (user == nullptr || password == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_strdup fail !");
        free(user);
        HTTP_WipeFreeText(password);
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_ERR_NO_MEMORY;
    }
    HTTP_LOG(HTTP_LOG_INFO, "handle : %llu", (unsigned long long)handle);
    free(cb->pcUserName);
    HTTP_WipeFreeText(cb->pcPassword);
    cb->pcUserName = user;
    cb->pcPassword = password;
    HTTP_MutexUnlock(g_httpMutex);
    return HTTP_OK;
}

uint32_t HTTP_SessionCBDupProxy(uint64_t handle, const HTTP_ProxyConfig *proxy)
{
    HTTP_TRACE();
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        return result;
    }
    if (proxy != nullptr && proxy->fromEnvironment != 0) {
        HTTP_LOG(HTTP_LOG_INFO, "proxy from the environment");
        cb->stProxy.fromEnvironment = 1;
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_OK;
    }
    if (proxy == nullptr || proxy->address == nullptr || proxy->address[0] == '\0') {
        HTTP_LOG(HTTP_LOG_WARN, "proxyIP is NULL !");
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_OK;
    }
    if (proxy->authMode != 0) {
        if (proxy->user == nullptr || proxy->user[0] == '\0') {
            HTTP_LOG(HTTP_LOG_WARN, "proxyUserName is NULL !");
            HTTP_MutexUnlock(g_httpMutex);
            return HTTP_OK;
        }
        if (proxy->password == nullptr || proxy->password[0] == '\0') {
            HTTP_LOG(HTTP_LOG_WARN, "proxyPd is NULL !");
            HTTP_MutexUnlock(g_httpMutex);
            return HTTP_OK;
        }
    }
    char *ip = HTTP_strdup(proxy->address);
    if (ip == nullptr) {
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_ERR_NO_MEMORY;
    }
    free(cb->stProxy.proxyIP);
    cb->stProxy.proxyIP = ip;
    cb->stProxy.proxyAuthMode = proxy->authMode;
    cb->stProxy.proxyPort = proxy->port;
    if (proxy->authMode == 0) {
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_OK;
    }
    char *user = HTTP_strdup(proxy->user);
    if (user == nullptr) {
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_ERR_NO_MEMORY;
    }
    free(cb->stProxy.proxyUserName);
    cb->stProxy.proxyUserName = user;
    uint8_t key[32];
    uint8_t iv[16];
    uint8_t sealed[HTTP_PROXY_SEAL_MAX + 16];
    uint32_t sealedLen = sizeof(sealed);
    size_t plainLen = strlen(proxy->password);
    uint32_t ret = plainLen < HTTP_PROXY_SEAL_MAX
                       ? HTTPTRANS_Encrypt(reinterpret_cast<const uint8_t *>(proxy->password), (uint32_t)plainLen,
                                           key, sizeof(key), iv, sizeof(iv), sealed, &sealedLen)
                       : 1;
    if (ret != 0 || sealedLen > HTTP_PROXY_SEAL_MAX) {
        HTTP_LOG(HTTP_LOG_ERR, "Encrypt failed, ret: %u", ret);
        HTTP_Wipe(key, sizeof(key));
        HTTP_Wipe(iv, sizeof(iv));
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_ERR_PARAM;
    }
    HTTP_ProxyCB *p = &cb->stProxy;
    HTTP_Wipe(p->aucProxyKey, sizeof(p->aucProxyKey));
    HTTP_Wipe(p->aucProxyIv, sizeof(p->aucProxyIv));
    memcpy(p->aucProxyKey, key, sizeof(key));
    memcpy(p->aucProxyIv, iv, sizeof(iv));
    HTTP_Wipe(key, sizeof(key));
    HTTP_Wipe(iv, sizeof(iv));
    if (p->proxyPassword != nullptr) {
        HTTP_Wipe(p->proxyPassword, HTTP_PROXY_SEAL_MAX);
        free(p->proxyPassword);
    }
    p->proxyPassword = static_cast<uint8_t *>(KAVO_MALLOC_ZERO(HTTP_PROXY_SEAL_MAX));
    if (p->proxyPassword == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "pointer is NULL.");
        p->uiProxyPasswordLen = 0;
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_ERR_NO_MEMORY;
    }
    memcpy(p->proxyPassword, sealed, sealedLen);
    p->uiProxyPasswordLen = sealedLen;
    HTTP_MutexUnlock(g_httpMutex);
    return HTTP_OK;
}

uint32_t HTTP_SessionCBDupReverseProxy(uint64_t handle, HTTP_ReverseProxyConfig proxy)
{
    HTTP_TRACE();
    if (proxy.address == nullptr || proxy.address[0] == '\0') {
        HTTP_LOG(HTTP_LOG_WARN, "reverseProxyIP is NULL !");
        return HTTP_ERR_PARAM;
    }
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        return result;
    }
    char *ip = HTTP_strdup(proxy.address);
    if (ip == nullptr) {
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_ERR_NO_MEMORY;
    }
    free(cb->reverseProxyIP);
    cb->reverseProxyIP = ip;
    cb->reverseProxyPort = proxy.port;
    HTTP_MutexUnlock(g_httpMutex);
    return HTTP_OK;
}

uint32_t HTTP_SessionCBSetQos(uint64_t handle, uint32_t qos)
{
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        return result;
    }
    cb->uiQos = qos;
    HTTP_LOG(HTTP_LOG_INFO, "qos value: %u", qos);
    HTTP_MutexUnlock(g_httpMutex);
    return HTTP_OK;
}

uint32_t HTTP_SessionCBSetMultiPart(uint64_t handle, const char *name, const char *contents)
{
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        return result;
    }
    char *nameCopy = HTTP_strdup(name);
    char *contentsCopy = HTTP_strdup(contents);
    if (nameCopy == nullptr || contentsCopy == nullptr) {
        free(nameCopy);
        free(contentsCopy);
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_ERR_NO_MEMORY;
    }
    free(cb->pcMultiPartName);
    free(cb->pcMultiPartContents);
    cb->pcMultiPartName = nameCopy;
    cb->pcMultiPartContents = contentsCopy;
    HTTP_LOG(HTTP_LOG_INFO, "add multipart");
    HTTP_MutexUnlock(g_httpMutex);
    return HTTP_OK;
}

}  // extern "C"
