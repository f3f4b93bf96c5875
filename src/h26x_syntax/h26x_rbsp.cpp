#include "h26x_syntax/h26x_rbsp.h"

namespace dodada::h26x {

int32_t H26X_RbspInPlace(uint8_t *bytes, int32_t length)
{
    if (bytes == nullptr || length <= 0) {
        return 0;
    }
    // Skip quickly to the first 03 behind exactly two zeros: a byte above 3
    // at i + 2 rules out a pattern starting at i, i + 1 or i + 2.
    int32_t first = 0;
    while (first + 2 < length) {
        if (bytes[first + 2] > 3) {
            first += 3;
            continue;
        }
        if (bytes[first + 2] == 3 && bytes[first] == 0 && bytes[first + 1] == 0 &&
            (first == 0 || bytes[first - 1] != 0)) {
            break;
        }
        ++first;
    }
    if (first + 2 >= length) {
        return length;  // nothing to remove
    }
    int32_t kept = first + 2;
    int32_t zeros = 2;
    for (int32_t i = first + 2; i < length; ++i) {
        const uint8_t b = bytes[i];
        if (zeros == 2 && b == 0x03) {
            zeros = 0;
            continue;
        }
        bytes[kept++] = b;
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return kept;
}

int32_t H26X_RbspCopy(const uint8_t *in, int32_t length, uint8_t *out, H26xEpbRule rule)
{
    if (in == nullptr || length <= 0) {
        return 0;
    }
    const bool orMore = rule == H26xEpbRule::kTwoOrMoreZeros;
    int32_t written = 0;
    int32_t zeros = 0;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t b = in[i];
        if (b == 0x03 && (zeros == 2 || (orMore && zeros > 2))) {
            zeros = 0;
            continue;
        }
        out[written++] = b;
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return written;
}

}  // namespace dodada::h26x
