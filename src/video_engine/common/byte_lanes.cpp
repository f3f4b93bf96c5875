#include "video_engine/common/byte_lanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

void ReverseBytes(const uint8_t *in, uint8_t *out, uint32_t count)
{
    uint32_t i = 0;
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
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; i + 8 <= count; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(top + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bottom + 2 * i));
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a, low), _mm_srli_epi16(a, 8)),
                                          _mm_add_epi16(_mm_and_si128(b, low), _mm_srli_epi16(b, 8)));
        const __m128i quarter = _mm_srli_epi16(sum, 2);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(quarter, quarter));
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
