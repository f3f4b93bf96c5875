/* The DNS module's own log, and its lines that go to the service log. */
#ifndef DODADA_DISCOVERY_DNS_DNS_LOG_H
#define DODADA_DISCOVERY_DNS_DNS_LOG_H

#include <stdint.h>

#include "dodada/export.h"
#include "support/rtc_log.h"

DODADA_EXTERN_C_BEGIN

/* Default level of the module log; lines of a higher level are dropped. */
#define DNS_LOG_DEFAULT_LEVEL 4U
/* Level of trace lines (dropped by default). */
#define DNS_LOG_TRACE 5U

/* Output of the module log: one formatted line and its length. */
typedef void (*DNS_LogFunc)(const char *line, uint32_t length);

/* Writes one line when level is at most the module's log level: formatted
 * into 4096 bytes and handed to the output function, or, without one,
 * written to the service log (levels 2 and below as errors, 3 as warnings,
 * higher ones as debug lines). */
void dnsLog(uint32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));

void dnsLogSetLevel(uint32_t level);
void dnsLogSetFunc(DNS_LogFunc func);

DODADA_EXTERN_C_END

/* Lines of the module that go to the service log (module "rtc"). */
#define DNS_SERVICE_LOG(level, ...) RTC_LOG((level), __VA_ARGS__)

#endif
