// x86-64 AVX2 forms of the SAD kernels of the 16- and 8-wide sizes (one
// candidate, three and four) and of the 16x16 intra predict-and-SAD: two
// 16-byte rows or four 8-byte rows per 256-bit register. Only on a processor with AVX2 (RtcCodecCpuFlags). Same
// results as the portable forms (pixel.h) for every input.
#ifndef DODADA_H264_ENCODER_KERNELS_X86_PIXEL_AVX2_H
#define DODADA_H264_ENCODER_KERNELS_X86_PIXEL_AVX2_H

#include "h264/common/kernel_common.h"
#include "h264/encoder/kernels/pixel.h"

#include <cstdint>

#if DODADA_H264_HAVE_SSE2

namespace dodada::h264 {

#define DODADA_H264_AVX2_SAD_SIZES(X) X(16, 16) X(16, 8) X(8, 16) X(8, 8) X(8, 4)

#define DODADA_H264_DECLARE_SAD_AVX2(W, H)                                                                        \
    uint32_t vlenc_pixel_sad_##W##x##H##_avx2(const uint8_t *a, int strideA, const uint8_t *b, int strideB);     \
    void vlenc_pixel_sad_x3_##W##x##H##_avx2(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1,          \
                                             const uint8_t *c2, int stride, int32_t scores[3]);                  \
    void vlenc_pixel_sad_x4_##W##x##H##_avx2(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1,          \
                                             const uint8_t *c2, const uint8_t *c3, int stride, int32_t scores[4]);
DODADA_H264_AVX2_SAD_SIZES(DODADA_H264_DECLARE_SAD_AVX2)
#undef DODADA_H264_DECLARE_SAD_AVX2

// The 16x16 intra V, H and DC predictions and their SADs (the caller has
// the left and the top neighbour); leaves the DC prediction in fdec, as
// the portable form.
void IPredict_V_H_DC_SAD_16x16_M3_avx2(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3]);

}  // namespace dodada::h264

#endif
#endif
