/* Base64 encoder and lenient decoder over plain buffers. Results are
 * allocated with KAVO_MemMalloc and released with QSP_BASE64Free. Failures
 * give 0 and a null result; nothing is logged. */
#ifndef DODADA_SUPPORT_BASE64_H
#define DODADA_SUPPORT_BASE64_H

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Encodes len bytes as padded standard base64 into a new terminated text
 * (length * 4 / 3 + 5 bytes). Returns the text length, 4 * ceil(len / 3);
 * 0 with *out null for no data or no memory. */
unsigned int QSP_BASE64Encode(const unsigned char *data, int len, char **out);

/* Decodes len characters of base64 into a new buffer (len * 3 / 4 + 4
 * bytes), terminated by a NUL behind the decoded bytes. '-' and '_' are read
 * as '+' and '/'; '=', CR, LF and NUL are skipped wherever they stand. Any
 * other character outside the alphabet refuses the text. Returns the number
 * of bytes; 0 with *out null on failure. */
unsigned int QSP_BASE64Decode(const char *text, int len, unsigned char **out);

/* Frees a result of the two functions above and sets the pointer to null.
 * Pass the address of the result pointer, e.g. QSP_BASE64Free((void **)&p). */
void QSP_BASE64Free(void **result);

DODADA_EXTERN_C_END

#endif
