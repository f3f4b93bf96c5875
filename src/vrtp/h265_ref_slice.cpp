// Slice segment headers of the H.265 reference parser: POC, reference
// picture sets, reference list sizes and modification, prediction weights
// and the remaining fields up to the entry points, with the picture stored
// at its first segment.
#include "h26x_syntax/h265_pred_weight.h"
#include "h26x_syntax/h265_slice_read.h"
#include "vrtp/h265_ref_internal.h"
#include "vrtp/h265_ref_syntax_reader.h"

namespace vrtp::h265ref {

namespace {

// Parses one slice segment header from dec->bs into dec->sh and the decoder's reference state;
// DecodeMultSliceHeader is the entry point. Parameter sets are bound first, because later field
// widths and presence depend on them. An independent segment then goes through IndependentFields,
// which settles the order count and reference sets, calls InterFields for P and B slices and ends
// with FilterFields. A dependent segment skips that and keeps what the last independent one left
// in dec->sh. The helpers share their state through dec, so the call order follows the bit order
// of the stream. A nonzero result stops the parse with earlier fields already written.
constexpr int32_t kSliceFail = kH265RefSliceError;

// Needs a variable named dec in scope and returns from the enclosing function, so it fits only
// functions that return a status code. The do-while wrapper makes it one statement, usable in an
// unbraced if.
#define SLICE_FAIL(...)                      \
    do {                                     \
        H265REF_LOG(dec, 0, __VA_ARGS__);    \
        return kSliceFail;                   \
    } while (0)

// Follows the chain from PPS to SPS to VPS and checks each link before touching the active
// pointers, so a refused id leaves the previous binding whole.
int32_t BindParameterSets(VL265DECODER *dec, uint32_t ppsId)
{
    if (ppsId >= static_cast<uint32_t>(dec->iMaxPPSNum)) {
        SLICE_FAIL("IVL265D_Decode : the value of slice_pic_parameter_set_id is %d, it should be in the range of "
                   "0~(iMaxPPSNum - 1)!\n",
                   static_cast<int32_t>(ppsId));
    }
    tagPPS *pps = dec->pps[ppsId];
    if (pps->valid == 0) {
        SLICE_FAIL("IVL265D_Decode : The ID of PPS that current SliceHeader refered is %d, which is not exist!\n",
                   static_cast<int32_t>(ppsId));
    }
    tagSPS *sps = dec->sps[pps->pps_seq_parameter_set_id];
    if (sps->valid == 0) {
        SLICE_FAIL("IVL265D_Decode : The ID of SPS that current Slice refered is %d, which is not exist!\n",
                   pps->pps_seq_parameter_set_id);
    }
    tagVPS *vps = dec->vps[sps->sps_video_parameter_set_id];
    if (vps->valid == 0) {
        SLICE_FAIL("IVL265D_Decode : The ID of VPS that current Slice refered is %d, which is not exist!\n",
                   sps->sps_video_parameter_set_id);
    }
    dec->activePps = pps;
    dec->activeSps = sps;
    dec->activeVps = vps;
    // LongTermRefs uses this as its index into sps_max_dec_pic_buffering, so it has to change
    // together with activeSps.
    dec->HighestTid = sps->sps_max_sub_layers_minus1;
    dec->sh.slice_pic_parameter_set_id = static_cast<int32_t>(ppsId);
    return 0;
}

// Fills dec->lt with the candidates picked from the SPS first and those coded in the slice after
// them. It needs iCurPoc to be final, because full order counts are derived from it.
int32_t LongTermRefs(VL265DECODER *dec, BitStream &bs)
{
    const tagSPS &sps = *dec->activeSps;
    tagLongTermRPS &lt = dec->lt;
    const int32_t maxMinus1 = static_cast<int32_t>(sps.sps_max_dec_pic_buffering[dec->HighestTid]) - 1;
    uint32_t ltSps = 0;
    if (sps.num_long_term_ref_pics_sps > 0) {
        ltSps = H265Dec_ue_v(bs);
        if (ltSps > static_cast<uint32_t>(sps.num_long_term_ref_pics_sps)) {
            SLICE_FAIL("IVL265D_Decode : the value of num_long_term_sps is %d, it should be in the range of "
                       "0~num_long_term_ref_pics_sps!\n",
                       static_cast<int32_t>(ltSps));
        }
    }
    const uint32_t ltPics = H265Dec_ue_v(bs);
    // Testing this count alone first keeps the sum below from wrapping: a huge ltPics plus a small
    // ltSps could otherwise come out small. A failed read is logged as -1.
    if (ltPics > static_cast<uint32_t>(maxMinus1)) {
        SLICE_FAIL("IVL265D_Decode : the value of num_long_term_pics is %d, it should not be bigger than "
                   "sps_max_dec_pic_buffering_minus1[sps_max_sub_layers_minus1]!\n",
                   ltPics == kH265UeFail ? -1 : static_cast<int32_t>(ltPics));
    }
    // Both kinds share one limit. With maxMinus1 at 4, ltSps 3 and ltPics 4 each pass alone, but
    // their sum of 7 is refused.
    if (ltSps + ltPics > static_cast<uint32_t>(maxMinus1)) {
        SLICE_FAIL("IVL265D_Decode : the value of uiNumLtRps is %d, it should not be bigger than "
                   "sps_max_dec_pic_buffering_minus1[sps_max_sub_layers_minus1]!\n",
                   static_cast<int32_t>(ltSps + ltPics));
    }
    lt.num_long_term_sps = static_cast<int32_t>(ltSps);
    lt.num_long_term_pics = static_cast<int32_t>(ltPics);
    const int64_t maxLsb = int64_t{1} << sps.log2_max_pic_order_cnt_lsb;
    const int64_t poc = dec->iCurPoc;
    int64_t msbCycle = 0;
    for (int32_t i = 0; i < lt.num_long_term_sps + lt.num_long_term_pics; ++i) {
        int32_t pocLsb = 0;
        if (i < lt.num_long_term_sps) {
            uint32_t idx = 0;
            // With a single candidate the stream carries no index, so idx stays 0 and no bits are
            // consumed.
            if (sps.num_long_term_ref_pics_sps > 1) {
                idx = H265D_u(bs, log2_tab2(static_cast<uint32_t>(sps.num_long_term_ref_pics_sps)));
            }
            if (idx >= static_cast<uint32_t>(sps.num_long_term_ref_pics_sps)) {
                SLICE_FAIL("IVL265D_Decode : the value of lt_idx_sps is %d, it should be in the range of "
                           "0~num_long_term_ref_pics_sps-1!\n",
                           static_cast<int32_t>(idx));
            }
            pocLsb = sps.lt_ref_pic_poc_lsb_sps[idx];
            lt.UsedByCurrPicLt[i] = sps.used_by_curr_pic_lt_sps_flag[idx];
        } else {
            pocLsb = static_cast<int32_t>(H265D_u(bs, sps.log2_max_pic_order_cnt_lsb));
            lt.UsedByCurrPicLt[i] = static_cast<int32_t>(H265D_u(bs, 1));
        }
        lt.delta_poc_msb_present_flag[i] = static_cast<int32_t>(H265D_u(bs, 1));
        // The MSB cycles are coded as differences from the previous entry, and the SPS group and
        // the slice group each start their own chain. The sum is therefore reset at the first
        // entry of each group.
        if (i == 0 || i == lt.num_long_term_sps) {
            msbCycle = 0;
        }
        if (lt.delta_poc_msb_present_flag[i] != 0) {
            const uint32_t cycle = H265Dec_ue_v(bs);
            msbCycle += cycle;
            // Removes the current LSBs, steps back msbCycle whole LSB periods and adds the entry's
            // LSBs. With 8 LSB bits, poc 1000, cycle 1 and pocLsb 200 this gives 1000 - 256 - 232
            // + 200 = 712. The 64-bit arithmetic leaves room for large cycles before H265Clamp.
            const int64_t full = poc - msbCycle * maxLsb - (poc & (maxLsb - 1)) + pocLsb;
            lt.PocLt[i] = H265Clamp(full);
        } else {
            // Without MSBs only the LSB part is known, so PocLt holds two kinds of value. Code
            // that uses it must look at delta_poc_msb_present_flag to know whether to compare full
            // order counts or just LSBs.
            lt.PocLt[i] = pocLsb;
        }
    }
    return 0;
}

// Leaves sh.pstStRps pointing into the active SPS, not at a copy, and fills dec->lt when the SPS
// allows long-term references. Must run before SortRpsList.
int32_t ReferencePictureSet(VL265DECODER *dec, BitStream &bs)
{
    tagSPS &sps = *dec->activeSps;
    tagSLICE_HEADER &sh = dec->sh;
    sh.short_term_ref_pic_set_sps_flag = static_cast<int32_t>(H265D_u(bs, 1));
    if (sh.short_term_ref_pic_set_sps_flag == 0) {
        if (DecodeShortTermRPS(dec, bs, sps, sps.num_short_term_ref_pic_sets) != 0) {
            return kSliceFail;
        }
        // The SPS's own sets occupy slots 0 to num_short_term_ref_pic_sets - 1, and the slot after
        // them serves the set coded in the slice. The next slice that codes its own set under this
        // SPS reuses that slot, so the pointer must not be kept across slices.
        sh.pstStRps = &sps.st_rps[sps.num_short_term_ref_pic_sets];
    } else {
        if (sps.num_short_term_ref_pic_sets == 0) {
            SLICE_FAIL("IVL265D_Decode : the value of colour_plane_id is %d, it should be equal to 0 when "
                       "num_short_term_ref_pic_sets is equal to 0!\n",
                       sh.colour_plane_id);
        }
        // H.265 codes this index in Ceil(Log2(n)) bits, which can spell more values than there are
        // sets: with 5 sets, 3 bits also allow 5 to 7. Hence the range check after the read.
        const uint32_t idx = H265D_u(bs, log2_tab2(static_cast<uint32_t>(sps.num_short_term_ref_pic_sets)));
        if (idx >= static_cast<uint32_t>(sps.num_short_term_ref_pic_sets) || sps.st_rps[idx].valid == 0) {
            SLICE_FAIL("IVL265D_Decode : the value of short_term_ref_pic_set_idx is %d, it should be less than "
                       "num_short_term_ref_pic_sets!\n",
                       static_cast<int32_t>(idx));
        }
        sh.short_term_ref_pic_set_idx = static_cast<int32_t>(idx);
        sh.pstStRps = &sps.st_rps[idx];
    }
    if (sps.long_term_ref_pics_present_flag != 0 && LongTermRefs(dec, bs) != 0) {
        return kSliceFail;
    }
    return 0;
}

// The parser's part of pred_weight_table(): the weights in its own record,
// chroma always coded, no flags for an entry that is the current picture.
struct WeightSide : H265RefSyntaxLog {
    // Borrowed. The setters write to dec->pw, while the entry counts and order counts come from
    // dec->refList, so the lists must be built before this object is used.
    VL265DECODER *dec;

    static bool HasChroma() { return true; }
    int32_t Entries(int32_t list) const { return dec->refList[list].size; }
    // The current picture is recognised by its order count: with iCurPoc 8, an entry with poc 8
    // has no flags in the stream and one with poc 4 has them.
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
    // The inner braces fill the H265RefSyntaxLog base with the channel and log function; the last
    // value is the derived struct's own dec.
    WeightSide side{{dec->uiChannel, dec->LogFxn}, dec};
    return dodada::h26x::H265_ReadPredWeightTable(reader, side, kWeightForm, dec->sh.slice_type == kSliceB) ? 0
                                                                                                          : kSliceFail;
}

// Reads one index per active entry, each naming one of the count candidate pictures. The flag l0
// only selects the log text. On failure, entries accepted so far stay written.
int32_t ListEntries(VL265DECODER *dec, BitStream &bs, int32_t count, int32_t active, int32_t *entries, bool l0)
{
    const int32_t bits = log2_tab2(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < active; ++i) {
        const uint32_t entry = H265D_u(bs, bits);
        if (entry >= static_cast<uint32_t>(count)) {
            SLICE_FAIL(l0 ? "IVL265D_Decode : the value of pstSliceHeader->list_entry_l0[i] is %d, it should be in the "
                            "range of 0~iNumPocTotalCurr -1!\n"
                          : "IVL265D_Decode : the value of pstSliceHeader->list_entry_l1[i] is %d, it should be in the "
                            "range of 0~iNumPocTotalCurr -1!\n",
                       static_cast<int32_t>(entry));
        }
        entries[i] = static_cast<int32_t>(entry);
    }
    return 0;
}

// Counts the pictures the current one may reference, leaving out the current picture itself, which
// InterFields adds. It is meaningful only once SortRpsList has run, or for IDR pictures, where
// IndependentFields has zeroed the counts.
int32_t GetNumPocTotalCurr(const VL265DECODER *dec)
{
    return dec->rps[kStCurrBefore].count + dec->rps[kStCurrAfter].count + dec->rps[kLtCurr].count;
}

// Steps 12 to 14: list sizes, modification, the lists, collocated picture,
// weights and merge candidates.
int32_t InterFields(VL265DECODER *dec, BitStream &bs)
{
    tagSLICE_HEADER &sh = dec->sh;
    const tagSPS &sps = *dec->activeSps;
    const tagPPS &pps = *dec->activePps;
    const int32_t type = dec->nal.nal_unit_type;
    int32_t count = GetNumPocTotalCurr(dec);
    // This is only reported; parsing goes on with the count as it is.
    if (type >= kNalBlaWLp && type <= kNalCra && count != 0) {
        H265REF_LOG(dec, 1,
                    "IVL265D_Decode : The NALU Type is %d, the variable NumPocTotalCurr should be equal to 0!\n", type);
    }
    // Checked before the current picture is added below, so self-reference does not use up any of
    // iMaxRefNum. The separate return code is passed up unchanged by both callers, which lets it
    // be told apart from a syntax error.
    if (count > static_cast<int32_t>(dec->iMaxRefNum)) {
        H265REF_LOG(dec, 0, "IVL265D_Decode : The value of RefPic is %d, should be less than or equal to %d!\n", count,
                    static_cast<int32_t>(dec->iMaxRefNum));
        return kH265RefRefNum;
    }
    // The raised count matters further down: it lets an IDR picture with no other references pass
    // the minimum of 1, and it sets both the presence and the width of the list entries.
    if (pps.pps_curr_pic_ref_enabled_flag != 0) {
        ++count;
    }
    if (count < 1) {
        SLICE_FAIL("IVL265D_Decode : the value of NumPocTotalCurr is %d, it should be greater than or equal to 1!\n",
                   count);
    }
    // Without the override, the PPS defaults set in IndependentFields stand. The stream codes the
    // size minus one, so 0 means 1 entry, 14 means 15, and 15 is refused.
    if (H265D_u(bs, 1) != 0) {  // num_ref_idx_active_override_flag
        const uint32_t l0 = H265Dec_ue_v(bs);
        if (l0 >= 15) {
            SLICE_FAIL("IVL265D_Decode : the value of num_ref_idx_l0_active is %d, it should be in the range of 1~15!\n",
                       l0 == kH265UeFail ? -1 : static_cast<int32_t>(l0 + 1));
        }
        sh.num_ref_idx_l0_active = static_cast<int32_t>(l0 + 1);
        if (sh.slice_type == kSliceB) {
            const uint32_t l1 = H265Dec_ue_v(bs);
            if (l1 >= 15) {
                SLICE_FAIL("IVL265D_Decode : the value of num_ref_idx_l1_active is %d, it should be in the range of "
                           "1~15!\n",
                           l1 == kH265UeFail ? -1 : static_cast<int32_t>(l1 + 1));
            }
            sh.num_ref_idx_l1_active = static_cast<int32_t>(l1 + 1);
        }
    }
    // A P slice has no list 1, but the PPS default is still in this field and has to be cleared
    // before SetRefList and the collocated test.
    if (sh.slice_type == kSliceP) {
        sh.num_ref_idx_l1_active = 0;
    }
    sh.ref_pic_list_modification_flag_l0 = 0;
    sh.ref_pic_list_modification_flag_l1 = 0;
    // With a single candidate there is nothing to reorder and the flags are absent from the
    // stream; reading them anyway would shift every later field.
    if (pps.lists_modification_present_flag != 0 && count > 1) {
        sh.ref_pic_list_modification_flag_l0 = static_cast<int32_t>(H265D_u(bs, 1));
        if (sh.ref_pic_list_modification_flag_l0 != 0 &&
            ListEntries(dec, bs, count, sh.num_ref_idx_l0_active, sh.list_entry_l0, true) != 0) {
            return kSliceFail;
        }
        if (sh.slice_type == kSliceB) {
            sh.ref_pic_list_modification_flag_l1 = static_cast<int32_t>(H265D_u(bs, 1));
            if (sh.ref_pic_list_modification_flag_l1 != 0 &&
                ListEntries(dec, bs, count, sh.num_ref_idx_l1_active, sh.list_entry_l1, false) != 0) {
                return kSliceFail;
            }
        }
    }
    // Has to come after the sizes and list entries are known and before pred_weight_table, which
    // takes its entry counts and order counts from the lists.
    if (SetRefList(dec) != 0) {
        H265REF_LOG(dec, 0, "IVL265D_Decode : some of the refrence frames is not exist!\n");
        // Stays set after this header fails; the next first segment of a picture clears it.
        dec->missingRef = 1;
        return kSliceFail;
    }
    if (sh.slice_type == kSliceB) {
        sh.mvd_l1_zero_flag = static_cast<int32_t>(H265D_u(bs, 1));
    }
    if (pps.cabac_init_present_flag != 0) {
        sh.cabac_init_flag = static_cast<int32_t>(H265D_u(bs, 1));
    }
    if (sh.slice_temporal_mvp_enabled_flag != 0) {
        // A P slice does not code this flag, since list 0 is its only choice. The index that
        // follows is coded only when the chosen list has more than one entry.
        sh.collocated_from_l0_flag = sh.slice_type == kSliceB ? static_cast<int32_t>(H265D_u(bs, 1)) : 1;
        if ((sh.collocated_from_l0_flag != 0 && sh.num_ref_idx_l0_active > 1) ||
            (sh.collocated_from_l0_flag == 0 && sh.num_ref_idx_l1_active > 1)) {
            const uint32_t idx = H265Dec_ue_v(bs);
            if (idx > 14) {
                SLICE_FAIL("IVL265D_Decode : the value of collocated_ref_idx is %d, it should be in the range of "
                           "0~14!\n",
                           idx == kH265UeFail ? -1 : static_cast<int32_t>(idx));
            }
            sh.collocated_ref_idx = static_cast<int32_t>(idx);
        }
    }
    if (((pps.weighted_pred_flag != 0 && sh.slice_type == kSliceP) ||
         (pps.weighted_bipred_flag != 0 && sh.slice_type == kSliceB)) &&
        pred_weight_table(dec, bs) != 0) {
        return kSliceFail;
    }
    // The stream codes 5 minus the number of candidates: 0 gives 5 and 4 gives 1, so anything
    // above 4 would leave none.
    const uint32_t fiveMinus = H265Dec_ue_v(bs);
    if (fiveMinus > 4) {
        SLICE_FAIL("IVL265D_Decode : the value of max_num_merge_cand is %d, it should be in the range of 1~5!\n",
                   fiveMinus == kH265UeFail ? -1 : 5 - static_cast<int32_t>(fiveMinus));
    }
    sh.MaxNumMergeCand = 5 - static_cast<int32_t>(fiveMinus);
    // The value 2 leaves the choice to each slice, which then codes a flag. Otherwise the SPS
    // decides for all its slices: 0 gives 0 and 1 gives 1, with no bit read.
    if (sps.motion_vector_resolution_control_idc == 2) {
        sh.use_integer_mv_flag = static_cast<int32_t>(H265D_u(bs, 1));
    } else {
        sh.use_integer_mv_flag = sps.motion_vector_resolution_control_idc != 0 ? 1 : 0;
    }
    return 0;
}

// What this parser reads differently in the header's tail: the slice ACT
// offsets and the chroma QP offset flag passed over, deblocking offsets and
// counts stored once accepted, entry points read and dropped while data is
// left, unreadable values logged as -1, a refused slice QP logged as the sum.
constexpr dodada::h26x::H265SliceTailForm kTailForm{.readActAndChromaListFields = true,
                                                   .storeOffsetsBeforeCheck = false,
                                                   .keepEntryPointFields = false,
                                                   .saturateLoggedUe = false,
                                                   .keepRefusedSliceQp = false};

// Step 15: QP offsets, deblocking and loop filter.
int32_t FilterFields(VL265DECODER *dec, BitStream &bs)
{
    H265RefSyntaxReader reader{bs};
    H265RefSyntaxLog side{dec->uiChannel, dec->LogFxn};
    return dodada::h26x::H265_ReadSliceQpAndFilters(reader, side, kTailForm, *dec->activePps, dec->sh) ? 0
                                                                                                       : kSliceFail;
}

// Steps 5 to 11 of an independent segment, up to the SAO flags.
int32_t IndependentFields(VL265DECODER *dec, BitStream &bs)
{
    tagSLICE_HEADER &sh = dec->sh;
    const tagSPS &sps = *dec->activeSps;
    const tagPPS &pps = *dec->activePps;
    const int32_t type = dec->nal.nal_unit_type;
    // This and the assignments below set the values that hold when the slice does not code the
    // field. dec->sh survives from slice to slice, so without them an absent field would keep the
    // previous slice's value.
    sh.pic_output_flag = 1;
    sh.num_ref_idx_l0_active = pps.num_ref_idx_l0_default_active_minus1 + 1;
    sh.num_ref_idx_l1_active = pps.num_ref_idx_l1_default_active_minus1 + 1;
    sh.slice_deblocking_filter_disabled_flag = static_cast<uint8_t>(pps.pps_deblocking_filter_disabled_flag);
    sh.slice_beta_offset = pps.pps_beta_offset;
    sh.slice_tc_offset = pps.pps_tc_offset;
    sh.slice_temporal_mvp_enabled_flag = 0;
    sh.slice_sao_luma_flag = 0;
    sh.slice_sao_chroma_flag = 0;
    // IDR pictures and streams without long-term references never reach LongTermRefs, so old
    // entries must be dropped here. For IDR pictures pstStRps likewise stays null.
    dec->lt = tagLongTermRPS{};
    sh.pstStRps = nullptr;
    bs_skip_n_bits(bs, static_cast<uint32_t>(pps.num_extra_slice_header_bits));
    const uint32_t sliceType = H265Dec_ue_v(bs);
    if (sliceType >= 3) {
        SLICE_FAIL("IVL265D_Decode : the value of slice_type is %d, it should be in the range of 0~2!\n",
                   sliceType == kH265UeFail ? -1 : static_cast<int32_t>(sliceType));
    }
    sh.slice_type = static_cast<int32_t>(sliceType);
    const int32_t tid = dec->nal.TemporalId;
    // Random access pictures, and temporal layers whose buffer holds just one picture, have no
    // earlier picture to predict from. The check below lets other types through when the SPS
    // allows the current picture to reference itself, or in a layer other than 0.
    const bool mustBeIntra = (type >= kNalBlaWLp && type <= kNalIrapEnd) || sps.sps_max_dec_pic_buffering[tid] == 1;
    if (mustBeIntra && sh.slice_type != kSliceI && dec->nal.nuh_layer_id == 0 && sps.sps_curr_pic_ref_enabled_flag == 0) {
        SLICE_FAIL("IVL265D_Decode : the value of slice_type is %d, it should be equal to 2!\n", sh.slice_type);
    }
    if (pps.output_flag_present_flag != 0) {
        sh.pic_output_flag = static_cast<int32_t>(H265D_u(bs, 1));
    }
    if (sps.separate_colour_plane_flag != 0) {
        sh.colour_plane_id = static_cast<int32_t>(H265D_u(bs, 2));
        if (sh.colour_plane_id >= 3) {
            SLICE_FAIL("IVL265D_Decode : the value of colour_plane_id is %d, it should be less than 3!\n",
                       sh.colour_plane_id);
        }
    }
    const bool idr = type == kNalIdrWRadl || type == kNalIdrNLp;
    // The IDR branch skips SortRpsList, so counts left from the previous picture would otherwise
    // reach GetNumPocTotalCurr.
    for (tagREFLIST &list : dec->rps) {
        list.count = 0;
    }
    if (idr) {
        dec->prevPocTid0 = 0;
        dec->iCurPoc = 0;
    } else {
        sh.slice_pic_order_cnt_lsb = static_cast<int32_t>(H265D_u(bs, sps.log2_max_pic_order_cnt_lsb));
        // The order count is derived once per picture. Later segments still consume their LSB bits
        // but copy the count from curPic, so all segments of a picture agree.
        if (sh.first_slice_segment_in_pic_flag != 0) {
            ComputePicOrderCnt(dec);
        } else if (dec->picStarted != 0 && dec->curPic != nullptr) {
            dec->iCurPoc = dec->curPic->poc;
        } else {
            SLICE_FAIL("IVL265D_Decode : the first slice segment in pic is not valid, can't get the poc!\n");
        }
        if (dec->iCurPoc < 0) {
            SLICE_FAIL("IVL265D_Decode : the first slice segment in pic is not valid, the poc should not less than "
                       "0!\n");
        }
        if (ReferencePictureSet(dec, bs) != 0) {
            return kSliceFail;
        }
        // Uses the sets parsed just before and gives the counts that InterFields needs.
        if (SortRpsList(dec) != 0) {
            return kSliceFail;
        }
        if (sps.sps_temporal_mvp_enabled_flag != 0) {
            sh.slice_temporal_mvp_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
        }
    }
    if (sps.sample_adaptive_offset_enabled_flag != 0) {
        sh.slice_sao_luma_flag = static_cast<int32_t>(H265D_u(bs, 1));
        sh.slice_sao_chroma_flag = static_cast<int32_t>(H265D_u(bs, 1));
    }
    dec->refList[0].size = 0;
    dec->refList[1].size = 0;
    if (sh.slice_type != kSliceI) {
        // The code is returned as it is, because InterFields can report kH265RefRefNum as well as
        // kSliceFail.
        const int32_t code = InterFields(dec, bs);
        if (code != 0) {
            return code;
        }
    }
    return FilterFields(dec, bs);
}

}  // namespace

// Call once per slice segment, with dec->nal already filled and dec->bs at the first bit of the
// slice header. Segments of a picture must arrive after its first one, which opens the picture
// through picStarted and curPic.
int32_t DecodeMultSliceHeader(VL265DECODER *dec)
{
    BitStream &bs = dec->bs;
    tagSLICE_HEADER &sh = dec->sh;
    const int32_t type = dec->nal.nal_unit_type;
    dec->iCurPoc = 0;
    dec->missingCount = 0;
    dec->noCurrRef = 0;
    sh.first_slice_segment_in_pic_flag = static_cast<int32_t>(H265D_u(bs, 1));
    if (sh.first_slice_segment_in_pic_flag == 0) {
        // The temporal id is compared only while a picture is open; otherwise firstSegmentTid
        // would belong to an earlier picture.
        if (dec->picStarted != 0 && dec->nal.TemporalId != dec->firstSegmentTid) {
            SLICE_FAIL("IVL265D_Decode : the value of nuh_temporal_id is %d, it is not equal to firstSliceSegment "
                       "nuh_temporal_id!\n",
                       dec->nal.TemporalId);
        }
    } else {
        // A new first segment closes the previous picture at once. If this header then fails,
        // picStarted remains 0 and later segments cannot attach to the old picture.
        dec->picStarted = 0;
        dec->missingRef = 0;
        dec->independentHeader = 0;
    }
    if (type >= kNalBlaWLp && type <= kNalIrapEnd) {
        sh.no_output_of_prior_pics_flag = static_cast<int32_t>(H265D_u(bs, 1));
    }
    if (BindParameterSets(dec, H265Dec_ue_v(bs)) != 0) {
        return kSliceFail;
    }
    const tagSPS &sps = *dec->activeSps;
    const tagPPS &pps = *dec->activePps;
    sh.dependent_slice_segment_flag = 0;
    sh.slice_segment_address = 0;
    if (sh.first_slice_segment_in_pic_flag == 0) {
        if (pps.dependent_slice_segments_enabled_flag != 0) {
            sh.dependent_slice_segment_flag = static_cast<int32_t>(H265D_u(bs, 1));
        }
        const int32_t ctbs = sps.PicWidthInCtbsY * sps.PicHeightInCtbsY;
        // The address width follows from the picture size in coding tree blocks. A 1920x1080
        // picture with 64x64 blocks has 30 x 17 = 510 of them, coded in 9 bits, so 510 and 511 can
        // be written but are refused.
        const uint32_t address = H265D_u(bs, log2_tab2(static_cast<uint32_t>(ctbs)));
        if (address >= static_cast<uint32_t>(ctbs)) {
            SLICE_FAIL("IVL265D_Decode : the value of slice_segment_address is %d, it should be less than "
                       "PicSizeInCtbsY,whose value is %d !\n",
                       static_cast<int32_t>(address), ctbs);
        }
        sh.slice_segment_address = static_cast<int32_t>(address);
        dec->sliceAddress = sh.slice_segment_address;
        // A dependent segment takes its slice type, lists and filter settings from dec->sh, which
        // is usable only after this picture's first segment passed IndependentFields and got a
        // curPic.
        if (sh.dependent_slice_segment_flag != 0 && dec->independentHeader == 0) {
            SLICE_FAIL("IVL265D_Decode : the independent slice segment header is invalid !\n");
        }
    }
    if (sh.dependent_slice_segment_flag == 0) {
        const int32_t code = IndependentFields(dec, bs);
        if (code != 0) {
            return code;
        }
        if (sh.first_slice_segment_in_pic_flag != 0) {
            // When noCurrRef is set, RefreshDPB is skipped, and the null test below then applies
            // to whatever curPic already holds.
            if (dec->noCurrRef == 0) {
                RefreshDPB(dec);
            }
            if (dec->curPic == nullptr) {
                SLICE_FAIL("IVL265D_Decode : failed to allocate DPB!\n");
            }
            dec->independentHeader = 1;
        }
    } else if (dec->curPic != nullptr) {
        // iCurPoc was zeroed at the top and a dependent segment codes no order count, so it is
        // restored from the open picture.
        dec->iCurPoc = dec->curPic->poc;
    }
    // Step 17: entry points, the header extension and the slice QP.
    H265RefSyntaxReader reader{bs};
    H265RefSyntaxLog side{dec->uiChannel, dec->LogFxn};
    // Runs for dependent segments too, since they carry their own entry points and header
    // extension.
    if (!dodada::h26x::H265_ReadSliceTail(reader, side, kTailForm, pps, sps, sh)) {
        return kSliceFail;
    }
    // Catches later segments that got this far without an open picture, such as independent IDR
    // segments, for which IndependentFields does not look at picStarted. It also ensures curPic is
    // not null for the slice type update below.
    if (sh.first_slice_segment_in_pic_flag == 0) {
        if (dec->curPic == nullptr || dec->picStarted == 0) {
            SLICE_FAIL("IVL265D_Decode : it's not first slice segment and failed to allocate DPB before!\n");
        }
    } else {
        // Set only after the whole header has been read, so a failure in any earlier step leaves
        // the picture unopened.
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
