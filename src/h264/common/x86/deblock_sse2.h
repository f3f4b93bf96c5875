// x86-64 SSE2 forms of the eight deblocking kernels. The filters run on
// whole edges in 16-bit lanes (vertical edges transposed through registers)
// and give the same pictures as the portable forms (deblock.h) for every
// sample content, threshold and tc set.
#ifndef DODADA_H264_ENCODER_KERNELS_X86_DEBLOCK_SSE2_H
#define DODADA_H264_ENCODER_KERNELS_X86_DEBLOCK_SSE2_H

#include "h264/common/kernel_common.h"

#include <cstdint>

#if DODADA_H264_HAVE_SSE2

namespace dodada::h264 {

void vlenc_deblock_h_luma_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
void vlenc_deblock_v_luma_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
void vlenc_deblock_h_chroma_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
void vlenc_deblock_v_chroma_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
void vlenc_deblock_h_luma_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta);
void vlenc_deblock_v_luma_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta);
void vlenc_deblock_h_chroma_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta);
void vlenc_deblock_v_chroma_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta);
// The normal chroma filters on one planar component (8 samples along the
// edge, each tc entry covering 2), as FilterNormalChromaPlanarH/V.
void vlenc_deblock_h_chroma_planar_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
void vlenc_deblock_v_chroma_planar_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
// The strong chroma filters on one planar component, as
// FilterStrongChromaPlanarH/V.
void vlenc_deblock_h_chroma_planar_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta);
void vlenc_deblock_v_chroma_planar_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta);
// Both planar components at once (Cb in the low, Cr in the high eight
// lanes), as FilterNormalChromaPairH/V and FilterStrongChromaPairH/V.
void vlenc_deblock_h_chroma_pair_sse2(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas,
                                      const int8_t tc[8]);
void vlenc_deblock_v_chroma_pair_sse2(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas,
                                      const int8_t tc[8]);
void vlenc_deblock_h_chroma_pair_intra_sse2(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas);
void vlenc_deblock_v_chroma_pair_intra_sse2(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas);

}  // namespace dodada::h264

#endif
#endif
