/* Random bytes and random identifier texts drawn from the crypto library's
 * generator. */
#ifndef DODADA_SUPPORT_RTC_RAND_H
#define DODADA_SUPPORT_RTC_RAND_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Capacity callers reserve for an identifier text (36 characters and the
 * terminator, with room to spare). */
#define RTC_UUID_BUF_LEN 39
/* Characters of an identifier text. */
#define RTC_UUID_TEXT_LEN 36

/* Fills len bytes of buf with cryptographically strong random bytes.
 * 0 on success, 1 when the generator fails. */
int RtcGenRandNumber(uint8_t *buf, uint32_t len);

/* Writes a random identifier: 16 random bytes as lower-case hexadecimal in
 * groups 8-4-4-4-12 joined by '-'. Returns the snprintf_s result: 36 on
 * success, -1 when the buffer holds fewer than 37 bytes (the text is then cut
 * to size - 1 characters). A generator failure is logged and the text is made
 * of whatever the bytes hold. */
int RtcGenUUID(char *buf, int size);

DODADA_EXTERN_C_END

#endif
