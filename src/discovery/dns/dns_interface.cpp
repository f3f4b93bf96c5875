// The asynchronous resolution with its resolver thread, and the module
// functions. Every resolver thread ends with exactly one callback.
#include "discovery/dns/dns_interface.h"

#include <cstring>

#include "discovery/dns/dns_cache.h"
#include "discovery/dns/dns_resolver.h"
#include "discovery/dns/dns_server_list.h"
#include "support/kavo_mem.h"
#include "support/kavo_sync.h"
#include "support/kavo_thread.h"
#include "support/securec.h"

namespace {

// Answers name look-ups from the cache where possible and otherwise hands a heap-allocated request
// to a detached resolver thread. A request for both families that finds one of them cached carries
// those addresses along and resolves just the other. The thread stores what it resolved, appends
// it to the carried addresses and calls the callback before freeing the request. The module lock
// covers locating the servers and using the caches, but is released during network resolution and
// before callbacks.
constexpr char kVersion[] = "DNS resolver 1.0.0";

// Initialised statically, so DNS_Lock works from the first call without any set-up.
KAVO_Mutex g_moduleLock = KAVO_MUTEX_STATIC_INIT;

// One asynchronous request, owned by its resolver thread.
struct DNS_AsynResolve {
    DNS_HostName host; // search type to resolve, own copy of the name
    uint32_t timeoutSec;
    DNS_IpAddr servers[DNS_MAX_SERVERS];
    uint32_t serverCount;
    QSP_NETB_DnsResultFunc callback;
    uint32_t foundCount; // addresses already found in the cache
    DNS_IpAddr found[DNS_MAX_ADDRS];
    uint32_t foundTtl;   // their smallest remaining time-to-live
    void *user;
    const int32_t *running;
};

// The name is freed first because it is reached through the request. Once the resolver thread has
// started, only that thread may call this.
void FreeRequest(DNS_AsynResolve *req)
{
    KAVO_FREE(req->host.hostName);
    KAVO_FREE(req);
}

// Resolves one family into addrs (at most maximum); the index of the
// answering server comes back through server (left at the server count when
// no probe won).
uint32_t ResolveFamily(DNS_AsynResolve *req, uint32_t type, DNS_IpAddr *addrs, uint32_t maximum, uint32_t *count,
                       uint32_t *ttls, uint32_t *server)
{
    // A local query with its own type lets a request for both families ask one at a time; the name
    // is shared with the request, not copied.
    DNS_HostName host{type, req->host.hostName};
    *count = maximum;
    *server = req->serverCount;
    const uint32_t ret = DNS_Resolve(&host, addrs, count, req->running, req->timeoutSec, ttls, req->servers, server);
    // The count went in as a capacity, so it is cleared on failure. Otherwise a failed A query
    // could leave 10 there, and the caller would skip the AAAA query and treat empty places as
    // addresses.
    if (ret != 0) {
        *count = 0;
    }
    return ret;
}

// Stores addresses of one resolution with the server whose answer gave them.
uint32_t StoreFamily(const DNS_AsynResolve *req, const DNS_IpAddr *addrs, uint32_t count, uint32_t ttl,
                     uint32_t server)
{
    DNS_IpAddr none{};
    // An index equal to the server count selects the zeroed address, so the entry is recorded with
    // server 0. The caller must hold the module lock, as storing may create the cache.
    const DNS_IpAddr *answering = server < req->serverCount ? &req->servers[server] : &none;
    // Stops at the first failure; addresses stored before it stay in the cache.
    for (uint32_t i = 0; i < count; ++i) {
        DNS_IpAddr addr{};
        dnsCopyAddr(&addrs[i], &addr);
        const uint32_t ret = DNS_SetIpToCache(req->host.hostName, &addr, ttl, answering);
        if (ret != 0) {
            return ret;
        }
    }
    return 0;
}

void *DNS_AsynResolveThread(void *arg)
{
    auto *req = static_cast<DNS_AsynResolve *>(arg);
    // Points into the request, as does the found array. Every path therefore calls the callback
    // before FreeRequest, and a callback that wants to keep the name or addresses must copy them.
    const char *name = req->host.hostName;
    dnsLog(DNS_LOG_TRACE, "Entren DNS_AsynResolveThread");
    // Nobody joins this thread, so it detaches itself to have its resources released when it ends.
    if (KAVO_PthreadDetach(KAVO_PthreadSelf()) != 0) {
        dnsLog(2, "set thread to be detached failed!\r\n");
        req->callback(DNS_ERR_THREAD_DETACH, name, nullptr, 0, 0, req->user);
        FreeRequest(req);
        return nullptr;
    }
    dnsLog(DNS_LOG_TRACE, "pstAsynResolve->stHostName.ulType: %u", req->host.type);
    DNS_IpAddr addrs[DNS_MAX_ADDRS] = {};
    uint32_t ttls[DNS_MAX_ADDRS] = {0};
    uint32_t v4Count = 0;
    uint32_t v6Count = 0;
    uint32_t v4Server = 0;
    uint32_t v6Server = 0;
    uint32_t ttl = 0;
    uint32_t ret = 0;
    if (req->host.type == DNS_SEARCH_BOTH) {
        const uint32_t v4Ret = ResolveFamily(req, DNS_SEARCH_A, addrs, DNS_MAX_ADDRS, &v4Count, ttls, &v4Server);
        dnsLog(DNS_LOG_TRACE, "DNS_Resolve ulIpv4Ret: %u ulIpv4Count: %u", v4Ret, v4Count);
        // Starts as an error so that a skipped AAAA query does not count as a success; the outcome
        // then rests on the A query alone.
        uint32_t v6Ret = DNS_ERR_PARAM;
        // IPv6 results go right behind the IPv4 ones: with 4 IPv4 addresses, they start at
        // addrs[4] and at most 6 fit.
        if (v4Count < DNS_MAX_ADDRS) {
            // Each family asks all servers: the first resolution's answering
            // index is its own result, not the second one's server count.
            v6Ret = ResolveFamily(req, DNS_SEARCH_AAAA, addrs + v4Count, DNS_MAX_ADDRS - v4Count, &v6Count,
                                  ttls + v4Count, &v6Server);
        }
        dnsLog(DNS_LOG_TRACE, "DNS_Resolve ulIpv6Ret: %u ulIpv6Count: %u", v6Ret, v6Count);
        // One successful family is enough. When both fail, the code of the A query is reported.
        ret = v4Ret == 0 || v6Ret == 0 ? 0U : v4Ret;
        ttl = ttls[0];  // the first address's, of whichever family came first
    } else {
        // The v4 variables hold the result of whichever single family was asked; v6Count stays 0,
        // so the second StoreFamily below stores nothing.
        ret = ResolveFamily(req, req->host.type, addrs, DNS_MAX_ADDRS, &v4Count, ttls, &v4Server);
        dnsLog(DNS_LOG_TRACE, "DNS_Resolve ulRet: %u ulIpCount: %u", ret, v4Count);
        ttl = ttls[0];
    }
    // Carried cache addresses turn a failed resolution into a success. With 2 IPv4 addresses
    // cached and the AAAA query failing, the callback gets code 0, those 2 addresses and their
    // remaining time-to-live; with nothing carried it gets the error and a null list.
    if (ret != 0) {
        req->callback(req->foundCount > 0 ? 0U : ret, name, req->foundCount > 0 ? req->found : nullptr,
                      req->foundCount, req->foundTtl, req->user);
        FreeRequest(req);
        return nullptr;
    }
    // Taken only now, so that other requests can use the cache while this thread waits for the
    // network.
    ret = DNS_Lock();
    if (ret == 0) {
        ret = StoreFamily(req, addrs, v4Count, ttl, v4Server);
        if (ret == 0) {
            ret = StoreFamily(req, addrs + v4Count, v6Count, ttl, v6Server);
        }
        (void)DNS_Unlock();
    }
    if (ret != 0) {
        dnsLog(3, "DNS_AsynResolveThread  DNS_SetIpToCache failed");
        req->callback(ret, name, nullptr, 0, 0, req->user);
        FreeRequest(req);
        return nullptr;
    }
    const uint32_t resolved = v4Count + v6Count;
    // Fills up to the limit: 8 carried and 5 resolved addresses give 10, taking the first 2
    // resolved ones. The other 3 are in the cache all the same.
    for (uint32_t i = 0; i < resolved && req->foundCount < DNS_MAX_ADDRS; ++i) {
        dnsCopyAddr(&addrs[i], &req->found[req->foundCount++]);
    }
    req->callback(0, name, req->found, req->foundCount, ttl, req->user);
    FreeRequest(req);
    return nullptr;
}

// Cache look-up of one family; 0 with the addresses.
uint32_t FromCache(const char *host, uint32_t family, const DNS_ServerList *servers, DNS_IpAddr *addrs,
                   uint32_t *count, uint32_t *ttl)
{
    memset(addrs, 0, sizeof(DNS_IpAddr) * DNS_MAX_ADDRS);
    // The look-up picks its cache by the family of the first element, so this must follow the
    // memset. The count is cleared by hand because a miss leaves it untouched.
    addrs[0].family = family;
    *count = 0;
    return DNS_GetIpFromCache(host, addrs, count, servers, ttl);
}

// What the cache answered for a whole request.
struct CacheHit {
    DNS_IpAddr addrs[DNS_MAX_ADDRS];
    uint32_t count;
    uint32_t ttl;
};

// The cache's part of a request: true when the cache answers all of it (hit
// filled), false when the request must resolve (its search type and carried
// addresses set).
bool AnsweredFromCache(const char *host, const DNS_ServerList *servers, DNS_AsynResolve *req, CacheHit *hit)
{
    DNS_IpAddr v4[DNS_MAX_ADDRS];
    DNS_IpAddr v6[DNS_MAX_ADDRS];
    uint32_t v4Count = 0;
    uint32_t v6Count = 0;
    uint32_t v4Ttl = 0;
    uint32_t v6Ttl = 0;
    if (req->host.type != DNS_SEARCH_BOTH) {
        // The search type doubles as the family here: 0 is both A and IPv4, 1 both AAAA and IPv6.
        if (FromCache(host, req->host.type, servers, v4, &v4Count, &v4Ttl) != 0) {
            return false;
        }
        dnsLog(DNS_LOG_TRACE, "DNS_GetIpFromCache Success ulFindCount:%u", v4Count);
        memcpy(hit->addrs, v4, sizeof(DNS_IpAddr) * v4Count);
        hit->count = v4Count;
        hit->ttl = v4Ttl;
        return true;
    }
    const uint32_t v4Ret = FromCache(host, DNS_FAMILY_IPV4, servers, v4, &v4Count, &v4Ttl);
    dnsLog(DNS_LOG_TRACE, "DNS_GetIpFromCache lRes: %x Count %u", v4Ret, v4Count);
    // Looked up even when IPv4 missed, because a hit in one family alone still saves a query.
    const uint32_t v6Ret = FromCache(host, DNS_FAMILY_IPV6, servers, v6, &v6Count, &v6Ttl);
    dnsLog(DNS_LOG_TRACE, "DNS_GetIpFromCache ulRetIpv6: %x Count %u", v6Ret, v6Count);
    if (v4Ret == 0 && v6Ret == 0) {
        hit->count = 0;
        // IPv4 goes first and IPv6 takes the places left: 7 and 5 cached addresses give 7 and 3.
        for (uint32_t i = 0; i < v4Count && hit->count < DNS_MAX_ADDRS; ++i) {
            hit->addrs[hit->count++] = v4[i];
        }
        for (uint32_t i = 0; i < v6Count && hit->count < DNS_MAX_ADDRS; ++i) {
            hit->addrs[hit->count++] = v6[i];
        }
        // The merged list lasts only as long as its shorter-lived part: 120 and 45 seconds give
        // 45.
        hit->ttl = v4Ttl < v6Ttl ? v4Ttl : v6Ttl;
        return true;
    }
    // Narrows the request to the missing family and carries the cached one. When both miss, the
    // type stays at both and foundCount stays 0 from the zeroed allocation.
    if (v4Ret == 0) {
        req->host.type = DNS_SEARCH_AAAA;
        memcpy(req->found, v4, sizeof(DNS_IpAddr) * v4Count);
        req->foundCount = v4Count;
        req->foundTtl = v4Ttl;
    } else if (v6Ret == 0) {
        req->host.type = DNS_SEARCH_A;
        memcpy(req->found, v6, sizeof(DNS_IpAddr) * v6Count);
        req->foundCount = v6Count;
        req->foundTtl = v6Ttl;
    }
    return false;
}

}  // namespace

extern "C" {

// Nothing to open or close, as the mutex needs no set-up; both functions just mark the places in
// the callers.
void DNS_LockOpen(void) {}

void DNS_LockClose(void) {}

uint32_t DNS_Lock(void)
{
    if (KAVO_MutexLock(&g_moduleLock) != 0) {
        dnsLog(2, "wait semaphore failed!\r\n");
        return DNS_ERR_LOCK;
    }
    return 0;
}

uint32_t DNS_Unlock(void)
{
    if (KAVO_MutexUnlock(&g_moduleLock) != 0) {
        dnsLog(2, "post semaphore failed!\r\n");
        return DNS_ERR_LOCK;
    }
    return 0;
}

// Concerns the named semaphore alone; DNS_Lock and DNS_Unlock use the mutex and are unaffected.
uint32_t DNS_RemoveLockSem(void)
{
    if (KAVO_SemUnlink("dns_lock_sem") != 0) {
        dnsLog(2, "remove named semaphore failed!\r\n");
        return DNS_ERR_LOCK;
    }
    return 0;
}

uint32_t QSP_NETB_DnsGetIpByAsynResolve(const char *host, uint32_t searchType, uint32_t timeoutSec,
                                        QSP_NETB_DnsResultFunc callback, void *user, const int32_t *running)
{
    dnsLog(DNS_LOG_TRACE, "Enter QSP_NETB_DnsGetIpByAsynResolve");
    // Logged before the parameter check, so a null host is replaced by an empty text for %s.
    dnsLog(DNS_LOG_TRACE, "pszHostName: %s", host != nullptr ? host : "");
    dnsLog(DNS_LOG_TRACE, "ulSearchType: %u", searchType);
    dnsLog(DNS_LOG_TRACE, "ulTimeOutSec: %u", timeoutSec);
    if (host == nullptr || callback == nullptr || searchType > DNS_SEARCH_BOTH) {
        dnsLog(2, "inputting parameter error!\r\n");
        return DNS_ERR_PARAM;
    }
    if (dnsCheckHostName(host) != 0) {
        return DNS_ERR_NAME_TOO_LONG;
    }
    DNS_LockOpen();
    uint32_t ret = DNS_Lock();
    if (ret != 0) {
        return ret;
    }
    dnsLog(DNS_LOG_TRACE, "DNS_LocateDnsServer");
    DNS_ServerList servers{0, nullptr};
    ret = DNS_LocateDnsServer(&servers);
    if (ret != 0) {
        dnsLog(3, "DNS_LocateDnsServer ulRet: %x", ret);
        (void)DNS_Unlock();
        return ret;
    }
    // Allocated before the cache is asked, because AnsweredFromCache writes the narrowed type and
    // carried addresses into it. Zeroing also gives serverCount and foundCount their starting
    // value.
    auto *req = static_cast<DNS_AsynResolve *>(KAVO_MALLOC_ZERO(sizeof(DNS_AsynResolve)));
    if (req == nullptr) {
        dnsLog(2, "alloc memory failed!\r\n");
        (void)DNS_Unlock();
        DNS_FreeServerList(&servers);
        return DNS_ERR_NO_MEMORY;
    }
    req->host.type = searchType;
    CacheHit hit{};
    // The lock is released before the callback, so the callback may start another resolution or
    // clean the caches without blocking on it. The addresses live on this stack and end with the
    // call. The request has no name yet, so a plain free is enough.
    if (AnsweredFromCache(host, &servers, req, &hit)) {
        (void)DNS_Unlock();
        DNS_FreeServerList(&servers);
        KAVO_FREE(req);
        callback(0, host, hit.addrs, hit.count, hit.ttl, user);
        return 0;
    }
    (void)DNS_Unlock();
    // The resolver thread outlives this call, so it gets its own copy instead of the caller's
    // pointer.
    const size_t nameLength = strlen(host);
    req->host.hostName = static_cast<char *>(KAVO_MALLOC(nameLength + 1));
    if (req->host.hostName == nullptr) {
        dnsLog(2, "alloc memory failed!\r\n");
        DNS_FreeServerList(&servers);
        KAVO_FREE(req);
        return DNS_ERR_NO_MEMORY;
    }
    memcpy(req->host.hostName, host, nameLength + 1);
    req->timeoutSec = timeoutSec;
    req->callback = callback;
    req->user = user;
    req->running = running;
    // Packs the IPv4 servers together, so the answering index later refers to req->servers and not
    // to this list. For a list of IPv6, IPv4, IPv4, the third server gets index 1.
    for (uint32_t i = 0; i < servers.count && i < DNS_MAX_SERVERS; ++i) {
        if (servers.servers[i].family == DNS_FAMILY_IPV4) {
            uint32_t v4 = 0;
            memcpy(&v4, servers.servers[i].address, sizeof(v4));
            dnsLog(DNS_LOG_TRACE, "i:%u, dns server:, %u", i, v4);
            req->servers[req->serverCount++] = servers.servers[i];
        }
    }
    DNS_FreeServerList(&servers);
    pthread_t thread;
    // On success the thread owns the request and may already have freed it, so it must not be
    // touched here again. On failure no callback follows and the request is freed here.
    if (KAVO_PthreadCreate(&thread, nullptr, DNS_AsynResolveThread, req) != 0) {
        dnsLog(2, "create thread failed!\r\n");
        FreeRequest(req);
        return DNS_ERR_THREAD_CREATE;
    }
    return 0;
}

// The slots become null, and the next stored address creates a new cache. A resolver thread still
// at work can therefore refill the caches after this returns.
void QSP_NETB_DnsCleanBuffer(void)
{
    DNS_LockOpen();
    if (DNS_Lock() != 0) {
        return;
    }
    dnsLog(DNS_LOG_TRACE, "Entren QSP_NETB_DnsCleanBuffer");
    dnsDestroyCache(dnsGetCacheSlot(DNS_FAMILY_IPV4));
    dnsDestroyCache(dnsGetCacheSlot(DNS_FAMILY_IPV6));
    dnsLog(DNS_LOG_TRACE, "Out QSP_NETB_DnsCleanBuffer");
    (void)DNS_Unlock();
    DNS_LockClose();
}

// Lines above the level are dropped, so 5 lets the trace lines through.
void QSP_NETB_DnsSetLogLevel(uint32_t level)
{
    dnsLogSetLevel(level);
}

// A null function sends the lines back to the service log.
void QSP_NETB_DnsSetLogFunc(DNS_LogFunc func)
{
    dnsLogSetFunc(func);
}

uint32_t QSP_NETB_DnsGetVersion(char *buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0) {
        return DNS_ERR_PARAM;
    }
    // Leaves room for the terminator: the text has 18 characters, so size 8 copies 7 and gives
    // "DNS res". A shortened text still returns 0.
    const size_t length = strlen(kVersion) < size - 1 ? strlen(kVersion) : size - 1;
    (void)strncpy_s(buffer, size, kVersion, length);
    return 0;
}

}  // extern "C"
