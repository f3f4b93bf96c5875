/* Masking of secrets in a JSON text the application hands in, before the
 * text reaches a log line or a trace. */
#ifndef DODADA_FLAT_API_RTC_API_SECRET_MASK_H
#define DODADA_FLAT_API_RTC_API_SECRET_MASK_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* 1 when a member name names a secret: it contains, ignoring case, "key",
 * "token", "secret", "password", "passwd", "pwd", "signature" or "auth". */
uint32_t RtcApiIsSecretName(const char *name);

/* A copy of the JSON text, printed without layout, in which the value of
 * every member whose name names a secret (at any depth) is replaced by
 * "******". Null for an absent text or one that does not parse: such a
 * text is never shown. Release with KAVO_MemFree. */
char *RtcApiMaskSecretsInJson(const char *text);

DODADA_EXTERN_C_END

#endif
