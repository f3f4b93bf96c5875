/* Bounds-checked memory functions exported by the library.
 * Every function takes the capacity of the destination next to the
 * destination and returns one of the KAVO_SECUREC_ERR codes. */
#ifndef DODADA_SECUREC_H
#define DODADA_SECUREC_H

#include <stddef.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Result codes; the 128 bit means the destination was reset. */
typedef enum {
    KAVO_SECUREC_EOK = 0,
    KAVO_SECUREC_EINVAL = 22,                  /* destination pointer is null */
    KAVO_SECUREC_ERANGE = 34,                  /* capacity 0 or above the limit */
    KAVO_SECUREC_EINVAL_AND_RESET = 22 + 128,  /* source null or destination unterminated */
    KAVO_SECUREC_ERANGE_AND_RESET = 34 + 128,  /* count too large or result does not fit */
    KAVO_SECUREC_EOVERLAP_AND_RESET = 54 + 128 /* source and destination overlap */
} KAVO_SECUREC_ERR;

/* Largest capacity and count any bounded function accepts. */
#define KAVO_SECUREC_MAX_LEN ((size_t)0x7FFFFFFF)
/* Largest capacity in wide characters of the wide formatted output. */
#define KAVO_SECUREC_MAX_WIDE_LEN ((size_t)0x1FFFFFFF)

DODADA_API int memcpy_s(void *dest, size_t destMax, const void *src, size_t count);
DODADA_API int memmove_s(void *dest, size_t destMax, const void *src, size_t count);
DODADA_API int memset_s(void *dest, size_t destMax, int c, size_t count);

DODADA_API int memcpy_sOptAsm(void *dest, size_t destMax, const void *src, size_t count);
DODADA_API int memcpy_sOptTc(void *dest, size_t destMax, const void *src, size_t count);
DODADA_API int memset_sOptAsm(void *dest, size_t destMax, int c, size_t count);
DODADA_API int memset_sOptTc(void *dest, size_t destMax, int c, size_t count);

DODADA_EXTERN_C_END

#endif
