// Portable intra prediction kernels of the H.265 decoder (8-bit samples):
// the reference sample filter (the [1 2 1] filter and the bilinear strong
// smoothing of 32x32 luma), and the planar, DC and angular predictions with
// their edge filters. Reference arrays hold the corner p[-1][-1] at index 0
// and the 2N samples of the row above (p[x][-1]) or of the column to the
// left (p[-1][y]) at indices 1..2N.
#ifndef DODADA_H265_KERNELS_H265D_INTRA_KERNELS_H
#define DODADA_H265_KERNELS_H265D_INTRA_KERNELS_H

#include <cstdint>

namespace dodada::h265dec {

constexpr int32_t kIntraPlanar = 0;
constexpr int32_t kIntraDc = 1;
constexpr int32_t kIntraHor = 10;
constexpr int32_t kIntraVer = 26;

// Whether the references of a luma block are filtered (never for DC, never
// for 4x4; by the distance from the horizontal and vertical modes).
bool IntraFilterApplies(int32_t mode, int32_t log2Size);
// Filters top and left in place; strong: strong_intra_smoothing_enabled_flag
// (used for 32x32 only, when both arrays are flat enough).
void FilterRefPixel(int32_t log2Size, bool strong, uint8_t *top, uint8_t *left);

// Predicts the N x N block into dst. edgeFilter: the horizontal and vertical
// modes' first-row/column filter; dcFilter: the DC mode's edge filter; both
// only take effect below 32x32 (callers pass 0 for chroma).
void IntraPredict(int32_t mode, int32_t log2Size, const uint8_t *top, const uint8_t *left, bool edgeFilter,
                  bool dcFilter, uint8_t *dst, int32_t stride);

}  // namespace dodada::h265dec

#endif
