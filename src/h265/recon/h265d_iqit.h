// The residual of one transform block added to the prediction standing in
// the picture: bypass, dequantisation (flat or by the scaling-list factors
// of the picture parameter set), then transform skip or the inverse
// transform of the block's kind (DST for 4x4 intra luma).
#ifndef DODADA_H265_RECON_H265D_IQIT_H
#define DODADA_H265_RECON_H265D_IQIT_H

#include <cstdint>

#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

struct H265D_IQIT_PARAM {
    int32_t bTransquantBypass;
    uint32_t bTransformSkip;
    int32_t iPredMode;  // 1: intra
    int32_t iCompIdx;   // 0 luma, 2 Cb, 3 Cr
    int32_t iQp;
    int32_t iLog2Size;
    int32_t iMatrixId;  // 0..2 intra Y, Cb, Cr; 3..5 inter
    int32_t iCoeffNum;  // levels in raster order up to the last non-zero one
};

// The coefficients are overwritten.
void IQIT(const H265D_DECODER *dec, const H265D_IQIT_PARAM &param, int32_t stride, int16_t *coeffs, uint8_t *dst);

}  // namespace dodada::h265dec

#endif
