// SSE2 chroma interpolation (see dec_mc_sse2.h): the four weighted samples
// of each output in 16-bit lanes, (sum + 32) >> 6.
#include "h264/decoder/x86/dec_mc_sse2.h"

#if DODADA_H264_HAVE_SSE2

#include <emmintrin.h>

#include <cstring>

namespace dodada::h264dec {
namespace {

// W samples (W <= 8) from p into the low 16-bit lanes.
template <int W>
inline __m128i LoadWidened(const uint8_t *p)
{
    uint64_t v = 0;
    std::memcpy(&v, p, W);
    return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(v)), _mm_setzero_si128());
}

template <int W>
inline void StoreNarrowed(uint8_t *p, __m128i v)
{
    const uint64_t bytes = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(v, v)));
    std::memcpy(p, &bytes, W);
}

template <int W>
void ChromaMcSse2(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t stride, int32_t height, int32_t fx,
                  int32_t fy)
{
    const __m128i w00 = _mm_set1_epi16(static_cast<int16_t>((8 - fx) * (8 - fy)));
    const __m128i w10 = _mm_set1_epi16(static_cast<int16_t>(fx * (8 - fy)));
    const __m128i w01 = _mm_set1_epi16(static_cast<int16_t>((8 - fx) * fy));
    const __m128i w11 = _mm_set1_epi16(static_cast<int16_t>(fx * fy));
    const __m128i round = _mm_set1_epi16(32);
    __m128i top0 = LoadWidened<W>(src);
    __m128i top1 = LoadWidened<W>(src + 1);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *next = src + (y + 1) * stride;
        const __m128i bot0 = LoadWidened<W>(next);
        const __m128i bot1 = LoadWidened<W>(next + 1);
        __m128i v = _mm_add_epi16(_mm_mullo_epi16(top0, w00), _mm_mullo_epi16(top1, w10));
        v = _mm_add_epi16(v, _mm_add_epi16(_mm_mullo_epi16(bot0, w01), _mm_mullo_epi16(bot1, w11)));
        StoreNarrowed<W>(dst + y * dstStride, _mm_srli_epi16(_mm_add_epi16(v, round), 6));
        top0 = bot0;
        top1 = bot1;
    }
}

}  // namespace

void vldec_chroma_mc8_sse2(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t height,
                           int32_t fx, int32_t fy)
{
    ChromaMcSse2<8>(dst, dstStride, src, srcStride, height, fx, fy);
}

void vldec_chroma_mc4_sse2(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t height,
                           int32_t fx, int32_t fy)
{
    ChromaMcSse2<4>(dst, dstStride, src, srcStride, height, fx, fy);
}

void vldec_chroma_mc2_sse2(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t height,
                           int32_t fx, int32_t fy)
{
    ChromaMcSse2<2>(dst, dstStride, src, srcStride, height, fx, fy);
}

}  // namespace dodada::h264dec

#endif
