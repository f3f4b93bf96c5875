// The mask of a macroblock's 4x4 blocks with coefficients, from their
// sixteen counts in raster order, which the encoder's and the decoder's
// boundary strengths read.
#ifndef DODADA_H264_NONZERO_MASK_H
#define DODADA_H264_NONZERO_MASK_H

#include <bit>
#include <cstdint>
#include <cstring>

namespace dodada::h264 {

// Bit i set where byte i of the eight at p is not zero: the top bit of
// each nonzero byte, gathered into the top byte by one multiplication (bit
// 8i times 2^(56 - 7i) lands on bit 56 + i). Byte i is taken as bits
// 8i..8i+7 whatever the processor's byte order.
inline uint32_t NonZeroBits8(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap64(v);
    }
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const uint64_t top = (v | ((v & kLow7) + kLow7)) & ~kLow7;
    return static_cast<uint32_t>(((top >> 7) * 0x0102040810204080ULL) >> 56);
}

// Bit i set where count i of the sixteen is not zero.
inline uint32_t NonZeroMask16(const uint8_t counts[16])
{
    return NonZeroBits8(counts) | (NonZeroBits8(counts + 8) << 8);
}

}  // namespace dodada::h264

#endif
