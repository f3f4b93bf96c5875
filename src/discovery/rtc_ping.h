/* Gateway ping: a thread that, while a room's signalling server is known,
 * measures the round-trip time to the default IPv4 gateway with ICMP echo
 * and writes it into the global configuration. */
#ifndef DODADA_DISCOVERY_RTC_PING_H
#define DODADA_DISCOVERY_RTC_PING_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

#define RTC_PING_THREAD_CREATE_FAIL 90000001U

/* Starts "RtcPingThread"; 0 (also when it runs already), or 90000001 when
 * the thread cannot be created. */
uint32_t RtcPingInit(void);
/* Stops and joins the thread; 0, or 1 when the join fails. */
uint32_t RtcPingUninit(void);

DODADA_EXTERN_C_END

#endif
