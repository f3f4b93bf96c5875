// Row helpers that split and reverse byte lanes, with SSE2 forms on x86-64 and
// portable loops elsewhere (and for the row tails).
#include "video_engine/common/byte_lanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vme_engine {

// Splits, reverses, halves and doubles rows of pixel bytes, and turns packed 4:2:2 row pairs into
// planar rows. A routine runs its widest vector loop first and passes the index it reached to the
// narrower loops, so the scalar loop finishes the columns that are left; Packed422RowPairToI420
// has no scalar loop and returns the number of pairs it reached. AVX2 and SSSE3 code is built
// through target attributes and entered after a cached processor check, while SSE2 is chosen when
// compiling. Sums are widened to 16 bits or corrected to truncate, so vector and scalar columns
// hold the same bytes.
void TakeEvenOrOddBytes(const uint8_t *in, uint8_t *out, uint32_t count, uint32_t phase)
{
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; i + 16 <= count; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 * i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 * i + 16));
        // Each little-endian 16-bit lane holds the even byte low and the odd byte high, so a shift
        // or a mask leaves one of them as a value from 0 to 255. The pack below saturates: without
        // this step a lane of 0x1234 would come out as 255.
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
    // The tail adds phase to the index where the vector step only tests it against zero, so the
    // two agree just for 0 and 1.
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
            // The shift count is a run-time value and so travels in a register: k = 2 shifts by 16
            // bits, and the mask then keeps byte 2 alone.
            const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(8 * k));
            const __m128i p = _mm_and_si128(_mm_srl_epi32(x, shift), low);
            const __m128i q = _mm_and_si128(_mm_srl_epi32(y, shift), low);
            const __m128i words = _mm_packs_epi32(p, q);
            // The eight words fill only half of a byte register, so the pack repeats them and the
            // stores below take the low 8 bytes.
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

#if defined(__x86_64__) || defined(__i386__)
namespace {

// 32 outputs a step: maddubs by ones sums the horizontal pairs of each row
// into 16-bit lanes; the pack works per 128-bit lane, so a permute puts the
// two halves back in order. All 64 input bytes of a step are loaded before
// its 32 outputs are stored, so out may be top.
__attribute__((target("avx2"))) uint32_t HalveRowPairAvx2(const uint8_t *top, const uint8_t *bottom, uint8_t *out,
                                                          uint32_t count)
{
    const __m256i ones = _mm256_set1_epi8(1);
    uint32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(top + 2 * i));
        const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(top + 2 * i + 32));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bottom + 2 * i));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bottom + 2 * i + 32));
        // A pair sums to at most 510 and four samples to 1020, so neither the maddubs nor the
        // 16-bit add can saturate or wrap. Samples 10, 11, 12 and 14 give 47, and 47 >> 2 is 11.
        const __m256i s0 = _mm256_add_epi16(_mm256_maddubs_epi16(t0, ones), _mm256_maddubs_epi16(b0, ones));
        const __m256i s1 = _mm256_add_epi16(_mm256_maddubs_epi16(t1, ones), _mm256_maddubs_epi16(b1, ones));
        const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(s0, 2), _mm256_srli_epi16(s1, 2));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i),
                            _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return i;
}

// 32 outputs a step: the bytes of each 128-bit lane reversed by a shuffle,
// then the two lanes exchanged.
__attribute__((target("avx2"))) uint32_t ReverseBytesAvx2(const uint8_t *in, uint8_t *out, uint32_t count)
{
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11,
                                             10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    uint32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        // The window moves back from the end of the input as i grows. With a count of 40 the
        // single step reads bytes 8 to 39 and 32 is returned, which leaves bytes 0 to 7 for the
        // caller's loops.
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + count - 32 - i));
        const __m256i lanes = _mm256_shuffle_epi8(x, reverse);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_permute2x128_si256(lanes, lanes, 0x01));
    }
    return i;
}

// (a + b) >> 1 per byte: the rounding average less the bit it rounded up.
__attribute__((target("ssse3"))) inline __m128i TruncatedAverage(__m128i a, __m128i b)
{
    // For 3 and 4 the rounding average is 4 and the low bit of the xor is 1, so the result is 3;
    // for 3 and 5 that bit is 0 and 4 stands. This stays in 8-bit lanes, with no widening.
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

__attribute__((target("avx2"))) inline __m256i TruncatedAverage2(__m256i a, __m256i b)
{
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

// The shuffle that gathers 8 pixels' luma into bytes 0..7, their U into
// 8..11 and their V into 12..15.
template <Packed422Layout kLayout>
__attribute__((target("ssse3"))) inline __m128i Packed422Split()
{
    // In U Y0 V Y1 order luma sits at the odd bytes, with U and V at offsets 0 and 2 of each
    // 4-byte pair. In the other order luma is at the even bytes, with U and V at offsets 1 and 3.
    return kLayout == Packed422Layout::kUyvy ? _mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, 0, 4, 8, 12, 2, 6, 10, 14)
                                             : _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 5, 9, 13, 3, 7, 11, 15);
}

__attribute__((target("ssse3"))) inline __m128i LoadSplit(const uint8_t *in, __m128i split)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in)), split);
}

__attribute__((target("avx2"))) inline __m256i LoadSplit2(const uint8_t *in, __m256i split)
{
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in)), split);
}

// 8 pixel pairs a step: each 16-byte load splits into luma and chroma by one
// shuffle; the two halves' luma are joined by a 64-bit unpack and their
// chroma put in U, U, V, V order by a 32-bit shuffle.
template <Packed422Layout kLayout, bool kAverage>
__attribute__((target("ssse3"))) uint32_t Packed422RowPairSsse3(const uint8_t *upper, const uint8_t *lower,
                                                                uint8_t *yUpper, uint8_t *yLower, uint8_t *u,
                                                                uint8_t *v, uint32_t pairs)
{
    const __m128i split = Packed422Split<kLayout>();
    uint32_t pair = 0;
    for (; pair + 8 <= pairs; pair += 8) {
        const __m128i a = LoadSplit(upper + 4 * pair, split);
        const __m128i b = LoadSplit(upper + 4 * pair + 16, split);
        // The low halves hold luma 0-7 and 8-15, so joining them gives 16 samples in order. The
        // chroma stays in the high halves of a and b until it is unpacked below.
        const __m128i top = _mm_unpacklo_epi64(a, b);
        __m128i bottom =
            _mm_unpacklo_epi64(LoadSplit(lower + 4 * pair, split), LoadSplit(lower + 4 * pair + 16, split));
        // Fixed at compile time, so the loop carries no run-time test. Only bottom changes: top is
        // stored as loaded, and the chroma comes from a and b, so the lower row's chroma is
        // dropped in both modes.
        if (kAverage) {
            bottom = TruncatedAverage(top, bottom);
        }
        // The unpack gives U0-3, V0-3, U4-7, V4-7; exchanging the middle two quarters leaves 8 U
        // bytes in the low half and 8 V bytes in the high half.
        const __m128i chroma = _mm_shuffle_epi32(_mm_unpackhi_epi64(a, b), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(yUpper + 2 * pair), top);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(yLower + 2 * pair), bottom);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(u + pair), chroma);
        // The 8-byte store writes the low half of a register, so the V half is first copied down.
        _mm_storel_epi64(reinterpret_cast<__m128i *>(v + pair), _mm_unpackhi_epi64(chroma, chroma));
    }
    return pair;
}

// 16 pixel pairs a step, the SSSE3 step in each 128-bit lane: the luma
// halves come out as pixels 0-7, 16-23, 8-15, 24-31 and a 64-bit permute
// orders them; the chroma quarters are ordered by a 32-bit permute that
// puts U in the low lane and V in the high one.
template <Packed422Layout kLayout, bool kAverage>
__attribute__((target("avx2"))) uint32_t Packed422RowPairAvx2(const uint8_t *upper, const uint8_t *lower,
                                                              uint8_t *yUpper, uint8_t *yLower, uint8_t *u,
                                                              uint8_t *v, uint32_t pairs)
{
    // The 256-bit byte shuffle looks up within each 128-bit lane, so both lanes need the same
    // 16-byte mask.
    const __m256i split = _mm256_broadcastsi128_si256(Packed422Split<kLayout>());
    // Numbered by pixel pair, the unpacked quarters are U0-3, V0-3, U8-11, V8-11 in the low lane
    // and U4-7, V4-7, U12-15, V12-15 in the high one. Indices 0, 4, 2, 6 therefore collect U in
    // order, and 1, 5, 3, 7 do the same for V.
    const __m256i chromaOrder = _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7);
    uint32_t pair = 0;
    for (; pair + 16 <= pairs; pair += 16) {
        const __m256i a = LoadSplit2(upper + 4 * pair, split);
        const __m256i b = LoadSplit2(upper + 4 * pair + 32, split);
        const __m256i top = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), _MM_SHUFFLE(3, 1, 2, 0));
        __m256i bottom = _mm256_permute4x64_epi64(
            _mm256_unpacklo_epi64(LoadSplit2(lower + 4 * pair, split), LoadSplit2(lower + 4 * pair + 32, split)),
            _MM_SHUFFLE(3, 1, 2, 0));
        if (kAverage) {
            bottom = TruncatedAverage2(top, bottom);
        }
        const __m256i chroma = _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(a, b), chromaOrder);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(yUpper + 2 * pair), top);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(yLower + 2 * pair), bottom);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(u + pair), _mm256_castsi256_si128(chroma));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(v + pair), _mm256_extracti128_si256(chroma, 1));
    }
    return pair;
}

// __builtin_cpu_supports checks the operating system's support too (XGETBV)
// before it reports AVX2.
bool HasAvx2()
{
    // A function-local static is initialised once, even with several threads arriving together, so
    // the calls made for later rows only read the result.
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3") != 0;
    return has;
}

template <Packed422Layout kLayout, bool kAverage>
uint32_t Packed422RowPairVector(const uint8_t *upper, const uint8_t *lower, uint8_t *yUpper, uint8_t *yLower,
                                uint8_t *u, uint8_t *v, uint32_t pairs)
{
    // This test has to come before any call into the SSSE3 or AVX2 code, which would raise an
    // illegal instruction on a processor without it. Returning 0 leaves the whole row to the
    // caller.
    if (!HasSsse3()) {
        return 0;
    }
    const uint32_t done =
        HasAvx2() ? Packed422RowPairAvx2<kLayout, kAverage>(upper, lower, yUpper, yLower, u, v, pairs) : 0;
    // A pixel pair is 4 packed bytes, 2 luma samples and 1 sample each of U and V, hence the three
    // pointer scales. With 30 pairs AVX2 converts 16 and SSSE3 8 of the remaining 14, so 24 is
    // returned and 6 are left to the caller.
    return done + Packed422RowPairSsse3<kLayout, kAverage>(upper + 4 * done, lower + 4 * done, yUpper + 2 * done,
                                                           yLower + 2 * done, u + done, v + done, pairs - done);
}

}  // namespace
#endif

uint32_t Packed422RowPairToI420(const uint8_t *upper, const uint8_t *lower, uint8_t *yUpper, uint8_t *yLower,
                                uint8_t *u, uint8_t *v, uint32_t pairs, Packed422Layout layout, bool averageLower)
{
#if defined(__x86_64__) || defined(__i386__)
    // The run-time layout and averaging choices become template arguments here, once per row pair,
    // so each of the four instances has its shuffle and its averaging fixed.
    if (layout == Packed422Layout::kUyvy) {
        return averageLower
                   ? Packed422RowPairVector<Packed422Layout::kUyvy, true>(upper, lower, yUpper, yLower, u, v, pairs)
                   : Packed422RowPairVector<Packed422Layout::kUyvy, false>(upper, lower, yUpper, yLower, u, v, pairs);
    }
    return averageLower
               ? Packed422RowPairVector<Packed422Layout::kYuy2, true>(upper, lower, yUpper, yLower, u, v, pairs)
               : Packed422RowPairVector<Packed422Layout::kYuy2, false>(upper, lower, yUpper, yLower, u, v, pairs);
#else
    (void)upper;
    (void)lower;
    (void)yUpper;
    (void)yLower;
    (void)u;
    (void)v;
    (void)pairs;
    (void)layout;
    (void)averageLower;
    return 0;
#endif
}

// Output is filled from the left while input is consumed from the right, and i counts the bytes
// written across all stages. A count of 57 with AVX2 and SSE2 goes 32, 16, then 9 single bytes.
// Reversing in place would overwrite the front of the input before it is read.
void ReverseBytes(const uint8_t *in, uint8_t *out, uint32_t count)
{
    uint32_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (HasAvx2()) {
        i = ReverseBytesAvx2(in, out, count);
    }
#endif
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + count - 16 - i));
        // SSE2 has no general byte shuffle, so the reversal takes three stages: the 32-bit groups
        // are reversed, then the two words within each group, then the two bytes within each word.
        // Bytes 0, 1, 2, 3 start first, end up in the last group, and finish as 3, 2, 1, 0.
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
#if defined(__x86_64__) || defined(__i386__)
    if (HasAvx2()) {
        i = HalveRowPairAvx2(top, bottom, out, count);
    }
#endif
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; i + 16 <= count; i += 16) {
        __m128i quarters[2];
        for (uint32_t half = 0; half < 2; ++half) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(top + 2 * i + 16 * half));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bottom + 2 * i + 16 * half));
            // Masking yields the even samples and shifting the odd ones, so their sum is the
            // horizontal pair in each 16-bit lane. Four samples reach at most 1020, and after the
            // shift by 2 the value fits a byte again.
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a, low), _mm_srli_epi16(a, 8)),
                                              _mm_add_epi16(_mm_and_si128(b, low), _mm_srli_epi16(b, 8)));
            quarters[half] = _mm_srli_epi16(sum, 2);
        }
        // A 128-bit pack keeps its two operands in order, so unlike the AVX2 form no permute
        // follows. The store comes after both halves are loaded, which keeps the step valid when
        // out is top.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(quarters[0], quarters[1]));
    }
#endif
    // All four samples are read before out[i] is written, and later columns read from 2i + 2 on,
    // so writing over top does not disturb them.
    for (; i < count; ++i) {
        out[i] = static_cast<uint8_t>((top[2 * i] + top[2 * i + 1] + bottom[2 * i] + bottom[2 * i + 1]) >> 2);
    }
}

void DoubleRowPairInterior(const uint8_t *above, const uint8_t *row, uint8_t *even, uint8_t *odd, uint32_t count)
{
    // Every column reads its left neighbour at x - 1, so column 0 is not handled: bytes 0 and 1 of
    // even and odd stay unwritten and are up to the caller. A count of 0 or 1 writes nothing.
    uint32_t x = 1;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 8 <= count; x += 8) {
        // Loads one byte apart pair each sample with its left neighbour: a and c are the left
        // samples, b and d the current ones. Interleaving with zero widens them to 16 bits so the
        // sums keep their carry.
        const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(above + x - 1)), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(above + x)), zero);
        const __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + x - 1)), zero);
        const __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + x)), zero);
        const __m128i left = _mm_srli_epi16(_mm_add_epi16(c, d), 1);
        const __m128i centre = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, d)), 2);
        const __m128i vertical = _mm_srli_epi16(_mm_add_epi16(b, d), 1);
        // Interleave the 16-bit lanes as (first, second) byte pairs.
        const __m128i oddPairs = _mm_or_si128(left, _mm_slli_epi16(d, 8));
        // Each lane is at most 255, so the shifted value fills the high byte without touching the
        // low one. In little-endian order the low byte lands at 2x and the high byte at 2x + 1.
        const __m128i evenPairs = _mm_or_si128(centre, _mm_slli_epi16(vertical, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(odd + 2 * x), oddPairs);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(even + 2 * x), evenPairs);
    }
#endif
    // With above 20, 22 and row 10, 13 the odd row gets 23 >> 1 = 11 and then 13, and the even row
    // gets 65 >> 2 = 16 and then 35 >> 1 = 17.
    for (; x < count; ++x) {
        odd[2 * x] = static_cast<uint8_t>((row[x - 1] + row[x]) >> 1);
        odd[2 * x + 1] = row[x];
        even[2 * x] = static_cast<uint8_t>((above[x - 1] + above[x] + row[x - 1] + row[x]) >> 2);
        even[2 * x + 1] = static_cast<uint8_t>((above[x] + row[x]) >> 1);
    }
}

}  // namespace vme_engine
