// Slice segment headers of the H.265 reference parser, read by the shared
// readings of h26x_syntax with this parser's sides: its picture state, POC,
// reference picture sets and lists, long-term POCs and prediction weights,
// with the picture stored at its first segment.
#include "h26x_syntax/h265_pred_weight.h"
#include "h26x_syntax/h265_slice_head.h"
#include "h26x_syntax/h265_slice_read.h"
#include "vrtp/ref_parser/h265_ref_internal.h"
#include "vrtp/ref_parser/h265_ref_syntax_reader.h"

namespace vrtp::h265ref {

namespace {

constexpr int32_t kSliceFail = kH265RefSliceError;

#define SLICE_FAIL(...)                      \
    do {                                     \
        H265REF_LOG(dec, 0, __VA_ARGS__);    \
        return kSliceFail;                   \
    } while (0)

// The parser's part of pred_weight_table(): the weights in its own record,
// chroma always coded, no flags for an entry that is the current picture.
struct WeightSide : H265RefSyntaxLog {
    VL265DECODER *dec;

    static bool HasChroma() { return true; }
    int32_t Entries(int32_t list) const { return dec->refList[list].size; }
    bool HasFlags(int32_t list, int32_t i) const { return dec->refList[list].entry[i].poc != dec->iCurPoc; }
    void SetLumaDenom(int32_t denom) { dec->pw.luma_log2_weight_denom = denom; }
    void SetChromaDenom(int32_t denom) { dec->pw.ChromaLog2WeightDenom = denom; }
    int32_t LumaDenom() const { return dec->pw.luma_log2_weight_denom; }
    int32_t ChromaDenom() const { return dec->pw.ChromaLog2WeightDenom; }
    void SetLumaWeight(int32_t list, int32_t i, int32_t weight) { dec->pw.LumaWeight[list][i] = weight; }
    void SetLuma(int32_t list, int32_t i, int32_t weight, int32_t offset)
    {
        dec->pw.LumaWeight[list][i] = weight;
        dec->pw.LumaOffset[list][i] = offset;
    }
    void SetChroma(int32_t list, int32_t i, int32_t c, int32_t weight, int32_t offset)
    {
        dec->pw.ChromaWeight[list][i][c] = weight;
        dec->pw.ChromaOffset[list][i][c] = offset;
    }
};

// What this parser reads differently: the luma denominator stored once
// accepted and logged as -1 when unreadable, a chroma denominator sum logged
// saturated, luma offsets bounded as read, weights stored once both values
// are accepted, at most the 15 entries of a list.
constexpr dodada::h26x::H265PredWeightForm kWeightForm{.storeLumaDenomFirst = false,
                                                       .saturateChromaDenomLog = true,
                                                       .lumaOffsetAs16Bits = false,
                                                       .storeLumaWeightFirst = false,
                                                       .maxEntries = kH265ListSize};

int32_t pred_weight_table(VL265DECODER *dec, BitStream &bs)
{
    H265RefSyntaxReader reader{bs};
    WeightSide side{{dec->uiChannel, dec->LogFxn}, dec};
    return dodada::h26x::H265_ReadPredWeightTable(reader, side, kWeightForm, dec->sh.slice_type == kSliceB) ? 0
                                                                                                          : kSliceFail;
}

// The parser's part of the slice header before slice_qp_delta: its picture
// state and active sets, the POC, the RPS and reference lists, the
// long-term pictures as POCs in its own record.
struct HeadSide : H265RefSyntaxLog {
    VL265DECODER *dec;
    int64_t msbCycle = 0;
    int32_t code = kSliceFail;

    void NewPicture()
    {
        dec->picStarted = 0;
        dec->missingRef = 0;
        dec->independentHeader = 0;
    }
    bool PictureStarted() const { return dec->picStarted != 0; }
    int32_t FirstSegmentTid() const { return dec->firstSegmentTid; }
    uint32_t MaxPps() const { return static_cast<uint32_t>(dec->iMaxPPSNum); }
    // The tables hold every id a set can name.
    tagPPS *FindPps(uint32_t id) const { return dec->pps[id]->valid != 0 ? dec->pps[id] : nullptr; }
    tagSPS *FindSps(int32_t id) const { return dec->sps[id]->valid != 0 ? dec->sps[id] : nullptr; }
    tagVPS *FindVps(int32_t id) const { return dec->vps[id]->valid != 0 ? dec->vps[id] : nullptr; }
    void Activate(tagPPS *pps, tagSPS *sps, tagVPS *vps)
    {
        dec->activePps = pps;
        dec->activeSps = sps;
        dec->activeVps = vps;
        dec->HighestTid = sps->sps_max_sub_layers_minus1;
    }
    const tagPPS &Pps() const { return *dec->activePps; }
    const tagSPS &Sps() const { return *dec->activeSps; }
    bool SegmentAddress(const tagSLICE_HEADER &sh)
    {
        if (sh.first_slice_segment_in_pic_flag != 0) {
            return true;
        }
        dec->sliceAddress = sh.slice_segment_address;
        return sh.dependent_slice_segment_flag == 0 || dec->independentHeader != 0;
    }
    static void SliceType(int32_t) {}
    void StartPoc(bool idr, bool)
    {
        for (tagREFLIST &list : dec->rps) {
            list.count = 0;
        }
        if (idr) {
            dec->prevPocTid0 = 0;
            dec->iCurPoc = 0;
        }
    }
    bool PicOrderCnt(bool first)
    {
        if (first) {
            ComputePicOrderCnt(dec);
            return true;
        }
        if (dec->picStarted == 0 || dec->curPic == nullptr) {
            return false;
        }
        dec->iCurPoc = dec->curPic->poc;
        return true;
    }
    int32_t Poc() const { return dec->iCurPoc; }
    bool ExplicitStRps()
    {
        tagSPS &sps = *dec->activeSps;
        return DecodeShortTermRPS(dec, dec->bs, sps, sps.num_short_term_ref_pic_sets) == 0;
    }
    void LongTermCounts(uint32_t fromSps, uint32_t pics)
    {
        dec->lt.num_long_term_sps = static_cast<int32_t>(fromSps);
        dec->lt.num_long_term_pics = static_cast<int32_t>(pics);
    }
    // The entry's POC: its LSBs, or with an MSB cycle (accumulated over the
    // SPS entries and over the coded ones) the full value.
    void LongTermEntry(int32_t i, const dodada::h26x::H265LongTermEntry &e)
    {
        const tagSPS &sps = *dec->activeSps;
        tagLongTermRPS &lt = dec->lt;
        const int32_t pocLsb = e.fromSps ? sps.lt_ref_pic_poc_lsb_sps[e.ltIdxSps] : static_cast<int32_t>(e.pocLsbLt);
        lt.UsedByCurrPicLt[i] = e.fromSps ? sps.used_by_curr_pic_lt_sps_flag[e.ltIdxSps]
                                          : static_cast<int32_t>(e.usedByCurrPicLt);
        lt.delta_poc_msb_present_flag[i] = static_cast<int32_t>(e.msbPresent);
        if (i == 0 || i == lt.num_long_term_sps) {
            msbCycle = 0;
        }
        if (e.msbPresent == 0) {
            lt.PocLt[i] = pocLsb;
            return;
        }
        const int64_t maxLsb = int64_t{1} << sps.log2_max_pic_order_cnt_lsb;
        const int64_t poc = dec->iCurPoc;
        msbCycle += e.msbCycle;
        lt.PocLt[i] = H265Clamp(poc - msbCycle * maxLsb - (poc & (maxLsb - 1)) + pocLsb);
    }
    bool SortRps() { return SortRpsList(dec) == 0; }
    void StartLists(bool)
    {
        dec->refList[0].size = 0;
        dec->refList[1].size = 0;
    }
    bool NumPocTotalCurr(int32_t &total)
    {
        const int32_t count = dec->rps[kStCurrBefore].count + dec->rps[kStCurrAfter].count + dec->rps[kLtCurr].count;
        const int32_t type = dec->nal.nal_unit_type;
        if (type >= kNalBlaWLp && type <= kNalCra && count != 0) {
            Warning("IVL265D_Decode : The NALU Type is %d, the variable NumPocTotalCurr should be equal to 0!\n", type);
        }
        if (count > static_cast<int32_t>(dec->iMaxRefNum)) {
            Error("IVL265D_Decode : The value of RefPic is %d, should be less than or equal to %d!\n", count,
                  static_cast<int32_t>(dec->iMaxRefNum));
            code = kH265RefRefNum;
            return false;
        }
        total = count;
        return true;
    }
    bool BuildLists()
    {
        if (SetRefList(dec) != 0) {
            dec->missingRef = 1;
            return false;
        }
        return true;
    }
    bool Weights() { return pred_weight_table(dec, dec->bs) == 0; }
};

// What this parser reads differently before slice_qp_delta: values stored
// once accepted, the override flag and the long-term counts not kept in the
// header, unreadable values logged as -1, extra bits in one skip, a
// selected short-term set that must be valid (the refusal without sets
// logs colour_plane_id), the l1 count of a P slice and the modification
// flags cleared after the active counts.
constexpr dodada::h26x::H265SliceHeadForm kHeadForm{.storeRefusedValues = false,
                                                   .keepEveryField = false,
                                                   .saturateLoggedUe = false,
                                                   .extraBitsOneAtATime = false,
                                                   .checkSelectedSet = true,
                                                   .logSpsFlagWithoutSets = false,
                                                   .clearL1BeforeOverride = false,
                                                   .clearModificationFlags = true};

// What this parser reads differently in the header's tail: the slice ACT
// offsets and the chroma QP offset flag passed over, deblocking offsets and
// counts stored once accepted, entry points read and dropped while data is
// left, unreadable values logged as -1, a refused slice QP logged as the sum.
constexpr dodada::h26x::H265SliceTailForm kTailForm{.readActAndChromaListFields = true,
                                                   .storeOffsetsBeforeCheck = false,
                                                   .keepEntryPointFields = false,
                                                   .saturateLoggedUe = false,
                                                   .keepRefusedSliceQp = false};

// An independent segment from its defaults to the loop filter.
int32_t IndependentFields(VL265DECODER *dec, H265RefSyntaxReader &reader, HeadSide &side)
{
    tagSLICE_HEADER &sh = dec->sh;
    const tagPPS &pps = *dec->activePps;
    sh.pic_output_flag = 1;
    sh.num_ref_idx_l0_active = pps.num_ref_idx_l0_default_active_minus1 + 1;
    sh.num_ref_idx_l1_active = pps.num_ref_idx_l1_default_active_minus1 + 1;
    sh.slice_deblocking_filter_disabled_flag = static_cast<uint8_t>(pps.pps_deblocking_filter_disabled_flag);
    sh.slice_beta_offset = pps.pps_beta_offset;
    sh.slice_tc_offset = pps.pps_tc_offset;
    sh.slice_temporal_mvp_enabled_flag = 0;
    sh.slice_sao_luma_flag = 0;
    sh.slice_sao_chroma_flag = 0;
    dec->lt = tagLongTermRPS{};
    sh.pstStRps = nullptr;
    if (!dodada::h26x::H265_ReadSliceFields(reader, side, kHeadForm, dec->nal, sh)) {
        return side.code;
    }
    // Step 15: QP offsets, deblocking and loop filter.
    return dodada::h26x::H265_ReadSliceQpAndFilters(reader, side, kTailForm, pps, sh) ? 0 : kSliceFail;
}

}  // namespace

int32_t DecodeMultSliceHeader(VL265DECODER *dec)
{
    BitStream &bs = dec->bs;
    tagSLICE_HEADER &sh = dec->sh;
    dec->iCurPoc = 0;
    dec->missingCount = 0;
    dec->noCurrRef = 0;
    H265RefSyntaxReader reader{bs};
    HeadSide side{{dec->uiChannel, dec->LogFxn}, dec};
    if (!dodada::h26x::H265_ReadSliceAddress(reader, side, kHeadForm, dec->nal, sh)) {
        return side.code;
    }
    const tagSPS &sps = *dec->activeSps;
    const tagPPS &pps = *dec->activePps;
    if (sh.dependent_slice_segment_flag == 0) {
        const int32_t code = IndependentFields(dec, reader, side);
        if (code != 0) {
            return code;
        }
        if (sh.first_slice_segment_in_pic_flag != 0) {
            if (dec->noCurrRef == 0) {
                RefreshDPB(dec);
            }
            if (dec->curPic == nullptr) {
                SLICE_FAIL("IVL265D_Decode : failed to allocate DPB!\n");
            }
            dec->independentHeader = 1;
        }
    } else if (dec->curPic != nullptr) {
        dec->iCurPoc = dec->curPic->poc;
    }
    // Step 17: entry points, the header extension and the slice QP.
    if (!dodada::h26x::H265_ReadSliceTail(reader, side, kTailForm, pps, sps, sh)) {
        return kSliceFail;
    }
    if (sh.first_slice_segment_in_pic_flag == 0) {
        if (dec->curPic == nullptr || dec->picStarted == 0) {
            SLICE_FAIL("IVL265D_Decode : it's not first slice segment and failed to allocate DPB before!\n");
        }
    } else {
        dec->picStarted = 1;
        dec->firstSegmentTid = dec->nal.TemporalId;
        const int32_t code = SetFrameParam(dec);
        if (code != 0) {
            return code;
        }
    }
    dec->sliceType = sh.slice_type;
    if (sh.slice_type < dec->curPic->lowestSliceType) {
        dec->curPic->lowestSliceType = sh.slice_type;
    }
    return 0;
}

}  // namespace vrtp::h265ref
