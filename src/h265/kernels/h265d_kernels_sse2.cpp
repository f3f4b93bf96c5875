// SSE2 forms of the H.265 decoder's interpolation, weighting, flat
// dequantisation, inverse transform (8 to 32 points), sample adaptive
// offset, luma deblocking, block copy and border extension routines. Each gives the bytes of its portable
// routine for every input: the interpolation sums stay in 16 bits where the
// portable sums fit them (8-bit samples), and the second filter stage of
// two-dimensional interpolation accumulates in 32 bits. Blocks are done 8
// or 4 columns at a time; the 2 columns left of a 6-, 10- or 2-wide chroma
// block are done sample by sample. No routine reads or writes beyond the
// samples its portable routine touches. Where the processor has AVX2, the
// interpolation does 16 columns at a time with the same 16-bit and 32-bit
// arithmetic on twice the lanes, and the SSE2 loops finish the columns
// left of the last full 16; sample adaptive offset does 32 samples at a
// time (offsets by byte shuffle) and border extension 32 bytes a store.
// Whole-sample vectors without weighting copy the reference block (or, for
// a first prediction, widen it, and for a second one average it with the
// first in 16 bits) instead of running the filter loops.
#include "h265/kernels/h265d_kernel_table.h"

#if defined(__SSE2__)

#include <immintrin.h>

#include <cstring>
#include <type_traits>
#include <utility>

#include "h265/kernels/h265d_inter_kernels.h"
#include "h265/kernels/h265d_transform.h"
#include "support/rtc_codec_cpu.h"

#define DODADA_H265_AVX2 __attribute__((target("avx2")))

namespace dodada::h265dec {

namespace {

constexpr int32_t kMaxBlock = 64;
constexpr int32_t kLumaOffset = 8192;

// The taps of every fraction in 16 bits; row 0 is unused (no filter).
struct Taps {
    int16_t luma[4][8];
    int16_t chroma[8][4];
};

const Taps &FilterTaps()
{
    static const Taps taps = [] {
        Taps t{};
        for (int32_t f = 0; f < 4; ++f) {
            for (int32_t k = 0; k < 8; ++k) {
                t.luma[f][k] = acLuma_filter[f][k];
            }
        }
        for (int32_t f = 0; f < 8; ++f) {
            for (int32_t k = 0; k < 4; ++k) {
                t.chroma[f][k] = static_cast<int16_t>(aiChromaFilter[f][k]);
            }
        }
        return t;
    }();
    return taps;
}

inline __m128i Load8(const uint8_t *p)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), _mm_setzero_si128());
}

inline __m128i Load4(const uint8_t *p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof(v));
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

// The taps broadcast to every lane, made once per block: the stores of a
// block's sums may alias the taps for the compiler, which would otherwise
// load and broadcast each tap again for every 8 sums.
template <int32_t taps>
struct TapVectors {
    __m128i v[taps];
    explicit TapVectors(const int16_t *c)
    {
        for (int32_t k = 0; k < taps; ++k) {
            v[k] = _mm_set1_epi16(c[k]);
        }
    }
};

// 8 (or, with four, 4) 16-bit filter sums of bytes p[k * step + lane].
template <int32_t taps>
inline __m128i FilterBytes(const uint8_t *p, intptr_t step, const TapVectors<taps> &c, bool four)
{
    __m128i acc = _mm_setzero_si128();
    for (int32_t k = 0; k < taps; ++k) {
        const __m128i s = four ? Load4(p + k * step) : Load8(p + k * step);
        acc = _mm_add_epi16(acc, _mm_mullo_epi16(s, c.v[k]));
    }
    return acc;
}

inline uint8_t Clip1(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline void StoreBytes(uint8_t *dst, __m128i packed, bool four)
{
    if (four) {
        const int32_t v = _mm_cvtsi128_si32(packed);
        std::memcpy(dst, &v, sizeof(v));
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), packed);
    }
}

// The 16 bytes of an AVX2 result whose 16-bit lanes hold the samples in
// order: the in-lane pack leaves samples 0..7 in quadword 0 and 8..15 in
// quadword 2.
DODADA_H265_AVX2 inline void Store16Bytes(uint8_t *dst, __m256i words)
{
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm256_castsi256_si128(packed));
}

// 32-bit values of 16 samples as the in-lane unpacks leave them: lo holds
// samples 0..3 and 8..11, hi 4..7 and 12..15; the in-lane pack of lo and
// hi puts them back in order.
DODADA_H265_AVX2 inline __m256i PackInOrder(__m256i lo, __m256i hi)
{
    return _mm256_packs_epi32(lo, hi);
}

// Where the 14-bit prediction samples go, 8 (or, with four, 4) at a time
// as two vectors of 32-bit values (hi unused with four), or one at a time
// in the remainder columns. Each sink finishes the samples as the portable
// routine of its role does (UnWP, WP, WpAvg), so no intermediate block is
// written and read back.
struct UnWpSink {
    uint8_t *dst;
    int32_t stride;

    void operator()(int32_t y, int32_t x, __m128i lo, __m128i hi, bool four) const
    {
        const __m128i round = _mm_set1_epi32(32);
        const __m128i a = _mm_srai_epi32(_mm_add_epi32(lo, round), 6);
        const __m128i b = four ? a : _mm_srai_epi32(_mm_add_epi32(hi, round), 6);
        const __m128i w = _mm_packs_epi32(a, b);
        StoreBytes(dst + y * stride + x, _mm_packus_epi16(w, w), four);
    }
    void Scalar(int32_t y, int32_t x, int32_t v) const { dst[y * stride + x] = Clip1((v + 32) >> 6); }
    // 16 samples from x on (lo and hi as PackInOrder takes them).
    DODADA_H265_AVX2 void Wide(int32_t y, int32_t x, __m256i lo, __m256i hi) const
    {
        const __m256i round = _mm256_set1_epi32(32);
        const __m256i a = _mm256_srai_epi32(_mm256_add_epi32(lo, round), 6);
        const __m256i b = _mm256_srai_epi32(_mm256_add_epi32(hi, round), 6);
        Store16Bytes(dst + y * stride + x, PackInOrder(a, b));
    }
};

struct WpSink {
    int16_t *dst;
    int32_t stride;
    int32_t offset;

    void operator()(int32_t y, int32_t x, __m128i lo, __m128i hi, bool four) const
    {
        const __m128i off = _mm_set1_epi32(offset);
        const __m128i a = _mm_sub_epi32(lo, off);
        auto *at = reinterpret_cast<__m128i *>(dst + y * stride + x);
        // The values fit in 16 bits (the offset is there for that), so
        // saturation equals the portable truncation.
        if (four) {
            _mm_storel_epi64(at, _mm_packs_epi32(a, a));
        } else {
            _mm_storeu_si128(at, _mm_packs_epi32(a, _mm_sub_epi32(hi, off)));
        }
    }
    void Scalar(int32_t y, int32_t x, int32_t v) const { dst[y * stride + x] = static_cast<int16_t>(v - offset); }
    DODADA_H265_AVX2 void Wide(int32_t y, int32_t x, __m256i lo, __m256i hi) const
    {
        const __m256i off = _mm256_set1_epi32(offset);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + y * stride + x),
                            PackInOrder(_mm256_sub_epi32(lo, off), _mm256_sub_epi32(hi, off)));
    }
};

struct WpAvgSink {
    const int16_t *first;  // row stride kPredStride
    int32_t firstOffset;
    uint8_t *dst;
    int32_t stride;

    void operator()(int32_t y, int32_t x, __m128i lo, __m128i hi, bool four) const
    {
        const __m128i add = _mm_set1_epi32(firstOffset + 64);
        const int16_t *f = first + y * kPredStride + x;
        const __m128i fv = four ? _mm_loadl_epi64(reinterpret_cast<const __m128i *>(f))
                                : _mm_loadu_si128(reinterpret_cast<const __m128i *>(f));
        const __m128i sign = _mm_srai_epi16(fv, 15);
        const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(fv, sign), lo), add), 7);
        const __m128i b =
            four ? a : _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(fv, sign), hi), add), 7);
        const __m128i w = _mm_packs_epi32(a, b);
        StoreBytes(dst + y * stride + x, _mm_packus_epi16(w, w), four);
    }
    void Scalar(int32_t y, int32_t x, int32_t v) const
    {
        dst[y * stride + x] = Clip1((first[y * kPredStride + x] + firstOffset + v + 64) >> 7);
    }
    DODADA_H265_AVX2 void Wide(int32_t y, int32_t x, __m256i lo, __m256i hi) const
    {
        const __m256i add = _mm256_set1_epi32(firstOffset + 64);
        const __m256i fv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(first + y * kPredStride + x));
        const __m256i sign = _mm256_srai_epi16(fv, 15);
        const __m256i a =
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(fv, sign), lo), add), 7);
        const __m256i b =
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_unpackhi_epi16(fv, sign), hi), add), 7);
        Store16Bytes(dst + y * stride + x, PackInOrder(a, b));
    }
};

// 16-bit sums widened to two vectors of 32-bit values for a sink.
template <typename Sink>
inline void SinkWiden(const Sink &sink, int32_t y, int32_t x, __m128i v, bool four)
{
    const __m128i sign = _mm_srai_epi16(v, 15);
    sink(y, x, _mm_unpacklo_epi16(v, sign), _mm_unpackhi_epi16(v, sign), four);
}

// The portable interpolation of the columns from x0 on (the remainder).
template <int32_t taps, typename Sink>
void InterpolateColumns(const int16_t *hx, const int16_t *vy, const uint8_t *src, int32_t srcStride, int32_t x0,
                        int32_t width, int32_t height, const Sink &sink)
{
    constexpr int32_t before = taps / 2 - 1;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = x0; x < width; ++x) {
            auto h = [&](int32_t r) {
                const uint8_t *row = src + r * srcStride + x - before;
                int32_t sum = 0;
                for (int32_t k = 0; k < taps; ++k) {
                    sum += hx[k] * row[k];
                }
                return sum;
            };
            int32_t v;
            if (hx == nullptr && vy == nullptr) {
                v = src[y * srcStride + x] << 6;
            } else if (vy == nullptr) {
                v = h(y);
            } else if (hx == nullptr) {
                v = 0;
                for (int32_t k = 0; k < taps; ++k) {
                    v += vy[k] * src[(y - before + k) * srcStride + x];
                }
            } else {
                v = 0;
                for (int32_t k = 0; k < taps; ++k) {
                    v += vy[k] * static_cast<int16_t>(h(y - before + k));
                }
                v >>= 6;
            }
            sink.Scalar(y, x, v);
        }
    }
}

// As the portable Interpolate (14-bit prediction samples) of the columns
// from x0 on, each sample handed to the sink.
template <int32_t taps, typename Sink>
void Interpolate(const int16_t *hx, const int16_t *vy, const uint8_t *src, int32_t srcStride, int32_t x0,
                 int32_t width, int32_t height, const Sink &sink)
{
    constexpr int32_t before = taps / 2 - 1;
    const int32_t vectorWidth = width & ~3;
    if (hx == nullptr && vy == nullptr) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = x0; x < vectorWidth; x += 8) {
                const bool four = x + 8 > vectorWidth;
                const uint8_t *p = src + y * srcStride + x;
                SinkWiden(sink, y, x, _mm_slli_epi16(four ? Load4(p) : Load8(p), 6), four);
            }
        }
    } else if (vy == nullptr) {
        const TapVectors<taps> h(hx);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = x0; x < vectorWidth; x += 8) {
                const bool four = x + 8 > vectorWidth;
                SinkWiden(sink, y, x, FilterBytes<taps>(src + y * srcStride + x - before, 1, h, four), four);
            }
        }
    } else if (hx == nullptr) {
        const TapVectors<taps> v(vy);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = x0; x < vectorWidth; x += 8) {
                const bool four = x + 8 > vectorWidth;
                SinkWiden(sink, y, x, FilterBytes<taps>(src + (y - before) * srcStride + x, srcStride, v, four), four);
            }
        }
    } else {
        alignas(16) int16_t first[(kMaxBlock + 7) * kMaxBlock];
        const int32_t rows = height + taps - 1;
        const TapVectors<taps> h(hx);
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t x = x0; x < vectorWidth; x += 8) {
                const bool four = x + 8 > vectorWidth;
                const __m128i sum = FilterBytes<taps>(src + (r - before) * srcStride + x - before, 1, h, four);
                auto *at = reinterpret_cast<__m128i *>(first + r * kMaxBlock + x);
                if (four) {
                    _mm_storel_epi64(at, sum);
                } else {
                    _mm_storeu_si128(at, sum);
                }
            }
        }
        __m128i pairs[taps / 2];
        for (int32_t k = 0; k < taps / 2; ++k) {
            const auto lo = static_cast<uint16_t>(vy[2 * k]);
            const auto hi = static_cast<uint16_t>(vy[2 * k + 1]);
            pairs[k] = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) | lo));
        }
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = x0; x < vectorWidth; x += 8) {
                const bool four = x + 8 > vectorWidth;
                __m128i lo = _mm_setzero_si128();
                __m128i hi = _mm_setzero_si128();
                for (int32_t k = 0; k < taps / 2; ++k) {
                    const int16_t *a = first + (y + 2 * k) * kMaxBlock + x;
                    const __m128i r0 = four ? _mm_loadl_epi64(reinterpret_cast<const __m128i *>(a))
                                            : _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
                    const __m128i r1 = four ? _mm_loadl_epi64(reinterpret_cast<const __m128i *>(a + kMaxBlock))
                                            : _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + kMaxBlock));
                    lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(r0, r1), pairs[k]));
                    if (!four) {
                        hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(r0, r1), pairs[k]));
                    }
                }
                sink(y, x, _mm_srai_epi32(lo, 6), _mm_srai_epi32(hi, 6), four);
            }
        }
    }
    if (vectorWidth < width) {
        InterpolateColumns<taps>(hx, vy, src, srcStride, vectorWidth, width, height, sink);
    }
}

// 16 16-bit filter sums of bytes p[k * step + lane], lane 0..15: the
// SSE2 sums on twice the lanes (the same wrapping 16-bit products and sums,
// which the 8-bit samples keep in range).
template <int32_t taps>
DODADA_H265_AVX2 inline __m256i FilterBytes16(const uint8_t *p, intptr_t step, const __m256i *c)
{
    __m256i acc = _mm256_setzero_si256();
    for (int32_t k = 0; k < taps; ++k) {
        const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k * step)));
        acc = _mm256_add_epi16(acc, _mm256_mullo_epi16(v, c[k]));
    }
    return acc;
}

// 16-bit sums of 16 samples, sign-extended into the halves a sink's Wide
// takes.
template <typename Sink>
DODADA_H265_AVX2 inline void SinkWiden16(const Sink &sink, int32_t y, int32_t x, __m256i v)
{
    const __m256i sign = _mm256_srai_epi16(v, 15);
    sink.Wide(y, x, _mm256_unpacklo_epi16(v, sign), _mm256_unpackhi_epi16(v, sign));
}

// Interpolate with AVX2 (at least 16 columns): the columns up to the last
// multiple of 16, then the SSE2 loops for the rest.
template <int32_t taps, typename Sink>
DODADA_H265_AVX2 void InterpolateAvx2(const int16_t *hx, const int16_t *vy, const uint8_t *src, int32_t srcStride,
                                      int32_t width, int32_t height, const Sink &sink)
{
    constexpr int32_t before = taps / 2 - 1;
    const int32_t wide = width & ~15;
    __m256i h[taps];
    __m256i v[taps];
    for (int32_t k = 0; k < taps; ++k) {
        if (hx != nullptr) {
            h[k] = _mm256_set1_epi16(hx[k]);
        }
        if (vy != nullptr) {
            v[k] = _mm256_set1_epi16(vy[k]);
        }
    }
    if (hx == nullptr && vy == nullptr) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < wide; x += 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + y * srcStride + x));
                SinkWiden16(sink, y, x, _mm256_slli_epi16(_mm256_cvtepu8_epi16(bytes), 6));
            }
        }
    } else if (vy == nullptr) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < wide; x += 16) {
                SinkWiden16(sink, y, x, FilterBytes16<taps>(src + y * srcStride + x - before, 1, h));
            }
        }
    } else if (hx == nullptr) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < wide; x += 16) {
                SinkWiden16(sink, y, x, FilterBytes16<taps>(src + (y - before) * srcStride + x, srcStride, v));
            }
        }
    } else {
        alignas(32) int16_t first[(kMaxBlock + 7) * kMaxBlock];
        const int32_t rows = height + taps - 1;
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t x = 0; x < wide; x += 16) {
                _mm256_store_si256(reinterpret_cast<__m256i *>(first + r * kMaxBlock + x),
                                   FilterBytes16<taps>(src + (r - before) * srcStride + x - before, 1, h));
            }
        }
        __m256i pairs[taps / 2];
        for (int32_t k = 0; k < taps / 2; ++k) {
            const auto lo = static_cast<uint16_t>(vy[2 * k]);
            const auto hi = static_cast<uint16_t>(vy[2 * k + 1]);
            pairs[k] = _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) | lo));
        }
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < wide; x += 16) {
                __m256i lo = _mm256_setzero_si256();
                __m256i hi = _mm256_setzero_si256();
                for (int32_t k = 0; k < taps / 2; ++k) {
                    const int16_t *a = first + (y + 2 * k) * kMaxBlock + x;
                    const __m256i r0 = _mm256_load_si256(reinterpret_cast<const __m256i *>(a));
                    const __m256i r1 = _mm256_load_si256(reinterpret_cast<const __m256i *>(a + kMaxBlock));
                    lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(r0, r1), pairs[k]));
                    hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(r0, r1), pairs[k]));
                }
                sink.Wide(y, x, _mm256_srai_epi32(lo, 6), _mm256_srai_epi32(hi, 6));
            }
        }
    }
    if (wide < width) {
        Interpolate<taps>(hx, vy, src, srcStride, wide, width, height, sink);
    }
}

// Calls body with the block width as a constant for the widths of
// prediction blocks (luma 4 to 64, chroma 2 to 32), so that the row loops
// below unroll, else as a plain value.
template <int32_t... kWidths, typename Body>
void ByWidthOf(std::integer_sequence<int32_t, kWidths...>, int32_t width, Body &&body)
{
    const bool constant = ((width == kWidths ? (body(std::integral_constant<int32_t, kWidths>{}), true) : false) || ...);
    if (!constant) {
        body(width);
    }
}

template <typename Body>
void ByWidth(int32_t width, Body &&body)
{
    ByWidthOf(std::integer_sequence<int32_t, 2, 4, 6, 8, 12, 16, 24, 32, 48, 64>{}, width, body);
}

// Whole-sample vectors without weighting: the prediction is the reference
// block itself ((s << 6) + 32) >> 6 = s), copied row by row.
template <typename Width>
void CopyRows(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, Width width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        int32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x)));
        }
        if (x + 8 <= width) {
            std::memcpy(d + x, s + x, 8);
            x += 8;
        }
        if (x + 4 <= width) {
            std::memcpy(d + x, s + x, 4);
            x += 4;
        }
        for (; x < width; ++x) {
            d[x] = s[x];
        }
    }
}

// Whole-sample vectors into a 16-bit first prediction: s << 6.
template <typename Width>
void WidenRows(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, Width width, int32_t height)
{
    const __m128i zero = _mm_setzero_si128();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        int16_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        int32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(s + x)), zero);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), _mm_slli_epi16(v, 6));
        }
        if (x + 4 <= width) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(d + x), _mm_slli_epi16(Load4(s + x), 6));
            x += 4;
        }
        for (; x < width; ++x) {
            d[x] = static_cast<int16_t>(s[x] << 6);
        }
    }
}

// Whole-sample vectors averaged with a first prediction f (its offset o
// even): (f + o + (s << 6) + 64) >> 7 = ((f >> 1) + (o + 64) / 2 + (s << 5))
// >> 6, whose terms stay in 16 bits for any f.
template <typename Width>
void AverageRows(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, const int16_t *first,
                 int32_t firstOffset, Width width, int32_t height)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i add = _mm_set1_epi16(static_cast<int16_t>((firstOffset + 64) / 2));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        const int16_t *f = first + static_cast<intptr_t>(y) * kPredStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        auto average = [&](__m128i fv, __m128i sv) {
            const __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_srai_epi16(fv, 1), add), _mm_slli_epi16(sv, 5));
            const __m128i r = _mm_srai_epi16(t, 6);
            return _mm_packus_epi16(r, r);
        };
        int32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            const __m128i fv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(f + x));
            const __m128i sv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(s + x)), zero);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(d + x), average(fv, sv));
        }
        if (x + 4 <= width) {
            const __m128i fv = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(f + x));
            StoreBytes(d + x, average(fv, Load4(s + x)), true);
            x += 4;
        }
        for (; x < width; ++x) {
            d[x] = Clip1((f[x] + firstOffset + (s[x] << 6) + 64) >> 7);
        }
    }
}

// The interpolation of one form: SSE2 (kAvx2 false) or AVX2.
template <bool kAvx2, int32_t taps, typename Sink>
void Run(const int16_t *hx, const int16_t *vy, const uint8_t *src, int32_t srcStride, int32_t width, int32_t height,
         const Sink &sink)
{
    if (hx == nullptr && vy == nullptr) {
        if constexpr (std::is_same_v<Sink, UnWpSink>) {
            ByWidth(width, [&](auto w) { CopyRows(sink.dst, sink.stride, src, srcStride, w, height); });
            return;
        } else if constexpr (std::is_same_v<Sink, WpSink>) {
            if (sink.offset == 0) {
                ByWidth(width, [&](auto w) { WidenRows(sink.dst, sink.stride, src, srcStride, w, height); });
                return;
            }
        } else if constexpr (std::is_same_v<Sink, WpAvgSink>) {
            if ((sink.firstOffset & 1) == 0) {
                ByWidth(width, [&](auto w) {
                    AverageRows(sink.dst, sink.stride, src, srcStride, sink.first, sink.firstOffset, w, height);
                });
                return;
            }
        }
    }
    // Blocks under 16 columns take the SSE2 loops from here, outside the
    // AVX2 code (the AVX2 set-up would only cost them time).
    if constexpr (kAvx2) {
        if (width >= 16) {
            InterpolateAvx2<taps>(hx, vy, src, srcStride, width, height, sink);
            return;
        }
    }
    Interpolate<taps>(hx, vy, src, srcStride, 0, width, height, sink);
}

const int16_t *LumaTaps(int32_t frac)
{
    return frac == 0 ? nullptr : FilterTaps().luma[frac];
}

const int16_t *ChromaTaps(int32_t frac)
{
    return frac == 0 ? nullptr : FilterTaps().chroma[frac];
}

template <bool kAvx2, int32_t xFrac, int32_t yFrac>
void LumaUnWp(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width, int32_t height)
{
    Run<kAvx2, 8>(LumaTaps(xFrac), LumaTaps(yFrac), src, srcStride, width, height, UnWpSink{dst, dstStride});
}

template <bool kAvx2, int32_t xFrac, int32_t yFrac>
void LumaWp(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width, int32_t height)
{
    Run<kAvx2, 8>(LumaTaps(xFrac), LumaTaps(yFrac), src, srcStride, width, height,
                   WpSink{dst, dstStride, xFrac != 0 && yFrac != 0 ? kLumaOffset : 0});
}

template <bool kAvx2, int32_t xFrac, int32_t yFrac>
void LumaWpAvg(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, const int16_t *first,
               int32_t width, int32_t height, int32_t bOffsetFlag)
{
    Run<kAvx2, 8>(LumaTaps(xFrac), LumaTaps(yFrac), src, srcStride, width, height,
                   WpAvgSink{first, bOffsetFlag != 0 ? kLumaOffset : 0, dst, dstStride});
}

template <bool kAvx2>
void ChromaUnWp(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                int32_t height, int32_t xFrac, int32_t yFrac)
{
    Run<kAvx2, 4>(ChromaTaps(xFrac), ChromaTaps(yFrac), src, srcStride, width, height, UnWpSink{dst, dstStride});
}

template <bool kAvx2>
void ChromaWp(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width, int32_t height,
              int32_t xFrac, int32_t yFrac)
{
    Run<kAvx2, 4>(ChromaTaps(xFrac), ChromaTaps(yFrac), src, srcStride, width, height, WpSink{dst, dstStride, 0});
}

template <bool kAvx2>
void ChromaWpAvg(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, const int16_t *first,
                 int32_t width, int32_t height, int32_t xFrac, int32_t yFrac)
{
    Run<kAvx2, 4>(ChromaTaps(xFrac), ChromaTaps(yFrac), src, srcStride, width, height,
                   WpAvgSink{first, 0, dst, dstStride});
}

// The chroma group's entries ignore the fraction their index says is 0.
template <bool kAvx2>
void ChromaUnWp00(uint8_t *d, int32_t ds, const uint8_t *s, int32_t ss, int32_t w, int32_t h, int32_t, int32_t)
{
    ChromaUnWp<kAvx2>(d, ds, s, ss, w, h, 0, 0);
}
template <bool kAvx2>
void ChromaUnWpX0(uint8_t *d, int32_t ds, const uint8_t *s, int32_t ss, int32_t w, int32_t h, int32_t fx, int32_t)
{
    ChromaUnWp<kAvx2>(d, ds, s, ss, w, h, fx, 0);
}
template <bool kAvx2>
void ChromaUnWp0Y(uint8_t *d, int32_t ds, const uint8_t *s, int32_t ss, int32_t w, int32_t h, int32_t, int32_t fy)
{
    ChromaUnWp<kAvx2>(d, ds, s, ss, w, h, 0, fy);
}
template <bool kAvx2>
void ChromaWp00(int16_t *d, int32_t ds, const uint8_t *s, int32_t ss, int32_t w, int32_t h, int32_t, int32_t)
{
    ChromaWp<kAvx2>(d, ds, s, ss, w, h, 0, 0);
}
template <bool kAvx2>
void ChromaWpX0(int16_t *d, int32_t ds, const uint8_t *s, int32_t ss, int32_t w, int32_t h, int32_t fx, int32_t)
{
    ChromaWp<kAvx2>(d, ds, s, ss, w, h, fx, 0);
}
template <bool kAvx2>
void ChromaWp0Y(int16_t *d, int32_t ds, const uint8_t *s, int32_t ss, int32_t w, int32_t h, int32_t, int32_t fy)
{
    ChromaWp<kAvx2>(d, ds, s, ss, w, h, 0, fy);
}
template <bool kAvx2>
void ChromaWpAvg00(uint8_t *d, int32_t ds, const uint8_t *s, int32_t ss, const int16_t *f, int32_t w, int32_t h,
                   int32_t, int32_t)
{
    ChromaWpAvg<kAvx2>(d, ds, s, ss, f, w, h, 0, 0);
}
template <bool kAvx2>
void ChromaWpAvgX0(uint8_t *d, int32_t ds, const uint8_t *s, int32_t ss, const int16_t *f, int32_t w, int32_t h,
                   int32_t fx, int32_t)
{
    ChromaWpAvg<kAvx2>(d, ds, s, ss, f, w, h, fx, 0);
}
template <bool kAvx2>
void ChromaWpAvg0Y(uint8_t *d, int32_t ds, const uint8_t *s, int32_t ss, const int16_t *f, int32_t w, int32_t h,
                   int32_t, int32_t fy)
{
    ChromaWpAvg<kAvx2>(d, ds, s, ss, f, w, h, 0, fy);
}

inline __m128i LoadS16(const int16_t *p, bool four)
{
    return four ? _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))
                : _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

void WeightUniSse2(int32_t log2Denom, int32_t w, int32_t o, uint8_t *dst, int32_t dstStride, const int16_t *src,
                   int32_t srcStride, int32_t width, int32_t height, int32_t bOffsetFlag)
{
    const int32_t log2Wd = log2Denom + 6;
    const int32_t add = kLumaOffset * w * bOffsetFlag + (1 << (log2Wd - 1));
    // Weights lie in -128..255: the product of two 16-bit lanes (sample,
    // 0) and (w, 0) is exact.
    const __m128i weight = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(w) & 0xFFFF));
    const __m128i addV = _mm_set1_epi32(add);
    const __m128i offsetV = _mm_set1_epi32(o);
    const __m128i shift = _mm_cvtsi32_si128(log2Wd);
    const __m128i zero = _mm_setzero_si128();
    const int32_t vectorWidth = width & ~3;
    for (int32_t y = 0; y < height; ++y) {
        const int16_t *s = src + y * srcStride;
        uint8_t *d = dst + y * dstStride;
        for (int32_t x = 0; x < vectorWidth; x += 8) {
            const bool four = x + 8 > vectorWidth;
            const __m128i v = LoadS16(s + x, four);
            auto half = [&](__m128i pairs) {
                return _mm_add_epi32(_mm_sra_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weight), addV), shift), offsetV);
            };
            const __m128i a = half(_mm_unpacklo_epi16(v, zero));
            const __m128i b = four ? a : half(_mm_unpackhi_epi16(v, zero));
            const __m128i packed = _mm_packs_epi32(a, b);
            StoreBytes(d + x, _mm_packus_epi16(packed, packed), four);
        }
        for (int32_t x = vectorWidth; x < width; ++x) {
            d[x] = Clip1(((w * s[x] + add) >> log2Wd) + o);
        }
    }
}

void WeightBiSse2(int32_t log2Denom, int32_t w0, int32_t w1, int32_t o0, int32_t o1, uint8_t *dst, int32_t dstStride,
                  const int16_t *src0, const int16_t *src1, int32_t srcStride, int32_t width, int32_t height,
                  int32_t bOffsetFlag0, int32_t bOffsetFlag1)
{
    const int32_t log2Wd = log2Denom + 6;
    const int32_t add =
        kLumaOffset * w0 * bOffsetFlag0 + kLumaOffset * w1 * bOffsetFlag1 + ((o0 + o1 + 1) * (1 << log2Wd));
    const __m128i weights = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(w1) << 16) |
                                                                (static_cast<uint32_t>(w0) & 0xFFFF)));
    const __m128i addV = _mm_set1_epi32(add);
    const __m128i shift = _mm_cvtsi32_si128(log2Wd + 1);
    const int32_t vectorWidth = width & ~3;
    for (int32_t y = 0; y < height; ++y) {
        const int16_t *s0 = src0 + y * srcStride;
        const int16_t *s1 = src1 + y * srcStride;
        uint8_t *d = dst + y * dstStride;
        for (int32_t x = 0; x < vectorWidth; x += 8) {
            const bool four = x + 8 > vectorWidth;
            const __m128i a0 = LoadS16(s0 + x, four);
            const __m128i a1 = LoadS16(s1 + x, four);
            auto half = [&](__m128i pairs) {
                return _mm_sra_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weights), addV), shift);
            };
            const __m128i a = half(_mm_unpacklo_epi16(a0, a1));
            const __m128i b = four ? a : half(_mm_unpackhi_epi16(a0, a1));
            const __m128i packed = _mm_packs_epi32(a, b);
            StoreBytes(d + x, _mm_packus_epi16(packed, packed), four);
        }
        for (int32_t x = vectorWidth; x < width; ++x) {
            d[x] = Clip1((w0 * s0[x] + w1 * s1[x] + add) >> (log2Wd + 1));
        }
    }
}

void CopyRowSse2(const uint8_t *source, uint8_t *destination, int32_t count)
{
    int32_t x = 0;
    for (; x + 16 <= count; x += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(destination + x),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + x)));
    }
    if (x < count) {
        std::memcpy(destination + x, source + x, static_cast<size_t>(count - x));
    }
}

void MemCopy2d2dSse2(const uint8_t *source, uint8_t *destination, int32_t width, int32_t height, int32_t stride)
{
    for (int32_t y = 0; y < height; ++y) {
        CopyRowSse2(source + static_cast<intptr_t>(y) * stride, destination + static_cast<intptr_t>(y) * stride,
                    width);
    }
}

void CopyCtbSse2(const uint8_t *src, uint8_t *dst, int32_t stride, int32_t size)
{
    MemCopy2d2dSse2(src, dst, size, size, stride);
}

void FillSse2(uint8_t *dst, uint8_t value, int32_t count)
{
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    int32_t x = 0;
    for (; x + 16 <= count; x += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), v);
    }
    for (; x < count; ++x) {
        dst[x] = value;
    }
}

void PixExtendBorderSse2(uint32_t threadType, uint8_t *origin, int32_t width, int32_t height, int32_t stride,
                         int32_t borderX, int32_t borderY)
{
    if (threadType != 1) {
        for (int32_t y = 0; y < height; ++y) {
            uint8_t *row = origin + static_cast<intptr_t>(y) * stride;
            FillSse2(row - borderX, row[0], borderX);
            FillSse2(row + width, row[width - 1], borderX);
        }
    }
    uint8_t *first = origin - borderX;
    uint8_t *last = first + static_cast<intptr_t>(height - 1) * stride;
    for (int32_t k = 1; k <= borderY; ++k) {
        CopyRowSse2(first, first - static_cast<intptr_t>(k) * stride, stride);
        CopyRowSse2(last, last + static_cast<intptr_t>(k) * stride, stride);
    }
}

// The AVX2 border extension: 32 bytes a store, the SSE2 routines for the
// rest of a row.
DODADA_H265_AVX2 void CopyRowAvx2(const uint8_t *source, uint8_t *destination, int32_t count)
{
    int32_t x = 0;
    for (; x + 32 <= count; x += 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(destination + x),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + x)));
    }
    CopyRowSse2(source + x, destination + x, count - x);
}

DODADA_H265_AVX2 void FillAvx2(uint8_t *dst, uint8_t value, int32_t count)
{
    const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
    int32_t x = 0;
    for (; x + 32 <= count; x += 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + x), v);
    }
    FillSse2(dst + x, value, count - x);
}

DODADA_H265_AVX2 void PixExtendBorderAvx2(uint32_t threadType, uint8_t *origin, int32_t width, int32_t height,
                                          int32_t stride, int32_t borderX, int32_t borderY)
{
    if (threadType != 1) {
        for (int32_t y = 0; y < height; ++y) {
            uint8_t *row = origin + static_cast<intptr_t>(y) * stride;
            FillAvx2(row - borderX, row[0], borderX);
            FillAvx2(row + width, row[width - 1], borderX);
        }
    }
    uint8_t *first = origin - borderX;
    uint8_t *last = first + static_cast<intptr_t>(height - 1) * stride;
    for (int32_t k = 1; k <= borderY; ++k) {
        CopyRowAvx2(first, first - static_cast<intptr_t>(k) * stride, stride);
        CopyRowAvx2(last, last + static_cast<intptr_t>(k) * stride, stride);
    }
}

// Inverse DCT of N = 8, 16 or 32 points with the reconstruction, as the
// portable routine: each stage a product with the N-point matrix in 32-bit
// sums (they fit: 32 levels of 16 bits times 90), rounded, shifted and
// saturated to 16 bits by the pack; the second stage on the transposed
// first-stage result, its residual added to the prediction with unsigned
// saturation (the portable clipping). Levels are mostly in the block's
// top-left corner: the first stage reads only the rows up to the last
// that holds a level and works only on the groups of 8 columns that hold
// one (the others stay 0, as the portable routine leaves them), and the
// second stage reads only as many first-stage columns. Products of zero
// levels add nothing, so the sums are the same.
// Stage of `inputs` input rows (even; the rest are 0) for the columns
// below `width` (a multiple of 8).
template <int32_t N>
void MatrixStage(const int16_t *in, int16_t *out, int32_t round, int32_t shift, int32_t inputs, int32_t width)
{
    const int8_t(*m)[32] = TransformMatrix();
    constexpr int32_t kRow = 32 / N;
    const __m128i roundV = _mm_set1_epi32(round);
    const __m128i shiftV = _mm_cvtsi32_si128(shift);
    for (int32_t x = 0; x < width; x += 8) {
        __m128i rows[N];
        for (int32_t k = 0; k < inputs; ++k) {
            rows[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + k * N + x));
        }
        for (int32_t y = 0; y < N; ++y) {
            __m128i lo = roundV;
            __m128i hi = roundV;
            for (int32_t k = 0; k < inputs; k += 2) {
                const auto a = static_cast<uint16_t>(static_cast<int16_t>(m[k * kRow][y]));
                const auto b = static_cast<uint16_t>(static_cast<int16_t>(m[(k + 1) * kRow][y]));
                const __m128i pair = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(b) << 16) | a));
                lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(rows[k], rows[k + 1]), pair));
                hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(rows[k], rows[k + 1]), pair));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + y * N + x),
                             _mm_packs_epi32(_mm_sra_epi32(lo, shiftV), _mm_sra_epi32(hi, shiftV)));
        }
    }
}

// out[x * N + y] = in[y * N + x] for the output rows below `rows`.
template <int32_t N>
void Transpose(const int16_t *in, int16_t *out, int32_t rows)
{
    for (int32_t x = 0; x < rows; ++x) {
        for (int32_t y = 0; y < N; ++y) {
            out[x * N + y] = in[y * N + x];
        }
    }
}

// The rows up to the last holding a level (rounded up to even) and the
// columns up to the last holding one (rounded up to a multiple of 8), at
// least 2 and 8.
template <int32_t N>
void UsedExtent(const int16_t *coeffs, int32_t *rows, int32_t *columns)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i any[N / 8];
    for (int32_t g = 0; g < N / 8; ++g) {
        any[g] = zero;
    }
    int32_t lastRow = 0;
    for (int32_t y = 0; y < N; ++y) {
        __m128i row = zero;
        for (int32_t g = 0; g < N / 8; ++g) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(coeffs + y * N + 8 * g));
            any[g] = _mm_or_si128(any[g], v);
            row = _mm_or_si128(row, v);
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(row, zero)) != 0xFFFF) {
            lastRow = y;
        }
    }
    int32_t lastGroup = 0;
    for (int32_t g = 0; g < N / 8; ++g) {
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(any[g], zero)) != 0xFFFF) {
            lastGroup = g;
        }
    }
    *rows = (lastRow + 2) & ~1;
    *columns = 8 * (lastGroup + 1);
}

template <int32_t N>
void DctSse2(int32_t stride, int16_t *coeffs, uint8_t *dst, int32_t)
{
    alignas(16) int16_t transposed[N * N];
    alignas(16) int16_t columns[N * N];
    alignas(16) int16_t residual[N * N];
    int32_t rows = N;
    int32_t width = N;
    UsedExtent<N>(coeffs, &rows, &width);
    // First stage in place, as the portable routine leaves it.
    MatrixStage<N>(coeffs, coeffs, 64, 7, rows, width);
    Transpose<N>(coeffs, transposed, width);
    MatrixStage<N>(transposed, columns, 2048, 12, width, N);
    Transpose<N>(columns, residual, N);
    const __m128i zero = _mm_setzero_si128();
    for (int32_t y = 0; y < N; ++y) {
        uint8_t *d = dst + static_cast<intptr_t>(y) * stride;
        for (int32_t x = 0; x < N; x += 8) {
            const __m128i pred = Load8(d + x);
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(residual + y * N + x));
            const __m128i sum = _mm_adds_epi16(pred, r);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(d + x), _mm_packus_epi16(sum, zero));
        }
    }
}

// Flat dequantisation of the first count levels as the portable routine of
// the block size (shift 1 to 4 for 4x4 to 32x32): (level * scale + round)
// >> shift, saturated to 16 bits. The products of 16-bit levels and a scale
// that fits 16 bits fit 32 bits, formed from their low and high halves.
template <int32_t kShift>
void IQuantSse2(int32_t count, int32_t scale, int16_t *coeffs)
{
    if (scale < -32768 || scale > 32767) {
        static constexpr IQuantFxn kPortable[4] = {IQuant4x4, IQuant8x8, IQuant16x16, IQuant32x32};
        kPortable[kShift - 1](count, scale, coeffs);
        return;
    }
    const __m128i s = _mm_set1_epi16(static_cast<int16_t>(scale));
    const __m128i round = _mm_set1_epi32(1 << (kShift - 1));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(coeffs + i));
        const __m128i lo = _mm_mullo_epi16(c, s);
        const __m128i hi = _mm_mulhi_epi16(c, s);
        const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), round), kShift);
        const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), round), kShift);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(coeffs + i), _mm_packs_epi32(a, b));
    }
    for (; i < count; ++i) {
        const int32_t v = (coeffs[i] * scale + (1 << (kShift - 1))) >> kShift;
        coeffs[i] = static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
    }
}

// Adds signed byte offsets to unsigned samples with clipping to 0..255.
inline __m128i AddOffsets(__m128i samples, __m128i offsets)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i sign = _mm_cmpgt_epi8(zero, offsets);
    const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(samples, zero), _mm_unpacklo_epi8(offsets, sign));
    const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(samples, zero), _mm_unpackhi_epi8(offsets, sign));
    return _mm_packus_epi16(lo, hi);
}

// The offset of each lane's class (0..n-1) from a table of n values.
inline __m128i SelectOffsets(__m128i classes, const int8_t *table, int32_t n)
{
    __m128i result = _mm_setzero_si128();
    for (int32_t i = 0; i < n; ++i) {
        const __m128i hit = _mm_cmpeq_epi8(classes, _mm_set1_epi8(static_cast<char>(i)));
        result = _mm_or_si128(result, _mm_and_si128(hit, _mm_set1_epi8(table[i])));
    }
    return result;
}

inline __m128i Load16(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

void SaoBandSse2(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                 int32_t height, int32_t bandPosition, const int8_t *offsets)
{
    // Classes: 0..3 for the four bands from bandPosition, 4 for the rest.
    const int8_t table[5] = {offsets[1], offsets[2], offsets[3], offsets[4], 0};
    const __m128i position = _mm_set1_epi8(static_cast<char>(bandPosition));
    const __m128i mask31 = _mm_set1_epi8(31);
    const __m128i four = _mm_set1_epi8(4);
    const int32_t vectorWidth = width & ~15;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        for (int32_t x = 0; x < vectorWidth; x += 16) {
            const __m128i v = Load16(s + x);
            const __m128i band = _mm_and_si128(_mm_srli_epi16(v, 3), mask31);
            __m128i k = _mm_and_si128(_mm_sub_epi8(band, position), mask31);
            // k above 3 becomes class 4 (min on unsigned bytes).
            k = _mm_min_epu8(k, four);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), AddOffsets(v, SelectOffsets(k, table, 5)));
        }
        for (int32_t x = vectorWidth; x < width; ++x) {
            const int32_t k = ((s[x] >> 3) - bandPosition) & 31;
            const int32_t v = k < 4 ? s[x] + offsets[k + 1] : s[x];
            d[x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

void SaoEdgeSse2(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                 int32_t height, intptr_t before, intptr_t after, const int8_t *offsets)
{
    // Classes 0..4 = 2 + sign(s - n0) + sign(s - n1), remapped to the
    // offset indices 1, 2, 0, 3, 4.
    const int8_t table[5] = {offsets[1], offsets[2], offsets[0], offsets[3], offsets[4]};
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i two = _mm_set1_epi8(2);
    auto sign = [&](__m128i a, __m128i b) {
        const __m128i as = _mm_xor_si128(a, bias);
        const __m128i bs = _mm_xor_si128(b, bias);
        return _mm_sub_epi8(_mm_cmpgt_epi8(bs, as), _mm_cmpgt_epi8(as, bs));
    };
    const int32_t vectorWidth = width & ~15;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        for (int32_t x = 0; x < vectorWidth; x += 16) {
            const __m128i v = Load16(s + x);
            const __m128i cls = _mm_add_epi8(_mm_add_epi8(two, sign(v, Load16(s + x + before))),
                                             sign(v, Load16(s + x + after)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), AddOffsets(v, SelectOffsets(cls, table, 5)));
        }
        for (int32_t x = vectorWidth; x < width; ++x) {
            auto sgn = [](int32_t a) { return (a > 0 ? 1 : 0) - (a < 0 ? 1 : 0); };
            const int32_t cls = 2 + sgn(s[x] - s[x + before]) + sgn(s[x] - s[x + after]);
            const int32_t v = s[x] + table[cls];
            d[x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

// The AVX2 forms of band and edge offset: 32 samples at a time, then 16,
// then one by one. Each lane's offset comes from a 16-entry table by a
// byte shuffle, and is added in the signed domain with saturation (sample
// ^ 0x80 is sample - 128; a saturated signed sum, ^ 0x80 again, is the
// sum clipped to 0..255, as the portable clipping).
DODADA_H265_AVX2 inline __m256i AddOffsetsAvx2(__m256i samples, __m256i offsets)
{
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    return _mm256_xor_si256(_mm256_adds_epi8(_mm256_xor_si256(samples, bias), offsets), bias);
}

DODADA_H265_AVX2 inline __m128i AddOffsets128(__m128i samples, __m128i offsets)
{
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    return _mm_xor_si128(_mm_adds_epi8(_mm_xor_si128(samples, bias), offsets), bias);
}

// A table of five offsets (classes 0..4), the other entries 0.
DODADA_H265_AVX2 inline __m128i OffsetTable(int8_t a, int8_t b, int8_t c, int8_t d, int8_t e)
{
    return _mm_setr_epi8(a, b, c, d, e, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

DODADA_H265_AVX2 void SaoBandAvx2(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                                  int32_t width, int32_t height, int32_t bandPosition, const int8_t *offsets)
{
    // Classes: 0..3 for the four bands from bandPosition, 4 (offset 0) for
    // the rest.
    const __m128i table = OffsetTable(offsets[1], offsets[2], offsets[3], offsets[4], 0);
    const __m256i table2 = _mm256_broadcastsi128_si256(table);
    const __m256i position = _mm256_set1_epi8(static_cast<char>(bandPosition));
    const __m256i mask31 = _mm256_set1_epi8(31);
    const __m256i four = _mm256_set1_epi8(4);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        int32_t x = 0;
        for (; x + 32 <= width; x += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + x));
            const __m256i band = _mm256_and_si256(_mm256_srli_epi16(v, 3), mask31);
            const __m256i k = _mm256_min_epu8(_mm256_and_si256(_mm256_sub_epi8(band, position), mask31), four);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + x),
                                AddOffsetsAvx2(v, _mm256_shuffle_epi8(table2, k)));
        }
        if (x + 16 <= width) {
            const __m128i v = Load16(s + x);
            const __m128i band = _mm_and_si128(_mm_srli_epi16(v, 3), _mm256_castsi256_si128(mask31));
            const __m128i k = _mm_min_epu8(
                _mm_and_si128(_mm_sub_epi8(band, _mm256_castsi256_si128(position)), _mm256_castsi256_si128(mask31)),
                _mm256_castsi256_si128(four));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), AddOffsets128(v, _mm_shuffle_epi8(table, k)));
            x += 16;
        }
        for (; x < width; ++x) {
            const int32_t k = ((s[x] >> 3) - bandPosition) & 31;
            const int32_t v = k < 4 ? s[x] + offsets[k + 1] : s[x];
            d[x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

// sign(a - b) of unsigned bytes as -1, 0 or 1.
DODADA_H265_AVX2 inline __m256i SignAvx2(__m256i a, __m256i b)
{
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i as = _mm256_xor_si256(a, bias);
    const __m256i bs = _mm256_xor_si256(b, bias);
    return _mm256_sub_epi8(_mm256_cmpgt_epi8(bs, as), _mm256_cmpgt_epi8(as, bs));
}

DODADA_H265_AVX2 inline __m128i Sign128(__m128i a, __m128i b)
{
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i as = _mm_xor_si128(a, bias);
    const __m128i bs = _mm_xor_si128(b, bias);
    return _mm_sub_epi8(_mm_cmpgt_epi8(bs, as), _mm_cmpgt_epi8(as, bs));
}

DODADA_H265_AVX2 void SaoEdgeAvx2(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                                  int32_t width, int32_t height, intptr_t before, intptr_t after,
                                  const int8_t *offsets)
{
    // Classes 0..4 = 2 + sign(s - n0) + sign(s - n1), whose offsets are
    // those of the indices 1, 2, 0, 3, 4.
    const __m128i table = OffsetTable(offsets[1], offsets[2], offsets[0], offsets[3], offsets[4]);
    const __m256i table2 = _mm256_broadcastsi128_si256(table);
    const __m256i two = _mm256_set1_epi8(2);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        int32_t x = 0;
        for (; x + 32 <= width; x += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + x));
            const __m256i n0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + x + before));
            const __m256i n1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + x + after));
            const __m256i cls = _mm256_add_epi8(_mm256_add_epi8(two, SignAvx2(v, n0)), SignAvx2(v, n1));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + x),
                                AddOffsetsAvx2(v, _mm256_shuffle_epi8(table2, cls)));
        }
        if (x + 16 <= width) {
            const __m128i v = Load16(s + x);
            const __m128i cls = _mm_add_epi8(_mm_add_epi8(_mm256_castsi256_si128(two), Sign128(v, Load16(s + x + before))),
                                             Sign128(v, Load16(s + x + after)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), AddOffsets128(v, _mm_shuffle_epi8(table, cls)));
            x += 16;
        }
        for (; x < width; ++x) {
            auto sgn = [](int32_t a) { return (a > 0 ? 1 : 0) - (a < 0 ? 1 : 0); };
            static constexpr int32_t kIndex[5] = {1, 2, 0, 3, 4};
            const int32_t cls = 2 + sgn(s[x] - s[x + before]) + sgn(s[x] - s[x + after]);
            const int32_t v = s[x] + offsets[kIndex[cls]];
            d[x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

// One 4-line luma edge segment as the portable DeblockLumaSegment: the
// samples p3..q3 of the four lines as 16-bit lanes (lane k: line k; the
// upper four lanes carry no meaning), the segment's decisions from lines 0
// and 3 as the portable routine takes them, the filters on all lines at
// once. Only p2..q2 are written back (the samples the portable strong
// filter writes), each as it was where the portable routine leaves it.
struct Segment {
    __m128i s[8];  // s[i + 4]: sample i (-4..3) across the edge
};

inline int32_t Lane(__m128i v, int32_t k)
{
    switch (k) {
    case 0:
        return _mm_extract_epi16(v, 0);
    default:
        return _mm_extract_epi16(v, 3);
    }
}

inline __m128i Abs16(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

inline __m128i Clamp16(__m128i v, __m128i lo, __m128i hi)
{
    return _mm_max_epi16(_mm_min_epi16(v, hi), lo);
}

inline __m128i Select16(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The strong filter of one side: a points at its sample next to the edge,
// its others at a[dir], a[2 dir], a[3 dir]; b0, b1: the other side's first
// two samples. With sum = a2 + a1 + a0 + b0: a0' = (sum + a1 + a0 + b0 + b1
// + 4) >> 3, a1' = (sum + 2) >> 2, a2' = (2 a3 + 2 a2 + sum + 4) >> 3, each
// within 2 tc of its old value (tc2).
inline void StrongSide(__m128i *a, int32_t dir, __m128i b0, __m128i b1, __m128i tc2)
{
    const __m128i a0 = a[0], a1 = a[dir], a2 = a[2 * dir], a3 = a[3 * dir];
    const __m128i two = _mm_set1_epi16(2);
    const __m128i four = _mm_set1_epi16(4);
    auto limit = [&](__m128i v, __m128i centre) {
        return Clamp16(v, _mm_sub_epi16(centre, tc2), _mm_add_epi16(centre, tc2));
    };
    const __m128i a0b0 = _mm_add_epi16(a0, b0);
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(a2, a1), a0b0);
    a[0] = limit(_mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(sum, a1), _mm_add_epi16(a0b0, _mm_add_epi16(b1, four))), 3), a0);
    a[dir] = limit(_mm_srai_epi16(_mm_add_epi16(sum, two), 2), a1);
    const __m128i outer = _mm_add_epi16(_mm_add_epi16(a3, a3), _mm_add_epi16(a2, a2));
    a[2 * dir] = limit(_mm_srai_epi16(_mm_add_epi16(outer, _mm_add_epi16(sum, four)), 3), a2);
}

// The normal filter of one side (a as for StrongSide): a0 + d with d the
// side's signed delta (0 on lines left alone), and with second, a1 +
// clip3(-(tc >> 1), tc >> 1, (((a2 + a0 + 1) >> 1) - a1 + d) >> 1) on the
// lines filtered.
inline void NormalSide(__m128i *a, int32_t dir, __m128i d, __m128i lines, int32_t tc, bool second)
{
    const __m128i a0 = a[0], a1 = a[dir], a2 = a[2 * dir];
    a[0] = _mm_add_epi16(a0, d);
    if (!second) {
        return;
    }
    const __m128i half = _mm_set1_epi16(static_cast<int16_t>(tc >> 1));
    const __m128i target = _mm_srai_epi16(_mm_add_epi16(a2, _mm_add_epi16(a0, _mm_set1_epi16(1))), 1);
    const __m128i change = Clamp16(_mm_srai_epi16(_mm_add_epi16(_mm_sub_epi16(target, a1), d), 1),
                                   _mm_sub_epi16(_mm_setzero_si128(), half), half);
    a[dir] = Select16(lines, _mm_add_epi16(a1, change), a1);
}

// Samples across a horizontal edge are rows: 4 bytes of each of the 8 rows.
void LoadAcrossRows(Segment &g, const uint8_t *q0, intptr_t stride)
{
    for (int32_t i = -4; i < 4; ++i) {
        g.s[i + 4] = Load4(q0 + i * stride);
    }
}

void StoreAcrossRows(const Segment &g, uint8_t *q0, intptr_t stride)
{
    for (int32_t i = -3; i < 3; ++i) {
        const __m128i v = g.s[i + 4];
        StoreBytes(q0 + i * stride, _mm_packus_epi16(v, v), true);
    }
}

// Samples across a vertical edge are columns: the 8 bytes from q0 - 4 of
// each of the 4 lines, transposed.
void LoadAcrossColumns(Segment &g, const uint8_t *q0, intptr_t stride)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i r0 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q0 - 4));
    const __m128i r1 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q0 - 4 + stride));
    const __m128i r2 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q0 - 4 + 2 * stride));
    const __m128i r3 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q0 - 4 + 3 * stride));
    // Byte 4 c + k of each half: column c (of 0..3 or 4..7) of line k.
    const __m128i a = _mm_unpacklo_epi8(r0, r1);
    const __m128i b = _mm_unpacklo_epi8(r2, r3);
    const __m128i left = _mm_unpacklo_epi16(a, b);
    const __m128i right = _mm_unpackhi_epi16(a, b);
    const __m128i halves[4] = {_mm_unpacklo_epi8(left, zero), _mm_unpackhi_epi8(left, zero),
                               _mm_unpacklo_epi8(right, zero), _mm_unpackhi_epi8(right, zero)};
    for (int32_t c = 0; c < 4; ++c) {
        g.s[2 * c] = halves[c];
        g.s[2 * c + 1] = _mm_srli_si128(halves[c], 8);
    }
}

void StoreAcrossColumns(const Segment &g, uint8_t *q0, intptr_t stride)
{
    __m128i bytes[8];
    for (int32_t i = 0; i < 8; ++i) {
        bytes[i] = _mm_packus_epi16(g.s[i], g.s[i]);
    }
    // Line k's p2, p1, p0, q0 in bytes 4 k.. of inner, its q1, q2 in bytes
    // 2 k.. of outer.
    alignas(16) uint8_t inner[16];
    alignas(16) uint8_t outer[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(inner),
                    _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes[1], bytes[2]), _mm_unpacklo_epi8(bytes[3], bytes[4])));
    _mm_store_si128(reinterpret_cast<__m128i *>(outer), _mm_unpacklo_epi8(bytes[5], bytes[6]));
    for (int32_t k = 0; k < 4; ++k) {
        uint8_t *row = q0 + k * stride;
        std::memcpy(row - 3, inner + 4 * k, 4);
        std::memcpy(row + 1, outer + 2 * k, 2);
    }
}

void FilterLumaSegment(Segment &g, int32_t beta, int32_t tc, bool protectP, bool protectQ)
{
    __m128i *s = g.s;
    const __m128i p3 = s[0], p2 = s[1], p1 = s[2], p0 = s[3];
    const __m128i q0 = s[4], q1 = s[5], q2 = s[6], q3 = s[7];
    const __m128i dp = Abs16(_mm_add_epi16(_mm_sub_epi16(p2, _mm_add_epi16(p1, p1)), p0));
    const __m128i dq = Abs16(_mm_add_epi16(_mm_sub_epi16(q2, _mm_add_epi16(q1, q1)), q0));
    const int32_t dp0 = Lane(dp, 0);
    const int32_t dq0 = Lane(dq, 0);
    const int32_t dp3 = Lane(dp, 3);
    const int32_t dq3 = Lane(dq, 3);
    const int32_t d0 = dp0 + dq0;
    const int32_t d3 = dp3 + dq3;
    if (tc == 0 || d0 + d3 >= beta) {
        return;
    }
    const __m128i flat = _mm_add_epi16(Abs16(_mm_sub_epi16(p3, p0)), Abs16(_mm_sub_epi16(q0, q3)));
    const __m128i step = Abs16(_mm_sub_epi16(p0, q0));
    auto strongLine = [&](int32_t k, int32_t d) {
        return 2 * d < (beta >> 2) && Lane(flat, k) < (beta >> 3) && Lane(step, k) < ((5 * tc + 1) >> 1);
    };
    if (strongLine(0, d0) && strongLine(3, d3)) {
        const __m128i tc2 = _mm_set1_epi16(static_cast<int16_t>(2 * tc));
        if (!protectP) {
            StrongSide(&s[3], -1, q0, q1, tc2);
        }
        if (!protectQ) {
            StrongSide(&s[4], 1, p0, p1, tc2);
        }
        return;
    }
    const int32_t side = (beta + (beta >> 1)) >> 3;
    // delta = (9 (q0 - p0) - 3 (q1 - p1) + 8) >> 4, lines with |delta| < 10 tc.
    const __m128i d = _mm_sub_epi16(q0, p0);
    const __m128i e = _mm_sub_epi16(q1, p1);
    const __m128i raw = _mm_srai_epi16(
        _mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(d, 3), d), _mm_add_epi16(_mm_add_epi16(e, e), e)),
                      _mm_set1_epi16(8)),
        4);
    const __m128i lines = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(10 * tc)), Abs16(raw));
    const __m128i tcv = _mm_set1_epi16(static_cast<int16_t>(tc));
    const __m128i delta = _mm_and_si128(lines, Clamp16(raw, _mm_sub_epi16(_mm_setzero_si128(), tcv), tcv));
    if (!protectP) {
        NormalSide(&s[3], -1, delta, lines, tc, dp0 + dp3 < side);
    }
    if (!protectQ) {
        NormalSide(&s[4], 1, _mm_sub_epi16(_mm_setzero_si128(), delta), lines, tc, dq0 + dq3 < side);
    }
}

void DbLumaVerSse2(uint8_t *q0, intptr_t stride, int32_t beta, int32_t tc, bool protectP, bool protectQ)
{
    Segment g;
    LoadAcrossColumns(g, q0, stride);
    FilterLumaSegment(g, beta, tc, protectP, protectQ);
    StoreAcrossColumns(g, q0, stride);
}

void DbLumaHorSse2(uint8_t *q0, intptr_t stride, int32_t beta, int32_t tc, bool protectP, bool protectQ)
{
    Segment g;
    LoadAcrossRows(g, q0, stride);
    FilterLumaSegment(g, beta, tc, protectP, protectQ);
    StoreAcrossRows(g, q0, stride);
}

// Two luma segments at once (8 lines, 16-bit lane k: line k; segment k in
// lanes 4k..4k+3): each segment's decisions from its lines 0 and 3 as the
// portable routine takes them, then the strong and the normal filter on
// every line, each kept on the lines of the segments that chose it.
struct Pair {
    __m128i s[8];  // s[i + 4]: sample i (-4..3) across the edge
};

// All ones in the lanes of the segments whose flag is set.
inline __m128i SegmentMask(bool first, bool second)
{
    return _mm_set_epi64x(second ? -1 : 0, first ? -1 : 0);
}

// Segment 0's value in lanes 0..3, segment 1's in lanes 4..7.
inline __m128i SegmentValues(int32_t first, int32_t second)
{
    return _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<int16_t>(first)),
                              _mm_set1_epi16(static_cast<int16_t>(second)));
}

// The strong filter of one side into out0..out2 (see StrongSide).
inline void StrongOut(__m128i a0, __m128i a1, __m128i a2, __m128i a3, __m128i b0, __m128i b1, __m128i tc2,
                      __m128i out[3])
{
    const __m128i two = _mm_set1_epi16(2);
    const __m128i four = _mm_set1_epi16(4);
    auto limit = [&](__m128i v, __m128i centre) {
        return Clamp16(v, _mm_sub_epi16(centre, tc2), _mm_add_epi16(centre, tc2));
    };
    const __m128i a0b0 = _mm_add_epi16(a0, b0);
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(a2, a1), a0b0);
    out[0] = limit(_mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(sum, a1), _mm_add_epi16(a0b0, _mm_add_epi16(b1, four))), 3),
                   a0);
    out[1] = limit(_mm_srai_epi16(_mm_add_epi16(sum, two), 2), a1);
    const __m128i outer = _mm_add_epi16(_mm_add_epi16(a3, a3), _mm_add_epi16(a2, a2));
    out[2] = limit(_mm_srai_epi16(_mm_add_epi16(outer, _mm_add_epi16(sum, four)), 3), a2);
}

// Returns false when neither segment is filtered (nothing to store).
// Inline in both directions' kernels, which keeps the lines in registers.
[[gnu::always_inline]] inline bool FilterLumaPair(Pair &g, const int32_t beta[2], const int32_t tc[2], bool protectP, bool protectQ)
{
    __m128i *s = g.s;
    const __m128i p3 = s[0], p2 = s[1], p1 = s[2], p0 = s[3];
    const __m128i q0 = s[4], q1 = s[5], q2 = s[6], q3 = s[7];
    const __m128i dp = Abs16(_mm_add_epi16(_mm_sub_epi16(p2, _mm_add_epi16(p1, p1)), p0));
    const __m128i dq = Abs16(_mm_add_epi16(_mm_sub_epi16(q2, _mm_add_epi16(q1, q1)), q0));
    const __m128i flat = _mm_add_epi16(Abs16(_mm_sub_epi16(p3, p0)), Abs16(_mm_sub_epi16(q0, q3)));
    const __m128i step = Abs16(_mm_sub_epi16(p0, q0));
    bool strong[2] = {false, false};
    bool normal[2] = {false, false};
    bool secondP[2] = {false, false};
    bool secondQ[2] = {false, false};
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t b = beta[k];
        const int32_t t = tc[k];
        // dp and dq of the segment's lines 0 and 3.
        int32_t e[4];
        if (k == 0) {
            e[0] = _mm_extract_epi16(dp, 0);
            e[1] = _mm_extract_epi16(dq, 0);
            e[2] = _mm_extract_epi16(dp, 3);
            e[3] = _mm_extract_epi16(dq, 3);
        } else {
            e[0] = _mm_extract_epi16(dp, 4);
            e[1] = _mm_extract_epi16(dq, 4);
            e[2] = _mm_extract_epi16(dp, 7);
            e[3] = _mm_extract_epi16(dq, 7);
        }
        const int32_t d0 = e[0] + e[1];
        const int32_t d3 = e[2] + e[3];
        if (t == 0 || d0 + d3 >= b) {
            continue;
        }
        auto strongLine = [&](int32_t lane, int32_t d) {
            int32_t f = 0;
            int32_t st = 0;
            switch (lane) {
            case 0:
                f = _mm_extract_epi16(flat, 0);
                st = _mm_extract_epi16(step, 0);
                break;
            case 3:
                f = _mm_extract_epi16(flat, 3);
                st = _mm_extract_epi16(step, 3);
                break;
            case 4:
                f = _mm_extract_epi16(flat, 4);
                st = _mm_extract_epi16(step, 4);
                break;
            default:
                f = _mm_extract_epi16(flat, 7);
                st = _mm_extract_epi16(step, 7);
                break;
            }
            return 2 * d < (b >> 2) && f < (b >> 3) && st < ((5 * t + 1) >> 1);
        };
        if (strongLine(4 * k, d0) && strongLine(4 * k + 3, d3)) {
            strong[k] = true;
        } else {
            normal[k] = true;
            const int32_t side = (b + (b >> 1)) >> 3;
            secondP[k] = e[0] + e[2] < side;
            secondQ[k] = e[1] + e[3] < side;
        }
    }
    if (!strong[0] && !strong[1] && !normal[0] && !normal[1]) {
        return false;
    }
    const __m128i tcv = SegmentValues(tc[0], tc[1]);
    __m128i outP[3] = {p0, p1, p2};
    __m128i outQ[3] = {q0, q1, q2};
    if (normal[0] || normal[1]) {
        // delta = (9 (q0 - p0) - 3 (q1 - p1) + 8) >> 4, lines with |delta| < 10 tc.
        const __m128i d = _mm_sub_epi16(q0, p0);
        const __m128i e = _mm_sub_epi16(q1, p1);
        const __m128i raw = _mm_srai_epi16(
            _mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(d, 3), d), _mm_add_epi16(_mm_add_epi16(e, e), e)),
                          _mm_set1_epi16(8)),
            4);
        const __m128i ten = _mm_add_epi16(_mm_slli_epi16(tcv, 3), _mm_add_epi16(tcv, tcv));
        const __m128i lines = _mm_and_si128(_mm_cmpgt_epi16(ten, Abs16(raw)), SegmentMask(normal[0], normal[1]));
        const __m128i delta = _mm_and_si128(lines, Clamp16(raw, _mm_sub_epi16(_mm_setzero_si128(), tcv), tcv));
        const __m128i half = _mm_srai_epi16(tcv, 1);
        const __m128i minusHalf = _mm_sub_epi16(_mm_setzero_si128(), half);
        const __m128i one = _mm_set1_epi16(1);
        outP[0] = _mm_add_epi16(p0, delta);
        outQ[0] = _mm_sub_epi16(q0, delta);
        if (secondP[0] || secondP[1]) {
            const __m128i target = _mm_srai_epi16(_mm_add_epi16(p2, _mm_add_epi16(p0, one)), 1);
            const __m128i change = Clamp16(_mm_srai_epi16(_mm_add_epi16(_mm_sub_epi16(target, p1), delta), 1), minusHalf, half);
            outP[1] = Select16(_mm_and_si128(lines, SegmentMask(secondP[0], secondP[1])), _mm_add_epi16(p1, change), p1);
        }
        if (secondQ[0] || secondQ[1]) {
            const __m128i target = _mm_srai_epi16(_mm_add_epi16(q2, _mm_add_epi16(q0, one)), 1);
            const __m128i change = Clamp16(_mm_srai_epi16(_mm_sub_epi16(_mm_sub_epi16(target, q1), delta), 1), minusHalf, half);
            outQ[1] = Select16(_mm_and_si128(lines, SegmentMask(secondQ[0], secondQ[1])), _mm_add_epi16(q1, change), q1);
        }
    }
    if (strong[0] || strong[1]) {
        const __m128i mask = SegmentMask(strong[0], strong[1]);
        const __m128i tc2 = _mm_add_epi16(tcv, tcv);
        __m128i sp[3];
        __m128i sq[3];
        StrongOut(p0, p1, p2, p3, q0, q1, tc2, sp);
        StrongOut(q0, q1, q2, q3, p0, p1, tc2, sq);
        for (int32_t i = 0; i < 3; ++i) {
            outP[i] = Select16(mask, sp[i], outP[i]);
            outQ[i] = Select16(mask, sq[i], outQ[i]);
        }
    }
    if (!protectP) {
        s[3] = outP[0];
        s[2] = outP[1];
        s[1] = outP[2];
    }
    if (!protectQ) {
        s[4] = outQ[0];
        s[5] = outQ[1];
        s[6] = outQ[2];
    }
    return true;
}

void DbLumaPairHorSse2(uint8_t *q0, intptr_t stride, const int32_t beta[2], const int32_t tc[2], bool protectP,
                       bool protectQ)
{
    const __m128i zero = _mm_setzero_si128();
    Pair g;
    for (int32_t i = -4; i < 4; ++i) {
        g.s[i + 4] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(q0 + i * stride)), zero);
    }
    if (!FilterLumaPair(g, beta, tc, protectP, protectQ)) {
        return;
    }
    for (int32_t i = -3; i < 3; ++i) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(q0 + i * stride), _mm_packus_epi16(g.s[i + 4], g.s[i + 4]));
    }
}

void DbLumaPairVerSse2(uint8_t *q0, intptr_t stride, const int32_t beta[2], const int32_t tc[2], bool protectP,
                       bool protectQ)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i r[8];
    for (int32_t k = 0; k < 8; ++k) {
        r[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q0 - 4 + k * stride));
    }
    // Transposed: the 8 columns p3..q3, each with the 8 lines.
    const __m128i a01 = _mm_unpacklo_epi8(r[0], r[1]);
    const __m128i a23 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i a45 = _mm_unpacklo_epi8(r[4], r[5]);
    const __m128i a67 = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi16(a01, a23);
    const __m128i b1 = _mm_unpackhi_epi16(a01, a23);
    const __m128i b2 = _mm_unpacklo_epi16(a45, a67);
    const __m128i b3 = _mm_unpackhi_epi16(a45, a67);
    const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                          _mm_unpackhi_epi32(b1, b3)};
    Pair g;
    for (int32_t i = 0; i < 4; ++i) {
        g.s[2 * i] = _mm_unpacklo_epi8(c[i], zero);
        g.s[2 * i + 1] = _mm_unpackhi_epi8(c[i], zero);
    }
    if (!FilterLumaPair(g, beta, tc, protectP, protectQ)) {
        return;
    }
    // Back to lines: bytes 1..6 of each (p2..q2).
    __m128i packed[8];
    for (int32_t i = 0; i < 8; ++i) {
        packed[i] = _mm_packus_epi16(g.s[i], g.s[i]);
    }
    const __m128i u01 = _mm_unpacklo_epi8(packed[0], packed[1]);
    const __m128i u23 = _mm_unpacklo_epi8(packed[2], packed[3]);
    const __m128i u45 = _mm_unpacklo_epi8(packed[4], packed[5]);
    const __m128i u67 = _mm_unpacklo_epi8(packed[6], packed[7]);
    const __m128i v0 = _mm_unpacklo_epi16(u01, u23);
    const __m128i v1 = _mm_unpackhi_epi16(u01, u23);
    const __m128i v2 = _mm_unpacklo_epi16(u45, u67);
    const __m128i v3 = _mm_unpackhi_epi16(u45, u67);
    alignas(16) uint8_t lines[64];
    _mm_store_si128(reinterpret_cast<__m128i *>(lines), _mm_unpacklo_epi32(v0, v2));
    _mm_store_si128(reinterpret_cast<__m128i *>(lines + 16), _mm_unpackhi_epi32(v0, v2));
    _mm_store_si128(reinterpret_cast<__m128i *>(lines + 32), _mm_unpacklo_epi32(v1, v3));
    _mm_store_si128(reinterpret_cast<__m128i *>(lines + 48), _mm_unpackhi_epi32(v1, v3));
    for (int32_t k = 0; k < 8; ++k) {
        std::memcpy(q0 - 3 + k * stride, lines + 8 * k + 1, 6);
    }
}

// The interpolation group of one form.
template <bool kAvx2>
void FillInterpolation(H265D_KERNEL_FXN *t)
{
    static const LumaUnWpKernel unwp[16] = {
        LumaUnWp<kAvx2, 0, 0>, LumaUnWp<kAvx2, 0, 1>, LumaUnWp<kAvx2, 0, 2>, LumaUnWp<kAvx2, 0, 3>,
        LumaUnWp<kAvx2, 1, 0>, LumaUnWp<kAvx2, 1, 1>, LumaUnWp<kAvx2, 1, 2>, LumaUnWp<kAvx2, 1, 3>,
        LumaUnWp<kAvx2, 2, 0>, LumaUnWp<kAvx2, 2, 1>, LumaUnWp<kAvx2, 2, 2>, LumaUnWp<kAvx2, 2, 3>,
        LumaUnWp<kAvx2, 3, 0>, LumaUnWp<kAvx2, 3, 1>, LumaUnWp<kAvx2, 3, 2>, LumaUnWp<kAvx2, 3, 3>};
    static const LumaWpKernel wp[16] = {
        LumaWp<kAvx2, 0, 0>, LumaWp<kAvx2, 0, 1>, LumaWp<kAvx2, 0, 2>, LumaWp<kAvx2, 0, 3>,
        LumaWp<kAvx2, 1, 0>, LumaWp<kAvx2, 1, 1>, LumaWp<kAvx2, 1, 2>, LumaWp<kAvx2, 1, 3>,
        LumaWp<kAvx2, 2, 0>, LumaWp<kAvx2, 2, 1>, LumaWp<kAvx2, 2, 2>, LumaWp<kAvx2, 2, 3>,
        LumaWp<kAvx2, 3, 0>, LumaWp<kAvx2, 3, 1>, LumaWp<kAvx2, 3, 2>, LumaWp<kAvx2, 3, 3>};
    static const LumaWpAvgKernel avg[16] = {
        LumaWpAvg<kAvx2, 0, 0>, LumaWpAvg<kAvx2, 0, 1>, LumaWpAvg<kAvx2, 0, 2>, LumaWpAvg<kAvx2, 0, 3>,
        LumaWpAvg<kAvx2, 1, 0>, LumaWpAvg<kAvx2, 1, 1>, LumaWpAvg<kAvx2, 1, 2>, LumaWpAvg<kAvx2, 1, 3>,
        LumaWpAvg<kAvx2, 2, 0>, LumaWpAvg<kAvx2, 2, 1>, LumaWpAvg<kAvx2, 2, 2>, LumaWpAvg<kAvx2, 2, 3>,
        LumaWpAvg<kAvx2, 3, 0>, LumaWpAvg<kAvx2, 3, 1>, LumaWpAvg<kAvx2, 3, 2>, LumaWpAvg<kAvx2, 3, 3>};
    for (int32_t i = 0; i < 16; ++i) {
        t->apfnLumaUnWp[i] = unwp[i];
        t->apfnLumaWp[i] = wp[i];
        t->apfnLumaWpAvg[i] = avg[i];
    }
    t->apfnChromaUnWp[0] = ChromaUnWp00<kAvx2>;
    t->apfnChromaUnWp[1] = ChromaUnWpX0<kAvx2>;
    t->apfnChromaUnWp[2] = ChromaUnWp0Y<kAvx2>;
    t->apfnChromaUnWp[3] = ChromaUnWp<kAvx2>;
    t->apfnChromaWp[0] = ChromaWp00<kAvx2>;
    t->apfnChromaWp[1] = ChromaWpX0<kAvx2>;
    t->apfnChromaWp[2] = ChromaWp0Y<kAvx2>;
    t->apfnChromaWp[3] = ChromaWp<kAvx2>;
    t->apfnChromaWpAvg[0] = ChromaWpAvg00<kAvx2>;
    t->apfnChromaWpAvg[1] = ChromaWpAvgX0<kAvx2>;
    t->apfnChromaWpAvg[2] = ChromaWpAvg0Y<kAvx2>;
    t->apfnChromaWpAvg[3] = ChromaWpAvg<kAvx2>;
}

}  // namespace

bool FillVectorKernels(H265D_KERNEL_FXN *t, uint32_t cpuFlags)
{
    if ((cpuFlags & kRtcCpuSse2) == 0) {
        return false;
    }
    if ((cpuFlags & kRtcCpuAvx2) != 0) {
        FillInterpolation<true>(t);
    } else {
        FillInterpolation<false>(t);
    }
    t->apfnWeightUni[kWpLumaUni] = WeightUniSse2;
    t->apfnWeightUni[kWpChromaUni] = WeightUniSse2;
    t->apfnWeightBi[kWpLumaBi] = WeightBiSse2;
    t->apfnWeightBi[kWpChromaBi] = WeightBiSse2;
    t->pfnCopyLumaForDb = CopyCtbSse2;
    t->pfnCopyChromaForDb = CopyCtbSse2;
    t->pfnCopyA = MemCopy2d2dSse2;
    t->pfnCopyB = MemCopy2d2dSse2;
    t->pfnBorder = PixExtendBorderSse2;
    t->apfnIQuant[0] = IQuantSse2<1>;
    t->apfnIQuant[1] = IQuantSse2<2>;
    t->apfnIQuant[2] = IQuantSse2<3>;
    t->apfnIQuant[3] = IQuantSse2<4>;
    t->apfnITransform[2] = DctSse2<8>;
    t->apfnITransform[3] = DctSse2<16>;
    t->apfnITransform[4] = DctSse2<32>;
    t->pfnSaoBand = SaoBandSse2;
    t->pfnSaoEdge = SaoEdgeSse2;
    if ((cpuFlags & kRtcCpuAvx2) != 0) {
        t->pfnSaoBand = SaoBandAvx2;
        t->pfnSaoEdge = SaoEdgeAvx2;
        t->pfnBorder = PixExtendBorderAvx2;
    }
    t->apfnDeblockLuma[kDbLumaVer] = DbLumaVerSse2;
    t->apfnDeblockLuma[kDbLumaHor] = DbLumaHorSse2;
    t->apfnDeblockLuma[kDbLumaVerProtect] = DbLumaVerSse2;
    t->apfnDeblockLuma[kDbLumaHorProtect] = DbLumaHorSse2;
    t->apfnDeblockLumaPair[0] = DbLumaPairVerSse2;
    t->apfnDeblockLumaPair[1] = DbLumaPairHorSse2;
    return true;
}

bool FillVectorKernels(H265D_KERNEL_FXN *t)
{
    return FillVectorKernels(t, RtcCodecCpuDetected());
}

}  // namespace dodada::h265dec

#else

namespace dodada::h265dec {

bool FillVectorKernels(H265D_KERNEL_FXN *, uint32_t)
{
    return false;
}

bool FillVectorKernels(H265D_KERNEL_FXN *)
{
    return false;
}

}  // namespace dodada::h265dec

#endif
