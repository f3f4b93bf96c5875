// x86-64 SSE2 forms of the quantisation kernels. The quantisers and the
// decimation scores equal their portable forms (quant.h) for every input;
// the dequantisers do for every dequantisation table whose values are below
// 32768 (the level scales are at most 255 x 29).
#ifndef DODADA_H264_ENCODER_KERNELS_X86_QUANT_SSE2_H
#define DODADA_H264_ENCODER_KERNELS_X86_QUANT_SSE2_H

#include "h264/common/kernel_common.h"

#include <cstdint>

#if DODADA_H264_HAVE_SSE2

namespace dodada::h264 {

// Results are 0 or 1 (bits 0..3 for quant_4x4x4).
int vlenc_quant_4x4_sse2(int16_t dct[16], const uint16_t mf[16], const uint16_t bias[16]);
int vlenc_quant_8x8_sse2(int16_t dct[64], const uint16_t mf[64], const uint16_t bias[64]);
int vlenc_quant_4x4x4_sse2(int16_t dct[4][16], const uint16_t mf[16], const uint16_t bias[16]);
int vlenc_quant_4x4_dc_sse2(int16_t dct[16], int mf, int bias);
int vlenc_quant_2x2_dc_sse2(int16_t dct[4], int mf, int bias);

void vlenc_dequant_4x4_sse2(int16_t dct[16], const int dequant[6][16], int qp);
void vlenc_dequant_8x8_sse2(int16_t dct[64], const int dequant[6][64], int qp);
void vlenc_dequant_4x4_dc_sse2(int16_t dct[16], const int dequant[6][16], int qp);

// The table-taking scores and the slot entry points that pass
// decimate_table4.
int vlenc_decimate_score15_sse2_table(const int16_t *level, const uint8_t *table);
int vlenc_decimate_score16_sse2_table(const int16_t *level, const uint8_t *table);
int vlenc_decimate_score15_sse2(const int16_t *level);
int vlenc_decimate_score16_sse2(const int16_t *level);

}  // namespace dodada::h264

#endif
#endif
