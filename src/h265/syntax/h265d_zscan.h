// z-scan order inside a CTB: the bits of a block's column and row
// interleaved (the column in the even bits), and back.
#ifndef DODADA_H265_SYNTAX_H265D_ZSCAN_H
#define DODADA_H265_SYNTAX_H265D_ZSCAN_H

#include <cstdint>

namespace dodada::h265dec {

inline uint32_t ZScanInterleave(uint32_t x, uint32_t y)
{
    uint32_t z = 0;
    for (int i = 0; i < 8; ++i) {
        z |= ((x >> i) & 1u) << (2 * i);
        z |= ((y >> i) & 1u) << (2 * i + 1);
    }
    return z;
}

inline void ZScanDeinterleave(uint32_t z, uint32_t *x, uint32_t *y)
{
    *x = 0;
    *y = 0;
    for (int i = 0; i < 8; ++i) {
        *x |= ((z >> (2 * i)) & 1u) << i;
        *y |= ((z >> (2 * i + 1)) & 1u) << i;
    }
}

}  // namespace dodada::h265dec

#endif
