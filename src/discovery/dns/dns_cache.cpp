// The per-family memory caches. The places of the two caches are guarded by
// the module lock (every caller holds it); each cache's entries by the
// cache's own lock, always taken after the module lock.
#include "discovery/dns/dns_cache.h"

#include <cstring>

#include "discovery/dns/dns_log.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/securec.h"

namespace {

// Keeps resolved addresses in memory, one list per address family; the first dnsAddToCache of a
// family creates its cache. An add evicts an entry when the cache is full, builds the new one
// outside the cache's lock and links it at the head under that lock. A look-up walks the same
// list, drops expired entries of the asked host and returns those whose answering server is in the
// caller's list. dnsDestroyCache empties a slot again, so the module lock has to cover both
// finding a cache and using it.
DNS_Cache *g_caches[2] = {nullptr, nullptr};

// Folds the alternative values 3 and 4 onto 0 and 1. Other values pass through, so 2 stays 2 and
// finds no slot in dnsGetCacheSlot.
uint32_t NormalFamily(uint32_t family)
{
    return family == DNS_FAMILY_IPV4_ALT ? DNS_FAMILY_IPV4 : family == DNS_FAMILY_IPV6_ALT ? DNS_FAMILY_IPV6 : family;
}

// Needs the cache's lock held and a real entry: head is embedded in the cache record and must not
// be passed. The entry is freed here, so a caller walking the list has to read its next pointer
// first.
void Unlink(DNS_Cache *cache, DNS_CacheEntry *entry)
{
    entry->prev->next = entry->next;
    entry->next->prev = entry->prev;
    KAVO_FREE(entry->hostName);
    KAVO_FREE(entry);
    --cache->count;
}

// The bytes are copied as stored, without swapping. Recorded servers and listed servers both pass
// through here, so plain equality compares them.
uint32_t Ipv4Of(const DNS_IpAddr *addr)
{
    uint32_t v4 = 0;
    if (NormalFamily(addr->family) == DNS_FAMILY_IPV4) {
        memcpy(&v4, addr->address, sizeof(v4));
    }
    return v4;
}

bool ServerListed(const DNS_ServerList *servers, uint32_t server)
{
    for (uint32_t i = 0; i < servers->count; ++i) {
        // The family test is needed because Ipv4Of gives 0 for an IPv6 server, which would
        // otherwise match entries recorded with server 0.
        if (NormalFamily(servers->servers[i].family) == DNS_FAMILY_IPV4 && Ipv4Of(&servers->servers[i]) == server) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

uint32_t dnsSemInit(KAVO_Sem *sem)
{
    // Starting at 1 lets the first wait pass and makes the next one block until a post. A thread
    // that waits twice without posting blocks itself.
    return KAVO_SemInit(sem, 0, 1) == 0 ? 0U : DNS_ERR_LOCK;
}

uint32_t dnsSemWait(KAVO_Sem *sem)
{
    if (KAVO_SemWait(sem) != 0) {
        dnsLog(2, "wait semaphore failed!\r\n");
        return DNS_ERR_LOCK;
    }
    return 0;
}

uint32_t dnsSemPost(KAVO_Sem *sem)
{
    if (KAVO_SemPost(sem) != 0) {
        dnsLog(2, "post semaphore failed!\r\n");
        return DNS_ERR_LOCK;
    }
    return 0;
}

uint32_t dnsSemDestroy(KAVO_Sem *sem)
{
    return KAVO_SemDestroy(sem) == 0 ? 0U : DNS_ERR_LOCK;
}

DNS_Cache **dnsGetCacheSlot(uint32_t family)
{
    family = NormalFamily(family);
    return family <= DNS_FAMILY_IPV6 ? &g_caches[family] : nullptr;
}

DNS_Cache *dnsGetCacheByType(uint32_t family)
{
    DNS_Cache **slot = dnsGetCacheSlot(family);
    return slot != nullptr ? *slot : nullptr;
}

DNS_Cache *dnsCreateCache(uint32_t family, uint32_t maxEntries, uint32_t defaultTtl)
{
    if (family >= DNS_FAMILY_IPV4_ALT) {
        return nullptr;
    }
    auto *cache = static_cast<DNS_Cache *>(KAVO_MALLOC_ZERO(sizeof(DNS_Cache)));
    if (cache == nullptr) {
        return nullptr;
    }
    if (dnsSemInit(&cache->lock) != 0) {
        KAVO_FREE(cache);
        return nullptr;
    }
    cache->family = family;
    cache->maxEntries = maxEntries != 0 ? maxEntries : DNS_CACHE_DEFAULT_MAX;
    cache->defaultTtl = defaultTtl != 0 ? defaultTtl : DNS_CACHE_DEFAULT_TTL;
    // An empty list is head pointing at itself, so linking and unlinking need no null checks at
    // either end.
    cache->head.next = &cache->head;
    cache->head.prev = &cache->head;
    return cache;
}

void dnsDestroyCache(DNS_Cache **slot)
{
    if (slot == nullptr || *slot == nullptr) {
        return;
    }
    DNS_Cache *cache = *slot;
    (void)dnsSemWait(&cache->lock);
    // Unlink frees the first entry, so head.next is read afresh until it points back at head.
    while (cache->head.next != &cache->head) {
        Unlink(cache, cache->head.next);
    }
    *slot = nullptr;
    (void)dnsSemPost(&cache->lock);
    (void)dnsSemDestroy(&cache->lock);
    KAVO_FREE(cache);
}

void dnsEvictOldest(DNS_Cache *cache)
{
    if (cache == nullptr || dnsSemWait(&cache->lock) != 0) {
        return;
    }
    const uint32_t now = KAVO_GetTimeSec();
    DNS_CacheEntry *oldest = nullptr;
    for (DNS_CacheEntry *e = cache->head.next; e != &cache->head; e = e->next) {
        // The list runs from newest to oldest, so on equal times <= moves on to the entry added
        // earlier. With now 60 and times 50, 40, 40 from the head, the last one is chosen.
        if (e->insertTime < now && (oldest == nullptr || e->insertTime <= oldest->insertTime)) {
            oldest = e;
        }
    }
    if (oldest != nullptr) {
        Unlink(cache, oldest);
    }
    (void)dnsSemPost(&cache->lock);
}

uint32_t DNS_GetIpFromMemCache(const char *host, DNS_IpAddr *addrs, uint32_t *count, const DNS_ServerList *servers,
                               uint32_t *minTtl)
{
    dnsLog(DNS_LOG_TRACE, "Entern DNS_GetIpFromMemCache");
    if (host == nullptr || addrs == nullptr || count == nullptr || servers == nullptr || minTtl == nullptr) {
        dnsLog(3, "DNS_GetIpFromMemCache param is null");
        return DNS_ERR_PARAM;
    }
    // Taken before the loop, because the first hit clears and rewrites addrs[0].
    const uint32_t family = NormalFamily(addrs[0].family);
    DNS_Cache *cache = dnsGetCacheByType(family);
    if (cache == nullptr) {
        dnsLog(3, "dnsGetCacheByType failed");
        return DNS_ERR_FAMILY;
    }
    if (dnsSemWait(&cache->lock) != 0) {
        return DNS_ERR_LOCK;
    }
    const uint32_t now = KAVO_GetTimeSec();
    uint32_t found = 0;
    uint32_t smallest = 0;
    DNS_CacheEntry *e = cache->head.next;
    while (e != &cache->head && found < DNS_MAX_ADDRS) {
        DNS_CacheEntry *next = e->next;
        if (strcmp(e->hostName, host) == 0) {
            // Unsigned seconds: if the clock was set back behind insertTime, the difference wraps
            // to a huge age and the entry counts as expired.
            const uint32_t age = now - e->insertTime;
            const uint32_t ttl = e->ttl == DNS_TTL_DEFAULT ? cache->defaultTtl : e->ttl;
            if (age >= ttl) {
                Unlink(cache, e);
            } else if (ServerListed(servers, e->server)) {
                DNS_IpAddr &addr = addrs[found];
                memset(&addr, 0, sizeof(addr));
                addr.family = family;
                memcpy(addr.address, e->address, family == DNS_FAMILY_IPV4 ? 4 : 16);
                // The first hit sets the minimum, since smallest starts at 0. With ttl 300 and age
                // 100 it becomes 200; a second hit with ttl 60 and age 10 lowers it to 50.
                smallest = found == 0 || ttl - age < smallest ? ttl - age : smallest;
                ++found;
            }
        }
        e = next;
    }
    (void)dnsSemPost(&cache->lock);
    // On a miss *count and *minTtl keep the caller's values. Entries of the host from servers that
    // are not listed also end here, but stay cached.
    if (found == 0) {
        return DNS_ERR_NOT_CACHED;
    }
    *count = found;
    *minTtl = smallest;
    return 0;
}

uint32_t DNS_GetIpFromCache(const char *host, DNS_IpAddr *addrs, uint32_t *count, const DNS_ServerList *servers,
                            uint32_t *minTtl)
{
    return DNS_GetIpFromMemCache(host, addrs, count, servers, minTtl);
}

uint32_t dnsAddToCache(const char *host, const DNS_IpAddr *addr, uint32_t ttl, const DNS_IpAddr *server)
{
    if (host == nullptr || addr == nullptr || server == nullptr) {
        dnsLog(2, "inputting parameter error!\r\n");
        return DNS_ERR_PARAM;
    }
    const uint32_t family = NormalFamily(addr->family);
    DNS_Cache **slot = dnsGetCacheSlot(family);
    if (slot != nullptr && *slot == nullptr) {
        *slot = dnsCreateCache(family, DNS_CACHE_DEFAULT_MAX, DNS_CACHE_DEFAULT_TTL);
    }
    if (slot == nullptr || *slot == nullptr) {
        dnsLog(2, "open file failed!\r\n");
        return DNS_ERR_FAMILY;
    }
    DNS_Cache *cache = *slot;
    // Must run before the lock is taken below: dnsEvictOldest waits on the same semaphore, and a
    // nested wait would never return.
    if (cache->count >= cache->maxEntries) {
        dnsEvictOldest(cache);
    }
    const size_t nameLength = strlen(host);
    auto *entry = static_cast<DNS_CacheEntry *>(KAVO_MALLOC_ZERO(sizeof(DNS_CacheEntry)));
    char *name = static_cast<char *>(KAVO_MALLOC(nameLength + 1));
    if (entry == nullptr || name == nullptr) {
        KAVO_FREE(entry);
        KAVO_FREE(name);
        return DNS_ERR_NO_MEMORY;
    }
    memcpy(name, host, nameLength + 1);
    entry->hostName = name;
    entry->insertTime = KAVO_GetTimeSec();
    memcpy(entry->address, addr->address, family == DNS_FAMILY_IPV4 ? 4 : 16);
    entry->ttl = ttl;
    entry->server = Ipv4Of(server);
    if (dnsSemWait(&cache->lock) != 0) {
        KAVO_FREE(name);
        KAVO_FREE(entry);
        return DNS_ERR_LOCK;
    }
    // Linking at the head keeps the newest-first order that the eviction relies on for equal
    // times. No earlier entry is looked for, so adding the same address twice gives two entries.
    entry->next = cache->head.next;
    entry->prev = &cache->head;
    cache->head.next->prev = entry;
    cache->head.next = entry;
    ++cache->count;
    (void)dnsSemPost(&cache->lock);
    return 0;
}

uint32_t DNS_SetIpToCache(const char *host, const DNS_IpAddr *addr, uint32_t ttl, const DNS_IpAddr *server)
{
    return dnsAddToCache(host, addr, ttl, server);
}

uint32_t dnsCacheCount(uint32_t family)
{
    DNS_Cache *cache = dnsGetCacheByType(family);
    return cache != nullptr ? cache->count : 0U;
}

}  // extern "C"
