/*
 * Turns the CABAC bins of one coding tree unit into CU, PU and TU records plus coefficients, and
 * keeps the picture-wide maps that later blocks read as neighbour data. UpdateCTU has to run
 * first, since it sets the position and the neighbour availability on which ParseCTU relies.
 * ParseCTU then reads the SAO parameters and descends the coding quadtree, where each leaf becomes
 * a coding unit with its prediction syntax and transform tree. The records and coefficients
 * collect in the slice context's CTU structure, and a running offset in coding order ties each
 * block to its coefficients. Bin reads follow the bitstream order exactly, so moving a read or a
 * condition that guards one desynchronises everything after it. An error code ends the descent at
 * once and is handed up unchanged.
 */
#include "h265/syntax/h265d_coding_tree.h"

#include "h265/syntax/h265d_cabac_syntax.h"
#include "h265/syntax/h265d_block_fill.h"
#include "h265/syntax/h265d_intra_mode.h"
#include "h265/syntax/h265d_palette.h"
#include "h265/syntax/h265d_qp.h"
#include "h265/syntax/h265d_residual.h"
#include "support/securec.h"

namespace dodada::h265dec {

namespace {

constexpr uint8_t kPcmIntraMode = 1;  // DC for the neighbours of PCM and palette CUs

// Pointers and settings that the parsing functions share, built afresh by ParseCTU for each CTU
// and passed by const reference. It owns nothing. The const covers the struct itself, so the
// functions still change the CABAC engine, the CTU and the maps through the pointers.
struct TreeState {
    H265D_DECODER *dec;
    H265D_SLICE_CONTEXT *ctx;
    H265D_CABAC *c;
    const H265D_SPS *sps;
    const H265D_PPS *pps;
    const H265D_SLICE_HEADER *sh;
    H265D_RESIDUAL_PARAMS residual;
};

// Logs one value and yields the bad-data code, so a caller can report and return in one statement.
// The message needs exactly one %d, for the int32_t value.
uint32_t Fail(const TreeState &t, const char *message, int32_t value)
{
    H265D_LOG(t.dec, kLogError, message, value);
    return kH265BadSliceData;
}

// Whether the sample left of (or above) a block position can be used: in the
// CTB, or in the left (above) CTB when that one is available.
bool LeftAvailable(const TreeState &t, int32_t x0)
{
    const H265D_CTU_INFO &ctu = *t.ctx->pstCtu;
    // A position that is not on the CTB's left edge has its left neighbour inside the same CTB,
    // which comes earlier in z-order, so the CTB flag matters just on the edge itself. The x0 > 0
    // test also keeps callers from forming an index from x0 - 1 = -1.
    return x0 > 0 && (x0 != ctu.x || ctu.bLeftAvail != 0);
}
bool AboveAvailable(const TreeState &t, int32_t y0)
{
    const H265D_CTU_INFO &ctu = *t.ctx->pstCtu;
    return y0 > 0 && (y0 != ctu.y || ctu.bAboveAvail != 0);
}

// Index into the maps with one entry per minimum coding block, in raster order. With 8x8 minimum
// blocks and 240 of them per row, the sample (40, 16) gives 2 * 240 + 5 = 485.
int32_t MinCbIndex(const TreeState &t, int32_t x, int32_t y)
{
    const int32_t log2 = t.sps->MinCbLog2SizeY;
    return (y >> log2) * t.dec->stFrame.iPicWidthInMinCbs + (x >> log2);
}

// Writes one value to each entry a coding block covers. The block must not be smaller than the
// minimum coding block, or the shift count turns negative. A 32x32 block with 8x8 minimum blocks
// covers 1 << (5 - 3) = 4 entries each way.
void FillMinCbMap(const TreeState &t, uint8_t *map, int32_t x0, int32_t y0, int32_t log2Size, uint8_t value)
{
    const int32_t blocks = 1 << (log2Size - t.sps->MinCbLog2SizeY);
    const int32_t stride = t.dec->stFrame.iPicWidthInMinCbs;
    FillMapBlock(map + MinCbIndex(t, x0, y0), stride, blocks, blocks, value);
}

// The same for maps with a fixed unit, where size is in samples and unitLog2 gives the unit: 2 for
// 4x4 entries, 3 for 8x8. A block smaller than the unit still marks the one entry it lies in.
void FillMap(uint8_t *map, int32_t stride, int32_t unitLog2, int32_t x0, int32_t y0, int32_t size, uint8_t value)
{
    const int32_t blocks = size >> unitLog2 > 0 ? size >> unitLog2 : 1;
    FillMapBlock(map + (y0 >> unitLog2) * stride + (x0 >> unitLog2), stride, blocks, blocks, value);
}

void ParseSao(const TreeState &t, int32_t ctbAddrRs)
{
    H265D_SAO_PARAM *params = t.dec->stWork.pstSaoParam;
    // The entry is reset before the early return, so a CTB without SAO ends up with type 0 and not
    // with the values of an earlier use of the array.
    H265D_SAO_PARAM &sao = params[ctbAddrRs];
    (void)memset_s(&sao, sizeof(sao), 0, sizeof(sao));
    const H265D_SLICE_HEADER &sh = *t.sh;
    if (sh.slice_sao_luma_flag == 0 && sh.slice_sao_chroma_flag == 0) {
        return;
    }
    const H265D_CTU_INFO &ctu = *t.ctx->pstCtu;
    const int32_t width = t.sps->PicWidthInCtbsY;
    int32_t merged = -1;
    // The merge flag is the last operand, so no bin is consumed when the left CTB cannot be used.
    // The flag for the CTB above is read just when the left one was not chosen.
    if (ctu.iCtbX > 0 && ctu.bLeftAvail != 0 && decode_sao_merge_flag(t.c) != 0) {
        merged = ctbAddrRs - 1;
    }
    if (merged < 0 && ctu.iCtbY > 0 && ctu.bAboveAvail != 0 && decode_sao_merge_flag(t.c) != 0) {
        merged = ctbAddrRs - width;
    }
    const int32_t bitDepth = t.sps->BitDepthY;
    for (int32_t cIdx = 0; cIdx < 3; ++cIdx) {
        const int32_t enabled = cIdx == 0 ? sh.slice_sao_luma_flag : sh.slice_sao_chroma_flag;
        if (enabled == 0) {
            continue;
        }
        // A merge copies the neighbour's final values, offsets already scaled and signed, and
        // reads no further bins. Components switched off in this slice are passed over before this
        // point and keep type 0.
        if (merged >= 0) {
            const H265D_SAO_PARAM &from = params[merged];
            sao.type_idx[cIdx] = from.type_idx[cIdx];
            sao.band_position[cIdx] = from.band_position[cIdx];
            sao.eo_class[cIdx] = from.eo_class[cIdx];
            for (int32_t i = 0; i < 5; ++i) {
                sao.offset_val[cIdx][i] = from.offset_val[cIdx][i];
            }
            continue;
        }
        // Cr has no type of its own in the bitstream: it takes the type of Cb, and further down
        // its edge class as well. Its four offsets and its band position are still read
        // separately. The component order therefore matters, as Cb has to be complete first.
        sao.type_idx[cIdx] = static_cast<int8_t>(cIdx == 2 ? sao.type_idx[1] : decode_sao_type_idx(t.c));
        if (sao.type_idx[cIdx] == 0) {
            continue;
        }
        int32_t offsets[4];
        for (int32_t &offset : offsets) {
            offset = decode_sao_offset_abs(t.c, bitDepth);
        }
        // Band offsets carry a sign bin for each nonzero magnitude, all of them read after the
        // four magnitudes and before the band position. Edge offsets carry no signs: the first two
        // stay positive and the last two become negative.
        if (sao.type_idx[cIdx] == 1) {
            for (int32_t &offset : offsets) {
                if (offset != 0 && decode_sao_offset_sign(t.c) != 0) {
                    offset = -offset;
                }
            }
            sao.band_position[cIdx] = static_cast<int8_t>(decode_sao_band_position(t.c));
        } else {
            offsets[2] = -offsets[2];
            offsets[3] = -offsets[3];
            sao.eo_class[cIdx] = static_cast<int8_t>(cIdx == 2 ? sao.eo_class[1] : decode_sao_eo_class(t.c));
        }
        // Offsets are coded at a precision of at most 10 bits and scaled up to the sample depth.
        // At 8 bits the shift is 0; at 12 bits it is 2, so a coded 3 is stored as 12. They go to
        // slots 1 to 4, and slot 0 keeps the 0 from the reset.
        const int32_t shift = bitDepth - (bitDepth < 10 ? bitDepth : 10);
        for (int32_t i = 0; i < 4; ++i) {
            sao.offset_val[cIdx][i + 1] = static_cast<int8_t>(offsets[i] * (1 << shift));
        }
    }
}

uint32_t prediction_unit(const TreeState &t, int32_t nPbW, int32_t nPbH, H265D_PU_INFO *pu, bool mergeOnly,
                        int32_t cqtDepth)
{
    *pu = H265D_PU_INFO{};
    const H265D_SLICE_HEADER &sh = *t.sh;
    pu->merge_flag = mergeOnly ? 1 : decode_merge_flag(t.c);
    // A merged unit codes just its candidate index, so the remaining fields keep their reset
    // values. A skipped CU arrives with mergeOnly set, because its merge flag is implied and has
    // no bin.
    if (pu->merge_flag != 0) {
        pu->merge_idx = decode_merge_idx(t.c, sh.MaxNumMergeCand);
        return kH265Ok;
    }
    pu->inter_pred_idc = PRED_L0;
    if (sh.slice_type == SLICE_B) {
        pu->inter_pred_idc = decode_inter_pred_idc(t.c, nPbW, nPbH, cqtDepth);
        // Bi-prediction is not allowed for 8x4 and 4x8 blocks, the sizes whose sides add up to 12.
        if (pu->inter_pred_idc > PRED_BI || (pu->inter_pred_idc == PRED_BI && nPbW + nPbH == 12)) {
            return Fail(t,
                        "IVL265D_Decode : the value of inter_pred_idc is %d, it should be less than 3 and not be "
                        "equal to 2 when iPuWidth + iPuHeight = 12!\n",
                        pu->inter_pred_idc);
        }
    }
    void *user = t.dec->pUserData;
    // PRED_BI passes both this test and the one for list 1, so the two lists are read one after
    // the other, each as reference index, vector difference and predictor flag.
    if (pu->inter_pred_idc != PRED_L1) {
        pu->ref_idx_l0 = decode_ref_idx_lx(t.c, sh.num_ref_idx_l0_active);
        // mvd_coding has already logged the reason for a failure, so the code is returned without
        // a second message.
        if (mvd_coding(t.c, pu->mvd_l0, user, t.dec->LogFxn) != kH265Ok) {
            return kH265BadSliceData;
        }
        pu->mvp_l0_flag = decode_mvp_lx_flag(t.c);
    }
    if (pu->inter_pred_idc != PRED_L0) {
        pu->ref_idx_l1 = decode_ref_idx_lx(t.c, sh.num_ref_idx_l1_active);
        // With mvd_l1_zero_flag set, a bi-predicted unit has no list 1 difference in the
        // bitstream, and mvd_l1 keeps its value from the reset. The predictor flag after it is
        // still read.
        if (sh.mvd_l1_zero_flag == 0 || pu->inter_pred_idc != PRED_BI) {
            if (mvd_coding(t.c, pu->mvd_l1, user, t.dec->LogFxn) != kH265Ok) {
                return kH265BadSliceData;
            }
        }
        pu->mvp_l1_flag = decode_mvp_lx_flag(t.c);
    }
    return kH265Ok;
}

// Turns the partition mode into block sizes and parses the units in coding order. For a 32x32 CU,
// PART_2NxnU gives 32x8 and then 32x24, while PART_nRx2N gives 24x32 and then 8x32. The sizes
// matter to the parser because inter_pred_idc depends on them.
uint32_t InterPredictionUnits(const TreeState &t, H265D_CU_INFO *cu, int32_t cqtDepth)
{
    const int32_t n = 1 << cu->log2CbSize;
    const int32_t h = n / 2;
    const int32_t q = n / 4;
    struct Size {
        int32_t w, h;
    };
    Size sizes[4] = {};
    int32_t count = 2;
    switch (cu->PartMode) {
    case PART_2NxN:
        sizes[0] = sizes[1] = {n, h};
        break;
    case PART_Nx2N:
        sizes[0] = sizes[1] = {h, n};
        break;
    case PART_2NxnU:
        sizes[0] = {n, q};
        sizes[1] = {n, n - q};
        break;
    case PART_2NxnD:
        sizes[0] = {n, n - q};
        sizes[1] = {n, q};
        break;
    case PART_nLx2N:
        sizes[0] = {q, n};
        sizes[1] = {n - q, n};
        break;
    case PART_nRx2N:
        sizes[0] = {n - q, n};
        sizes[1] = {q, n};
        break;
    case PART_NxN:
        sizes[0] = sizes[1] = sizes[2] = sizes[3] = {h, h};
        count = 4;
        break;
    default:
        sizes[0] = {n, n};
        count = 1;
        break;
    }
    cu->iPuCount = count;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t result = prediction_unit(t, sizes[i].w, sizes[i].h, &cu->astPu[i], false, cqtDepth);
        if (result != kH265Ok) {
            return result;
        }
    }
    return kH265Ok;
}

void IntraModes(const TreeState &t, H265D_CU_INFO *cu)
{
    const int32_t nCbS = 1 << cu->log2CbSize;
    const int32_t parts = cu->PartMode == PART_NxN ? 4 : 1;
    const int32_t pbSize = parts == 4 ? nCbS / 2 : nCbS;
    int32_t prev[4] = {};
    // The bitstream holds the flags of all parts first and then the index or remainder of each
    // part, so the two loops cannot be joined.
    for (int32_t i = 0; i < parts; ++i) {
        prev[i] = decode_prev_intra_luma_pred_flag(t.c);
    }
    for (int32_t i = 0; i < parts; ++i) {
        const int32_t xPb = cu->x0 + (i & 1) * pbSize;
        const int32_t yPb = cu->y0 + (i >> 1) * pbSize;
        int32_t mpmIdx = 0;
        int32_t rem = 0;
        if (prev[i] != 0) {
            mpmIdx = decode_mpm_idx(t.c);
        } else {
            rem = decode_rem_intra_luma_pred_mode(t.c);
        }
        const int32_t log2Pb = parts == 4 ? cu->log2CbSize - 1 : cu->log2CbSize;
        cu->aiLumaMode[i] = luma_intra_pred_mode(t.dec, xPb, yPb, log2Pb, LeftAvailable(t, xPb) ? 1 : 0,
                                                 AboveAvailable(t, yPb) ? 1 : 0, mpmIdx, rem, prev[i]);
    }
    // An undivided CU repeats its mode in all four slots, so reading any slot gives a valid mode.
    for (int32_t i = parts; i < 4; ++i) {
        cu->aiLumaMode[i] = cu->aiLumaMode[0];
    }
    const int32_t chroma = decode_intra_chroma_pred_mode(t.c);
    static constexpr int32_t kChromaModes[4] = {0, 26, 10, 1};
    // Value 4 means the luma mode itself. The others select planar, vertical, horizontal or DC,
    // and a choice equal to the luma mode would be redundant, so it stands for mode 34 instead.
    // With luma mode 26, a coded 1 selects 26 from the table and ends as 34. A CU split into four
    // parts compares with its first part.
    if (chroma == 4) {
        cu->iChromaMode = cu->aiLumaMode[0];
    } else {
        cu->iChromaMode = kChromaModes[chroma] == cu->aiLumaMode[0] ? 34 : kChromaModes[chroma];
    }
}

// Maps an intra mode to a coefficient scan: modes around horizontal (10) use the vertical scan 2,
// modes around vertical (26) the horizontal scan 1, and the rest the diagonal scan 0. Callers
// apply it to small intra blocks and use 0 elsewhere.
int32_t ScanIdxFor(int32_t mode)
{
    if (mode >= 6 && mode <= 14) {
        return 2;
    }
    if (mode >= 22 && mode <= 30) {
        return 1;
    }
    return 0;
}

// Parses one coefficient block and records its end position and transform-skip flag per component.
// The record that receives them need not be the transform unit being parsed, as TransformUnit
// passes another one for the chroma of 4x4 luma blocks.
uint32_t Residual(const TreeState &t, const H265D_CU_INFO &cu, int32_t log2Size, int32_t cIdx, int32_t scanIdx,
                  int16_t *coeffs, H265D_TU_INFO *tu)
{
    H265D_RESIDUAL_OUT out{};
    const uint32_t result = residual_coding(t.c, t.residual, log2Size, cu.cu_transquant_bypass_flag, cIdx, scanIdx,
                                            coeffs, &out, t.dec->pUserData, t.dec->LogFxn);
    tu->aiNonZeroEnd[cIdx] = out.nonZeroEnd;
    tu->aucTransformSkip[cIdx] = static_cast<uint8_t>(out.transformSkip);
    return result;
}

uint32_t TransformUnit(const TreeState &t, H265D_CU_INFO *cu, H265D_TU_INFO *tu, int32_t blkIdx)
{
    const int32_t log2 = tu->log2TrafoSize;
    // For 4x4 luma blocks the chroma flags are those of the parent 8x8 block. The first of the
    // four can thus have no luma coefficients and still carry the QP delta, because chroma follows
    // with the fourth.
    const bool chroma = tu->cbf_cb != 0 || tu->cbf_cr != 0;
    if (tu->cbf_luma == 0 && !chroma) {
        return kH265Ok;
    }
    H265D_CABAC *c = t.c;
    // The delta is coded once per quantisation group, with the first transform unit that has
    // coefficients. ParseCodingQuadTree clears the flag where a new group starts.
    if (t.pps->cu_qp_delta_enabled_flag != 0 && c->IsCuQpDeltaCoded == 0) {
        const int32_t abs = decode_cu_qp_delta_abs(c);
        if (abs > 26) {
            return Fail(t, "IVL265D_Decode : the value of cu_qp_delta is %d, it should be in the range of 0~26!\n",
                        abs);
        }
        // The sign bin exists just for a nonzero magnitude, so the zero test has to come first.
        c->CuQpDeltaVal = abs != 0 && decode_cu_qp_delta_sign_flag(c) != 0 ? -abs : abs;
        c->IsCuQpDeltaCoded = 1;
        // Fixes QpY with the coded delta. As IsCuQpDeltaCoded is now 1, ParseCodingUnit does not
        // call SetQpY again with a zero delta.
        SetQpY(t.dec, c, cu->x0, cu->y0, cu->log2CbSize, c->CuQpDeltaVal, 1);
    }
    const bool intra = cu->CuPredMode == MODE_INTRA;
    int16_t *coeffs = t.ctx->pstCtu->asCoeff;
    if (tu->cbf_luma != 0) {
        // The scan depends on the mode for intra luma blocks of 4x4 and 8x8. The mode is looked up
        // by position, since the parts of a PART_NxN unit can have different modes.
        const int32_t scan = intra && log2 <= 3 ? ScanIdxFor(CuLumaModeAt(*cu, tu->x0, tu->y0)) : 0;
        const uint32_t result = Residual(t, *cu, log2, 0, scan, coeffs + tu->iCoeffOffset, tu);
        if (result != kH265Ok) {
            return result;
        }
    }
    H265D_TU_INFO *chromaTu = tu;
    int32_t chromaLog2 = log2 - 1;
    // A 4x4 luma block would leave 2x2 chroma, so four siblings share one 4x4 block per chroma
    // component. It is read after the fourth luma block and booked on the first sibling. Stepping
    // back three records works because 4x4 blocks are not split further, so the siblings lie next
    // to each other in astTu.
    if (log2 == 2) {
        if (blkIdx != 3) {
            return kH265Ok;
        }
        chromaTu = tu - 3;
        chromaLog2 = 2;
    }
    const int32_t scan = intra && chromaLog2 == 2 ? ScanIdxFor(cu->iChromaMode) : 0;
    // Chroma has a quarter of the luma samples, so its offset is a quarter too. An 8x8 area
    // starting at luma offset 64 has its chroma at 16, also when it is split into 4x4 luma blocks,
    // as the first sibling's offset is used.
    const int32_t chromaOffset = chromaTu->iCoeffOffset / 4;
    const uint8_t cbf[2] = {tu->cbf_cb, tu->cbf_cr};
    for (int32_t k = 0; k < 2; ++k) {
        if (cbf[k] == 0) {
            continue;
        }
        // The coefficient buffer holds the luma area of the CTU, then Cb, then Cr.
        int16_t *area = coeffs + kCtuLumaCoeffs + k * kCtuChromaCoeffs + chromaOffset;
        const uint32_t result = Residual(t, *cu, chromaLog2, k + 1, scan, area, chromaTu);
        if (result != kH265Ok) {
            return result;
        }
    }
    return kH265Ok;
}

uint32_t transform_tree(const TreeState &t, H265D_CU_INFO *cu, int32_t x0, int32_t y0, int32_t log2, int32_t depth,
                       int32_t blkIdx, int32_t maxDepth, int32_t parentCb, int32_t parentCr, int32_t *offset)
{
    const H265D_SPS *sps = t.sps;
    const bool intraSplit = cu->CuPredMode == MODE_INTRA && cu->PartMode == PART_NxN;
    // When the inter hierarchy depth is 0, a partitioned inter CU is still split once without a
    // bin. The depth limit passed in is then 0 as well, so the branch that reads the split flag is
    // not entered.
    const bool interSplit = sps->max_transform_hierarchy_depth_inter == 0 && cu->CuPredMode == MODE_INTER &&
                            cu->PartMode != PART_2Nx2N && depth == 0;
    int32_t split = 0;
    // The flag is read just where both answers are possible. A 64x64 block with a maximum
    // transform size of 32 is split with no bin, and one at the minimum size or depth limit stays
    // whole.
    if (log2 <= sps->MaxTbLog2SizeY && log2 > sps->Log2MinTrafoSize && depth < maxDepth &&
        !(intraSplit && depth == 0)) {
        split = decode_split_transform_flag(t.c, log2);
    } else {
        split = (log2 > sps->MaxTbLog2SizeY || (intraSplit && depth == 0) || interSplit) ? 1 : 0;
    }
    int32_t cb = 0;
    int32_t cr = 0;
    // A chroma flag is coded just when the parent's flag for that component is set; otherwise it
    // stays 0. At 4x4 luma nothing is read and the parent's flags pass through, because the chroma
    // block still covers the whole 8x8 area.
    if (log2 > 2) {
        if (depth == 0 || parentCb != 0) {
            cb = decode_cbf_cb_cr(t.c, depth);
        }
        if (depth == 0 || parentCr != 0) {
            cr = decode_cbf_cb_cr(t.c, depth);
        }
    } else if (depth > 0) {
        cb = parentCb;
        cr = parentCr;
    }
    if (split != 0) {
        const int32_t half = 1 << (log2 - 1);
        for (int32_t i = 0; i < 4; ++i) {
            const uint32_t result = transform_tree(t, cu, x0 + (i & 1) * half, y0 + (i >> 1) * half, log2 - 1,
                                                  depth + 1, i, maxDepth, cb, cr, offset);
            if (result != kH265Ok) {
                return result;
            }
        }
        return kH265Ok;
    }
    // An inter CU with one undivided transform block and no chroma coefficients must have luma
    // ones, since rqt_root_cbf already said that something is coded. The flag is therefore taken
    // as 1 without a bin.
    int32_t cbfLuma = 1;
    if (cu->CuPredMode == MODE_INTRA || depth != 0 || cb != 0 || cr != 0) {
        cbfLuma = decode_cbf_luma(t.c, depth);
    }
    H265D_CTU_INFO &ctu = *t.ctx->pstCtu;
    // The limit is tested before the slot is formed, so bad data cannot write behind astTu.
    if (ctu.iTuCount >= kMaxCtuTus) {
        return Fail(t, "IVL265D_Decode : the number of transform units is %d, it exceeds the CTU!\n", ctu.iTuCount);
    }
    H265D_TU_INFO *tu = &ctu.astTu[ctu.iTuCount];
    *tu = H265D_TU_INFO{};
    tu->x0 = x0;
    tu->y0 = y0;
    tu->log2TrafoSize = static_cast<uint8_t>(log2);
    tu->cbf_luma = static_cast<uint8_t>(cbfLuma);
    tu->cbf_cb = static_cast<uint8_t>(cb);
    tu->cbf_cr = static_cast<uint8_t>(cr);
    // The block's start is stored before the offset moves on. The offset grows by the full block
    // area even without coefficients, for example by 1 << 8 = 256 for 16x16, which keeps later
    // blocks at their place in coding order.
    tu->iCoeffOffset = *offset;
    const uint32_t result = TransformUnit(t, cu, tu, blkIdx);
    if (result != kH265Ok) {
        return result;
    }
    *offset += 1 << (2 * log2);
    // Counted after the residual has parsed, so a failed unit does not appear in the totals of the
    // CTU or the CU.
    ctu.iTuCount++;
    cu->iTuCount++;
    return kH265Ok;
}

// Adds the CU to the picture's statistics, or does nothing without a current picture. The counters
// of a kind are consecutive by size, starting at 8x8: a 32x32 CU has log2 5 and lands at base + 2.
// An intra CU in four parts counts as four in a counter of its own.
void CountCu(const TreeState &t, const H265D_CU_INFO &cu)
{
    H265D_DPB_PIC *pic = t.dec->pstCurPic;
    if (pic == nullptr) {
        return;
    }
    const int32_t size = cu.log2CbSize - 3;
    switch (cu.CuPredMode) {
    case MODE_INTRA:
        if (cu.pcm_flag != 0) {
            pic->auiCuStat[CU_STAT_PCM_8 + size]++;
        } else if (cu.PartMode == PART_NxN) {
            pic->auiCuStat[CU_STAT_INTRA_NXN] += 4;
        } else {
            pic->auiCuStat[CU_STAT_INTRA_8 + size]++;
        }
        break;
    case MODE_INTER:
        pic->auiCuStat[CU_STAT_INTER_8 + size]++;
        break;
    default:
        pic->auiCuStat[CU_STAT_SKIP_8 + size]++;
        break;
    }
}

// The prediction and transform syntax of an intra (not palette) or inter
// CU after pred_mode_flag: part_mode, PCM samples or intra modes, or the
// prediction units; then rqt_root_cbf and the transform tree.
uint32_t IntraOrInterCodingUnit(const TreeState &t, H265D_CU_INFO *cu, int32_t cqtDepth, int32_t offset)
{
    const H265D_SPS *sps = t.sps;
    H265D_CABAC *c = t.c;
    H265D_WORK_ARRAYS &w = t.dec->stWork;
    const int32_t x0 = cu->x0;
    const int32_t y0 = cu->y0;
    const int32_t log2 = cu->log2CbSize;
    const int32_t nCbS = 1 << log2;
    const bool intra = cu->CuPredMode == MODE_INTRA;
    uint32_t result = kH265Ok;
    // For an intra CU the partition mode is coded just at the minimum coding block size. Larger
    // ones keep the PART_2Nx2N that ParseCodingQuadTree set.
    if (!intra || log2 == sps->MinCbLog2SizeY) {
        cu->PartMode = decode_part_mode(c, intra ? 1 : 0, log2 == sps->MinCbLog2SizeY ? 1 : 0, log2,
                                        sps->amp_enabled_flag);
    }
    if (intra) {
        // PCM is possible within a range of sizes: a minimum of 3 and a difference of 2 allow 8x8
        // to 32x32. The flag is read as the last step, after the partition mode is known.
        const int32_t maxPcm = sps->Log2MinIpcmCbSizeY + sps->log2_diff_max_min_pcm_luma_coding_block_size;
        if (cu->PartMode == PART_2Nx2N && sps->pcm_enabled_flag != 0 && log2 >= sps->Log2MinIpcmCbSizeY &&
            log2 <= maxPcm) {
            cu->pcm_flag = static_cast<uint8_t>(decode_pcm_flag(c));
        }
        if (cu->pcm_flag != 0) {
            int16_t *coeffs = t.ctx->pstCtu->asCoeff;
            // PCM samples take the place of coefficients in the same three areas and at the same
            // offsets, so a CU needs no separate sample storage.
            result = pcm_sample(c, log2, sps->PcmBitDepthY, sps->PcmBitDepthC, sps->BitDepthY, coeffs + offset,
                                coeffs + kCtuLumaCoeffs + offset / 4,
                                coeffs + kCtuLumaCoeffs + kCtuChromaCoeffs + offset / 4, t.dec->pUserData,
                                t.dec->LogFxn);
            FillMap(w.pucIntraModeMap, t.dec->stFrame.iPicWidthIn4x4, 2, x0, y0, nCbS, kPcmIntraMode);
        } else {
            IntraModes(t, cu);
        }
    } else {
        result = InterPredictionUnits(t, cu, cqtDepth);
    }
    if (result == kH265Ok && cu->pcm_flag == 0) {
        // A merged 2Nx2N unit without residual would have been coded as skipped. The flag is
        // therefore not read in that case, and rqt_root_cbf keeps its initial 1. Intra units rely
        // on that initial value too.
        if (!intra && !(cu->PartMode == PART_2Nx2N && cu->astPu[0].merge_flag != 0)) {
            cu->rqt_root_cbf = static_cast<uint8_t>(decode_no_residual_syntax_flag(c));
        }
        if (cu->rqt_root_cbf != 0) {
            // The forced split of an intra PART_NxN unit uses up one level, so the limit is raised
            // by one to leave the configured depth for its parts.
            const int32_t maxDepth = intra ? sps->max_transform_hierarchy_depth_intra +
                                                 (cu->PartMode == PART_NxN ? 1 : 0)
                                           : sps->max_transform_hierarchy_depth_inter;
            // The transform tree advances a copy. ParseCodingQuadTree moves the real offset by the
            // CU's area, which also holds when there is no transform tree.
            int32_t tuOffset = offset;
            result = transform_tree(t, cu, x0, y0, log2, 0, 0, maxDepth, 0, 0, &tuOffset);
        }
    }
    return result;
}

// Parses one CU into a record already filled with defaults, settles its QP, and then publishes
// depth, skip flag and QP in the maps. On an error it returns before those final map updates.
uint32_t ParseCodingUnit(const TreeState &t, H265D_CU_INFO *cu, int32_t cqtDepth, int32_t offset)
{
    const H265D_SPS *sps = t.sps;
    const H265D_PPS *pps = t.pps;
    H265D_CABAC *c = t.c;
    const int32_t x0 = cu->x0;
    const int32_t y0 = cu->y0;
    const int32_t log2 = cu->log2CbSize;
    const int32_t nCbS = 1 << log2;
    if (pps->transquant_bypass_enabled_flag != 0) {
        cu->cu_transquant_bypass_flag = static_cast<uint8_t>(decode_cu_transquant_bypass_flag(c));
    }
    H265D_WORK_ARRAYS &w = t.dec->stWork;
    if (t.sh->slice_type != SLICE_I) {
        // The maps are read just when the neighbour is available; otherwise x0 - 1 or y0 - 1 could
        // point outside the picture, and the condition counts as 0.
        const int32_t condL = LeftAvailable(t, x0) ? w.pucSkipMap[MinCbIndex(t, x0 - 1, y0)] : 0;
        const int32_t condA = AboveAvailable(t, y0) ? w.pucSkipMap[MinCbIndex(t, x0, y0 - 1)] : 0;
        cu->cu_skip_flag = static_cast<uint8_t>(decode_cu_skip_flag(c, condL, condA));
    }
    uint32_t result = kH265Ok;
    if (cu->cu_skip_flag != 0) {
        cu->CuPredMode = MODE_SKIP;
        cu->iPuCount = 1;
        result = prediction_unit(t, nCbS, nCbS, &cu->astPu[0], true, cqtDepth);
    } else {
        cu->CuPredMode = t.sh->slice_type != SLICE_I && decode_pred_mode_flag(c) == 0 ? MODE_INTER : MODE_INTRA;
        const bool intra = cu->CuPredMode == MODE_INTRA;
        // decode_palette_mode_flag consumes a bin and has to stay the last operand, behind the
        // conditions under which the flag is present.
        if (sps->palette_mode_enabled_flag != 0 && intra && log2 <= sps->MaxTbLog2SizeY &&
            decode_palette_mode_flag(c) != 0) {
            // Parsed and reconstructed at once; nothing is left for the
            // CTU's reconstruction.
            cu->CuPredMode = MODE_PALETTE;
            result = DecodePaletteCodingUnit(t.dec, t.ctx, cu);
        } else {
            result = IntraOrInterCodingUnit(t, cu, cqtDepth, offset);
        }
    }
    if (result != kH265Ok) {
        return result;
    }
    // When no delta has been coded in the quantisation group so far, the QP is the predicted one
    // with a delta of 0. This has to come before CalCuQp and the QP map, which both use c->QpY.
    if (pps->cu_qp_delta_enabled_flag != 0 && c->IsCuQpDeltaCoded == 0) {
        SetQpY(t.dec, c, x0, y0, log2, 0, 0);
    }
    CalCuQp(t.dec, c->QpY, cu);
    FillMinCbMap(t, w.pucDepthMap, x0, y0, log2, static_cast<uint8_t>(cqtDepth));
    FillMinCbMap(t, w.pucSkipMap, x0, y0, log2, cu->cu_skip_flag);
    // QpY can be negative at higher bit depths and is stored modulo 256, so -3 becomes 253. A
    // reader of the map has to convert the byte back to a signed value.
    FillMinCbMap(t, w.pucQpMap, x0, y0, log2, static_cast<uint8_t>(c->QpY));
    // Bit 0 marks PCM and bit 1 transquant bypass, so a unit with both stores 3. With neither, the
    // map entries are left as they were.
    const uint8_t dbf = static_cast<uint8_t>((cu->cu_transquant_bypass_flag << 1) | cu->pcm_flag);
    if (dbf != 0) {
        FillMap(w.pucDbfMap0, t.dec->stFrame.iPicWidthIn8x8, 3, x0, y0, nCbS, dbf);
    }
    if (cu->CuPredMode == MODE_PALETTE) {
        FillMap(w.pucDbfMap1, t.dec->stFrame.iPicWidthIn8x8, 3, x0, y0, nCbS, 1);
        FillMap(w.pucIntraModeMap, t.dec->stFrame.iPicWidthIn4x4, 2, x0, y0, nCbS, kPcmIntraMode);
    }
    CountCu(t, *cu);
    return kH265Ok;
}

// Visits one quadtree node, recursing in z-order or parsing a coding unit at a leaf. The offset
// advances by the area of each leaf, so blocks outside the picture take up no coefficient space.
uint32_t ParseCodingQuadTree(const TreeState &t, int32_t x0, int32_t y0, int32_t log2, int32_t depth, int32_t *offset)
{
    const H265D_SPS *sps = t.sps;
    H265D_CABAC *c = t.c;
    c->cqtDepth = depth;
    const int32_t size = 1 << log2;
    const int32_t width = sps->pic_width_in_luma_samples;
    const int32_t height = sps->pic_height_in_luma_samples;
    int32_t split = 0;
    // A split flag is coded just for a node that lies fully inside the picture and can still be
    // divided. One crossing the border is split without a bin: at height 1080 the 64x64 node at y
    // = 1024 reaches 1088, and splitting goes on until the 8x8 blocks at y = 1072 end exactly at
    // 1080.
    if (x0 + size <= width && y0 + size <= height && log2 > sps->MinCbLog2SizeY) {
        const uint8_t *depths = t.dec->stWork.pucDepthMap;
        // The context counts the neighbours that were split deeper than this node, as recorded in
        // the depth map by units parsed earlier.
        const int32_t condL = LeftAvailable(t, x0) && depths[MinCbIndex(t, x0 - 1, y0)] > depth ? 1 : 0;
        const int32_t condA = AboveAvailable(t, y0) && depths[MinCbIndex(t, x0, y0 - 1)] > depth ? 1 : 0;
        split = decode_split_coding_unit_flag(c, condL, condA);
    } else {
        split = log2 > sps->MinCbLog2SizeY ? 1 : 0;
    }
    // Starts a new quantisation group at each node no smaller than the group size. With 64x64 CTBs
    // and diff_cu_qp_delta_depth 1, nodes of 64 and 32 reset the state, while 16x16 units inside
    // one 32x32 node share a single delta.
    if (t.pps->cu_qp_delta_enabled_flag != 0 && log2 >= sps->CtbLog2SizeY - t.pps->diff_cu_qp_delta_depth) {
        c->IsCuQpDeltaCoded = 0;
        c->CuQpDeltaVal = 0;
    }
    if (split != 0) {
        const int32_t half = size / 2;
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t x1 = x0 + (i & 1) * half;
            const int32_t y1 = y0 + (i >> 1) * half;
            // Quarters that begin outside the picture have no syntax at all, so they are passed
            // over without reading.
            if (x1 < width && y1 < height) {
                const uint32_t result = ParseCodingQuadTree(t, x1, y1, log2 - 1, depth + 1, offset);
                if (result != kH265Ok) {
                    return result;
                }
            }
        }
        return kH265Ok;
    }
    H265D_CTU_INFO &ctu = *t.ctx->pstCtu;
    H265D_CU_INFO *cu = &ctu.astCu[ctu.iCuCount];
    *cu = H265D_CU_INFO{};
    cu->x0 = x0;
    cu->y0 = y0;
    cu->log2CbSize = static_cast<uint8_t>(log2);
    // Default for units that do not code rqt_root_cbf. The mode and partition set below likewise
    // stand unless the bitstream changes them.
    cu->rqt_root_cbf = 1;
    cu->CuPredMode = MODE_INTRA;
    cu->PartMode = PART_2Nx2N;
    const uint32_t result = ParseCodingUnit(t, cu, depth, *offset);
    if (result != kH265Ok) {
        return result;
    }
    *offset += size * size;
    // The slot is claimed after a successful parse, so the CU count covers complete units.
    ctu.iCuCount++;
    return kH265Ok;
}

}  // namespace

// Finds the luma mode at a sample position inside the CU. The parts are numbered by column plus
// twice the row: in an 8x8 unit at (8, 8) split into four, the sample (12, 8) belongs to part 1
// and (8, 12) to part 2.
int32_t CuLumaModeAt(const H265D_CU_INFO &cu, int32_t x, int32_t y)
{
    if (cu.PartMode != PART_NxN) {
        return cu.aiLumaMode[0];
    }
    const int32_t half = 1 << (cu.log2CbSize - 1);
    return cu.aiLumaMode[(x - cu.x0 >= half ? 1 : 0) + (y - cu.y0 >= half ? 2 : 0)];
}

// Stores the luma and chroma QP of a CU, each with its bit depth offset added. The chroma QP is
// clipped and then mapped from the luma QP plus the picture and slice offsets: with offsets of 0,
// 35 becomes kChromaQp[5] = 33. Values below 30 stay as they are, and above 43 the result is 6
// lower, so the maximum of 57 gives 51.
void CalCuQp(const H265D_DECODER *dec, int32_t qpY, H265D_CU_INFO *cu)
{
    static constexpr uint8_t kChromaQp[14] = {29, 30, 31, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37};
    const H265D_SPS *sps = dec->pstCurSPS;
    const H265D_PPS *pps = dec->pstCurPPS;
    const H265D_SLICE_HEADER &sh = dec->stSliceHeader;
    cu->iQpY = qpY + sps->QpBdOffsetY;
    const int32_t offsets[2] = {pps->pps_cb_qp_offset + sh.slice_cb_qp_offset,
                                pps->pps_cr_qp_offset + sh.slice_cr_qp_offset};
    int32_t out[2] = {};
    for (int32_t k = 0; k < 2; ++k) {
        int32_t qPi = qpY + offsets[k];
        qPi = qPi < -sps->QpBdOffsetC ? -sps->QpBdOffsetC : (qPi > 57 ? 57 : qPi);
        int32_t qPc = qPi;
        if (qPi >= 30) {
            qPc = qPi > 43 ? qPi - 6 : kChromaQp[qPi - 30];
        }
        out[k] = qPc + sps->QpBdOffsetC;
    }
    cu->iQpCb = out[0];
    cu->iQpCr = out[1];
}

// Prepares the CTU record for the block at one address, given in raster scan and in tile scan, and
// both must name the same CTB. It also records the slice address and filter settings per CTB,
// which the neighbour tests of later CTBs read back.
void UpdateCTU(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, int32_t ctbAddrRs, int32_t ctbAddrTs)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    const H265D_PPS *pps = dec->pstCurPPS;
    H265D_CTU_INFO &ctu = *ctx->pstCtu;
    const int32_t width = sps->PicWidthInCtbsY;
    ctu.iCtbX = ctbAddrRs % width;
    ctu.iCtbY = ctbAddrRs / width;
    ctu.CtbLog2SizeY = sps->CtbLog2SizeY;
    ctu.CtbSizeY = 1 << sps->CtbLog2SizeY;
    ctu.x = ctu.iCtbX << ctu.CtbLog2SizeY;
    ctu.y = ctu.iCtbY << ctu.CtbLog2SizeY;
    ctu.Log2MinCbSizeY = sps->MinCbLog2SizeY;
    ctu.Log2MinTbSizeY = sps->Log2MinTrafoSize;
    ctu.iChromaCtbWidth = ctu.CtbSizeY >> 1;
    ctu.iChromaCtbHeight = ctu.CtbSizeY >> 1;
    H265D_WORK_ARRAYS &w = dec->stWork;
    w.piCtbMap32[ctbAddrRs] = dec->iSliceAddrRs;
    w.pucCtbMap8[ctbAddrRs] = dec->stSliceHeader.slice_loop_filter_across_slices_enabled_flag;
    const auto beta = static_cast<uint8_t>(dec->stSliceHeader.slice_beta_offset);
    const auto tc = static_cast<uint8_t>(dec->stSliceHeader.slice_tc_offset);
    // Packs both signed offsets as bytes, beta low and tc high. A beta offset of -2 and a tc
    // offset of 3 give 0x03FE.
    w.pusCtbMap16[ctbAddrRs] = static_cast<uint16_t>(beta | (tc << 8));
    const int32_t tile = pps->TileId[ctbAddrTs];
    // A neighbour counts when it was decoded before in this picture, and
    // lies in the same slice and tile.
    auto decodedBefore = [&](int32_t rs) { return pps->CtbAddrRsToTs[rs] < ctbAddrTs; };
    // The order test comes first because the slice map may still hold an address from before for a
    // CTB not yet decoded in this picture, which could equal the current one by chance.
    auto sameSlice = [&](int32_t rs) { return decodedBefore(rs) && w.piCtbMap32[rs] == dec->iSliceAddrRs; };
    auto sameTile = [&](int32_t rs) { return pps->TileId[pps->CtbAddrRsToTs[rs]] == tile; };
    ctu.bLeftAvail = ctu.bAboveAvail = ctu.bAboveLeftAvail = ctu.bAboveRightAvail = 0;
    ctu.bLeftOtherTile = ctu.bLeftOtherSlice = ctu.bAboveOtherTile = ctu.bAboveOtherSlice = 0;
    if (ctu.iCtbX > 0) {
        const int32_t rs = ctbAddrRs - 1;
        ctu.bLeftOtherSlice = sameSlice(rs) ? 0 : 1;
        ctu.bLeftOtherTile = pps->tiles_enabled_flag != 0 && !sameTile(rs) ? 1 : 0;
        ctu.bLeftAvail = sameSlice(rs) && sameTile(rs) ? 1 : 0;
    }
    if (ctu.iCtbY > 0) {
        const int32_t rs = ctbAddrRs - width;
        ctu.bAboveOtherSlice = sameSlice(rs) ? 0 : 1;
        ctu.bAboveOtherTile = pps->tiles_enabled_flag != 0 && !sameTile(rs) ? 1 : 0;
        ctu.bAboveAvail = sameSlice(rs) && sameTile(rs) ? 1 : 0;
        if (ctu.iCtbX > 0) {
            // The column tests matter for the diagonal neighbours: in raster order, rs - 1 in the
            // first column and rs + 1 in the last would name a CTB in another row.
            ctu.bAboveLeftAvail = sameSlice(rs - 1) && sameTile(rs - 1) ? 1 : 0;
        }
        if (ctu.iCtbX + 1 < width) {
            ctu.bAboveRightAvail = sameSlice(rs + 1) && sameTile(rs + 1) ? 1 : 0;
        }
    }
    ctu.iTileLeftX = 0;
    ctu.iTileRightX = sps->pic_width_in_luma_samples;
    if (pps->entropy_coding_sync_enabled_flag != 0 && ctu.iCtbX == 0) {
        // QP prediction starts anew at each CTB row with wavefront coding, and below at the first
        // CTB of a tile, so the flag announces a first quantisation group.
        ctx->stCabac.bFirstQg = 1;
    }
    if (pps->tiles_enabled_flag != 0) {
        // Finds the tile column that holds this CTB. With boundaries 0, 5, 10 and 64x64 CTBs,
        // column 7 falls in the second tile, which spans x = 320 to 640. The last tile column
        // keeps the picture width as its right edge.
        int32_t col = 0;
        while (col + 1 < pps->num_tile_columns && pps->colBd[col + 1] <= ctu.iCtbX) {
            ++col;
        }
        ctu.iTileLeftX = pps->colBd[col] << ctu.CtbLog2SizeY;
        if (col + 1 < pps->num_tile_columns) {
            ctu.iTileRightX = pps->colBd[col + 1] << ctu.CtbLog2SizeY;
        }
        // The test for address 0 guards the read of the previous entry.
        if (ctbAddrTs == 0 || pps->TileId[ctbAddrTs - 1] != tile) {
            ctx->stCabac.bFirstQg = 1;
        }
    }
    const int32_t bottom = ctu.y + ctu.CtbSizeY;
    // The bottom edge is limited to the picture: at height 1080 a 64x64 CTB at y = 1024 ends at
    // 1080 and not at 1088.
    ctu.iBottomY = bottom < sps->pic_height_in_luma_samples ? bottom : sps->pic_height_in_luma_samples;
}

// Parses one CTU of the current slice into ctx->pstCtu. UpdateCTU must have been called for the
// same address, as position, size and availability are taken from there. On an error the counts
// cover the units completed so far, and the end-of-slice flag is not read.
uint32_t ParseCTU(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, int32_t ctbAddrTs)
{
    const H265D_PPS *pps = dec->pstCurPPS;
    TreeState t{dec, ctx, &ctx->stCabac, dec->pstCurSPS, pps, &dec->stSliceHeader, {}};
    t.residual.signDataHiding = pps->sign_data_hiding_enabled_flag;
    t.residual.transformSkipEnabled = pps->transform_skip_enabled_flag;
    t.residual.log2MaxTransformSkipSize = static_cast<int32_t>(pps->log2_max_transform_skip_block_size_minus2) + 2;
    H265D_CTU_INFO &ctu = *ctx->pstCtu;
    const int32_t ctbAddrRs = pps->CtbAddrTsToRs[ctbAddrTs];
    // The SAO syntax precedes the coding quadtree in the bitstream. The unit counts and the
    // coefficient offset start from 0 for each CTU, so the records of the previous one are
    // overwritten.
    ParseSao(t, ctbAddrRs);
    ctu.iCuCount = 0;
    ctu.iTuCount = 0;
    int32_t offset = 0;
    const uint32_t result = ParseCodingQuadTree(t, ctu.x, ctu.y, ctu.CtbLog2SizeY, 0, &offset);
    if (result != kH265Ok) {
        return result;
    }
    ctu.end_of_slice_segment_flag = decode_end_of_slice_flag(t.c);
    // If the slice goes on but a tile or a wavefront row ends here, the substream closes with one
    // more bit, which must be consumed. The total bounds the look at the next CTB's tile.
    if (ctu.end_of_slice_segment_flag == 0) {
        const int32_t total = dec->pstCurSPS->PicWidthInCtbsY * dec->pstCurSPS->PicHeightInCtbsY;
        const bool tileEnd = pps->tiles_enabled_flag != 0 && ctbAddrTs + 1 < total &&
                             pps->TileId[ctbAddrTs + 1] != pps->TileId[ctbAddrTs];
        const bool rowEnd = pps->entropy_coding_sync_enabled_flag != 0 &&
                            (ctbAddrTs + 1) % dec->pstCurSPS->PicWidthInCtbsY == 0;
        if (tileEnd || rowEnd) {
            (void)decode_end_of_sub_stream_one_bit(t.c);
        }
    }
    return kH265Ok;
}

}  // namespace dodada::h265dec
