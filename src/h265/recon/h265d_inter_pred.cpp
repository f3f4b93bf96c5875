/*
 * Rebuilds an inter coding unit: InterPred splits it into prediction units, derives and stores the
 * motion of each, writes its predicted samples into the reconstruction planes, and finally adds
 * the residuals of the transform units. Motion is either merged or coded as predictor plus
 * difference, and is stored before the unit is predicted, so that later units can draw on it.
 * Samples then take one of two paths: explicit weighting through 16-bit scratch blocks, or default
 * prediction, which needs scratch only to average two references. Luma and chroma share those
 * scratch blocks, so the luma of a unit must be finished before its chroma starts.
 */
#include "h265/recon/h265d_inter_pred.h"

#include "h265/kernels/h265d_inter_kernels.h"
#include "h265/picture/h265d_frame.h"
#include "h265/recon/h265d_iqit.h"
#include "h265/recon/h265d_mv_pred.h"
#include "h265/syntax/h265d_block_fill.h"
#include "h265/syntax/h265d_cabac_syntax.h"
#include "h265/syntax/h265d_slice_header.h"

namespace dodada::h265dec {

namespace {

// A vector in quarter luma samples. Chroma has half the resolution, so the same number counts
// eighths of a chroma sample: 13 is 3 1/4 luma samples and 1 5/8 chroma samples.
struct Mv {
    int32_t x;
    int32_t y;
};

// Where a prediction unit is written and read.
struct UnitContext {
    H265D_DECODER *dec;
    // Up to four blocks are in use at once, for the chroma of a weighted unit with two references.
    // Their content does not outlive one prediction step.
    int16_t (*buf)[kInterPredBlock];  // the 16-bit scratch blocks
    int32_t x;  // luma position and size
    int32_t y;
    int32_t w;
    int32_t h;
    // The strides serve the reference pictures as well as the current one, so all of them must
    // share one plane layout.
    int32_t lumaStride;
    int32_t chromaStride;
    uint8_t *dst[3];  // the unit's samples in the current picture
};

const H265D_PLANES &RefPlanes(const H265D_DECODER *dec, int32_t listX, int32_t refIdx)
{
    const uint8_t index = RefEntry(dec, listX, refIdx).ucDpbIdx;
    // An index beyond the frame store, such as a negative one stored as a large unsigned byte,
    // falls back to entry 0 and keeps the array access in range.
    return dec->astDpb[index < dec->iDpbSize ? index : 0].stPlanes;
}

// The unit's vector of list X clamped to the extended border.
Mv Clamped(const UnitContext &u, const H265D_MV_INFO &info, int32_t listX)
{
    const H265D_FRAME_PARAM &f = u.dec->stFrame;
    // Only the vector used for reading samples is clamped. The motion in info is left as derived,
    // and that is what the motion map holds for later prediction.
    return {ClipMvZ(info.mv[listX][0], u.x, f.iPicWidth), ClipMvZ(info.mv[listX][1], u.y, f.iPicHeight)};
}

const uint8_t *LumaSource(const UnitContext &u, const H265D_PLANES &ref, Mv mv)
{
    // The shift rounds down, also for negative vectors, and so matches the fraction taken with &
    // 3: -5 gives -2 full samples plus 3/4, which is -1 1/4.
    return ref.apucOrigin[0] + static_cast<intptr_t>(u.y + (mv.y >> 2)) * u.lumaStride + u.x + (mv.x >> 2);
}

const uint8_t *ChromaSource(const UnitContext &u, const H265D_PLANES &ref, int32_t c, Mv mv)
{
    // The position is halved for the subsampled planes and the vector split into eighths: -5 gives
    // -1 full sample plus 3/8, the same -5/8 chroma samples that the luma vector means.
    return ref.apucOrigin[c] + static_cast<intptr_t>(u.y / 2 + (mv.y >> 3)) * u.chromaStride + u.x / 2 + (mv.x >> 3);
}

void LumaMcUnWP(const UnitContext &u, const H265D_PLANES &ref, Mv mv)
{
    // The sixteen kernels are ordered by horizontal, then vertical quarter fraction: vector (5, 2)
    // has fractions 1 and 2 and picks entry 6. The result goes straight into the picture, without
    // a scratch block.
    u.dec->stKernel.apfnLumaUnWp[4 * (mv.x & 3) + (mv.y & 3)](u.dst[0], u.lumaStride, LumaSource(u, ref, mv), u.lumaStride, u.w, u.h);
}

void ChromaMcUnWp(const UnitContext &u, const H265D_PLANES &ref, Mv mv)
{
    const int32_t fx = mv.x & 7;
    const int32_t fy = mv.y & 7;
    for (int32_t c = 1; c < 3; ++c) {
        const uint8_t *src = ChromaSource(u, ref, c, mv);
        const int32_t w = u.w / 2;
        const int32_t h = u.h / 2;
        u.dec->stKernel.apfnChromaUnWp[ChromaKernelIndex(fx, fy)](u.dst[c], u.chromaStride, src, u.chromaStride, w, h, fx, fy);
    }
}

// 16-bit luma prediction; returns the flag of the -8192 offset.
int32_t LumaMc(const UnitContext &u, int16_t *dst, const H265D_PLANES &ref, Mv mv)
{
    u.dec->stKernel.apfnLumaWp[4 * (mv.x & 3) + (mv.y & 3)](dst, kPredStride, LumaSource(u, ref, mv), u.lumaStride, u.w, u.h);
    // The offset is present only when both components are fractional: (5, 3) returns 1, (4, 3)
    // returns 0. The flag must accompany the block to the averaging or weighting kernel, which
    // sees only the samples.
    return (mv.x & 3) != 0 && (mv.y & 3) != 0 ? 1 : 0;
}

void ChromaMc(const UnitContext &u, int16_t *dstCb, int16_t *dstCr, const H265D_PLANES &ref, Mv mv)
{
    const int32_t fx = mv.x & 7;
    const int32_t fy = mv.y & 7;
    int16_t *dst[2] = {dstCb, dstCr};
    for (int32_t c = 1; c < 3; ++c) {
        const uint8_t *src = ChromaSource(u, ref, c, mv);
        const int32_t w = u.w / 2;
        const int32_t h = u.h / 2;
        // Planes 1 and 2 land in the first and second target block. Chroma has no offset flag to
        // return; the weighting calls pass 0 for it.
        u.dec->stKernel.apfnChromaWp[ChromaKernelIndex(fx, fy)](dst[c - 1], kPredStride, src, u.chromaStride, w, h, fx, fy);
    }
}

void Mc_Wp_Avg_Luma_B(const UnitContext &u, const H265D_PLANES &ref0, const H265D_PLANES &ref1, Mv mv0, Mv mv1)
{
    int16_t *first = u.buf[0];
    // Only the list 0 prediction is kept in scratch. The second kernel interpolates list 1 and
    // averages it with that block in one pass; the flag describes the first block, as the
    // fractions of the second are implied by the kernel chosen.
    const int32_t flag = LumaMc(u, first, ref0, mv0);
    u.dec->stKernel.apfnLumaWpAvg[4 * (mv1.x & 3) + (mv1.y & 3)](u.dst[0], u.lumaStride, LumaSource(u, ref1, mv1), u.lumaStride, first,
                                              u.w, u.h, flag);
}

void Mc_Wp_Avg_Chroma_B(const UnitContext &u, const H265D_PLANES &ref0, const H265D_PLANES &ref1, Mv mv0, Mv mv1)
{
    // This overwrites the block that held the first luma prediction, so the luma average must
    // already be in the picture.
    ChromaMc(u, u.buf[0], u.buf[1], ref0, mv0);
    const int32_t fx = mv1.x & 7;
    const int32_t fy = mv1.y & 7;
    for (int32_t c = 1; c < 3; ++c) {
        const uint8_t *src = ChromaSource(u, ref1, c, mv1);
        const int16_t *first = u.buf[c - 1];
        const int32_t w = u.w / 2;
        const int32_t h = u.h / 2;
        u.dec->stKernel.apfnChromaWpAvg[ChromaKernelIndex(fx, fy)](u.dst[c], u.chromaStride, src, u.chromaStride, first, w, h, fx, fy);
    }
}

// Explicit weighting with the slice's weights at the unit's reference
// indices.
void WeightedPrediction(const UnitContext &u, const H265D_MV_INFO &info)
{
    const H265D_SLICE_HEADER &sh = u.dec->stSliceHeader;
    int16_t *const buf[4] = {u.buf[0], u.buf[1], u.buf[2],
                             u.buf[3]};
    const int32_t lumaDenom = sh.luma_log2_weight_denom;
    const int32_t chromaDenom = sh.ChromaLog2WeightDenom;
    if (info.predFlag[0] != 0 && info.predFlag[1] != 0) {
        const H265D_WEIGHTS &w0 = sh.astWeights[0];
        const H265D_WEIGHTS &w1 = sh.astWeights[1];
        // The mask keeps the index within the weight tables, provided kMaxRefIdx is a power of
        // two; an index already in range is unchanged.
        const int32_t r0 = info.refIdx[0] & (kMaxRefIdx - 1);
        const int32_t r1 = info.refIdx[1] & (kMaxRefIdx - 1);
        const Mv mv0 = Clamped(u, info, 0);
        const Mv mv1 = Clamped(u, info, 1);
        const H265D_PLANES &ref0 = RefPlanes(u.dec, 0, info.refIdx[0]);
        const H265D_PLANES &ref1 = RefPlanes(u.dec, 1, info.refIdx[1]);
        const int32_t flag0 = LumaMc(u, buf[0], ref0, mv0);
        const int32_t flag1 = LumaMc(u, buf[1], ref1, mv1);
        // Luma is written out here, before the chroma predictions below reuse blocks 0 and 1.
        u.dec->stKernel.apfnWeightBi[kWpLumaBi](lumaDenom, w0.asLumaWeight[r0], w1.asLumaWeight[r1], w0.asLumaOffset[r0],
                             w1.asLumaOffset[r1], u.dst[0], u.lumaStride, buf[0], buf[1], kPredStride, u.w, u.h, flag0,
                             flag1);
        // List 0 fills blocks 0 and 1, list 1 blocks 2 and 3, each as Cb then Cr. The two
        // predictions of a component are therefore two blocks apart, hence buf[c] and buf[c + 2]
        // below.
        ChromaMc(u, buf[0], buf[1], ref0, mv0);
        ChromaMc(u, buf[2], buf[3], ref1, mv1);
        for (int32_t c = 0; c < 2; ++c) {
            u.dec->stKernel.apfnWeightBi[kWpChromaBi](chromaDenom, w0.asChromaWeight[r0][c], w1.asChromaWeight[r1][c],
                                 w0.asChromaOffset[r0][c], w1.asChromaOffset[r1][c], u.dst[c + 1], u.chromaStride,
                                 buf[c], buf[c + 2], kPredStride, u.w / 2, u.h / 2, 0, 0);
        }
        return;
    }
    // List 1 is taken whenever list 0 is unused. If it is unused too, the function returns and
    // leaves the samples of the unit untouched.
    const int32_t list = info.predFlag[0] != 0 ? 0 : 1;
    if (info.predFlag[list] == 0) {
        return;
    }
    const H265D_WEIGHTS &w = sh.astWeights[list];
    const int32_t r = info.refIdx[list] & (kMaxRefIdx - 1);
    const Mv mv = Clamped(u, info, list);
    const H265D_PLANES &ref = RefPlanes(u.dec, list, info.refIdx[list]);
    const int32_t flag = LumaMc(u, buf[0], ref, mv);
    u.dec->stKernel.apfnWeightUni[kWpLumaUni](lumaDenom, w.asLumaWeight[r], w.asLumaOffset[r], u.dst[0], u.lumaStride, buf[0], kPredStride,
                      u.w, u.h, flag);
    ChromaMc(u, buf[0], buf[1], ref, mv);
    for (int32_t c = 0; c < 2; ++c) {
        u.dec->stKernel.apfnWeightUni[kWpChromaUni](chromaDenom, w.asChromaWeight[r][c], w.asChromaOffset[r][c], u.dst[c + 1], u.chromaStride,
                          buf[c], kPredStride, u.w / 2, u.h / 2, 0);
    }
}

}  // namespace

// Tells whether the explicit weights of the unit amount to none: a weight of 1 << denominator with
// offset 0 gives the same samples as default prediction, for instance 64 with a denominator
// exponent of 6. Only lists the unit uses are checked, so odd weights at other indices do not
// matter, and a unit using no list yields true.
bool DefaultWeights(const H265D_SLICE_HEADER &sh, const H265D_MV_INFO &info)
{
    const int32_t luma = 1 << sh.luma_log2_weight_denom;
    const int32_t chroma = 1 << sh.ChromaLog2WeightDenom;
    for (int32_t list = 0; list < 2; ++list) {
        if (info.predFlag[list] == 0) {
            continue;
        }
        const H265D_WEIGHTS &w = sh.astWeights[list];
        const int32_t r = info.refIdx[list] & (kMaxRefIdx - 1);
        if (w.asLumaWeight[r] != luma || w.asLumaOffset[r] != 0) {
            return false;
        }
        for (int32_t c = 0; c < 2; ++c) {
            if (w.asChromaWeight[r][c] != chroma || w.asChromaOffset[r][c] != 0) {
                return false;
            }
        }
    }
    return true;
}

namespace {

void DefaultPrediction(const UnitContext &u, const H265D_MV_INFO &info)
{
    const bool both = info.predFlag[0] != 0 && info.predFlag[1] != 0;
    // Averaging two equal predictions gives the samples of one alone, so a unit whose two motions
    // are identical is predicted once, from list 0.
    if (!both || IdenticalMv(u.dec, info) != 0) {
        const int32_t list = info.predFlag[0] != 0 ? 0 : 1;
        if (info.predFlag[list] == 0) {
            return;
        }
        const H265D_PLANES &ref = RefPlanes(u.dec, list, info.refIdx[list]);
        const Mv mv = Clamped(u, info, list);
        LumaMcUnWP(u, ref, mv);
        ChromaMcUnWp(u, ref, mv);
        return;
    }
    const H265D_PLANES &ref0 = RefPlanes(u.dec, 0, info.refIdx[0]);
    const H265D_PLANES &ref1 = RefPlanes(u.dec, 1, info.refIdx[1]);
    const Mv mv0 = Clamped(u, info, 0);
    const Mv mv1 = Clamped(u, info, 1);
    // The order matters: both calls use scratch block 0.
    Mc_Wp_Avg_Luma_B(u, ref0, ref1, mv0, mv1);
    Mc_Wp_Avg_Chroma_B(u, ref0, ref1, mv0, mv1);
}

// Coded vectors: predictor plus difference, wrapped into 16 bits; integer
// vectors when the slice asks for them or the reference is the current
// picture.
void AmvpMotion(const H265D_DECODER *dec, const H265D_CTU_INFO &ctu, const H265D_CU_INFO &cu, const H265D_PB &pb,
                const H265D_PU_INFO &pu, H265D_MV_INFO *info)
{
    const H265D_SLICE_HEADER &sh = dec->stSliceHeader;
    const int32_t poc = dec->pstCurPic->iPoc;
    for (int32_t x = 0; x < 2; ++x) {
        // PRED_L1 skips list 0 and PRED_L0 skips list 1; PRED_BI passes for both. A skipped list
        // keeps flag 0 and index -1 from the caller.
        if (pu.inter_pred_idc == (x == 0 ? PRED_L1 : PRED_L0)) {
            continue;
        }
        info->predFlag[x] = 1;
        // GetAmvpList receives the reference index only through info, so it is set first. On
        // return info->mv[x] holds the predictor, to which the difference is added below.
        info->refIdx[x] = static_cast<int8_t>(x == 0 ? pu.ref_idx_l0 : pu.ref_idx_l1);
        GetAmvpList(dec, ctu, cu, pb, info, x, x == 0 ? pu.mvp_l0_flag : pu.mvp_l1_flag);
        const int16_t *mvd = x == 0 ? pu.mvd_l0 : pu.mvd_l1;
        const bool integer = sh.use_integer_mv_flag != 0 || RefEntry(dec, x, info->refIdx[x]).iPoc == poc;
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t mvp = info->mv[x][k];
            // With integer vectors the difference counts full samples, so the predictor is first
            // rounded down to full samples: predictor 7 and difference 2 give (1 + 2) * 4 = 12,
            // where the fractional case gives 9.
            const int32_t v = integer ? ((mvp >> 2) + mvd[k]) * 4 : mvp + mvd[k];
            info->mv[x][k] = MvRange(v);
        }
    }
    const H265D_PPS *pps = dec->pstCurPPS;
    // True when the current picture may serve as a reference while an in-loop filter may change
    // it, so that unfiltered and filtered samples both have to be kept.
    const bool twoVersions = pps->pps_curr_pic_ref_enabled_flag != 0 &&
                             (dec->pstCurSPS->sample_adaptive_offset_enabled_flag != 0 ||
                              pps->pps_deblocking_filter_disabled_flag == 0 ||
                              pps->deblocking_filter_override_enabled_flag != 0);
    auto fractional = [](const int16_t mv[2]) { return (mv[0] & 3) != 0 || (mv[1] & 3) != 0; };
    // In that case an 8x8 unit with two different fractional motions is reduced to list 0. One
    // fractional component makes a vector fractional: (5, 0) with (4, 6) is reduced, (5, 0) with
    // (4, 8) keeps both lists.
    if (twoVersions && pu.inter_pred_idc == PRED_BI && pb.nPbW == 8 && pb.nPbH == 8 && IdenticalMv(dec, *info) == 0 &&
        fractional(info->mv[0]) && fractional(info->mv[1])) {
        info->predFlag[1] = 0;
        info->refIdx[1] = -1;
    }
}

void MergeMotion(const H265D_DECODER *dec, const H265D_CTU_INFO &ctu, const H265D_CU_INFO &cu, const H265D_PB &pb,
                 const H265D_PU_INFO &pu, H265D_MV_INFO *info)
{
    GetMrgMv(dec, ctu, cu, pb, pu.merge_idx, info);
    const int32_t poc = dec->pstCurPic->iPoc;
    const bool integer = dec->stSliceHeader.use_integer_mv_flag != 0;
    for (int32_t x = 0; x < 2; ++x) {
        if (info->predFlag[x] != 0 && (integer || RefEntry(dec, x, info->refIdx[x]).iPoc == poc)) {
            // Clearing the two low bits rounds down to a full sample: 7 becomes 4 and -5 becomes
            // -8. A merged vector has no difference to add, so this is its only adjustment here.
            info->mv[x][0] = static_cast<int16_t>(info->mv[x][0] & ~3);
            info->mv[x][1] = static_cast<int16_t>(info->mv[x][1] & ~3);
        }
    }
}

void PredUnit(H265D_DECODER *dec, H265D_CTU_INFO *record, int16_t (*buf)[kInterPredBlock], const H265D_CU_INFO &cu,
              const H265D_PU_INFO &pu,
              const H265D_PB &pb)
{
    const H265D_CTU_INFO &ctu = *record;
    H265D_MV_INFO info{};
    // Index -1 marks an unused list. The derivation below fills in just the lists that the unit
    // uses.
    info.refIdx[0] = info.refIdx[1] = -1;
    if (pu.merge_flag != 0) {
        MergeMotion(dec, ctu, cu, pb, pu, &info);
    } else {
        AmvpMotion(dec, ctu, cu, pb, pu, &info);
    }
    for (int32_t x = 0; x < 2; ++x) {
        // The frame-store index identifies a picture regardless of the list naming it, which lets
        // the deblocking filter compare the references of two blocks directly.
        info.refPicIdx[x] = static_cast<int8_t>(info.predFlag[x] != 0 ? RefEntry(dec, x, info.refIdx[x]).ucDpbIdx : -1);
    }
    // Stored before the next unit of the coding unit is derived, since that one may take this unit
    // as a neighbour.
    StoreMvInfo(dec, ctu.iCtbY, pb, info);

    const H265D_FRAME_PARAM &f = dec->stFrame;
    const H265D_PLANES &planes = ReconPlanes(dec);
    UnitContext u{dec, buf, pb.xPb, pb.yPb, pb.nPbW, pb.nPbH, f.iLumaStride, f.iChromaStride, {}};
    u.dst[0] = planes.apucOrigin[0] + static_cast<intptr_t>(pb.yPb) * f.iLumaStride + pb.xPb;
    for (int32_t c = 1; c < 3; ++c) {
        u.dst[c] = planes.apucOrigin[c] + static_cast<intptr_t>(pb.yPb / 2) * f.iChromaStride + pb.xPb / 2;
    }
    const H265D_PPS *pps = dec->pstCurPPS;
    const int32_t type = dec->stSliceHeader.slice_type;
    // The slice type selects the flag, not the number of references: a unit with a single
    // reference in a B slice still follows weighted_bipred_flag.
    const bool weighted = (type == SLICE_P && pps->weighted_pred_flag != 0) ||
                          (type == SLICE_B && pps->weighted_bipred_flag != 0);
    if (weighted && !DefaultWeights(dec->stSliceHeader, info)) {
        WeightedPrediction(u, info);
    } else {
        DefaultPrediction(u, info);
    }
}

// Hands one transform block to IQIT, which adds its residual to the prediction already in the
// plane. The position is in samples of the component itself, so chroma callers halve it first.
void AddResidual(const H265D_DECODER *dec, const H265D_CU_INFO &cu, const H265D_TU_INFO &tu, int32_t cIdx,
                 int32_t log2, int16_t *coeffs, int32_t x, int32_t y)
{
    const int32_t stride = cIdx == 0 ? dec->stFrame.iLumaStride : dec->stFrame.iChromaStride;
    H265D_IQIT_PARAM param{};
    param.bTransquantBypass = cu.cu_transquant_bypass_flag;
    param.bTransformSkip = tu.aucTransformSkip[cIdx];
    param.iPredMode = 0;
    // The component index skips 1: luma is 0, Cb 2 and Cr 3.
    param.iCompIdx = cIdx == 0 ? 0 : cIdx + 1;
    param.iQp = cIdx == 0 ? cu.iQpY : (cIdx == 1 ? cu.iQpCb : cu.iQpCr);
    param.iLog2Size = log2;
    // Inter blocks use scaling matrices 3 to 5 for Y, Cb and Cr; 0 to 2 belong to intra blocks.
    param.iMatrixId = 3 + cIdx;
    param.iCoeffNum = tu.aiNonZeroEnd[cIdx];
    uint8_t *plane = ReconPlanes(dec).apucOrigin[cIdx];
    IQIT(dec, param, stride, coeffs, plane + static_cast<intptr_t>(y) * stride + x);
}

// The residuals of the CU's transform units on top of the prediction.
void CalResAndGetCuRec(H265D_DECODER *dec, H265D_CTU_INFO *ctu, const H265D_CU_INFO &cu, int32_t firstTu)
{
    int16_t *coeffs = ctu->asCoeff;
    uint8_t *cbfMap = dec->stWork.pucCbfMap;
    const int32_t width4 = dec->stFrame.iPicWidthIn4x4;
    for (int32_t k = 0; k < cu.iTuCount; ++k) {
        const H265D_TU_INFO &tu = ctu->astTu[firstTu + k];
        const int32_t log2 = tu.log2TrafoSize;
        const int32_t n = 1 << log2;
        if (tu.cbf_luma != 0) {
            // The map has one entry per 4x4 block: a 16x16 transform block at (32, 16) sets 4x4
            // entries from column 8, row 4. A block without luma coefficients writes nothing and
            // leaves its entries as they were.
            FillMapBlock(cbfMap + (tu.y0 >> 2) * width4 + (tu.x0 >> 2), width4, n / 4, n / 4, 1);
            AddResidual(dec, cu, tu, 0, log2, coeffs + tu.iCoeffOffset, tu.x0, tu.y0);
        }
        const H265D_TU_INFO *chroma = &tu;
        int32_t chromaLog2 = log2 - 1;
        // A 4x4 luma block would leave 2x2 chroma, so four of them share one 4x4 block per chroma
        // plane. It is handled at the fourth, the one with bit 2 set in both coordinates: (12, 12)
        // in the group starting at (8, 8).
        if (log2 == 2) {
            if ((tu.x0 & 4) == 0 || (tu.y0 & 4) == 0) {
                continue;  // chroma of four 4x4 blocks follows the fourth
            }
            // Steps back to the first block of the group, which requires the four records to be
            // consecutive. Position, coefficient offset and transform parameters come from that
            // record, while the chroma cbf flags below are read from the fourth.
            chroma = &tu - 3;
            chromaLog2 = 2;
        }
        const uint8_t cbf[2] = {tu.cbf_cb, tu.cbf_cr};
        for (int32_t c = 1; c < 3; ++c) {
            if (cbf[c - 1] != 0) {
                // Coefficients lie as luma, then Cb, then Cr. A chroma block has a quarter of the
                // luma samples, so its offset is a quarter of the luma one: 256 becomes 64 within
                // the Cb or Cr area.
                int16_t *area = coeffs + kCtuLumaCoeffs + (c - 1) * kCtuChromaCoeffs + chroma->iCoeffOffset / 4;
                AddResidual(dec, cu, *chroma, c, chromaLog2, area, chroma->x0 / 2, chroma->y0 / 2);
            }
        }
    }
}

}  // namespace

// Writes x, y, width and height of each prediction unit in luma samples and returns their count.
// Rows past the count are not touched. The order of the rows is the partition index, which also
// selects the matching entry of cu.astPu.
int32_t PredictionUnits(const H265D_CU_INFO &cu, int32_t units[4][4])
{
    const int32_t x0 = cu.x0;
    const int32_t y0 = cu.y0;
    const int32_t s = 1 << cu.log2CbSize;
    const int32_t h = s / 2;
    const int32_t q = s / 4;
    auto set = [&](int32_t i, int32_t x, int32_t y, int32_t w, int32_t hh) {
        units[i][0] = x;
        units[i][1] = y;
        units[i][2] = w;
        units[i][3] = hh;
    };
    // A skipped unit is one undivided block, whatever PartMode holds.
    switch (cu.CuPredMode == MODE_SKIP ? PART_2Nx2N : cu.PartMode) {
    case PART_2NxN:
        set(0, x0, y0, s, h);
        set(1, x0, y0 + h, s, h);
        return 2;
    case PART_Nx2N:
        set(0, x0, y0, h, s);
        set(1, x0 + h, y0, h, s);
        return 2;
    case PART_NxN:
        set(0, x0, y0, h, h);
        set(1, x0 + h, y0, h, h);
        set(2, x0, y0 + h, h, h);
        set(3, x0 + h, y0 + h, h, h);
        return 4;
    // The asymmetric modes split at a quarter: a 32x32 unit at (64, 0) gives 32x8 at (64, 0) and
    // 32x24 at (64, 8).
    case PART_2NxnU:
        set(0, x0, y0, s, q);
        set(1, x0, y0 + q, s, 3 * q);
        return 2;
    case PART_2NxnD:
        set(0, x0, y0, s, 3 * q);
        set(1, x0, y0 + 3 * q, s, q);
        return 2;
    case PART_nLx2N:
        set(0, x0, y0, q, s);
        set(1, x0 + q, y0, 3 * q, s);
        return 2;
    case PART_nRx2N:
        set(0, x0, y0, 3 * q, s);
        set(1, x0 + 3 * q, y0, q, s);
        return 2;
    default:
        set(0, x0, y0, s, s);
        return 1;
    }
}

void InterPred(H265D_DECODER *dec, H265D_CTU_INFO *ctu, int16_t (*buf)[kInterPredBlock], const H265D_CU_INFO &cu,
               int32_t firstTu)
{
    int32_t units[4][4] = {};
    const int32_t count = PredictionUnits(cu, units);
    // All units are predicted before any residual is added, because a transform block may extend
    // over the border between two prediction units.
    for (int32_t i = 0; i < count; ++i) {
        const H265D_PB pb{units[i][0], units[i][1], units[i][2], units[i][3], i};
        PredUnit(dec, ctu, buf, cu, cu.astPu[i], pb);
    }
    // A skipped unit carries no residual, so its prediction is already the reconstruction.
    if (cu.CuPredMode != MODE_SKIP) {
        CalResAndGetCuRec(dec, ctu, cu, firstTu);
    }
}

}  // namespace dodada::h265dec
