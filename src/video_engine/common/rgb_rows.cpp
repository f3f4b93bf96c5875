#include "video_engine/common/rgb_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vme_engine {

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Sixteen 16-bit lanes hold the alternating pair (a, b): the coefficient
// vector of _mm_madd_epi16 over interleaved (first, second) samples.
inline __m128i Pairs16(int16_t a, int16_t b)
{
    return _mm_setr_epi16(a, b, a, b, a, b, a, b);
}

// Four 32-bit vectors of two source vectors of four, each lane repeated:
// the per-block terms spread over the block's two columns.
inline void Repeat(__m128i lo, __m128i hi, __m128i out[4])
{
    out[0] = _mm_unpacklo_epi32(lo, lo);
    out[1] = _mm_unpackhi_epi32(lo, lo);
    out[2] = _mm_unpacklo_epi32(hi, hi);
    out[3] = _mm_unpackhi_epi32(hi, hi);
}

// The chroma terms of 8 blocks plus the rounding 128, for 16 columns:
// red 409 (V - 128), green -100 (U - 128) - 208 (V - 128), blue 516 (U -
// 128), as the lookup tables hold them.
struct ChromaColumns {
    __m128i red[4];
    __m128i green[4];
    __m128i blue[4];
};

inline ChromaColumns LoadChroma(const uint8_t *u, const uint8_t *v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(128);
    const __m128i u16 =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(u)), zero), bias);
    const __m128i v16 =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(v)), zero), bias);
    const __m128i lo = _mm_unpacklo_epi16(u16, v16);
    const __m128i hi = _mm_unpackhi_epi16(u16, v16);
    const __m128i round = _mm_set1_epi32(128);
    ChromaColumns c;
    const auto term = [&](__m128i k, __m128i out[4]) {
        Repeat(_mm_add_epi32(_mm_madd_epi16(lo, k), round), _mm_add_epi32(_mm_madd_epi16(hi, k), round), out);
    };
    term(Pairs16(0, 409), c.red);
    term(Pairs16(-100, -208), c.green);
    term(Pairs16(516, 0), c.blue);
    return c;
}

// 298 (Y - 16) of 16 luma samples as four vectors of four.
inline void LoadLuma(const uint8_t *y, __m128i out[4])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(16);
    const __m128i k = Pairs16(298, 0);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y));
    const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), bias);
    const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(bytes, zero), bias);
    out[0] = _mm_madd_epi16(_mm_unpacklo_epi16(lo, zero), k);
    out[1] = _mm_madd_epi16(_mm_unpackhi_epi16(lo, zero), k);
    out[2] = _mm_madd_epi16(_mm_unpacklo_epi16(hi, zero), k);
    out[3] = _mm_madd_epi16(_mm_unpackhi_epi16(hi, zero), k);
}

// (luma + chroma) >> 8 clamped to 0..255 for 16 pixels. Every sum lies well
// inside 16 bits after the shift, so the signed pack keeps it and the
// unsigned pack is the clamp.
inline __m128i Channel(const __m128i luma[4], const __m128i chroma[4])
{
    __m128i s[4];
    for (int k = 0; k < 4; ++k) {
        s[k] = _mm_srai_epi32(_mm_add_epi32(luma[k], chroma[k]), 8);
    }
    return _mm_packus_epi16(_mm_packs_epi32(s[0], s[1]), _mm_packs_epi32(s[2], s[3]));
}

inline void StoreBgra(uint8_t *out, __m128i r, __m128i g, __m128i b)
{
    const __m128i a = _mm_set1_epi8(-1);
    const __m128i bgLo = _mm_unpacklo_epi8(b, g);
    const __m128i bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i raLo = _mm_unpacklo_epi8(r, a);
    const __m128i raHi = _mm_unpackhi_epi8(r, a);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi16(bgLo, raLo));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), _mm_unpackhi_epi16(bgLo, raLo));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 32), _mm_unpacklo_epi16(bgHi, raHi));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 48), _mm_unpackhi_epi16(bgHi, raHi));
}

// Byte shuffles between 16 pixels of three one-channel vectors and their 48
// bytes of 3-byte pixels: entry [k][c][i] is, for byte i of the k-th 16
// bytes, the pixel it holds when that byte is channel c, else -128 (zero).
struct Triples {
    alignas(16) int8_t index[3][3][16];
};

constexpr Triples MakeTriples()
{
    Triples t {};
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 16; ++i) {
                const int j = 16 * k + i;
                t.index[k][c][i] = static_cast<int8_t>(j % 3 == c ? j / 3 : -128);
            }
        }
    }
    return t;
}

// The opposite direction: entry [k][c][p] picks, from the k-th 16 bytes,
// channel c of pixel p when that byte lies there, else -128.
constexpr Triples MakeSplits()
{
    Triples t {};
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 3; ++c) {
            for (int p = 0; p < 16; ++p) {
                const int j = 3 * p + c;
                t.index[k][c][p] = static_cast<int8_t>(j / 16 == k ? j % 16 : -128);
            }
        }
    }
    return t;
}

constexpr Triples kJoin = MakeTriples();
constexpr Triples kSplit = MakeSplits();

inline __m128i Mask(const int8_t *m)
{
    return _mm_load_si128(reinterpret_cast<const __m128i *>(m));
}

__attribute__((target("ssse3"))) inline void StoreRgb24(uint8_t *out, __m128i r, __m128i g, __m128i b)
{
    for (int k = 0; k < 3; ++k) {
        const __m128i x = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, Mask(kJoin.index[k][0])),
                                                    _mm_shuffle_epi8(g, Mask(kJoin.index[k][1]))),
                                       _mm_shuffle_epi8(b, Mask(kJoin.index[k][2])));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16 * k), x);
    }
}

// Channel c of 16 3-byte pixels at in.
__attribute__((target("ssse3"))) inline __m128i SplitChannel(const __m128i in[3], int c)
{
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(in[0], Mask(kSplit.index[0][c])),
                                     _mm_shuffle_epi8(in[1], Mask(kSplit.index[1][c]))),
                        _mm_shuffle_epi8(in[2], Mask(kSplit.index[2][c])));
}

template <RgbRowLayout kLayout>
__attribute__((target("ssse3"))) uint32_t I420RowPairToRgbSsse3(const uint8_t *yTop, const uint8_t *yBottom,
                                                                const uint8_t *u, const uint8_t *v, uint8_t *top,
                                                                uint8_t *bottom, uint32_t pairs)
{
    constexpr uint32_t kBytes = kLayout == RgbRowLayout::kBgra ? 4 : 3;
    uint32_t pair = 0;
    for (; pair + 8 <= pairs; pair += 8) {
        const ChromaColumns c = LoadChroma(u + pair, v + pair);
        const uint8_t *luma[2] = {yTop + 2 * pair, yBottom + 2 * pair};
        uint8_t *out[2] = {top + 2 * pair * kBytes, bottom + 2 * pair * kBytes};
        for (int row = 0; row < 2; ++row) {
            __m128i l[4];
            LoadLuma(luma[row], l);
            const __m128i r = Channel(l, c.red);
            const __m128i g = Channel(l, c.green);
            const __m128i b = Channel(l, c.blue);
            if constexpr (kLayout == RgbRowLayout::kBgra) {
                StoreBgra(out[row], r, g, b);
            } else {
                StoreRgb24(out[row], r, g, b);
            }
        }
    }
    return pair;
}

// Y = ((66 R + 129 G + 25 B + 128) >> 8) + 16 of 8 pixels in 16-bit lanes:
// the sum is below 65536, so the wrapping 16-bit products and additions
// give its exact unsigned bits.
inline __m128i LumaOf(__m128i r, __m128i g, __m128i b)
{
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(66)),
                                                    _mm_mullo_epi16(g, _mm_set1_epi16(129))),
                                      _mm_add_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(25)), _mm_set1_epi16(128)));
    return _mm_add_epi16(_mm_srli_epi16(sum, 8), _mm_set1_epi16(16));
}

// ((a P - b Q - c S + 128) >> 8) + 128 of 8 pixels: every partial sum stays
// within +-28,700, inside signed 16 bits.
inline __m128i ChromaOf(__m128i p, __m128i q, __m128i s, int16_t a, int16_t b, int16_t c)
{
    const __m128i sum = _mm_sub_epi16(_mm_sub_epi16(_mm_mullo_epi16(p, _mm_set1_epi16(a)),
                                                    _mm_mullo_epi16(q, _mm_set1_epi16(b))),
                                      _mm_sub_epi16(_mm_mullo_epi16(s, _mm_set1_epi16(c)), _mm_set1_epi16(128)));
    return _mm_add_epi16(_mm_srai_epi16(sum, 8), _mm_set1_epi16(128));
}

// The mean (sum >> 2) of each block's four per-pixel values: column sums
// of the two rows in, 8 blocks out.
inline __m128i BlockMean(__m128i lo, __m128i hi)
{
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i sums = _mm_packs_epi32(_mm_madd_epi16(lo, ones), _mm_madd_epi16(hi, ones));
    const __m128i mean = _mm_srai_epi16(sums, 2);
    return _mm_packus_epi16(mean, mean);
}

__attribute__((target("ssse3"))) uint32_t Bgr24RowPairToI420Ssse3(const uint8_t *top, const uint8_t *bottom,
                                                                  uint8_t *yTop, uint8_t *yBottom, uint8_t *u,
                                                                  uint8_t *v, uint32_t pairs)
{
    const __m128i zero = _mm_setzero_si128();
    uint32_t pair = 0;
    for (; pair + 8 <= pairs; pair += 8) {
        const uint8_t *in[2] = {top + 6 * pair, bottom + 6 * pair};
        uint8_t *luma[2] = {yTop + 2 * pair, yBottom + 2 * pair};
        __m128i uCols[2] = {zero, zero};
        __m128i vCols[2] = {zero, zero};
        for (int row = 0; row < 2; ++row) {
            __m128i bytes[3];
            for (int k = 0; k < 3; ++k) {
                bytes[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in[row] + 16 * k));
            }
            const __m128i b = SplitChannel(bytes, 0);
            const __m128i g = SplitChannel(bytes, 1);
            const __m128i r = SplitChannel(bytes, 2);
            __m128i y[2];
            for (int half = 0; half < 2; ++half) {
                const __m128i r16 = half == 0 ? _mm_unpacklo_epi8(r, zero) : _mm_unpackhi_epi8(r, zero);
                const __m128i g16 = half == 0 ? _mm_unpacklo_epi8(g, zero) : _mm_unpackhi_epi8(g, zero);
                const __m128i b16 = half == 0 ? _mm_unpacklo_epi8(b, zero) : _mm_unpackhi_epi8(b, zero);
                y[half] = LumaOf(r16, g16, b16);
                uCols[half] = _mm_add_epi16(uCols[half], ChromaOf(b16, r16, g16, 112, 38, 74));
                vCols[half] = _mm_add_epi16(vCols[half], ChromaOf(r16, g16, b16, 112, 94, 18));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(luma[row]), _mm_packus_epi16(y[0], y[1]));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i *>(u + pair), BlockMean(uCols[0], uCols[1]));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(v + pair), BlockMean(vCols[0], vCols[1]));
    }
    return pair;
}

// The AVX2 forms: 32 pixels a step, each 128-bit lane doing what the
// 16-pixel forms above do for its half (pixels 0-15 in the low lane,
// 16-31 in the high one); the stores put the lanes' results back in order.
#define DODADA_AVX2 __attribute__((target("avx2")))

DODADA_AVX2 inline __m256i Pairs16x2(int16_t a, int16_t b)
{
    return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(a)) |
                                                  (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16)));
}

DODADA_AVX2 inline __m256i Broadcast(const int8_t *m)
{
    return _mm256_broadcastsi128_si256(Mask(m));
}

DODADA_AVX2 inline void Repeat2(__m256i lo, __m256i hi, __m256i out[4])
{
    out[0] = _mm256_unpacklo_epi32(lo, lo);
    out[1] = _mm256_unpackhi_epi32(lo, lo);
    out[2] = _mm256_unpacklo_epi32(hi, hi);
    out[3] = _mm256_unpackhi_epi32(hi, hi);
}

DODADA_AVX2 inline __m256i Channel2(const __m256i luma[4], const __m256i chroma[4])
{
    __m256i s[4];
    for (int k = 0; k < 4; ++k) {
        s[k] = _mm256_srai_epi32(_mm256_add_epi32(luma[k], chroma[k]), 8);
    }
    return _mm256_packus_epi16(_mm256_packs_epi32(s[0], s[1]), _mm256_packs_epi32(s[2], s[3]));
}

// One chroma term plus the rounding 128 of 16 blocks, spread over columns.
DODADA_AVX2 inline void ChromaTerm2(__m256i uvLo, __m256i uvHi, __m256i k, __m256i out[4])
{
    const __m256i round = _mm256_set1_epi32(128);
    Repeat2(_mm256_add_epi32(_mm256_madd_epi16(uvLo, k), round), _mm256_add_epi32(_mm256_madd_epi16(uvHi, k), round),
            out);
}

// Channel c of the 16 3-byte pixels in each lane of in.
DODADA_AVX2 inline __m256i SplitChannel2(const __m256i in[3], int c)
{
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(in[0], Broadcast(kSplit.index[0][c])),
                                           _mm256_shuffle_epi8(in[1], Broadcast(kSplit.index[1][c]))),
                           _mm256_shuffle_epi8(in[2], Broadcast(kSplit.index[2][c])));
}

template <RgbRowLayout kLayout>
DODADA_AVX2 uint32_t I420RowPairToRgbAvx2(const uint8_t *yTop, const uint8_t *yBottom, const uint8_t *u,
                                          const uint8_t *v, uint8_t *top, uint8_t *bottom, uint32_t pairs)
{
    constexpr uint32_t kBytes = kLayout == RgbRowLayout::kBgra ? 4 : 3;
    const __m256i zero = _mm256_setzero_si256();
    uint32_t pair = 0;
    for (; pair + 16 <= pairs; pair += 16) {
        const __m256i u16 =
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(u + pair))),
                             _mm256_set1_epi16(128));
        const __m256i v16 =
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(v + pair))),
                             _mm256_set1_epi16(128));
        const __m256i uvLo = _mm256_unpacklo_epi16(u16, v16);
        const __m256i uvHi = _mm256_unpackhi_epi16(u16, v16);
        __m256i red[4];
        __m256i green[4];
        __m256i blue[4];
        ChromaTerm2(uvLo, uvHi, Pairs16x2(0, 409), red);
        ChromaTerm2(uvLo, uvHi, Pairs16x2(-100, -208), green);
        ChromaTerm2(uvLo, uvHi, Pairs16x2(516, 0), blue);
        const uint8_t *luma[2] = {yTop + 2 * pair, yBottom + 2 * pair};
        uint8_t *out[2] = {top + 2 * pair * kBytes, bottom + 2 * pair * kBytes};
        for (int row = 0; row < 2; ++row) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(luma[row]));
            const __m256i k298 = Pairs16x2(298, 0);
            const __m256i lo = _mm256_sub_epi16(_mm256_unpacklo_epi8(bytes, zero), _mm256_set1_epi16(16));
            const __m256i hi = _mm256_sub_epi16(_mm256_unpackhi_epi8(bytes, zero), _mm256_set1_epi16(16));
            const __m256i l[4] = {_mm256_madd_epi16(_mm256_unpacklo_epi16(lo, zero), k298),
                                  _mm256_madd_epi16(_mm256_unpackhi_epi16(lo, zero), k298),
                                  _mm256_madd_epi16(_mm256_unpacklo_epi16(hi, zero), k298),
                                  _mm256_madd_epi16(_mm256_unpackhi_epi16(hi, zero), k298)};
            const __m256i r = Channel2(l, red);
            const __m256i g = Channel2(l, green);
            const __m256i b = Channel2(l, blue);
            __m256i *o = reinterpret_cast<__m256i *>(out[row]);
            if constexpr (kLayout == RgbRowLayout::kBgra) {
                const __m256i a = _mm256_set1_epi8(-1);
                const __m256i bgLo = _mm256_unpacklo_epi8(b, g);
                const __m256i bgHi = _mm256_unpackhi_epi8(b, g);
                const __m256i raLo = _mm256_unpacklo_epi8(r, a);
                const __m256i raHi = _mm256_unpackhi_epi8(r, a);
                const __m256i p0 = _mm256_unpacklo_epi16(bgLo, raLo);  // pixels 0-3 | 16-19
                const __m256i p1 = _mm256_unpackhi_epi16(bgLo, raLo);  // 4-7 | 20-23
                const __m256i p2 = _mm256_unpacklo_epi16(bgHi, raHi);  // 8-11 | 24-27
                const __m256i p3 = _mm256_unpackhi_epi16(bgHi, raHi);  // 12-15 | 28-31
                _mm256_storeu_si256(o, _mm256_permute2x128_si256(p0, p1, 0x20));
                _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
                _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
                _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
            } else {
                __m256i t[3];
                for (int k = 0; k < 3; ++k) {
                    t[k] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(r, Broadcast(kJoin.index[k][0])),
                                                           _mm256_shuffle_epi8(g, Broadcast(kJoin.index[k][1]))),
                                           _mm256_shuffle_epi8(b, Broadcast(kJoin.index[k][2])));
                }
                // Each lane holds the 48 bytes of its 16 pixels in t[0..2].
                _mm256_storeu_si256(o, _mm256_permute2x128_si256(t[0], t[1], 0x20));
                _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(t[2], t[0], 0x30));
                _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(t[1], t[2], 0x31));
            }
        }
    }
    return pair;
}

DODADA_AVX2 inline __m256i LumaOf2(__m256i r, __m256i g, __m256i b)
{
    const __m256i sum = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(r, _mm256_set1_epi16(66)), _mm256_mullo_epi16(g, _mm256_set1_epi16(129))),
        _mm256_add_epi16(_mm256_mullo_epi16(b, _mm256_set1_epi16(25)), _mm256_set1_epi16(128)));
    return _mm256_add_epi16(_mm256_srli_epi16(sum, 8), _mm256_set1_epi16(16));
}

DODADA_AVX2 inline __m256i ChromaOf2(__m256i p, __m256i q, __m256i s, int16_t a, int16_t b, int16_t c)
{
    const __m256i sum = _mm256_sub_epi16(
        _mm256_sub_epi16(_mm256_mullo_epi16(p, _mm256_set1_epi16(a)), _mm256_mullo_epi16(q, _mm256_set1_epi16(b))),
        _mm256_sub_epi16(_mm256_mullo_epi16(s, _mm256_set1_epi16(c)), _mm256_set1_epi16(128)));
    return _mm256_add_epi16(_mm256_srai_epi16(sum, 8), _mm256_set1_epi16(128));
}

// 16 blocks' means, in order, in the low 128 bits.
DODADA_AVX2 inline __m128i BlockMean2(__m256i lo, __m256i hi)
{
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i sums = _mm256_packs_epi32(_mm256_madd_epi16(lo, ones), _mm256_madd_epi16(hi, ones));
    const __m256i mean = _mm256_srai_epi16(sums, 2);
    const __m256i bytes = _mm256_packus_epi16(mean, mean);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
}

DODADA_AVX2 uint32_t Bgr24RowPairToI420Avx2(const uint8_t *top, const uint8_t *bottom, uint8_t *yTop,
                                            uint8_t *yBottom, uint8_t *u, uint8_t *v, uint32_t pairs)
{
    const __m256i zero = _mm256_setzero_si256();
    uint32_t pair = 0;
    for (; pair + 16 <= pairs; pair += 16) {
        const uint8_t *in[2] = {top + 6 * pair, bottom + 6 * pair};
        uint8_t *luma[2] = {yTop + 2 * pair, yBottom + 2 * pair};
        __m256i uCols[2] = {zero, zero};
        __m256i vCols[2] = {zero, zero};
        for (int row = 0; row < 2; ++row) {
            __m256i bytes[3];
            for (int k = 0; k < 3; ++k) {
                bytes[k] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(in[row] + 48 + 16 * k),
                                               reinterpret_cast<const __m128i *>(in[row] + 16 * k));
            }
            const __m256i b = SplitChannel2(bytes, 0);
            const __m256i g = SplitChannel2(bytes, 1);
            const __m256i r = SplitChannel2(bytes, 2);
            __m256i y[2];
            for (int half = 0; half < 2; ++half) {
                const __m256i r16 = half == 0 ? _mm256_unpacklo_epi8(r, zero) : _mm256_unpackhi_epi8(r, zero);
                const __m256i g16 = half == 0 ? _mm256_unpacklo_epi8(g, zero) : _mm256_unpackhi_epi8(g, zero);
                const __m256i b16 = half == 0 ? _mm256_unpacklo_epi8(b, zero) : _mm256_unpackhi_epi8(b, zero);
                y[half] = LumaOf2(r16, g16, b16);
                uCols[half] = _mm256_add_epi16(uCols[half], ChromaOf2(b16, r16, g16, 112, 38, 74));
                vCols[half] = _mm256_add_epi16(vCols[half], ChromaOf2(r16, g16, b16, 112, 94, 18));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(luma[row]), _mm256_packus_epi16(y[0], y[1]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(u + pair), BlockMean2(uCols[0], uCols[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(v + pair), BlockMean2(vCols[0], vCols[1]));
    }
    return pair;
}

#undef DODADA_AVX2

// __builtin_cpu_supports checks the operating system's support too (XGETBV)
// before it reports AVX2.
bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3") != 0;
    return has;
}

}  // namespace

uint32_t I420RowPairToRgb(const uint8_t *yTop, const uint8_t *yBottom, const uint8_t *u, const uint8_t *v,
                          uint8_t *top, uint8_t *bottom, uint32_t pairs, RgbRowLayout layout)
{
    if (!HasSsse3()) {
        return 0;
    }
    const bool bgra = layout == RgbRowLayout::kBgra;
    uint32_t done = 0;
    if (HasAvx2()) {
        done = bgra ? I420RowPairToRgbAvx2<RgbRowLayout::kBgra>(yTop, yBottom, u, v, top, bottom, pairs)
                    : I420RowPairToRgbAvx2<RgbRowLayout::kRgb24>(yTop, yBottom, u, v, top, bottom, pairs);
    }
    // The rest of the row, 8 blocks a step.
    const uint32_t bytes = bgra ? 8 : 6;
    const uint32_t rest = pairs - done;
    top += done * bytes;
    bottom += done * bytes;
    yTop += 2 * done;
    yBottom += 2 * done;
    u += done;
    v += done;
    return done + (bgra ? I420RowPairToRgbSsse3<RgbRowLayout::kBgra>(yTop, yBottom, u, v, top, bottom, rest)
                        : I420RowPairToRgbSsse3<RgbRowLayout::kRgb24>(yTop, yBottom, u, v, top, bottom, rest));
}

uint32_t Bgr24RowPairToI420(const uint8_t *top, const uint8_t *bottom, uint8_t *yTop, uint8_t *yBottom, uint8_t *u,
                            uint8_t *v, uint32_t pairs)
{
    if (!HasSsse3()) {
        return 0;
    }
    const uint32_t done = HasAvx2() ? Bgr24RowPairToI420Avx2(top, bottom, yTop, yBottom, u, v, pairs) : 0;
    return done + Bgr24RowPairToI420Ssse3(top + 6 * done, bottom + 6 * done, yTop + 2 * done, yBottom + 2 * done,
                                          u + done, v + done, pairs - done);
}

#else

uint32_t I420RowPairToRgb(const uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *, uint8_t *,
                          uint32_t, RgbRowLayout)
{
    return 0;
}

uint32_t Bgr24RowPairToI420(const uint8_t *, const uint8_t *, uint8_t *, uint8_t *, uint8_t *, uint8_t *, uint32_t)
{
    return 0;
}

#endif

}  // namespace vme_engine
