/* Server discovery: the domain query that finds the signalling server.
 *
 * At start its thread asks the route service (through the route helper) for
 * the signalling websocket url and the analytics url and stores them in the
 * global configuration and the websocket configuration; then it keeps the
 * signalling host resolved with the own DNS resolver, one cycle per post of
 * its semaphore (a one-shot timer: the answer's time-to-live after a
 * success, 1, 2, ... 32 s after failures). Signalling links take the latest
 * address through tasks (rtc_domain_query_task.h).
 *
 * Test setting: a domain setting that is a ws:// or wss:// url skips the
 * route lookup and stands for its answer; an address-literal host is stored
 * with no DNS cycle, a host name is resolved by the cycles. */
#ifndef DODADA_DISCOVERY_RTC_DOMAIN_QUERY_H
#define DODADA_DISCOVERY_RTC_DOMAIN_QUERY_H

#include <stdint.h>

#include "discovery/rtc_domain_query_ip.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

#define RTC_DOMAIN_QUERY_MAX_IPS 5U
#define RTC_DOMAIN_QUERY_THREAD_FAIL 90000001U

/* Starts the domain-query thread (cfg is ignored: the thread reads the global
 * configuration). A running query logs "RtcDomainQueryInit has init". 0, or
 * 90000001 when the thread cannot be started. */
uint32_t RtcDomainQueryInitEx(void *cfg);
void RtcDomainQueryInit(void *cfg);
/* Stops and joins the thread and clears the results; 0, or 1 when the join
 * fails. */
uint32_t RtcDomainQueryUninitEx(void);
void RtcDomainQueryUninit(void);
/* Runs a resolution cycle at once; 0, or the semaphore's code. */
uint32_t RtcDomainDNSRefresh(void);
/* 1 once the thread has finished its first cycle (until it ends), else 0. */
int32_t RtcDomainQueryIsResultReady(void);
/* Copies the latest addresses (RTC_DOMAIN_QUERY_MAX_IPS entries). */
void RtcDomainQueryCopyResults(RtcDomainQueryIpInfo *out);

/* One resolution of cfg's domain (an RtcServiceGlobalCfg): at most maxCount
 * entries of results, the time-to-live (s) through ttl; abandoned when
 * *running is no longer 1. 0, or 1 on failure. */
uint32_t RtcDomainQueryGetIp(const void *cfg, RtcDomainQueryIpInfo *results, uint32_t maxCount, uint32_t *ttl,
                             const int32_t *running);
/* (Re)starts and stops the cycle timer; 0 or the timer's code. */
int32_t RtcDomainQueryStartTimer(uint32_t seconds);
int32_t RtcDomainQueryStopTimer(void);

/* Copies the first entry of entries[0..count) whose valid is set; 1, or 0
 * when there is none. */
uint32_t RtcDomainQueryGetFirstValidIp(RtcDomainQueryIpInfo *dest, const RtcDomainQueryIpInfo *entries,
                                       uint32_t count);
/* A list of count entries (valid 0) from the address texts, allocated with
 * the support runtime's allocator (released with KAVO_MemFree); 1, or 0 when
 * nothing was built. */
uint32_t RtcGetConfigBackupIp(RtcDomainQueryIpInfo **list, int32_t *listCount, const char *const *texts,
                              int32_t count);
/* Probes the candidates on the signalling port and copies the first reached
 * one into dest (valid 1); 1, or 0 when none was reached. */
uint32_t RtcDomainQuerySelectReachableIp(RtcDomainQueryIpInfo *candidates, uint32_t count, RtcDomainQueryIpInfo *dest,
                                         const volatile int32_t *running);
/* Bounded copy; 1 when it succeeded, else 0. */
uint32_t RtcDomainQueryCopyStr(char *dest, const char *src, uint32_t destSize);

DODADA_EXTERN_C_END

#endif
