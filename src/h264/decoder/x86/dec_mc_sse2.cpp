// SSE2 interpolation (see dec_mc_sse2.h). Luma: the half-sample planes b,
// h (16-bit lanes) and j (vertical pass in 32-bit lanes) of the block, the
// quarter positions as rounding-up averages of two planes. Chroma: the four
// weighted samples of each output in 16-bit lanes, (sum + 32) >> 6, as a
// horizontal then a vertical blend, and a copy at the integer position.
#include "h264/decoder/x86/dec_mc_sse2.h"

#if DODADA_H264_HAVE_SSE2

#include <emmintrin.h>

#include <array>
#include <cstring>
#include <utility>

namespace dodada::h264dec {
namespace {

// W samples (W <= 8) from p into the low 16-bit lanes.
template <int W>
inline __m128i LoadWidened(const uint8_t *p)
{
    // Clearing v first leaves the lanes from W up at zero, and the copy reads exactly W bytes, so
    // a block at the edge of readable memory is not read past. With W = 2 and samples 7, 9 the
    // lanes are 7, 9, 0, 0, 0, 0, 0, 0.
    uint64_t v = 0;
    std::memcpy(&v, p, W);
    return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(v)), _mm_setzero_si128());
}

// Clamps the 16-bit lanes to 0..255 and writes only the low W bytes, so neighbours to the right of
// a 2 or 4 wide block keep their values.
template <int W>
inline void StoreNarrowed(uint8_t *p, __m128i v)
{
    const uint64_t bytes = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(v, v)));
    std::memcpy(p, &bytes, W);
}

// One body for the widths 8, 4 and 2. fx and fy are offsets in eighths and must lie in 0..8, or a
// weight turns negative. Unless both are zero it reads W + 1 columns and height + 1 rows, even
// when just one of them is zero.
template <int W>
void ChromaMcSse2(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t stride, int32_t height, int32_t fx,
                  int32_t fy)
{
    if ((fx | fy) == 0) {
        // Weight 64 on the sample itself: (64 s + 32) >> 6 is s.
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(dst + y * dstStride, src + y * stride, W);
        }
        return;
    }
    // The weights factor: w00 s00 + w10 s01 + w01 s10 + w11 s11 equals
    // (8 - fy) h0 + fy h1 with h = (8 - fx) s0 + fx s1 on each row, so each
    // row is blended horizontally once (at most 2040, and the sum at most
    // 16320: 16-bit lanes hold both exactly).
    const __m128i wx0 = _mm_set1_epi16(static_cast<int16_t>(8 - fx));
    const __m128i wx1 = _mm_set1_epi16(static_cast<int16_t>(fx));
    const __m128i wy0 = _mm_set1_epi16(static_cast<int16_t>(8 - fy));
    const __m128i wy1 = _mm_set1_epi16(static_cast<int16_t>(fy));
    const __m128i round = _mm_set1_epi16(32);
    const auto blendRow = [&](const uint8_t *p) {
        return _mm_add_epi16(_mm_mullo_epi16(LoadWidened<W>(p), wx0), _mm_mullo_epi16(LoadWidened<W>(p + 1), wx1));
    };
    // top always holds the blend of row y. Example with fx = 4, fy = 2 and samples 10, 20 over 30,
    // 40: top = 120, bottom = 280, v = 6 * 120 + 2 * 280 = 1280, and (1280 + 32) >> 6 = 20.
    __m128i top = blendRow(src);
    for (int32_t y = 0; y < height; ++y) {
        const __m128i bottom = blendRow(src + (y + 1) * stride);
        const __m128i v = _mm_add_epi16(_mm_mullo_epi16(top, wy0), _mm_mullo_epi16(bottom, wy1));
        StoreNarrowed<W>(dst + y * dstStride, _mm_srli_epi16(_mm_add_epi16(v, round), 6));
        top = bottom;
    }
}

// Eight samples widened to 16-bit lanes.
inline __m128i Load8Widened(const uint8_t *p)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), _mm_setzero_si128());
}

// a - 5 b + 20 c + 20 d - 5 e + f in 16-bit lanes.
inline __m128i Tap6x16(__m128i a, __m128i b, __m128i c, __m128i d, __m128i e, __m128i f)
{
    // 20 (c + d) and 5 (b + e) are built from shifts, 16 + 4 and 4 + 1. From 8-bit samples the
    // result lies in -2550..10710, so 16-bit lanes hold it.
    const __m128i cd = _mm_add_epi16(c, d);
    const __m128i be = _mm_add_epi16(b, e);
    const __m128i t = _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(cd, 4), _mm_slli_epi16(cd, 2)),
                                    _mm_add_epi16(_mm_slli_epi16(be, 2), be));
    return _mm_add_epi16(t, _mm_add_epi16(a, f));
}

// The same in 32-bit lanes.
inline __m128i Tap6x32(__m128i a, __m128i b, __m128i c, __m128i d, __m128i e, __m128i f)
{
    // Needed for the second pass, whose inputs are already six-tap sums: the result can reach
    // 475320, far beyond 16 bits.
    const __m128i cd = _mm_add_epi32(c, d);
    const __m128i be = _mm_add_epi32(b, e);
    const __m128i t = _mm_sub_epi32(_mm_add_epi32(_mm_slli_epi32(cd, 4), _mm_slli_epi32(cd, 2)),
                                    _mm_add_epi32(_mm_slli_epi32(be, 2), be));
    return _mm_add_epi32(t, _mm_add_epi32(a, f));
}

// Horizontal six-tap sums of 8 samples from s (reads s - 2 .. s + 10).
inline __m128i RowTapH(const uint8_t *s)
{
    return Tap6x16(Load8Widened(s - 2), Load8Widened(s - 1), Load8Widened(s), Load8Widened(s + 1),
                   Load8Widened(s + 2), Load8Widened(s + 3));
}

// The tap weights add up to 32, hence the shift by 5: a flat area of value s gives 32 s and comes
// back as s. The shift is arithmetic because sums can be negative; -2550 becomes -80, which Store8
// then clamps to 0.
inline __m128i Round5(__m128i v)
{
    return _mm_srai_epi16(_mm_add_epi16(v, _mm_set1_epi16(16)), 5);
}

inline void Store8(uint8_t *p, __m128i v16)
{
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(v16, v16));
}

// An N x N plane with rows N bytes apart.
template <int N>
void FullSse2(uint8_t *out, const uint8_t *src, int32_t stride)
{
    for (int y = 0; y < N; ++y) {
        std::memcpy(out + y * N, src + y * stride, N);
    }
}

// Gives the samples halfway between x and x + 1. N must be a multiple of 8; columns -2 to N + 2 of
// the source are read.
template <int N>
void HalfHSse2(uint8_t *out, const uint8_t *src, int32_t stride)
{
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; x += 8) {
            Store8(out + y * N + x, Round5(RowTapH(src + y * stride + x)));
        }
    }
}

// Gives the samples halfway between rows y and y + 1, reading rows -2 to N + 2 of the source.
template <int N>
void HalfVSse2(uint8_t *out, const uint8_t *src, int32_t stride)
{
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; x += 8) {
            const uint8_t *s = src + y * stride + x;
            const __m128i t = Tap6x16(Load8Widened(s - 2 * stride), Load8Widened(s - stride), Load8Widened(s),
                                      Load8Widened(s + stride), Load8Widened(s + 2 * stride),
                                      Load8Widened(s + 3 * stride));
            Store8(out + y * N + x, Round5(t));
        }
    }
}

// Sign extension with SSE2 alone: doubling a lane puts it in the upper half of a 32-bit lane, and
// the arithmetic shift brings it down with its sign. A zero-extending unpack would turn -3 into
// 65533.
inline __m128i Lo32(__m128i v)
{
    return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}

inline __m128i Hi32(__m128i v)
{
    return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
}

template <int N>
void HalfHVSse2(uint8_t *out, const uint8_t *src, int32_t stride)
{
    // Row y of tmp holds the horizontal sums of source row y - 2, unrounded, since rounding
    // between the passes would change the result. Rows are a multiple of 16 bytes, as the aligned
    // stores and loads require.
    alignas(16) int16_t tmp[(N + 5) * N];
    for (int y = 0; y < N + 5; ++y) {
        for (int x = 0; x < N; x += 8) {
            _mm_store_si128(reinterpret_cast<__m128i *>(tmp + y * N + x), RowTapH(src + (y - 2) * stride + x));
        }
    }
    // Each pass scales by 32, together 1024, so half of that is added before the shift by 10. Flat
    // 100: 3200 after the rows, 102400 after the columns, (102400 + 512) >> 10 = 100.
    const __m128i round = _mm_set1_epi32(512);
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; x += 8) {
            __m128i r[6];
            for (int k = 0; k < 6; ++k) {
                // Rows y to y + 5 of tmp are source rows y - 2 to y + 3, the six taps around the
                // half position below row y.
                r[k] = _mm_load_si128(reinterpret_cast<const __m128i *>(tmp + (y + k) * N + x));
            }
            const __m128i lo = _mm_srai_epi32(
                _mm_add_epi32(Tap6x32(Lo32(r[0]), Lo32(r[1]), Lo32(r[2]), Lo32(r[3]), Lo32(r[4]), Lo32(r[5])), round),
                10);
            const __m128i hi = _mm_srai_epi32(
                _mm_add_epi32(Tap6x32(Hi32(r[0]), Hi32(r[1]), Hi32(r[2]), Hi32(r[3]), Hi32(r[4]), Hi32(r[5])), round),
                10);
            // After the shift the values lie within -210..464, so the signed pack loses nothing
            // and the clamp to 0..255 happens in Store8.
            Store8(out + y * N + x, _mm_packs_epi32(lo, hi));
        }
    }
}

// Mirrors the portable composition of the sixteen positions.
template <int N, int X, int Y>
void LumaMcSse2(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t stride)
{
    // X and Y are the offsets in quarter samples. Plane a is always filled, b only where two stays
    // true. X = Y = 0 must not be instantiated: it would fall into the first branch and average in
    // a half-sample plane.
    alignas(16) uint8_t a[N * N];
    alignas(16) uint8_t b[N * N];
    bool two = true;
    if constexpr (Y == 0) {
        HalfHSse2<N>(a, src, stride);
        if constexpr (X == 2) {
            two = false;
        } else {
            // X = 1 averages with the full sample on the left of the half position, X = 3 with the
            // one on its right.
            FullSse2<N>(b, src + (X == 3 ? 1 : 0), stride);
        }
    } else if constexpr (X == 0) {
        HalfVSse2<N>(a, src, stride);
        if constexpr (Y == 2) {
            two = false;
        } else {
            FullSse2<N>(b, src + (Y == 3 ? stride : 0), stride);
        }
    } else if constexpr (X == 2 && Y == 2) {
        HalfHVSse2<N>(a, src, stride);
        two = false;
    } else if constexpr (X == 2) {
        HalfHVSse2<N>(a, src, stride);
        HalfHSse2<N>(b, src + (Y == 3 ? stride : 0), stride);
    } else if constexpr (Y == 2) {
        HalfHVSse2<N>(a, src, stride);
        HalfVSse2<N>(b, src + (X == 3 ? 1 : 0), stride);
    } else {
        // Diagonal quarters average the nearest horizontal and vertical half samples: X = 3, Y = 1
        // takes the horizontal one of row y and the vertical one of column x + 1.
        HalfHSse2<N>(a, src + (Y == 3 ? stride : 0), stride);
        HalfVSse2<N>(b, src + (X == 3 ? 1 : 0), stride);
    }
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; x += 8) {
            __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(a + y * N + x));
            if (two) {
                // Rounds up, (a + b + 1) >> 1: 10 and 13 give 12.
                v = _mm_avg_epu8(v, _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b + y * N + x)));
            }
            _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + y * dstStride + x), v);
        }
    }
}

// Slot X + 4 Y holds the function for that offset; I = 6 fills slot 7, X = 3 and Y = 1. Slot 0,
// the integer position, is null, so a caller has to handle it without calling through the table.
template <int N, std::size_t... I>
constexpr std::array<LumaMcFxn, 16> LumaSet(std::index_sequence<I...>)
{
    return {nullptr, &LumaMcSse2<N, static_cast<int>((I + 1) % 4), static_cast<int>((I + 1) / 4)>...};
}

}  // namespace

// Takes any height; vldec_chroma_mc8_avx2 comes here for heights other than 8 and 4.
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

namespace {
// Fifteen indices plus the leading null make the sixteen slots.
constexpr std::array<LumaMcFxn, 16> kSet16 = LumaSet<16>(std::make_index_sequence<15>{});
constexpr std::array<LumaMcFxn, 16> kSet8 = LumaSet<8>(std::make_index_sequence<15>{});
}  // namespace

// Copied slot by slot in the same order. The sources are constexpr, so the table is filled at
// compile time and can be used during static initialization.
const LumaMcFxn kLumaMc16Sse2[16] = {kSet16[0], kSet16[1], kSet16[2],  kSet16[3],  kSet16[4],  kSet16[5],
                                     kSet16[6], kSet16[7], kSet16[8],  kSet16[9],  kSet16[10], kSet16[11],
                                     kSet16[12], kSet16[13], kSet16[14], kSet16[15]};
const LumaMcFxn kLumaMc8Sse2[16] = {kSet8[0], kSet8[1], kSet8[2],  kSet8[3],  kSet8[4],  kSet8[5],
                                    kSet8[6], kSet8[7], kSet8[8],  kSet8[9],  kSet8[10], kSet8[11],
                                    kSet8[12], kSet8[13], kSet8[14], kSet8[15]};

}  // namespace dodada::h264dec

#endif
