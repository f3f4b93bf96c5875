// AVX2 quantisation kernel (see quant_avx2.h).
#include "h264/encoder/kernels/x86/quant_avx2.h"

#if DODADA_H264_HAVE_SSE2

#include <immintrin.h>

#define DODADA_AVX2 __attribute__((target("avx2")))

namespace dodada::h264 {
namespace {

// Sixteen coefficients: sign(c) * (((|c| + bias) * mf) >> 16) with the
// product modulo 2^32 (a carry of |c| + bias into bit 16 adds mf to the
// high half); c <= 0 counts as negative, as in the SSE2 and portable forms.
DODADA_AVX2 inline __m256i Quant16(__m256i c, __m256i mf, __m256i bias)
{
    const __m256i sign = _mm256_cmpgt_epi16(_mm256_set1_epi16(1), c);  // c <= 0
    const __m256i mag = _mm256_sub_epi16(_mm256_xor_si256(c, sign), sign);
    const __m256i sum = _mm256_add_epi16(mag, bias);
    const __m256i flip = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    const __m256i carry = _mm256_cmpgt_epi16(_mm256_xor_si256(bias, flip), _mm256_xor_si256(sum, flip));
    const __m256i level = _mm256_add_epi16(_mm256_mulhi_epu16(sum, mf), _mm256_and_si256(carry, mf));
    return _mm256_sub_epi16(_mm256_xor_si256(level, sign), sign);
}

}  // namespace

DODADA_AVX2 int vlenc_quant_4x4x4_avx2(int16_t dct[4][16], const uint16_t mf[16], const uint16_t bias[16])
{
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mf));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bias));
    __m256i level[4];
    for (int k = 0; k < 4; k++) {
        // Two 16-byte loads: the coefficients were just stored 16 bytes at a
        // time by the SSE2 transforms, and a 32-byte load across two such
        // stores waits for both to leave the store buffer.
        const auto *half = reinterpret_cast<const __m128i *>(dct[k]);
        const __m256i c = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(half)),
                                                  _mm_loadu_si128(half + 1), 1);
        level[k] = Quant16(c, m, b);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dct[k]), level[k]);
    }
    // One byte per block (the words' zero tests packed twice), then bit k
    // of the result for block k.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i z01 = _mm256_packs_epi16(_mm256_cmpeq_epi16(level[0], zero), _mm256_cmpeq_epi16(level[1], zero));
    const __m256i z23 = _mm256_packs_epi16(_mm256_cmpeq_epi16(level[2], zero), _mm256_cmpeq_epi16(level[3], zero));
    const auto lanes01 = static_cast<uint32_t>(_mm256_movemask_epi8(z01));
    const auto lanes23 = static_cast<uint32_t>(_mm256_movemask_epi8(z23));
    // In-lane packs: bytes 0..7 of each 128-bit lane from the first
    // argument (block 0 or 2), 8..15 from the second (block 1 or 3).
    int mask = 0;
    mask |= (lanes01 & 0x00FF00FFu) != 0x00FF00FFu ? 1 : 0;
    mask |= (lanes01 & 0xFF00FF00u) != 0xFF00FF00u ? 2 : 0;
    mask |= (lanes23 & 0x00FF00FFu) != 0x00FF00FFu ? 4 : 0;
    mask |= (lanes23 & 0xFF00FF00u) != 0xFF00FF00u ? 8 : 0;
    return mask;
}

}  // namespace dodada::h264

#endif
