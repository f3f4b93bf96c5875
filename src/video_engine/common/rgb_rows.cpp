// Vector forms of the RGB converters' inner loops on x86-64.
#include "video_engine/common/rgb_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vme_engine {

#if defined(__x86_64__) || defined(__i386__)
namespace {

// YUV to RGB in exact 16-bit lanes. With y = Y - 16, u = U - 128 and v =
// V - 128, each channel is (298 y + chroma + 128) >> 8, whose sum needs 18
// bits. Its multiples of 256 come out whole: 298 y = 256 y + 42 y, 409 v =
// 256 v + 153 v, -208 v = -256 v + 48 v and 516 u = 512 u + 4 u, and
// floor((256 A + B) / 256) = A + floor(B / 256) for whole A, so
//   R = y + v + ((42 y + 153 v + 128) >> 8)
//   G = y - v + ((42 y + 48 v - 100 u + 128) >> 8)
//   B = y + 2 u + ((42 y + 4 u + 128) >> 8)
// where every sum stays within -20,128..29,597, inside signed 16 bits, and
// every result within -277..534 before the unsigned pack clamps it. The
// lanes take Y itself: 42 y = 42 Y - 672 and y = Y - 16 are folded into
// each block's two terms, "whole" (v - 16, -v - 16, 2 u - 16) and "part"
// (153 v - 544, 48 v - 100 u - 544, 4 u - 544).

// The chroma terms of 8 blocks for 16 columns, per channel (red, green,
// blue) the whole and part terms of columns 0-7 and 8-15.
struct ChromaColumns {
    __m128i whole[3][2];
    __m128i part[3][2];
};

inline void Columns(__m128i blocks, __m128i out[2])
{
    out[0] = _mm_unpacklo_epi16(blocks, blocks);
    out[1] = _mm_unpackhi_epi16(blocks, blocks);
}

inline ChromaColumns LoadChroma(const uint8_t *u, const uint8_t *v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(128);
    const __m128i u16 =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(u)), zero), bias);
    const __m128i v16 =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(v)), zero), bias);
    const __m128i sixteen = _mm_set1_epi16(16);
    const __m128i offset = _mm_set1_epi16(544);
    ChromaColumns c;
    Columns(_mm_sub_epi16(v16, sixteen), c.whole[0]);
    Columns(_mm_sub_epi16(_mm_mullo_epi16(v16, _mm_set1_epi16(153)), offset), c.part[0]);
    Columns(_mm_sub_epi16(_mm_set1_epi16(-16), v16), c.whole[1]);
    Columns(_mm_sub_epi16(_mm_sub_epi16(_mm_mullo_epi16(v16, _mm_set1_epi16(48)),
                                        _mm_mullo_epi16(u16, _mm_set1_epi16(100))),
                          offset),
            c.part[1]);
    Columns(_mm_sub_epi16(_mm_add_epi16(u16, u16), sixteen), c.whole[2]);
    Columns(_mm_sub_epi16(_mm_slli_epi16(u16, 2), offset), c.part[2]);
    return c;
}

// 16 luma samples as two vectors of 8 words, and 42 Y of each.
inline void LoadLuma(const uint8_t *y, __m128i luma[2], __m128i scaled[2])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y));
    luma[0] = _mm_unpacklo_epi8(bytes, zero);
    luma[1] = _mm_unpackhi_epi8(bytes, zero);
    scaled[0] = _mm_mullo_epi16(luma[0], _mm_set1_epi16(42));
    scaled[1] = _mm_mullo_epi16(luma[1], _mm_set1_epi16(42));
}

// One channel of 16 pixels, clamped to 0..255 by the unsigned pack.
inline __m128i Channel(const __m128i luma[2], const __m128i scaled[2], const __m128i whole[2], const __m128i part[2])
{
    __m128i s[2];
    for (int k = 0; k < 2; ++k) {
        s[k] = _mm_add_epi16(_mm_add_epi16(luma[k], whole[k]), _mm_srai_epi16(_mm_add_epi16(scaled[k], part[k]), 8));
    }
    return _mm_packus_epi16(s[0], s[1]);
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

constexpr Triples kJoin = MakeTriples();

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
            __m128i l[2];
            __m128i l42[2];
            LoadLuma(luma[row], l, l42);
            const __m128i r = Channel(l, l42, c.whole[0], c.part[0]);
            const __m128i g = Channel(l, l42, c.whole[1], c.part[1]);
            const __m128i b = Channel(l, l42, c.whole[2], c.part[2]);
            if constexpr (kLayout == RgbRowLayout::kBgra) {
                StoreBgra(out[row], r, g, b);
            } else {
                StoreRgb24(out[row], r, g, b);
            }
        }
    }
    return pair;
}

// RGB24 to YUV with byte products: each pixel's B, G, R is spread to the
// four bytes B, G, R, G, and _mm_maddubs_epi16 with the four weights of a
// formula gives per pixel the two words w0 B + w1 G and w2 R + w3 G, which
// _mm_hadd_epi16 adds. The weights keep each word within signed 16 bits
// (no saturation): Y takes 25, 67, 66, 62 (66 R + 129 G + 25 B, at most
// 32,640 a word, the sum below 65536 and read as unsigned), U 112, 0, -38,
// -74 and V -18, 0, 112, -94 (sums within +-28,560).
inline __m128i Weights(int8_t b, int8_t g0, int8_t r, int8_t g1)
{
    return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(b)) |
                                               (static_cast<uint32_t>(static_cast<uint8_t>(g0)) << 8) |
                                               (static_cast<uint32_t>(static_cast<uint8_t>(r)) << 16) |
                                               (static_cast<uint32_t>(static_cast<uint8_t>(g1)) << 24)));
}

// Pixel i of 4 3-byte pixels to bytes 4 i .. 4 i + 3 as B, G, R, G.
alignas(16) constexpr int8_t kSpread[16] = {0, 1, 2, 1, 3, 4, 5, 4, 6, 7, 8, 7, 9, 10, 11, 10};

// The 16 pixels of 48 bytes at in, spread, four pixels a vector.
__attribute__((target("ssse3"))) inline void Spread(const uint8_t *in, __m128i q[4])
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 32));
    const __m128i order = Mask(kSpread);
    q[0] = _mm_shuffle_epi8(a, order);
    q[1] = _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), order);
    q[2] = _mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), order);
    q[3] = _mm_shuffle_epi8(_mm_srli_si128(c, 4), order);
}

// The weighted sums plus the rounding 128 of the 8 pixels in q0 and q1.
__attribute__((target("ssse3"))) inline __m128i Sum8(__m128i q0, __m128i q1, __m128i w)
{
    return _mm_add_epi16(_mm_hadd_epi16(_mm_maddubs_epi16(q0, w), _mm_maddubs_epi16(q1, w)), _mm_set1_epi16(128));
}

// The block means of U or V from their per-pixel (sum >> 8) of both rows,
// 8 pixels a vector: each pixel's + 128 comes in once as 512 per block.
__attribute__((target("ssse3"))) inline __m128i BlockMean(__m128i lo, __m128i hi)
{
    const __m128i mean = _mm_srai_epi16(_mm_add_epi16(_mm_hadd_epi16(lo, hi), _mm_set1_epi16(512)), 2);
    return _mm_packus_epi16(mean, mean);
}

__attribute__((target("ssse3"))) uint32_t Bgr24RowPairToI420Ssse3(const uint8_t *top, const uint8_t *bottom,
                                                                  uint8_t *yTop, uint8_t *yBottom, uint8_t *u,
                                                                  uint8_t *v, uint32_t pairs)
{
    const __m128i wy = Weights(25, 67, 66, 62);
    const __m128i wu = Weights(112, 0, -38, -74);
    const __m128i wv = Weights(-18, 0, 112, -94);
    const __m128i sixteen = _mm_set1_epi16(16);
    uint32_t pair = 0;
    for (; pair + 8 <= pairs; pair += 8) {
        const uint8_t *in[2] = {top + 6 * pair, bottom + 6 * pair};
        uint8_t *luma[2] = {yTop + 2 * pair, yBottom + 2 * pair};
        __m128i uCols[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
        __m128i vCols[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
        for (int row = 0; row < 2; ++row) {
            __m128i q[4];
            Spread(in[row], q);
            __m128i y[2];
            for (int half = 0; half < 2; ++half) {
                const __m128i q0 = q[2 * half];
                const __m128i q1 = q[2 * half + 1];
                y[half] = _mm_add_epi16(_mm_srli_epi16(Sum8(q0, q1, wy), 8), sixteen);
                uCols[half] = _mm_add_epi16(uCols[half], _mm_srai_epi16(Sum8(q0, q1, wu), 8));
                vCols[half] = _mm_add_epi16(vCols[half], _mm_srai_epi16(Sum8(q0, q1, wv), 8));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(luma[row]), _mm_packus_epi16(y[0], y[1]));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i *>(u + pair), BlockMean(uCols[0], uCols[1]));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(v + pair), BlockMean(vCols[0], vCols[1]));
    }
    return pair;
}

// The AVX2 forms: 32 pixels a step.
#define DODADA_AVX2 __attribute__((target("avx2")))

DODADA_AVX2 inline __m256i Broadcast(const int8_t *m)
{
    return _mm256_broadcastsi128_si256(Mask(m));
}

// A constant the compiler cannot see through: GCC otherwise replaces a
// 16-bit multiply by a constant with a chain of shifts and adds, several
// instructions where the multiply is one.
DODADA_AVX2 inline __m256i Opaque(__m256i k)
{
    __asm__("" : "+x"(k));
    return k;
}

// The same 16-bit formulas as the SSSE3 form, worked on even and odd
// pixels apart: a word of Y holds an even pixel in its low byte and the
// odd one beside it in its high byte, so that word i of every vector
// belongs to chroma block i and the block terms need no widening to
// pixels. Chroma comes as words U + 256 V, whose byte products give the
// terms in one step each. With the raw samples the terms are
//   whole: V - 144, 112 - V, 2 U - 272
//   part:  153 V - 20128, 48 V - 100 U + 6112, 4 U - 1056
// (the SSSE3 form's terms with u = U - 128, v = V - 128), and each channel
// is Y + whole + ((42 Y + part) >> 8) as there.
struct ChromaBlocks {
    __m256i whole[3];
    __m256i part[3];
};

DODADA_AVX2 inline ChromaBlocks BlockTerms(__m256i uv)
{
    const __m256i u = _mm256_and_si256(uv, _mm256_set1_epi16(0xFF));
    const __m256i v = _mm256_srli_epi16(uv, 8);
    ChromaBlocks c;
    c.whole[0] = _mm256_sub_epi16(v, _mm256_set1_epi16(144));
    c.whole[1] = _mm256_sub_epi16(_mm256_set1_epi16(112), v);
    c.whole[2] = _mm256_sub_epi16(_mm256_add_epi16(u, u), _mm256_set1_epi16(272));
    c.part[0] = _mm256_sub_epi16(_mm256_mullo_epi16(v, Opaque(_mm256_set1_epi16(153))), _mm256_set1_epi16(20128));
    // -100 U + 48 V, within -25,500..12,240: no saturation.
    c.part[1] = _mm256_add_epi16(_mm256_maddubs_epi16(uv, _mm256_set1_epi16(static_cast<int16_t>((48 << 8) | 156))),
                                 _mm256_set1_epi16(6112));
    c.part[2] = _mm256_sub_epi16(_mm256_slli_epi16(u, 2), _mm256_set1_epi16(1056));
    return c;
}

// One channel of the even (e) and odd (o) pixels, clamped by the unsigned
// pack, then interleaved back into pixel order within each lane.
DODADA_AVX2 inline __m256i Channel2(__m256i ye, __m256i yo, __m256i ye42, __m256i yo42, __m256i whole, __m256i part,
                                    __m256i order)
{
    const __m256i e = _mm256_add_epi16(_mm256_add_epi16(ye, whole), _mm256_srai_epi16(_mm256_add_epi16(ye42, part), 8));
    const __m256i o = _mm256_add_epi16(_mm256_add_epi16(yo, whole), _mm256_srai_epi16(_mm256_add_epi16(yo42, part), 8));
    return _mm256_shuffle_epi8(_mm256_packus_epi16(e, o), order);
}

// Bytes 0, 8, 1, 9, ...: a lane of even pixels' bytes then odd pixels'
// bytes back into pixel order.
alignas(16) constexpr int8_t kEvenOdd[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};

// For BGRA the luma and chroma words are first put in the order of 4-pixel
// groups 0, 2, 4, 6 | 1, 3, 5, 7 (blocks 0, 1, 4, 5, 8, 9, 12, 13 in the low
// lane): the in-lane interleaves of the stores then give pixels 0-3 | 4-7,
// 8-11 | 12-15 and so on, each 32-byte store in order without a cross-lane
// step. RGB24 keeps pixels 0-15 in the low lane, 16-31 in the high one.
template <RgbRowLayout kLayout>
DODADA_AVX2 uint32_t I420RowPairToRgbAvx2(const uint8_t *yTop, const uint8_t *yBottom, const uint8_t *u,
                                          const uint8_t *v, uint8_t *top, uint8_t *bottom, uint32_t pairs)
{
    constexpr bool kBgra = kLayout == RgbRowLayout::kBgra;
    constexpr uint32_t kBytes = kBgra ? 4 : 3;
    const __m256i groups = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i order = Broadcast(kEvenOdd);
    const __m256i lowBytes = _mm256_set1_epi16(0xFF);
    const __m256i evenWeight = _mm256_set1_epi16(42);
    const __m256i oddWeight = _mm256_set1_epi16(42 << 8);
    uint32_t pair = 0;
    for (; pair + 16 <= pairs; pair += 16) {
        __m256i uv = _mm256_or_si256(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(u + pair))),
            _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(v + pair))), 8));
        if constexpr (kBgra) {
            uv = _mm256_permutevar8x32_epi32(uv, groups);
        }
        const ChromaBlocks c = BlockTerms(uv);
        const uint8_t *luma[2] = {yTop + 2 * pair, yBottom + 2 * pair};
        uint8_t *out[2] = {top + 2 * pair * kBytes, bottom + 2 * pair * kBytes};
        for (int row = 0; row < 2; ++row) {
            __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(luma[row]));
            if constexpr (kBgra) {
                y = _mm256_permutevar8x32_epi32(y, groups);
            }
            const __m256i ye = _mm256_and_si256(y, lowBytes);
            const __m256i yo = _mm256_srli_epi16(y, 8);
            const __m256i ye42 = _mm256_maddubs_epi16(y, evenWeight);
            const __m256i yo42 = _mm256_maddubs_epi16(y, oddWeight);
            const __m256i r = Channel2(ye, yo, ye42, yo42, c.whole[0], c.part[0], order);
            const __m256i g = Channel2(ye, yo, ye42, yo42, c.whole[1], c.part[1], order);
            const __m256i b = Channel2(ye, yo, ye42, yo42, c.whole[2], c.part[2], order);
            // The rows ahead are asked for before they are written: a frame
            // larger than the caches then waits less for the lines its
            // stores must first read. A prefetch past the end of the
            // picture only loads a line, so it needs no bound.
            __builtin_prefetch(out[row] + 1024, 1, 3);
            __builtin_prefetch(out[row] + 1024 + 64, 1, 3);
            __m256i *o = reinterpret_cast<__m256i *>(out[row]);
            if constexpr (kBgra) {
                const __m256i a = _mm256_set1_epi8(-1);
                const __m256i bgLo = _mm256_unpacklo_epi8(b, g);
                const __m256i bgHi = _mm256_unpackhi_epi8(b, g);
                const __m256i raLo = _mm256_unpacklo_epi8(r, a);
                const __m256i raHi = _mm256_unpackhi_epi8(r, a);
                _mm256_storeu_si256(o, _mm256_unpacklo_epi16(bgLo, raLo));      // pixels 0-3 | 4-7
                _mm256_storeu_si256(o + 1, _mm256_unpackhi_epi16(bgLo, raLo));  // 8-11 | 12-15
                _mm256_storeu_si256(o + 2, _mm256_unpacklo_epi16(bgHi, raHi));  // 16-19 | 20-23
                _mm256_storeu_si256(o + 3, _mm256_unpackhi_epi16(bgHi, raHi));  // 24-27 | 28-31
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

// Each lane spreads and weighs its 16 pixels as the SSSE3 form does; the
// horizontal adds keep pixels 0-15 in the low lane and 16-31 in the high.
DODADA_AVX2 inline __m256i Sum8x2(__m256i q0, __m256i q1, __m256i w)
{
    return _mm256_add_epi16(_mm256_hadd_epi16(_mm256_maddubs_epi16(q0, w), _mm256_maddubs_epi16(q1, w)),
                            _mm256_set1_epi16(128));
}

// 16 blocks' means, in order, in the low 128 bits.
DODADA_AVX2 inline __m128i BlockMean2(__m256i lo, __m256i hi)
{
    const __m256i mean =
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_hadd_epi16(lo, hi), _mm256_set1_epi16(512)), 2);
    const __m256i bytes = _mm256_packus_epi16(mean, mean);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
}

DODADA_AVX2 uint32_t Bgr24RowPairToI420Avx2(const uint8_t *top, const uint8_t *bottom, uint8_t *yTop,
                                            uint8_t *yBottom, uint8_t *u, uint8_t *v, uint32_t pairs)
{
    const __m256i wy = _mm256_broadcastsi128_si256(Weights(25, 67, 66, 62));
    const __m256i wu = _mm256_broadcastsi128_si256(Weights(112, 0, -38, -74));
    const __m256i wv = _mm256_broadcastsi128_si256(Weights(-18, 0, 112, -94));
    const __m256i order = Broadcast(kSpread);
    const __m256i sixteen = _mm256_set1_epi16(16);
    uint32_t pair = 0;
    for (; pair + 16 <= pairs; pair += 16) {
        const uint8_t *in[2] = {top + 6 * pair, bottom + 6 * pair};
        uint8_t *luma[2] = {yTop + 2 * pair, yBottom + 2 * pair};
        __m256i uCols[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
        __m256i vCols[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
        for (int row = 0; row < 2; ++row) {
            __m256i bytes[3];
            for (int k = 0; k < 3; ++k) {
                bytes[k] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(in[row] + 48 + 16 * k),
                                               reinterpret_cast<const __m128i *>(in[row] + 16 * k));
            }
            const __m256i q[4] = {_mm256_shuffle_epi8(bytes[0], order),
                                  _mm256_shuffle_epi8(_mm256_alignr_epi8(bytes[1], bytes[0], 12), order),
                                  _mm256_shuffle_epi8(_mm256_alignr_epi8(bytes[2], bytes[1], 8), order),
                                  _mm256_shuffle_epi8(_mm256_srli_si256(bytes[2], 4), order)};
            __m256i y[2];
            for (int half = 0; half < 2; ++half) {
                const __m256i q0 = q[2 * half];
                const __m256i q1 = q[2 * half + 1];
                y[half] = _mm256_add_epi16(_mm256_srli_epi16(Sum8x2(q0, q1, wy), 8), sixteen);
                uCols[half] = _mm256_add_epi16(uCols[half], _mm256_srai_epi16(Sum8x2(q0, q1, wu), 8));
                vCols[half] = _mm256_add_epi16(vCols[half], _mm256_srai_epi16(Sum8x2(q0, q1, wv), 8));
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
