/* Masking of user-identifying values (user ids, nicknames) in signalling
 * content before it is logged. */
#ifndef DODADA_CONTROL_BASE_RTC_USER_MASK_H
#define DODADA_CONTROL_BASE_RTC_USER_MASK_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* At the debug log level only: copies the JSON text (jsonLen characters)
 * into dst with every string value of key (keyLen characters) masked. 0 on
 * success; 1 at other levels, when masking fails or when dst cannot hold the
 * masked text and its terminator. On any failure dst holds no part of the
 * unmasked text: callers log the masked text or nothing. */
uint32_t RtcFilterUserInfo(const char *json, uint32_t jsonLen, const char *key, uint32_t keyLen, char *dst,
                           uint32_t dstSize);

/* Masks in place, within the capacity size of text, every quoted value that
 * follows an occurrence of key: "abcdefghi" becomes "ab*****i", values of
 * two characters or less keep their first character. 0, or 1 when a value
 * cannot be found after an occurrence of the key or the result does not
 * fit (text then unchanged). */
uint32_t MaskUserInfo(char *text, uint32_t size, const char *key);

/* Writes the masked form of one value (valLen characters) into dst without
 * a terminator: first two characters, "*****" and the last one; a value of
 * two characters or less gives its first character and "******". 0, or 1
 * when dstSize is below valLen or the masked form does not fit. */
uint32_t RtcMaskUserVal(const char *val, uint32_t valLen, char *dst, uint32_t dstSize);

DODADA_EXTERN_C_END

#endif
