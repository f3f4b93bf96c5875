/* Parsing of received signalling texts: finds the message kind and runs its
 * receive entry (main thread). */
#ifndef DODADA_SIGNALLING_RTC_SIGNAL_PARSE_JSON_H
#define DODADA_SIGNALLING_RTC_SIGNAL_PARSE_JSON_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Parses one received text of the connection and runs the receive entry of
 * its kind: 0, 1 no data/memory/invalid JSON, 3 unknown link, or the
 * entry's result. */
uint32_t RtcAdapterJsonParseData(uint32_t signalLinkId, const char *data, uint32_t length);
/* The kind whose name equals the text exactly; 32 when none. */
uint32_t RtcAdapterJsonParseType(const char *name);

DODADA_EXTERN_C_END

#endif
