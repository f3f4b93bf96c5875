// The session manager's life: initialisation, release when every block is
// idle, release deferred to the last running transfer, forced release.
#include <curl/curl.h>
#include <stdlib.h>

#include "http/http_session.h"
#include "http/http_tls.h"
#include "http/http_trans_log.h"
#include "support/kavo_mem.h"

HTTP_Mutex *g_httpMutex = nullptr;
uint32_t g_max_session_cb = 16;
HTTP_SessionCB *g_pstHttpSessionCB = nullptr;
HTTP_MultiSessionCB *g_pstHttpMultiSessionCB = nullptr;
uint32_t g_uiSessionCBIndex = 0;
uint32_t g_uiMultiSessionCBIndex = 0;
const char *g_httpDefaultCipherList = HTTP_DEFAULT_CIPHER_LIST;

namespace {

HTTP_Mutex **g_sslMutexBuf = nullptr;

// The manager lock lives for the process once made: a transfer that ends
// while another one releases the manager may still be on its way into the
// lock, so the release never destroys it (it only forgets it between two
// initialisations as far as the state is concerned).
HTTP_Mutex *ManagerMutex()
{
    static HTTP_Mutex *const mutex = HTTP_MutexCreate();
    return mutex;
}

void InitSessionCB(HTTP_SessionCB *cb, uint64_t index)
{
    *cb = HTTP_SessionCB{};
    cb->enState = EN_HTTP_SESSION_IDLE;
    cb->ulHandle = index;
    cb->ulCurlLog = 1;
    cb->uiAsynSendType = HTTP_ASYN_SEND_NONE;
    cb->iLastProgress = -1;
}

}  // namespace

extern "C" {

void http_FreeGlobalMutex(void)
{
    // See ManagerMutex: kept for the process.
}

int ssl_thread_setup(void)
{
    g_sslMutexBuf = static_cast<HTTP_Mutex **>(KAVO_MALLOC_ZERO(sizeof(HTTP_Mutex *)));
    if (g_sslMutexBuf == nullptr) {
        return 0;
    }
    g_sslMutexBuf[0] = HTTP_MutexCreate();
    return 1;
}

int ssl_thread_cleanup(void)
{
    if (g_sslMutexBuf == nullptr) {
        return 0;
    }
    HTTP_MutexDestroy(g_sslMutexBuf[0]);
    free(g_sslMutexBuf);
    g_sslMutexBuf = nullptr;
    return 1;
}

uint32_t HTTP_ManagerInit(uint32_t count)
{
    HTTP_TRACE();
    g_httpMutex = ManagerMutex();
    if (g_httpMutex == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_MutexCreate fail !");
        return HTTP_ERR_MUTEX;
    }
    HTTP_MutexLock(g_httpMutex);
    if (g_pstHttpSessionCB != nullptr) {
        // Initialised already, or a release is still pending.
        HTTP_MutexUnlock(g_httpMutex);
        HTTP_LOG(HTTP_LOG_WARN, "manager already initialised, state %u", HTTP_GetInitState());
        return HTTP_GetInitState() == HTTP_INIT_STATE_READY ? HTTP_OK : HTTP_ERR_MUTEX;
    }
    if (http_GlobalProxyInfoInit() != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "http_GlobalProxyInfoInit fail !");
        HTTP_MutexUnlock(g_httpMutex);
        http_FreeGlobalMutex();
        return HTTP_ERR_MUTEX;
    }
    HTTP_LOG(HTTP_LOG_INFO, "http handle num: %u !", count);
    uint64_t bytes = (uint64_t)count * sizeof(HTTP_SessionCB);
    HTTP_SessionCB *pool = nullptr;
    if (count != 0 && bytes < UINT32_MAX) {
        pool = static_cast<HTTP_SessionCB *>(KAVO_MALLOC_ZERO(bytes));
    }
    if (pool == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "malloc CB failed!");
        http_GlobalProxyInfoUnInit();
        HTTP_MutexUnlock(g_httpMutex);
        http_FreeGlobalMutex();
        return HTTP_ERR_NO_MEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) {
        InitSessionCB(&pool[i], i);
    }
    HTTP_MultiSessionCB *multi = static_cast<HTTP_MultiSessionCB *>(
        KAVO_MALLOC_ZERO((uint64_t)count * sizeof(HTTP_MultiSessionCB)));
    if (multi == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "malloc CB failed!");
        free(pool);
        http_GlobalProxyInfoUnInit();
        HTTP_MutexUnlock(g_httpMutex);
        http_FreeGlobalMutex();
        return HTTP_ERR_NO_MEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) {
        multi[i] = HTTP_MultiSessionCB{};
        multi[i].ulHandle = i;
    }
    CURLcode res = curl_global_init(CURL_GLOBAL_ALL);
    if (res != CURLE_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "global_init, res: %d !", (int)res);
        free(pool);
        free(multi);
        http_GlobalProxyInfoUnInit();
        HTTP_MutexUnlock(g_httpMutex);
        http_FreeGlobalMutex();
        return HTTP_ERR_CURL_BASE + (uint32_t)res;
    }
    g_max_session_cb = count;
    g_pstHttpSessionCB = pool;
    g_pstHttpMultiSessionCB = multi;
    ssl_thread_setup();
    const char *version = curl_version();
    if (version != nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "curl version : %s ", version);
    }
    HTTP_SetInitState(HTTP_INIT_STATE_READY);
    HTTP_MutexUnlock(g_httpMutex);
    return HTTP_OK;
}

uint32_t http_IdleHttpSessionCBCount(void)
{
    uint32_t i = 0;
    for (; i < g_max_session_cb; ++i) {
        if (g_pstHttpSessionCB[i].enState != EN_HTTP_SESSION_IDLE) {
            HTTP_LOG(HTTP_LOG_INFO, "At least one sessionCB not idle, release all resource later !");
            HTTP_SetInitState(HTTP_INIT_STATE_RELEASING);
            break;
        }
    }
    return i;
}

uint32_t http_IdleHttpMultiSessionCBCount(void)
{
    uint32_t i = 0;
    for (; i < g_max_session_cb; ++i) {
        if (g_pstHttpMultiSessionCB[i].enState != 0) {
            HTTP_LOG(HTTP_LOG_INFO, "At least one sessionCB not idle, release all resource later !");
            HTTP_SetInitState(HTTP_INIT_STATE_RELEASING);
            break;
        }
    }
    return i;
}

void http_FreeGlobalResources(void)
{
    HTTP_LOG(HTTP_LOG_INFO, "All sessionCB idle, release all resources !");
    HTTP_MutexLock(g_httpMutex);
    if (g_pstHttpSessionCB == nullptr && g_pstHttpMultiSessionCB == nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "http_FreeGlobalResources has done, so return");
        HTTP_MutexUnlock(g_httpMutex);
        return;
    }
    free(g_pstHttpSessionCB);
    g_pstHttpSessionCB = nullptr;
    free(g_pstHttpMultiSessionCB);
    g_pstHttpMultiSessionCB = nullptr;
    http_GlobalProxyInfoUnInit();
    ssl_thread_cleanup();
    curl_global_cleanup();
    g_max_session_cb = 16;
    HTTP_LOG(HTTP_LOG_INFO, "All sessionCB idle, all resources are released !");
    HTTP_SetInitState(HTTP_INIT_STATE_NONE);
    HTTP_MutexUnlock(g_httpMutex);
    http_FreeGlobalMutex();
}

void http_ReleaseAllResources(void)
{
    HTTP_MutexLock(g_httpMutex);
    if (g_pstHttpSessionCB == nullptr) {
        HTTP_MutexUnlock(g_httpMutex);
        return;
    }
    uint32_t idle = http_IdleHttpSessionCBCount();
    uint32_t idleMulti = http_IdleHttpMultiSessionCBCount();
    bool all = idle == g_max_session_cb && idleMulti == g_max_session_cb;
    HTTP_MutexUnlock(g_httpMutex);
    if (all) {
        http_FreeGlobalResources();
    }
}

uint32_t HTTP_ManagerUnInit(void)
{
    HTTP_TRACE();
    if (g_httpMutex == nullptr) {
        return HTTP_OK;
    }
    HTTP_MutexLock(g_httpMutex);
    uint32_t count = g_pstHttpSessionCB != nullptr ? g_max_session_cb : 0;
    for (uint32_t i = 0; i < count; ++i) {
        HTTP_FreeSessionCB(i);
    }
    for (uint32_t i = 0; i < count; ++i) {
        HTTP_FreeMultiSessionCB(i);
    }
    HTTP_MutexUnlock(g_httpMutex);
    http_ReleaseAllResources();
    return HTTP_OK;
}

// A forced release frees every idle or proceeding block at once; a block
// whose transfer runs on another thread is only marked, and that transfer
// (cut off at its next piece of data) frees it and releases the manager
// when it is the last one. Nothing is cleaned up under a running transfer.
uint32_t HTTP_ManagerForcedUnInit(void)
{
    HTTP_TRACE();
    if (g_httpMutex == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "pstHttpSessionCB is NULL.");
        return HTTP_ERR_NO_POOL;
    }
    HTTP_MutexLock(g_httpMutex);
    if (g_pstHttpSessionCB == nullptr) {
        HTTP_MutexUnlock(g_httpMutex);
        HTTP_LOG(HTTP_LOG_ERR, "pstHttpSessionCB is NULL.");
        return HTTP_ERR_NO_POOL;
    }
    HTTP_MutexUnlock(g_httpMutex);
    return HTTP_ManagerUnInit();
}

}  // extern "C"
