/* Masking of user ids, names and server names before they reach a log line. */
#ifndef DODADA_CONTROL_BASE_RTC_LOG_MASK_H
#define DODADA_CONTROL_BASE_RTC_LOG_MASK_H

#include <stdint.h>

#include "dodada/export.h"

/* Domain suffix of the service's own default servers; server names under it
 * lose their first half when masked. */
#define RTC_LOG_CLOUD_DOMAIN_SUFFIX ".velora-rtc.com"

DODADA_EXTERN_C_BEGIN

/* Copies src into dest (size bytes) and replaces a middle part of the copy
 * with '*', chosen by its length. A text that does not fit leaves dest
 * empty. */
void RtcLogStringMasking(const char *src, char *dest, uint32_t size);

/* Copies src into dest; a name under the service's own domain suffix has its
 * first half replaced with '*', any other text is masked as by
 * RtcLogStringMasking. */
void RtcLogDomainMasking(const char *src, char *dest, uint32_t size);

DODADA_EXTERN_C_END

#endif
