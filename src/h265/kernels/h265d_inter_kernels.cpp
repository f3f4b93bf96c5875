/*
 * Interpolates 8-bit reference blocks at fractional positions and weights the results, for H.265
 * inter prediction. The interpolation kernels pick tap rows from the fractions, run Interpolate
 * into a stack buffer of samples scaled by 64, and then round them to 8 bits, store them as 16-bit
 * intermediates, or average them with an earlier intermediate block. The weighting functions at
 * the end finish stored 16-bit blocks. Both stages must agree on the 8192 offset, which LumaWp
 * subtracts only when both fractions are non-zero.
 */
#include "h265/kernels/h265d_inter_kernels.h"

namespace dodada::h265dec {

// Luma taps by quarter-sample fraction. Each row sums to 64, the same gain as the s << 6 of an
// unfiltered copy, so the later rounding steps need not know which path ran. Row 3 is row 1
// reversed.
const int8_t acLuma_filter[4][8] = {
    {0, 0, 0, 64, 0, 0, 0, 0},
    {-1, 4, -10, 58, 17, -5, 1, 0},
    {-1, 4, -11, 40, 40, -11, 4, -1},
    {0, 1, -5, 17, 58, -10, 4, -1},
};

// Chroma taps by eighth-sample fraction, again 64 per row; rows 5 to 7 mirror rows 3 to 1.
const int32_t aiChromaFilter[8][4] = {
    {0, 64, 0, 0},   {-2, 58, 10, -2}, {-4, 54, 16, -2}, {-6, 46, 28, -4},
    {-4, 36, 36, -4}, {-4, 28, 46, -6}, {-2, 16, 54, -4}, {-2, 10, 58, -2},
};

namespace {

// Largest width and height the interpolation kernels accept, and the row stride of their stack
// buffers; a larger block would run past pred and first.
constexpr int32_t kMaxBlock = 64;
// Subtracted from luma samples filtered in both directions so that they fit int16_t. With the
// half-sample row used twice, first-pass sums span -6120..22440 and the second pass can reach (88
// * 22440 + 24 * 6120) >> 6 = 33150, above 32767; minus 8192 it is 24958.
constexpr int32_t kLumaOffset = 8192;

uint8_t Clip1(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The standard's 14-bit prediction samples of a width x height block
// (row stride kMaxBlock): s << 6 without fractions, the one-dimensional
// filter sums, or the vertical filter over the horizontal sums >> 6. A null
// tap row means a zero fraction in that direction. The tap count is a
// constant so that the filter loops unroll.
template <int32_t taps, typename Tap>
void Interpolate(const Tap *hx, const Tap *vy, const uint8_t *src, int32_t srcStride, int32_t width, int32_t height,
                 int32_t *out)
{
    // Taps that lie before the current sample: 3 of 8, or 1 of 4. In each filtered direction the
    // source must be readable that far before the block and taps / 2 samples past it.
    constexpr int32_t before = taps / 2 - 1;
    if (hx == nullptr && vy == nullptr) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                out[y * kMaxBlock + x] = src[y * srcStride + x] << 6;
            }
        }
        return;
    }
    if (vy == nullptr) {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t *row = src + y * srcStride - before;
            for (int32_t x = 0; x < width; ++x) {
                int32_t sum = 0;
                for (int32_t k = 0; k < taps; ++k) {
                    sum += hx[k] * row[x + k];
                }
                out[y * kMaxBlock + x] = sum;
            }
        }
        return;
    }
    if (hx == nullptr) {
        for (int32_t y = 0; y < height; ++y) {
            // Tap k reads k rows below this one, so no column outside the block is touched.
            const uint8_t *column = src + (y - before) * srcStride;
            for (int32_t x = 0; x < width; ++x) {
                int32_t sum = 0;
                for (int32_t k = 0; k < taps; ++k) {
                    sum += vy[k] * column[k * srcStride + x];
                }
                out[y * kMaxBlock + x] = sum;
            }
        }
        return;
    }
    // First pass: horizontal sums of the rows from `before` above the block
    // to taps - 1 - before below it (they fit in 16 bits).
    int16_t first[(kMaxBlock + 7) * kMaxBlock];
    // Each output row needs taps first-pass rows, so 64 rows with 8 taps take 71, exactly what
    // first holds.
    const int32_t rows = height + taps - 1;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t *row = src + (r - before) * srcStride - before;
        for (int32_t x = 0; x < width; ++x) {
            int32_t sum = 0;
            for (int32_t k = 0; k < taps; ++k) {
                sum += hx[k] * row[x + k];
            }
            first[r * kMaxBlock + x] = static_cast<int16_t>(sum);
        }
    }
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int32_t sum = 0;
            for (int32_t k = 0; k < taps; ++k) {
                sum += vy[k] * first[(y + k) * kMaxBlock + x];
            }
            // Two passes scale by 64 twice and the shift takes one factor back: a flat area of 100
            // gives 6400, then 409600 >> 6 = 6400. There is no rounding term here; rounding is
            // left to the final step.
            out[y * kMaxBlock + x] = sum >> 6;
        }
    }
}

// Removes the factor of 64 with rounding, (6400 + 32) >> 6 = 100. The clip is needed because the
// negative taps can overshoot 0..255 near sharp edges.
void ToUnWp(const int32_t *pred, uint8_t *dst, int32_t dstStride, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            dst[y * dstStride + x] = Clip1((pred[y * kMaxBlock + x] + 32) >> 6);
        }
    }
}

// Keeps the scale of 64 and subtracts the offset chosen by the caller; whoever reads the block
// later has to add the same amount back.
void ToWp(const int32_t *pred, int32_t offset, int16_t *dst, int32_t dstStride, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            dst[y * dstStride + x] = static_cast<int16_t>(pred[y * kMaxBlock + x] - offset);
        }
    }
}

// Both inputs are scaled by 64, so their mean takes a shift of 7: 6400 and 6464 give (12864 + 64)
// >> 7 = 101. firstOffset restores the stored block only, since pred comes straight from
// Interpolate and carries no offset.
void ToWpAvg(const int32_t *pred, const int16_t *first, int32_t firstOffset, uint8_t *dst, int32_t dstStride,
             int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            dst[y * dstStride + x] =
                Clip1((first[y * kPredStride + x] + firstOffset + pred[y * kMaxBlock + x] + 64) >> 7);
        }
    }
}

// Null makes Interpolate skip that direction. frac must lie in 0..3, and in 0..7 for ChromaTaps.
const int8_t *LumaTaps(int32_t frac)
{
    return frac == 0 ? nullptr : acLuma_filter[frac];
}

const int32_t *ChromaTaps(int32_t frac)
{
    return frac == 0 ? nullptr : aiChromaFilter[frac];
}

void LumaUnWp(int32_t xFrac, int32_t yFrac, uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
              int32_t width, int32_t height)
{
    int32_t pred[kMaxBlock * kMaxBlock];
    Interpolate<8>(LumaTaps(xFrac), LumaTaps(yFrac), src, srcStride, width, height, pred);
    ToUnWp(pred, dst, dstStride, width, height);
}

void LumaWp(int32_t xFrac, int32_t yFrac, int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
            int32_t width, int32_t height)
{
    int32_t pred[kMaxBlock * kMaxBlock];
    Interpolate<8>(LumaTaps(xFrac), LumaTaps(yFrac), src, srcStride, width, height, pred);
    // The fractions alone decide the offset, so the bOffsetFlag given later for this block must be
    // set under the same condition.
    ToWp(pred, xFrac != 0 && yFrac != 0 ? kLumaOffset : 0, dst, dstStride, width, height);
}

void LumaWpAvg(int32_t xFrac, int32_t yFrac, uint8_t *dst, int32_t dstStride, const uint8_t *src,
               int32_t srcStride, const int16_t *first, int32_t width, int32_t height, int32_t bOffsetFlag)
{
    int32_t pred[kMaxBlock * kMaxBlock];
    Interpolate<8>(LumaTaps(xFrac), LumaTaps(yFrac), src, srcStride, width, height, pred);
    // bOffsetFlag describes the block in first; the fractions of the block interpolated here have
    // no bearing on it.
    ToWpAvg(pred, first, bOffsetFlag != 0 ? kLumaOffset : 0, dst, dstStride, width, height);
}

void ChromaUnWp(int32_t xFrac, int32_t yFrac, uint8_t *dst, int32_t dstStride, const uint8_t *src,
                int32_t srcStride, int32_t width, int32_t height)
{
    int32_t pred[kMaxBlock * kMaxBlock];
    Interpolate<4>(ChromaTaps(xFrac), ChromaTaps(yFrac), src, srcStride, width, height, pred);
    ToUnWp(pred, dst, dstStride, width, height);
}

void ChromaWp(int32_t xFrac, int32_t yFrac, int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
              int32_t width, int32_t height)
{
    int32_t pred[kMaxBlock * kMaxBlock];
    Interpolate<4>(ChromaTaps(xFrac), ChromaTaps(yFrac), src, srcStride, width, height, pred);
    // Chroma needs no offset: the largest two-pass result, with row 3 both ways, is (74 * 18870 +
    // 10 * 2550) >> 6 = 22216, which fits in int16_t.
    ToWp(pred, 0, dst, dstStride, width, height);
}

void ChromaWpAvg(int32_t xFrac, int32_t yFrac, uint8_t *dst, int32_t dstStride, const uint8_t *src,
                 int32_t srcStride, const int16_t *first, int32_t width, int32_t height)
{
    int32_t pred[kMaxBlock * kMaxBlock];
    Interpolate<4>(ChromaTaps(xFrac), ChromaTaps(yFrac), src, srcStride, width, height, pred);
    ToWpAvg(pred, first, 0, dst, dstStride, width, height);
}

}  // namespace

// Generates the three luma kernels of one position, X being the horizontal and Y the vertical
// fraction: (1, 2) defines QuarterPelWP_12, which calls LumaWp(1, 2, ...).
#define H265D_DEFINE_LUMA(X, Y)                                                                                     \
    void QuarterPelUnWP_##X##Y(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,             \
                               int32_t width, int32_t height)                                                       \
    {                                                                                                               \
        LumaUnWp(X, Y, dst, dstStride, src, srcStride, width, height);                                              \
    }                                                                                                               \
    void QuarterPelWP_##X##Y(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width, \
                             int32_t height)                                                                        \
    {                                                                                                               \
        LumaWp(X, Y, dst, dstStride, src, srcStride, width, height);                                                \
    }                                                                                                               \
    void QuarterPelWpAvg_##X##Y(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,            \
                                const int16_t *first, int32_t width, int32_t height, int32_t bOffsetFlag)           \
    {                                                                                                               \
        LumaWpAvg(X, Y, dst, dstStride, src, srcStride, first, width, height, bOffsetFlag);                         \
    }
H265D_DEFINE_LUMA(0, 0)
H265D_DEFINE_LUMA(0, 1)
H265D_DEFINE_LUMA(0, 2)
H265D_DEFINE_LUMA(0, 3)
H265D_DEFINE_LUMA(1, 0)
H265D_DEFINE_LUMA(1, 1)
H265D_DEFINE_LUMA(1, 2)
H265D_DEFINE_LUMA(1, 3)
H265D_DEFINE_LUMA(2, 0)
H265D_DEFINE_LUMA(2, 1)
H265D_DEFINE_LUMA(2, 2)
H265D_DEFINE_LUMA(2, 3)
H265D_DEFINE_LUMA(3, 0)
H265D_DEFINE_LUMA(3, 1)
H265D_DEFINE_LUMA(3, 2)
H265D_DEFINE_LUMA(3, 3)
#undef H265D_DEFINE_LUMA

const LumaUnWpFxn apfnQuarterPelUnWP[4][4] = {
    {QuarterPelUnWP_00, QuarterPelUnWP_01, QuarterPelUnWP_02, QuarterPelUnWP_03},
    {QuarterPelUnWP_10, QuarterPelUnWP_11, QuarterPelUnWP_12, QuarterPelUnWP_13},
    {QuarterPelUnWP_20, QuarterPelUnWP_21, QuarterPelUnWP_22, QuarterPelUnWP_23},
    {QuarterPelUnWP_30, QuarterPelUnWP_31, QuarterPelUnWP_32, QuarterPelUnWP_33},
};
const LumaWpFxn apfnQuarterPelWP[4][4] = {
    {QuarterPelWP_00, QuarterPelWP_01, QuarterPelWP_02, QuarterPelWP_03},
    {QuarterPelWP_10, QuarterPelWP_11, QuarterPelWP_12, QuarterPelWP_13},
    {QuarterPelWP_20, QuarterPelWP_21, QuarterPelWP_22, QuarterPelWP_23},
    {QuarterPelWP_30, QuarterPelWP_31, QuarterPelWP_32, QuarterPelWP_33},
};
const LumaWpAvgFxn apfnQuarterPelWpAvg[4][4] = {
    {QuarterPelWpAvg_00, QuarterPelWpAvg_01, QuarterPelWpAvg_02, QuarterPelWpAvg_03},
    {QuarterPelWpAvg_10, QuarterPelWpAvg_11, QuarterPelWpAvg_12, QuarterPelWpAvg_13},
    {QuarterPelWpAvg_20, QuarterPelWpAvg_21, QuarterPelWpAvg_22, QuarterPelWpAvg_23},
    {QuarterPelWpAvg_30, QuarterPelWpAvg_31, QuarterPelWpAvg_32, QuarterPelWpAvg_33},
};

void EighthPelUnWP_00(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                      int32_t height)
{
    ChromaUnWp(0, 0, dst, dstStride, src, srcStride, width, height);
}
void EighthPelUnWP_x0(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                      int32_t height, int32_t xFrac)
{
    ChromaUnWp(xFrac, 0, dst, dstStride, src, srcStride, width, height);
}
void EighthPelUnWP_0y(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                      int32_t height, int32_t yFrac)
{
    ChromaUnWp(0, yFrac, dst, dstStride, src, srcStride, width, height);
}
void EighthPelUnWP_xy(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                      int32_t height, int32_t xFrac, int32_t yFrac)
{
    ChromaUnWp(xFrac, yFrac, dst, dstStride, src, srcStride, width, height);
}
// dstStride is free here, but a block meant as the first input of a WpAvg kernel has to be written
// with kPredStride.
void EighthPelWP_00(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                    int32_t height)
{
    ChromaWp(0, 0, dst, dstStride, src, srcStride, width, height);
}
void EighthPelWP_x0(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                    int32_t height, int32_t xFrac)
{
    ChromaWp(xFrac, 0, dst, dstStride, src, srcStride, width, height);
}
void EighthPelWP_0y(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                    int32_t height, int32_t yFrac)
{
    ChromaWp(0, yFrac, dst, dstStride, src, srcStride, width, height);
}
void EighthPelWP_xy(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                    int32_t height, int32_t xFrac, int32_t yFrac)
{
    ChromaWp(xFrac, yFrac, dst, dstStride, src, srcStride, width, height);
}
void EighthPelWpAvg_00(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, const int16_t *first,
                       int32_t width, int32_t height)
{
    ChromaWpAvg(0, 0, dst, dstStride, src, srcStride, first, width, height);
}
void EighthPelWpAvg_x0(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, const int16_t *first,
                       int32_t width, int32_t height, int32_t xFrac)
{
    ChromaWpAvg(xFrac, 0, dst, dstStride, src, srcStride, first, width, height);
}
void EighthPelWpAvg_0y(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, const int16_t *first,
                       int32_t width, int32_t height, int32_t yFrac)
{
    ChromaWpAvg(0, yFrac, dst, dstStride, src, srcStride, first, width, height);
}
void EighthPelWpAvg_xy(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, const int16_t *first,
                       int32_t width, int32_t height, int32_t xFrac, int32_t yFrac)
{
    ChromaWpAvg(xFrac, yFrac, dst, dstStride, src, srcStride, first, width, height);
}

// Restores the offset, scales by w, rounds and shifts, then adds o in units of 8-bit samples. With
// log2Denom 0, w 1, o 5 and a sample of 6400 the result is ((6400 + 32) >> 6) + 5 = 105.
void CoeffWeightedPred(int32_t log2Denom, int32_t w, int32_t o, uint8_t *dst, int32_t dstStride, const int16_t *src,
                       int32_t srcStride, int32_t width, int32_t height, int32_t bOffsetFlag)
{
    // The 6 removes the scale of the intermediates and log2Denom that of the weight, so a weight
    // of 1 << log2Denom is neutral.
    const int32_t log2Wd = log2Denom + 6;
    // w * (src + 8192) is w * src + 8192 * w, so the offset folds into a constant outside the
    // loop. bOffsetFlag is a factor here and must be 0 or 1.
    const int32_t add = kLumaOffset * w * bOffsetFlag + (1 << (log2Wd - 1));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            dst[y * dstStride + x] = Clip1(((w * src[y * srcStride + x] + add) >> log2Wd) + o);
        }
    }
}

// The two predictions share one row stride but have separate flags, because they can come from
// different fractions.
void CoeffWeightedPredAvg(int32_t log2Denom, int32_t w0, int32_t w1, int32_t o0, int32_t o1, uint8_t *dst,
                          int32_t dstStride, const int16_t *src0, const int16_t *src1, int32_t srcStride,
                          int32_t width, int32_t height, int32_t bOffsetFlag0, int32_t bOffsetFlag1)
{
    const int32_t log2Wd = log2Denom + 6;
    // The final shift is log2Wd + 1, so this term adds the rounded mean of the offsets: at
    // log2Denom 0, offsets 4 and 7 give 12 * 64 = 768, and two samples of 6400 with weights of 1
    // give (12800 + 768) >> 7 = 106. It is a product rather than a shift because the sum of the
    // offsets can be negative.
    const int32_t add =
        kLumaOffset * w0 * bOffsetFlag0 + kLumaOffset * w1 * bOffsetFlag1 + ((o0 + o1 + 1) * (1 << log2Wd));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t i = y * srcStride + x;
            dst[y * dstStride + x] = Clip1((w0 * src0[i] + w1 * src1[i] + add) >> (log2Wd + 1));
        }
    }
}

void UnWeightedPred(uint8_t *dst, int32_t dstStride, const int16_t *src, int32_t srcStride, int32_t width,
                    int32_t height, int32_t bOffsetFlag)
{
    // With the flag set, a stored -1792 becomes 6400 again and yields 100.
    const int32_t add = kLumaOffset * bOffsetFlag + 32;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            dst[y * dstStride + x] = Clip1((src[y * srcStride + x] + add) >> 6);
        }
    }
}

void WeightedPredAvg(uint8_t *dst, int32_t dstStride, const int16_t *src0, const int16_t *src1, int32_t srcStride,
                     int32_t width, int32_t height, int32_t bOffsetFlag0, int32_t bOffsetFlag1)
{
    // Each flagged block contributes its own 8192, so add is 64, 8256 or 16448.
    const int32_t add = kLumaOffset * (bOffsetFlag0 + bOffsetFlag1) + 64;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t i = y * srcStride + x;
            dst[y * dstStride + x] = Clip1((src0[i] + src1[i] + add) >> 7);
        }
    }
}

}  // namespace dodada::h265dec
