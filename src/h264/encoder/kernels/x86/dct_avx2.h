// x86-64 AVX2 forms of the 4x4 transforms over 8x8 and 16x16 blocks: the
// forward transform takes two vertically adjacent pairs of 4x4 blocks per
// 256-bit register (16-bit lanes, exact for residuals in -255..255), the
// inverse two horizontally adjacent blocks per register (32-bit lanes).
// Only on a processor with AVX2 (RtcCodecCpuFlags). Same results as the
// portable forms (dct.h) for every input.
#ifndef DODADA_H264_ENCODER_KERNELS_X86_DCT_AVX2_H
#define DODADA_H264_ENCODER_KERNELS_X86_DCT_AVX2_H

#include "h264/common/kernel_common.h"

#include <cstdint>

#if DODADA_H264_HAVE_SSE2

namespace dodada::h264 {

void vlenc_sub8x8_dct_avx2(int16_t dct[4][16], const uint8_t *fenc, const uint8_t *fdec);
void vlenc_sub16x16_dct_avx2(int16_t dct[16][16], const uint8_t *fenc, const uint8_t *fdec);
void vlenc_add8x8_idct_avx2(uint8_t *fdec, int16_t dct[4][16]);
void vlenc_add16x16_idct_avx2(uint8_t *fdec, int16_t dct[16][16]);

}  // namespace dodada::h264

#endif
#endif
