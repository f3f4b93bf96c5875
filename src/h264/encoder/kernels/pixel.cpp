// Portable pixel cost kernels (see pixel.h).
#include "h264/encoder/kernels/pixel.h"

#include "h264/common/kernel_common.h"
#include "h264/common/predict.h"

#include <cstddef>
#include <cstdlib>

namespace dodada::h264 {
namespace {

// Measures how far two pixel blocks lie apart, and how busy a single block is, in plain scalar
// loops. The templates in the unnamed namespace hold the arithmetic, and the exported functions
// further down only bind a block size or a cost to them. SATD and SA8D tile the block with 4x4 or
// 8x8 Hadamard transforms, while the intra helpers take a cost function as a template argument,
// predict, score and move on to the next mode. The functions keep no state between calls; results
// go back through the return value, the caller's score arrays and, for some intra forms, the fdec
// block.
template <int W, int H>
uint32_t Sad(const uint8_t *a, int sa, const uint8_t *b, int sb)
{
    uint32_t sum = 0;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            // Both pixels are promoted to int before the subtraction, so the difference may be
            // negative and std::abs sees its true value in -255..255.
            sum += static_cast<uint32_t>(std::abs(a[y * sa + x] - b[y * sb + x]));
        }
    }
    return sum;
}

// Same walk as Sad with squared differences, which weighs one large error above several small
// ones: a single difference of 4 adds 16, four differences of 1 add 4. The largest total, 256
// pixels at 255 * 255, is 16646400 and fits the 32-bit sum.
template <int W, int H>
uint32_t Ssd(const uint8_t *a, int sa, const uint8_t *b, int sb)
{
    uint32_t sum = 0;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            const int d = a[y * sa + x] - b[y * sb + x];
            sum += static_cast<uint32_t>(d * d);
        }
    }
    return sum;
}

// The unnormalised 4-point Hadamard: sums and differences of the pairs,
// then of the two sums and the two differences.
inline void Hadamard4(int &x0, int &x1, int &x2, int &x3)
{
    // All four inputs are read into sums and differences before any is written, since the
    // arguments are references that serve as both input and output.
    const int s01 = x0 + x1;
    const int d01 = x0 - x1;
    const int s23 = x2 + x3;
    const int d23 = x2 - x3;
    x0 = s01 + s23;
    x1 = s01 - s23;
    x2 = d01 + d23;
    x3 = d01 - d23;
}

// Transforms the rows of the difference, then its columns, and returns half the sum of the 16
// magnitudes. Each coefficient is a sum of the same 16 differences with changed signs, so all
// share one parity, their total is even and the halving loses nothing. A flat difference of 1
// gives one coefficient of 16 and a cost of 8; a single pixel off by 1 gives 16 coefficients of
// magnitude 1 and also 8.
uint32_t Satd4x4(const uint8_t *a, int sa, const uint8_t *b, int sb)
{
    int d[4][4];
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            d[y][x] = a[y * sa + x] - b[y * sb + x];
        }
        // The row can be transformed as soon as it is filled, but the column pass below has to
        // wait until all four rows are done.
        Hadamard4(d[y][0], d[y][1], d[y][2], d[y][3]);
    }
    uint32_t sum = 0;
    for (int x = 0; x < 4; x++) {
        Hadamard4(d[0][x], d[1][x], d[2][x], d[3][x]);
        for (int y = 0; y < 4; y++) {
            // The order in which Hadamard4 leaves its outputs has no effect here, because only the
            // sum of magnitudes is used.
            sum += static_cast<uint32_t>(std::abs(d[y][x]));
        }
    }
    return sum >> 1;
}

// Adds up the already halved costs of the 4x4 tiles, so W and H must be multiples of 4. A flat
// difference of 1 over 8x8 costs 4 * 8 = 32.
template <int W, int H>
uint32_t Satd(const uint8_t *a, int sa, const uint8_t *b, int sb)
{
    uint32_t sum = 0;
    for (int y = 0; y < H; y += 4) {
        for (int x = 0; x < W; x += 4) {
            sum += Satd4x4(a + y * sa + x, sa, b + y * sb + x, sb);
        }
    }
    return sum;
}

// The unnormalised 8-point Hadamard in place: butterflies of the pairs 4,
// 2 and 1 apart.
inline void Hadamard8(int *v, int step)
{
    // The step is the distance between neighbouring elements, 1 for a row and 8 for a column of a
    // 64-entry block. Every input is read here, before the first store, which makes the in-place
    // update possible.
    const int a0 = v[0] + v[4 * step];
    const int a4 = v[0] - v[4 * step];
    const int a1 = v[step] + v[5 * step];
    const int a5 = v[step] - v[5 * step];
    const int a2 = v[2 * step] + v[6 * step];
    const int a6 = v[2 * step] - v[6 * step];
    const int a3 = v[3 * step] + v[7 * step];
    const int a7 = v[3 * step] - v[7 * step];
    const int b0 = a0 + a2;
    const int b2 = a0 - a2;
    const int b1 = a1 + a3;
    const int b3 = a1 - a3;
    const int b4 = a4 + a6;
    const int b6 = a4 - a6;
    const int b5 = a5 + a7;
    const int b7 = a5 - a7;
    v[0] = b0 + b1;
    v[step] = b0 - b1;
    v[2 * step] = b2 + b3;
    v[3 * step] = b2 - b3;
    v[4 * step] = b4 + b5;
    v[5 * step] = b4 - b5;
    v[6 * step] = b6 + b7;
    v[7 * step] = b6 - b7;
}

// Sum of the absolute 8x8 Hadamard coefficients of one 8x8 difference.
uint32_t Sa8dSum8x8(const uint8_t *a, int sa, const uint8_t *b, int sb)
{
    // One flat array instead of rows of arrays, so that Hadamard8 can walk it in either direction
    // by its step alone.
    int d[64];
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            d[8 * y + x] = a[y * sa + x] - b[y * sb + x];
        }
        Hadamard8(d + 8 * y, 1);
    }
    uint32_t sum = 0;
    for (int x = 0; x < 8; x++) {
        // Column x is complete after this call and no later column touches it, so its magnitudes
        // can be summed at once.
        Hadamard8(d + x, 8);
        for (int y = 0; y < 8; y++) {
            sum += static_cast<uint32_t>(std::abs(d[8 * y + x]));
        }
    }
    // The raw sum is returned without scaling; Sa8d scales once for the whole block.
    return sum;
}

// W and H must be multiples of 8. The result is on another scale than Satd: over 8x8, a flat
// difference of 1 gives one coefficient of 64 and (64 + 2) >> 2 = 16, where Satd gives 32, while a
// single pixel off by 1 gives 16 here and 8 there. Costs from the two should not be compared
// directly.
template <int W, int H>
uint32_t Sa8d(const uint8_t *a, int sa, const uint8_t *b, int sb)
{
    uint32_t total = 0;
    for (int y = 0; y < H; y += 8) {
        for (int x = 0; x < W; x += 8) {
            total += Sa8dSum8x8(a + y * sa + x, sa, b + y * sb + x, sb);
        }
    }
    // The division by 4 with rounding is applied to the total of all 8x8 tiles, not to each tile.
    return (total + 2) >> 2;
}

// Each predictor overwrites the block at fdec, so its cost has to be taken before the next one
// runs. The order also decides what stays behind: DC comes last, and callers may rely on finding
// that prediction in fdec.
template <uint32_t (*Cost)(const uint8_t *, int, const uint8_t *, int)>
void Intra16x16(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    PredI16x16V(fdec);
    scores[0] = static_cast<int32_t>(Cost(fenc, kFencStride, fdec, kFdecStride));
    PredI16x16H(fdec);
    scores[1] = static_cast<int32_t>(Cost(fenc, kFencStride, fdec, kFdecStride));
    PredI16x16DC(fdec);
    scores[2] = static_cast<int32_t>(Cost(fenc, kFencStride, fdec, kFdecStride));
}

// The same sequence as Intra16x16 for a 4x4 block; Cost must be an instance for that size, or it
// would read pixels that the predictors did not write.
template <uint32_t (*Cost)(const uint8_t *, int, const uint8_t *, int)>
void Intra4x4(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    PredI4x4V(fdec);
    scores[0] = static_cast<int32_t>(Cost(fenc, kFencStride, fdec, kFdecStride));
    PredI4x4H(fdec);
    scores[1] = static_cast<int32_t>(Cost(fenc, kFencStride, fdec, kFdecStride));
    PredI4x4DC(fdec);
    scores[2] = static_cast<int32_t>(Cost(fenc, kFencStride, fdec, kFdecStride));
}

// The order differs from the luma helpers: scores[0] is DC and scores[2] is vertical, so an index
// cannot be carried over from one to the other. The vertical prediction is written last and
// remains in fdec.
template <uint32_t (*Cost)(const uint8_t *, int, const uint8_t *, int)>
void IntraChroma(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    PredChromaDC(fdec);
    scores[0] = static_cast<int32_t>(Cost(fenc, kFencStride, fdec, kFdecStride));
    PredChromaH(fdec);
    scores[1] = static_cast<int32_t>(Cost(fenc, kFencStride, fdec, kFdecStride));
    PredChromaV(fdec);
    scores[2] = static_cast<int32_t>(Cost(fenc, kFencStride, fdec, kFdecStride));
}

// Predicts into a local buffer instead of the reconstruction, as the reference samples arrive in a
// separate edge array that is only read. All three modes can therefore start from the same edge.
template <uint32_t (*Cost)(const uint8_t *, int, const uint8_t *, int)>
void Intra8x8(const uint8_t *fenc, const uint8_t *edge, int32_t scores[3])
{
    // Eight rows at the fdec stride, the same spacing that is passed to Cost below; a tightly
    // packed 8x8 buffer would be overrun.
    alignas(16) uint8_t pred[8 * kFdecStride];
    VL264E_predict_8x8_v_c(pred, edge);
    scores[0] = static_cast<int32_t>(Cost(fenc, kFencStride, pred, kFdecStride));
    VL264E_predict_8x8_h_c(pred, edge);
    scores[1] = static_cast<int32_t>(Cost(fenc, kFencStride, pred, kFdecStride));
    VL264E_predict_8x8_dc_c(pred, edge);
    scores[2] = static_cast<int32_t>(Cost(fenc, kFencStride, pred, kFdecStride));
}

// Returns both sums in one value, from which a caller can form the variance as sqr - sum * sum /
// (W * H). An 8x8 block filled with 2 gives sqr 256 and sum 128, and 256 - 16384 / 64 = 0.
template <int W, int H>
uint64_t Var(const uint8_t *pix, int stride)
{
    uint32_t sum = 0;
    uint32_t sqr = 0;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            const uint32_t v = pix[y * stride + x];
            sum += v;
            sqr += v * v;
        }
    }
    // The widening must come before the shift. For 16x16 the sum is at most 65280 and sqr at most
    // 16646400, so neither half can spill into the other.
    return (static_cast<uint64_t>(sqr) << 32) | sum;
}

}  // namespace

// Defines the single and multi-candidate functions of one block size. The M3 and M4 forms score
// every candidate in full, with no early exit, and give the same numbers as separate calls would.
// Their source block is read at the fixed fenc stride, and the candidates share one stride.
#define DODADA_H264_DEFINE_COST(W, H)                                                                          \
    uint32_t VL264E_SAD_##W##x##H(const uint8_t *a, int strideA, const uint8_t *b, int strideB)                \
    {                                                                                                          \
        return Sad<W, H>(a, strideA, b, strideB);                                                              \
    }                                                                                                          \
    uint32_t VL264E_SSD_##W##x##H(const uint8_t *a, int strideA, const uint8_t *b, int strideB)                \
    {                                                                                                          \
        return Ssd<W, H>(a, strideA, b, strideB);                                                              \
    }                                                                                                          \
    uint32_t VL264E_SATD4_##W##x##H(const uint8_t *a, int strideA, const uint8_t *b, int strideB)              \
    {                                                                                                          \
        return Satd<W, H>(a, strideA, b, strideB);                                                             \
    }                                                                                                          \
    void VL264E_SAD_##W##x##H##_M3(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1,                  \
                                   const uint8_t *c2, int stride, int32_t scores[3])                          \
    {                                                                                                          \
        scores[0] = static_cast<int32_t>(Sad<W, H>(fenc, kFencStride, c0, stride));                           \
        scores[1] = static_cast<int32_t>(Sad<W, H>(fenc, kFencStride, c1, stride));                           \
        scores[2] = static_cast<int32_t>(Sad<W, H>(fenc, kFencStride, c2, stride));                           \
    }                                                                                                          \
    void VL264E_SAD_##W##x##H##_M4(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1,                  \
                                   const uint8_t *c2, const uint8_t *c3, int stride, int32_t scores[4])       \
    {                                                                                                          \
        scores[0] = static_cast<int32_t>(Sad<W, H>(fenc, kFencStride, c0, stride));                           \
        scores[1] = static_cast<int32_t>(Sad<W, H>(fenc, kFencStride, c1, stride));                           \
        scores[2] = static_cast<int32_t>(Sad<W, H>(fenc, kFencStride, c2, stride));                           \
        scores[3] = static_cast<int32_t>(Sad<W, H>(fenc, kFencStride, c3, stride));                           \
    }                                                                                                          \
    void VL264E_SATD_##W##x##H##_M3(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1,                 \
                                    const uint8_t *c2, int stride, int32_t scores[3])                         \
    {                                                                                                          \
        scores[0] = static_cast<int32_t>(Satd<W, H>(fenc, kFencStride, c0, stride));                          \
        scores[1] = static_cast<int32_t>(Satd<W, H>(fenc, kFencStride, c1, stride));                          \
        scores[2] = static_cast<int32_t>(Satd<W, H>(fenc, kFencStride, c2, stride));                          \
    }                                                                                                          \
    void VL264E_SATD_##W##x##H##_M4(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1,                 \
                                    const uint8_t *c2, const uint8_t *c3, int stride, int32_t scores[4])      \
    {                                                                                                          \
        scores[0] = static_cast<int32_t>(Satd<W, H>(fenc, kFencStride, c0, stride));                          \
        scores[1] = static_cast<int32_t>(Satd<W, H>(fenc, kFencStride, c1, stride));                          \
        scores[2] = static_cast<int32_t>(Satd<W, H>(fenc, kFencStride, c2, stride));                          \
        scores[3] = static_cast<int32_t>(Satd<W, H>(fenc, kFencStride, c3, stride));                          \
    }
// The list comes from the header, which declares the functions from it too, so a size added there
// is declared and defined together. Each size must be a multiple of 4 both ways for Satd.
DODADA_H264_PIXEL_SIZES(DODADA_H264_DEFINE_COST)
#undef DODADA_H264_DEFINE_COST

uint32_t VL264E_SATD8_16x16(const uint8_t *a, int strideA, const uint8_t *b, int strideB)
{
    // Four 8x8 transforms, rounded once after they are summed.
    return Sa8d<16, 16>(a, strideA, b, strideB);
}

uint32_t VL264E_SATD8_16x8(const uint8_t *a, int strideA, const uint8_t *b, int strideB)
{
    return Sa8d<16, 8>(a, strideA, b, strideB);
}

uint32_t VL264E_SATD8_8x16(const uint8_t *a, int strideA, const uint8_t *b, int strideB)
{
    return Sa8d<8, 16>(a, strideA, b, strideB);
}

uint32_t VL264E_SATD8_8x8(const uint8_t *a, int strideA, const uint8_t *b, int strideB)
{
    return Sa8d<8, 8>(a, strideA, b, strideB);
}

void IPredict_V_H_DC_SAD_16x16_M3(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    Intra16x16<Sad<16, 16>>(fenc, fdec, scores);
}

// The edge array is only read, yet the parameter is not const, so that the function has the type
// IntraCmpX3Fxn shared with the forms that write to fdec.
void IPredict_V_H_DC_SAD_8x8_M3(const uint8_t *fenc, uint8_t *edge, int32_t scores[3])
{
    Intra8x8<Sad<8, 8>>(fenc, edge, scores);
}

void IPredict_V_H_DC_SAD_Chroma_M3(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    IntraChroma<Sad<8, 8>>(fenc, fdec, scores);
}

void IPredict_V_H_DC_SAD_4x4_M3(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    Intra4x4<Sad<4, 4>>(fenc, fdec, scores);
}

void IPredict_V_H_DC_SATD_16x16_M3(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    Intra16x16<Satd<16, 16>>(fenc, fdec, scores);
}

// Scores with the 8x8 transform, unlike the other SATD forms here, which use 4x4 transforms; its
// scores are on the Sa8d scale.
void IPredict_V_H_DC_SATD_8x8_M3(const uint8_t *fenc, uint8_t *edge, int32_t scores[3])
{
    Intra8x8<Sa8d<8, 8>>(fenc, edge, scores);
}

void IPredict_V_H_DC_SATD_Chroma_M3(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    // Two 8x4 units, upper and lower: the 8x8 SATD.
    IntraChroma<Satd<8, 8>>(fenc, fdec, scores);
}

void IPredict_V_H_DC_SATD_4x4_M3(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3])
{
    Intra4x4<Satd<4, 4>>(fenc, fdec, scores);
}

uint64_t PixelVar16x16(const uint8_t *pix, int stride)
{
    return Var<16, 16>(pix, stride);
}

uint64_t PixelVar8x8(const uint8_t *pix, int stride)
{
    return Var<8, 8>(pix, stride);
}

// Counts the pixels in two narrow bands together, without telling which band a pixel fell in.
int PixelHistCheck16x16(const uint8_t *pix, int stride)
{
    int n = 0;
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            const int v = pix[y * stride + x];
            if ((v >= 15 && v <= 18) || (v >= 142 && v <= 145)) {
                n++;
            }
        }
    }
    // The upper limit matters as much as the lower: a block with all 256 pixels in the bands
    // returns 0, just as one with 119 does.
    return n >= 120 && n <= 253 ? 1 : 0;
}

// Handles both chroma planes in one call and removes the mean error from each. If every difference
// in a plane is 3, sqr is 576 and sum is 192, so the plane adds 576 - 36864 / 64 = 0 to the result
// while its ssd is still 576.
int VL264E_pixel_var2_8x8(const uint8_t *fenc, const uint8_t *fdec, int ssd[2])
{
    int result = 0;
    for (int c = 0; c < 2; c++) {
        // The two planes lie side by side in each buffer, the second 8 bytes to the right in fenc
        // and 16 in fdec.
        const uint8_t *e = fenc + 8 * c;
        const uint8_t *d = fdec + 16 * c;
        int sum = 0;
        int sqr = 0;
        for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 8; x++) {
                const int diff = e[y * kFencStride + x] - d[y * kFdecStride + x];
                sum += diff;
                sqr += diff * diff;
            }
        }
        ssd[c] = sqr;
        // The sum is at most 64 * 255 = 16320 in magnitude, so its square fits an int. The term is
        // never negative, as sum * sum / 64 cannot exceed sqr.
        result += sqr - sum * sum / 64;
    }
    return result;
}

uint64_t PixelSSD(const uint8_t *a, int strideA, const uint8_t *b, int strideB, int width, int height)
{
    // 64 bits are needed because the area has no size limit: at a difference of 255, a 32-bit sum
    // would wrap after 66051 pixels.
    uint64_t sum = 0;
    for (int y = 0; y < height; y++) {
        // The row offset is widened before the multiplication, so that a tall picture with a large
        // stride does not overflow int.
        const uint8_t *rowA = a + static_cast<std::ptrdiff_t>(y) * strideA;
        const uint8_t *rowB = b + static_cast<std::ptrdiff_t>(y) * strideB;
        for (int x = 0; x < width; x++) {
            const int d = rowA[x] - rowB[x];
            sum += static_cast<uint64_t>(d * d);
        }
    }
    return sum;
}

}  // namespace dodada::h264
