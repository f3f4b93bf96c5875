/* The memory caches of resolved addresses, one per address family, keyed by
 * host name (letter case included) and by the DNS server that answered. */
#ifndef DODADA_DISCOVERY_DNS_DNS_CACHE_H
#define DODADA_DISCOVERY_DNS_DNS_CACHE_H

#include <stdint.h>

#include "discovery/dns/dns_types.h"
#include "dodada/export.h"
#include "support/kavo_sync.h"

DODADA_EXTERN_C_BEGIN

#define DNS_CACHE_DEFAULT_MAX 32U
#define DNS_CACHE_DEFAULT_TTL 86400U
#define DNS_TTL_DEFAULT 0xFFFFFFFFU /* an entry's time-to-live: the cache's default */

typedef struct DNS_CacheEntry {
    struct DNS_CacheEntry *prev;
    struct DNS_CacheEntry *next;
    uint32_t insertTime; /* seconds since 1970 */
    uint8_t address[16]; /* 4 bytes used for IPv4 */
    uint32_t ttl;        /* seconds, or DNS_TTL_DEFAULT */
    uint32_t server;     /* IPv4 address of the answering server, 0 when none */
    char *hostName;      /* owned */
} DNS_CacheEntry;

typedef struct DNS_Cache {
    uint32_t family;
    uint32_t maxEntries;
    uint32_t defaultTtl;
    uint32_t count;
    KAVO_Sem lock;       /* used as a mutex: 1 when free */
    DNS_CacheEntry head; /* circular list, head.next the newest */
} DNS_Cache;

/* The place of the cache of family 0 or 1; null for any other family. */
DNS_Cache **dnsGetCacheSlot(uint32_t family);
/* The cache of family 0 or 1 (3 and 4 read as 0 and 1), null when absent. */
DNS_Cache *dnsGetCacheByType(uint32_t family);
/* A new cache; maxEntries 0 gives 32 and defaultTtl 0 gives 86400. Null for
 * a family of 3 or more or when memory runs out. */
DNS_Cache *dnsCreateCache(uint32_t family, uint32_t maxEntries, uint32_t defaultTtl);
/* Releases the entries, the record and the lock; *slot becomes null. */
void dnsDestroyCache(DNS_Cache **slot);
/* Removes the entry with the smallest insertion time earlier than now
 * (none when every entry was inserted in the current second). */
void dnsEvictOldest(DNS_Cache *cache);

/* Up to 10 unexpired addresses of host given by one of the servers; the
 * family of addrs[0] selects the cache. Expired entries met are removed.
 * *count and *minTtl (the smallest remaining time-to-live) on success. 0,
 * DNS_ERR_PARAM, DNS_ERR_FAMILY or DNS_ERR_NOT_CACHED. */
uint32_t DNS_GetIpFromMemCache(const char *host, DNS_IpAddr *addrs, uint32_t *count, const DNS_ServerList *servers,
                               uint32_t *minTtl);
uint32_t DNS_GetIpFromCache(const char *host, DNS_IpAddr *addrs, uint32_t *count, const DNS_ServerList *servers,
                            uint32_t *minTtl);
/* Stores one address of host with its time-to-live and the server that
 * answered (its IPv4 address; an IPv6 server records 0). The cache of the
 * address's family is created on first use. 0, DNS_ERR_PARAM,
 * DNS_ERR_FAMILY, DNS_ERR_NO_MEMORY or DNS_ERR_LOCK. */
uint32_t dnsAddToCache(const char *host, const DNS_IpAddr *addr, uint32_t ttl, const DNS_IpAddr *server);
uint32_t DNS_SetIpToCache(const char *host, const DNS_IpAddr *addr, uint32_t ttl, const DNS_IpAddr *server);
/* The number of entries of the family's cache (0 when absent). */
uint32_t dnsCacheCount(uint32_t family);

/* Semaphores used as the caches' mutexes: 0 or DNS_ERR_LOCK. */
uint32_t dnsSemInit(KAVO_Sem *sem);
uint32_t dnsSemWait(KAVO_Sem *sem);
uint32_t dnsSemPost(KAVO_Sem *sem);
uint32_t dnsSemDestroy(KAVO_Sem *sem);

DODADA_EXTERN_C_END

#endif
