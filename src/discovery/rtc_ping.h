/* Gateway ping: measures the round-trip time to the gateway and writes it
 * into the global configuration. */
#ifndef DODADA_DISCOVERY_RTC_PING_H
#define DODADA_DISCOVERY_RTC_PING_H

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

void RtcPingInit(void);
void RtcPingUninit(void);

DODADA_EXTERN_C_END

#endif
