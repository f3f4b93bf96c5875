// Inter prediction kernels of the decoder: luma quarter-sample interpolation
// with the six-tap filter (clause 8.4.2.2.1) for 16x16, 8x8 and 4x4 blocks at
// the 16 fractional positions, chroma eighth-sample bilinear interpolation
// (clause 8.4.2.2.2) for 8, 4 and 2 sample wide blocks, and the vector limit
// that keeps every read inside the reference picture's border.
#ifndef DODADA_H264_DECODER_DEC_MC_H
#define DODADA_H264_DECODER_DEC_MC_H

#include <cstdint>

namespace dodada::h264dec {

// src points at the reference sample of the block's top-left position plus
// the vector's integer part; the kernel reads up to 2 samples before and 3
// after the block in each direction.
using LumaMcFxn = void (*)(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride);
// height rows; fx, fy 0..7.
using ChromaMcFxn = void (*)(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t height,
                             int32_t fx, int32_t fy);

// Index 16 x size class (0: 16x16, 1: 8x8, 2: 4x4) + xFrac + 4 x yFrac.
extern const LumaMcFxn kLumaMc[48];
// Index 0: 8 wide, 1: 4 wide, 2: 2 wide.
extern const ChromaMcFxn kChromaMc[3];

// Limits one vector component (quarter samples) so that the block's integer
// position pos + (mv >> 2) lies within -24 .. size + 8, where pos is the
// block's position and size the coded picture width or height. A limited
// component has no fractional part. Inline: every partition takes two.
inline int32_t ClampMvComponent(int32_t mv, int32_t pos, int32_t size)
{
    const int32_t at = pos + (mv >> 2);
    if (at < -24) {
        return 4 * (-24 - pos);
    }
    if (at > size + 8) {
        return 4 * (size + 8 - pos);
    }
    return mv;
}

// Repeats the edge samples of a picture into its border (32 luma, 16 chroma
// samples on every side).
void ExtendPictureBorders(uint8_t *const planes[3], int32_t width, int32_t height, int32_t lumaStride,
                          int32_t chromaStride);

}  // namespace dodada::h264dec

#endif
