// SSE2 intra predictors (see predict_sse2.h).
#include "h264/common/x86/predict_sse2.h"

#if DODADA_H264_HAVE_SSE2

#include "h264/common/x86/sse2_lane_sums.h"
#include "h264/common/x86/sse2_memory.h"

#include <emmintrin.h>

namespace dodada::h264 {
namespace {

using namespace sse2_memory;

// Row distance in the block area: dst - S is the row above and dst[y * S - 1] the left neighbour
// of row y, so both edges must be in place before a call.
constexpr int S = kFdecStride;

inline __m128i Splat(int value)
{
    // The cast keeps the low 8 bits, so 200 goes in as the char -56 and comes back as the same
    // byte.
    return _mm_set1_epi8(static_cast<char>(value));
}

// Sum of the bytes of both 64-bit halves.
inline int SumBytes(__m128i v)
{
    // The sum of absolute differences against zero leaves one byte sum per 64-bit half, at most 8
    // x 255 = 2040, so reading the low 32 bits of each half loses nothing.
    const __m128i s = _mm_sad_epu8(v, _mm_setzero_si128());
    return _mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8));
}

// A scalar loop, because the left samples lie a whole stride apart and no single load can gather
// them.
inline int SumLeft(const uint8_t *dst, int from, int count)
{
    int sum = 0;
    for (int y = from; y < from + count; y++) {
        sum += dst[y * S - 1];
    }
    return sum;
}

inline void Fill16(uint8_t *dst, __m128i v)
{
    for (int y = 0; y < 16; y++) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + y * S), v);
    }
}

inline void Fill8(uint8_t *dst, int rows, __m128i v)
{
    for (int y = 0; y < rows; y++) {
        Store64(dst + y * S, v);
    }
}

inline void Fill4(uint8_t *dst, __m128i v)
{
    for (int y = 0; y < 4; y++) {
        Store32(dst + y * S, v);
    }
}

inline int SumTop16(const uint8_t *dst)
{
    return SumBytes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(dst - S)));
}

// Sums of above samples 0..3 and 4..7 of a chroma block.
inline void SumTopHalves8(const uint8_t *dst, int *first, int *second)
{
    // Samples 0..3 go to the low half and 4..7 to the high half, with zeros filling the gaps, so
    // that one SAD yields the two sums separately.
    const __m128i spread = _mm_unpacklo_epi32(Load64(dst - S), _mm_setzero_si128());
    const __m128i s = _mm_sad_epu8(spread, _mm_setzero_si128());
    *first = _mm_cvtsi128_si32(s);
    *second = _mm_cvtsi128_si32(_mm_srli_si128(s, 8));
}

inline int SumTop4(const uint8_t *dst)
{
    // The load clears the upper 12 bytes, so the full-width sum counts just these four samples.
    return SumBytes(Load32(dst - S));
}

}  // namespace

void vlenc_predict_16x16_v_sse2(uint8_t *dst)
{
    Fill16(dst, _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst - S)));
}

void vlenc_predict_16x16_h_sse2(uint8_t *dst)
{
    for (int y = 0; y < 16; y++) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + y * S), Splat(dst[y * S - 1]));
    }
}

void vlenc_predict_16x16_dc_sse2(uint8_t *dst)
{
    // 32 samples with half the divisor added for rounding: an edge of all 255 gives (4080 + 4080 +
    // 16) >> 5 = 255, so the result always fits a byte.
    Fill16(dst, Splat((SumTop16(dst) + SumLeft(dst, 0, 16) + 16) >> 5));
}

void vlenc_predict_16x16_dc_left_sse2(uint8_t *dst)
{
    Fill16(dst, Splat((SumLeft(dst, 0, 16) + 8) >> 4));
}

void vlenc_predict_16x16_dc_top_sse2(uint8_t *dst)
{
    Fill16(dst, Splat((SumTop16(dst) + 8) >> 4));
}

void vlenc_predict_8x8c_dc_sse2(uint8_t *dst)
{
    int t0 = 0;
    int t1 = 0;
    SumTopHalves8(dst, &t0, &t1);
    const int l0 = SumLeft(dst, 0, 4);
    const int l1 = SumLeft(dst, 4, 4);
    // Each 4x4 quadrant has its own DC. The top-left and bottom-right ones average eight samples,
    // the top-right one uses just the row above it and the bottom-left one just its left column.
    // The unpack places the first value in columns 0..3 and the second in columns 4..7. With t0 =
    // 40 and l0 = 80 the top-left value is 124 >> 3 = 15.
    const __m128i upper = _mm_unpacklo_epi32(Splat((t0 + l0 + 4) >> 3), Splat((t1 + 2) >> 2));
    const __m128i lower = _mm_unpacklo_epi32(Splat((l1 + 2) >> 2), Splat((t1 + l1 + 4) >> 3));
    Fill8(dst, 4, upper);
    Fill8(dst + 4 * S, 4, lower);
}

void vlenc_predict_8x8c_h_sse2(uint8_t *dst)
{
    for (int y = 0; y < 8; y++) {
        Store64(dst + y * S, Splat(dst[y * S - 1]));
    }
}

void vlenc_predict_8x8c_v_sse2(uint8_t *dst)
{
    Fill8(dst, 8, Load64(dst - S));
}

void vlenc_predict_8x8c_dc_left_sse2(uint8_t *dst)
{
    // Without the row above, the upper and the lower four rows each average their own four left
    // samples across the full width.
    Fill8(dst, 4, Splat((SumLeft(dst, 0, 4) + 2) >> 2));
    Fill8(dst + 4 * S, 4, Splat((SumLeft(dst, 4, 4) + 2) >> 2));
}

void vlenc_predict_8x8c_dc_top_sse2(uint8_t *dst)
{
    int t0 = 0;
    int t1 = 0;
    SumTopHalves8(dst, &t0, &t1);
    // Without the left column, both halves keep one value over all eight rows.
    Fill8(dst, 8, _mm_unpacklo_epi32(Splat((t0 + 2) >> 2), Splat((t1 + 2) >> 2)));
}

void vlenc_predict_4x4_v_sse2(uint8_t *dst)
{
    Fill4(dst, Load32(dst - S));
}

void vlenc_predict_4x4_h_sse2(uint8_t *dst)
{
    for (int y = 0; y < 4; y++) {
        Store32(dst + y * S, Splat(dst[y * S - 1]));
    }
}

void vlenc_predict_4x4_dc_sse2(uint8_t *dst)
{
    Fill4(dst, Splat((SumTop4(dst) + SumLeft(dst, 0, 4) + 4) >> 3));
}

void vlenc_predict_4x4_dc_top_sse2(uint8_t *dst)
{
    Fill4(dst, Splat((SumTop4(dst) + 2) >> 2));
}

namespace {

// Rows of a plane of width W (16 or 8): row y holds
// (a + b (x - xc) + c (y - yc) + 16) >> 5 clipped to 0..255, with xc = yc =
// W / 2 - 1. The row sums stay inside 16 bits (see predict_sse2.h).
template <int W>
void PlaneRows(uint8_t *dst, int a, int b, int c)
{
    constexpr int kCentre = W / 2 - 1;
    const __m128i bs = _mm_set1_epi16(static_cast<int16_t>(b));
    // Row 0 at the centre column, with the rounding 16 already included. The narrowing casts and
    // the 16-bit multiply work modulo 2^16, so intermediate wrapping does no harm as long as the
    // final sums fit.
    const __m128i start = _mm_set1_epi16(static_cast<int16_t>(a + 16 - kCentre * c));
    // b (x - centre) for x = 0..7 and 8..15.
    __m128i lo = _mm_add_epi16(start, _mm_mullo_epi16(bs, _mm_setr_epi16(-kCentre, 1 - kCentre, 2 - kCentre,
                                                                            3 - kCentre, 4 - kCentre, 5 - kCentre,
                                                                            6 - kCentre, 7 - kCentre)));
    // Columns 8..15 are the first eight plus 8b. At width 8 they are still computed, but Store64
    // drops them.
    __m128i hi = _mm_add_epi16(lo, _mm_slli_epi16(bs, 3));
    const __m128i step = _mm_set1_epi16(static_cast<int16_t>(c));
    for (int y = 0; y < W; y++) {
        // The arithmetic shift keeps the sign and the pack saturates, which does the clipping: a
        // lane of -96 becomes -3 and then 0, one of 9600 becomes 300 and then 255.
        const __m128i row = _mm_packus_epi16(_mm_srai_epi16(lo, 5), _mm_srai_epi16(hi, 5));
        if constexpr (W == 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + y * S), row);
        } else {
            Store64(dst + y * S, row);
        }
        // Moving down a row adds c to every lane, so the loop needs no multiplication.
        lo = _mm_add_epi16(lo, step);
        hi = _mm_add_epi16(hi, step);
    }
}

}  // namespace

// The horizontal gradient sum k (t[c + k] - t[c - k]) over the row above
// as weighted sums of its samples in 16-bit lanes (t[-1], the corner, has
// the weight of k = c + 1); the vertical one from the left column.
void vlenc_predict_16x16_p_sse2(uint8_t *dst)
{
    const __m128i top = Load128(dst - S);
    const __m128i zero = _mm_setzero_si128();
    // The weights are x - 7, from -7 for t[0] to 8 for t[15]. The multiply-add widens to 32-bit
    // lanes, so these sums cannot overflow.
    const __m128i weighted =
        _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(top, zero), _mm_setr_epi16(-7, -6, -5, -4, -3, -2, -1, 0)),
                      _mm_madd_epi16(_mm_unpackhi_epi8(top, zero), _mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8)));
    // The corner lies one byte before the load and is subtracted separately. The cast must come
    // first, as the lane sum is returned unsigned and may stand for a negative number.
    const int h = static_cast<int32_t>(HorizontalSum32(weighted)) - 8 * dst[-1 - S];
    int v = 0;
    for (int k = 1; k <= 8; k++) {
        // At k = 8 the second index is -S - 1, the corner again, so both gradients use it.
        v += k * (dst[(7 + k) * S - 1] - dst[(7 - k) * S - 1]);
    }
    // A flat edge of 100 gives h = v = 0, b = c = 0 and a = 3200, and every sample becomes 3216 >>
    // 5 = 100.
    PlaneRows<16>(dst, 16 * (dst[15 - S] + dst[15 * S - 1]), (5 * h + 32) >> 6, (5 * v + 32) >> 6);
}

void vlenc_predict_8x8c_p_sse2(uint8_t *dst)
{
    const __m128i top = _mm_unpacklo_epi8(Load64(dst - S), _mm_setzero_si128());
    // Same scheme as the 16x16 form with weights x - 3, which leaves the corner a weight of -4.
    const __m128i weighted = _mm_madd_epi16(top, _mm_setr_epi16(-3, -2, -1, 0, 1, 2, 3, 4));
    const int h = static_cast<int32_t>(HorizontalSum32(weighted)) - 4 * dst[-1 - S];
    int v = 0;
    for (int k = 1; k <= 4; k++) {
        v += k * (dst[(3 + k) * S - 1] - dst[(3 - k) * S - 1]);
    }
    PlaneRows<8>(dst, 16 * (dst[7 - S] + dst[7 * S - 1]), (17 * h + 16) >> 5, (17 * v + 16) >> 5);
}

}  // namespace dodada::h264

#endif
