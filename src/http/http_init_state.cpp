// Transport state, the global proxy type and the handle layer's mutex.
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "http/http_common.h"
#include "http/http_trans_log.h"
#include "support/securec.h"

namespace {

// Holds the process-wide state of the transport: its life-cycle value, the choice of global proxy
// and the handle layer's mutex. The life-cycle value is atomic and needs no lock, while the proxy
// type is guarded by a mutex that exists only between http_GlobalProxyInfoInit and
// http_GlobalProxyInfoUnInit. Outside that span the proxy getter and setter return -1.
uint32_t g_httpInitState = HTTP_INIT_STATE_NONE;
HTTP_Mutex *g_httpProxyMutex = nullptr;
uint32_t g_httpGlobalProxyType = 0;

// Made at load time and kept for the process.
HTTP_Mutex *const g_httpApiMutex = HTTP_MutexCreate();

}  // namespace

extern "C" {

uint32_t HTTP_GetInitState(void)
{
    return __atomic_load_n(&g_httpInitState, __ATOMIC_ACQUIRE);
}

void HTTP_SetInitState(uint32_t state)
{
    // Release pairs with the acquire in HTTP_GetInitState: a thread that sees the new state also
    // sees what was written before it was set.
    __atomic_store_n(&g_httpInitState, state, __ATOMIC_RELEASE);
}

HTTP_Mutex *HTTP_GetApiMutex(void)
{
    return g_httpApiMutex;
}

// A repeated call keeps the existing mutex but sets the type back to 0. The reset takes no lock,
// so it belongs before other threads use the proxy type.
int32_t http_GlobalProxyInfoInit(void)
{
    if (g_httpProxyMutex == nullptr) {
        g_httpProxyMutex = HTTP_MutexCreate();
        if (g_httpProxyMutex == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "g_httpProxyMutex fail !");
            return -1;
        }
    }
    g_httpGlobalProxyType = 0;
    return 0;
}

void http_GlobalProxyInfoUnInit(void)
{
    HTTP_MutexDestroy(g_httpProxyMutex);
    g_httpProxyMutex = nullptr;
    g_httpGlobalProxyType = 0;
}

int32_t http_SetGlobalProxyInfo(const uint32_t *type)
{
    if (type == nullptr || g_httpProxyMutex == nullptr) {
        return -1;
    }
    HTTP_MutexLock(g_httpProxyMutex);
    int ret = memcpy_s(&g_httpGlobalProxyType, sizeof(g_httpGlobalProxyType), type, sizeof(*type));
    if (ret != 0) {
        HTTP_LOG(HTTP_LOG_WARN, "memcpy_s unsuccess, ret = %d", ret);
    }
    HTTP_MutexUnlock(g_httpProxyMutex);
    return 0;
}

int32_t http_GetGlobalProxyInfo(HTTP_ProxyInfo *proxy)
{
    if (proxy == nullptr || g_httpProxyMutex == nullptr) {
        return -1;
    }
    HTTP_MutexLock(g_httpProxyMutex);
    // Only type 1 looks for a proxy; the setter stores other values unchecked, and they act like
    // 0. On -1 the caller's struct is left as it was.
    int32_t ret = g_httpGlobalProxyType == 1 ? http_GetSystemProxyInfo(proxy) : -1;
    HTTP_MutexUnlock(g_httpProxyMutex);
    return ret;
}

int32_t http_GetSystemProxyInfo(HTTP_ProxyInfo *proxy)
{
    // The variables the client library reads for http and https URLs
    // (it ignores an upper-case HTTP_PROXY).
    static const char *const kNames[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"};
    for (const char *name : kNames) {
        const char *value = getenv(name);
        // An empty variable counts as unset. The value is not copied: the flag alone tells the
        // transfer to let libcurl read the environment.
        if (value != nullptr && value[0] != '\0') {
            memset(proxy, 0, sizeof(*proxy));
            proxy->fromEnvironment = 1;
            return 0;
        }
    }
    HTTP_LOG(HTTP_LOG_INFO, "no proxy in the environment");
    return -1;
}

}  // extern "C"
