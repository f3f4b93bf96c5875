// AVX2 deblocking kernels (see deblock_avx2.h). The edge is loaded as in
// the SSE2 forms (rows, or columns transposed through registers); each
// lane is one line across the edge, widened to 16 bits.
#include "h264/common/x86/deblock_avx2.h"

#include "h264/common/x86/deblock_x86_edge.h"

#if DODADA_H264_HAVE_SSE2

#include <immintrin.h>

#define DODADA_AVX2 __attribute__((target("avx2")))
// The filters are inlined into each kernel so that the edge's vectors stay
// in registers between the loads, the filter and the stores.
#define DODADA_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace dodada::h264 {
namespace {

using namespace deblock_x86;

DODADA_AVX2 inline __m256i Widen(__m128i v)
{
    return _mm256_cvtepu8_epi16(v);
}

// |a - b| < limit in 16-bit lanes (a, b samples, limit at least 1).
DODADA_AVX2 inline __m256i Below(__m256i a, __m256i b, __m256i limit)
{
    return _mm256_cmpgt_epi16(limit, _mm256_abs_epi16(_mm256_sub_epi16(a, b)));
}

DODADA_AVX2 inline __m256i Clamp(__m256i v, __m256i lo, __m256i hi)
{
    return _mm256_max_epi16(_mm256_min_epi16(v, hi), lo);
}

// Two 16-lane results back to bytes: the first in the low 128 bits, the
// second in the high (values 0..255 after the filter's clip).
DODADA_AVX2 inline __m256i Narrow2(__m256i a, __m256i b)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

// The normal luma filter (bS < 4) of the 16 lines of e: p0 and q0 move by
// delta = clip3(-tc, tc, (4 (q0 - p0) + (p1 - q1) + 4) >> 3) with tc =
// tc0 + ap + aq; p1 (q1) moves toward (p2 + ((p0 + q0 + 1) >> 1)) >> 1,
// limited by tc0, where ap (aq) holds; lines with tc0 < 0 stay.
DODADA_AVX2_INLINE void LumaNormalEdge(Edge16 &e, int alpha, int beta, const int8_t tc[4])
{
    const __m256i p2 = Widen(e.p[2]);
    const __m256i p1 = Widen(e.p[1]);
    const __m256i p0 = Widen(e.p[0]);
    const __m256i q0 = Widen(e.q[0]);
    const __m256i q1 = Widen(e.q[1]);
    const __m256i q2 = Widen(e.q[2]);
    const __m256i tc0 = _mm256_cvtepi8_epi16(SpreadTc(tc));
    const __m256i a = _mm256_set1_epi16(static_cast<int16_t>(alpha));
    const __m256i b = _mm256_set1_epi16(static_cast<int16_t>(beta));
    __m256i mask = _mm256_and_si256(Below(p0, q0, a), _mm256_and_si256(Below(p1, p0, b), Below(q1, q0, b)));
    mask = _mm256_and_si256(mask, _mm256_cmpgt_epi16(tc0, _mm256_set1_epi16(-1)));
    const __m256i ap = _mm256_and_si256(mask, Below(p2, p0, b));
    const __m256i aq = _mm256_and_si256(mask, Below(q2, q0, b));
    // The masks are -1 where set.
    const __m256i tcAll = _mm256_sub_epi16(_mm256_sub_epi16(tc0, ap), aq);
    const __m256i d = _mm256_add_epi16(_mm256_slli_epi16(_mm256_sub_epi16(q0, p0), 2), _mm256_sub_epi16(p1, q1));
    const __m256i raw = _mm256_srai_epi16(_mm256_add_epi16(d, _mm256_set1_epi16(4)), 3);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i delta = _mm256_and_si256(mask, Clamp(raw, _mm256_sub_epi16(zero, tcAll), tcAll));
    const __m256i newP0 = _mm256_add_epi16(p0, delta);
    const __m256i newQ0 = _mm256_sub_epi16(q0, delta);
    // p1 and q1 from the original p0 and q0.
    const __m256i avg = _mm256_avg_epu16(p0, q0);
    const __m256i negTc0 = _mm256_sub_epi16(zero, tc0);
    const __m256i pTarget = _mm256_srai_epi16(_mm256_add_epi16(p2, avg), 1);
    const __m256i qTarget = _mm256_srai_epi16(_mm256_add_epi16(q2, avg), 1);
    const __m256i newP1 = _mm256_add_epi16(p1, Clamp(_mm256_sub_epi16(pTarget, p1), negTc0, tc0));
    const __m256i newQ1 = _mm256_add_epi16(q1, Clamp(_mm256_sub_epi16(qTarget, q1), negTc0, tc0));
    const __m256i p1q1 = Narrow2(_mm256_blendv_epi8(p1, newP1, ap), _mm256_blendv_epi8(q1, newQ1, aq));
    const __m256i p0q0 = Narrow2(newP0, newQ0);
    e.p[1] = _mm256_castsi256_si128(p1q1);
    e.q[1] = _mm256_extracti128_si256(p1q1, 1);
    e.p[0] = _mm256_castsi256_si128(p0q0);
    e.q[0] = _mm256_extracti128_si256(p0q0, 1);
}

// One side (a) of the strong luma filter (bS 4), b the other side: with
// t = a1 + a0 + b0 and u = a2 + t, a0' = (u + t + b1 + 4) >> 3,
// a1' = (u + 2) >> 2 and a2' = (2 (a3 + a2) + u + 4) >> 3 where strong
// holds; a0' = (2 a1 + a0 + b1 + 2) >> 2 where only mask holds.
DODADA_AVX2 inline void StrongLumaSide(__m128i a[4], __m256i b0, __m256i b1, __m256i mask, __m256i strong)
{
    const __m256i a0 = Widen(a[0]);
    const __m256i a1 = Widen(a[1]);
    const __m256i a2 = Widen(a[2]);
    const __m256i a3 = Widen(a[3]);
    const __m256i two = _mm256_set1_epi16(2);
    const __m256i four = _mm256_set1_epi16(4);
    const __m256i t = _mm256_add_epi16(_mm256_add_epi16(a1, a0), b0);
    const __m256i u = _mm256_add_epi16(a2, t);
    const __m256i s0 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(u, t), _mm256_add_epi16(b1, four)), 3);
    const __m256i s1 = _mm256_srli_epi16(_mm256_add_epi16(u, two), 2);
    const __m256i a32 = _mm256_add_epi16(a3, a2);
    const __m256i s2 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(a32, a32), _mm256_add_epi16(u, four)), 3);
    const __m256i weak =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(a1, a1), a0), _mm256_add_epi16(b1, two)), 2);
    const __m256i new0 = _mm256_blendv_epi8(a0, _mm256_blendv_epi8(weak, s0, strong), mask);
    const __m256i new1 = _mm256_blendv_epi8(a1, s1, strong);
    const __m256i new2 = _mm256_blendv_epi8(a2, s2, strong);
    const __m256i v01 = Narrow2(new0, new1);
    const __m256i v2 = _mm256_packus_epi16(new2, new2);
    a[0] = _mm256_castsi256_si128(v01);
    a[1] = _mm256_extracti128_si256(v01, 1);
    a[2] = _mm256_castsi256_si128(_mm256_permute4x64_epi64(v2, 0x08));
}

// The strong luma filter of the 16 lines of e: lines that pass the alpha
// and beta tests, a side strong where |p0 - q0| < (alpha >> 2) + 2 and
// that side's |x2 - x0| < beta.
DODADA_AVX2_INLINE void LumaStrongEdge(Edge16 &e, int alpha, int beta)
{
    const __m256i p2 = Widen(e.p[2]);
    const __m256i p1 = Widen(e.p[1]);
    const __m256i p0 = Widen(e.p[0]);
    const __m256i q0 = Widen(e.q[0]);
    const __m256i q1 = Widen(e.q[1]);
    const __m256i q2 = Widen(e.q[2]);
    const __m256i a = _mm256_set1_epi16(static_cast<int16_t>(alpha));
    const __m256i b = _mm256_set1_epi16(static_cast<int16_t>(beta));
    const __m256i mask = _mm256_and_si256(Below(p0, q0, a), _mm256_and_si256(Below(p1, p0, b), Below(q1, q0, b)));
    const __m256i small =
        _mm256_and_si256(mask, Below(p0, q0, _mm256_set1_epi16(static_cast<int16_t>((alpha >> 2) + 2))));
    const __m256i ap = _mm256_and_si256(small, Below(p2, p0, b));
    const __m256i aq = _mm256_and_si256(small, Below(q2, q0, b));
    StrongLumaSide(e.p, q0, q1, mask, ap);
    StrongLumaSide(e.q, p0, p1, mask, aq);
}

// The normal chroma filter (bS < 4) of the 16 lanes of e (8 lines of Cb
// and Cr pairs): p0 and q0 move by clip3(-tc, tc, (4 (q0 - p0) + (p1 -
// q1) + 4) >> 3) where the line passes and its tc is above 0.
DODADA_AVX2_INLINE void ChromaNormalEdge(Edge16 &e, int alpha, int beta, const int8_t tc[4])
{
    const __m256i p1 = Widen(e.p[1]);
    const __m256i p0 = Widen(e.p[0]);
    const __m256i q0 = Widen(e.q[0]);
    const __m256i q1 = Widen(e.q[1]);
    const __m256i tc16 = _mm256_cvtepi8_epi16(SpreadTc(tc));
    const __m256i a = _mm256_set1_epi16(static_cast<int16_t>(alpha));
    const __m256i b = _mm256_set1_epi16(static_cast<int16_t>(beta));
    __m256i mask = _mm256_and_si256(Below(p0, q0, a), _mm256_and_si256(Below(p1, p0, b), Below(q1, q0, b)));
    mask = _mm256_and_si256(mask, _mm256_cmpgt_epi16(tc16, _mm256_setzero_si256()));
    const __m256i d = _mm256_add_epi16(_mm256_slli_epi16(_mm256_sub_epi16(q0, p0), 2), _mm256_sub_epi16(p1, q1));
    const __m256i raw = _mm256_srai_epi16(_mm256_add_epi16(d, _mm256_set1_epi16(4)), 3);
    const __m256i delta =
        _mm256_and_si256(mask, Clamp(raw, _mm256_sub_epi16(_mm256_setzero_si256(), tc16), tc16));
    const __m256i p0q0 = Narrow2(_mm256_add_epi16(p0, delta), _mm256_sub_epi16(q0, delta));
    e.p[0] = _mm256_castsi256_si128(p0q0);
    e.q[0] = _mm256_extracti128_si256(p0q0, 1);
}

// The strong chroma filter (bS 4): p0' = (2 p1 + p0 + q1 + 2) >> 2 and
// q0' = (2 q1 + q0 + p1 + 2) >> 2 where the line passes.
DODADA_AVX2_INLINE void ChromaStrongEdge(Edge16 &e, int alpha, int beta)
{
    const __m256i p1 = Widen(e.p[1]);
    const __m256i p0 = Widen(e.p[0]);
    const __m256i q0 = Widen(e.q[0]);
    const __m256i q1 = Widen(e.q[1]);
    const __m256i a = _mm256_set1_epi16(static_cast<int16_t>(alpha));
    const __m256i b = _mm256_set1_epi16(static_cast<int16_t>(beta));
    const __m256i mask = _mm256_and_si256(Below(p0, q0, a), _mm256_and_si256(Below(p1, p0, b), Below(q1, q0, b)));
    const __m256i two = _mm256_set1_epi16(2);
    const __m256i newP0 =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(p1, p1), p0), _mm256_add_epi16(q1, two)), 2);
    const __m256i newQ0 =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(q1, q1), q0), _mm256_add_epi16(p1, two)), 2);
    const __m256i p0q0 = Narrow2(_mm256_blendv_epi8(p0, newP0, mask), _mm256_blendv_epi8(q0, newQ0, mask));
    e.p[0] = _mm256_castsi256_si128(p0q0);
    e.q[0] = _mm256_extracti128_si256(p0q0, 1);
}

}  // namespace

DODADA_AVX2 void vlenc_deblock_v_luma_avx2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    if (NoThresholds(alpha, beta) || AllNegative(tc)) {
        return;
    }
    Edge16 e;
    LoadRows(e, pix, pitch, 3);
    LumaNormalEdge(e, alpha, beta, tc);
    StoreRows(e, pix, pitch, 2);
}

DODADA_AVX2 void vlenc_deblock_h_luma_avx2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    if (NoThresholds(alpha, beta) || AllNegative(tc)) {
        return;
    }
    Edge16 e;
    LoadColumns16x8(e, pix, pitch);
    LumaNormalEdge(e, alpha, beta, tc);
    StoreColumns16x8(e, pix, pitch);
}

DODADA_AVX2 void vlenc_deblock_v_luma_intra_avx2(uint8_t *pix, int pitch, int alpha, int beta)
{
    if (NoThresholds(alpha, beta)) {
        return;
    }
    Edge16 e;
    LoadRows(e, pix, pitch, 4);
    LumaStrongEdge(e, alpha, beta);
    StoreRows(e, pix, pitch, 3);
}

DODADA_AVX2 void vlenc_deblock_h_luma_intra_avx2(uint8_t *pix, int pitch, int alpha, int beta)
{
    if (NoThresholds(alpha, beta)) {
        return;
    }
    Edge16 e;
    LoadColumns16x8(e, pix, pitch);
    LumaStrongEdge(e, alpha, beta);
    StoreColumns16x8(e, pix, pitch);
}

DODADA_AVX2 void vlenc_deblock_v_chroma_avx2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    if (NoThresholds(alpha, beta) || NoneAbove0(tc)) {
        return;
    }
    Edge16 e;
    LoadRows(e, pix, pitch, 2);
    ChromaNormalEdge(e, alpha, beta, tc);
    StoreRows(e, pix, pitch, 1);
}

DODADA_AVX2 void vlenc_deblock_h_chroma_avx2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    if (NoThresholds(alpha, beta) || NoneAbove0(tc)) {
        return;
    }
    Edge16 e;
    LoadColumnsChroma(e, pix, pitch);
    ChromaNormalEdge(e, alpha, beta, tc);
    StoreColumnsChroma(e, pix, pitch);
}

DODADA_AVX2 void vlenc_deblock_v_chroma_intra_avx2(uint8_t *pix, int pitch, int alpha, int beta)
{
    if (NoThresholds(alpha, beta)) {
        return;
    }
    Edge16 e;
    LoadRows(e, pix, pitch, 2);
    ChromaStrongEdge(e, alpha, beta);
    StoreRows(e, pix, pitch, 1);
}

DODADA_AVX2 void vlenc_deblock_h_chroma_intra_avx2(uint8_t *pix, int pitch, int alpha, int beta)
{
    if (NoThresholds(alpha, beta)) {
        return;
    }
    Edge16 e;
    LoadColumnsChroma(e, pix, pitch);
    ChromaStrongEdge(e, alpha, beta);
    StoreColumnsChroma(e, pix, pitch);
}

}  // namespace dodada::h264

#endif
