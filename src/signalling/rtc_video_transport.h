/* The video transport this client asks for: the first of the three video
 * poor-network values that the NOTIFY_CONFIG reader fills itself (the
 * server's message does not carry them). 1, the RTP-stack transport
 * ("vrtp"), unless the application chose 0, the network-adaptation
 * transport ("netate"), through its parameters ("video.transport"). The
 * room applies the value when the next NOTIFY_CONFIG arrives, before the
 * join's streams open. Set and read on the service main thread; atomic. */
#ifndef DODADA_SIGNALLING_RTC_VIDEO_TRANSPORT_H
#define DODADA_SIGNALLING_RTC_VIDEO_TRANSPORT_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

#define RTC_VIDEO_TRANSPORT_NETATE 0U
#define RTC_VIDEO_TRANSPORT_VRTP 1U

/* The transport by its name, "netate" or "vrtp" (case ignored): 0, or 3
 * for a missing or other name (the setting stays). */
uint32_t RtcAdapterSetVideoTransport(const char *name);
/* RTC_VIDEO_TRANSPORT_VRTP or RTC_VIDEO_TRANSPORT_NETATE. */
uint32_t RtcAdapterVideoTransport(void);

DODADA_EXTERN_C_END

#endif
