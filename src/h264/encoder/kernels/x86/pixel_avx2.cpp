// AVX2 SAD kernels (see pixel_avx2.h).
#include "h264/encoder/kernels/x86/pixel_avx2.h"

#if DODADA_H264_HAVE_SSE2

#include <immintrin.h>


// Enables AVX2 for single functions, so the file can be compiled for baseline x86-64. Helpers need
// it as well as the kernels: the compiler refuses to inline an AVX2 intrinsic into a function that
// lacks the target.
#define DODADA_AVX2 __attribute__((target("avx2")))

namespace dodada::h264 {
namespace {

// Row p goes to the low half and row p + stride to the high half. Each load reads just 8 bytes, so
// nothing to the right of an 8-wide block is touched.
DODADA_AVX2 inline __m128i Load64x2(const uint8_t *p, intptr_t stride)
{
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + stride)));
}

// The rows of one register: two of 16 bytes, or four of 8 bytes.
template <int W>
constexpr int RowsPerRegister()
{
    // Sad and SadMulti advance by this many rows, so H must be a multiple of it: 8x4 takes one
    // pass, 16x16 takes eight.
    return W == 16 ? 2 : 4;
}

// Packs the rows top down from the low end; for W = 8, rows 0 and 1 fill the low lane and rows 2
// and 3 the high one. A SAD only needs both operands packed alike, which holds as long as both
// come from here.
template <int W>
DODADA_AVX2 inline __m256i LoadRows(const uint8_t *p, intptr_t stride)
{
    __m128i lo;
    __m128i hi;
    if constexpr (W == 16) {
        lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + stride));
    } else {
        lo = Load64x2(p, stride);
        hi = Load64x2(p + 2 * stride, stride);
    }
    // The cast leaves the upper half undefined; the insert then fills it, so no undefined bits
    // reach the caller.
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// The four 64-bit partial sums of _mm256_sad_epu8, added.
DODADA_AVX2 inline uint32_t Sum64x4(__m256i v)
{
    // Folds the high lane onto the low one, which leaves two 64-bit sums. Reading only the low 32
    // bits of each is enough, since a 16x16 SAD is at most 256 x 255 = 65280.
    const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}

// Loads are unaligned, so a and b may start at any address and have different strides.
template <int W, int H>
DODADA_AVX2 uint32_t Sad(const uint8_t *a, int sa, const uint8_t *b, int sb)
{
    constexpr int kStep = RowsPerRegister<W>();
    __m256i acc = _mm256_setzero_si256();
    for (int y = 0; y < H; y += kStep) {
        acc = _mm256_add_epi64(acc, _mm256_sad_epu8(LoadRows<W>(a + y * sa, sa), LoadRows<W>(b + y * sb, sb)));
    }
    return Sum64x4(acc);
}

// Costs one source block against N candidates in a single walk. The candidates share one stride,
// while the source always uses kFencStride.
template <int W, int H, int N>
DODADA_AVX2 void SadMulti(const uint8_t *fenc, const uint8_t *const *cand, int stride, int32_t *scores)
{
    constexpr int kStep = RowsPerRegister<W>();
    __m256i acc[N];
    for (int i = 0; i < N; i++) {
        acc[i] = _mm256_setzero_si256();
    }
    for (int y = 0; y < H; y += kStep) {
        // Loaded once per step and reused for the N candidates; this is what the call saves over N
        // separate SADs.
        const __m256i e = LoadRows<W>(fenc + y * kFencStride, kFencStride);
        for (int i = 0; i < N; i++) {
            acc[i] = _mm256_add_epi64(acc[i], _mm256_sad_epu8(e, LoadRows<W>(cand[i] + y * stride, stride)));
        }
    }
    for (int i = 0; i < N; i++) {
        scores[i] = static_cast<int32_t>(Sum64x4(acc[i]));
    }
}

}  // namespace

// The wrappers gather the separate candidate pointers into an array so that one template serves
// both counts; scores[i] belongs to candidate ci.
#define DODADA_H264_DEFINE_SAD_AVX2(W, H)                                                                        \
    DODADA_AVX2 uint32_t vlenc_pixel_sad_##W##x##H##_avx2(const uint8_t *a, int strideA, const uint8_t *b,      \
                                                          int strideB)                                          \
    {                                                                                                           \
        return Sad<W, H>(a, strideA, b, strideB);                                                               \
    }                                                                                                           \
    DODADA_AVX2 void vlenc_pixel_sad_x3_##W##x##H##_avx2(const uint8_t *fenc, const uint8_t *c0,                \
                                                         const uint8_t *c1, const uint8_t *c2, int stride,      \
                                                         int32_t scores[3])                                     \
    {                                                                                                           \
        const uint8_t *cand[3] = {c0, c1, c2};                                                                  \
        SadMulti<W, H, 3>(fenc, cand, stride, scores);                                                          \
    }                                                                                                           \
    DODADA_AVX2 void vlenc_pixel_sad_x4_##W##x##H##_avx2(const uint8_t *fenc, const uint8_t *c0,                \
                                                         const uint8_t *c1, const uint8_t *c2, const uint8_t *c3, \
                                                         int stride, int32_t scores[4])                         \
    {                                                                                                           \
        const uint8_t *cand[4] = {c0, c1, c2, c3};                                                              \
        SadMulti<W, H, 4>(fenc, cand, stride, scores);                                                          \
    }
// The header declares from this same list, so a size added there gets its declaration and its
// three definitions together.
DODADA_H264_AVX2_SAD_SIZES(DODADA_H264_DEFINE_SAD_AVX2)
#undef DODADA_H264_DEFINE_SAD_AVX2

// The three 16x16 predictions in registers, two rows per register: V the
// row above twice, H each row's left sample spread over its half, DC the
// rounded mean of both edges (the caller has both neighbours). Only the
// DC prediction, the one the portable form leaves, is written to fdec.
DODADA_AVX2 void IPredict_V_H_DC_SAD_16x16_M3_avx2(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i *>(fdec - kFdecStride));
    uint8_t left[16];
    uint32_t sumLeft = 0;
    // The left neighbours are a column, one byte per row, so they are gathered one at a time and
    // summed on the way.
    for (int y = 0; y < 16; y++) {
        left[y] = fdec[y * kFdecStride - 1];
        sumLeft += left[y];
    }
    const __m128i topSums = _mm_sad_epu8(top, _mm_setzero_si128());
    // The SAD against zero leaves one sum in each 64-bit half. Word 4 is the low 16 bits of the
    // upper half, enough for 8 x 255 = 2040.
    const uint32_t sumTop = static_cast<uint32_t>(_mm_cvtsi128_si32(topSums) + _mm_extract_epi16(topSums, 4));
    // With a top row of 100s and a left column of 50s: (1600 + 800 + 16) >> 5 = 75. The cast to
    // char keeps the bit pattern, and the SAD reads it back as unsigned.
    const auto dc = static_cast<char>((sumTop + sumLeft + 16) >> 5);
    const __m256i v = _mm256_broadcastsi128_si256(top);
    const __m256i d = _mm256_set1_epi8(dc);
    __m256i accV = _mm256_setzero_si256();
    __m256i accH = _mm256_setzero_si256();
    __m256i accD = _mm256_setzero_si256();
    for (int y = 0; y < 16; y += 2) {
        // One 32-byte load yields rows y and y + 1 only because source rows lie 16 bytes apart;
        // this line depends on that value of kFencStride.
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(fenc + y * kFencStride));
        // Row y must sit in the low lane and row y + 1 in the high lane, to match the source load.
        const __m256i h = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi8(static_cast<char>(left[y]))),
                                                  _mm_set1_epi8(static_cast<char>(left[y + 1])), 1);
        accV = _mm256_add_epi64(accV, _mm256_sad_epu8(e, v));
        accH = _mm256_add_epi64(accH, _mm256_sad_epu8(e, h));
        accD = _mm256_add_epi64(accD, _mm256_sad_epu8(e, d));
    }
    const __m128i row = _mm256_castsi256_si128(d);
    // Writes columns 0 to 15 of rows 0 to 15, so the row above and the left column stay as they
    // were.
    for (int y = 0; y < 16; y++) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(fdec + y * kFdecStride), row);
    }
    scores[0] = static_cast<int32_t>(Sum64x4(accV));
    scores[1] = static_cast<int32_t>(Sum64x4(accH));
    scores[2] = static_cast<int32_t>(Sum64x4(accD));
}

}  // namespace dodada::h264

#endif
