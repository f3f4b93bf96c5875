/*
 * Turns the levels of one transform block into a residual and adds it to the prediction already in
 * dst. IQIT leaves early for lossless blocks, dequantises in place, then takes transform skip, a
 * DC shortcut or the full inverse transform.
 */
#include "h265/recon/h265d_iqit.h"

#include "h265/kernels/h265d_transform.h"
#include "h265/syntax/h265d_param_sets.h"

namespace dodada::h265dec {

namespace {

const int16_t *ScalingFactors(const H265D_PPS *pps, int32_t log2Size, int32_t matrixId, int32_t rem)
{
    switch (log2Size) {
    case 2:
        return pps->dequant4x4[matrixId][rem];
    case 3:
        return pps->dequant8x8[matrixId][rem];
    case 4:
        return pps->dequant16x16[matrixId][rem];
    default:
        // For 32x32 there are just two matrices: index 0 for intra luma, and index 1 for any other
        // matrixId, such as 3 for inter luma.
        return pps->dequant32x32[matrixId == 0 ? 0 : 1][rem];
    }
}

}  // namespace

void IQIT(const H265D_DECODER *dec, const H265D_IQIT_PARAM &param, int32_t stride, int16_t *coeffs, uint8_t *dst)
{
    const H265D_PPS *pps = dec->pstCurPPS;
    const H265D_KERNEL_FXN &k = dec->stKernel;
    const int32_t size = 1 << param.iLog2Size;
    if (pps->transquant_bypass_enabled_flag != 0 && param.bTransquantBypass != 0) {
        TransquantBypass(stride, coeffs, dst, size);
        return;
    }
    // The scale doubles every 6 QP steps, so QP 27 splits into a shift of 4 and table row 3. The
    // QP must not be negative, or rem would index before the table.
    const int32_t per = param.iQp / 6;
    const int32_t rem = param.iQp % 6;
    const int32_t count = param.iCoeffNum;
    if (dec->pstCurSPS->scaling_list_enabled_flag != 0) {
        k.apfnIQuantScaling[param.iLog2Size - 2](count, ScalingFactors(pps, param.iLog2Size, param.iMatrixId, rem), per, coeffs);
    } else {
        k.apfnIQuant[param.iLog2Size - 2](count, levelScale[rem] << per, coeffs);
    }
    if (pps->transform_skip_enabled_flag != 0 && param.bTransformSkip != 0) {
        k.pfnITransformSkip(stride, coeffs, dst, size);
        return;
    }
    // Group index: 0 the DST, 1 the 4x4 DCT, log2 size - 1 the larger ones.
    const int32_t log2 = param.iLog2Size;
    const int32_t index = log2 == 2 ? (param.iPredMode == 1 && param.iCompIdx == 0 ? 0 : 1) : log2 - 1;
    // A count of 1 means that only coeffs[0] can be non-zero. The DST is left out because its
    // first basis function is not flat.
    if (index != 0 && count == 1) {
        // Only the DC level (the most frequent case at low rates): a flat
        // residual, no matrix products.
        ITransformDcOnly(stride, coeffs[0], dst, size);
        return;
    }
    k.apfnITransform[index](stride, coeffs, dst, size);
}

}  // namespace dodada::h265dec
