/* Checks shared by the bounded memory and string functions. */
#ifndef DODADA_SUPPORT_BOUNDED_CHECK_H
#define DODADA_SUPPORT_BOUNDED_CHECK_H

#include <stddef.h>
#include <stdint.h>

#include "support/securec.h"

/* A capacity is usable when it is neither 0 nor above the family's limit. */
static inline bool BoundedCapacityInvalid(size_t destMax)
{
    return destMax == 0 || destMax > KAVO_SECUREC_MAX_LEN;
}

/* True when [a, a + aLen) and [b, b + bLen) share at least one byte. */
static inline bool BoundedRangesOverlap(const void *a, size_t aLen, const void *b, size_t bLen)
{
    const uintptr_t pa = (uintptr_t)a;
    const uintptr_t pb = (uintptr_t)b;
    return aLen != 0 && bLen != 0 && pa < pb + bLen && pb < pa + aLen;
}

#endif
