// The WebSocket client thread: owns the library context, runs its service
// loop and the work handed over by other threads.
#include <openssl/ssl.h>

#include <atomic>
#include <deque>
#include <string.h>

#include "signalling/wsclient_internal.h"
#include "support/kavo_thread.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kWaitStepMs = 10;
constexpr uint32_t kWaitSteps = WSCLIENT_START_WAIT_STEPS;
constexpr int kServiceWaitMs = 5;
constexpr uint32_t kLoopSleepMs = 5;
constexpr int kLibLogLevel = 1375;  // ERR WARN NOTICE INFO DEBUG HEADER CLIENT USER
constexpr size_t kCaFileMax = 4096;
const char kCipherList[] =
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "DHE-DSS-AES128-GCM-SHA256:DHE-DSS-AES256-GCM-SHA384";

struct WorkItem {
    WsClientWorkFn fn;
    uint32_t linkId;
};

std::atomic<struct lws_context *> g_stContext{nullptr};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_threadDone{false};
pthread_t g_thread;
bool g_threadStarted = false;
std::atomic<uint32_t> g_startWaitSteps{kWaitSteps};
char g_caFile[kCaFileMax];
// The client TLS context of the running client (null while none runs).
std::atomic<SSL_CTX *> g_tls{nullptr};

KAVO_Mutex g_workLock = KAVO_MUTEX_STATIC_INIT;
std::deque<WorkItem> *g_work = nullptr;

const struct lws_protocols g_protocols[] = {
    {"ws", WsClientProtocolCallback, 4, WSCLIENT_RECV_BUF_INIT, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

void WsClientLogOutPut(int level, const char *line)
{
    const char *prefix;
    switch (level) {
        case LLL_ERR: prefix = "[LLL_ERR]"; break;
        case LLL_WARN: prefix = "[LLL_WARN]"; break;
        case LLL_NOTICE: prefix = "[LLL_NOTICE]"; break;
        case LLL_INFO: prefix = "[LLL_INFO]"; break;
        case LLL_DEBUG: return;
        case LLL_PARSER: prefix = "[LLL_PARSER]"; break;
        case LLL_HEADER: prefix = "[LLL_HEADER]"; break;
        case LLL_EXT: prefix = "[LLL_EXT]"; break;
        case LLL_CLIENT: prefix = "[LLL_CLIENT]"; break;
        case LLL_LATENCY: prefix = "[LLL_LATENCY]"; break;
        case LLL_USER: prefix = "[LLL_USER]"; break;
        default: prefix = "[OTHER]"; break;
    }
    RTC_LOG(RTC_LOG_INFO, "%s %s", prefix, line);
}

void RunPendingWork(void)
{
    for (;;) {
        WorkItem item{};
        (void)KAVO_MutexLock(&g_workLock);
        bool have = g_work != nullptr && !g_work->empty();
        if (have) {
            item = g_work->front();
            g_work->pop_front();
        }
        (void)KAVO_MutexUnlock(&g_workLock);
        if (!have) {
            return;
        }
        item.fn(item.linkId);
    }
}

// The client TLS context: the servers' certificate chains are verified
// against the configured CA file, or the system's trusted certificates, and
// their names against the host (checked by the library per connection).
SSL_CTX *MakeClientTlsContext(void)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) {
        return nullptr;
    }
    int ok = SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    ok = ok && SSL_CTX_set_cipher_list(ctx, kCipherList);
    if (g_caFile[0] != '\0') {
        ok = ok && SSL_CTX_load_verify_locations(ctx, g_caFile, nullptr);
    } else {
        ok = ok && SSL_CTX_set_default_verify_paths(ctx);
    }
    if (!ok) {
        RTC_LOG_ERR("client TLS context set-up failed, caFile:%s", g_caFile[0] != '\0' ? "set" : "system");
        SSL_CTX_free(ctx);
        return nullptr;
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    return ctx;
}

void *WsClientMainProcess(void *)
{
    (void)KAVO_PthreadSetName("WsClient");
    SSL_CTX *tls = MakeClientTlsContext();
    if (tls == nullptr) {
        g_threadDone.store(true);
        return nullptr;
    }
    struct lws_context_creation_info info;
    memset(&info, 0, sizeof(info));
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = g_protocols;
    info.gid = -1;
    info.uid = -1;
    info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    info.provided_client_ssl_ctx = tls;
    info.timeout_secs = 10;
    RTC_LOG_INF("websocket logLevel: %d", kLibLogLevel);
    lws_set_log_level(kLibLogLevel, WsClientLogOutPut);
    RTC_LOG_INF("[signal]enter");
    struct lws_context *ctx = lws_create_context(&info);
    memset(&info, 0, sizeof(info));
    if (ctx == nullptr) {
        RTC_LOG_ERR("g_stContext is null");
        SSL_CTX_free(tls);
        g_threadDone.store(true);
        return nullptr;
    }
    g_tls.store(tls);
    g_stContext.store(ctx);
    int n = 0;
    while (n >= 0 && !g_stop.load()) {
        n = lws_service(ctx, kServiceWaitMs);
        RunPendingWork();
        (void)KAVO_SleepMs(kLoopSleepMs);
    }
    // Withdrawn under the lock the wake-ups are sent under, so that none
    // reaches the context while it is destroyed.
    (void)KAVO_MutexLock(&g_workLock);
    g_stContext.store(nullptr);
    (void)KAVO_MutexUnlock(&g_workLock);
    lws_context_destroy(ctx);
    g_tls.store(nullptr);
    SSL_CTX_free(tls);
    RTC_LOG_INF("[signal]leave");
    g_threadDone.store(true);
    return nullptr;
}

// The client thread has ended: joined, its links and work list released.
void ReleaseEndedClient()
{
    (void)KAVO_PthreadJoin(g_thread, nullptr);
    g_threadStarted = false;
    WsClientFreeAllLinks();
    (void)KAVO_MutexLock(&g_workLock);
    delete g_work;
    g_work = nullptr;
    (void)KAVO_MutexUnlock(&g_workLock);
}

}  // namespace

void WsClientSetStartWaitSteps(uint32_t steps)
{
    g_startWaitSteps.store(steps);
}

struct lws_context *WsClientContext(void)
{
    return g_stContext.load();
}

const struct lws_protocols *WsClientProtocols(void)
{
    return g_protocols;
}

SSL_CTX *WsClientTlsContext(void)
{
    return g_tls.load();
}

uint32_t WsClientPost(WsClientWorkFn fn, uint32_t linkId)
{
    (void)KAVO_MutexLock(&g_workLock);
    struct lws_context *ctx = g_stContext.load();
    if (ctx == nullptr) {
        (void)KAVO_MutexUnlock(&g_workLock);
        return 1;
    }
    if (g_work != nullptr) {
        g_work->push_back(WorkItem{fn, linkId});
    }
    // Under the lock: the client thread withdraws the context under it
    // before destroying it.
    lws_cancel_service(ctx);
    (void)KAVO_MutexUnlock(&g_workLock);
    return 0;
}

extern "C" {

uint32_t WSCLIENT_SetCaFile(const char *caFile)
{
    if (g_threadStarted) {
        RTC_LOG_ERR("the client runs: CA file applies after a restart");
        return 0xFFFFFFFFU;
    }
    if (caFile == nullptr) {
        g_caFile[0] = '\0';
        return 0;
    }
    if (strcpy_s(g_caFile, sizeof(g_caFile), caFile) != 0) {
        RTC_LOG_ERR("caFile strcpy_s failed");
        g_caFile[0] = '\0';
        return 0xFFFFFFFFU;
    }
    return 0;
}

uint32_t WSCLIENT_Init(void)
{
    if (g_threadStarted) {
        if (!g_threadDone.load()) {
            RTC_LOG_ERR("client already running");
            return 0xFFFFFFFFU;
        }
        // A client whose stop outlasted the wait of WSCLIENT_UnInit has
        // ended since: it is joined and its links released before the new
        // client starts.
        ReleaseEndedClient();
    }
    (void)KAVO_MutexLock(&g_workLock);
    if (g_work == nullptr) {
        g_work = new std::deque<WorkItem>();
    }
    (void)KAVO_MutexUnlock(&g_workLock);
    g_stop.store(false);
    g_threadDone.store(false);
    if (KAVO_PthreadCreate(&g_thread, nullptr, WsClientMainProcess, nullptr) != 0) {
        RTC_LOG_ERR("KAVO_PthreadCreate WsClient failed");
        return 0xFFFFFFFFU;
    }
    g_threadStarted = true;
    const uint32_t steps = g_startWaitSteps.load();
    uint32_t waits = 0;
    while (g_stContext.load() == nullptr && !g_threadDone.load() && waits < steps) {
        (void)KAVO_SleepMs(kWaitStepMs);
        waits++;
    }
    if (g_stContext.load() == nullptr) {
        RTC_LOG_ERR("wait time is too longer");
        // A client still starting (a busy machine) is stopped and joined:
        // left running, it would refuse every later start as already
        // running.
        g_stop.store(true);
        ReleaseEndedClient();
        return 0xFFFFFFFFU;
    }
    RTC_LOG_INF("[signal]leave , wait times %u", waits);
    return 0;
}

uint32_t WSCLIENT_UnInit(void)
{
    if (!g_threadStarted) {
        return 0;
    }
    g_stop.store(true);
    // Under the lock: the client thread, which may already have seen the
    // stop, withdraws the context under it before destroying it.
    (void)KAVO_MutexLock(&g_workLock);
    struct lws_context *ctx = g_stContext.load();
    if (ctx != nullptr) {
        lws_cancel_service(ctx);
    }
    (void)KAVO_MutexUnlock(&g_workLock);
    uint32_t waits = 0;
    while (!g_threadDone.load() && waits < kWaitSteps) {
        (void)KAVO_SleepMs(kWaitStepMs);
        waits++;
    }
    if (!g_threadDone.load()) {
        RTC_LOG_ERR("wait time is too longer");
        return 0xFFFFFFFFU;
    }
    ReleaseEndedClient();
    RTC_LOG_INF("leave");
    return 0;
}

}  // extern "C"
