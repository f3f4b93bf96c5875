/* IP detection: non-blocking TCP connection probes to up to five IPv4
 * addresses at once; the first address whose connection completes is
 * marked reachable. Runs on the caller's thread, at most about 3 s. */
#ifndef DODADA_DISCOVERY_RTC_IP_DETECT_H
#define DODADA_DISCOVERY_RTC_IP_DETECT_H

#include <poll.h>
#include <stdint.h>

#include "discovery/rtc_domain_query_ip.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

#define RTC_IP_DETECT_MAX_ENTRIES 5U
#define RTC_IP_DETECT_MODE_SIGNAL 1U /* probe g_rtcSignalPort; any other mode probes port 80 */

/* Probes entries[0..min(count,5)); the reached entry gets valid = 1, the
 * others keep theirs. running (may be null) ends the passes when it drops
 * to 0. 0, or 1 for null entries or count 0. */
uint32_t RtcIpDetect(uint32_t mode, RtcDomainQueryIpInfo *entries, uint32_t count, const volatile int32_t *running);
/* Opens a non-blocking TCP probe to ip; 0 with *sock set, or 1. A connect
 * that fails at once still hands the socket out, so that poll reports it. */
uint32_t RtcIpDetectIpv4(uint32_t mode, int32_t *sock, const char *ip);
/* Examines the poll results; 1 when an entry was reached (its valid set),
 * else 0. Failed probes are closed (fd -1) and *active lowered. */
uint32_t RtcIpDetectIsSuccess(struct pollfd *fds, RtcDomainQueryIpInfo *entries, uint32_t count, uint32_t *active);

DODADA_EXTERN_C_END

#endif
