// AVX2 chroma interpolation (see dec_mc_avx2.h): the SSE2 form's blends,
// (8 - fx) s0 + fx s1 along each row, then (8 - fy) h0 + fy h1 + 32 >> 6
// down (at most 16 352: exact in 16-bit lanes), with rows y and y + 1 in
// the two lanes of one register. Each row is blended along once: the
// lower row of a pair comes from the upper lane of the last pair and the
// lower lane of the next one; the blocks of 8 and 4 rows (those of 16
// sample wide partitions) unrolled, other heights left to the SSE2 form.
#include "h264/decoder/x86/dec_mc_avx2.h"

#if DODADA_H264_HAVE_SSE2

#include <immintrin.h>

#include <cstring>

#include "h264/common/x86/sse2_memory.h"
#include "h264/decoder/x86/dec_mc_sse2.h"

#define DODADA_AVX2 __attribute__((target("avx2")))

namespace dodada::h264dec {
namespace {

// The horizontal blends of the eight samples of rows a (low lane) and b
// (high lane).
DODADA_AVX2 inline __m256i ChromaBlendRowPair(const uint8_t *a, const uint8_t *b, __m256i w0, __m256i w1)
{
    using h264::sse2_memory::Load64;
    const __m128i left = _mm_unpacklo_epi64(Load64(a), Load64(b));
    const __m128i right = _mm_unpacklo_epi64(Load64(a + 1), Load64(b + 1));
    return _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(left), w0),
                            _mm256_mullo_epi16(_mm256_cvtepu8_epi16(right), w1));
}

// The blend of a block of Height rows (even), unrolled.
template <int Height>
DODADA_AVX2 inline void ChromaMc8Rows(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                                      int32_t fx, int32_t fy)
{
    using h264::sse2_memory::Store64;
    const __m256i wx0 = _mm256_set1_epi16(static_cast<int16_t>(8 - fx));
    const __m256i wx1 = _mm256_set1_epi16(static_cast<int16_t>(fx));
    const __m256i wy0 = _mm256_set1_epi16(static_cast<int16_t>(8 - fy));
    const __m256i wy1 = _mm256_set1_epi16(static_cast<int16_t>(fy));
    const __m256i round = _mm256_set1_epi16(32);
    __m256i upper = ChromaBlendRowPair(src, src + srcStride, wx0, wx1);  // rows y, y + 1
    for (int32_t y = 0; y < Height; y += 2) {
        // Rows y + 2 and y + 3; the last pair needs row y + 2 (= Height)
        // alone, and reads no row below it.
        const uint8_t *third = src + (y + 2) * srcStride;
        const __m256i next = ChromaBlendRowPair(third, y + 3 <= Height ? third + srcStride : third, wx0, wx1);
        const __m256i lower = _mm256_permute2x128_si256(upper, next, 0x21);  // rows y + 1, y + 2
        const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(upper, wy0), _mm256_mullo_epi16(lower, wy1));
        const __m256i out = _mm256_srli_epi16(_mm256_add_epi16(v, round), 6);
        const __m256i bytes = _mm256_packus_epi16(out, out);  // each lane's row in its low 8 bytes
        Store64(dst + y * dstStride, _mm256_castsi256_si128(bytes));
        Store64(dst + (y + 1) * dstStride, _mm256_extracti128_si256(bytes, 1));
        upper = next;
    }
}

template <int Height>
inline void CopyChromaRows8(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride)
{
    for (int32_t y = 0; y < Height; ++y) {
        std::memcpy(dst + y * dstStride, src + y * srcStride, 8);
    }
}

}  // namespace

DODADA_AVX2 void vldec_chroma_mc8_avx2(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                                       int32_t height, int32_t fx, int32_t fy)
{
    // The heights of 16-sample wide partitions; others go to the SSE2 form.
    const bool copy = (fx | fy) == 0;  // weight 64 on the sample itself: (64 s + 32) >> 6 is s
    if (height == 8) {
        if (copy) {
            CopyChromaRows8<8>(dst, dstStride, src, srcStride);
        } else {
            ChromaMc8Rows<8>(dst, dstStride, src, srcStride, fx, fy);
        }
    } else if (height == 4) {
        if (copy) {
            CopyChromaRows8<4>(dst, dstStride, src, srcStride);
        } else {
            ChromaMc8Rows<4>(dst, dstStride, src, srcStride, fx, fy);
        }
    } else {
        vldec_chroma_mc8_sse2(dst, dstStride, src, srcStride, height, fx, fy);
    }
}

}  // namespace dodada::h264dec

#endif
