// SSE2 directional luma predictors (see predict_directional_sse2.h).
//
// Every mode's samples are the two- and three-tap filters of one line of
// neighbours, so each mode filters its whole line in one pass (16 lanes)
// and takes its rows as windows of the result.
//
// 8x8 blocks read the filtered edge array (predict.h): left sample y at
// edge[14 - y], the top-left at edge[15], top sample x at edge[16 + x] (x
// up to 15), so edge[7..24] runs from the bottom left sample up the left
// column, over the corner and along the top: the line of the down-right,
// vertical-right and horizontal-down modes. 4x4 blocks read their
// neighbours in the picture (the row above, t0..t7, and the column to the
// left); the same line is gathered as l3 l2 l1 l0, the corner, t0..t7.
#include "h264/common/x86/predict_directional_sse2.h"

#if DODADA_H264_HAVE_SSE2

#include "h264/common/predict.h"
#include "h264/common/x86/sse2_memory.h"

#include <emmintrin.h>

#include <cstring>
#include <utility>

namespace dodada::h264 {
namespace {

using namespace sse2_memory;

constexpr int S = kFdecStride;

// (a + 2b + c + 2) >> 2 in each byte: (a + c) >> 1 is the rounded average
// less the carry of an odd sum, and (b + ((a + c) >> 1) + 1) >> 1 equals
// the three-tap filter for every a, b, c.
inline __m128i Filter3(__m128i a, __m128i b, __m128i c)
{
    const __m128i half = _mm_sub_epi8(_mm_avg_epu8(a, c), _mm_and_si128(_mm_xor_si128(a, c), _mm_set1_epi8(1)));
    return _mm_avg_epu8(half, b);
}

// Width bytes (8 or 4) from byte N on of the 32-byte line lo, hi, at dst.
template <int Width, int N>
inline void Window(uint8_t *dst, __m128i lo, __m128i hi)
{
    __m128i v = _mm_srli_si128(lo, N);
    if constexpr (N + Width > 16) {
        v = _mm_or_si128(v, _mm_slli_si128(hi, 16 - N));
    }
    if constexpr (Width == 8) {
        Store64(dst, v);
    } else {
        Store32(dst, v);
    }
}

template <int Width, int First, int Step, size_t... R>
inline void WindowsOf(uint8_t *dst, int rowStep, __m128i lo, __m128i hi, std::index_sequence<R...>)
{
    (Window<Width, First + Step * static_cast<int>(R)>(dst + static_cast<int>(R) * rowStep, lo, hi), ...);
}

// Count rows rowStep apart from dst, row r the window of the line lo, hi
// (hi only where a window reaches past lo) from byte First + Step r.
template <int Width, int Count, int First, int Step>
inline void Windows(uint8_t *dst, int rowStep, __m128i lo, __m128i hi = _mm_setzero_si128())
{
    WindowsOf<Width, First, Step>(dst, rowStep, lo, hi, std::make_index_sequence<Count>{});
}

// The three-tap filter f[k] of e0[k], e1[k], e2[k] (a line and the line
// moved down by one and two samples), and the two-tap one of e0 and e1.
inline __m128i Filtered(__m128i e0, __m128i e1, __m128i e2, __m128i *twoTap)
{
    if (twoTap != nullptr) {
        *twoTap = _mm_avg_epu8(e0, e1);
    }
    return Filter3(e0, e1, e2);
}

// The filters of the corner line edge[7..24]: f[k] filters edge[7 + k],
// edge[8 + k], edge[9 + k] for every k up to 15.
inline __m128i CornerFiltered(const uint8_t edge[33], __m128i *twoTap)
{
    return Filtered(Load128(edge + 7), Load128(edge + 8), Load128(edge + 9), twoTap);
}

// The filters of a line held in e, whose samples past the register are
// never read.
inline __m128i LineFiltered(__m128i e, __m128i *twoTap)
{
    return Filtered(e, _mm_srli_si128(e, 1), _mm_srli_si128(e, 2), twoTap);
}

// The three-tap filter of a line whose last sample, at byte Last (the
// bytes above it zero), is repeated past it.
template <int Last>
inline __m128i FilteredRepeatingLast(__m128i e)
{
    const __m128i last = _mm_srli_si128(e, Last);
    return Filter3(e, _mm_or_si128(_mm_srli_si128(e, 1), _mm_slli_si128(last, Last)),
                   _mm_or_si128(_mm_srli_si128(e, 2), _mm_slli_si128(last, Last - 1)));
}

// The byte at N of v alone, in byte 0.
template <int N>
inline __m128i ByteAt(__m128i v)
{
    return _mm_and_si128(_mm_srli_si128(v, N), _mm_cvtsi32_si128(0xFF));
}

// Row r moved one sample to the right, with b as its first sample.
inline __m128i ShiftIn(__m128i row, __m128i b)
{
    return _mm_or_si128(_mm_slli_epi64(row, 8), b);
}

// The 4x4 block's corner line l3 l2 l1 l0, corner, t0..t7 (13 samples).
inline __m128i CornerLine4(const uint8_t *dst)
{
    const uint32_t left = static_cast<uint32_t>(dst[3 * S - 1]) | (static_cast<uint32_t>(dst[2 * S - 1]) << 8) |
                          (static_cast<uint32_t>(dst[S - 1]) << 16) | (static_cast<uint32_t>(dst[-1]) << 24);
    const __m128i corner = _mm_cvtsi32_si128(dst[-1 - S]);
    const __m128i top = Load64(dst - S);
    return _mm_or_si128(_mm_or_si128(_mm_cvtsi32_si128(static_cast<int>(left)), _mm_slli_si128(corner, 4)),
                        _mm_slli_si128(top, 5));
}

}  // namespace

void vlenc_predict_4x4_ddl_sse2(uint8_t *dst)
{
    // Sample (x, y) filters t[x + y], t[x + y + 1], t[x + y + 2]; the last
    // one, (3, 3), has t7 in place of t8.
    Windows<4, 4, 0, 1>(dst, S, FilteredRepeatingLast<7>(Load64(dst - S)));
}

void vlenc_predict_4x4_ddr_sse2(uint8_t *dst)
{
    // Sample (x, y) is f[3 + x - y].
    const __m128i f = LineFiltered(CornerLine4(dst), nullptr);
    Windows<4, 4, 3, -1>(dst, S, f);
}

void vlenc_predict_4x4_vr_sse2(uint8_t *dst)
{
    // Row 0 is a[4..7], row 1 f[3..6]; rows 2 and 3 are rows 0 and 1 moved
    // one sample right, with f2 and f1 first.
    __m128i a;
    const __m128i f = LineFiltered(CornerLine4(dst), &a);
    const __m128i r0 = _mm_srli_si128(a, 4);
    const __m128i r1 = _mm_srli_si128(f, 3);
    Store32(dst, r0);
    Store32(dst + S, r1);
    Store32(dst + 2 * S, ShiftIn(r0, ByteAt<2>(f)));
    Store32(dst + 3 * S, ShiftIn(r1, ByteAt<1>(f)));
}

void vlenc_predict_4x4_hd_sse2(uint8_t *dst)
{
    // Along the line a0 f0 a1 f1 a2 f2 a3 f3 f4 f5, row y starts at sample
    // 6 - 2y.
    __m128i a;
    const __m128i f = LineFiltered(CornerLine4(dst), &a);
    const __m128i lo = _mm_unpacklo_epi8(a, f);
    Store32(dst, _mm_or_si128(_mm_and_si128(_mm_srli_si128(lo, 6), _mm_cvtsi32_si128(0xFFFF)),
                              _mm_slli_si128(_mm_srli_si128(f, 4), 2)));
    Windows<4, 3, 4, -2>(dst + S, S, lo);
}

void vlenc_predict_4x4_vl_sse2(uint8_t *dst)
{
    // Rows 0 and 2 the two-tap filter of the top from 0 and 1 on, rows 1
    // and 3 the three-tap one.
    __m128i b;
    const __m128i c = LineFiltered(Load64(dst - S), &b);
    Windows<4, 2, 0, 1>(dst, 2 * S, b);
    Windows<4, 2, 0, 1>(dst + S, 2 * S, c);
}

void vlenc_predict_4x4_hu_sse2(uint8_t *dst)
{
    // The column l0..l3 top down, l3 repeated below it; along the line
    // a0 f0 a1 f1 .. of its filters, row y starts at sample 2y.
    const int l3 = dst[3 * S - 1];
    const uint32_t column = static_cast<uint32_t>(dst[-1]) | (static_cast<uint32_t>(dst[S - 1]) << 8) |
                            (static_cast<uint32_t>(dst[2 * S - 1]) << 16) | (static_cast<uint32_t>(l3) << 24);
    const __m128i l = _mm_or_si128(_mm_cvtsi32_si128(static_cast<int>(column)),
                                   _mm_slli_si128(_mm_set1_epi8(static_cast<char>(l3)), 4));
    __m128i a;
    const __m128i f = LineFiltered(l, &a);
    const __m128i line = _mm_unpacklo_epi8(a, f);
    Windows<4, 4, 0, 2>(dst, S, line);
}

void vlenc_predict_8x8_ddl_sse2(uint8_t *dst, const uint8_t edge[33])
{
    // Sample (x, y) filters t[x + y], t[x + y + 1], t[x + y + 2]; the last
    // one, (7, 7), has t15 in place of t16.
    Windows<8, 8, 0, 1>(dst, S, FilteredRepeatingLast<15>(Load128(edge + 16)));
}

void vlenc_predict_8x8_ddr_sse2(uint8_t *dst, const uint8_t edge[33])
{
    // Sample (x, y) is f[7 + x - y].
    const __m128i f = CornerFiltered(edge, nullptr);
    Windows<8, 8, 7, -1>(dst, S, f);
}

void vlenc_predict_8x8_vr_sse2(uint8_t *dst, const uint8_t edge[33])
{
    // Row 0 is a[8..15] (the two-tap filter along the top), row 1 f[7..14];
    // each later row is the row two above moved one sample right, the new
    // first sample from the left column's filtered samples.
    __m128i a;
    const __m128i f = CornerFiltered(edge, &a);
    const __m128i r0 = _mm_srli_si128(a, 8);
    const __m128i r1 = _mm_srli_si128(f, 7);
    const __m128i r2 = ShiftIn(r0, ByteAt<6>(f));
    const __m128i r3 = ShiftIn(r1, ByteAt<5>(f));
    const __m128i r4 = ShiftIn(r2, ByteAt<4>(f));
    const __m128i r5 = ShiftIn(r3, ByteAt<3>(f));
    const __m128i r6 = ShiftIn(r4, ByteAt<2>(f));
    const __m128i r7 = ShiftIn(r5, ByteAt<1>(f));
    Store64(dst, r0);
    Store64(dst + S, r1);
    Store64(dst + 2 * S, r2);
    Store64(dst + 3 * S, r3);
    Store64(dst + 4 * S, r4);
    Store64(dst + 5 * S, r5);
    Store64(dst + 6 * S, r6);
    Store64(dst + 7 * S, r7);
}

void vlenc_predict_8x8_hd_sse2(uint8_t *dst, const uint8_t edge[33])
{
    // Along the line a0 f0 a1 f1 .. a7 f7 f8 .. f13, row y starts at
    // sample 14 - 2y.
    __m128i a;
    const __m128i f = CornerFiltered(edge, &a);
    const __m128i lo = _mm_unpacklo_epi8(a, f);
    Windows<8, 8, 14, -2>(dst, S, lo, _mm_srli_si128(f, 8));
}

void vlenc_predict_8x8_vl_sse2(uint8_t *dst, const uint8_t edge[33])
{
    // Even rows 2m are the two-tap filter of the top from m on, odd rows
    // the three-tap one (the samples past t12 are never read).
    __m128i b;
    const __m128i c = LineFiltered(Load128(edge + 16), &b);
    Windows<8, 4, 0, 1>(dst, 2 * S, b);
    Windows<8, 4, 0, 1>(dst + S, 2 * S, c);
}

void vlenc_predict_8x8_hu_sse2(uint8_t *dst, const uint8_t edge[33])
{
    // The left column l0..l7 top down, l7 repeated past the end; along the
    // line a0 f0 a1 f1 .. (two- and three-tap filters down the column, the
    // repeated l7 giving the standard's (l6 + 3 l7 + 2) >> 2 and l7 itself
    // at the end), row y starts at sample 2y.
    const __m128i last = _mm_set1_epi8(static_cast<char>(edge[7]));
    __m128i a;
    const __m128i f = LineFiltered(_mm_unpacklo_epi64(vlenc_edge_left_column(edge), last), &a);
    Windows<8, 8, 0, 2>(dst, S, _mm_unpacklo_epi8(a, f), last);
}

void vlenc_predict_8x8_filter_sse2(const uint8_t *src, uint8_t edge[33], int neighbours, int filters)
{
    const bool haveTopLeft = (neighbours & kNeighbourTopLeft) != 0;
    const bool haveTopRight = (neighbours & kNeighbourTopRight) != 0;
    const int tl = src[-1 - S];
    if ((filters & kFilterLeft) != 0) {
        // The column top down, l7 repeated below it and the top-left (or
        // l0) above it; filtered, then stored bottom up.
        uint64_t column = 0;
        for (int y = 7; y >= 0; y--) {
            column = (column << 8) | src[y * S - 1];
        }
        const int l0 = src[-1];
        const int l7 = src[7 * S - 1];
        const __m128i l = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(column)),
                                             _mm_set1_epi8(static_cast<char>(l7)));
        const __m128i above = _mm_or_si128(_mm_slli_si128(l, 1), _mm_cvtsi32_si128(haveTopLeft ? tl : l0));
        const __m128i filtered = Filter3(above, l, _mm_srli_si128(l, 1));
        const uint64_t down = static_cast<uint64_t>(_mm_cvtsi128_si64(filtered));
        const uint64_t up = __builtin_bswap64(down);
        std::memcpy(edge + 7, &up, sizeof(up));
        edge[15] = static_cast<uint8_t>((src[-S] + 2 * tl + l0 + 2) >> 2);
    }
    if ((filters & kFilterTop) != 0) {
        // The row t0..t15, t8..t15 taken as t7 without the above-right
        // block; t15 repeated past its end, the top-left (or t0) before it.
        const int t7 = src[7 - S];
        const __m128i t = haveTopRight ? Load128(src - S)
                                       : _mm_unpacklo_epi64(Load64(src - S), _mm_set1_epi8(static_cast<char>(t7)));
        const __m128i last = _mm_srli_si128(t, 15);
        const __m128i before = _mm_or_si128(_mm_slli_si128(t, 1), _mm_cvtsi32_si128(haveTopLeft ? tl : src[-S]));
        const __m128i after = _mm_or_si128(_mm_srli_si128(t, 1), _mm_slli_si128(last, 15));
        const __m128i filtered = Filter3(before, t, after);
        if ((filters & kFilterTopRight) != 0) {
            Store128(edge + 16, filtered);
            edge[32] = edge[31];
        } else {
            Store64(edge + 16, filtered);
        }
    }
}

}  // namespace dodada::h264

#endif
