#include "video_engine/common/byte_lanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vme_engine {

void TakeEvenOrOddBytes(const uint8_t *in, uint8_t *out, uint32_t count, uint32_t phase)
{
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; i + 16 <= count; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 * i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 * i + 16));
        if (phase != 0) {
            a = _mm_srli_epi16(a, 8);
            b = _mm_srli_epi16(b, 8);
        } else {
            a = _mm_and_si128(a, low);
            b = _mm_and_si128(b, low);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < count; ++i) {
        out[i] = in[2 * i + phase];
    }
}

void TakeTwoOfFour(const uint8_t *in, uint8_t *first, uint8_t *second, uint32_t count, uint32_t a, uint32_t b)
{
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi32(0xFF);
    for (; i + 8 <= count; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 4 * i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 4 * i + 16));
        // Move byte k of each 32-bit group down to bit 0 and keep it.
        auto lane = [&](uint32_t k) {
            const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(8 * k));
            const __m128i p = _mm_and_si128(_mm_srl_epi32(x, shift), low);
            const __m128i q = _mm_and_si128(_mm_srl_epi32(y, shift), low);
            const __m128i words = _mm_packs_epi32(p, q);
            return _mm_packus_epi16(words, words);
        };
        _mm_storel_epi64(reinterpret_cast<__m128i *>(first + i), lane(a));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(second + i), lane(b));
    }
#endif
    for (; i < count; ++i) {
        first[i] = in[4 * i + a];
        second[i] = in[4 * i + b];
    }
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

// 32 outputs a step: maddubs by ones sums the horizontal pairs of each row
// into 16-bit lanes; the pack works per 128-bit lane, so a permute puts the
// two halves back in order. All 64 input bytes of a step are loaded before
// its 32 outputs are stored, so out may be top.
__attribute__((target("avx2"))) uint32_t HalveRowPairAvx2(const uint8_t *top, const uint8_t *bottom, uint8_t *out,
                                                          uint32_t count)
{
    const __m256i ones = _mm256_set1_epi8(1);
    uint32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(top + 2 * i));
        const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(top + 2 * i + 32));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bottom + 2 * i));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bottom + 2 * i + 32));
        const __m256i s0 = _mm256_add_epi16(_mm256_maddubs_epi16(t0, ones), _mm256_maddubs_epi16(b0, ones));
        const __m256i s1 = _mm256_add_epi16(_mm256_maddubs_epi16(t1, ones), _mm256_maddubs_epi16(b1, ones));
        const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(s0, 2), _mm256_srli_epi16(s1, 2));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i),
                            _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return i;
}

// 32 outputs a step: the bytes of each 128-bit lane reversed by a shuffle,
// then the two lanes exchanged.
__attribute__((target("avx2"))) uint32_t ReverseBytesAvx2(const uint8_t *in, uint8_t *out, uint32_t count)
{
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11,
                                             10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    uint32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + count - 32 - i));
        const __m256i lanes = _mm256_shuffle_epi8(x, reverse);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_permute2x128_si256(lanes, lanes, 0x01));
    }
    return i;
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

}  // namespace
#endif

void ReverseBytes(const uint8_t *in, uint8_t *out, uint32_t count)
{
    uint32_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (HasAvx2()) {
        i = ReverseBytesAvx2(in, out, count);
    }
#endif
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + count - 16 - i));
        x = _mm_shuffle_epi32(x, _MM_SHUFFLE(0, 1, 2, 3));
        x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
        x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
        x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), x);
    }
#endif
    for (; i < count; ++i) {
        out[i] = in[count - 1 - i];
    }
}

void HalveRowPair(const uint8_t *top, const uint8_t *bottom, uint8_t *out, uint32_t count)
{
    uint32_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (HasAvx2()) {
        i = HalveRowPairAvx2(top, bottom, out, count);
    }
#endif
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; i + 16 <= count; i += 16) {
        __m128i quarters[2];
        for (uint32_t half = 0; half < 2; ++half) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(top + 2 * i + 16 * half));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bottom + 2 * i + 16 * half));
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a, low), _mm_srli_epi16(a, 8)),
                                              _mm_add_epi16(_mm_and_si128(b, low), _mm_srli_epi16(b, 8)));
            quarters[half] = _mm_srli_epi16(sum, 2);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(quarters[0], quarters[1]));
    }
#endif
    for (; i < count; ++i) {
        out[i] = static_cast<uint8_t>((top[2 * i] + top[2 * i + 1] + bottom[2 * i] + bottom[2 * i + 1]) >> 2);
    }
}

void DoubleRowPairInterior(const uint8_t *above, const uint8_t *row, uint8_t *even, uint8_t *odd, uint32_t count)
{
    uint32_t x = 1;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 8 <= count; x += 8) {
        const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(above + x - 1)), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(above + x)), zero);
        const __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + x - 1)), zero);
        const __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + x)), zero);
        const __m128i left = _mm_srli_epi16(_mm_add_epi16(c, d), 1);
        const __m128i centre = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, d)), 2);
        const __m128i vertical = _mm_srli_epi16(_mm_add_epi16(b, d), 1);
        // Interleave the 16-bit lanes as (first, second) byte pairs.
        const __m128i oddPairs = _mm_or_si128(left, _mm_slli_epi16(d, 8));
        const __m128i evenPairs = _mm_or_si128(centre, _mm_slli_epi16(vertical, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(odd + 2 * x), oddPairs);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(even + 2 * x), evenPairs);
    }
#endif
    for (; x < count; ++x) {
        odd[2 * x] = static_cast<uint8_t>((row[x - 1] + row[x]) >> 1);
        odd[2 * x + 1] = row[x];
        even[2 * x] = static_cast<uint8_t>((above[x - 1] + above[x] + row[x - 1] + row[x]) >> 2);
        even[2 * x + 1] = static_cast<uint8_t>((above[x] + row[x]) >> 1);
    }
}

}  // namespace vme_engine
