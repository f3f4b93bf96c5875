/* Masking of the local address inside texts, and escaping of URL query
 * values. The single-address masking, the key masking and the local
 * address store are in rtc_trans_util.h. */
#ifndef DODADA_SIGNALLING_RTC_ADDR_MASK_H
#define DODADA_SIGNALLING_RTC_ADDR_MASK_H

#include <stdint.h>

#include "dodada/export.h"
#include "signalling/rtc_trans_util.h"

DODADA_EXTERN_C_BEGIN

/* A new copy of text (in *out, length in *outLen; the caller frees it with
 * KAVO_MemFree) in which every occurrence of the stored local address is
 * replaced by its masked form. 0, or 1 (no local address stored, bad
 * argument, no memory); *out is null after a failure. */
uint32_t RTC_TRANS_Replace_ipaddr_str(const char *text, char **out, int32_t *outLen);
/* Escapes the reserved characters "#$%&+:;<=>?@[]^{}|," of src (at most
 * srcLen characters) into dst as %XX. No terminator is written: dst must
 * be zero-filled with room to spare. 0, or 1 (null argument, or an escape
 * that does not fit; what was written stays). */
uint32_t RTC_TRANS_CharEscape(const char *src, uint32_t srcLen, char *dst, uint32_t dstSize);

DODADA_EXTERN_C_END

#endif
