// Bounded string copy, concatenation and tokenisation. On failure the string
// functions reset only the first byte of the destination; bytes already
// appended behind it stay.
#include <cstring>

#include "support/bounded_check.h"
#include "support/securec.h"

namespace {

int ResetString(char *dest, int code)
{
    dest[0] = '\0';
    return code;
}

// Finds the terminator of dest within its first destMax bytes. Returns 0 and
// the length through *len, or the reset code when there is none or the search
// runs into src lying above dest.
int FindTerminator(char *dest, size_t destMax, const char *src, size_t *len)
{
    const bool srcAbove = dest < src;
    for (size_t i = 0; i < destMax; ++i) {
        if (srcAbove && dest + i == src) {
            return KAVO_SECUREC_EOVERLAP_AND_RESET;
        }
        if (dest[i] == '\0') {
            *len = i;
            return KAVO_SECUREC_EOK;
        }
    }
    return KAVO_SECUREC_EINVAL_AND_RESET;
}

// Appends up to limit characters of src at dest + start, one byte at a time,
// checking after each byte: terminator copied (done), last byte of the
// buffer filled (does not fit), then the two ways of running into the other
// string. After limit characters without a terminator a NUL is written.
int AppendChecked(char *dest, size_t destMax, size_t start, const char *src, size_t limit)
{
    char *out = dest + start;
    const char *in = src;
    char *const last = dest + destMax - 1;
    for (size_t k = 0; k < limit; ++k, ++out, ++in) {
        const char byte = *in;
        *out = byte;
        if (byte == '\0') {
            return KAVO_SECUREC_EOK;
        }
        if (out == last) {
            return ResetString(dest, KAVO_SECUREC_ERANGE_AND_RESET);
        }
        if ((dest < src && out + 1 == src) || (src < dest && in + 1 == dest)) {
            return ResetString(dest, KAVO_SECUREC_EOVERLAP_AND_RESET);
        }
    }
    *out = '\0';
    return KAVO_SECUREC_EOK;
}

// The common first checks of the string functions.
int CheckStringArgs(char *dest, size_t destMax, const char *src)
{
    if (BoundedCapacityInvalid(destMax)) {
        return KAVO_SECUREC_ERANGE;
    }
    if (dest == nullptr) {
        return KAVO_SECUREC_EINVAL;
    }
    if (src == nullptr) {
        return ResetString(dest, KAVO_SECUREC_EINVAL_AND_RESET);
    }
    return KAVO_SECUREC_EOK;
}

}  // namespace

extern "C" {

int strcpy_s(char *dest, size_t destMax, const char *src)
{
    const int ret = CheckStringArgs(dest, destMax, src);
    if (ret != KAVO_SECUREC_EOK) {
        return ret;
    }
    const size_t len = strnlen(src, destMax);
    if (len >= destMax) {
        return ResetString(dest, KAVO_SECUREC_ERANGE_AND_RESET);
    }
    if (dest == src) {
        return KAVO_SECUREC_EOK;
    }
    if (BoundedRangesOverlap(dest, len + 1, src, len + 1)) {
        return ResetString(dest, KAVO_SECUREC_EOVERLAP_AND_RESET);
    }
    std::memcpy(dest, src, len + 1);
    return KAVO_SECUREC_EOK;
}

int strncpy_s(char *dest, size_t destMax, const char *src, size_t count)
{
    const int ret = CheckStringArgs(dest, destMax, src);
    if (ret != KAVO_SECUREC_EOK) {
        return ret;
    }
    if (count > KAVO_SECUREC_MAX_LEN) {
        return ResetString(dest, KAVO_SECUREC_ERANGE_AND_RESET);
    }
    if (count == 0) {
        return ResetString(dest, KAVO_SECUREC_EOK);
    }
    // Reading no further than destMax characters is enough to tell whether
    // the n = min(strlen(src), count) characters fit.
    const size_t n = strnlen(src, count < destMax ? count : destMax);
    if (n >= destMax) {
        return ResetString(dest, KAVO_SECUREC_ERANGE_AND_RESET);
    }
    if (dest != src) {
        if (BoundedRangesOverlap(dest, n + 1, src, n + 1)) {
            return ResetString(dest, KAVO_SECUREC_EOVERLAP_AND_RESET);
        }
        std::memcpy(dest, src, n);
    }
    dest[n] = '\0';
    return KAVO_SECUREC_EOK;
}

int strcat_s(char *dest, size_t destMax, const char *src)
{
    int ret = CheckStringArgs(dest, destMax, src);
    if (ret != KAVO_SECUREC_EOK) {
        return ret;
    }
    size_t len = 0;
    ret = FindTerminator(dest, destMax, src, &len);
    if (ret != KAVO_SECUREC_EOK) {
        return ResetString(dest, ret);
    }
    // Unlimited append: the buffer end always stops it.
    return AppendChecked(dest, destMax, len, src, destMax - len);
}

int strncat_s(char *dest, size_t destMax, const char *src, size_t count)
{
    int ret = CheckStringArgs(dest, destMax, src);
    if (ret != KAVO_SECUREC_EOK) {
        return ret;
    }
    if (count > KAVO_SECUREC_MAX_LEN) {
        return ResetString(dest, KAVO_SECUREC_ERANGE_AND_RESET);
    }
    size_t len = 0;
    ret = FindTerminator(dest, destMax, src, &len);
    if (ret != KAVO_SECUREC_EOK) {
        return ResetString(dest, ret);
    }
    if (count == 0) {
        return KAVO_SECUREC_EOK;
    }
    return AppendChecked(dest, destMax, len, src, count);
}

char *strtok_s(char *token, const char *delimiters, char **context)
{
    if (delimiters == nullptr || context == nullptr) {
        return nullptr;
    }
    char *pos = token != nullptr ? token : *context;
    if (pos == nullptr) {
        return nullptr;
    }
    pos += std::strspn(pos, delimiters);
    if (*pos == '\0') {
        *context = pos;
        return nullptr;
    }
    char *const start = pos;
    pos += std::strcspn(pos, delimiters);
    if (*pos != '\0') {
        *pos = '\0';
        ++pos;
    }
    *context = pos;
    return start;
}

}  // extern "C"
