/* The device and network description that a signalling login carries,
 * handed out of the basic tracking information. Each copies its value's
 * full width (terminator included) into the destination: 0, or 1 when the
 * destination is shorter (or null). Service main thread. */
#ifndef DODADA_STATS_RTC_STATS_LOGIN_FIELDS_H
#define DODADA_STATS_RTC_STATS_LOGIN_FIELDS_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Needs the current room, whose media address it reads first. */
uint32_t RtcServiceSetAccessNet(char *dst, uint32_t length);
uint32_t RtcServiceSetPlatform(char *dst, uint32_t length);
uint32_t RtcServiceSetRomVersion(char *dst, uint32_t length);
uint32_t RtcServiceSetUserAgent(char *dst, uint32_t length);

DODADA_EXTERN_C_END

#endif
