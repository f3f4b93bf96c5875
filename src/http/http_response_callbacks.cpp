// The libcurl callbacks that gather a response: the body and the header
// lines, with the reactions to 401 challenges and 302 redirects.
#include <curl/curl.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "http/http_syn_send.h"
#include "http/http_trans_log.h"
#include "support/base64.h"
#include "support/securec.h"

namespace {

// Grows the body geometrically; it stays one NUL-terminated buffer.
bool AppendBody(HTTP_SynRsp *rsp, const char *data, size_t n)
{
    uint64_t needed = rsp->ulRspBodyLen + n + 1;
    if (needed > rsp->ulRspBodyCap) {
        uint64_t cap = rsp->ulRspBodyCap != 0 ? rsp->ulRspBodyCap : 4096;
        while (cap < needed) {
            cap *= 2;
        }
        char *grown = static_cast<char *>(malloc(cap));
        if (grown == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "KAVO_MemMallocSetNull failed!!!");
            return false;
        }
        if (rsp->pcRspBody != nullptr) {
            memcpy(grown, rsp->pcRspBody, rsp->ulRspBodyLen);
            HTTP_Wipe(rsp->pcRspBody, rsp->ulRspBodyCap);
            free(rsp->pcRspBody);
        }
        rsp->pcRspBody = grown;
        rsp->ulRspBodyCap = cap;
    }
    memcpy(rsp->pcRspBody + rsp->ulRspBodyLen, data, n);
    rsp->ulRspBodyLen += n;
    rsp->pcRspBody[rsp->ulRspBodyLen] = '\0';
    return true;
}

void RewriteBasicAuthorization(HTTP_SessionCB *cb)
{
    const char *user = cb->acAuthName[0] != '\0' ? cb->acAuthName : cb->pcUserName;
    char buffer[1024] = {0};
    if (strcpy_s(buffer, sizeof(buffer), user) != 0 || strcat_s(buffer, sizeof(buffer), ":") != 0 ||
        strcat_s(buffer, sizeof(buffer), cb->pcPassword != nullptr ? cb->pcPassword : "") != 0) {
        HTTP_LOG(HTTP_LOG_WARN, "acTemp copy fail");
    }
    char *base64 = nullptr;
    unsigned int len = QSP_BASE64Encode(reinterpret_cast<const unsigned char *>(buffer), (int)strlen(buffer), &base64);
    HTTP_Wipe(buffer, sizeof(buffer));
    if (base64 == nullptr || len == 0) {
        HTTP_LOG(HTTP_LOG_ERR, "QSP_BASE64Encode failed");
        return;
    }
    if (sprintf_s(buffer, sizeof(buffer), "Authorization: Basic %s", base64) < 0) {
        HTTP_LOG(HTTP_LOG_WARN, "pcBase64 copy fail");
    }
    HTTP_Wipe(base64, len);
    QSP_BASE64Free(reinterpret_cast<void **>(&base64));
    if (http_ReplaceAuthorizationHead(cb->pstHeadList, buffer) != nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "http add Authorization: Basic");
    } else {
        HTTP_LOG(HTTP_LOG_ERR, "http add Authorization: Basic failed");
    }
    HTTP_Wipe(buffer, sizeof(buffer));
}

void OnChallenge(HTTP_SessionCB *cb, const char *value)
{
    HTTP_SynRsp *rsp = &cb->stRsp;
    httpGetAuthName(value, cb->acAuthName, sizeof(cb->acAuthName));
    free(rsp->pcAuthName);
    rsp->pcAuthName = HTTP_strdup(cb->acAuthName);
    if (cb->acAuthName[0] != '\0' && strcmp(cb->acAuthName, cb->pcUserName) != 0) {
        CURLcode res = curl_easy_setopt(cb->pCurl, CURLOPT_USERNAME, cb->acAuthName);
        if (res != CURLE_OK) {
            HTTP_LOG(HTTP_LOG_ERR, "%s, error code: %d", "CURLOPT_USERNAME  fail!", (int)res + HTTP_ERR_CURL_BASE);
        }
    }
    if (strstr(value, "isUsg=\"true\"") != nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "isUsg=true");
        char url[256] = {0};
        int ret = sprintf_s(url, sizeof(url), cb->uiTlsMode == 0 ? "http://%s%s" : "https://%s%s",
                            cb->pcHostStr != nullptr ? cb->pcHostStr : "", "/login/auth");
        if (ret > 0 && url[0] != '\0') {
            curl_easy_setopt(cb->pCurl, CURLOPT_URL, url);
            rsp->bIsUsg = 1;
            HTTP_LOG(HTTP_LOG_INFO, "fullUrl:");
        }
    }
    if (strncasecmp(value, "Basic ", 6) == 0) {
        rsp->enServerAuthMode = 1;
        RewriteBasicAuthorization(cb);
    } else if (strncasecmp(value, "Digest ", 7) == 0) {
        rsp->enServerAuthMode = 2;
    } else {
        rsp->enServerAuthMode = 4;
    }
    HTTP_LOG(HTTP_LOG_INFO, "enServerAuthMode:%u", rsp->enServerAuthMode);
}

}  // namespace

extern "C" {

bool http_LockForPiece(const void *userData, const char *nullMessage)
{
    HTTP_MutexLock(g_httpMutex);
    if (userData == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "%s", nullMessage);
        HTTP_MutexUnlock(g_httpMutex);
        return false;
    }
    if (HTTP_GetInitState() == HTTP_INIT_STATE_RELEASING) {
        HTTP_LOG(HTTP_LOG_ERR, "http sdk unitializing !");
        HTTP_MutexUnlock(g_httpMutex);
        return false;
    }
    return true;
}

size_t http_RspCallBackWriteBody(char *data, size_t size, size_t count, void *userData)
{
    if (!http_LockForPiece(userData, "NULL == usrData !")) {
        return 0;
    }
    HTTP_SynRsp *rsp = static_cast<HTTP_SynRsp *>(userData);
    size_t n = size * count;
    if (RtcHttpBodyFits(rsp->ulRspBodyLen, n) == 0) {
        HTTP_LOG(HTTP_LOG_ERR, "response body above %u bytes, refused", HTTP_MAX_RSP_BODY_LEN);
        HTTP_MutexUnlock(g_httpMutex);
        return 0;
    }
    bool ok = n == 0 || AppendBody(rsp, data, n);
    HTTP_MutexUnlock(g_httpMutex);
    return ok ? n : 0;
}

size_t http_RspCallBackWriteHead(char *data, size_t size, size_t count, void *userData)
{
    if (!http_LockForPiece(userData, "NULL == usrData !")) {
        return 0;
    }
    HTTP_SessionCB *cb = static_cast<HTTP_SessionCB *>(userData);
    size_t n = size * count;
    HTTP_SynRsp *rsp = &cb->stRsp;
    char *name = nullptr;
    char *value = nullptr;
    if (http_GetHeadTypeAndHeadValue(data, n, &rsp->ulStatusCode, &name, &value) != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "GetHeadTypeAndHeadValue fail !");
        HTTP_MutexUnlock(g_httpMutex);
        return 0;
    }
    if (name != nullptr && value != nullptr) {
        HTTP_HeadList *list = HTTP_HeadlistAppend(rsp->pstRspHeadList, name, value);
        if (list != nullptr) {
            rsp->pstRspHeadList = list;
            if (rsp->ulStatusCode == 401 && strcmp(name, "WWW-Authenticate") == 0 && cb->pcUserName != nullptr &&
                cb->pcUserName[0] != '\0') {
                OnChallenge(cb, value);
            }
            if (rsp->ulStatusCode == 302 && strcmp(name, "Location") == 0) {
                free(rsp->pcLocation);
                rsp->pcLocation = HTTP_strdup(value);
            }
        }
        free(name);
        free(value);
        if (list == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "HTTP_HeadlistAppend fail !");
            HTTP_MutexUnlock(g_httpMutex);
            return 0;
        }
    }
    HTTP_MutexUnlock(g_httpMutex);
    return n;
}

}  // extern "C"
