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
        return pps->dequant32x32[matrixId == 0 ? 0 : 1][rem];
    }
}

}  // namespace

void IQIT(const H265D_DECODER *dec, const H265D_IQIT_PARAM &param, int32_t stride, int16_t *coeffs, uint8_t *dst)
{
    const H265D_PPS *pps = dec->pstCurPPS;
    const int32_t size = 1 << param.iLog2Size;
    if (pps->transquant_bypass_enabled_flag != 0 && param.bTransquantBypass != 0) {
        TransquantBypass(stride, coeffs, dst, size);
        return;
    }
    const int32_t per = param.iQp / 6;
    const int32_t rem = param.iQp % 6;
    const int32_t count = param.iCoeffNum;
    if (dec->pstCurSPS->scaling_list_enabled_flag != 0) {
        static void (*const kScaled[4])(int32_t, const int16_t *, int32_t, int16_t *) = {
            IQuant4x4_Scaling, IQuant8x8_Scaling, IQuant16x16_Scaling, IQuant32x32_Scaling};
        kScaled[param.iLog2Size - 2](count, ScalingFactors(pps, param.iLog2Size, param.iMatrixId, rem), per, coeffs);
    } else {
        static void (*const kFlat[4])(int32_t, int32_t, int16_t *) = {IQuant4x4, IQuant8x8, IQuant16x16,
                                                                       IQuant32x32};
        kFlat[param.iLog2Size - 2](count, g_aiLevelScale[rem] << per, coeffs);
    }
    if (pps->transform_skip_enabled_flag != 0 && param.bTransformSkip != 0) {
        ITransformSkip(stride, coeffs, dst, size);
        return;
    }
    switch (param.iLog2Size) {
    case 2:
        if (param.iPredMode == 1 && param.iCompIdx == 0) {
            ITransform4x4Luma(stride, coeffs, dst);
        } else {
            ITransform4x4(stride, coeffs, dst);
        }
        break;
    case 3:
        ITransform8x8(stride, coeffs, dst);
        break;
    case 4:
        ITransform16x16(stride, coeffs, dst, 16);
        break;
    default:
        ITransform32x32(stride, coeffs, dst, 32);
        break;
    }
}

}  // namespace dodada::h265dec
