// Handing session control blocks out round robin, taking them back, and the
// checks on handles.
#include <curl/curl.h>
#include <openssl/err.h>
#include <stdlib.h>
#include <string.h>

#include "http/http_session.h"
#include "http/http_trans_log.h"
#include "support/kavo_mem.h"

namespace {

// Steps shared by both allocations on an IDLE (or PROCEEDING) block: a new
// easy handle with the default cipher list, the owner's data and time-outs.
uint32_t PrepareBlock(HTTP_SessionCB *cb, void *userData, uint32_t uiTimeOut,
                      uint32_t uiTryConnectTimeout)
{
    CURL *curl = curl_easy_init();
    if (curl == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "aloc curl handle failed!");
        return HTTP_ERR_NO_EASY;
    }
    CURLcode res = curl_easy_setopt(curl, CURLOPT_SSL_CIPHER_LIST, g_httpDefaultCipherList);
    if (res != CURLE_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "%s, error code: %d", "CURLOPT_SSL_CIPHER_LIST  fail!",
                 (int)res + HTTP_ERR_CURL_BASE);
        curl_easy_cleanup(curl);
        return HTTP_ERR_CURL_BASE + (uint32_t)res;
    }
    if (cb->pCurl != nullptr) {
        curl_easy_cleanup(cb->pCurl);
    }
    cb->pCurl = curl;
    cb->enState = EN_HTTP_SESSION_PROCEEDING;
    cb->pUserData = userData;
    cb->uiTimeOut = uiTimeOut;
    cb->uiTryConnectTimeout = uiTryConnectTimeout;
    if (uiTimeOut != 0 && uiTryConnectTimeout != 0 && uiTimeOut < uiTryConnectTimeout) {
        cb->uiTryConnectTimeout = uiTimeOut;
        HTTP_LOG(HTTP_LOG_INFO, "uiTryConnectTimeout > uiTimeOut, set uiTryConnectTimeout  = uiTimeOut !");
    }
    return HTTP_OK;
}

}  // namespace

extern "C" {

HTTP_SessionCB *http_LockSessionCB(uint64_t handle, uint32_t *result)
{
    HTTP_MutexLock(g_httpMutex);
    if (g_pstHttpSessionCB == nullptr) {
        HTTP_MutexUnlock(g_httpMutex);
        HTTP_LOG(HTTP_LOG_ERR, "pstHttpSessionCB is NULL.");
        *result = HTTP_ERR_RELEASED;
        return nullptr;
    }
    if (handle >= g_max_session_cb) {
        HTTP_MutexUnlock(g_httpMutex);
        HTTP_LOG(HTTP_LOG_ERR, "handle invalid, handle: %llu!", (unsigned long long)handle);
        *result = HTTP_ERR_INVALID_HANDLE;
        return nullptr;
    }
    HTTP_SessionCB *cb = &g_pstHttpSessionCB[handle];
    if (http_SessionCBIsHandleBeReleased(cb)) {
        HTTP_LOG(HTTP_LOG_WARN, "TRUE == http_SessionCBIsHandleBeReleased, handle: %llu !",
                 (unsigned long long)handle);
        HTTP_MutexUnlock(g_httpMutex);
        *result = HTTP_ERR_RELEASED;
        return nullptr;
    }
    *result = HTTP_OK;
    return cb;
}

int http_SessionCBIsHandleBeReleased(const HTTP_SessionCB *cb)
{
    if (cb->enState == EN_HTTP_SESSION_IDLE) {
        HTTP_LOG(HTTP_LOG_WARN, "handle has been released, handle: %llu", (unsigned long long)cb->ulHandle);
        return 1;
    }
    return 0;
}

uint32_t HTTP_AllocSessionCB(void *userData, uint32_t uiTimeOut, uint32_t uiTryConnectTimeout,
                             uint64_t *handle)
{
    HTTP_TRACE();
    if (handle == nullptr) {
        return HTTP_ERR_PARAM;
    }
    HTTP_MutexLock(g_httpMutex);
    if (g_pstHttpSessionCB == nullptr || HTTP_GetInitState() != HTTP_INIT_STATE_READY) {
        HTTP_MutexUnlock(g_httpMutex);
        HTTP_LOG(HTTP_LOG_ERR, "pstHttpSessionCB is NULL.");
        return HTTP_ERR_NO_IDLE;
    }
    for (uint32_t tries = 0; tries < g_max_session_cb; ++tries) {
        if (g_uiSessionCBIndex >= g_max_session_cb) {
            g_uiSessionCBIndex = 0;
        }
        HTTP_SessionCB *cb = &g_pstHttpSessionCB[g_uiSessionCBIndex];
        if (cb->enState != EN_HTTP_SESSION_IDLE) {
            ++g_uiSessionCBIndex;
            continue;
        }
        uint32_t ret = PrepareBlock(cb, userData, uiTimeOut, uiTryConnectTimeout);
        if (ret != HTTP_OK) {
            HTTP_MutexUnlock(g_httpMutex);
            return ret;
        }
        *handle = g_uiSessionCBIndex;
        HTTP_LOG(HTTP_LOG_INFO, "alloc handle = %u", g_uiSessionCBIndex);
        HTTP_LOG(HTTP_LOG_INFO, "ui set timeout value : %u, tyrConnectTimeout value: %u, handle = %u", uiTimeOut,
                 uiTryConnectTimeout, g_uiSessionCBIndex);
        ++g_uiSessionCBIndex;
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_OK;
    }
    HTTP_MutexUnlock(g_httpMutex);
    HTTP_LOG(HTTP_LOG_WARN, "No Idle cb!");
    return HTTP_ERR_NO_IDLE;
}

uint32_t HTTP_AllocSessionCBByHandle(void *userData, uint32_t uiTimeOut,
                                     uint32_t uiTryConnectTimeout, uint64_t handle)
{
    HTTP_TRACE();
    if (handle >= g_max_session_cb) {
        HTTP_LOG(HTTP_LOG_ERR, "Handle is large than g_max_session_cb");
        return HTTP_ERR_PARAM;
    }
    HTTP_MutexLock(g_httpMutex);
    if (g_pstHttpSessionCB == nullptr || handle >= g_max_session_cb) {
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_ERR_PARAM;
    }
    HTTP_SessionCB *cb = &g_pstHttpSessionCB[handle];
    if (cb->enState != EN_HTTP_SESSION_IDLE && cb->enState != EN_HTTP_SESSION_PROCEEDING) {
        HTTP_MutexUnlock(g_httpMutex);
        HTTP_LOG(HTTP_LOG_WARN, "No Idle cb!");
        return HTTP_ERR_NO_IDLE;
    }
    uint32_t ret = PrepareBlock(cb, userData, uiTimeOut, uiTryConnectTimeout);
    if (ret == HTTP_OK) {
        HTTP_LOG(HTTP_LOG_INFO, "alloc handle = %llu", (unsigned long long)handle);
        HTTP_LOG(HTTP_LOG_INFO, "ui set timeout value : %u, tyrConnectTimeout value: %u, handle = %llu", uiTimeOut,
                 uiTryConnectTimeout, (unsigned long long)handle);
    }
    HTTP_MutexUnlock(g_httpMutex);
    return ret;
}

uint32_t HTTP_AllocMultiSessionCB(uint32_t count, const uint64_t *handles,
                                  HTTP_MultiRspCallBack callback, void *userData,
                                  uint64_t *multiHandle)
{
    HTTP_TRACE();
    if (count == 0 || handles == nullptr || multiHandle == nullptr) {
        return HTTP_ERR_NO_IDLE;
    }
    HTTP_MutexLock(g_httpMutex);
    if (g_pstHttpMultiSessionCB == nullptr) {
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_ERR_NO_IDLE;
    }
    for (uint32_t tries = 0; tries < g_max_session_cb; ++tries) {
        if (g_uiMultiSessionCBIndex >= g_max_session_cb) {
            g_uiMultiSessionCBIndex = 0;
        }
        HTTP_MultiSessionCB *m = &g_pstHttpMultiSessionCB[g_uiMultiSessionCBIndex];
        if (m->enState != 0) {
            ++g_uiMultiSessionCBIndex;
            continue;
        }
        m->pulHandleList = static_cast<uint64_t *>(KAVO_MALLOC_ZERO((uint64_t)count * sizeof(uint64_t)));
        if (m->pulHandleList == nullptr) {
            HTTP_MutexUnlock(g_httpMutex);
            return HTTP_ERR_NO_MEMORY;
        }
        memcpy(m->pulHandleList, handles, (size_t)count * sizeof(uint64_t));
        m->uiHandleNum = count;
        m->pfnMultiRsp = callback;
        m->enState = 1;
        m->pUserData = userData;
        *multiHandle = g_uiMultiSessionCBIndex;
        HTTP_LOG(HTTP_LOG_INFO, "alloc multi handle = %u", g_uiMultiSessionCBIndex);
        ++g_uiMultiSessionCBIndex;
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_OK;
    }
    HTTP_MutexUnlock(g_httpMutex);
    HTTP_LOG(HTTP_LOG_WARN, "No Idle cb!");
    return HTTP_ERR_NO_IDLE;
}

void HTTP_FreeSessionCB(uint64_t handle)
{
    HTTP_TRACE();
    HTTP_MutexLock(g_httpMutex);
    if (g_pstHttpSessionCB == nullptr || handle >= g_max_session_cb) {
        HTTP_MutexUnlock(g_httpMutex);
        HTTP_LOG(HTTP_LOG_ERR, "pstHttpSessionCB is NULL.");
        return;
    }
    HTTP_LOG(HTTP_LOG_INFO, "HTTP_FreeSessionCB handle = %llu", (unsigned long long)handle);
    HTTP_SessionCB *cb = &g_pstHttpSessionCB[handle];
    switch (cb->enState) {
        case EN_HTTP_SESSION_IDLE:
            HTTP_LOG(HTTP_LOG_INFO, "EN_HTTP_SESSION_IDLE, cb already idle");
            break;
        case EN_HTTP_SESSION_PROCEEDING:
            http_FreeSessionCBContent(cb);
            HTTP_LOG(HTTP_LOG_INFO, "EN_HTTP_SESSION_PROCEEDING, free normal ");
            break;
        case EN_HTTP_SESSION_CREATE_THREAD:
        case EN_HTTP_SESSION_RUNNING:
            cb->enState = EN_HTTP_SESSION_RELEASEREQ;
            HTTP_LOG(HTTP_LOG_INFO, "CREATE_THREAD or RUNNING state, free late");
            break;
        case EN_HTTP_SESSION_RELEASEREQ:
            HTTP_LOG(HTTP_LOG_WARN, "EN_HTTP_SESSION_RELEASEREQ, already free!");
            break;
        default:
            HTTP_LOG(HTTP_LOG_ERR, "error state = %u", cb->enState);
            break;
    }
    HTTP_MutexUnlock(g_httpMutex);
}

void HTTP_FreeMultiSessionCB(uint64_t multiHandle)
{
    HTTP_TRACE();
    HTTP_MutexLock(g_httpMutex);
    if (g_pstHttpMultiSessionCB == nullptr || multiHandle >= g_max_session_cb) {
        HTTP_MutexUnlock(g_httpMutex);
        return;
    }
    HTTP_LOG(HTTP_LOG_INFO, "HTTP_FreeSessionCB handle = %llu", (unsigned long long)multiHandle);
    HTTP_MultiSessionCB *m = &g_pstHttpMultiSessionCB[multiHandle];
    if (m->enState == 0) {
        HTTP_LOG(HTTP_LOG_INFO, "EN_HTTP_SESSION_IDLE, cb already idle");
    } else if (m->enState == 1) {
        HTTP_LOG(HTTP_LOG_INFO, "EN_HTTP_SESSION_PROCEEDING, free normal ");
        for (uint32_t i = 0; i < m->uiHandleNum; ++i) {
            HTTP_FreeSessionCB(m->pulHandleList[i]);
        }
        free(m->pulHandleList);
        m->pulHandleList = nullptr;
        m->uiHandleNum = 0;
        m->pfnMultiRsp = nullptr;
        m->pUserData = nullptr;
        m->enState = 0;
    } else {
        HTTP_LOG(HTTP_LOG_ERR, "error state = %d", m->enState);
    }
    HTTP_MutexUnlock(g_httpMutex);
}

uint32_t HTTP_SessionCBCheckHandleValid(uint64_t handle)
{
    if (handle >= g_max_session_cb) {
        HTTP_LOG(HTTP_LOG_ERR, "handle invalid, handle: %llu!", (unsigned long long)handle);
        return HTTP_ERR_INVALID_HANDLE;
    }
    return HTTP_OK;
}

uint32_t HTTP_SessionCBCheckHandleOperational(uint64_t handle)
{
    HTTP_MutexLock(g_httpMutex);
    bool ok = g_pstHttpSessionCB != nullptr && handle < g_max_session_cb &&
              g_pstHttpSessionCB[handle].enState == EN_HTTP_SESSION_PROCEEDING;
    HTTP_MutexUnlock(g_httpMutex);
    if (!ok) {
        HTTP_LOG(HTTP_LOG_ERR, "handle not on proceeding state, handle : %llu", (unsigned long long)handle);
        return HTTP_ERR_NOT_PROCEEDING;
    }
    return HTTP_OK;
}

uint32_t HTTP_MultiSessionCBGetHandle(uint64_t multiHandle, uint32_t *count, uint64_t **handles,
                                      HTTP_MultiRspCallBack *callback, void **userData)
{
    HTTP_MutexLock(g_httpMutex);
    if (g_pstHttpMultiSessionCB == nullptr || multiHandle >= g_max_session_cb ||
        g_pstHttpMultiSessionCB[multiHandle].enState == 0) {
        HTTP_MutexUnlock(g_httpMutex);
        HTTP_LOG(HTTP_LOG_WARN, "state == EN_HTTP_SESSION_IDLE, handle: %llu !", (unsigned long long)multiHandle);
        return HTTP_ERR_RELEASED;
    }
    HTTP_MultiSessionCB *m = &g_pstHttpMultiSessionCB[multiHandle];
    if (count != nullptr) {
        *count = m->uiHandleNum;
    }
    if (handles != nullptr) {
        *handles = m->pulHandleList;
    }
    if (callback != nullptr) {
        *callback = m->pfnMultiRsp;
    }
    if (userData != nullptr) {
        *userData = m->pUserData;
    }
    HTTP_MutexUnlock(g_httpMutex);
    return HTTP_OK;
}

uint32_t HTTP_SessionCBRestoreToReuse(uint64_t handle)
{
    HTTP_TRACE();
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        return result;
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "ERR_remove_thread_state");
    ERR_clear_error();
    http_SessionCBRestoreToReuse(cb);
    cb->ulRestored = 1;
    HTTP_MutexUnlock(g_httpMutex);
    return HTTP_OK;
}

uint32_t HTTP_SessionCBGetFiletransInfo(uint64_t handle, uint64_t *total, uint64_t *done)
{
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        return result;
    }
    if (total != nullptr) {
        *total = cb->ulTransTotal;
    }
    if (done != nullptr) {
        *done = cb->ulTransNow;
    }
    HTTP_MutexUnlock(g_httpMutex);
    return HTTP_OK;
}

}  // extern "C"
