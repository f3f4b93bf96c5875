// The domain-query thread: start-up (route lookup, storing the signalling
// address), then DNS cycles paced by a one-shot timer and woken early by
// RtcDomainDNSRefresh and RtcDomainQueryUninit.
#include <arpa/inet.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "control_base/rtc_global_cfg.h"
#include "control_base/rtc_stats_sink.h"
#include "discovery/dns/dns_interface.h"
#include "discovery/query/rtc_domain_query_internal.h"
#include "discovery/rtc_domain_query.h"
#include "support/kavo_socket.h"
#include "support/kavo_sync.h"
#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/kavo_timer.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Cap of the retry wait, which grows by one second per failed cycle: 1, 2, 3 and so on up to 32,
// where it stays until a cycle succeeds.
constexpr uint32_t kMaxBackoffSec = 32;
constexpr uint32_t kMinTtlSec = 2;

// 1 while the thread is to keep running; the resolver watches it.
int32_t g_domainQueryRunning = 0;
// Becomes 1 after the first cycle even if that cycle found nothing, and 0 again when the loop
// ends. Readers still have to check the entries themselves.
std::atomic<int32_t> g_domainQueryResultReady{0};

// The thread's handle, held from its start until it is joined (also when it
// ended on its own after a failed start-up). Init and Uninit run on the
// service's main thread; the lock keeps a racing pair apart.
std::mutex g_lifeMutex;
pthread_t g_domainQueryThread;
bool g_threadHeld = false;

// The semaphore (process lifetime: the timer callback, RtcDomainDNSRefresh
// and RtcDomainQueryUninit may post at any time) and the timer, which only
// the thread creates and frees; the lock guards the handle against
// RtcDomainDNSRefresh.
std::once_flag g_semOnce;
KAVO_Sem g_domainQuerySem;
bool g_semOk = false;
std::mutex g_timerMutex;
KAVO_RelTimer g_domainQueryTimer = nullptr;

// The flag is a plain int32_t used through atomic builtins because its address is passed to the
// resolver as a const int32_t pointer, which a std::atomic would not convert to.
int32_t Running()
{
    return __atomic_load_n(&g_domainQueryRunning, __ATOMIC_ACQUIRE);
}

void SetRunning(int32_t value)
{
    __atomic_store_n(&g_domainQueryRunning, value, __ATOMIC_RELEASE);
}

bool EnsureSem()
{
    // A failed init is not tried again: the lambda returns normally, so call_once counts it as
    // done and g_semOk stays false for the life of the process.
    std::call_once(g_semOnce, [] { g_semOk = KAVO_SemInit(&g_domainQuerySem, 0, 0) == 0; });
    return g_semOk;
}

int32_t PostSem()
{
    return EnsureSem() ? KAVO_SemPost(&g_domainQuerySem) : -1;
}

// Drops posts left over from an earlier run.
void DrainSem()
{
    // A zero timeout takes a pending post without waiting. This may run only while no query thread
    // exists, or it would swallow that thread's wake-ups; RtcDomainQueryInitEx calls it after the
    // join.
    while (KAVO_SemTimedWait(&g_domainQuerySem, 0) == 0) {
    }
}

// Must not take g_timerMutex: the thread frees the timer under that lock, and a free that waits
// for a running callback would then never return.
void RtcDomainQueryTimerCallback(uint64_t)
{
    (void)PostSem();
}

void ClearResults()
{
    std::lock_guard<std::mutex> lock(rtc_domain_query::ResultMutex());
    (void)memset_s(rtc_domain_query::Results(), sizeof(RtcDomainQueryIpInfo) * RTC_DOMAIN_QUERY_MAX_IPS, 0,
                   sizeof(RtcDomainQueryIpInfo) * RTC_DOMAIN_QUERY_MAX_IPS);
}

// One cycle: resolve, publish, arm the timer for the next one.
void RunCycle(RtcServiceGlobalCfg *cfg, uint32_t *backoffSec, uint32_t *ttl)
{
    // Starts zeroed because the whole array is published later: if one cycle finds three addresses
    // and the next finds one, the two old entries are wiped.
    RtcDomainQueryIpInfo found[RTC_DOMAIN_QUERY_MAX_IPS] = {};
    if (RtcDomainQueryGetIp(cfg, found, RTC_DOMAIN_QUERY_MAX_IPS, ttl, &g_domainQueryRunning) != 0) {
        // A failed cycle leaves the published set alone, so readers keep the addresses of the last
        // successful one.
        if (RtcDomainQueryStartTimer(*backoffSec) == 0) {
            RTC_LOG_DBG("start g_domainQueryTimer success, queryTimeOut:%u", *backoffSec);
        }
        if (*backoffSec < kMaxBackoffSec) {
            ++*backoffSec;
        }
        return;
    }
    for (uint32_t i = 0; i < RTC_DOMAIN_QUERY_MAX_IPS; i++) {
        if (found[i].ip[0] != '\0') {
            RTC_LOG_DBG("i:%u", i);
        }
    }
    {
        // The lock covers just the copy. The resolve above runs without it, so readers never wait
        // for a DNS answer.
        std::lock_guard<std::mutex> lock(rtc_domain_query::ResultMutex());
        (void)memcpy_s(rtc_domain_query::Results(), sizeof(found), found, sizeof(found));
    }
    // A ttl of 0 would ask the timer for a wait of 0 ms; it is replaced by 2, which gives 2000 ms.
    if (*ttl == 0) {
        *ttl = kMinTtlSec;
        RTC_LOG_DBG("dnsTtl too short, set dnsTtl:%u", *ttl);
    }
    if (RtcDomainQueryStartTimer(*ttl) == 0) {
        RTC_LOG_DBG("start g_domainQueryTimer success, dnsTtl:%u s", *ttl);
    }
    *backoffSec = 1;
}

// arg non-null: the signalling address is stored already (test setting).
void *RtcDomainQueryThread(void *arg)
{
    if (KAVO_PthreadSetName("RtcDomainQueryThread") != 0) {
        RTC_LOG_DBG("KAVO_PthreadSetName RtcDomainQueryThread fail !");
    }
    RTC_LOG_INF("RtcDomainQueryThread enter ");
    if (!EnsureSem()) {
        RTC_LOG_ERR("g_domainQuerySem init fail");
        // Each early exit clears the flag, otherwise the next RtcDomainQueryInitEx would report a
        // running thread. The handle stays held until Init or Uninit joins it.
        SetRunning(0);
        return nullptr;
    }
    RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    if (cfg == nullptr) {
        RTC_LOG_ERR("rtcServiceCfg is null");
        SetRunning(0);
        return nullptr;
    }
    const rtc_domain_query::StartResult start =
        arg != nullptr ? rtc_domain_query::StartResult::kResolve : rtc_domain_query::StartFromRouteService(cfg);
    if (start != rtc_domain_query::StartResult::kResolve) {
        SetRunning(0);
        RTC_LOG_INF("exit RtcDomainQueryThread OK");
        return nullptr;
    }

    (void)KAVO_SocketInit();
    {
        // Created only once the start-up has succeeded, so the early exits above have no timer to
        // free.
        std::lock_guard<std::mutex> lock(g_timerMutex);
        g_domainQueryTimer = KAVO_CREATE_REL_TIMER(RtcDomainQueryTimerCallback, KAVO_TIMER_ONESHOT);
    }
    uint32_t backoffSec = 1;
    uint32_t ttl = 0;
    while (Running() == 1) {
        // The timer is armed inside the cycle, before the wait below. A post that arrives in
        // between is counted by the semaphore and not lost.
        RunCycle(cfg, &backoffSec, &ttl);
        g_domainQueryResultReady.store(1);
        (void)KAVO_SemWait(&g_domainQuerySem);
    }
    g_domainQueryResultReady.store(0);
    {
        // Freeing and clearing the handle under one lock means a concurrent RtcDomainDNSRefresh
        // finds either a live timer or null, never a freed one.
        std::lock_guard<std::mutex> lock(g_timerMutex);
        if (g_domainQueryTimer != nullptr) {
            (void)KAVO_FreeRelTimer(g_domainQueryTimer);
            g_domainQueryTimer = nullptr;
        }
    }
    (void)KAVO_SocketUninit(0);
    RTC_LOG_INF("exit RtcDomainQueryThread OK");
    return nullptr;
}

// Joins a thread that is held; false when the join failed.
bool JoinHeldThread()
{
    if (!g_threadHeld) {
        return true;
    }
    // Callers hold g_lifeMutex during this wait, so the query thread must never take that mutex.
    // After a failed join the thread still counts as held and a later Init or Uninit tries again.
    const int32_t ret = KAVO_PthreadJoin(g_domainQueryThread, nullptr);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_PthreadJoin domainqueryThread fail:0x%x", (unsigned)ret);
        return false;
    }
    g_threadHeld = false;
    return true;
}

}  // namespace

namespace rtc_domain_query {

std::mutex &ResultMutex()
{
    static std::mutex mutex;
    return mutex;
}

RtcDomainQueryIpInfo *Results()
{
    static RtcDomainQueryIpInfo results[RTC_DOMAIN_QUERY_MAX_IPS];
    return results;
}

}  // namespace rtc_domain_query

extern "C" {

// The argument is ignored; the settings come from RtcConfigGetGlobalCfg.
uint32_t RtcDomainQueryInitEx(void *)
{
    std::lock_guard<std::mutex> lock(g_lifeMutex);
    if (Running() == 1) {
        RTC_LOG_WARN("RtcDomainQueryInit has init");
        return 0;
    }
    // A thread that ended on its own after its start-up is collected first.
    if (!JoinHeldThread()) {
        return RTC_DOMAIN_QUERY_THREAD_FAIL;
    }
    ClearResults();
    if (EnsureSem()) {
        DrainSem();
    }
    // The test setting is stored at once; an address literal needs no cycles.
    void *stored = nullptr;
    RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    if (rtc_domain_query::HasUrlSetting(cfg)) {
        // Without a host name to resolve no thread is started: the flag stays 0 and Uninit has
        // nothing to join.
        if (rtc_domain_query::StartFromSetting(cfg) != rtc_domain_query::StartResult::kResolve) {
            return 0;
        }
        // Used only as a non-null mark that tells the thread to skip the route lookup.
        stored = cfg;
    }
    // Set before the thread exists. Set afterwards, it could overwrite the 0 of a start-up that
    // had already failed, or come too late for the loop's first check.
    SetRunning(1);
    if (KAVO_PthreadCreate(&g_domainQueryThread, nullptr, RtcDomainQueryThread, stored) != 0) {
        RTC_LOG_ERR("KAVO_PthreadCreate domainqueryThread failed");
        SetRunning(0);
        return RTC_DOMAIN_QUERY_THREAD_FAIL;
    }
    g_threadHeld = true;
    return 0;
}

void RtcDomainQueryInit(void *cfg)
{
    (void)RtcDomainQueryInitEx(cfg);
}

uint32_t RtcDomainQueryUninitEx(void)
{
    std::lock_guard<std::mutex> lock(g_lifeMutex);
    if (Running() == 1) {
        RTC_LOG_INF("RtcDomainQueryUninit enter");
        // The flag has to change before the post: a thread woken first could still read 1, run
        // another cycle and sleep again until its timer fires.
        SetRunning(0);
        (void)PostSem();
        if (!JoinHeldThread()) {
            return 1;
        }
        RTC_LOG_INF("RtcDomainQueryUninit leave");
    } else if (!JoinHeldThread()) {
        return 1;
    }
    // Cleared after the join, since a cycle still running could otherwise publish its addresses
    // again.
    ClearResults();
    return 0;
}

void RtcDomainQueryUninit(void)
{
    (void)RtcDomainQueryUninitEx();
}

uint32_t RtcDomainDNSRefresh(void)
{
    RTC_LOG_DBG("RtcDomainDNSRefresh");
    (void)RtcDomainQueryStopTimer();
    // The timer was stopped first so that its expiry does not add a second post and with it a
    // second cycle. A failed post returns as an unsigned value, -1 as 4294967295.
    return (uint32_t)PostSem();
}

int32_t RtcDomainQueryIsResultReady(void)
{
    return g_domainQueryResultReady.load();
}

void RtcDomainQueryCopyResults(RtcDomainQueryIpInfo *out)
{
    if (out == nullptr) {
        return;
    }
    // Copies the full set, so out needs room for RTC_DOMAIN_QUERY_MAX_IPS entries. Holding the
    // lock keeps addresses of two cycles from mixing.
    std::lock_guard<std::mutex> lock(rtc_domain_query::ResultMutex());
    (void)memcpy_s(out, sizeof(RtcDomainQueryIpInfo) * RTC_DOMAIN_QUERY_MAX_IPS, rtc_domain_query::Results(),
                   sizeof(RtcDomainQueryIpInfo) * RTC_DOMAIN_QUERY_MAX_IPS);
}

int32_t RtcDomainQueryStartTimer(uint32_t seconds)
{
    std::lock_guard<std::mutex> lock(g_timerMutex);
    // The timer counts in milliseconds, so 32 becomes 32000. The product has 32 bits, which holds
    // up to 4294967 seconds. Without a timer, before the loop or after it, the call reports an
    // error.
    const int32_t ret = g_domainQueryTimer != nullptr ? KAVO_StartRelTimer(g_domainQueryTimer, seconds * 1000U, 0)
                                                      : KAVO_TIMER_ERR_INVALID;
    if (ret != 0) {
        RTC_LOG_ERR("g_domainQueryTimer start fail, Ret:%d", ret);
    } else {
        RTC_LOG_DBG("start g_domainQueryTimer success, timeout:%u", seconds);
    }
    return ret;
}

int32_t RtcDomainQueryStopTimer(void)
{
    std::lock_guard<std::mutex> lock(g_timerMutex);
    return g_domainQueryTimer != nullptr ? KAVO_StopRelTimer(g_domainQueryTimer, nullptr, nullptr)
                                         : KAVO_TIMER_ERR_INVALID;
}

// Returns 0 on success and 1 on failure, in which case results is left untouched. Entries beyond
// the addresses found are not cleared either, so the caller passes a zeroed array.
uint32_t RtcDomainQueryGetIp(const void *cfgPointer, RtcDomainQueryIpInfo *results, uint32_t maxCount, uint32_t *ttl,
                             const int32_t *running)
{
    const uint64_t begin = KAVO_GetTimeMs();
    const RtcServiceGlobalCfg *cfg = static_cast<const RtcServiceGlobalCfg *>(cfgPointer);
    if (cfg == nullptr || results == nullptr || ttl == nullptr) {
        RTC_LOG_ERR("param is null");
        return 1;
    }
    char domain[RTC_CFG_SERVER_TEXT_LEN] = {0};
    // Read anew on each call, so a changed domain takes effect with the next cycle.
    RtcConfigReadText(cfg->domain, domain, sizeof(domain));
    RTC_LOG_INF("RtcDomainQueryGetIp:domain=%s", domain);
    DNS_IpAddr addrs[RTC_DOMAIN_QUERY_MAX_IPS] = {};
    uint32_t count = RTC_DOMAIN_QUERY_MAX_IPS;
    const uint32_t ret = QSP_NETB_DnsGetIpBySynResolve(domain, DNS_SEARCH_A, addrs, &count, ttl, running);
    if (ret != 0) {
        RTC_LOG_ERR("QSP_NETB_DnsGetIpBySynResolve fail, Ret:0x%x", ret);
        return 1;
    }
    // Bounded by the number found, the caller's array and the local one, whichever is smallest.
    for (uint32_t i = 0; i < count && i < maxCount && i < RTC_DOMAIN_QUERY_MAX_IPS; i++) {
        char text[INET_ADDRSTRLEN] = {0};
        if (inet_ntop(AF_INET, addrs[i].address, text, sizeof(text)) == nullptr ||
            strcpy_s(results[i].ip, sizeof(results[i].ip), text) != 0) {
            RTC_LOG_ERR("i:%u, serverIp copy fail", i);
        }
        results[i].valid = 1;
    }
    // Reached only after a successful resolve, so failed lookups do not enter the statistics.
    RTC_STATS_SINK(RtcServiceSetDnsQueryTime)(begin, KAVO_GetTimeMs());
    return 0;
}

}  // extern "C"
