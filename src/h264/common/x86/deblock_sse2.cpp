// SSE2 deblocking kernels (see deblock_sse2.h). Every lane is one line
// across the edge; the decisions and new values of a lane come from its
// samples before the call, as in the portable forms.
#include "h264/common/x86/deblock_sse2.h"

#include "h264/common/x86/deblock_x86_edge.h"

#if DODADA_H264_HAVE_SSE2

#include <emmintrin.h>

#include <cstring>

namespace dodada::h264 {
namespace {

using namespace deblock_x86;

inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

inline __m128i Clamp16(__m128i v, __m128i lo, __m128i hi)
{
    return _mm_max_epi16(_mm_min_epi16(v, hi), lo);
}

inline __m128i AbsDiff8(__m128i a, __m128i b)
{
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

// Byte lanes of d below limit (at least 1).
inline __m128i Below8(__m128i d, int limit)
{
    if (limit > 255) {
        return _mm_set1_epi8(-1);
    }
    const __m128i max = _mm_set1_epi8(static_cast<char>(limit - 1));
    return _mm_cmpeq_epi8(_mm_subs_epu8(d, max), _mm_setzero_si128());
}

// |p0 - q0| < alpha, |p1 - p0| < beta and |q1 - q0| < beta (alpha and beta
// at least 1).
inline __m128i ActiveMask(const Edge16 &e, int alpha, int beta)
{
    const __m128i a = Below8(AbsDiff8(e.p[0], e.q[0]), alpha);
    const __m128i b = Below8(AbsDiff8(e.p[1], e.p[0]), beta);
    const __m128i c = Below8(AbsDiff8(e.q[1], e.q[0]), beta);
    return _mm_and_si128(a, _mm_and_si128(b, c));
}

// The low (half 0) or high (half 1) eight byte lanes as 16-bit lanes.
template <int kHalf>
inline __m128i Widen(__m128i v)
{
    return kHalf == 0 ? _mm_unpacklo_epi8(v, _mm_setzero_si128()) : _mm_unpackhi_epi8(v, _mm_setzero_si128());
}

template <int kHalf>
inline __m128i WidenSigned(__m128i v)
{
    const __m128i t = kHalf == 0 ? _mm_unpacklo_epi8(v, v) : _mm_unpackhi_epi8(v, v);
    return _mm_srai_epi16(t, 8);
}

// (4 (q0 - p0) + (p1 - q1) + 4) >> 3 in 16-bit lanes, clamped to -tc..tc.
inline __m128i NormalDelta(__m128i p1, __m128i p0, __m128i q0, __m128i q1, __m128i tc)
{
    const __m128i d = _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2), _mm_sub_epi16(p1, q1));
    const __m128i delta = _mm_srai_epi16(_mm_add_epi16(d, _mm_set1_epi16(4)), 3);
    return Clamp16(delta, _mm_sub_epi16(_mm_setzero_si128(), tc), tc);
}

// The normal filter's new p0 and q0 of one half (mask: lines to filter,
// tc in 16-bit lanes).
template <int kHalf>
inline void NormalP0Q0Half(const Edge16 &e, __m128i mask, __m128i tc, __m128i &p0, __m128i &q0)
{
    const __m128i wp0 = Widen<kHalf>(e.p[0]);
    const __m128i wq0 = Widen<kHalf>(e.q[0]);
    const __m128i delta = _mm_and_si128(WidenSigned<kHalf>(mask),
                                        NormalDelta(Widen<kHalf>(e.p[1]), wp0, wq0, Widen<kHalf>(e.q[1]), tc));
    p0 = _mm_add_epi16(wp0, delta);
    q0 = _mm_sub_epi16(wq0, delta);
}

// p1 + clip3(-tc0, tc0, ((p2 + ((p0 + q0 + 1) >> 1)) >> 1) - p1) of one half.
template <int kHalf>
inline __m128i NormalP1Half(__m128i p2, __m128i p1, __m128i avg, __m128i tc0)
{
    const __m128i w1 = Widen<kHalf>(p1);
    const __m128i target = _mm_srai_epi16(_mm_add_epi16(Widen<kHalf>(p2), avg), 1);
    return _mm_add_epi16(w1, Clamp16(_mm_sub_epi16(target, w1), _mm_sub_epi16(_mm_setzero_si128(), tc0), tc0));
}

void LumaNormalEdge(Edge16 &e, int alpha, int beta, const int8_t tc[4])
{
    const __m128i tc0 = SpreadTc(tc);
    const __m128i mask = _mm_and_si128(ActiveMask(e, alpha, beta), _mm_cmpgt_epi8(tc0, _mm_set1_epi8(-1)));
    const __m128i ap = _mm_and_si128(mask, Below8(AbsDiff8(e.p[2], e.p[0]), beta));
    const __m128i aq = _mm_and_si128(mask, Below8(AbsDiff8(e.q[2], e.q[0]), beta));
    // tc = tC0 + ap + aq (the masks are -1 where set).
    const __m128i tcl = WidenSigned<0>(tc0);
    const __m128i tch = WidenSigned<1>(tc0);
    const __m128i tcAllL = _mm_sub_epi16(_mm_sub_epi16(tcl, WidenSigned<0>(ap)), WidenSigned<0>(aq));
    const __m128i tcAllH = _mm_sub_epi16(_mm_sub_epi16(tch, WidenSigned<1>(ap)), WidenSigned<1>(aq));
    __m128i p0l, q0l, p0h, q0h;
    NormalP0Q0Half<0>(e, mask, tcAllL, p0l, q0l);
    NormalP0Q0Half<1>(e, mask, tcAllH, p0h, q0h);
    // p1 and q1 from the original p0 and q0.
    const __m128i avg = _mm_avg_epu8(e.p[0], e.q[0]);
    const __m128i avgl = Widen<0>(avg);
    const __m128i avgh = Widen<1>(avg);
    const __m128i p1 = _mm_packus_epi16(NormalP1Half<0>(e.p[2], e.p[1], avgl, tcl),
                                        NormalP1Half<1>(e.p[2], e.p[1], avgh, tch));
    const __m128i q1 = _mm_packus_epi16(NormalP1Half<0>(e.q[2], e.q[1], avgl, tcl),
                                        NormalP1Half<1>(e.q[2], e.q[1], avgh, tch));
    e.p[1] = Select(ap, p1, e.p[1]);
    e.q[1] = Select(aq, q1, e.q[1]);
    e.p[0] = _mm_packus_epi16(p0l, p0h);
    e.q[0] = _mm_packus_epi16(q0l, q0h);
}

void ChromaNormalEdge(Edge16 &e, int alpha, int beta, const int8_t tc[4])
{
    const __m128i tc8 = SpreadTc(tc);
    const __m128i mask = _mm_and_si128(ActiveMask(e, alpha, beta), _mm_cmpgt_epi8(tc8, _mm_setzero_si128()));
    __m128i p0l, q0l, p0h, q0h;
    NormalP0Q0Half<0>(e, mask, WidenSigned<0>(tc8), p0l, q0l);
    NormalP0Q0Half<1>(e, mask, WidenSigned<1>(tc8), p0h, q0h);
    e.p[0] = _mm_packus_epi16(p0l, p0h);
    e.q[0] = _mm_packus_epi16(q0l, q0h);
}

// (2 a1 + a0 + b1 + 2) >> 2 of one half: the weak branch of the strong
// filters.
template <int kHalf>
inline __m128i WeakHalf(__m128i a0, __m128i a1, __m128i b1)
{
    const __m128i w1 = Widen<kHalf>(a1);
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(w1, w1), _mm_add_epi16(Widen<kHalf>(a0), Widen<kHalf>(b1)));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(2)), 2);
}

inline __m128i Weak(__m128i a0, __m128i a1, __m128i b1)
{
    return _mm_packus_epi16(WeakHalf<0>(a0, a1, b1), WeakHalf<1>(a0, a1, b1));
}

// The strong values of one side (a) of one half: with t = a1 + a0 + b0 and
// u = a2 + t, a0' = (u + t + b1 + 4) >> 3, a1' = (u + 2) >> 2,
// a2' = (2 (a3 + a2) + u + 4) >> 3.
template <int kHalf>
inline void StrongHalf(const __m128i a[4], __m128i b0, __m128i b1, __m128i out[3])
{
    const __m128i a0 = Widen<kHalf>(a[0]);
    const __m128i a2 = Widen<kHalf>(a[2]);
    const __m128i t = _mm_add_epi16(_mm_add_epi16(Widen<kHalf>(a[1]), a0), Widen<kHalf>(b0));
    const __m128i u = _mm_add_epi16(a2, t);
    const __m128i two = _mm_set1_epi16(2);
    const __m128i four = _mm_set1_epi16(4);
    out[0] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(u, t), _mm_add_epi16(Widen<kHalf>(b1), four)), 3);
    out[1] = _mm_srli_epi16(_mm_add_epi16(u, two), 2);
    const __m128i a32 = _mm_add_epi16(Widen<kHalf>(a[3]), a2);
    out[2] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(a32, a32), _mm_add_epi16(u, four)), 3);
}

// One side of the strong luma filter: strong where mask and the side's
// condition hold, the weak branch where only mask holds.
inline void StrongLumaSide(__m128i a[4], __m128i b0, __m128i b1, __m128i mask, __m128i strong)
{
    __m128i lo[3];
    __m128i hi[3];
    StrongHalf<0>(a, b0, b1, lo);
    StrongHalf<1>(a, b0, b1, hi);
    const __m128i weak = Weak(a[0], a[1], b1);
    const __m128i s0 = _mm_packus_epi16(lo[0], hi[0]);
    a[0] = Select(mask, Select(strong, s0, weak), a[0]);
    a[1] = Select(strong, _mm_packus_epi16(lo[1], hi[1]), a[1]);
    a[2] = Select(strong, _mm_packus_epi16(lo[2], hi[2]), a[2]);
}

void LumaStrongEdge(Edge16 &e, int alpha, int beta)
{
    const __m128i mask = ActiveMask(e, alpha, beta);
    const __m128i small = _mm_and_si128(mask, Below8(AbsDiff8(e.p[0], e.q[0]), (alpha >> 2) + 2));
    const __m128i ap = _mm_and_si128(small, Below8(AbsDiff8(e.p[2], e.p[0]), beta));
    const __m128i aq = _mm_and_si128(small, Below8(AbsDiff8(e.q[2], e.q[0]), beta));
    const __m128i p0 = e.p[0];
    const __m128i p1 = e.p[1];
    const __m128i q0 = e.q[0];
    const __m128i q1 = e.q[1];
    StrongLumaSide(e.p, q0, q1, mask, ap);
    StrongLumaSide(e.q, p0, p1, mask, aq);
}

void ChromaStrongEdge(Edge16 &e, int alpha, int beta)
{
    const __m128i mask = ActiveMask(e, alpha, beta);
    const __m128i p0 = Weak(e.p[0], e.p[1], e.q[1]);
    const __m128i q0 = Weak(e.q[0], e.q[1], e.p[1]);
    e.p[0] = Select(mask, p0, e.p[0]);
    e.q[0] = Select(mask, q0, e.q[0]);
}

// Planar chroma: the four tc entries, each spread over two byte lanes of
// the low eight (the high eight get 0, which filters nothing).
inline __m128i SpreadTcPairs(const int8_t tc[4])
{
    int v;
    std::memcpy(&v, tc, 4);
    const __m128i t = _mm_cvtsi32_si128(v);
    return _mm_unpacklo_epi8(t, t);
}

void ChromaPlanarEdge(Edge16 &e, int alpha, int beta, const int8_t tc[4])
{
    const __m128i tc8 = SpreadTcPairs(tc);
    const __m128i mask = _mm_and_si128(ActiveMask(e, alpha, beta), _mm_cmpgt_epi8(tc8, _mm_setzero_si128()));
    __m128i p0, q0;
    NormalP0Q0Half<0>(e, mask, WidenSigned<0>(tc8), p0, q0);
    e.p[0] = _mm_packus_epi16(p0, p0);
    e.q[0] = _mm_packus_epi16(q0, q0);
}

// A planar chroma vertical edge: 8 rows of p1, p0, q0, q1 (4 bytes from
// pix - 2) transposed into two vectors of two 8-lane columns each: p1 then
// p0, and q0 then q1.
void LoadPlanarColumnPairs(const uint8_t *pix, int pitch, __m128i &pColumns, __m128i &qColumns)
{
    int r[8];
    for (int i = 0; i < 8; i++) {
        std::memcpy(&r[i], pix - 2 + i * pitch, 4);
    }
    const __m128i a = _mm_setr_epi32(r[0], r[1], r[2], r[3]);
    const __m128i b = _mm_setr_epi32(r[4], r[5], r[6], r[7]);
    const __m128i t0 = _mm_unpacklo_epi8(a, b);
    const __m128i t1 = _mm_unpackhi_epi8(a, b);
    const __m128i u0 = _mm_unpacklo_epi8(t0, t1);
    const __m128i u1 = _mm_unpackhi_epi8(t0, t1);
    pColumns = _mm_unpacklo_epi8(u0, u1);  // column 0 (p1), then column 1 (p0)
    qColumns = _mm_unpackhi_epi8(u0, u1);  // column 2 (q0), then column 3 (q1)
}

void LoadColumnsPlanar(Edge16 &e, const uint8_t *pix, int pitch)
{
    __m128i v0;
    __m128i v1;
    LoadPlanarColumnPairs(pix, pitch, v0, v1);
    e.p[1] = v0;
    e.p[0] = _mm_srli_si128(v0, 8);
    e.q[0] = v1;
    e.q[1] = _mm_srli_si128(v1, 8);
}

// The inverse of LoadPlanarColumnPairs: the 8 rows of 4 bytes from pix - 2.
void StorePlanarColumnPairs(__m128i pColumns, __m128i qColumns, uint8_t *pix, int pitch)
{
    const __m128i x0 = _mm_unpacklo_epi8(pColumns, qColumns);
    const __m128i x1 = _mm_unpackhi_epi8(pColumns, qColumns);
    __m128i rows[2] = {_mm_unpacklo_epi8(x0, x1), _mm_unpackhi_epi8(x0, x1)};
    for (int h = 0; h < 2; h++) {
        for (int j = 0; j < 4; j++) {
            const int v = _mm_cvtsi128_si32(rows[h]);
            std::memcpy(pix - 2 + (4 * h + j) * pitch, &v, 4);
            rows[h] = _mm_srli_si128(rows[h], 4);
        }
    }
}

void StoreColumnsPlanar(const Edge16 &e, uint8_t *pix, int pitch)
{
    StorePlanarColumnPairs(_mm_unpacklo_epi64(e.p[1], e.p[0]), _mm_unpacklo_epi64(e.q[0], e.q[1]), pix, pitch);
}

// Both planar components in one vector set: Cb in the low eight lanes, Cr
// in the high eight.

// Byte 0 of pair over the low eight lanes, byte 1 over the high eight.
inline __m128i PairThreshold(uint32_t pair)
{
    const __m128i t = _mm_cvtsi32_si128(static_cast<int>(pair & 0xFFFFu));
    const __m128i bytes = _mm_unpacklo_epi8(t, t);
    const __m128i words = _mm_unpacklo_epi16(bytes, bytes);
    return _mm_unpacklo_epi32(words, words);
}

// The lines that fail |p0 - q0| < alpha, |p1 - p0| < beta or
// |q1 - q0| < beta, with thresholds by lane (0 fails every line): a
// saturated lim - d is 0 exactly where d >= lim.
inline __m128i InactivePair(const Edge16 &e, __m128i alpha, __m128i beta)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_cmpeq_epi8(_mm_subs_epu8(alpha, AbsDiff8(e.p[0], e.q[0])), zero);
    const __m128i b = _mm_cmpeq_epi8(_mm_subs_epu8(beta, AbsDiff8(e.p[1], e.p[0])), zero);
    const __m128i c = _mm_cmpeq_epi8(_mm_subs_epu8(beta, AbsDiff8(e.q[1], e.q[0])), zero);
    return _mm_or_si128(a, _mm_or_si128(b, c));
}

void ChromaPairNormalEdge(Edge16 &e, uint32_t alphas, uint32_t betas, const int8_t tc[8])
{
    // tc entry i over lanes 2i and 2i + 1: Cb's four, then Cr's.
    const __m128i t = Load64(tc);
    const __m128i tc8 = _mm_unpacklo_epi8(t, t);
    const __m128i mask = _mm_andnot_si128(InactivePair(e, PairThreshold(alphas), PairThreshold(betas)),
                                          _mm_cmpgt_epi8(tc8, _mm_setzero_si128()));
    __m128i p0l, q0l, p0h, q0h;
    NormalP0Q0Half<0>(e, mask, WidenSigned<0>(tc8), p0l, q0l);
    NormalP0Q0Half<1>(e, mask, WidenSigned<1>(tc8), p0h, q0h);
    e.p[0] = _mm_packus_epi16(p0l, p0h);
    e.q[0] = _mm_packus_epi16(q0l, q0h);
}

void ChromaPairStrongEdge(Edge16 &e, uint32_t alphas, uint32_t betas)
{
    const __m128i inactive = InactivePair(e, PairThreshold(alphas), PairThreshold(betas));
    const __m128i p0 = Weak(e.p[0], e.p[1], e.q[1]);
    const __m128i q0 = Weak(e.q[0], e.q[1], e.p[1]);
    e.p[0] = Select(inactive, e.p[0], p0);
    e.q[0] = Select(inactive, e.q[0], q0);
}

// A vertical edge of both components: the columns of each, Cb's and Cr's
// joined lane half by lane half.
void LoadColumnsPair(Edge16 &e, const uint8_t *u, const uint8_t *v, int pitch)
{
    __m128i uP, uQ, vP, vQ;
    LoadPlanarColumnPairs(u, pitch, uP, uQ);
    LoadPlanarColumnPairs(v, pitch, vP, vQ);
    e.p[1] = _mm_unpacklo_epi64(uP, vP);
    e.p[0] = _mm_unpackhi_epi64(uP, vP);
    e.q[0] = _mm_unpacklo_epi64(uQ, vQ);
    e.q[1] = _mm_unpackhi_epi64(uQ, vQ);
}

void StoreColumnsPair(const Edge16 &e, uint8_t *u, uint8_t *v, int pitch)
{
    StorePlanarColumnPairs(_mm_unpacklo_epi64(e.p[1], e.p[0]), _mm_unpacklo_epi64(e.q[0], e.q[1]), u, pitch);
    StorePlanarColumnPairs(_mm_unpackhi_epi64(e.p[1], e.p[0]), _mm_unpackhi_epi64(e.q[0], e.q[1]), v, pitch);
}

// A horizontal edge of both components: rows p1..q1, 8 bytes of each.
void LoadRowsPair(Edge16 &e, const uint8_t *u, const uint8_t *v, int pitch)
{
    for (int i = 0; i < 2; i++) {
        e.p[i] = _mm_unpacklo_epi64(Load64(u - (i + 1) * pitch), Load64(v - (i + 1) * pitch));
        e.q[i] = _mm_unpacklo_epi64(Load64(u + i * pitch), Load64(v + i * pitch));
    }
}

// p0 and q0 back (the filters change nothing else).
void StoreRowsPair(const Edge16 &e, uint8_t *u, uint8_t *v, int pitch)
{
    Store64(u - pitch, e.p[0]);
    Store64(v - pitch, _mm_srli_si128(e.p[0], 8));
    Store64(u, e.q[0]);
    Store64(v, _mm_srli_si128(e.q[0], 8));
}

inline bool NoneAbove0Pair(const int8_t tc[8])
{
    return NoneAbove0(tc) && NoneAbove0(tc + 4);
}

}  // namespace

void vlenc_deblock_v_luma_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    if (NoThresholds(alpha, beta) || AllNegative(tc)) {
        return;
    }
    Edge16 e{};
    LoadRows(e, pix, pitch, 3);
    LumaNormalEdge(e, alpha, beta, tc);
    StoreRows(e, pix, pitch, 2);
}

void vlenc_deblock_h_luma_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    if (NoThresholds(alpha, beta) || AllNegative(tc)) {
        return;
    }
    Edge16 e{};
    LoadColumns16x8(e, pix, pitch);
    LumaNormalEdge(e, alpha, beta, tc);
    StoreColumns16x8(e, pix, pitch);
}

void vlenc_deblock_v_luma_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta)
{
    if (NoThresholds(alpha, beta)) {
        return;
    }
    Edge16 e{};
    LoadRows(e, pix, pitch, 4);
    LumaStrongEdge(e, alpha, beta);
    StoreRows(e, pix, pitch, 3);
}

void vlenc_deblock_h_luma_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta)
{
    if (NoThresholds(alpha, beta)) {
        return;
    }
    Edge16 e{};
    LoadColumns16x8(e, pix, pitch);
    LumaStrongEdge(e, alpha, beta);
    StoreColumns16x8(e, pix, pitch);
}

void vlenc_deblock_v_chroma_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    if (NoThresholds(alpha, beta) || NoneAbove0(tc)) {
        return;
    }
    Edge16 e{};
    LoadRows(e, pix, pitch, 2);
    ChromaNormalEdge(e, alpha, beta, tc);
    StoreRows(e, pix, pitch, 1);
}

void vlenc_deblock_h_chroma_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    if (NoThresholds(alpha, beta) || NoneAbove0(tc)) {
        return;
    }
    Edge16 e{};
    LoadColumnsChroma(e, pix, pitch);
    ChromaNormalEdge(e, alpha, beta, tc);
    StoreColumnsChroma(e, pix, pitch);
}

void vlenc_deblock_v_chroma_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta)
{
    if (NoThresholds(alpha, beta)) {
        return;
    }
    Edge16 e{};
    LoadRows(e, pix, pitch, 2);
    ChromaStrongEdge(e, alpha, beta);
    StoreRows(e, pix, pitch, 1);
}

void vlenc_deblock_h_chroma_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta)
{
    if (NoThresholds(alpha, beta)) {
        return;
    }
    Edge16 e{};
    LoadColumnsChroma(e, pix, pitch);
    ChromaStrongEdge(e, alpha, beta);
    StoreColumnsChroma(e, pix, pitch);
}

void vlenc_deblock_h_chroma_planar_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    if (NoThresholds(alpha, beta) || NoneAbove0(tc)) {
        return;
    }
    Edge16 e{};
    LoadColumnsPlanar(e, pix, pitch);
    ChromaPlanarEdge(e, alpha, beta, tc);
    StoreColumnsPlanar(e, pix, pitch);
}

void vlenc_deblock_v_chroma_planar_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    if (NoThresholds(alpha, beta) || NoneAbove0(tc)) {
        return;
    }
    Edge16 e{};
    for (int i = 0; i < 2; i++) {
        e.p[i] = Load64(pix - (i + 1) * pitch);
        e.q[i] = Load64(pix + i * pitch);
    }
    ChromaPlanarEdge(e, alpha, beta, tc);
    Store64(pix - pitch, e.p[0]);
    Store64(pix, e.q[0]);
}

void vlenc_deblock_h_chroma_planar_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta)
{
    if (NoThresholds(alpha, beta)) {
        return;
    }
    Edge16 e{};
    LoadColumnsPlanar(e, pix, pitch);
    ChromaStrongEdge(e, alpha, beta);
    StoreColumnsPlanar(e, pix, pitch);
}

void vlenc_deblock_v_chroma_planar_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta)
{
    if (NoThresholds(alpha, beta)) {
        return;
    }
    Edge16 e{};
    for (int i = 0; i < 2; i++) {
        e.p[i] = Load64(pix - (i + 1) * pitch);
        e.q[i] = Load64(pix + i * pitch);
    }
    ChromaStrongEdge(e, alpha, beta);
    Store64(pix - pitch, e.p[0]);
    Store64(pix, e.q[0]);
}

void vlenc_deblock_h_chroma_pair_sse2(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas,
                                      const int8_t tc[8])
{
    if (NoneAbove0Pair(tc)) {
        return;
    }
    Edge16 e{};
    LoadColumnsPair(e, u, v, pitch);
    ChromaPairNormalEdge(e, alphas, betas, tc);
    StoreColumnsPair(e, u, v, pitch);
}

void vlenc_deblock_v_chroma_pair_sse2(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas,
                                      const int8_t tc[8])
{
    if (NoneAbove0Pair(tc)) {
        return;
    }
    Edge16 e{};
    LoadRowsPair(e, u, v, pitch);
    ChromaPairNormalEdge(e, alphas, betas, tc);
    StoreRowsPair(e, u, v, pitch);
}

void vlenc_deblock_h_chroma_pair_intra_sse2(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas)
{
    Edge16 e{};
    LoadColumnsPair(e, u, v, pitch);
    ChromaPairStrongEdge(e, alphas, betas);
    StoreColumnsPair(e, u, v, pitch);
}

void vlenc_deblock_v_chroma_pair_intra_sse2(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas)
{
    Edge16 e{};
    LoadRowsPair(e, u, v, pitch);
    ChromaPairStrongEdge(e, alphas, betas);
    StoreRowsPair(e, u, v, pitch);
}

}  // namespace dodada::h264

#endif
