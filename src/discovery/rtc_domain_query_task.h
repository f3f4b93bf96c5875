/* Server discovery: the per-link domain query task. A task runs on its own
 * thread, waits for the domain-query module's address table and keeps the
 * first reachable address for the signalling link that started it. */
#ifndef DODADA_DISCOVERY_RTC_DOMAIN_QUERY_TASK_H
#define DODADA_DISCOVERY_RTC_DOMAIN_QUERY_TASK_H

#include <pthread.h>
#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

#define RTC_DOMAIN_QUERY_ADDR_LEN 129U

typedef struct RtcDomainQueryResult {
    char address[RTC_DOMAIN_QUERY_ADDR_LEN];  /* address text, at most 128 characters */
    uint32_t reachable;                       /* 1 when the address is reachable */
} RtcDomainQueryResult;

typedef struct RtcDomainQueryTask {
    pthread_t thread;      /* 0 when no thread is recorded */
    RtcDomainQueryResult result;
    uint32_t running;      /* cleared to stop the thread's wait */
    uint32_t done;         /* set by the thread when it has finished */
    uint64_t durationMs;   /* duration of the query */
} RtcDomainQueryTask;

/* 0 when host contains a comma or is an IPv4 or IPv6 address text, else 1
 * (also for an empty host). */
uint32_t RtcDomainQueryCheckIsDomain(const char *host);
/* Zero-fills the task, marks it running and starts its thread: 0, or
 * 90000001 when the thread cannot be started. */
uint32_t RtcDomainQueryStartTask(RtcDomainQueryTask *task);
/* 0xFFFFFFFF without a thread, 1 while it runs, 0 once done and joined. */
uint32_t RtcDomainQueryCheckTaskResult(RtcDomainQueryTask *task);
/* Stops and joins the task's thread: 0, or 0xFFFFFFFF when the join fails. */
uint32_t RtcDomainQueryCancelTask(RtcDomainQueryTask *task);

DODADA_EXTERN_C_END

#endif
