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

}  // namespace vme_engine
