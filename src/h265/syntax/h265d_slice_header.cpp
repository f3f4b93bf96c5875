#include "h265/syntax/h265d_slice_header.h"

#include "h265/picture/h265d_dpb.h"
#include "h265/picture/h265d_frame.h"
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_decoder.h"
#include "h265/syntax/h265d_param_sets.h"
#include "h265/syntax/h265d_syntax_reader.h"
#include "h26x_syntax/h265_pred_weight.h"
#include "h26x_syntax/h265_slice_head.h"
#include "h26x_syntax/h265_slice_read.h"

namespace dodada::h265dec {

namespace {

#define SH_FAIL(...)                               \
    do {                                           \
        H265D_LOG(dec, kLogError, __VA_ARGS__);    \
        return kH265BadSliceHeader;                \
    } while (0)

// The decoder's part of the slice header before slice_qp_delta: its picture
// state and active sets, the POC, the RPS lists and reference lists through
// the picture buffer, the long-term entries kept in the header.
struct HeadSide : H265dSyntaxLog {
    H265D_DECODER *dec;
    H265D_BIT_STREAM *bs;
    H265D_SLICE_HEADER *sh;
    bool peek;  // the dependency peek leaves the missing-reference flag
    int32_t poc = 0;
    uint32_t code = kH265BadSliceHeader;

    void NewPicture()
    {
        dec->stFrame.bFirstSliceInPic = 0;
        if (!peek) {
            dec->bRefMissing = 0;
        }
    }
    bool PictureStarted() const { return dec->stFrame.bFirstSliceInPic != 0; }
    int32_t FirstSegmentTid() const { return dec->stFrame.iFirstSliceTid; }
    uint32_t MaxPps() const { return dec->iMaxPPSNum; }
    H265D_PPS *FindPps(uint32_t id) const
    {
        H265D_PPS *pps = dec->apstPPS[id];
        return pps != nullptr && pps->valid != 0 ? pps : nullptr;
    }
    H265D_SPS *FindSps(int32_t id) const
    {
        H265D_SPS *sps = id >= 0 && id < kMaxSpsSlots ? dec->apstSPS[id] : nullptr;
        return sps != nullptr && sps->valid != 0 ? sps : nullptr;
    }
    H265D_VPS *FindVps(int32_t id) const
    {
        H265D_VPS *vps = id >= 0 && id < kMaxVpsSlots ? dec->apstVPS[id] : nullptr;
        return vps != nullptr && vps->valid != 0 ? vps : nullptr;
    }
    void Activate(H265D_PPS *pps, H265D_SPS *sps, H265D_VPS *vps)
    {
        dec->pstCurPPS = pps;
        dec->pstCurSPS = sps;
        dec->pstCurVPS = vps;
        dec->iHighestTid = sps->sps_max_sub_layers_minus1;
    }
    const h26x::H265Pps &Pps() const { return *dec->pstCurPPS; }
    const h26x::H265Sps &Sps() const { return *dec->pstCurSPS; }
    bool SegmentAddress(const H265D_SLICE_HEADER &s)
    {
        if (s.first_slice_segment_in_pic_flag != 0) {
            dec->iSliceAddrRs = 0;
            return true;
        }
        if (s.dependent_slice_segment_flag == 0) {
            dec->iSliceAddrRs = s.slice_segment_address;
            dec->bIndepSliceValid = 0;
            return true;
        }
        return dec->bIndepSliceValid != 0;
    }
    void SliceType(int32_t type) { dec->iLastSliceType = type; }
    void StartPoc(bool idr, bool first)
    {
        if (!idr) {
            return;
        }
        if (first) {
            SetPrevTid0Pic(dec);
        }
        for (H265D_RPS_LIST &list : dec->astRpsList) {
            list.iNumPic = 0;
        }
    }
    bool PicOrderCnt(bool first)
    {
        if (first) {
            poc = ComputePicOrderCnt(dec);
            return true;
        }
        if (dec->stFrame.bFirstSliceInPic == 0 || dec->pstCurPic == nullptr) {
            return false;
        }
        poc = dec->pstCurPic->iPoc;
        return true;
    }
    int32_t Poc() const { return poc; }
    bool ExplicitStRps()
    {
        H265D_SPS *sps = dec->pstCurSPS;
        const int32_t n = sps->num_short_term_ref_pic_sets;
        return DecodeShortTermRPS(sps, bs, n, n, sps->st_rps, pUserData, logFxn) == 0;
    }
    static void LongTermCounts(uint32_t, uint32_t) {}
    void LongTermEntry(int32_t i, const h26x::H265LongTermEntry &e)
    {
        if (e.fromSps) {
            sh->lt_idx_sps[i] = static_cast<int32_t>(e.ltIdxSps);
        } else {
            sh->poc_lsb_lt[i] = static_cast<int32_t>(e.pocLsbLt);
            sh->used_by_curr_pic_lt_flag[i] = static_cast<int32_t>(e.usedByCurrPicLt);
        }
        sh->delta_poc_msb_present_flag[i] = static_cast<int32_t>(e.msbPresent);
        sh->delta_poc_msb_cycle_lt[i] = h26x::h265head_detail::Saturated(e.msbCycle);
    }
    bool SortRps()
    {
        H265D_LT_RPS lt{};
        SetLongTermRPS(poc, dec->pstCurSPS, sh, &lt);
        SortRpsList(dec, poc, sh->pstStRps, &lt, dec->astRpsList);
        return true;
    }
    void StartLists(bool intra)
    {
        if (intra) {
            dec->astRefPicList[0].iNumPic = 0;
            dec->astRefPicList[1].iNumPic = 0;
        }
    }
    bool NumPocTotalCurr(int32_t &total)
    {
        const uint32_t counted = GetNumPocTotalCurr(dec, sh, dec->astRpsList, &total);
        if (counted != kH265Ok) {
            code = counted;
            return false;
        }
        return true;
    }
    bool BuildLists()
    {
        if (SetRefList(dec, dec->astRpsList, dec->astRefPicList, poc) != kH265Ok) {
            dec->bRefMissing = 1;
            return false;
        }
        return true;
    }
    bool Weights() { return pred_weight_table(dec, bs, pUserData, logFxn) == 0; }
};

// What this decoder reads differently before slice_qp_delta: values stored
// as read before their checks, the override flag and the long-term counts
// kept, huge values saturated in the log lines, extra bits skipped one at a
// time, a short-term set index beyond the sets refused without a line (the
// refusal without sets logs the sps flag), the l1 count of a P slice
// cleared first and the modification flags with the defaults.
constexpr h26x::H265SliceHeadForm kHeadForm{.storeRefusedValues = true,
                                           .keepEveryField = true,
                                           .saturateLoggedUe = true,
                                           .extraBitsOneAtATime = true,
                                           .checkSelectedSet = false,
                                           .logSpsFlagWithoutSets = true,
                                           .clearL1BeforeOverride = true,
                                           .clearModificationFlags = false};

// Up to the slice segment address: activation and the checks both the full
// reader and the dependency peek make.
uint32_t ReadAddress(H265D_DECODER *dec, H265D_BIT_STREAM *bs, H265D_SLICE_HEADER *sh, bool peek)
{
    sh->dependent_slice_segment_flag = 0;
    H265dSyntaxReader reader{bs};
    HeadSide side{{dec->pUserData, dec->LogFxn}, dec, bs, sh, peek};
    return h26x::H265_ReadSliceAddress(reader, side, kHeadForm, dec->stNalHeader, *sh) ? kH265Ok : side.code;
}

void LoadDefaults(const H265D_PPS *pps, H265D_SLICE_HEADER *sh)
{
    sh->pic_output_flag = 1;
    sh->short_term_ref_pic_set_idx = 0;
    sh->num_long_term_sps = 0;
    sh->num_long_term_pics = 0;
    sh->slice_temporal_mvp_enabled_flag = 0;
    sh->slice_sao_luma_flag = 0;
    sh->slice_sao_chroma_flag = 0;
    sh->num_ref_idx_active_override_flag = 0;
    sh->num_ref_idx_l0_active = pps->num_ref_idx_l0_default_active_minus1 + 1;
    sh->num_ref_idx_l1_active = pps->num_ref_idx_l1_default_active_minus1 + 1;
    sh->ref_pic_list_modification_flag_l0 = 0;
    sh->ref_pic_list_modification_flag_l1 = 0;
    sh->mvd_l1_zero_flag = 0;
    sh->cabac_init_flag = 0;
    sh->collocated_from_l0_flag = 1;
    sh->collocated_ref_idx = 0;
    sh->slice_cb_qp_offset = 0;
    sh->slice_cr_qp_offset = 0;
    sh->deblocking_filter_override_flag = 0;
    sh->slice_deblocking_filter_disabled_flag = static_cast<uint8_t>(pps->pps_deblocking_filter_disabled_flag);
    sh->slice_beta_offset = pps->pps_beta_offset;
    sh->slice_tc_offset = pps->pps_tc_offset;
    sh->slice_loop_filter_across_slices_enabled_flag =
        static_cast<uint8_t>(pps->pps_loop_filter_across_slices_enabled_flag);
}

// What this decoder reads differently in the header's tail: no slice ACT
// offsets or chroma QP offset flag (their PPS fields are refused or not
// decoded), a refused deblocking offset and slice QP stored as read, every
// entry point read with the last one kept, huge values saturated in the
// log lines.
constexpr h26x::H265SliceTailForm kTailForm{.readActAndChromaListFields = false,
                                           .storeOffsetsBeforeCheck = true,
                                           .keepEntryPointFields = true,
                                           .saturateLoggedUe = true,
                                           .keepRefusedSliceQp = true};

// Entry points, header extension and the slice QP (steps 31-32).
uint32_t ReadTail(H265D_DECODER *dec, H265D_BIT_STREAM *bs, H265D_SLICE_HEADER *sh)
{
    H265dSyntaxReader reader{bs};
    H265dSyntaxLog side{dec->pUserData, dec->LogFxn};
    return h26x::H265_ReadSliceTail(reader, side, kTailForm, *dec->pstCurPPS, *dec->pstCurSPS, *sh)
               ? kH265Ok
               : kH265BadSliceHeader;
}

// Step 33: the geometry of the picture's first slice segment, or the check
// that a later one has a picture.
uint32_t FinishPictureStart(H265D_DECODER *dec, const H265D_SLICE_HEADER *sh)
{
    if (sh->first_slice_segment_in_pic_flag != 0) {
        // The picture counts as started only with its geometry in place: the
        // later slice segments of a refused one find no first slice segment
        // and are refused too, instead of decoding with the refused
        // sequence's size into the picture before.
        const uint32_t set = SetFrameParam(dec, &dec->stFrame);
        if (set != kH265Ok) {
            return set;
        }
        dec->stFrame.bFirstSliceInPic = 1;
        dec->stFrame.iFirstSliceTid = dec->stNalHeader.TemporalId;
    } else if (dec->pstCurPic == nullptr) {
        SH_FAIL("IVL265D_Decode : it's not first slice segment and failed to allocate DPB before!\n");
    }
    if (dec->pstCurPic != nullptr && dec->iLastSliceType < dec->pstCurPic->iPicType) {
        dec->pstCurPic->iPicType = dec->iLastSliceType;
    }
    return kH265Ok;
}

}  // namespace

uint32_t DecodeMultSliceHeader(H265D_DECODER *dec, H265D_BIT_STREAM *bs, H265D_SLICE_HEADER *sh,
                               int32_t restoreNalHeader)
{
    if (restoreNalHeader != 0) {
        dec->stNalHeader = dec->stLastVclHeader;
    }
    uint32_t result = ReadAddress(dec, bs, sh, false);
    if (result != kH265Ok) {
        return result;
    }
    if (sh->dependent_slice_segment_flag != 0) {
        result = ReadTail(dec, bs, sh);
        return result != kH265Ok ? result : FinishPictureStart(dec, sh);
    }
    LoadDefaults(dec->pstCurPPS, sh);
    H265dSyntaxReader reader{bs};
    HeadSide side{{dec->pUserData, dec->LogFxn}, dec, bs, sh, false};
    if (!h26x::H265_ReadSliceFields(reader, side, kHeadForm, dec->stNalHeader, *sh)) {
        return side.code;
    }
    // QP and loop-filter controls (steps 28-29).
    if (!h26x::H265_ReadSliceQpAndFilters(reader, side, kTailForm, *dec->pstCurPPS, *sh)) {
        return kH265BadSliceHeader;
    }
    if (sh->first_slice_segment_in_pic_flag != 0) {
        RefreshDPB(dec, side.Poc(), dec->astRpsList);
        if (dec->pstCurPic == nullptr) {
            SH_FAIL("IVL265D_Decode : failed to allocate DPB!\n");
        }
    }
    dec->bIndepSliceValid = 1;
    result = ReadTail(dec, bs, sh);
    return result != kH265Ok ? result : FinishPictureStart(dec, sh);
}

uint32_t CheckDependentSlice(H265D_DECODER *dec, H265D_BIT_STREAM *bs, H265D_SLICE_HEADER *sh)
{
    const uint32_t result = ReadAddress(dec, bs, sh, true);
    if (result != kH265Ok) {
        return result;
    }
    return sh->dependent_slice_segment_flag != 0 ? 1 : 0;
}

namespace {

// The decoder's part of pred_weight_table(): the weights as 16-bit values in
// the header record, chroma ones only with chroma planes (else the chroma
// denominator stays as it was), every flag coded.
struct WeightSide : H265dSyntaxLog {
    H265D_SLICE_HEADER *sh;
    bool chroma;

    bool HasChroma() const { return chroma; }
    int32_t Entries(int32_t list) const { return list == 0 ? sh->num_ref_idx_l0_active : sh->num_ref_idx_l1_active; }
    static bool HasFlags(int32_t, int32_t) { return true; }
    void SetLumaDenom(int32_t denom) { sh->luma_log2_weight_denom = denom; }
    void SetChromaDenom(int32_t denom) { sh->ChromaLog2WeightDenom = denom; }
    int32_t LumaDenom() const { return sh->luma_log2_weight_denom; }
    int32_t ChromaDenom() const { return sh->ChromaLog2WeightDenom; }
    void SetLumaWeight(int32_t list, int32_t i, int32_t weight)
    {
        sh->astWeights[list].asLumaWeight[i] = static_cast<int16_t>(weight);
    }
    void SetLuma(int32_t list, int32_t i, int32_t weight, int32_t offset)
    {
        sh->astWeights[list].asLumaWeight[i] = static_cast<int16_t>(weight);
        sh->astWeights[list].asLumaOffset[i] = static_cast<int16_t>(offset);
    }
    void SetChroma(int32_t list, int32_t i, int32_t c, int32_t weight, int32_t offset)
    {
        sh->astWeights[list].asChromaWeight[i][c] = static_cast<int16_t>(weight);
        sh->astWeights[list].asChromaOffset[i][c] = static_cast<int16_t>(offset);
    }
};

// What this decoder reads differently: the luma denominator stored (and
// logged) saturated before its check, a chroma denominator sum logged as
// its 32-bit value, luma offsets bounded as 16-bit values, a luma weight
// stored before its offset is read.
constexpr h26x::H265PredWeightForm kWeightForm{.storeLumaDenomFirst = true,
                                               .saturateChromaDenomLog = false,
                                               .lumaOffsetAs16Bits = true,
                                               .storeLumaWeightFirst = true,
                                               .maxEntries = kMaxRefIdx};

}  // namespace

int32_t pred_weight_table(H265D_DECODER *dec, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn)
{
    H265D_SLICE_HEADER *sh = &dec->stSliceHeader;
    const bool chroma = dec->pstCurSPS->chroma_format_idc != 0 && dec->pstCurSPS->separate_colour_plane_flag == 0;
    H265dSyntaxReader reader{bs};
    WeightSide side{{pUserData, logFxn}, sh, chroma};
    return h26x::H265_ReadPredWeightTable(reader, side, kWeightForm, sh->slice_type == SLICE_B) ? 0 : -1;
}

}  // namespace dodada::h265dec
