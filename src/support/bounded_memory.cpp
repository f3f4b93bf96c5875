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

// Checks 1 to 4, shared by copy and move: capacity, destination, source and
// count. Returns 0 when the copy may go on, else the result code.
int CheckCopyArgs(void *dest, size_t destMax, const void *src, size_t count)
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
    return KAVO_SECUREC_EOK;
}

int MemcpyChecked(void *dest, size_t destMax, const void *src, size_t count)
{
    const int ret = CheckCopyArgs(dest, destMax, src, count);
    if (ret != KAVO_SECUREC_EOK) {
        return ret;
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

// All checks of memcpy_s folded into one test that holds on every successful
// copy except dest == src; anything else takes the ordered checks.
inline bool MemcpyFastPathOk(void *dest, size_t destMax, const void *src, size_t count)
{
    const uintptr_t d = reinterpret_cast<uintptr_t>(dest);
    const uintptr_t s = reinterpret_cast<uintptr_t>(src);
    return (destMax - 1 < KAVO_SECUREC_MAX_LEN) & (dest != nullptr) & (src != nullptr) & (count <= destMax) &
           ((d + count <= s) | (s + count <= d));
}

// Copies up to kInlineCopyMax bytes between non-overlapping ranges without a library
// call: a head and a tail chunk of fixed size, overlapping in the middle.
// Short copies are cheaper inline than through a second library call.
constexpr size_t kInlineCopyMax = 64;

template <size_t N>
inline void CopyHeadTail(unsigned char *d, const unsigned char *s, size_t count)
{
    unsigned char head[N];
    unsigned char tail[N];
    __builtin_memcpy(head, s, N);
    __builtin_memcpy(tail, s + count - N, N);
    __builtin_memcpy(d, head, N);
    __builtin_memcpy(d + count - N, tail, N);
}

inline void CopyShort(void *dest, const void *src, size_t count)
{
    auto *d = static_cast<unsigned char *>(dest);
    const auto *s = static_cast<const unsigned char *>(src);
    if (count >= 32) {
        CopyHeadTail<32>(d, s, count);
    } else if (count >= 16) {
        CopyHeadTail<16>(d, s, count);
    } else if (count >= 8) {
        CopyHeadTail<8>(d, s, count);
    } else if (count >= 4) {
        CopyHeadTail<4>(d, s, count);
    } else if (count != 0) {
        d[0] = s[0];
        d[count - 1] = s[count - 1];
        d[count / 2] = s[count / 2];
    }
}

// A copy that passed every check: short ones inline, longer ones through the
// platform.
inline void CopyValid(void *dest, const void *src, size_t count)
{
    if (count <= kInlineCopyMax) {
        CopyShort(dest, src, count);
    } else {
        std::memcpy(dest, src, count);
    }
}

}  // namespace

extern "C" {

int memcpy_s(void *dest, size_t destMax, const void *src, size_t count)
{
    if (__builtin_expect(MemcpyFastPathOk(dest, destMax, src, count), 1)) {
        CopyValid(dest, src, count);
        return KAVO_SECUREC_EOK;
    }
    return MemcpyChecked(dest, destMax, src, count);
}

int memmove_s(void *dest, size_t destMax, const void *src, size_t count)
{
    const int ret = CheckCopyArgs(dest, destMax, src, count);
    if (ret != KAVO_SECUREC_EOK) {
        return ret;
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
    return memcpy_s(dest, destMax, src, count);
}

// For callers whose capacity is a compile-time size: a valid, non-overlapping
// copy skips the capacity limit check; anything else falls back to memcpy_s.
int memcpy_sOptTc(void *dest, size_t destMax, const void *src, size_t count)
{
    if (dest != nullptr && src != nullptr && destMax != 0 && count <= destMax &&
        !BoundedRangesOverlap(dest, count, src, count)) {
        CopyValid(dest, src, count);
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
