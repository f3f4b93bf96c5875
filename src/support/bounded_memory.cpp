// Bounded memory copy, move and fill. The checks run in a fixed order before
// any byte is touched; the successful path is the checks plus one platform
// call.
#include <cstring>

#include "support/bounded_check.h"
#include "support/securec.h"

namespace {

// Zeroes the whole destination and returns the given reset code.
int ResetMemory(void *dest, size_t destMax, int code)
{
    std::memset(dest, 0, destMax);
    return code;
}

int MemcpyChecked(void *dest, size_t destMax, const void *src, size_t count)
{
    if (BoundedCapacityInvalid(destMax)) {
        return KAVO_SECUREC_ERANGE;
    }
    if (dest == nullptr) {
        return KAVO_SECUREC_EINVAL;
    }
    if (src == nullptr) {
        return ResetMemory(dest, destMax, KAVO_SECUREC_EINVAL_AND_RESET);
    }
    if (count > destMax) {
        return ResetMemory(dest, destMax, KAVO_SECUREC_ERANGE_AND_RESET);
    }
    if (dest != src && BoundedRangesOverlap(dest, count, src, count)) {
        return ResetMemory(dest, destMax, KAVO_SECUREC_EOVERLAP_AND_RESET);
    }
    if (count == 0 || dest == src) {
        return KAVO_SECUREC_EOK;
    }
    std::memcpy(dest, src, count);
    return KAVO_SECUREC_EOK;
}

int MemsetFailure(void *dest, size_t destMax, int c)
{
    if (BoundedCapacityInvalid(destMax)) {
        return KAVO_SECUREC_ERANGE;
    }
    if (dest == nullptr) {
        return KAVO_SECUREC_EINVAL;
    }
    std::memset(dest, c, destMax);
    return KAVO_SECUREC_ERANGE_AND_RESET;
}

}  // namespace

extern "C" {

int memcpy_s(void *dest, size_t destMax, const void *src, size_t count)
{
    return MemcpyChecked(dest, destMax, src, count);
}

int memmove_s(void *dest, size_t destMax, const void *src, size_t count)
{
    if (BoundedCapacityInvalid(destMax)) {
        return KAVO_SECUREC_ERANGE;
    }
    if (dest == nullptr) {
        return KAVO_SECUREC_EINVAL;
    }
    if (src == nullptr) {
        return ResetMemory(dest, destMax, KAVO_SECUREC_EINVAL_AND_RESET);
    }
    if (count > destMax) {
        return ResetMemory(dest, destMax, KAVO_SECUREC_ERANGE_AND_RESET);
    }
    if (count == 0 || dest == src) {
        return KAVO_SECUREC_EOK;
    }
    std::memmove(dest, src, count);
    return KAVO_SECUREC_EOK;
}

int memset_s(void *dest, size_t destMax, int c, size_t count)
{
    if (dest != nullptr && destMax <= KAVO_SECUREC_MAX_LEN && count <= destMax) {
        std::memset(dest, c, count);
        return KAVO_SECUREC_EOK;
    }
    return MemsetFailure(dest, destMax, c);
}

// Same results as memcpy_s; the compiler inlines the platform copy for the
// short lengths it can see.
int memcpy_sOptAsm(void *dest, size_t destMax, const void *src, size_t count)
{
    return MemcpyChecked(dest, destMax, src, count);
}

// For callers whose capacity is a compile-time size: a valid, non-overlapping
// copy skips the capacity limit check; anything else falls back to memcpy_s.
int memcpy_sOptTc(void *dest, size_t destMax, const void *src, size_t count)
{
    if (dest != nullptr && src != nullptr && destMax != 0 && count <= destMax &&
        !BoundedRangesOverlap(dest, count, src, count)) {
        if (count != 0) {
            std::memcpy(dest, src, count);
        }
        return KAVO_SECUREC_EOK;
    }
    return MemcpyChecked(dest, destMax, src, count);
}

int memset_sOptAsm(void *dest, size_t destMax, int c, size_t count)
{
    return memset_s(dest, destMax, c, count);
}

int memset_sOptTc(void *dest, size_t destMax, int c, size_t count)
{
    if (dest != nullptr && count <= destMax) {
        std::memset(dest, c, count);
        return KAVO_SECUREC_EOK;
    }
    return memset_s(dest, destMax, c, count);
}

}  // extern "C"
