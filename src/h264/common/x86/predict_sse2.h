// x86-64 SSE2 forms of the intra predictors: vertical, horizontal and the DC
// modes of the 16x16, chroma and 4x4 blocks. Same results as the portable
// forms (predict.h) for every neighbour content.
#ifndef DODADA_H264_ENCODER_KERNELS_X86_PREDICT_SSE2_H
#define DODADA_H264_ENCODER_KERNELS_X86_PREDICT_SSE2_H

#include "h264/common/kernel_common.h"

#include <cstdint>

#if DODADA_H264_HAVE_SSE2

namespace dodada::h264 {

void vlenc_predict_16x16_v_sse2(uint8_t *dst);
void vlenc_predict_16x16_h_sse2(uint8_t *dst);
void vlenc_predict_16x16_dc_sse2(uint8_t *dst);
void vlenc_predict_16x16_dc_left_sse2(uint8_t *dst);
void vlenc_predict_16x16_dc_top_sse2(uint8_t *dst);
// Plane prediction: the gradients from the edge samples as the portable
// form computes them, then whole rows in 16-bit lanes (every sum of the
// plane stays within -11500 .. 19700 for any edge samples).
void vlenc_predict_16x16_p_sse2(uint8_t *dst);

void vlenc_predict_8x8c_dc_sse2(uint8_t *dst);
void vlenc_predict_8x8c_h_sse2(uint8_t *dst);
void vlenc_predict_8x8c_v_sse2(uint8_t *dst);
void vlenc_predict_8x8c_dc_left_sse2(uint8_t *dst);
void vlenc_predict_8x8c_dc_top_sse2(uint8_t *dst);
void vlenc_predict_8x8c_p_sse2(uint8_t *dst);

void vlenc_predict_4x4_v_sse2(uint8_t *dst);
void vlenc_predict_4x4_h_sse2(uint8_t *dst);
void vlenc_predict_4x4_dc_sse2(uint8_t *dst);
void vlenc_predict_4x4_dc_top_sse2(uint8_t *dst);

}  // namespace dodada::h264

#endif
#endif
