/* Small stateless helpers: the name of an API call in traces, rounding of
 * statistics values and hex encoding. */
#ifndef DODADA_CONTROL_BASE_RTC_SERVICE_UTIL_H
#define DODADA_CONTROL_BASE_RTC_SERVICE_UTIL_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Writes "API^C#<apiName>^<direction>" (for example direction "APP^SDK"
 * for application calls, "SDK^VME" for calls into the media layer). */
void RtcFunctionName(char *dest, uint32_t size, const char *direction, const char *apiName);
/* value rounded to the given number of decimals (0 when it cannot be
 * formatted and read back). */
double RtcDoubleRound(uint32_t decimals, double value);
/* Lower-case hex of the text's bytes, high half first, zero-terminated.
 * 0, or 1 when size is below 2 * length + 1. */
uint32_t RtcStringToHex(const char *text, char *dest, uint32_t size);

DODADA_EXTERN_C_END

#endif
