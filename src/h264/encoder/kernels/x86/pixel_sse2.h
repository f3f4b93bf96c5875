// x86-64 SSE2 forms of the pixel cost kernels: SAD of every size and its
// three- and four-candidate forms, SSD and SATD of every size, SA8D 16x16
// and 8x8, variance. Same results as the portable forms (pixel.h) for every
// input.
#ifndef DODADA_H264_ENCODER_KERNELS_X86_PIXEL_SSE2_H
#define DODADA_H264_ENCODER_KERNELS_X86_PIXEL_SSE2_H

#include "h264/common/kernel_common.h"
#include "h264/encoder/kernels/pixel.h"

#include <cstdint>

#if DODADA_H264_HAVE_SSE2

namespace dodada::h264 {

#define DODADA_H264_DECLARE_COST_SSE2(W, H)                                                                       \
    uint32_t vlenc_pixel_sad_##W##x##H##_sse2(const uint8_t *a, int strideA, const uint8_t *b, int strideB);     \
    uint32_t vlenc_pixel_ssd_##W##x##H##_sse2(const uint8_t *a, int strideA, const uint8_t *b, int strideB);     \
    uint32_t vlenc_pixel_satd_##W##x##H##_sse2(const uint8_t *a, int strideA, const uint8_t *b, int strideB);    \
    void vlenc_pixel_sad_x3_##W##x##H##_sse2(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1,          \
                                             const uint8_t *c2, int stride, int32_t scores[3]);                  \
    void vlenc_pixel_sad_x4_##W##x##H##_sse2(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1,          \
                                             const uint8_t *c2, const uint8_t *c3, int stride, int32_t scores[4]);
DODADA_H264_PIXEL_SIZES(DODADA_H264_DECLARE_COST_SSE2)
#undef DODADA_H264_DECLARE_COST_SSE2

uint32_t vlenc_pixel_sa8d_16x16_sse2(const uint8_t *a, int strideA, const uint8_t *b, int strideB);
uint32_t vlenc_pixel_sa8d_8x8_sse2(const uint8_t *a, int strideA, const uint8_t *b, int strideB);
uint64_t vlenc_pixel_var_16x16_sse2(const uint8_t *pix, int stride);
// Intra V, H, DC predict-and-cost with the SSE2 predictors and costs.
void IPredict_V_H_DC_SAD_16x16_M3_sse2(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3]);
void IPredict_V_H_DC_SATD_16x16_M3_sse2(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3]);
void IPredict_V_H_DC_SAD_8x8_M3_sse2(const uint8_t *fenc, uint8_t *edge, int32_t scores[3]);
void IPredict_V_H_DC_SATD_8x8_M3_sse2(const uint8_t *fenc, uint8_t *edge, int32_t scores[3]);
// 4x4 and chroma V, H, DC (chroma: DC, H, V) SAD with the predictions built
// in registers; fdec is left as the portable forms leave it.
void IPredict_V_H_DC_SAD_4x4_M3_sse2(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3]);
void IPredict_V_H_DC_SAD_Chroma_M3_sse2(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3]);
// Their SATD: the SSE2 predictors into fdec, then the SSE2 SATD.
void IPredict_V_H_DC_SATD_4x4_M3_sse2(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3]);
void IPredict_V_H_DC_SATD_Chroma_M3_sse2(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3]);
uint64_t vlenc_pixel_var_8x8_sse2(const uint8_t *pix, int stride);

}  // namespace dodada::h264

#endif
#endif
