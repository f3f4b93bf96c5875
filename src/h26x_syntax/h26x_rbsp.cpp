#include "h26x_syntax/h26x_rbsp.h"

#include <cstring>

namespace dodada::h26x {

namespace {

// The index of the next emulation-prevention 03 in in[from..length), the
// zero count being 0 at from (the start, or the byte behind a dropped 03);
// length when there is none. memchr finds each run of zeros (the library's
// vector scan steps over the long stretches without one), and the run must
// be exactly two zeros long (orMore: two or more) with a 03 right behind it.
int32_t NextEpb(const uint8_t *in, int32_t from, int32_t length, bool orMore)
{
    int32_t i = from;
    while (i + 2 < length) {
        const void *zero = std::memchr(in + i, 0, static_cast<size_t>(length - 2 - i));
        if (zero == nullptr) {
            return length;
        }
        // The zero opens a run: i is from or stands behind a non-zero byte.
        const int32_t run = static_cast<int32_t>(static_cast<const uint8_t *>(zero) - in);
        int32_t end = run + 1;
        while (end < length && in[end] == 0) {
            ++end;
        }
        if (end < length && in[end] == 0x03 && (end - run == 2 || (orMore && end - run > 2))) {
            return end;
        }
        i = end + 1;  // in[end] is not a zero: the next run starts behind it
    }
    return length;
}

// Moves in[0..length) to out without its emulation-prevention bytes, span
// by span between them; out may be in itself (each span moves down or stays).
int32_t DropEpbs(const uint8_t *in, int32_t length, uint8_t *out, bool orMore)
{
    int32_t written = 0;
    int32_t from = 0;
    for (;;) {
        const int32_t epb = NextEpb(in, from, length, orMore);
        const int32_t span = epb - from;
        if (out + written != in + from && span > 0) {
            std::memmove(out + written, in + from, static_cast<size_t>(span));
        }
        written += span;
        if (epb >= length) {
            return written;
        }
        from = epb + 1;
    }
}

}  // namespace

int32_t H26X_RbspInPlace(uint8_t *bytes, int32_t length)
{
    if (bytes == nullptr || length <= 0) {
        return 0;
    }
    return DropEpbs(bytes, length, bytes, false);
}

int32_t H26X_RbspCopy(const uint8_t *in, int32_t length, uint8_t *out, H26xEpbRule rule)
{
    if (in == nullptr || length <= 0) {
        return 0;
    }
    return DropEpbs(in, length, out, rule == H26xEpbRule::kTwoOrMoreZeros);
}

}  // namespace dodada::h26x
