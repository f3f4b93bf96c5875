// Vector inverse transforms of the decoder (see dec_idct_x86.h).
//
// DC only: every sample gains (dc + 32) >> 6, a value in -512..511; adding
// its positive part and subtracting its negative part with unsigned byte
// saturation clips as the portable form does, and a part above 255
// saturates the same way as 255.
//
// The 4x4 add works in 16-bit lanes when every coefficient lies in
// -2048..2047: each pass grows a value at most 3.5 times (plus the floor
// of the halvings), so the results and the rounding stay within 25 100;
// other blocks take the 32-bit form.
//
// The 8x8 add works in 32 bits as the portable form does, so no
// intermediate wraps; the results saturate to 16 bits before the addition
// of the prediction, which changes no clipped sample (a result beyond the
// 16-bit range clips to 0 or 255 either way).
#include "h264/decoder/x86/dec_idct_x86.h"

#if DODADA_H264_HAVE_SSE2

#include <emmintrin.h>
#include <immintrin.h>

#include "h264/common/x86/dct_sse2.h"
#include "h264/common/x86/dct_sse2_butterflies.h"
#include "h264/common/x86/sse2_memory.h"

#define DODADA_AVX2 __attribute__((target("avx2")))

namespace dodada::h264dec {
namespace {

using namespace h264::dct_sse2;
using namespace h264::sse2_memory;

constexpr int kRow = 32;  // the reconstruction scratch's row pitch

struct DcParts {
    __m128i add;
    __m128i sub;
};

inline DcParts SplitDc(int16_t dc)
{
    const int32_t v = (int32_t{dc} + 32) >> 6;
    const int32_t add = v > 255 ? 255 : (v < 0 ? 0 : v);
    const int32_t sub = -v > 255 ? 255 : (-v < 0 ? 0 : -v);
    return {_mm_set1_epi8(static_cast<char>(add)), _mm_set1_epi8(static_cast<char>(sub))};
}

inline __m128i ApplyDc(__m128i pix, const DcParts &d)
{
    return _mm_subs_epu8(_mm_adds_epu8(pix, d.add), d.sub);
}

// Two rows of four results (16-bit lanes 0..3 of a and b) added to two
// prediction rows, saturating to 0..255.
inline void AddRows4(uint8_t *dst, __m128i a, __m128i b)
{
    const __m128i pred = _mm_unpacklo_epi8(_mm_unpacklo_epi32(Load32(dst), Load32(dst + kRow)), _mm_setzero_si128());
    const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), pred);
    const __m128i out = _mm_packus_epi16(sum, sum);
    Store32(dst, out);
    Store32(dst + kRow, _mm_srli_si128(out, 4));
}

// The eight-point butterfly of one pass across eight registers (lanes are
// independent lines), as the portable pass.
DODADA_AVX2 inline __m256i Sra1(__m256i v)
{
    return _mm256_srai_epi32(v, 1);
}

DODADA_AVX2 inline __m256i Sra2(__m256i v)
{
    return _mm256_srai_epi32(v, 2);
}

DODADA_AVX2 inline void Idct8Pass(const __m256i d[8], __m256i g[8])
{
    const __m256i e0 = _mm256_add_epi32(d[0], d[4]);
    const __m256i e1 = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(d[5], d[3]), d[7]), Sra1(d[7]));
    const __m256i e2 = _mm256_sub_epi32(d[0], d[4]);
    const __m256i e3 = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(d[1], d[7]), d[3]), Sra1(d[3]));
    const __m256i e4 = _mm256_sub_epi32(Sra1(d[2]), d[6]);
    const __m256i e5 = _mm256_add_epi32(_mm256_add_epi32(_mm256_sub_epi32(d[7], d[1]), d[5]), Sra1(d[5]));
    const __m256i e6 = _mm256_add_epi32(d[2], Sra1(d[6]));
    const __m256i e7 = _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(d[3], d[5]), d[1]), Sra1(d[1]));
    const __m256i f0 = _mm256_add_epi32(e0, e6);
    const __m256i f1 = _mm256_add_epi32(e1, Sra2(e7));
    const __m256i f2 = _mm256_add_epi32(e2, e4);
    const __m256i f3 = _mm256_add_epi32(e3, Sra2(e5));
    const __m256i f4 = _mm256_sub_epi32(e2, e4);
    const __m256i f5 = _mm256_sub_epi32(Sra2(e3), e5);
    const __m256i f6 = _mm256_sub_epi32(e0, e6);
    const __m256i f7 = _mm256_sub_epi32(e7, Sra2(e1));
    g[0] = _mm256_add_epi32(f0, f7);
    g[1] = _mm256_add_epi32(f2, f5);
    g[2] = _mm256_add_epi32(f4, f3);
    g[3] = _mm256_add_epi32(f6, f1);
    g[4] = _mm256_sub_epi32(f6, f1);
    g[5] = _mm256_sub_epi32(f4, f3);
    g[6] = _mm256_sub_epi32(f2, f5);
    g[7] = _mm256_sub_epi32(f0, f7);
}

// Transposes eight registers of eight 32-bit lanes in place.
DODADA_AVX2 inline void Transpose8x8x32(__m256i r[8])
{
    __m256i a[8];
    for (int i = 0; i < 4; ++i) {
        a[2 * i] = _mm256_unpacklo_epi32(r[2 * i], r[2 * i + 1]);
        a[2 * i + 1] = _mm256_unpackhi_epi32(r[2 * i], r[2 * i + 1]);
    }
    __m256i b[8];
    for (int i = 0; i < 2; ++i) {
        b[4 * i] = _mm256_unpacklo_epi64(a[4 * i], a[4 * i + 2]);
        b[4 * i + 1] = _mm256_unpackhi_epi64(a[4 * i], a[4 * i + 2]);
        b[4 * i + 2] = _mm256_unpacklo_epi64(a[4 * i + 1], a[4 * i + 3]);
        b[4 * i + 3] = _mm256_unpackhi_epi64(a[4 * i + 1], a[4 * i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm256_permute2x128_si256(b[i], b[4 + i], 0x20);
        r[4 + i] = _mm256_permute2x128_si256(b[i], b[4 + i], 0x31);
    }
}

}  // namespace

void vldec_idct4x4_add_sse2(uint8_t *dst, int16_t *coef)
{
    const __m128i c01 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(coef));
    const __m128i c23 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(coef + 8));
    // Every coefficient in -2048..2047: (c + 2048) below 4096 as unsigned.
    const __m128i bias = _mm_set1_epi16(2048);
    const __m128i high = _mm_or_si128(_mm_srli_epi16(_mm_add_epi16(c01, bias), 12),
                                      _mm_srli_epi16(_mm_add_epi16(c23, bias), 12));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xffff) {
        dodada::h264::vlenc_add4x4_idct_sse2(dst, coef);
        return;
    }
    // Horizontal pass: one vector per horizontal frequency, lanes by
    // vertical frequency; results by column.
    __m128i x[4];
    Idct4<Lanes16>(c01, _mm_srli_si128(c01, 8), c23, _mm_srli_si128(c23, 8), x);
    // Transpose: u01 = [vertical frequency 0 | 1], u23 = [2 | 3], lanes by
    // column.
    const __m128i x01 = _mm_unpacklo_epi16(x[0], x[1]);
    const __m128i x23 = _mm_unpacklo_epi16(x[2], x[3]);
    const __m128i u01 = _mm_unpacklo_epi32(x01, x23);
    const __m128i u23 = _mm_unpackhi_epi32(x01, x23);
    __m128i y[4];  // rows, lanes by column
    Idct4<Lanes16>(u01, _mm_srli_si128(u01, 8), u23, _mm_srli_si128(u23, 8), y);
    const __m128i round = _mm_set1_epi16(32);
    for (int r = 0; r < 4; ++r) {
        y[r] = _mm_srai_epi16(_mm_add_epi16(y[r], round), 6);
    }
    AddRows4(dst, y[0], y[1]);
    AddRows4(dst + 2 * kRow, y[2], y[3]);
}

void vldec_add_dc4x4_sse2(uint8_t *dst, int16_t dc)
{
    const DcParts d = SplitDc(dc);
    for (int y = 0; y < 4; ++y) {
        uint8_t *row = dst + kRow * y;
        Store32(row, ApplyDc(Load32(row), d));
    }
}

void vldec_add_dc8x8_sse2(uint8_t *dst, int16_t dc)
{
    const DcParts d = SplitDc(dc);
    for (int y = 0; y < 8; ++y) {
        uint8_t *row = dst + kRow * y;
        Store64(row, ApplyDc(Load64(row), d));
    }
}

DODADA_AVX2 void vldec_idct8x8_add_avx2(uint8_t *dst, int16_t *coef)
{
    // d[u]: horizontal frequency u, lanes by vertical frequency; the
    // rounding term rides on the DC coefficient.
    __m256i d[8];
    for (int u = 0; u < 8; ++u) {
        d[u] = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(coef + 8 * u)));
    }
    d[0] = _mm256_add_epi32(d[0], _mm256_setr_epi32(32, 0, 0, 0, 0, 0, 0, 0));
    __m256i x[8];  // column x, lanes by vertical frequency
    Idct8Pass(d, x);
    Transpose8x8x32(x);  // now vertical frequency v, lanes by column
    __m256i y[8];        // row y, lanes by column
    Idct8Pass(x, y);
    for (int r = 0; r < 8; r += 2) {
        const __m256i res = _mm256_permute4x64_epi64(
            _mm256_packs_epi32(_mm256_srai_epi32(y[r], 6), _mm256_srai_epi32(y[r + 1], 6)), 0xd8);
        const __m128i pred = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(dst + kRow * r)),
                                                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(dst + kRow * (r + 1))));
        const __m256i sum = _mm256_adds_epi16(res, _mm256_cvtepu8_epi16(pred));
        const __m256i out = _mm256_packus_epi16(sum, sum);  // row r in the low lane, row r + 1 in the high
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + kRow * r), _mm256_castsi256_si128(out));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + kRow * (r + 1)), _mm256_extracti128_si256(out, 1));
    }
}

}  // namespace dodada::h264dec

#endif
