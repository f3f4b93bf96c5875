/*
 * Rebuilds the intra and PCM coding units of a CTU directly in the current picture. IntraPred
 * walks the CU's transform blocks in parse order; for each one IntraPredTu gathers the
 * neighbouring samples, smooths them where the mode asks for it and predicts, then AddResidual
 * hands the levels to IQIT. Later blocks read the finished samples of earlier ones, so a block's
 * residual must be added before the next block is predicted. Chroma blocks are passed by luma
 * position and halved for the planes.
 */
#include "h265/recon/h265d_intra_pred.h"

#include "h265/kernels/h265d_intra_kernels.h"
#include "h265/picture/h265d_frame.h"
#include "h265/recon/h265d_iqit.h"
#include "h265/syntax/h265d_block_fill.h"
#include "h265/syntax/h265d_coding_tree.h"
#include "h265/syntax/h265d_zscan.h"
#include "support/securec.h"

namespace dodada::h265dec {

namespace {

// Marks a block that is not intra in the intra mode map. Whatever fills the map has to use the
// same value, or constrained prediction picks wrong neighbours.
constexpr uint8_t kNotIntra = 255;

struct BlockContext {
    const H265D_DECODER *dec;
    const H265D_CTU_INFO *ctu;
    int32_t curX;  // luma position of the block being predicted
    int32_t curY;
    bool constrained;
};

// Whether the luma sample (x, y) was reconstructed before the block and may
// be used for its prediction.
bool Available(const BlockContext &b, int32_t x, int32_t y)
{
    const H265D_DECODER *dec = b.dec;
    const H265D_CTU_INFO &ctu = *b.ctu;
    if (x < 0 || y < 0 || x >= dec->stFrame.iPicWidth || y >= dec->stFrame.iPicHeight) {
        return false;
    }
    // Offsets from the current CTB in whole CTBs. Only the CTB itself, the one to its left and the
    // three above can qualify; anything to the right or below leaves ok false, since it is decoded
    // later.
    const int32_t dx = (x >> ctu.CtbLog2SizeY) - ctu.iCtbX;
    const int32_t dy = (y >> ctu.CtbLog2SizeY) - ctu.iCtbY;
    bool ok = false;
    if (dy == 0 && dx == 0) {
        ok = CalMinTbAddrInCtb(dec, x, y) < CalMinTbAddrInCtb(dec, b.curX, b.curY);  // decoded before the block
    } else if (dy == 0) {
        ok = dx == -1 && ctu.bLeftAvail != 0;
    } else if (dy == -1) {
        ok = (dx == 0 && ctu.bAboveAvail != 0) || (dx == -1 && ctu.bAboveLeftAvail != 0) ||
             (dx == 1 && ctu.bAboveRightAvail != 0);
    }
    // Under constrained intra prediction a decoded neighbour still counts as missing when its
    // block is not intra. The map has one entry per 4x4 luma block.
    if (ok && b.constrained) {
        ok = dec->stWork.pucIntraModeMap[(y >> 2) * dec->stFrame.iPicWidthIn4x4 + (x >> 2)] != kNotIntra;
    }
    return ok;
}

// Builds the references of the N x N block at plane position (xP, yP) of
// component cIdx into top and left (corner at index 0 of each).
// aboveLine: for a block on the CTB's top row, the line buffer of the CTB
// row above (entry x + 1 holds sample x), else null and the row above comes
// from the plane.
void BuildReferences(const BlockContext &b, int32_t cIdx, int32_t xP, int32_t yP, int32_t log2, const uint8_t *plane,
                     int32_t stride, const uint8_t *aboveLine, uint8_t *top, uint8_t *left)
{
    // The extra 1 makes above[x] mean sample x in both cases, so above[xP - 1] is the corner; for
    // x = -1 that is entry 0 of the line buffer.
    const uint8_t *above = aboveLine != nullptr ? aboveLine + 1 : plane + (yP - 1) * stride;
    const int32_t n = 1 << log2;
    const int32_t shift = cIdx == 0 ? 0 : 1;
    // Availability is tested once per 4 luma samples of an edge, which are 2 samples in chroma;
    // all samples of the unit share the answer.
    const int32_t unit = 4 >> shift;
    // Linear order of the substitution: p[-1][2N-1] up to p[-1][-1], then
    // p[0][-1] to p[2N-1][-1].
    uint8_t line[4 * 64 + 1];
    bool avail[4 * 64 + 1];
    const int32_t total = 4 * n + 1;
    bool any = false;
    for (int32_t k = 0; k < 2 * n; k += unit) {
        // The left column is walked from the bottom up. For a 4x4 luma block at yP = 8, k = 0
        // gives y = 12, and the inner loop then reads rows 15 down to 12.
        const int32_t y = yP + 2 * n - 1 - k - (unit - 1);  // top row of the unit holding p[-1][2N-1-k]
        const bool a = Available(b, (xP - 1) << shift, y << shift);
        for (int32_t i = 0; i < unit; ++i) {
            const int32_t idx = k + i;
            const int32_t sy = yP + 2 * n - 1 - idx;
            avail[idx] = a;
            if (a) {
                line[idx] = plane[sy * stride + xP - 1];
            }
        }
        any = any || a;
    }
    {
        const bool a = Available(b, (xP - 1) << shift, (yP - 1) << shift);
        avail[2 * n] = a;
        if (a) {
            line[2 * n] = above[xP - 1];
        }
        any = any || a;
    }
    for (int32_t k = 0; k < 2 * n; k += unit) {
        const bool a = Available(b, (xP + k) << shift, (yP - 1) << shift);
        for (int32_t i = 0; i < unit; ++i) {
            avail[2 * n + 1 + k + i] = a;
            if (a) {
                line[2 * n + 1 + k + i] = above[xP + k + i];
            }
        }
        any = any || a;
    }
    if (!any) {
        (void)memset_s(line, sizeof(line), 128, static_cast<size_t>(total));
    } else {
        // The pass below copies from the previous entry, so entry 0 needs a value first: the
        // nearest available one further along. With N = 4 and nothing available on the left,
        // line[0] takes the corner, line[8], if that is available, and entries 1 to 7 repeat it.
        if (!avail[0]) {
            for (int32_t i = 1; i < total; ++i) {
                if (avail[i]) {
                    line[0] = line[i];
                    break;
                }
            }
        }
        for (int32_t i = 1; i < total; ++i) {
            if (!avail[i]) {
                line[i] = line[i - 1];
            }
        }
    }
    // Splits the line at the corner, which both arrays need at index 0. The left half is reversed:
    // left[1] is the sample beside the block's first row, top[1] the one above its first column.
    top[0] = line[2 * n];
    left[0] = line[2 * n];
    for (int32_t k = 0; k < 2 * n; ++k) {
        left[1 + k] = line[2 * n - 1 - k];
        top[1 + k] = line[2 * n + 1 + k];
    }
}

// The group of an intra mode.
const IntraPredFxn *IntraFxnOf(const H265D_KERNEL_FXN &k, int32_t mode)
{
    // The modes with their own case have dedicated kernels; the remaining angles share
    // apfnAngular, which gets the mode as an argument. The result is a table with one kernel per
    // block size, indexed by log2 size minus 2.
    switch (mode) {
    case kIntraPlanar:
        return k.apfnPlanar;
    case kIntraDc:
        return k.apfnDc;
    case 2:
        return k.apfnAngle2;
    case kIntraHor:
        return k.apfnHor;
    case 18:
        return k.apfnAngle18;
    case kIntraVer:
        return k.apfnVer;
    case 34:
        return k.apfnAngle34;
    default:
        return k.apfnAngular;
    }
}

struct CuContext {
    const H265D_DECODER *dec;
    H265D_CTU_INFO *ctu;
    const H265D_CU_INFO *cu;
    uint8_t *planes[3];
    int32_t strides[3];
};

// Predicts one block of one component into the picture. (xL, yL) is a luma position even for
// chroma, because the availability tests work in luma units. The references are copied into top
// and left first, so writing dst cannot disturb them.
void IntraPredTu(const CuContext &c, int32_t cIdx, int32_t xL, int32_t yL, int32_t log2, int32_t mode)
{
    const H265D_DECODER *dec = c.dec;
    const H265D_SPS *sps = dec->pstCurSPS;
    BlockContext b{dec, c.ctu, xL, yL, dec->pstCurPPS->constrained_intra_pred_flag != 0};
    const int32_t shift = cIdx == 0 ? 0 : 1;
    const int32_t xP = xL >> shift;
    const int32_t yP = yL >> shift;
    const int32_t stride = c.strides[cIdx];
    uint8_t *dst = c.planes[cIdx] + yP * stride + xP;
    uint8_t top[2 * 32 + 1];
    uint8_t left[2 * 32 + 1];
    const H265D_CTU_INFO &ctu = *c.ctu;
    const uint8_t *aboveLine = nullptr;
    // Only blocks touching the top edge of a CTB below the first row take the row above from the
    // line buffer, which keeps it unfiltered. Blocks further down read it from the plane.
    if (yL == ctu.y && ctu.iCtbY > 0) {
        aboveLine = LineBuffer(dec, cIdx, ctu.iCtbY - 1);
    }
    BuildReferences(b, cIdx, xP, yP, log2, c.planes[cIdx], stride, aboveLine, top, left);
    // The filter table starts at 8x8, so IntraFilterApplies must turn down 4x4 blocks, for which
    // the index would be -1.
    if (cIdx == 0 && sps->intra_smoothing_disabled_flag == 0 && IntraFilterApplies(mode, log2)) {
        dec->stKernel.apfnFilterRef[log2 - 3](sps->strong_intra_smoothing_enabled_flag != 0, top, left);
    }
    const bool boundary = sps->intra_boundary_filtering_disabled_flag == 0;
    // Lossless CUs with implicit RDPCM clear the first of the two edge-filter arguments but not
    // the second. Both are false for chroma.
    const bool rdpcmBypass = sps->implicit_rdpcm_enabled_flag != 0 && c.cu->cu_transquant_bypass_flag != 0;
    IntraFxnOf(dec->stKernel, mode)[log2 - 2](mode, top, left, cIdx == 0 && boundary && !rdpcmBypass,
                                              cIdx == 0 && boundary, dst, stride);
}

void AddResidual(const CuContext &c, int32_t cIdx, int32_t xL, int32_t yL, int32_t log2, const H265D_TU_INFO &tu,
                 int16_t *coeffs)
{
    const int32_t shift = cIdx == 0 ? 0 : 1;
    const int32_t stride = c.strides[cIdx];
    H265D_IQIT_PARAM param{};
    param.bTransquantBypass = c.cu->cu_transquant_bypass_flag;
    param.bTransformSkip = tu.aucTransformSkip[cIdx];
    // Intra mode together with component 0 is what makes IQIT choose the DST for 4x4 luma. The
    // component index skips 1, so Cb is 2 and Cr is 3, while the matrix index stays 0 to 2.
    param.iPredMode = 1;
    param.iCompIdx = cIdx == 0 ? 0 : cIdx + 1;
    param.iQp = cIdx == 0 ? c.cu->iQpY : (cIdx == 1 ? c.cu->iQpCb : c.cu->iQpCr);
    param.iLog2Size = log2;
    param.iMatrixId = cIdx;
    param.iCoeffNum = tu.aiNonZeroEnd[cIdx];
    IQIT(c.dec, param, stride, coeffs, c.planes[cIdx] + (yL >> shift) * stride + (xL >> shift));
}

void CopyPcm(const CuContext &c, int32_t coeffOffset)
{
    const H265D_CU_INFO &cu = *c.cu;
    const int16_t *coeffs = c.ctu->asCoeff;
    for (int32_t cIdx = 0; cIdx < 3; ++cIdx) {
        const int32_t shift = cIdx == 0 ? 0 : 1;
        // Each chroma area has a quarter of the luma samples, so a luma offset of 64 becomes 16
        // within the Cb or Cr area.
        const int16_t *src = cIdx == 0 ? coeffs + coeffOffset
                                       : coeffs + kCtuLumaCoeffs + (cIdx - 1) * kCtuChromaCoeffs + coeffOffset / 4;
        uint8_t *dst = c.planes[cIdx] + (cu.y0 >> shift) * c.strides[cIdx] + (cu.x0 >> shift);
        c.dec->stKernel.apfnPcm[cu.log2CbSize - shift - 2](src, dst, c.strides[cIdx]);
    }
}

}  // namespace

uint8_t *LineBuffer(const H265D_DECODER *dec, int32_t cIdx, int32_t ctbRow)
{
    const H265D_WORK_ARRAYS &w = dec->stWork;
    if (cIdx == 0) {
        // Each row has one entry more than its samples, for x = -1. With iMaxWidth 1920 the pitch
        // is 2177 for luma and 1089 for chroma.
        return w.pLineY + static_cast<intptr_t>(ctbRow) * (dec->iMaxWidth + 257);
    }
    const intptr_t pitch = (dec->iMaxWidth + 256) / 2 + 1;
    return (cIdx == 1 ? w.pLineCb : w.pLineCr) + ctbRow * pitch;
}

int32_t CalMinTbAddr(const H265D_DECODER *dec, int32_t x, int32_t y)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    const int32_t ctbLog2 = sps->CtbLog2SizeY;
    const int32_t minTb = sps->Log2MinTrafoSize;
    const int32_t n = ctbLog2 - minTb;
    const int32_t rs = (y >> ctbLog2) * sps->PicWidthInCtbsY + (x >> ctbLog2);
    const int32_t mask = (1 << ctbLog2) - 1;
    const auto z = static_cast<int32_t>(
        ZScanInterleave(static_cast<uint32_t>((x & mask) >> minTb), static_cast<uint32_t>((y & mask) >> minTb)));
    // The CTB's address in tile scan forms the high bits, the z-order inside the CTB the low 2n
    // bits. With 64x64 CTBs and 4x4 minimum blocks n is 4, so each CTB spans 256 addresses.
    return (dec->pstCurPPS->CtbAddrRsToTs[rs] << (2 * n)) + z;
}

void IntraPred(const H265D_DECODER *dec, H265D_CTU_INFO *ctu, const H265D_CU_INFO &cu, int32_t firstTu,
               int32_t coeffOffset)
{
    CuContext c{dec, ctu, &cu, {}, {}};
    const H265D_PLANES &planes = ReconPlanes(dec);
    for (int32_t i = 0; i < 3; ++i) {
        c.planes[i] = planes.apucOrigin[i];
        c.strides[i] = i == 0 ? dec->stFrame.iLumaStride : dec->stFrame.iChromaStride;
    }
    // PCM samples replace prediction and residual altogether, so no transform unit is visited.
    // Only this path uses coeffOffset; the others take the offset from each TU record.
    if (cu.pcm_flag != 0) {
        CopyPcm(c, coeffOffset);
        return;
    }
    int16_t *coeffs = ctu->asCoeff;
    uint8_t *cbfMap = dec->stWork.pucCbfMap;
    const int32_t width4 = dec->stFrame.iPicWidthIn4x4;
    for (int32_t k = 0; k < cu.iTuCount; ++k) {
        const H265D_TU_INFO &tu = ctu->astTu[firstTu + k];
        const int32_t log2 = tu.log2TrafoSize;
        const int32_t n = 1 << log2;
        IntraPredTu(c, 0, tu.x0, tu.y0, log2, CuLumaModeAt(cu, tu.x0, tu.y0));
        if (tu.cbf_luma != 0) {
            // Flags every 4x4 entry under a luma block with levels. Blocks without levels leave
            // their entries as they were.
            FillMapBlock(cbfMap + (tu.y0 >> 2) * width4 + (tu.x0 >> 2), width4, n / 4, n / 4, 1);
            AddResidual(c, 0, tu.x0, tu.y0, log2, tu, coeffs + tu.iCoeffOffset);
        }
        const H265D_TU_INFO *chroma = &tu;
        int32_t chromaLog2 = log2 - 1;
        if (log2 == 2) {
            if ((tu.x0 & 4) == 0 || (tu.y0 & 4) == 0) {
                continue;  // chroma of four 4x4 blocks follows the fourth
            }
            // Four 4x4 luma blocks share one 4x4 chroma block per component, placed at the first
            // of them. For luma blocks at (8,8), (12,8), (8,12) and (12,12), chroma is predicted
            // after the last, at luma position (8,8), which is chroma (4,4).
            chroma = &tu - 3;
            chromaLog2 = 2;
        }
        for (int32_t cIdx = 1; cIdx < 3; ++cIdx) {
            IntraPredTu(c, cIdx, chroma->x0, chroma->y0, chromaLog2, cu.iChromaMode);
            const uint8_t cbf = cIdx == 1 ? tu.cbf_cb : tu.cbf_cr;
            if (cbf != 0) {
                int16_t *area = coeffs + kCtuLumaCoeffs + (cIdx - 1) * kCtuChromaCoeffs + chroma->iCoeffOffset / 4;
                AddResidual(c, cIdx, chroma->x0, chroma->y0, chromaLog2, *chroma, area);
            }
        }
    }
}

}  // namespace dodada::h265dec
