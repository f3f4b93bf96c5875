// z-scan order inside a CTB: the bits of a block's column and row
// interleaved (the column in the even bits), and back.
#ifndef DODADA_H265_SYNTAX_H265D_ZSCAN_H
#define DODADA_H265_SYNTAX_H265D_ZSCAN_H

#include <cstdint>

namespace dodada::h265dec {

// The low 8 bits of v moved to the even bit positions 0, 2, .. 14.
inline uint32_t ZScanSpread(uint32_t v)
{
    v &= 0xFFu;
    v = (v | (v << 4)) & 0x0F0Fu;
    v = (v | (v << 2)) & 0x3333u;
    v = (v | (v << 1)) & 0x5555u;
    return v;
}

// The bits of x (even positions) and y (odd positions) interleaved; it
// sits in every availability test of the block predictions, so it spreads
// the bits in three steps instead of looping over them.
inline uint32_t ZScanInterleave(uint32_t x, uint32_t y)
{
    return ZScanSpread(x) | (ZScanSpread(y) << 1);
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
