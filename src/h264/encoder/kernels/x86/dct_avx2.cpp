// AVX2 transform kernels (see dct_avx2.h). The butterflies are those of
// the SSE2 forms with each 128-bit lane of a register holding one block
// (or one pair of blocks), so every in-lane shuffle works on the lanes
// independently.
#include "h264/encoder/kernels/x86/dct_avx2.h"

#if DODADA_H264_HAVE_SSE2

#include <immintrin.h>

#define DODADA_AVX2 __attribute__((target("avx2")))

namespace dodada::h264 {
namespace {

DODADA_AVX2 inline __m128i Load64(const void *p)
{
    return _mm_loadl_epi64(static_cast<const __m128i *>(p));
}

DODADA_AVX2 inline __m128i Load128(const void *p)
{
    return _mm_loadu_si128(static_cast<const __m128i *>(p));
}

DODADA_AVX2 inline void Store64(void *p, __m128i v)
{
    _mm_storel_epi64(static_cast<__m128i *>(p), v);
}

DODADA_AVX2 inline __m256i Join(__m128i lo, __m128i hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// ---- forward ------------------------------------------------------------

// Residual of row y of the upper pair of 4x4 blocks (lane 0) and of row
// y + 4 (lane 1), eight 16-bit lanes each.
DODADA_AVX2 inline __m256i ResidualRows(const uint8_t *fenc, const uint8_t *fdec, int y)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i e = Join(Load64(fenc + y * kFencStride), Load64(fenc + (y + 4) * kFencStride));
    const __m256i d = Join(Load64(fdec + y * kFdecStride), Load64(fdec + (y + 4) * kFdecStride));
    return _mm256_sub_epi16(_mm256_unpacklo_epi8(e, zero), _mm256_unpacklo_epi8(d, zero));
}

// Horizontal pass of one block per lane whose vertical results are
// transposed into x01 = [column 0 | column 1] and x23 = [column 2 |
// column 3]; the 16 column-major coefficients of lane 0 go to top, those
// of lane 1 to bottom.
DODADA_AVX2 inline void Fdct4Horizontal(__m256i x01, __m256i x23, int16_t *top, int16_t *bottom)
{
    const __m256i x32 = _mm256_shuffle_epi32(x23, 0x4E);
    const __m256i s = _mm256_add_epi16(x01, x32);  // [s03 | s12]
    const __m256i r = _mm256_sub_epi16(x01, x32);  // [r03 | r12]
    const __m256i ss = _mm256_shuffle_epi32(s, 0x4E);
    const __m256i rs = _mm256_shuffle_epi32(r, 0x4E);
    const __m256i o0 = _mm256_add_epi16(s, ss);
    const __m256i o2 = _mm256_sub_epi16(s, ss);
    const __m256i o1 = _mm256_add_epi16(_mm256_add_epi16(r, r), rs);
    const __m256i o3 = _mm256_sub_epi16(r, _mm256_add_epi16(rs, rs));
    const __m256i c01 = _mm256_unpacklo_epi64(o0, o1);  // coefficients 0..7 of each lane's block
    const __m256i c23 = _mm256_unpacklo_epi64(o2, o3);  // 8..15
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(top), _mm256_permute2x128_si256(c01, c23, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(bottom), _mm256_permute2x128_si256(c01, c23, 0x31));
}

// The vertical pass of four rows of residuals x0..x3 (eight columns a lane:
// two blocks), then the horizontal pass of the left block of each lane
// (lane 0 to left0, lane 1 to left1) and of the right one (right0, right1);
// the transform is exact and linear, so the vertical pass may go first, as
// in the SSE2 form.
DODADA_AVX2 inline void Fdct4Rows(__m256i x0, __m256i x1, __m256i x2, __m256i x3, int16_t *left0, int16_t *left1,
                                  int16_t *right0, int16_t *right1)
{
    const __m256i s03 = _mm256_add_epi16(x0, x3);
    const __m256i r03 = _mm256_sub_epi16(x0, x3);
    const __m256i s12 = _mm256_add_epi16(x1, x2);
    const __m256i r12 = _mm256_sub_epi16(x1, x2);
    const __m256i v0 = _mm256_add_epi16(s03, s12);
    const __m256i v1 = _mm256_add_epi16(_mm256_add_epi16(r03, r03), r12);
    const __m256i v2 = _mm256_sub_epi16(s03, s12);
    const __m256i v3 = _mm256_sub_epi16(r03, _mm256_add_epi16(r12, r12));
    const __m256i t0 = _mm256_unpacklo_epi16(v0, v1);
    const __m256i t1 = _mm256_unpacklo_epi16(v2, v3);
    Fdct4Horizontal(_mm256_unpacklo_epi32(t0, t1), _mm256_unpackhi_epi32(t0, t1), left0, left1);
    const __m256i t2 = _mm256_unpackhi_epi16(v0, v1);
    const __m256i t3 = _mm256_unpackhi_epi16(v2, v3);
    Fdct4Horizontal(_mm256_unpacklo_epi32(t2, t3), _mm256_unpackhi_epi32(t2, t3), right0, right1);
}

// The four 4x4 blocks of an 8x8 area (raster order in dct): the upper
// pair in lane 0, the lower pair in lane 1.
DODADA_AVX2 inline void SubDct8x8(int16_t dct[4][16], const uint8_t *fenc, const uint8_t *fdec)
{
    Fdct4Rows(ResidualRows(fenc, fdec, 0), ResidualRows(fenc, fdec, 1), ResidualRows(fenc, fdec, 2),
              ResidualRows(fenc, fdec, 3), dct[0], dct[2], dct[1], dct[3]);
}

// Residual of row y of a 16-wide area: columns 0..7 in lane 0, 8..15 in
// lane 1.
DODADA_AVX2 inline __m256i ResidualRow16(const uint8_t *fenc, const uint8_t *fdec, int y)
{
    const __m256i e = _mm256_cvtepu8_epi16(Load128(fenc + y * kFencStride));
    const __m256i d = _mm256_cvtepu8_epi16(Load128(fdec + y * kFdecStride));
    return _mm256_sub_epi16(e, d);
}

// The four 4x4 blocks of rows 4 r .. 4 r + 3 of a 16x16 area: the left
// 8x8 quadrant's two in lane 0 and the right one's in lane 1; the blocks go
// to their places in coding order (quadrants in raster order, blocks in
// raster order within each).
DODADA_AVX2 inline void SubDct16x4(int16_t dct[16][16], const uint8_t *fenc, const uint8_t *fdec, int r)
{
    const int left = 4 * (2 * (r >> 1)) + 2 * (r & 1);  // block of the left quadrant
    const int right = left + 4;                          // the same block of the right one
    Fdct4Rows(ResidualRow16(fenc, fdec, 4 * r), ResidualRow16(fenc, fdec, 4 * r + 1),
              ResidualRow16(fenc, fdec, 4 * r + 2), ResidualRow16(fenc, fdec, 4 * r + 3), dct[left], dct[right],
              dct[left + 1], dct[right + 1]);
}

// ---- inverse ------------------------------------------------------------

// Sign-extends the low (high) four 16-bit lanes of each 128-bit lane.
DODADA_AVX2 inline __m256i WidenLo(__m256i v)
{
    return _mm256_srai_epi32(_mm256_unpacklo_epi16(v, v), 16);
}

DODADA_AVX2 inline __m256i WidenHi(__m256i v)
{
    return _mm256_srai_epi32(_mm256_unpackhi_epi16(v, v), 16);
}

DODADA_AVX2 inline void Idct4(__m256i d0, __m256i d1, __m256i d2, __m256i d3, __m256i out[4])
{
    const __m256i e0 = _mm256_add_epi32(d0, d2);
    const __m256i e1 = _mm256_sub_epi32(d0, d2);
    const __m256i e2 = _mm256_sub_epi32(_mm256_srai_epi32(d1, 1), d3);
    const __m256i e3 = _mm256_add_epi32(d1, _mm256_srai_epi32(d3, 1));
    out[0] = _mm256_add_epi32(e0, e3);
    out[1] = _mm256_add_epi32(e1, e2);
    out[2] = _mm256_sub_epi32(e1, e2);
    out[3] = _mm256_sub_epi32(e0, e3);
}

DODADA_AVX2 inline void Transpose4x4x32(__m256i v[4])
{
    const __m256i t0 = _mm256_unpacklo_epi32(v[0], v[1]);
    const __m256i t1 = _mm256_unpacklo_epi32(v[2], v[3]);
    const __m256i t2 = _mm256_unpackhi_epi32(v[0], v[1]);
    const __m256i t3 = _mm256_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm256_unpacklo_epi64(t0, t1);
    v[1] = _mm256_unpackhi_epi64(t0, t1);
    v[2] = _mm256_unpacklo_epi64(t2, t3);
    v[3] = _mm256_unpackhi_epi64(t2, t3);
}

// Adds the results of rows y and y + 1 of the left (lane 0) and right
// (lane 1) blocks to two prediction rows of eight samples, saturating to
// 0..255 as the SSE2 form does (the 16-bit saturations cannot change a
// result that is then clipped to 0..255).
DODADA_AVX2 inline void AddRows8(uint8_t *fdec, __m256i row0, __m256i row1)
{
    // [left row0, left row1 | right row0, right row1] to
    // [left row0, right row0 | left row1, right row1].
    const __m256i r = _mm256_permute4x64_epi64(_mm256_packs_epi32(row0, row1), 0xD8);
    const __m128i pred = _mm_unpacklo_epi64(Load64(fdec), Load64(fdec + kFdecStride));
    const __m256i sum = _mm256_adds_epi16(r, _mm256_cvtepu8_epi16(pred));
    const __m256i out = _mm256_packus_epi16(sum, sum);
    Store64(fdec, _mm256_castsi256_si128(out));
    Store64(fdec + kFdecStride, _mm256_extracti128_si256(out, 1));
}

// Two horizontally adjacent 4x4 blocks: left at fdec, right at fdec + 4.
DODADA_AVX2 inline void AddIdct4x4Pair(uint8_t *fdec, const int16_t *left, const int16_t *right)
{
    // 16-byte loads: the coefficients were stored 16 bytes at a time.
    const __m256i c01 = Join(Load128(left), Load128(right));
    const __m256i c23 = Join(Load128(left + 8), Load128(right + 8));
    // Horizontal pass across the horizontal frequencies: vectors by column,
    // lanes by vertical frequency.
    __m256i x[4];
    Idct4(WidenLo(c01), WidenHi(c01), WidenLo(c23), WidenHi(c23), x);
    Transpose4x4x32(x);
    __m256i y[4];
    Idct4(x[0], x[1], x[2], x[3], y);
    const __m256i round = _mm256_set1_epi32(32);
    for (int i = 0; i < 4; i++) {
        y[i] = _mm256_srai_epi32(_mm256_add_epi32(y[i], round), 6);
    }
    AddRows8(fdec, y[0], y[1]);
    AddRows8(fdec + 2 * kFdecStride, y[2], y[3]);
}

DODADA_AVX2 inline void AddIdct8x8(uint8_t *fdec, const int16_t (*dct)[16])
{
    AddIdct4x4Pair(fdec, dct[0], dct[1]);
    AddIdct4x4Pair(fdec + 4 * kFdecStride, dct[2], dct[3]);
}

}  // namespace

DODADA_AVX2 void vlenc_sub8x8_dct_avx2(int16_t dct[4][16], const uint8_t *fenc, const uint8_t *fdec)
{
    SubDct8x8(dct, fenc, fdec);
}

DODADA_AVX2 void vlenc_sub16x16_dct_avx2(int16_t dct[16][16], const uint8_t *fenc, const uint8_t *fdec)
{
    SubDct16x4(dct, fenc, fdec, 0);
    SubDct16x4(dct, fenc, fdec, 1);
    SubDct16x4(dct, fenc, fdec, 2);
    SubDct16x4(dct, fenc, fdec, 3);
}

DODADA_AVX2 void vlenc_add8x8_idct_avx2(uint8_t *fdec, int16_t dct[4][16])
{
    AddIdct8x8(fdec, dct);
}

DODADA_AVX2 void vlenc_add16x16_idct_avx2(uint8_t *fdec, int16_t dct[16][16])
{
    AddIdct8x8(fdec, &dct[0]);
    AddIdct8x8(fdec + 8, &dct[4]);
    AddIdct8x8(fdec + 8 * kFdecStride, &dct[8]);
    AddIdct8x8(fdec + 8 * kFdecStride + 8, &dct[12]);
}

}  // namespace dodada::h264

#endif
