// x86-64 AVX2 forms of the eight deblocking kernels (luma and interleaved
// chroma, normal tc-limited and strong bS 4): the 16 lines of an edge in
// the 16-bit lanes of one 256-bit register, where the SSE2 forms filter
// two halves of eight. Only on a
// processor with AVX2 (RtcCodecCpuFlags). Same pictures as the portable
// forms (deblock.h) for every sample content, threshold and tc set.
#ifndef DODADA_H264_ENCODER_KERNELS_X86_DEBLOCK_AVX2_H
#define DODADA_H264_ENCODER_KERNELS_X86_DEBLOCK_AVX2_H

#include "h264/common/kernel_common.h"

#include <cstdint>

#if DODADA_H264_HAVE_SSE2

namespace dodada::h264 {

void vlenc_deblock_v_luma_avx2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
void vlenc_deblock_h_luma_avx2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
void vlenc_deblock_v_luma_intra_avx2(uint8_t *pix, int pitch, int alpha, int beta);
void vlenc_deblock_h_luma_intra_avx2(uint8_t *pix, int pitch, int alpha, int beta);
void vlenc_deblock_v_chroma_avx2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
void vlenc_deblock_h_chroma_avx2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
void vlenc_deblock_v_chroma_intra_avx2(uint8_t *pix, int pitch, int alpha, int beta);
void vlenc_deblock_h_chroma_intra_avx2(uint8_t *pix, int pitch, int alpha, int beta);

}  // namespace dodada::h264

#endif
#endif
