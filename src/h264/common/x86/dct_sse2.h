// x86-64 SSE2 forms of the transform and scan kernels. Each gives the same
// result as its portable form (dct.h, zigzag.h) for every input: the
// forward transforms work in 16 bits (exact for residuals in -255..255),
// the inverse and DC transforms in 32 bits.
#ifndef DODADA_H264_ENCODER_KERNELS_X86_DCT_SSE2_H
#define DODADA_H264_ENCODER_KERNELS_X86_DCT_SSE2_H

#include "h264/common/kernel_common.h"

#include <cstdint>

#if DODADA_H264_HAVE_SSE2

namespace dodada::h264 {

void vlenc_sub4x4_dct_sse2(int16_t dct[16], const uint8_t *fenc, const uint8_t *fdec);
void vlenc_sub8x8_dct_sse2(int16_t dct[4][16], const uint8_t *fenc, const uint8_t *fdec);
void vlenc_sub16x16_dct_sse2(int16_t dct[16][16], const uint8_t *fenc, const uint8_t *fdec);
void vlenc_sub8x8_dct8_sse2(int16_t dct[64], const uint8_t *fenc, const uint8_t *fdec);
void vlenc_sub16x16_dct8_sse2(int16_t dct[4][64], const uint8_t *fenc, const uint8_t *fdec);

void vlenc_add4x4_idct_sse2(uint8_t *fdec, int16_t dct[16]);
void vlenc_add8x8_idct_sse2(uint8_t *fdec, int16_t dct[4][16]);
void vlenc_add16x16_idct_sse2(uint8_t *fdec, int16_t dct[16][16]);
void vlenc_add8x8_idct8_sse2(uint8_t *fdec, int16_t dct[64]);
void vlenc_add16x16_idct8_sse2(uint8_t *fdec, int16_t dct[4][64]);

void vlenc_dct4x4dc_sse2(int16_t dc[16]);
void vlenc_idct4x4dc_sse2(int16_t dc[16]);
void vlenc_add8x8_idct_dc_sse2(uint8_t *fdec, int16_t dc[4]);
void vlenc_add16x16_idct_dc_sse2(uint8_t *fdec, int16_t dc[16]);
void vlenc_sub8x8_dct_dc_sse2(int16_t dc[4], const uint8_t *fenc, const uint8_t *fdec);

void vlenc_zigzag_scan_4x4_frame_sse2(int16_t level[16], const int16_t dct[16]);
void vlenc_zigzag_scan_8x8_frame_sse2(int16_t level[64], const int16_t dct[64]);

}  // namespace dodada::h264

#endif
#endif
