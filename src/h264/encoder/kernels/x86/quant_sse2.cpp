// SSE2 quantisation kernels (see quant_sse2.h).
#include "h264/encoder/kernels/x86/quant_sse2.h"

#if DODADA_H264_HAVE_SSE2

#include "h264/encoder/kernels/quant.h"
#include "h264/common/x86/sse2_memory.h"

#include <emmintrin.h>

namespace dodada::h264 {
namespace {

using namespace sse2_memory;

// Eight coefficients: sign(c) * (((|c| + bias) * mf) >> 16) with the
// product taken modulo 2^32 as the portable form does (|c| + bias may carry
// into bit 16; the carry adds mf to the high half). c <= 0 counts as
// negative, so that (bias - c) enters for zero as well.
inline __m128i Quant8(__m128i c, __m128i mf, __m128i bias)
{
    const __m128i sign = _mm_cmpgt_epi16(_mm_set1_epi16(1), c);  // c <= 0
    const __m128i mag = _mm_sub_epi16(_mm_xor_si128(c, sign), sign);
    const __m128i sum = _mm_add_epi16(mag, bias);
    const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(bias, flip), _mm_xor_si128(sum, flip));
    const __m128i level = _mm_add_epi16(_mm_mulhi_epu16(sum, mf), _mm_and_si128(carry, mf));
    return _mm_sub_epi16(_mm_xor_si128(level, sign), sign);
}

inline int AnyNonZero(__m128i orred)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi16(orred, _mm_setzero_si128())) != 0xFFFF ? 1 : 0;
}

int QuantTables(int16_t *dct, const uint16_t *mf, const uint16_t *bias, int n)
{
    __m128i nz = _mm_setzero_si128();
    for (int i = 0; i < n; i += 8) {
        const __m128i level = Quant8(Load128(dct + i), Load128(mf + i), Load128(bias + i));
        Store128(dct + i, level);
        nz = _mm_or_si128(nz, level);
    }
    return AnyNonZero(nz);
}

// Rescales eight coefficients by their 16-bit level scales m: 32-bit
// products, then a rounding right shift or a left shift, then the low 16
// bits.
inline __m128i Rescale8(__m128i c, __m128i m, int shift, bool round)
{
    const __m128i lo = _mm_mullo_epi16(c, m);
    const __m128i hi = _mm_mulhi_epi16(c, m);
    __m128i p0 = _mm_unpacklo_epi16(lo, hi);
    __m128i p1 = _mm_unpackhi_epi16(lo, hi);
    if (shift >= 0) {
        const __m128i count = _mm_cvtsi32_si128(shift);
        p0 = _mm_sll_epi32(p0, count);
        p1 = _mm_sll_epi32(p1, count);
    } else {
        const __m128i count = _mm_cvtsi32_si128(-shift);
        if (round) {
            const __m128i r = _mm_set1_epi32(1 << (-shift - 1));
            p0 = _mm_add_epi32(p0, r);
            p1 = _mm_add_epi32(p1, r);
        }
        p0 = _mm_sra_epi32(p0, count);
        p1 = _mm_sra_epi32(p1, count);
    }
    p0 = _mm_srai_epi32(_mm_slli_epi32(p0, 16), 16);
    p1 = _mm_srai_epi32(_mm_slli_epi32(p1, 16), 16);
    return _mm_packs_epi32(p0, p1);
}

// Eight 32-bit table values as 16-bit lanes.
inline __m128i TableRow8(const int *m)
{
    return _mm_packs_epi32(Load128(m), Load128(m + 4));
}

// Position masks of 16 levels: bit i of *nonZero when level i is not zero,
// of *big when its magnitude is above 1.
inline void LevelMasks16(const int16_t *level, unsigned *nonZero, unsigned *big)
{
    const __m128i a = Load128(level);
    const __m128i b = Load128(level + 8);
    const __m128i zero = _mm_setzero_si128();
    const unsigned zeros =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero))));
    // |l| > 1 exactly when l + 1, read unsigned, is above 2 (32767 + 1 wraps
    // to 0x8000, still above 2).
    const __m128i one = _mm_set1_epi16(1);
    const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    const __m128i limit = _mm_xor_si128(_mm_set1_epi16(2), flip);
    const __m128i ga = _mm_cmpgt_epi16(_mm_xor_si128(_mm_add_epi16(a, one), flip), limit);
    const __m128i gb = _mm_cmpgt_epi16(_mm_xor_si128(_mm_add_epi16(b, one), flip), limit);
    *nonZero = ~zeros & 0xFFFFU;
    *big = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ga, gb)));
}

// Walks the non-zero positions from the start; prev is the position before
// the first one that counts.
inline int ScoreMask(unsigned mask, int prev, const uint8_t *table)
{
    int score = 0;
    while (mask != 0) {
        const int i = __builtin_ctz(mask);
        score += table[i - prev - 1];
        prev = i;
        mask &= mask - 1;
    }
    return score;
}

}  // namespace

int vlenc_quant_4x4_sse2(int16_t dct[16], const uint16_t mf[16], const uint16_t bias[16])
{
    return QuantTables(dct, mf, bias, 16);
}

int vlenc_quant_8x8_sse2(int16_t dct[64], const uint16_t mf[64], const uint16_t bias[64])
{
    return QuantTables(dct, mf, bias, 64);
}

int vlenc_quant_4x4x4_sse2(int16_t dct[4][16], const uint16_t mf[16], const uint16_t bias[16])
{
    const __m128i mf0 = Load128(mf);
    const __m128i mf1 = Load128(mf + 8);
    const __m128i b0 = Load128(bias);
    const __m128i b1 = Load128(bias + 8);
    int mask = 0;
    for (int k = 0; k < 4; k++) {
        const __m128i l0 = Quant8(Load128(dct[k]), mf0, b0);
        const __m128i l1 = Quant8(Load128(dct[k] + 8), mf1, b1);
        Store128(dct[k], l0);
        Store128(dct[k] + 8, l1);
        mask |= AnyNonZero(_mm_or_si128(l0, l1)) << k;
    }
    return mask;
}

int vlenc_quant_4x4_dc_sse2(int16_t dct[16], int mf, int bias)
{
    const __m128i m = _mm_set1_epi16(static_cast<int16_t>(mf));
    const __m128i b = _mm_set1_epi16(static_cast<int16_t>(bias));
    const __m128i l0 = Quant8(Load128(dct), m, b);
    const __m128i l1 = Quant8(Load128(dct + 8), m, b);
    Store128(dct, l0);
    Store128(dct + 8, l1);
    return AnyNonZero(_mm_or_si128(l0, l1));
}

int vlenc_quant_2x2_dc_sse2(int16_t dct[4], int mf, int bias)
{
    const __m128i m = _mm_set1_epi16(static_cast<int16_t>(mf));
    const __m128i b = _mm_set1_epi16(static_cast<int16_t>(bias));
    const __m128i level = Quant8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(dct)), m, b);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dct), level);
    // The upper four lanes quantised zeros; only the low four count.
    return AnyNonZero(_mm_unpacklo_epi64(level, _mm_setzero_si128()));
}

void vlenc_dequant_4x4_sse2(int16_t dct[16], const int dequant[6][16], int qp)
{
    const int s = (qp * 43) >> 8;  // qp / 6 for qp 0..51
    const int *m = dequant[qp - 6 * s];
    for (int i = 0; i < 16; i += 8) {
        Store128(dct + i, Rescale8(Load128(dct + i), TableRow8(m + i), s - 4, true));
    }
}

void vlenc_dequant_8x8_sse2(int16_t dct[64], const int dequant[6][64], int qp)
{
    const int s = (qp * 43) >> 8;
    const int *m = dequant[qp - 6 * s];
    for (int i = 0; i < 64; i += 8) {
        Store128(dct + i, Rescale8(Load128(dct + i), TableRow8(m + i), s - 6, true));
    }
}

void vlenc_dequant_4x4_dc_sse2(int16_t dct[16], const int dequant[6][16], int qp)
{
    const int s = (qp * 43) >> 8;
    const __m128i m = _mm_set1_epi16(static_cast<int16_t>(dequant[qp - 6 * s][0]));
    Store128(dct, Rescale8(Load128(dct), m, s - 6, true));
    Store128(dct + 8, Rescale8(Load128(dct + 8), m, s - 6, true));
}

int vlenc_decimate_score15_sse2_table(const int16_t *level, const uint8_t *table)
{
    // Position 0 lies outside the scored range whatever it holds: its bits
    // are cleared and the first run counts from position 1.
    unsigned nonZero = 0;
    unsigned big = 0;
    LevelMasks16(level, &nonZero, &big);
    nonZero &= ~1U;
    big &= ~1U;
    if (nonZero == 0) {
        return 0;
    }
    if (big != 0) {
        return 9;
    }
    return ScoreMask(nonZero, 0, table);
}

int vlenc_decimate_score16_sse2_table(const int16_t *level, const uint8_t *table)
{
    unsigned nonZero = 0;
    unsigned big = 0;
    LevelMasks16(level, &nonZero, &big);
    if (nonZero == 0) {
        return 0;
    }
    if (big != 0) {
        return 9;
    }
    return ScoreMask(nonZero, -1, table);
}

int vlenc_decimate_score15_sse2(const int16_t *level)
{
    return vlenc_decimate_score15_sse2_table(level, decimate_table4);
}

int vlenc_decimate_score16_sse2(const int16_t *level)
{
    return vlenc_decimate_score16_sse2_table(level, decimate_table4);
}

}  // namespace dodada::h264

#endif
