// SSE2 transform and scan kernels (see dct_sse2.h).
#include "h264/common/x86/dct_sse2.h"

#if DODADA_H264_HAVE_SSE2

#include "h264/common/x86/dct_sse2_butterflies.h"
#include "h264/common/x86/sse2_memory.h"

#include <emmintrin.h>

namespace dodada::h264 {
namespace {

using namespace dct_sse2;
using namespace sse2_memory;

// Sign-extends the low (high) four 16-bit lanes to 32 bits.
inline __m128i WidenLo(__m128i v)
{
    return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}

inline __m128i WidenHi(__m128i v)
{
    return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
}

// Keeps the low 16 bits of each 32-bit lane (as a store to int16_t does) and
// packs two vectors into eight 16-bit lanes.
inline __m128i Narrow32(__m128i a, __m128i b)
{
    a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
    b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
    return _mm_packs_epi32(a, b);
}

inline void Transpose4x4x32(__m128i &a, __m128i &b, __m128i &c, __m128i &d)
{
    const __m128i t0 = _mm_unpacklo_epi32(a, b);
    const __m128i t1 = _mm_unpacklo_epi32(c, d);
    const __m128i t2 = _mm_unpackhi_epi32(a, b);
    const __m128i t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t1);
    b = _mm_unpackhi_epi64(t0, t1);
    c = _mm_unpacklo_epi64(t2, t3);
    d = _mm_unpackhi_epi64(t2, t3);
}

inline void Transpose8x8x16(__m128i v[8])
{
    const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]);
    const __m128i a1 = _mm_unpackhi_epi16(v[0], v[1]);
    const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]);
    const __m128i a3 = _mm_unpackhi_epi16(v[2], v[3]);
    const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]);
    const __m128i a5 = _mm_unpackhi_epi16(v[4], v[5]);
    const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]);
    const __m128i a7 = _mm_unpackhi_epi16(v[6], v[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
    const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
    const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
    const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
    const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
    v[0] = _mm_unpacklo_epi64(b0, b4);
    v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5);
    v[3] = _mm_unpackhi_epi64(b1, b5);
    v[4] = _mm_unpacklo_epi64(b2, b6);
    v[5] = _mm_unpackhi_epi64(b2, b6);
    v[6] = _mm_unpacklo_epi64(b3, b7);
    v[7] = _mm_unpackhi_epi64(b3, b7);
}

// Horizontal pass of one 4x4 block whose vertical results are transposed
// into x01 = [column 0 | column 1] and x23 = [column 2 | column 3] (four
// vertical frequencies each); writes the 16 coefficients column-major.
inline void Fdct4Horizontal(__m128i x01, __m128i x23, int16_t *dct)
{
    const __m128i x32 = _mm_shuffle_epi32(x23, 0x4E);
    const __m128i s = _mm_add_epi16(x01, x32);  // [s03 | s12]
    const __m128i r = _mm_sub_epi16(x01, x32);  // [r03 | r12]
    const __m128i ss = _mm_shuffle_epi32(s, 0x4E);
    const __m128i rs = _mm_shuffle_epi32(r, 0x4E);
    const __m128i o0 = _mm_add_epi16(s, ss);
    const __m128i o2 = _mm_sub_epi16(s, ss);
    const __m128i o1 = _mm_add_epi16(_mm_add_epi16(r, r), rs);
    const __m128i o3 = _mm_sub_epi16(r, _mm_add_epi16(rs, rs));
    Store128(dct, _mm_unpacklo_epi64(o0, o1));
    Store128(dct + 8, _mm_unpacklo_epi64(o2, o3));
}

// Two horizontally adjacent 4x4 blocks (or only the left one): the forward
// transform is exact and linear, so the vertical pass may go first.
template <bool kBoth>
inline void SubDct4x4Pair(int16_t *dct0, int16_t *dct1, const uint8_t *fenc, const uint8_t *fdec)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i r[4];
    for (int y = 0; y < 4; y++) {
        const __m128i e = kBoth ? Load64(fenc + y * kFencStride) : Load32(fenc + y * kFencStride);
        const __m128i d = kBoth ? Load64(fdec + y * kFdecStride) : Load32(fdec + y * kFdecStride);
        r[y] = _mm_sub_epi16(_mm_unpacklo_epi8(e, zero), _mm_unpacklo_epi8(d, zero));
    }
    __m128i v[4];
    Fdct4<Lanes16>(r[0], r[1], r[2], r[3], v);
    const __m128i t0 = _mm_unpacklo_epi16(v[0], v[1]);
    const __m128i t1 = _mm_unpacklo_epi16(v[2], v[3]);
    Fdct4Horizontal(_mm_unpacklo_epi32(t0, t1), _mm_unpackhi_epi32(t0, t1), dct0);
    if (kBoth) {
        const __m128i t2 = _mm_unpackhi_epi16(v[0], v[1]);
        const __m128i t3 = _mm_unpackhi_epi16(v[2], v[3]);
        Fdct4Horizontal(_mm_unpacklo_epi32(t2, t3), _mm_unpackhi_epi32(t2, t3), dct1);
    }
}

inline void SubDct8x8(int16_t dct[4][16], const uint8_t *fenc, const uint8_t *fdec)
{
    SubDct4x4Pair<true>(dct[0], dct[1], fenc, fdec);
    SubDct4x4Pair<true>(dct[2], dct[3], fenc + 4 * kFencStride, fdec + 4 * kFdecStride);
}

// Adds eight 32-bit results (two rows of four) to two prediction rows of
// four samples, saturating to 0..255.
inline void AddRows4(uint8_t *fdec, __m128i row0, __m128i row1)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i pred = _mm_unpacklo_epi8(_mm_unpacklo_epi32(Load32(fdec), Load32(fdec + kFdecStride)), zero);
    const __m128i sum = _mm_adds_epi16(_mm_packs_epi32(row0, row1), pred);
    const __m128i out = _mm_packus_epi16(sum, sum);
    Store32(fdec, out);
    Store32(fdec + kFdecStride, _mm_srli_si128(out, 4));
}

inline void AddIdct4x4(uint8_t *fdec, const int16_t *dct)
{
    const __m128i c01 = Load128(dct);
    const __m128i c23 = Load128(dct + 8);
    // Horizontal pass across the horizontal frequencies: vectors by column,
    // lanes by vertical frequency.
    __m128i x[4];
    Idct4<Lanes32>(WidenLo(c01), WidenHi(c01), WidenLo(c23), WidenHi(c23), x);
    Transpose4x4x32(x[0], x[1], x[2], x[3]);
    __m128i y[4];
    Idct4<Lanes32>(x[0], x[1], x[2], x[3], y);
    const __m128i round = _mm_set1_epi32(32);
    for (int i = 0; i < 4; i++) {
        y[i] = _mm_srai_epi32(_mm_add_epi32(y[i], round), 6);
    }
    AddRows4(fdec, y[0], y[1]);
    AddRows4(fdec + 2 * kFdecStride, y[2], y[3]);
}

inline void AddIdct8x8x4(uint8_t *fdec, const int16_t (*dct)[16])
{
    AddIdct4x4(fdec, dct[0]);
    AddIdct4x4(fdec + 4, dct[1]);
    AddIdct4x4(fdec + 4 * kFdecStride, dct[2]);
    AddIdct4x4(fdec + 4 * kFdecStride + 4, dct[3]);
}

inline void AddIdct8x8(uint8_t *fdec, const int16_t *dct)
{
    // Horizontal pass: lanes v0..3 (lo) and v4..7 (hi), vectors by
    // horizontal frequency, in 32 bits.
    __m128i lo[8];
    __m128i hi[8];
    for (int u = 0; u < 8; u++) {
        const __m128i c = Load128(dct + 8 * u);
        lo[u] = WidenLo(c);
        hi[u] = WidenHi(c);
    }
    lo[0] = _mm_add_epi32(lo[0], _mm_cvtsi32_si128(32));
    __m128i xlo[8];
    __m128i xhi[8];
    Idct8<Lanes32>(lo, xlo);
    Idct8<Lanes32>(hi, xhi);
    // Transpose: w?[v] holds columns 0..3 (a) and 4..7 (b) of vertical
    // frequency v.
    __m128i wa[8];
    __m128i wb[8];
    for (int half = 0; half < 2; half++) {
        __m128i *src = half == 0 ? xlo : xhi;
        __m128i a0 = src[0], a1 = src[1], a2 = src[2], a3 = src[3];
        __m128i b0 = src[4], b1 = src[5], b2 = src[6], b3 = src[7];
        Transpose4x4x32(a0, a1, a2, a3);
        Transpose4x4x32(b0, b1, b2, b3);
        wa[4 * half] = a0;
        wa[4 * half + 1] = a1;
        wa[4 * half + 2] = a2;
        wa[4 * half + 3] = a3;
        wb[4 * half] = b0;
        wb[4 * half + 1] = b1;
        wb[4 * half + 2] = b2;
        wb[4 * half + 3] = b3;
    }
    __m128i ya[8];
    __m128i yb[8];
    Idct8<Lanes32>(wa, ya);
    Idct8<Lanes32>(wb, yb);
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 8; y++) {
        const __m128i r = _mm_packs_epi32(_mm_srai_epi32(ya[y], 6), _mm_srai_epi32(yb[y], 6));
        uint8_t *row = fdec + y * kFdecStride;
        const __m128i sum = _mm_adds_epi16(r, _mm_unpacklo_epi8(Load64(row), zero));
        Store64(row, _mm_packus_epi16(sum, sum));
    }
}

// (dc + 32) >> 6 of four DC values, each spread over four 16-bit lanes:
// first = [r0 x4, r1 x4], second = [r2 x4, r3 x4].
inline void DcSplat(const int16_t *dc, __m128i &first, __m128i &second)
{
    const __m128i v = _mm_srai_epi32(_mm_add_epi32(WidenLo(Load64(dc)), _mm_set1_epi32(32)), 6);
    const __m128i r = _mm_packs_epi32(v, v);
    const __m128i pairs = _mm_unpacklo_epi16(r, r);
    first = _mm_unpacklo_epi32(pairs, pairs);
    second = _mm_unpackhi_epi32(pairs, pairs);
}

inline void AddDcRows8(uint8_t *fdec, __m128i add)
{
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 4; y++) {
        uint8_t *row = fdec + y * kFdecStride;
        const __m128i sum = _mm_adds_epi16(_mm_unpacklo_epi8(Load64(row), zero), add);
        Store64(row, _mm_packus_epi16(sum, sum));
    }
}

inline __m128i PsadSum(__m128i v)
{
    return _mm_sad_epu8(v, _mm_setzero_si128());
}

// Sums of the left and right 4x4 residual blocks of four 8-sample rows, in
// the 32-bit lanes 0 and 2.
inline __m128i ResidualSums4Rows(const uint8_t *fenc, const uint8_t *fdec)
{
    const __m128i e01 = _mm_unpacklo_epi32(Load64(fenc), Load64(fenc + kFencStride));
    const __m128i e23 = _mm_unpacklo_epi32(Load64(fenc + 2 * kFencStride), Load64(fenc + 3 * kFencStride));
    const __m128i d01 = _mm_unpacklo_epi32(Load64(fdec), Load64(fdec + kFdecStride));
    const __m128i d23 = _mm_unpacklo_epi32(Load64(fdec + 2 * kFdecStride), Load64(fdec + 3 * kFdecStride));
    const __m128i e = _mm_add_epi32(PsadSum(e01), PsadSum(e23));
    const __m128i d = _mm_add_epi32(PsadSum(d01), PsadSum(d23));
    return _mm_sub_epi32(e, d);
}

// Eight coefficients at fixed positions as one vector.
template <int A, int B, int C, int D, int E, int F, int G, int H>
inline __m128i Gather8(const int16_t *dct)
{
    __m128i v = _mm_cvtsi32_si128(static_cast<uint16_t>(dct[A]) | (static_cast<uint32_t>(static_cast<uint16_t>(dct[B])) << 16));
    v = _mm_insert_epi16(v, dct[C], 2);
    v = _mm_insert_epi16(v, dct[D], 3);
    v = _mm_insert_epi16(v, dct[E], 4);
    v = _mm_insert_epi16(v, dct[F], 5);
    v = _mm_insert_epi16(v, dct[G], 6);
    return _mm_insert_epi16(v, dct[H], 7);
}

}  // namespace

void vlenc_sub4x4_dct_sse2(int16_t dct[16], const uint8_t *fenc, const uint8_t *fdec)
{
    SubDct4x4Pair<false>(dct, nullptr, fenc, fdec);
}

void vlenc_sub8x8_dct_sse2(int16_t dct[4][16], const uint8_t *fenc, const uint8_t *fdec)
{
    SubDct8x8(dct, fenc, fdec);
}

void vlenc_sub16x16_dct_sse2(int16_t dct[16][16], const uint8_t *fenc, const uint8_t *fdec)
{
    SubDct8x8(&dct[0], fenc, fdec);
    SubDct8x8(&dct[4], fenc + 8, fdec + 8);
    SubDct8x8(&dct[8], fenc + 8 * kFencStride, fdec + 8 * kFdecStride);
    SubDct8x8(&dct[12], fenc + 8 * kFencStride + 8, fdec + 8 * kFdecStride + 8);
}

void vlenc_sub8x8_dct8_sse2(int16_t dct[64], const uint8_t *fenc, const uint8_t *fdec)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i r[8];
    for (int y = 0; y < 8; y++) {
        r[y] = _mm_sub_epi16(_mm_unpacklo_epi8(Load64(fenc + y * kFencStride), zero),
                             _mm_unpacklo_epi8(Load64(fdec + y * kFdecStride), zero));
    }
    // Vertical pass first (the shifts make the order part of the result);
    // every intermediate of residuals in -255..255 fits in 16 bits.
    __m128i v[8];
    Fdct8<Lanes16>(r, v);
    Transpose8x8x16(v);
    __m128i u[8];
    Fdct8<Lanes16>(v, u);
    for (int i = 0; i < 8; i++) {
        Store128(dct + 8 * i, u[i]);
    }
}

void vlenc_sub16x16_dct8_sse2(int16_t dct[4][64], const uint8_t *fenc, const uint8_t *fdec)
{
    vlenc_sub8x8_dct8_sse2(dct[0], fenc, fdec);
    vlenc_sub8x8_dct8_sse2(dct[1], fenc + 8, fdec + 8);
    vlenc_sub8x8_dct8_sse2(dct[2], fenc + 8 * kFencStride, fdec + 8 * kFdecStride);
    vlenc_sub8x8_dct8_sse2(dct[3], fenc + 8 * kFencStride + 8, fdec + 8 * kFdecStride + 8);
}

void vlenc_add4x4_idct_sse2(uint8_t *fdec, int16_t dct[16])
{
    AddIdct4x4(fdec, dct);
}

void vlenc_add8x8_idct_sse2(uint8_t *fdec, int16_t dct[4][16])
{
    AddIdct8x8x4(fdec, dct);
}

void vlenc_add16x16_idct_sse2(uint8_t *fdec, int16_t dct[16][16])
{
    AddIdct8x8x4(fdec, &dct[0]);
    AddIdct8x8x4(fdec + 8, &dct[4]);
    AddIdct8x8x4(fdec + 8 * kFdecStride, &dct[8]);
    AddIdct8x8x4(fdec + 8 * kFdecStride + 8, &dct[12]);
}

void vlenc_add8x8_idct8_sse2(uint8_t *fdec, int16_t dct[64])
{
    AddIdct8x8(fdec, dct);
}

void vlenc_add16x16_idct8_sse2(uint8_t *fdec, int16_t dct[4][64])
{
    AddIdct8x8(fdec, dct[0]);
    AddIdct8x8(fdec + 8, dct[1]);
    AddIdct8x8(fdec + 8 * kFdecStride, dct[2]);
    AddIdct8x8(fdec + 8 * kFdecStride + 8, dct[3]);
}

void vlenc_dct4x4dc_sse2(int16_t dc[16])
{
    const __m128i r01 = Load128(dc);
    const __m128i r23 = Load128(dc + 8);
    // The Hadamard is linear and the halving comes last, so the column pass
    // may go first: vectors by vertical frequency, lanes by column.
    __m128i v[4];
    Hadamard4<Lanes32>(WidenLo(r01), WidenHi(r01), WidenLo(r23), WidenHi(r23), v);
    Transpose4x4x32(v[0], v[1], v[2], v[3]);
    __m128i u[4];
    Hadamard4<Lanes32>(v[0], v[1], v[2], v[3], u);
    const __m128i one = _mm_set1_epi32(1);
    for (int i = 0; i < 4; i++) {
        u[i] = _mm_srai_epi32(_mm_add_epi32(u[i], one), 1);
    }
    Store128(dc, Narrow32(u[0], u[1]));
    Store128(dc + 8, Narrow32(u[2], u[3]));
}

void vlenc_idct4x4dc_sse2(int16_t dc[16])
{
    const __m128i c01 = Load128(dc);
    const __m128i c23 = Load128(dc + 8);
    __m128i x[4];
    Hadamard4<Lanes32>(WidenLo(c01), WidenHi(c01), WidenLo(c23), WidenHi(c23), x);
    Transpose4x4x32(x[0], x[1], x[2], x[3]);
    __m128i y[4];
    Hadamard4<Lanes32>(x[0], x[1], x[2], x[3], y);
    Store128(dc, Narrow32(y[0], y[1]));
    Store128(dc + 8, Narrow32(y[2], y[3]));
}

void vlenc_add8x8_idct_dc_sse2(uint8_t *fdec, int16_t dc[4])
{
    __m128i top;
    __m128i bottom;
    DcSplat(dc, top, bottom);
    AddDcRows8(fdec, top);
    AddDcRows8(fdec + 4 * kFdecStride, bottom);
}

void vlenc_add16x16_idct_dc_sse2(uint8_t *fdec, int16_t dc[16])
{
    for (int row = 0; row < 4; row++) {
        __m128i left;
        __m128i right;
        DcSplat(dc + 4 * row, left, right);
        AddDcRows8(fdec + 4 * row * kFdecStride, left);
        AddDcRows8(fdec + 4 * row * kFdecStride + 8, right);
    }
}

void vlenc_sub8x8_dct_dc_sse2(int16_t dc[4], const uint8_t *fenc, const uint8_t *fdec)
{
    const __m128i top = ResidualSums4Rows(fenc, fdec);
    const __m128i bottom = ResidualSums4Rows(fenc + 4 * kFencStride, fdec + 4 * kFdecStride);
    // [a, b, c, d] in lanes 0..3, then the 2x2 transform.
    const __m128i abcd = _mm_unpacklo_epi64(_mm_shuffle_epi32(top, 0x08), _mm_shuffle_epi32(bottom, 0x08));
    const __m128i badc = _mm_shuffle_epi32(abcd, 0xB1);
    const __m128i sum = _mm_add_epi32(abcd, badc);   // [a+b, ., c+d, .]
    const __m128i diff = _mm_sub_epi32(abcd, badc);  // [a-b, ., c-d, .]
    const __m128i s = _mm_unpacklo_epi64(_mm_shuffle_epi32(sum, 0x08), _mm_shuffle_epi32(diff, 0x08));
    // s = [a+b, c+d, a-b, c-d]
    const __m128i swapped = _mm_shuffle_epi32(s, 0xB1);  // [c+d, a+b, c-d, a-b]
    const __m128i plus = _mm_add_epi32(s, swapped);
    const __m128i minus = _mm_sub_epi32(s, swapped);
    // out = [sum0, (a+b)-(c+d), (a-b)+(c-d), (a-b)-(c-d)]
    const __m128i out = _mm_unpacklo_epi64(_mm_unpacklo_epi32(plus, minus), _mm_unpackhi_epi32(plus, minus));
    Store64(dc, Narrow32(out, out));
}

void vlenc_zigzag_scan_4x4_frame_sse2(int16_t level[16], const int16_t dct[16])
{
    const __m128i a = Load128(dct);
    const __m128i b = Load128(dct + 8);
    // Interleaving the halves gives [0 4 1 5 2 6 3 7] and [8 12 9 13 10 14 11 15];
    // swapping lanes 3 and 4 of each leaves one shift per output.
    const __m128i lane3 = _mm_set_epi16(0, 0, 0, 0, -1, 0, 0, 0);
    const __m128i lane4 = _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, 0);
    const __m128i keep = _mm_set_epi16(-1, -1, -1, 0, 0, -1, -1, -1);
    auto swap34 = [&](__m128i t) {
        return _mm_or_si128(_mm_and_si128(t, keep),
                            _mm_or_si128(_mm_and_si128(_mm_srli_si128(t, 2), lane3),
                                         _mm_and_si128(_mm_slli_si128(t, 2), lane4)));
    };
    const __m128i ta = swap34(_mm_unpacklo_epi16(a, _mm_srli_si128(a, 8)));  // 0 4 1 2 5 6 3 7
    const __m128i tb = swap34(_mm_unpacklo_epi16(b, _mm_srli_si128(b, 8)));  // 8 12 9 10 13 14 11 15
    const __m128i low5 = _mm_set_epi16(0, 0, 0, -1, -1, -1, -1, -1);
    Store128(level, _mm_or_si128(_mm_and_si128(ta, low5), _mm_slli_si128(tb, 10)));
    Store128(level + 8, _mm_or_si128(_mm_srli_si128(ta, 10), _mm_andnot_si128(_mm_srli_si128(low5, 4), tb)));
}

void vlenc_zigzag_scan_8x8_frame_sse2(int16_t level[64], const int16_t dct[64])
{
    // SSE2 has no general word shuffle: each output vector is gathered lane
    // by lane with the scan positions as compile-time offsets, and stored
    // whole.
    Store128(level, Gather8<0, 8, 1, 2, 9, 16, 24, 17>(dct));
    Store128(level + 8, Gather8<10, 3, 4, 11, 18, 25, 32, 40>(dct));
    Store128(level + 16, Gather8<33, 26, 19, 12, 5, 6, 13, 20>(dct));
    Store128(level + 24, Gather8<27, 34, 41, 48, 56, 49, 42, 35>(dct));
    Store128(level + 32, Gather8<28, 21, 14, 7, 15, 22, 29, 36>(dct));
    Store128(level + 40, Gather8<43, 50, 57, 58, 51, 44, 37, 30>(dct));
    Store128(level + 48, Gather8<23, 31, 38, 45, 52, 59, 60, 53>(dct));
    Store128(level + 56, Gather8<46, 39, 47, 54, 61, 62, 55, 63>(dct));
}

}  // namespace dodada::h264

#endif
