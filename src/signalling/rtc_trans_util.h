/* Address and key masking of the signalling transport: keeps addresses and
 * tokens out of logs and statistics. */
#ifndef DODADA_SIGNALLING_RTC_TRANS_UTIL_H
#define DODADA_SIGNALLING_RTC_TRANS_UTIL_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Size of a masked address buffer and of the local address store. */
#define RTC_TRANS_IP_TEXT_LEN 46U

/* Writes the masked form of one IPv4 ("a.**.**.d") or IPv6 address text
 * (middle groups "****") into dst, which is zero-filled first and needs at
 * least 46 bytes: 0, or 1 (dst left empty). */
uint32_t RTC_TRANS_Filter_ipaddr_str(const char *src, char *dst, int32_t dstSize);
/* Overwrites with '*' every value that follows key (or key and value when
 * withKey != 0) up to the next terminator; text without a terminator after
 * the key stays as it is. Always 0. */
uint32_t RTC_TRANS_MaskKeyValue(char *text, const char *key, const char *terminator,
                                int32_t withKey);

DODADA_EXTERN_C_END

#endif
