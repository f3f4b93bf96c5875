/* The public side of the own DNS resolver: asynchronous resolution (from the
 * cache when it can, else on a detached thread of its own), the synchronous
 * wrapper, the module lock and the module functions. */
#ifndef DODADA_DISCOVERY_DNS_DNS_INTERFACE_H
#define DODADA_DISCOVERY_DNS_DNS_INTERFACE_H

#include <stdint.h>

#include "discovery/dns/dns_log.h"
#include "discovery/dns/dns_types.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Result of a resolution: code (0 success), host name, addresses (may be
 * null), their count, time-to-live in seconds, the caller's user data. */
typedef void (*QSP_NETB_DnsResultFunc)(uint32_t code, const char *host, const DNS_IpAddr *addrs, uint32_t count,
                                       uint32_t ttl, void *user);

/* Time-out of each resolution of the synchronous call, seconds. */
#define DNS_SYNC_TIMEOUT_SEC 5U

/* Starts resolving host (search type 0 A, 1 AAAA, 2 both). 0 when the
 * callback has been called (a cache hit, on this thread) or will be called
 * once (on the resolver thread); any other code means no callback. running,
 * when given, must stay valid until the callback. */
uint32_t QSP_NETB_DnsGetIpByAsynResolve(const char *host, uint32_t searchType, uint32_t timeoutSec,
                                        QSP_NETB_DnsResultFunc callback, void *user, const int32_t *running);
/* Resolves host and waits for the result: at most *count addresses (IPv4
 * first for type 2), *count the number written, *ttl the time-to-live. 0 or
 * the code of the resolution. */
uint32_t QSP_NETB_DnsGetIpBySynResolve(const char *host, uint32_t searchType, DNS_IpAddr *addrs, uint32_t *count,
                                       uint32_t *ttl, const int32_t *running);

/* Releases both caches. */
void QSP_NETB_DnsCleanBuffer(void);
void QSP_NETB_DnsSetLogLevel(uint32_t level);
void QSP_NETB_DnsSetLogFunc(DNS_LogFunc func);
/* The module's version text (at most size - 1 characters); DNS_ERR_PARAM for
 * a null buffer or size 0. */
uint32_t QSP_NETB_DnsGetVersion(char *buffer, uint32_t size);

/* The module lock: 0 or DNS_ERR_LOCK. */
void DNS_LockOpen(void);
void DNS_LockClose(void);
uint32_t DNS_Lock(void);
uint32_t DNS_Unlock(void);
/* Removes the named semaphore "dns_lock_sem"; 0 or DNS_ERR_LOCK. */
uint32_t DNS_RemoveLockSem(void);

DODADA_EXTERN_C_END

#endif
