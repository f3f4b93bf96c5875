// residual_coding of the H.265 slice data: the coefficient levels of one
// transform block read over the CABAC engine (transform_skip_flag, last
// position, coded sub-blocks, significance, greater-1/2 flags, signs with
// sign hiding, remaining levels with the Rice parameter), written in raster
// order with a row length of the block size.
#ifndef DODADA_H265_SYNTAX_H265D_RESIDUAL_H
#define DODADA_H265_SYNTAX_H265D_RESIDUAL_H

#include <cstdint>

#include "dodada/vl265_decoder.h"
#include "h265/syntax/h265d_cabac_engine.h"

namespace dodada::h265dec {

struct H265D_RESIDUAL_PARAMS {
    int32_t signDataHiding;         // sign_data_hiding_enabled_flag
    int32_t transformSkipEnabled;   // transform_skip_enabled_flag
    int32_t log2MaxTransformSkipSize;
};

struct H265D_RESIDUAL_OUT {
    int32_t transformSkip;
    int32_t nonZeroEnd;  // 1 + the largest raster index of a non-zero level
};

// Up-right diagonal (0), horizontal (1) and vertical (2) scans of 4x4
// positions and of sub-block positions (log2 of the grid 0..3), as x, y.
const uint8_t (*ScanOrder(int32_t log2Size, int32_t scanIdx))[2];

// coeff_abs_level_remaining: a unary prefix of at most 32 ones, then the
// suffix by the Rice parameter (also the binarisation of the palette's
// num_palette_indices_minus1).
uint64_t decode_coeff_abs_level_remaining(H265D_CABAC *c, int32_t rice);

// 0, or kH265BadSliceData (logged) for a last prefix of 10 or more or a
// level outside signed 16 bits.
uint32_t residual_coding(H265D_CABAC *c, const H265D_RESIDUAL_PARAMS &params, int32_t log2TrafoSize,
                         int32_t transquantBypass, int32_t cIdx, int32_t scanIdx, int16_t *coeffs,
                         H265D_RESIDUAL_OUT *out, void *pUserData, IVL265D_LogFxn logFxn);

}  // namespace dodada::h265dec

#endif
