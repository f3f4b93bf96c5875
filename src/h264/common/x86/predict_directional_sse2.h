// x86-64 SSE2 forms of the directional luma predictors (down-left,
// down-right, vertical-right, horizontal-down, vertical-left,
// horizontal-up) of 4x4 blocks and of 8x8 blocks over the filtered edge
// array of predict.h, and the filter that builds that array. Same results as the portable forms for every
// edge content.
#ifndef DODADA_H264_COMMON_X86_PREDICT_DIRECTIONAL_SSE2_H
#define DODADA_H264_COMMON_X86_PREDICT_DIRECTIONAL_SSE2_H

#include "h264/common/kernel_common.h"

#include <cstdint>

#if DODADA_H264_HAVE_SSE2

#include <emmintrin.h>

#include <cstring>

namespace dodada::h264 {

// An 8x8 block's left column l0..l7 top down (it lies bottom up in the
// edge array, edge[14 - y]) in the low 8 bytes, the others zero.
inline __m128i vlenc_edge_left_column(const uint8_t edge[33])
{
    uint64_t column;
    std::memcpy(&column, edge + 7, sizeof(column));
    return _mm_cvtsi64_si128(static_cast<long long>(__builtin_bswap64(column)));
}

// 4x4 blocks in the fdec area (as predict.h's PredI4x4*).
void vlenc_predict_4x4_ddl_sse2(uint8_t *dst);
void vlenc_predict_4x4_ddr_sse2(uint8_t *dst);
void vlenc_predict_4x4_vr_sse2(uint8_t *dst);
void vlenc_predict_4x4_hd_sse2(uint8_t *dst);
void vlenc_predict_4x4_vl_sse2(uint8_t *dst);
void vlenc_predict_4x4_hu_sse2(uint8_t *dst);
// 8x8 blocks over the filtered edge array.
void vlenc_predict_8x8_ddl_sse2(uint8_t *dst, const uint8_t edge[33]);
void vlenc_predict_8x8_ddr_sse2(uint8_t *dst, const uint8_t edge[33]);
void vlenc_predict_8x8_vr_sse2(uint8_t *dst, const uint8_t edge[33]);
void vlenc_predict_8x8_hd_sse2(uint8_t *dst, const uint8_t edge[33]);
void vlenc_predict_8x8_vl_sse2(uint8_t *dst, const uint8_t edge[33]);
void vlenc_predict_8x8_hu_sse2(uint8_t *dst, const uint8_t edge[33]);
// The edge array's filtered neighbours, as predict_8x8_filter_c writes them.
void vlenc_predict_8x8_filter_sse2(const uint8_t *src, uint8_t edge[33], int neighbours, int filters);

}  // namespace dodada::h264

#endif
#endif
