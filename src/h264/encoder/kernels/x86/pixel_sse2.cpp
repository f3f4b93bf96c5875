// SSE2 pixel cost kernels (see pixel_sse2.h).
#include "h264/encoder/kernels/x86/pixel_sse2.h"

#if DODADA_H264_HAVE_SSE2

#include "h264/common/predict.h"
#include "h264/common/x86/predict_directional_sse2.h"
#include "h264/common/x86/predict_sse2.h"
#include "h264/common/x86/sse2_lane_sums.h"
#include "h264/common/x86/sse2_memory.h"

#include <emmintrin.h>

#include <cstring>

namespace dodada::h264 {
namespace {

using namespace sse2_memory;

// W bytes of row pairs packed to one vector (16 wide: one row; 8 wide: two
// rows; 4 wide: four rows, rows = the rows it covers).
template <int W>
constexpr int RowsPerVector()
{
    // The loops below step by this count and load that many rows at a time, so H must be a
    // multiple of it; otherwise the last load would run past the block.
    return W == 16 ? 1 : (W == 8 ? 2 : 4);
}

// Row 0 goes to the low end and later rows follow upwards. For W = 16 the stride is not used.
// Kernels that build a prediction in a register must follow the same layout.
template <int W>
inline __m128i LoadRows(const uint8_t *p, int stride)
{
    if constexpr (W == 16) {
        return Load128(p);
    } else if constexpr (W == 8) {
        return _mm_unpacklo_epi64(Load64(p), Load64(p + stride));
    } else {
        return _mm_unpacklo_epi64(_mm_unpacklo_epi32(Load32(p), Load32(p + stride)),
                                  _mm_unpacklo_epi32(Load32(p + 2 * stride), Load32(p + 3 * stride)));
    }
}

// Adds the two 64-bit lanes that _mm_sad_epu8 produces. Only the low 32 bits of each lane are
// read, which is ample for the block sums formed here.
inline uint32_t HorizontalSum64(__m128i v)
{
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v) + _mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
}

// Each vector adds at most 8 x 255 = 2040 to a lane, so the accumulator cannot overflow for block
// sizes of this order.
template <int W, int H>
uint32_t Sad(const uint8_t *a, int sa, const uint8_t *b, int sb)
{
    constexpr int kStep = RowsPerVector<W>();
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < H; y += kStep) {
        acc = _mm_add_epi64(acc, _mm_sad_epu8(LoadRows<W>(a + y * sa, sa), LoadRows<W>(b + y * sb, sb)));
    }
    return HorizontalSum64(acc);
}

// Runs the rows in the outer loop and the candidates in the inner one, so each group of source
// rows is loaded once for N comparisons. The candidates share one stride; the source is read at
// kFencStride.
template <int W, int H, int N>
void SadMulti(const uint8_t *fenc, const uint8_t *const *cand, int stride, int32_t *scores)
{
    constexpr int kStep = RowsPerVector<W>();
    __m128i acc[N];
    for (int i = 0; i < N; i++) {
        acc[i] = _mm_setzero_si128();
    }
    for (int y = 0; y < H; y += kStep) {
        const __m128i e = LoadRows<W>(fenc + y * kFencStride, kFencStride);
        for (int i = 0; i < N; i++) {
            acc[i] = _mm_add_epi64(acc[i], _mm_sad_epu8(e, LoadRows<W>(cand[i] + y * stride, stride)));
        }
    }
    for (int i = 0; i < N; i++) {
        scores[i] = static_cast<int32_t>(HorizontalSum64(acc[i]));
    }
}

// Widens both blocks to 16 bits, subtracts, then squares and adds neighbouring pairs with one
// multiply-add. A 16x16 block totals at most 256 x 65025 = 16646400, well inside 32 bits.
template <int W, int H>
uint32_t Ssd(const uint8_t *a, int sa, const uint8_t *b, int sb)
{
    constexpr int kStep = RowsPerVector<W>();
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < H; y += kStep) {
        const __m128i va = LoadRows<W>(a + y * sa, sa);
        const __m128i vb = LoadRows<W>(b + y * sb, sb);
        // The subtraction needs 16 bits because differences run from -255 to 255. Samples 10 and
        // 13 give -3, and the multiply-add of the vector with itself turns that into 9.
        const __m128i dl = _mm_sub_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(dl, dl));
        const __m128i dh = _mm_sub_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(dh, dh));
    }
    return HorizontalSum32(acc);
}

// SSE2 has no 16-bit absolute value, so this takes the larger of v and -v. The one input it cannot
// turn positive is -32768, which the Hadamard sums below stay far from.
inline __m128i Abs16(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// Four rows of eight 16-bit differences: two 4x4 blocks side by side (or a
// 4x4 block over another when the caller packs them so). The Hadamard is
// linear and unrounded, so the vertical pass may go first. Returns the sum
// of the absolute coefficients of both blocks in 32-bit lanes.
inline __m128i HadamardAbsSum8x4(__m128i r0, __m128i r1, __m128i r2, __m128i r3)
{
    // Vertical butterflies: each 16-bit lane is one column, so eight columns are transformed at
    // once. With differences up to 255 in magnitude, v0 to v3 reach at most 4 x 255 = 1020.
    const __m128i s01 = _mm_add_epi16(r0, r1);
    const __m128i d01 = _mm_sub_epi16(r0, r1);
    const __m128i s23 = _mm_add_epi16(r2, r3);
    const __m128i d23 = _mm_sub_epi16(r2, r3);
    const __m128i v0 = _mm_add_epi16(s01, s23);
    const __m128i v1 = _mm_sub_epi16(s01, s23);
    const __m128i v2 = _mm_add_epi16(d01, d23);
    const __m128i v3 = _mm_sub_epi16(d01, d23);
    // Transpose each 4x4 half: x_k holds column k of both blocks.
    const __m128i t0 = _mm_unpacklo_epi16(v0, v1);
    const __m128i t1 = _mm_unpacklo_epi16(v2, v3);
    const __m128i t2 = _mm_unpackhi_epi16(v0, v1);
    const __m128i t3 = _mm_unpackhi_epi16(v2, v3);
    // The 32-bit unpack completes the columns: a01 holds rows 0 to 3 of column 0, then rows 0 to 3
    // of column 1.
    const __m128i a01 = _mm_unpacklo_epi32(t0, t1);  // block 0 columns 0 | 1
    const __m128i a23 = _mm_unpackhi_epi32(t0, t1);  // block 0 columns 2 | 3
    const __m128i b01 = _mm_unpacklo_epi32(t2, t3);
    const __m128i b23 = _mm_unpackhi_epi32(t2, t3);
    // Joins the same column of both blocks, block 0 in the low half and block 1 in the high half,
    // so the horizontal pass can reuse plain lane-wise adds.
    const __m128i x0 = _mm_unpacklo_epi64(a01, b01);
    const __m128i x1 = _mm_unpackhi_epi64(a01, b01);
    const __m128i x2 = _mm_unpacklo_epi64(a23, b23);
    const __m128i x3 = _mm_unpackhi_epi64(a23, b23);
    // First half of the horizontal pass; values now reach at most 2040. The second half is never
    // computed as such, because only its absolute values matter.
    const __m128i h01 = _mm_add_epi16(x0, x1);
    const __m128i g01 = _mm_sub_epi16(x0, x1);
    const __m128i h23 = _mm_add_epi16(x2, x3);
    const __m128i g23 = _mm_sub_epi16(x2, x3);
    // |a + b| + |a - b| = 2 max(|a|, |b|): the last butterfly folded.
    const __m128i m0 = _mm_max_epi16(Abs16(h01), Abs16(h23));
    // The factor 2 is left out, so what is summed is exactly half the absolute coefficient sum.
    // For a = 5 and b = -3, |2| + |8| = 10, while the maximum is 5. No shift or rounding is needed
    // later.
    const __m128i m1 = _mm_max_epi16(Abs16(g01), Abs16(g23));
    // Multiplying by one and adding pairs widens to 32 bits, so the callers can accumulate many
    // units without overflow. The low two lanes belong to block 0, the high two to block 1.
    return _mm_madd_epi16(_mm_add_epi16(m0, m1), _mm_set1_epi16(1));
}

// Uses only the low 8 bytes of each input and gives eight signed differences, a minus b, from -255
// to 255.
inline __m128i Diff16(__m128i a, __m128i b)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
}

// SATD halves of an 8x4 unit (the halved sum is max-folded already).
inline __m128i Satd8x4(const uint8_t *a, int sa, const uint8_t *b, int sb)
{
    // Reads four rows of 8 bytes from each side and covers two neighbouring 4x4 blocks in one
    // transform.
    return HadamardAbsSum8x4(Diff16(Load64(a), Load64(b)), Diff16(Load64(a + sa), Load64(b + sb)),
                             Diff16(Load64(a + 2 * sa), Load64(b + 2 * sb)),
                             Diff16(Load64(a + 3 * sa), Load64(b + 3 * sb)));
}

// A 4-wide unit of 4 or 8 rows: rows y and y + 4 side by side.
inline __m128i Satd4xN(const uint8_t *a, int sa, const uint8_t *b, int sb, bool eight)
{
    __m128i r[4];
    for (int y = 0; y < 4; y++) {
        // With eight rows, y = 1 pairs row 1 with row 5, so the block below takes the place of a
        // right-hand neighbour. With four rows the upper lanes must cancel to zero, which relies
        // on Load32 clearing the bytes above the four it reads.
        const __m128i va = eight ? _mm_unpacklo_epi32(Load32(a + y * sa), Load32(a + (y + 4) * sa)) : Load32(a + y * sa);
        const __m128i vb = eight ? _mm_unpacklo_epi32(Load32(b + y * sb), Load32(b + (y + 4) * sb)) : Load32(b + y * sb);
        r[y] = Diff16(va, vb);
    }
    return HadamardAbsSum8x4(r[0], r[1], r[2], r[3]);
}

// Tiles the block with 8x4 units, so a 16x16 block takes eight of them, covering sixteen 4x4
// transforms. H must be a multiple of 4.
template <int W, int H>
uint32_t Satd(const uint8_t *a, int sa, const uint8_t *b, int sb)
{
    __m128i acc = _mm_setzero_si128();
    if constexpr (W == 4) {
        // The 4-wide path makes one call and covers either four or eight rows, so it fits heights
        // 4 and 8 only.
        acc = Satd4xN(a, sa, b, sb, H == 8);
    } else {
        for (int y = 0; y < H; y += 4) {
            for (int x = 0; x < W; x += 8) {
                acc = _mm_add_epi32(acc, Satd8x4(a + y * sa + x, sa, b + y * sb + x, sb));
            }
        }
    }
    // The units already hold halved sums, so the total is returned with no final shift.
    return HorizontalSum32(acc);
}

// One butterfly stage: v[i] + v[i + d] and v[i] - v[i + d] for the pairs
// d apart.
template <int kDistance>
inline void HadamardStage(__m128i v[8])
{
    // For a distance of 2 the pairs are (0,2), (1,3), (4,6) and (5,7): base jumps over each
    // finished group and j walks its lower half.
    for (int base = 0; base < 8; base += 2 * kDistance) {
        for (int j = base; j < base + kDistance; j++) {
            // Both inputs are copied first because the results overwrite the same two slots.
            const __m128i x = v[j];
            const __m128i y = v[j + kDistance];
            v[j] = _mm_add_epi16(x, y);
            v[j + kDistance] = _mm_sub_epi16(x, y);
        }
    }
}

// After distances 4, 2 and 1 each output depends on all eight inputs. The coefficients do not come
// out in frequency order, which is harmless here because only the sum of their magnitudes is used.
inline void Hadamard8(__m128i v[8])
{
    HadamardStage<4>(v);
    HadamardStage<2>(v);
    HadamardStage<1>(v);
}

// Three rounds of unpacking at 16, 32 and 64 bits. The a values are computed from the whole input
// before any v is written, so working in place is fine.
inline void Transpose8x8(__m128i v[8])
{
    const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]);
    const __m128i a1 = _mm_unpackhi_epi16(v[0], v[1]);
    const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]);
    const __m128i a3 = _mm_unpackhi_epi16(v[2], v[3]);
    const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]);
    const __m128i a5 = _mm_unpackhi_epi16(v[4], v[5]);
    const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]);
    const __m128i a7 = _mm_unpackhi_epi16(v[6], v[7]);
    // b0 holds columns 0 and 1 of rows 0 to 3, and b4 the same columns of rows 4 to 7; joining
    // their low halves gives column 0 in full. b1, b2 and b3 carry columns 2-3, 4-5 and 6-7 in the
    // same way.
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
    const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
    const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
    const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
    const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
    v[0] = _mm_unpacklo_epi64(b0, b4);
    v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5);
    v[3] = _mm_unpackhi_epi64(b1, b5);
    v[4] = _mm_unpacklo_epi64(b2, b6);
    v[5] = _mm_unpackhi_epi64(b2, b6);
    v[6] = _mm_unpacklo_epi64(b3, b7);
    v[7] = _mm_unpackhi_epi64(b3, b7);
}

// Sum of the absolute 8x8 Hadamard coefficients of one 8x8 difference, in
// 32-bit lanes. Row values reach 8 x 255, coefficients 64 x 255: both fit
// in 16 bits.
inline __m128i Sa8dSum8x8(const uint8_t *a, int sa, const uint8_t *b, int sb)
{
    __m128i v[8];
    for (int y = 0; y < 8; y++) {
        v[y] = Diff16(Load64(a + y * sa), Load64(b + y * sb));
    }
    Hadamard8(v);
    // Hadamard8 works across registers, so the transpose turns the second call into the pass along
    // the rows. There is no transpose back, since a sum does not depend on where the coefficients
    // sit.
    Transpose8x8(v);
    Hadamard8(v);
    __m128i sum = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    for (int i = 0; i < 8; i++) {
        // Magnitudes reach 16320, so a pair can total 32640. Widening to 32 bits at this point
        // keeps the eight additions from overflowing.
        sum = _mm_add_epi32(sum, _mm_madd_epi16(Abs16(v[i]), one));
    }
    return sum;
}

// Gathers the sum of the samples and the sum of their squares in one pass and returns them packed.
// The variance itself is not computed here; a caller must unpack both parts and know the block
// size.
template <int W, int H>
uint64_t Var(const uint8_t *pix, int stride)
{
    constexpr int kStep = RowsPerVector<W>();
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = _mm_setzero_si128();
    __m128i sqr = _mm_setzero_si128();
    for (int y = 0; y < H; y += kStep) {
        const __m128i v = LoadRows<W>(pix + y * stride, stride);
        // A SAD against zero is a plain sum of the bytes, left in two 64-bit lanes.
        sum = _mm_add_epi64(sum, _mm_sad_epu8(v, zero));
        const __m128i lo = _mm_unpacklo_epi8(v, zero);
        const __m128i hi = _mm_unpackhi_epi8(v, zero);
        sqr = _mm_add_epi32(sqr, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
    }
    // Squares go in the upper 32 bits, the plain sum in the lower 32. An 8x8 block of 10s gives
    // 6400 and 640. The cast has to precede the shift, as shifting a 32-bit value by 32 is
    // undefined.
    return (static_cast<uint64_t>(HorizontalSum32(sqr)) << 32) | HorizontalSum64(sum);
}

}  // namespace

// Expands to five functions per size, thin external names over the templates above. The
// multi-candidate forms collect their pointers into an array, so scores[i] is the cost of ci.
#define DODADA_H264_DEFINE_COST_SSE2(W, H)                                                                       \
    uint32_t vlenc_pixel_sad_##W##x##H##_sse2(const uint8_t *a, int strideA, const uint8_t *b, int strideB)     \
    {                                                                                                           \
        return Sad<W, H>(a, strideA, b, strideB);                                                               \
    }                                                                                                           \
    uint32_t vlenc_pixel_ssd_##W##x##H##_sse2(const uint8_t *a, int strideA, const uint8_t *b, int strideB)     \
    {                                                                                                           \
        return Ssd<W, H>(a, strideA, b, strideB);                                                               \
    }                                                                                                           \
    uint32_t vlenc_pixel_satd_##W##x##H##_sse2(const uint8_t *a, int strideA, const uint8_t *b, int strideB)    \
    {                                                                                                           \
        return Satd<W, H>(a, strideA, b, strideB);                                                              \
    }                                                                                                           \
    void vlenc_pixel_sad_x3_##W##x##H##_sse2(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1,          \
                                             const uint8_t *c2, int stride, int32_t scores[3])                  \
    {                                                                                                           \
        const uint8_t *cand[3] = {c0, c1, c2};                                                                  \
        SadMulti<W, H, 3>(fenc, cand, stride, scores);                                                          \
    }                                                                                                           \
    void vlenc_pixel_sad_x4_##W##x##H##_sse2(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1,          \
                                             const uint8_t *c2, const uint8_t *c3, int stride, int32_t scores[4]) \
    {                                                                                                           \
        const uint8_t *cand[4] = {c0, c1, c2, c3};                                                              \
        SadMulti<W, H, 4>(fenc, cand, stride, scores);                                                          \
    }
// Every listed size instantiates Sad, Ssd, Satd and SadMulti, so a new size has to meet the
// row-multiple rules of each of them.
DODADA_H264_PIXEL_SIZES(DODADA_H264_DEFINE_COST_SSE2)
#undef DODADA_H264_DEFINE_COST_SSE2

uint32_t vlenc_pixel_sa8d_16x16_sse2(const uint8_t *a, int strideA, const uint8_t *b, int strideB)
{
    // Adds the raw sums of the four 8x8 quadrants and rounds once at the end, rather than adding
    // four costs that were already rounded.
    __m128i sum = Sa8dSum8x8(a, strideA, b, strideB);
    sum = _mm_add_epi32(sum, Sa8dSum8x8(a + 8, strideA, b + 8, strideB));
    sum = _mm_add_epi32(sum, Sa8dSum8x8(a + 8 * strideA, strideA, b + 8 * strideB, strideB));
    sum = _mm_add_epi32(sum, Sa8dSum8x8(a + 8 * strideA + 8, strideA, b + 8 * strideB + 8, strideB));
    return (HorizontalSum32(sum) + 2) >> 2;
}

uint32_t vlenc_pixel_sa8d_8x8_sse2(const uint8_t *a, int strideA, const uint8_t *b, int strideB)
{
    // Scales the coefficient sum by a quarter, rounded to nearest. If one sample differs by 1,
    // each of the 64 coefficients is 1 or -1, so the cost is (64 + 2) >> 2 = 16.
    return (HorizontalSum32(Sa8dSum8x8(a, strideA, b, strideB)) + 2) >> 2;
}

uint64_t vlenc_pixel_var_16x16_sse2(const uint8_t *pix, int stride)
{
    return Var<16, 16>(pix, stride);
}

uint64_t vlenc_pixel_var_8x8_sse2(const uint8_t *pix, int stride)
{
    return Var<8, 8>(pix, stride);
}

namespace {

// Cost is a template argument, so each instantiation calls its metric directly. The predictions
// are built in fdec one after another, each overwriting the last; their inputs lie in the row
// above and the left column, outside the block.
template <uint32_t (*Cost)(const uint8_t *, int, const uint8_t *, int)>
void Intra16x16(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    vlenc_predict_16x16_v_sse2(fdec);
    scores[0] = static_cast<int32_t>(Cost(fenc, kFencStride, fdec, kFdecStride));
    vlenc_predict_16x16_h_sse2(fdec);
    scores[1] = static_cast<int32_t>(Cost(fenc, kFencStride, fdec, kFdecStride));
    // DC has to come last, because whatever is predicted last is what the caller finds in fdec.
    vlenc_predict_16x16_dc_sse2(fdec);
    scores[2] = static_cast<int32_t>(Cost(fenc, kFencStride, fdec, kFdecStride));
}

}  // namespace

void IPredict_V_H_DC_SAD_16x16_M3_sse2(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    // SAD and SATD share the prediction sequence, so both leave the same block in fdec and differ
    // only in the scores.
    Intra16x16<Sad<16, 16>>(fenc, fdec, scores);
}

void IPredict_V_H_DC_SATD_16x16_M3_sse2(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    Intra16x16<Satd<16, 16>>(fenc, fdec, scores);
}

namespace {

// A byte repeated four times, as the int a 32-bit lane takes.
inline int Repeat4(int v)
{
    // 0x12 becomes 0x12121212. v must be within 0 to 255, or the copies would carry into each
    // other. The product is formed unsigned because it exceeds a signed int from v = 128 on.
    return static_cast<int>(static_cast<uint32_t>(v) * 0x01010101U);
}

// Sums the row directly above the block, columns from to from + count - 1.
inline uint32_t SumTopBytes(const uint8_t *fdec, int from, int count)
{
    uint32_t sum = 0;
    for (int x = from; x < from + count; x++) {
        sum += fdec[x - kFdecStride];
    }
    return sum;
}

}  // namespace

// The three predictions are built in registers, packed as LoadRows packs
// the source rows, and each costs one SAD per vector; only the DC
// prediction, the one the portable form leaves, is written to fdec.
void IPredict_V_H_DC_SAD_4x4_M3_sse2(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    // Sixteen source bytes fit in one vector, with row y in 32-bit lane y.
    const __m128i src = LoadRows<4>(fenc, kFencStride);
    int top;
    // memcpy reads the four top neighbours without any alignment or aliasing assumption.
    std::memcpy(&top, fdec - kFdecStride, 4);
    const int l0 = fdec[-1];
    const int l1 = fdec[kFdecStride - 1];
    const int l2 = fdec[2 * kFdecStride - 1];
    const int l3 = fdec[3 * kFdecStride - 1];
    // Vertical repeats the top row in all four lanes; horizontal fills lane y with left sample y,
    // matching the row order of src.
    const __m128i v = _mm_set1_epi32(top);
    const __m128i h = _mm_setr_epi32(Repeat4(l0), Repeat4(l1), Repeat4(l2), Repeat4(l3));
    // Rounded mean of eight neighbours. Four top samples of 10 and four left samples of 20 give
    // (40 + 80 + 4) >> 3 = 15.
    const int dc = static_cast<int>((SumTopBytes(fdec, 0, 4) + static_cast<uint32_t>(l0 + l1 + l2 + l3) + 4) >> 3);
    const int fill = Repeat4(dc);
    const __m128i d = _mm_set1_epi32(fill);
    scores[0] = static_cast<int32_t>(HorizontalSum64(_mm_sad_epu8(src, v)));
    scores[1] = static_cast<int32_t>(HorizontalSum64(_mm_sad_epu8(src, h)));
    scores[2] = static_cast<int32_t>(HorizontalSum64(_mm_sad_epu8(src, d)));
    for (int y = 0; y < 4; y++) {
        // Writes exactly four bytes a row, so samples to the right of the block are left alone.
        std::memcpy(fdec + y * kFdecStride, &fill, 4);
    }
}

namespace {

// An 8x8 source block as LoadRows packs it: rows 0-1, 2-3, 4-5, 6-7.
struct Rows8x8 {
    // Each entry has the earlier row in its low 8 bytes; the predictions compared with it must use
    // the same order.
    __m128i r[4];
};

inline Rows8x8 LoadRows8x8(const uint8_t *fenc)
{
    // Loading the source once lets the three predictions be costed from registers.
    return {{LoadRows<8>(fenc, kFencStride), LoadRows<8>(fenc + 2 * kFencStride, kFencStride),
             LoadRows<8>(fenc + 4 * kFencStride, kFencStride), LoadRows<8>(fenc + 6 * kFencStride, kFencStride)}};
}

// SAD of the block against a prediction whose upper four rows are the
// pair upper and lower four rows the pair lower.
inline uint32_t SadByHalves(const Rows8x8 &b, __m128i upper, __m128i lower)
{
    // Each pair vector holds two prediction rows and is used twice, so it suits only predictions
    // that repeat every two rows within a half, such as V and DC.
    return HorizontalSum64(_mm_add_epi64(_mm_add_epi64(_mm_sad_epu8(b.r[0], upper), _mm_sad_epu8(b.r[1], upper)),
                                         _mm_add_epi64(_mm_sad_epu8(b.r[2], lower), _mm_sad_epu8(b.r[3], lower))));
}

// SAD against the horizontal prediction from the left column l0..l7 (the
// low 8 bytes of left, top down): each sample repeated across its row.
inline uint32_t SadByLeft(const Rows8x8 &b, __m128i left)
{
    // Doubles the samples three times. After the 8-bit and 16-bit steps, l16lo holds l0, l1, l2
    // and l3 four times each; the 32-bit unpack then gives eight of l0 and eight of l1, which are
    // rows 0 and 1 as r[0] holds them.
    const __m128i l8 = _mm_unpacklo_epi8(left, left);
    const __m128i l16lo = _mm_unpacklo_epi16(l8, l8);
    const __m128i l16hi = _mm_unpackhi_epi16(l8, l8);
    return HorizontalSum64(
        _mm_add_epi64(_mm_add_epi64(_mm_sad_epu8(b.r[0], _mm_unpacklo_epi32(l16lo, l16lo)),
                                    _mm_sad_epu8(b.r[1], _mm_unpackhi_epi32(l16lo, l16lo))),
                      _mm_add_epi64(_mm_sad_epu8(b.r[2], _mm_unpacklo_epi32(l16hi, l16hi)),
                                    _mm_sad_epu8(b.r[3], _mm_unpackhi_epi32(l16hi, l16hi)))));
}

}  // namespace

// Order DC, H, V as the portable form; the V prediction stays in fdec.
void IPredict_V_H_DC_SAD_Chroma_M3_sse2(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    constexpr int S = kFdecStride;
    const Rows8x8 src = LoadRows8x8(fenc);
    const __m128i topRow = Load64(fdec - S);
    // Two copies of the top row, one for each of the two rows in a source vector.
    const __m128i v = _mm_unpacklo_epi64(topRow, topRow);
    // The left neighbours gathered in a general register (eight byte
    // stores read back as one load would stall the load).
    const uint32_t l0 = fdec[-1];
    const uint32_t l1 = fdec[S - 1];
    const uint32_t l2 = fdec[2 * S - 1];
    const uint32_t l3 = fdec[3 * S - 1];
    const uint32_t l4 = fdec[4 * S - 1];
    const uint32_t l5 = fdec[5 * S - 1];
    const uint32_t l6 = fdec[6 * S - 1];
    const uint32_t l7 = fdec[7 * S - 1];
    // l0 lands in the lowest byte, giving the top-down order that SadByLeft expects. The samples
    // were widened to unsigned 32 bits first, so the shift by 24 is well defined.
    const uint32_t upperLeft = l0 | (l1 << 8) | (l2 << 16) | (l3 << 24);
    const uint32_t lowerLeft = l4 | (l5 << 8) | (l6 << 16) | (l7 << 24);
    const __m128i leftRow = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(upperLeft)),
                                               _mm_cvtsi32_si128(static_cast<int>(lowerLeft)));
    // The four 4x4 DC values: top-left from both edges, top-right from the
    // top, bottom-left from the left, bottom-right from both. One SAD
    // against zero sums each edge's two halves (each spread to its own
    // 64-bit lane).
    const __m128i zero = _mm_setzero_si128();
    // Interleaving with zero moves samples 0 to 3 into the low 64-bit lane and 4 to 7 into the
    // high one, so a single SAD returns both half sums separately.
    const __m128i topSums = _mm_sad_epu8(_mm_unpacklo_epi32(topRow, zero), zero);
    const __m128i leftSums = _mm_sad_epu8(_mm_unpacklo_epi32(leftRow, zero), zero);
    // t0 and t1 are the sums over the left and right half of the top edge; s0 and s1 those over
    // the upper and lower half of the left edge.
    const uint32_t t0 = static_cast<uint32_t>(_mm_cvtsi128_si32(topSums));
    const uint32_t t1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(topSums, 8)));
    const uint32_t s0 = static_cast<uint32_t>(_mm_cvtsi128_si32(leftSums));
    const uint32_t s1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(leftSums, 8)));
    // Blocks using both edges average eight samples, the others four, hence the two rounding
    // forms. With t0 = 40, s0 = 80 and t1 = 120, dc0 is 124 >> 3 = 15 and dc1 is 122 >> 2 = 30.
    const __m128i dc0 = _mm_cvtsi32_si128(Repeat4(static_cast<int>((t0 + s0 + 4) >> 3)));
    const __m128i dc1 = _mm_cvtsi32_si128(Repeat4(static_cast<int>((t1 + 2) >> 2)));
    const __m128i dc2 = _mm_cvtsi32_si128(Repeat4(static_cast<int>((s1 + 2) >> 2)));
    const __m128i dc3 = _mm_cvtsi32_si128(Repeat4(static_cast<int>((t1 + s1 + 4) >> 3)));
    // One prediction row is four bytes of the left value and four of the right; it is doubled to
    // fill the two rows of a vector.
    const __m128i dUpper = _mm_unpacklo_epi64(_mm_unpacklo_epi32(dc0, dc1), _mm_unpacklo_epi32(dc0, dc1));
    const __m128i dLower = _mm_unpacklo_epi64(_mm_unpacklo_epi32(dc2, dc3), _mm_unpacklo_epi32(dc2, dc3));
    scores[0] = static_cast<int32_t>(SadByHalves(src, dUpper, dLower));
    scores[1] = static_cast<int32_t>(SadByLeft(src, leftRow));
    scores[2] = static_cast<int32_t>(SadByHalves(src, v, v));
    // fdec is written only after the neighbours have been read, and only 8 bytes per row.
    for (int y = 0; y < 8; y++) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(fdec + y * S), topRow);
    }
}

void IPredict_V_H_DC_SATD_4x4_M3_sse2(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    // Each predictor overwrites the previous block and reads only the neighbours around it. V, H,
    // DC is both the score order and the write order, so DC remains in fdec.
    vlenc_predict_4x4_v_sse2(fdec);
    scores[0] = static_cast<int32_t>(Satd<4, 4>(fenc, kFencStride, fdec, kFdecStride));
    vlenc_predict_4x4_h_sse2(fdec);
    scores[1] = static_cast<int32_t>(Satd<4, 4>(fenc, kFencStride, fdec, kFdecStride));
    vlenc_predict_4x4_dc_sse2(fdec);
    scores[2] = static_cast<int32_t>(Satd<4, 4>(fenc, kFencStride, fdec, kFdecStride));
}

void IPredict_V_H_DC_SATD_Chroma_M3_sse2(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    // Chroma scores run DC, H, V, so index 0 means something different from the luma kernels. V is
    // predicted last and is the block left in fdec.
    vlenc_predict_8x8c_dc_sse2(fdec);
    scores[0] = static_cast<int32_t>(Satd<8, 8>(fenc, kFencStride, fdec, kFdecStride));
    vlenc_predict_8x8c_h_sse2(fdec);
    scores[1] = static_cast<int32_t>(Satd<8, 8>(fenc, kFencStride, fdec, kFdecStride));
    vlenc_predict_8x8c_v_sse2(fdec);
    scores[2] = static_cast<int32_t>(Satd<8, 8>(fenc, kFencStride, fdec, kFdecStride));
}

// The 8x8 block's three predictions from the filtered edge array
// (predict.h: left sample y at edge[14 - y], top sample x at edge[16 + x]),
// built in registers two rows a vector as LoadRows packs the source; the
// portable form writes no prediction either.
void IPredict_V_H_DC_SAD_8x8_M3_sse2(const uint8_t *fenc, uint8_t *edge, int32_t scores[3])
{
    const Rows8x8 src = LoadRows8x8(fenc);
    const __m128i top = Load64(edge + 16);
    const __m128i v = _mm_unpacklo_epi64(top, top);
    // The edge array runs from the bottom left sample upwards, while SadByLeft wants the top
    // sample in the lowest byte, so the column has to be in top-down order here.
    const __m128i left = vlenc_edge_left_column(edge);
    const __m128i edgeSums = _mm_sad_epu8(_mm_unpacklo_epi64(left, top), _mm_setzero_si128());
    // Rounded mean of the sixteen edge samples. A left edge of 40s and a top edge of 60s give (320
    // + 480 + 8) >> 4 = 50.
    const __m128i d = _mm_set1_epi8(static_cast<char>((HorizontalSum64(edgeSums) + 8) >> 4));
    scores[0] = static_cast<int32_t>(SadByHalves(src, v, v));
    scores[1] = static_cast<int32_t>(SadByLeft(src, left));
    scores[2] = static_cast<int32_t>(SadByHalves(src, d, d));
}

void IPredict_V_H_DC_SATD_8x8_M3_sse2(const uint8_t *fenc, uint8_t *edge, int32_t scores[3])
{
    // The 8x8 V, H and DC predictors have no SSE2 forms; the SA8D does.
    alignas(16) uint8_t pred[8 * kFdecStride];
    // The predictors take their neighbours from edge, not from around pred, so a bare local buffer
    // is enough. It is reused for the three modes and dropped on return; the caller gets only the
    // scores.
    VL264E_predict_8x8_v_c(pred, edge);
    // The cost is the 8x8 transform sum with its rounding, not Satd<8, 8>, so these scores are on
    // a different footing from those of the 4x4-based SATD kernels.
    scores[0] = static_cast<int32_t>(vlenc_pixel_sa8d_8x8_sse2(fenc, kFencStride, pred, kFdecStride));
    VL264E_predict_8x8_h_c(pred, edge);
    scores[1] = static_cast<int32_t>(vlenc_pixel_sa8d_8x8_sse2(fenc, kFencStride, pred, kFdecStride));
    VL264E_predict_8x8_dc_c(pred, edge);
    scores[2] = static_cast<int32_t>(vlenc_pixel_sa8d_8x8_sse2(fenc, kFencStride, pred, kFdecStride));
}

}  // namespace dodada::h264

#endif
