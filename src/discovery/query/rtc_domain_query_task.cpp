// Domain-query tasks of the signalling links: a short-lived thread that
// waits (about 4 s at most, on the support runtime's uptime clock) for the
// domain query's first cycle and hands the link the first address found;
// plus the module's address helpers.
#include <arpa/inet.h>

#include <cstring>
#include <mutex>

#include "discovery/query/rtc_domain_query_internal.h"
#include "discovery/rtc_domain_query.h"
#include "discovery/rtc_domain_query_task.h"
#include "discovery/rtc_ip_detect.h"
#include "support/kavo_mem.h"
#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kTaskWaitMs = 4000;
constexpr uint32_t kTaskPollMs = 10;
constexpr uint32_t kTaskFail = 0xFFFFFFFFU;

uint32_t Load(const uint32_t *word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

void Store(uint32_t *word, uint32_t value)
{
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

void *RtcDomainQueryTaskThread(void *arg)
{
    RtcDomainQueryTask *task = static_cast<RtcDomainQueryTask *>(arg);
    if (KAVO_PthreadSetName("RtcDomainQueryTaskThread") != 0) {
        RTC_LOG_DBG("KAVO_PthreadSetName RtcDomainQueryTaskThread fail !");
    }
    const uint32_t start = KAVO_GetUpTimeMs();
    RTC_LOG_INF("RtcDomainQueryTaskThread enter");
    RtcDomainQueryIpInfo local[RTC_DOMAIN_QUERY_MAX_IPS] = {};
    while (true) {
        if (RtcDomainQueryIsResultReady() == 1) {
            RtcDomainQueryCopyResults(local);
            break;
        }
        if (Load(&task->running) == 0 || KAVO_GetUpTimeMs() - start >= kTaskWaitMs) {
            break;
        }
        (void)KAVO_SleepMs(kTaskPollMs);
    }
    RtcDomainQueryIpInfo first{};
    if (RtcDomainQueryGetFirstValidIp(&first, local, RTC_DOMAIN_QUERY_MAX_IPS) == 1) {
        (void)strncpy_s(task->result.address, sizeof(task->result.address), first.ip,
                        sizeof(task->result.address) - 1);
        task->result.reachable = 1;
        RTC_LOG_INF("get main domain ok");
    } else {
        RTC_LOG_WARN("server unreachable");
    }
    task->durationMs = (uint64_t)(uint32_t)(KAVO_GetUpTimeMs() - start);
    Store(&task->done, 1);
    RTC_LOG_INF("exit RtcDomainQueryTaskThread OK");
    return nullptr;
}

}  // namespace

extern "C" {

uint32_t RtcDomainQueryCheckIsDomain(const char *host)
{
    if (host == nullptr || host[0] == '\0') {
        return 1;
    }
    if (strchr(host, ',') != nullptr) {
        return 0;
    }
    unsigned char addr[sizeof(struct in6_addr)];
    if (inet_pton(AF_INET6, host, addr) == 1 || inet_pton(AF_INET, host, addr) == 1) {
        return 0;
    }
    RTC_LOG_INF("domain ip");
    return 1;
}

uint32_t RtcDomainQueryStartTask(RtcDomainQueryTask *task)
{
    if (task == nullptr) {
        return RTC_DOMAIN_QUERY_THREAD_FAIL;
    }
    (void)memset_s(task, sizeof(*task), 0, sizeof(*task));
    Store(&task->running, 1);
    pthread_t thread;
    if (KAVO_PthreadCreate(&thread, nullptr, RtcDomainQueryTaskThread, task) != 0) {
        RTC_LOG_ERR("KAVO_PthreadCreate domainqueryThread failed");
        Store(&task->running, 0);
        return RTC_DOMAIN_QUERY_THREAD_FAIL;
    }
    task->thread = thread;
    return 0;
}

uint32_t RtcDomainQueryCheckTaskResult(RtcDomainQueryTask *task)
{
    if (task == nullptr || task->thread == 0) {
        return kTaskFail;
    }
    if (Load(&task->done) == 0) {
        return 1;
    }
    const int32_t ret = KAVO_PthreadJoin(task->thread, nullptr);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_PthreadJoin queryThread fail:0x%x", (unsigned)ret);
        return kTaskFail;
    }
    task->thread = 0;
    return 0;
}

uint32_t RtcDomainQueryCancelTask(RtcDomainQueryTask *task)
{
    if (task == nullptr || task->thread == 0) {
        return 0;
    }
    Store(&task->running, 0);
    const int32_t ret = KAVO_PthreadJoin(task->thread, nullptr);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_PthreadJoin queryThread fail:0x%x", (unsigned)ret);
        return kTaskFail;
    }
    task->thread = 0;
    return 0;
}

uint32_t RtcDomainQueryGetFirstValidIp(RtcDomainQueryIpInfo *dest, const RtcDomainQueryIpInfo *entries,
                                       uint32_t count)
{
    if (dest == nullptr || entries == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < count; i++) {
        if (entries[i].valid != 0) {
            *dest = entries[i];
            return 1;
        }
    }
    return 0;
}

uint32_t RtcGetConfigBackupIp(RtcDomainQueryIpInfo **list, int32_t *listCount, const char *const *texts,
                              int32_t count)
{
    if (list == nullptr || listCount == nullptr || texts == nullptr || count <= 0) {
        return 0;
    }
    auto *entries =
        static_cast<RtcDomainQueryIpInfo *>(KAVO_MALLOC_ZERO(sizeof(RtcDomainQueryIpInfo) * (uint32_t)count));
    if (entries == nullptr) {
        RTC_LOG_ERR("backup ip malloc failed");
        return 0;
    }
    for (int32_t i = 0; i < count; i++) {
        if (texts[i] != nullptr) {
            (void)RtcDomainQueryCopyStr(entries[i].ip, texts[i], sizeof(entries[i].ip));
        }
    }
    *list = entries;
    *listCount = count;
    return 1;
}

uint32_t RtcDomainQuerySelectReachableIp(RtcDomainQueryIpInfo *candidates, uint32_t count, RtcDomainQueryIpInfo *dest,
                                         const volatile int32_t *running)
{
    if (candidates == nullptr || dest == nullptr || count == 0) {
        return 0;
    }
    (void)RtcIpDetect(RTC_IP_DETECT_MODE_SIGNAL, candidates, count, running);
    for (uint32_t i = 0; i < count; i++) {
        if (candidates[i].valid == 1) {
            (void)memset_s(dest, sizeof(*dest), 0, sizeof(*dest));
            (void)RtcDomainQueryCopyStr(dest->ip, candidates[i].ip, sizeof(dest->ip));
            dest->valid = 1;
            return 1;
        }
    }
    return 0;
}

uint32_t RtcDomainQueryCopyStr(char *dest, const char *src, uint32_t destSize)
{
    if (dest == nullptr || src == nullptr || destSize == 0) {
        return 0;
    }
    return strncpy_s(dest, destSize, src, destSize - 1) == 0 ? 1 : 0;
}

}  // extern "C"
