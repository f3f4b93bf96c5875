// x86-64 half-sample interpolation of block areas (see hpel_mc_x86.h).
//
// Every output is the portable form's: the 6-tap sums of 8-bit samples fit
// 16-bit lanes (-2550 .. 10710), the centre plane's second pass works on
// those sums in 32-bit lanes, and the final clip to 0..255 is the
// saturating pack. A row of W columns is done in chunks of the vector width
// from the left, the last chunk ending at the row's end (it may repeat
// columns of the one before, writing the same bytes again), so no chunk
// reads a column the portable form does not read. The AVX2 horizontal form
// ends a row whose last columns are eight or fewer with an eight-column
// chunk.
#include "h264/encoder/kernels/x86/hpel_mc_x86.h"

#if DODADA_H264_HAVE_SSE2

#include "h264/encoder/kernels/mc.h"

#include <immintrin.h>


#define DODADA_AVX2 __attribute__((target("avx2")))

namespace dodada::h264 {
namespace {

// The chunks of n columns covering [0, width) (width >= n): start at 0,
// then the next chunk, the last one ending at width.
//   for (int x = 0;; x = NextChunk(x, n, width)) { ...; if (x + n >= width) break; }
inline int NextChunk(int x, int n, int width)
{
    return x + 2 * n <= width ? x + n : width - n;
}

// Strips of at most kStrip columns (the centre plane's row of vertical sums
// is kept per strip); a narrow last strip moves left to min columns.
constexpr int kStrip = 64;

inline int StripStart(int x0, int width, int min)
{
    return width - x0 < min ? width - min : x0;
}

inline int StripWidth(int start, int width)
{
    return width - start < kStrip ? width - start : kStrip;
}

// ---- SSE2, eight columns -------------------------------------------------

inline __m128i Widen8(const uint8_t *p)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), _mm_setzero_si128());
}

// (a + f) - 5 (b + e) + 20 (c + d), as 5 (4 (c + d) - (b + e)) + (a + f).
inline __m128i Tap6(__m128i a, __m128i b, __m128i c, __m128i d, __m128i e, __m128i f)
{
    const __m128i inner = _mm_sub_epi16(_mm_slli_epi16(_mm_add_epi16(c, d), 2), _mm_add_epi16(b, e));
    return _mm_add_epi16(_mm_add_epi16(a, f), _mm_mullo_epi16(inner, _mm_set1_epi16(5)));
}

inline __m128i TapBytes(const uint8_t *p, intptr_t step)
{
    return Tap6(Widen8(p - 2 * step), Widen8(p - step), Widen8(p), Widen8(p + step), Widen8(p + 2 * step),
                Widen8(p + 3 * step));
}

inline void StoreRounded5(uint8_t *dst, __m128i sum)
{
    const __m128i v = _mm_srai_epi16(_mm_add_epi16(sum, _mm_set1_epi16(16)), 5);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(v, v));
}

// The second pass over 16-bit vertical sums p[-2] .. p[10] in 32-bit lanes:
// eight (tap + 512) >> 10 values, saturated to 16 bits (they fit).
inline __m128i TapSums32(const int16_t *p)
{
    auto at = [p](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)); };
    const __m128i af = _mm_add_epi16(at(-2), at(3));
    const __m128i be = _mm_add_epi16(at(-1), at(2));
    const __m128i cd = _mm_add_epi16(at(0), at(1));
    const __m128i oneMinusFive = _mm_setr_epi16(1, -5, 1, -5, 1, -5, 1, -5);
    const __m128i ten = _mm_set1_epi16(10);
    const __m128i round = _mm_set1_epi32(512);
    __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(af, be), oneMinusFive),
                               _mm_madd_epi16(_mm_unpacklo_epi16(cd, cd), ten));
    __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(af, be), oneMinusFive),
                               _mm_madd_epi16(_mm_unpackhi_epi16(cd, cd), ten));
    lo = _mm_srai_epi32(_mm_add_epi32(lo, round), 10);
    hi = _mm_srai_epi32(_mm_add_epi32(hi, round), 10);
    return _mm_packs_epi32(lo, hi);
}

// ---- AVX2, sixteen columns -----------------------------------------------

DODADA_AVX2 inline __m256i Widen16(const uint8_t *p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

DODADA_AVX2 inline __m256i Tap6(__m256i a, __m256i b, __m256i c, __m256i d, __m256i e, __m256i f)
{
    const __m256i inner = _mm256_sub_epi16(_mm256_slli_epi16(_mm256_add_epi16(c, d), 2), _mm256_add_epi16(b, e));
    return _mm256_add_epi16(_mm256_add_epi16(a, f), _mm256_mullo_epi16(inner, _mm256_set1_epi16(5)));
}

DODADA_AVX2 inline __m256i TapBytes16(const uint8_t *p, intptr_t step)
{
    return Tap6(Widen16(p - 2 * step), Widen16(p - step), Widen16(p), Widen16(p + step), Widen16(p + 2 * step),
                Widen16(p + 3 * step));
}

// Sixteen 16-bit values clipped to bytes, in order.
DODADA_AVX2 inline void StoreClipped16(uint8_t *dst, __m256i v)
{
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), bytes);
}

DODADA_AVX2 inline void StoreRounded5(uint8_t *dst, __m256i sum)
{
    StoreClipped16(dst, _mm256_srai_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(16)), 5));
}

DODADA_AVX2 inline __m256i Load16x16(const int16_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// As TapSums32, sixteen values from p[-2] .. p[18]. The unpacks and the
// pack both work within 128-bit lanes, so the values come out in order.
DODADA_AVX2 inline __m256i TapSums32x16(const int16_t *p)
{
    const __m256i af = _mm256_add_epi16(Load16x16(p - 2), Load16x16(p + 3));
    const __m256i be = _mm256_add_epi16(Load16x16(p - 1), Load16x16(p + 2));
    const __m256i cd = _mm256_add_epi16(Load16x16(p), Load16x16(p + 1));
    const __m256i oneMinusFive = _mm256_setr_epi16(1, -5, 1, -5, 1, -5, 1, -5, 1, -5, 1, -5, 1, -5, 1, -5);
    const __m256i ten = _mm256_set1_epi16(10);
    const __m256i round = _mm256_set1_epi32(512);
    __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(af, be), oneMinusFive),
                                  _mm256_madd_epi16(_mm256_unpacklo_epi16(cd, cd), ten));
    __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(af, be), oneMinusFive),
                                  _mm256_madd_epi16(_mm256_unpackhi_epi16(cd, cd), ten));
    lo = _mm256_srai_epi32(_mm256_add_epi32(lo, round), 10);
    hi = _mm256_srai_epi32(_mm256_add_epi32(hi, round), 10);
    return _mm256_packs_epi32(lo, hi);
}

}  // namespace

void vlenc_mc_hor_ver20_sse2(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height)
{
    if (width < 8) {
        McHorVer20_c(src, srcStride, dst, dstStride, width, height);
        return;
    }
    for (int y = 0; y < height; y++) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        for (int x = 0;; x = NextChunk(x, 8, width)) {
            StoreRounded5(d + x, TapBytes(s + x, 1));
            if (x + 8 >= width) {
                break;
            }
        }
    }
}

void vlenc_mc_hor_ver02_sse2(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height)
{
    if (width < 8) {
        McHorVer02_c(src, srcStride, dst, dstStride, width, height);
        return;
    }
    for (int y = 0; y < height; y++) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        for (int x = 0;; x = NextChunk(x, 8, width)) {
            StoreRounded5(d + x, TapBytes(s + x, srcStride));
            if (x + 8 >= width) {
                break;
            }
        }
    }
}

void vlenc_mc_hor_ver22_sse2(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height)
{
    if (width < 8) {
        McHorVer22_c(src, srcStride, dst, dstStride, width, height);
        return;
    }
    // Vertical sums of columns -2 .. w + 2 of the strip.
    alignas(16) int16_t sums[kStrip + 5];
    int16_t *v = sums + 2;
    for (int x0 = 0; x0 < width; x0 += kStrip) {
        const int start = StripStart(x0, width, 8);
        const int w = StripWidth(start, width);
        for (int y = 0; y < height; y++) {
            const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride + start;
            uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride + start;
            for (int c = 0;; c = NextChunk(c, 8, w + 5)) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(v - 2 + c), TapBytes(s - 2 + c, srcStride));
                if (c + 8 >= w + 5) {
                    break;
                }
            }
            for (int x = 0;; x = NextChunk(x, 8, w)) {
                const __m128i t = TapSums32(v + x);
                _mm_storel_epi64(reinterpret_cast<__m128i *>(d + x), _mm_packus_epi16(t, t));
                if (x + 8 >= w) {
                    break;
                }
            }
        }
    }
}

DODADA_AVX2 void vlenc_mc_hor_ver20_avx2(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width,
                                         int height)
{
    if (width < 16) {
        vlenc_mc_hor_ver20_sse2(src, srcStride, dst, dstStride, width, height);
        return;
    }
    for (int y = 0; y < height; y++) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        int x = 0;
        for (; x + 16 <= width; x += 16) {
            StoreRounded5(d + x, TapBytes16(s + x, 1));
        }
        if (x < width && width - x <= 8) {
            StoreRounded5(d + width - 8, TapBytes(s + width - 8, 1));
        } else if (x < width) {
            StoreRounded5(d + width - 16, TapBytes16(s + width - 16, 1));
        }
    }
}

DODADA_AVX2 void vlenc_mc_hor_ver02_avx2(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width,
                                         int height)
{
    if (width < 16) {
        vlenc_mc_hor_ver02_sse2(src, srcStride, dst, dstStride, width, height);
        return;
    }
    for (int y = 0; y < height; y++) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        for (int x = 0;; x = NextChunk(x, 16, width)) {
            StoreRounded5(d + x, TapBytes16(s + x, srcStride));
            if (x + 16 >= width) {
                break;
            }
        }
    }
}

DODADA_AVX2 void vlenc_mc_hor_ver22_avx2(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width,
                                         int height)
{
    if (width < 16) {
        vlenc_mc_hor_ver22_sse2(src, srcStride, dst, dstStride, width, height);
        return;
    }
    alignas(32) int16_t sums[kStrip + 5];
    int16_t *v = sums + 2;
    for (int x0 = 0; x0 < width; x0 += kStrip) {
        const int start = StripStart(x0, width, 16);
        const int w = StripWidth(start, width);
        for (int y = 0; y < height; y++) {
            const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride + start;
            uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride + start;
            for (int c = 0;; c = NextChunk(c, 16, w + 5)) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(v - 2 + c), TapBytes16(s - 2 + c, srcStride));
                if (c + 16 >= w + 5) {
                    break;
                }
            }
            for (int x = 0;; x = NextChunk(x, 16, w)) {
                StoreClipped16(d + x, TapSums32x16(v + x));
                if (x + 16 >= w) {
                    break;
                }
            }
        }
    }
}

}  // namespace dodada::h264

#endif
