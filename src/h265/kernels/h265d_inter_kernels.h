// Portable inter prediction kernels of the H.265 decoder for 8-bit samples:
// luma 8-tap and chroma 4-tap fractional interpolation in three roles (UnWP:
// final samples of default uni-prediction; WP: 16-bit intermediate samples;
// WpAvg: the second block of a default bi-prediction averaged with a 16-bit
// first one), and the default and explicit weighting of 16-bit samples.
//
// A luma WP result at a position with both fractions non-zero carries an
// offset of -8192 so that it fits in signed 16 bits; consumers are told by
// their bOffsetFlag argument. Chroma results never carry it. First
// predictions handed to WpAvg kernels have a row stride of 64.
#ifndef DODADA_H265_KERNELS_H265D_INTER_KERNELS_H
#define DODADA_H265_KERNELS_H265D_INTER_KERNELS_H

#include <cstdint>

namespace dodada::h265dec {

constexpr int32_t kPredStride = 64;  // row stride of 16-bit first predictions

extern const int8_t acLuma_filter[4][8];
extern const int32_t aiChromaFilter[8][4];  // fractions 1..7 (row 0 unused)

using LumaUnWpFxn = void (*)(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                             int32_t height);
using LumaWpFxn = void (*)(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                           int32_t height);
using LumaWpAvgFxn = void (*)(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                              const int16_t *first, int32_t width, int32_t height, int32_t bOffsetFlag);

// The luma kernels by [xFrac][yFrac] (QuarterPelUnWP_xy and so on).
extern const LumaUnWpFxn apfnQuarterPelUnWP[4][4];
extern const LumaWpFxn apfnQuarterPelWP[4][4];
extern const LumaWpAvgFxn apfnQuarterPelWpAvg[4][4];

#define H265D_DECLARE_LUMA(xy)                                                                                       \
    void QuarterPelUnWP_##xy(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width, \
                             int32_t height);                                                                        \
    void QuarterPelWP_##xy(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,   \
                           int32_t height);                                                                          \
    void QuarterPelWpAvg_##xy(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,               \
                              const int16_t *first, int32_t width, int32_t height, int32_t bOffsetFlag);
H265D_DECLARE_LUMA(00)
H265D_DECLARE_LUMA(01)
H265D_DECLARE_LUMA(02)
H265D_DECLARE_LUMA(03)
H265D_DECLARE_LUMA(10)
H265D_DECLARE_LUMA(11)
H265D_DECLARE_LUMA(12)
H265D_DECLARE_LUMA(13)
H265D_DECLARE_LUMA(20)
H265D_DECLARE_LUMA(21)
H265D_DECLARE_LUMA(22)
H265D_DECLARE_LUMA(23)
H265D_DECLARE_LUMA(30)
H265D_DECLARE_LUMA(31)
H265D_DECLARE_LUMA(32)
H265D_DECLARE_LUMA(33)
#undef H265D_DECLARE_LUMA

// Chroma, by which fractions are non-zero; the fractions (1..7) follow.
void EighthPelUnWP_00(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                      int32_t height);
void EighthPelUnWP_x0(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                      int32_t height, int32_t xFrac);
void EighthPelUnWP_0y(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                      int32_t height, int32_t yFrac);
void EighthPelUnWP_xy(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                      int32_t height, int32_t xFrac, int32_t yFrac);
void EighthPelWP_00(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                    int32_t height);
void EighthPelWP_x0(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                    int32_t height, int32_t xFrac);
void EighthPelWP_0y(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                    int32_t height, int32_t yFrac);
void EighthPelWP_xy(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                    int32_t height, int32_t xFrac, int32_t yFrac);
void EighthPelWpAvg_00(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, const int16_t *first,
                       int32_t width, int32_t height);
void EighthPelWpAvg_x0(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, const int16_t *first,
                       int32_t width, int32_t height, int32_t xFrac);
void EighthPelWpAvg_0y(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, const int16_t *first,
                       int32_t width, int32_t height, int32_t yFrac);
void EighthPelWpAvg_xy(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, const int16_t *first,
                       int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);

// Explicit weighting (log2 weight denominator 0..7) of one or two 16-bit
// predictions, and default weighting of 16-bit predictions.
void CoeffWeightedPred(int32_t log2Denom, int32_t w, int32_t o, uint8_t *dst, int32_t dstStride, const int16_t *src,
                       int32_t srcStride, int32_t width, int32_t height, int32_t bOffsetFlag);
void CoeffWeightedPredAvg(int32_t log2Denom, int32_t w0, int32_t w1, int32_t o0, int32_t o1, uint8_t *dst,
                          int32_t dstStride, const int16_t *src0, const int16_t *src1, int32_t srcStride,
                          int32_t width, int32_t height, int32_t bOffsetFlag0, int32_t bOffsetFlag1);
void UnWeightedPred(uint8_t *dst, int32_t dstStride, const int16_t *src, int32_t srcStride, int32_t width,
                    int32_t height, int32_t bOffsetFlag);
void WeightedPredAvg(uint8_t *dst, int32_t dstStride, const int16_t *src0, const int16_t *src1, int32_t srcStride,
                     int32_t width, int32_t height, int32_t bOffsetFlag0, int32_t bOffsetFlag1);

}  // namespace dodada::h265dec

#endif
