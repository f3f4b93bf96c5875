// The synchronous wrapper: one asynchronous resolution per family, waited
// for on a semaphore of the call's own that the callback gives.
#include <cstring>

#include "discovery/dns/dns_interface.h"
#include "discovery/dns/dns_resolver.h"
#include "support/kavo_sync.h"

namespace {

struct DNS_SyncResult {
    DNS_IpAddr addrs[DNS_MAX_ADDRS];
    int32_t count; // -1 until the callback ran
    uint32_t error;
    uint32_t ttl;
    KAVO_Sem *sem;
};

void DNS_SyncResolveCallback(uint32_t code, const char *, const DNS_IpAddr *addrs, uint32_t count, uint32_t ttl,
                             void *user)
{
    auto *result = static_cast<DNS_SyncResult *>(user);
    if (code != 0 || addrs == nullptr || count == 0) {
        result->count = 0;
        result->error = code;
    } else {
        const uint32_t n = count < DNS_MAX_ADDRS ? count : DNS_MAX_ADDRS;
        memcpy(result->addrs, addrs, sizeof(DNS_IpAddr) * n);
        result->count = (int32_t)n;
        result->ttl = ttl;
    }
    (void)KAVO_SemPost(result->sem);
}

// Runs one asynchronous resolution and waits for its callback. 0 once the
// callback ran, else the start code (then no callback comes).
uint32_t ResolveAndWait(const char *host, uint32_t type, DNS_SyncResult *result, const int32_t *running,
                        const char *startFailLog, const char *successLog)
{
    memset(result->addrs, 0, sizeof(result->addrs));
    result->count = -1;
    result->error = 0;
    result->ttl = 0;
    (void)KAVO_SemWait(result->sem);
    const uint32_t ret = QSP_NETB_DnsGetIpByAsynResolve(host, type, DNS_SYNC_TIMEOUT_SEC, DNS_SyncResolveCallback,
                                                        result, running);
    if (ret != 0) {
        dnsLog(3, startFailLog, ret);
        (void)KAVO_SemPost(result->sem);
        return ret;
    }
    (void)KAVO_SemWait(result->sem);
    (void)KAVO_SemPost(result->sem);
    dnsLog(DNS_LOG_TRACE, successLog, result->count);
    return 0;
}

}  // namespace

extern "C" {

uint32_t QSP_NETB_DnsGetIpBySynResolve(const char *host, uint32_t searchType, DNS_IpAddr *addrs, uint32_t *count,
                                       uint32_t *ttl, const int32_t *running)
{
    KAVO_Sem sem;
    if (KAVO_SemInit(&sem, 0, 1) != 0) {
        return DNS_ERR_LOCK;
    }
    dnsLog(DNS_LOG_TRACE, "Entern QSP_NETB_DnsGetIpBySynResolve");
    dnsLog(DNS_LOG_TRACE, "pszHostName: %s", host != nullptr ? host : "");
    dnsLog(DNS_LOG_TRACE, "ulSearchType: %u", searchType);
    if (host == nullptr || addrs == nullptr || count == nullptr || *count == 0 || searchType > DNS_SEARCH_BOTH) {
        dnsLog(2, "inputting parameter error!\r\n");
        (void)KAVO_SemDestroy(&sem);
        return DNS_ERR_PARAM;
    }
    DNS_SyncResult v4{};
    DNS_SyncResult v6{};
    v4.sem = &sem;
    v6.sem = &sem;
    v6.count = 0;
    uint32_t ret = 0;
    if (searchType != DNS_SEARCH_BOTH) {
        ret = ResolveAndWait(host, searchType, &v4, running, "QSP_NETB_DnsGetIpByAsynResolve  lRet: %x",
                             "QSP_NETB_DnsGetIpByAsynResolve Success stResult.lIpNum: %d");
    } else {
        ret = ResolveAndWait(host, DNS_SEARCH_A, &v4, running, "QSP_NETB_DnsGetIpByAsynResolve A lRet: %x",
                             "QSP_NETB_DnsGetIpByAsynResolve A Success stResult.lIpNum: %d");
        if (ret == 0) {
            ret = ResolveAndWait(host, DNS_SEARCH_AAAA, &v6, running, "QSP_NETB_DnsGetIpByAsynResolve AAAA lRet: %x",
                                 "QSP_NETB_DnsGetIpByAsynResolve AAAA Success stResultIpv6.lIpNum: %d");
        }
    }
    (void)KAVO_SemDestroy(&sem);
    if (ret != 0) {
        *count = 0;
        return ret;
    }
    DNS_IpAddr all[DNS_MAX_ADDRS];
    uint32_t total = 0;
    for (int32_t i = 0; i < v4.count && total < DNS_MAX_ADDRS; ++i) {
        all[total++] = v4.addrs[i];
    }
    for (int32_t i = 0; i < v6.count && total < DNS_MAX_ADDRS; ++i) {
        all[total++] = v6.addrs[i];
    }
    dnsLog(DNS_LOG_TRACE, "QSP_NETB_DnsGetIpBySynResolve stResult.lIpNum: %u", total);
    if (total == 0) {
        *count = 0;
        return v4.error != 0 ? v4.error : v6.error;
    }
    const uint32_t n = total < *count ? total : *count;
    for (uint32_t i = 0; i < n; ++i) {
        memset(&addrs[i], 0, sizeof(addrs[i]));
        dnsCopyAddr(&all[i], &addrs[i]);
    }
    *count = n;
    if (ttl != nullptr) {
        *ttl = v4.count > 0 ? v4.ttl : v6.ttl;
    }
    return 0;
}

}  // extern "C"
