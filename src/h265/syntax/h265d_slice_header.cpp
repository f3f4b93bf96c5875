#include "h265/syntax/h265d_slice_header.h"

#include "h265/picture/h265d_dpb.h"
#include "h265/picture/h265d_frame.h"
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_decoder.h"
#include "h265/syntax/h265d_param_sets.h"
#include "h265/syntax/h265d_syntax_reader.h"
#include "h26x_syntax/h265_pred_weight.h"
#include "h26x_syntax/h265_slice_read.h"

namespace dodada::h265dec {

namespace {

#define SH_FAIL(...)                               \
    do {                                           \
        H265D_LOG(dec, kLogError, __VA_ARGS__);    \
        return kH265BadSliceHeader;                \
    } while (0)

// Ceil(Log2(n)) for n >= 1.
int32_t CeilLog2(int32_t n)
{
    int32_t bits = 0;
    while ((1 << bits) < n) {
        ++bits;
    }
    return bits;
}

int32_t ReadBits(H265D_BIT_STREAM *bs, int32_t n)
{
    return n == 0 ? 0 : static_cast<int32_t>(H265D_bs_read_n_bits(bs, n));
}

int32_t Ue(H265D_BIT_STREAM *bs)
{
    const uint32_t v = H265Dec_ue_v(bs);
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// A ue(v) count coded minus 1 (saturated, never overflowing).
int32_t CountMinus1(H265D_BIT_STREAM *bs)
{
    const int32_t v = Ue(bs);
    return v == INT32_MAX ? INT32_MAX : v + 1;
}

int32_t Flag(H265D_BIT_STREAM *bs)
{
    return static_cast<int32_t>(H265D_bs_read_1_bits(bs));
}

bool IsIrap(int32_t type)
{
    return type >= 16 && type <= 23;
}

// Steps up to the slice segment address: activation and the checks both
// the full reader and the dependency peek make.
uint32_t ReadAddress(H265D_DECODER *dec, H265D_BIT_STREAM *bs, H265D_SLICE_HEADER *sh, bool peek)
{
    const H265D_NAL_UNIT_HEADER &nal = dec->stNalHeader;
    sh->dependent_slice_segment_flag = 0;
    sh->first_slice_segment_in_pic_flag = Flag(bs);
    if (sh->first_slice_segment_in_pic_flag != 0) {
        dec->stFrame.bFirstSliceInPic = 0;
        if (!peek) {
            dec->bRefMissing = 0;
        }
    } else if (dec->stFrame.bFirstSliceInPic != 0 && nal.TemporalId != dec->stFrame.iFirstSliceTid) {
        SH_FAIL("IVL265D_Decode : the value of nuh_temporal_id is %d, it is not equal to firstSliceSegment "
                "nuh_temporal_id!\n", nal.TemporalId);
    }
    if (IsIrap(nal.nal_unit_type)) {
        sh->no_output_of_prior_pics_flag = Flag(bs);
    }
    const int32_t ppsId = Ue(bs);
    sh->slice_pic_parameter_set_id = ppsId;
    if (ppsId >= static_cast<int32_t>(dec->iMaxPPSNum)) {
        SH_FAIL("IVL265D_Decode : the value of slice_pic_parameter_set_id is %d, it should be in the range of "
                "0~(iMaxPPSNum - 1)!\n", ppsId);
    }
    H265D_PPS *pps = dec->apstPPS[ppsId];
    if (pps == nullptr || pps->valid == 0) {
        SH_FAIL("IVL265D_Decode : The ID of PPS that current SliceHeader refered is %d, which is not exist!\n", ppsId);
    }
    const int32_t spsId = pps->pps_seq_parameter_set_id;
    H265D_SPS *sps = spsId >= 0 && spsId < kMaxSpsSlots ? dec->apstSPS[spsId] : nullptr;
    if (sps == nullptr || sps->valid == 0) {
        SH_FAIL("IVL265D_Decode : The ID of SPS that current Slice refered is %d, which is not exist!\n", spsId);
    }
    const int32_t vpsId = sps->sps_video_parameter_set_id;
    H265D_VPS *vps = vpsId >= 0 && vpsId < kMaxVpsSlots ? dec->apstVPS[vpsId] : nullptr;
    if (vps == nullptr || vps->valid == 0) {
        SH_FAIL("IVL265D_Decode : The ID of VPS that current Slice refered is %d, which is not exist!\n", vpsId);
    }
    dec->pstCurPPS = pps;
    dec->pstCurSPS = sps;
    dec->pstCurVPS = vps;
    dec->iHighestTid = sps->sps_max_sub_layers_minus1;
    if (sh->first_slice_segment_in_pic_flag != 0) {
        sh->slice_segment_address = 0;
        dec->iSliceAddrRs = 0;
        return kH265Ok;
    }
    if (pps->dependent_slice_segments_enabled_flag != 0) {
        sh->dependent_slice_segment_flag = Flag(bs);
    }
    const int32_t ctbs = sps->PicWidthInCtbsY * sps->PicHeightInCtbsY;
    sh->slice_segment_address = ReadBits(bs, CeilLog2(ctbs));
    if (sh->slice_segment_address >= ctbs) {
        SH_FAIL("IVL265D_Decode : the value of slice_segment_address is %d, it should be less than "
                "PicSizeInCtbsY,whose value is %d !\n", sh->slice_segment_address, ctbs);
    }
    if (sh->dependent_slice_segment_flag == 0) {
        dec->iSliceAddrRs = sh->slice_segment_address;
        dec->bIndepSliceValid = 0;
    } else if (dec->bIndepSliceValid == 0) {
        SH_FAIL("IVL265D_Decode : the independent slice segment header is invalid !\n");
    }
    return kH265Ok;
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

// Steps from the long-term pictures to the RPS lists (non-IDR pictures).
uint32_t ReadReferenceSets(H265D_DECODER *dec, H265D_BIT_STREAM *bs, H265D_SLICE_HEADER *sh, int32_t poc)
{
    H265D_SPS *sps = dec->pstCurSPS;
    sh->short_term_ref_pic_set_sps_flag = Flag(bs);
    if (sh->short_term_ref_pic_set_sps_flag != 0) {
        if (sps->num_short_term_ref_pic_sets == 0) {
            SH_FAIL("IVL265D_Decode : the value of colour_plane_id is %d, it should be equal to 0 when "
                    "num_short_term_ref_pic_sets is equal to 0!\n", sh->short_term_ref_pic_set_sps_flag);
        }
        if (sps->num_short_term_ref_pic_sets > 1) {
            sh->short_term_ref_pic_set_idx = ReadBits(bs, CeilLog2(sps->num_short_term_ref_pic_sets));
        }
        if (sh->short_term_ref_pic_set_idx >= sps->num_short_term_ref_pic_sets) {
            return kH265BadSliceHeader;
        }
        sh->pstStRps = &sps->st_rps[sh->short_term_ref_pic_set_idx];
    } else {
        const int32_t n = sps->num_short_term_ref_pic_sets;
        if (DecodeShortTermRPS(sps, bs, n, n, sps->st_rps, dec->pUserData, dec->LogFxn) != 0) {
            return kH265BadSliceHeader;
        }
        sh->pstStRps = &sps->st_rps[n];
    }
    if (sps->long_term_ref_pics_present_flag != 0) {
        const int32_t maxLt = static_cast<int32_t>(sps->sps_max_dec_pic_buffering[sps->sps_max_sub_layers_minus1]) - 1;
        if (sps->num_long_term_ref_pics_sps > 0) {
            sh->num_long_term_sps = Ue(bs);
            if (sh->num_long_term_sps > sps->num_long_term_ref_pics_sps) {
                SH_FAIL("IVL265D_Decode : the value of num_long_term_sps is %d, it should be in the range of "
                        "0~num_long_term_ref_pics_sps!\n", sh->num_long_term_sps);
            }
        }
        sh->num_long_term_pics = Ue(bs);
        if (sh->num_long_term_pics > maxLt) {
            SH_FAIL("IVL265D_Decode : the value of num_long_term_pics is %d, it should not be bigger than "
                    "sps_max_dec_pic_buffering_minus1[sps_max_sub_layers_minus1]!\n", sh->num_long_term_pics);
        }
        const int32_t total = sh->num_long_term_sps + sh->num_long_term_pics;
        if (total > maxLt || total > kMaxLongTerm) {
            SH_FAIL("IVL265D_Decode : the value of uiNumLtRps is %d, it should not be bigger than "
                    "sps_max_dec_pic_buffering_minus1[sps_max_sub_layers_minus1]!\n", total);
        }
        for (int32_t i = 0; i < total; ++i) {
            if (i < sh->num_long_term_sps) {
                sh->lt_idx_sps[i] = 0;
                if (sps->num_long_term_ref_pics_sps > 1) {
                    sh->lt_idx_sps[i] = ReadBits(bs, CeilLog2(sps->num_long_term_ref_pics_sps));
                }
                if (sh->lt_idx_sps[i] >= sps->num_long_term_ref_pics_sps) {
                    SH_FAIL("IVL265D_Decode : the value of lt_idx_sps is %d, it should be in the range of "
                            "0~num_long_term_ref_pics_sps-1!\n", sh->lt_idx_sps[i]);
                }
            } else {
                sh->poc_lsb_lt[i] = ReadBits(bs, sps->log2_max_pic_order_cnt_lsb);
                sh->used_by_curr_pic_lt_flag[i] = Flag(bs);
            }
            sh->delta_poc_msb_present_flag[i] = Flag(bs);
            sh->delta_poc_msb_cycle_lt[i] = sh->delta_poc_msb_present_flag[i] != 0 ? Ue(bs) : 0;
        }
    }
    H265D_LT_RPS lt{};
    SetLongTermRPS(poc, sps, sh, &lt);
    SortRpsList(dec, poc, sh->pstStRps, &lt, dec->astRpsList);
    if (sps->sps_temporal_mvp_enabled_flag != 0) {
        sh->slice_temporal_mvp_enabled_flag = Flag(bs);
    }
    return kH265Ok;
}

// Steps of P and B slices: active counts, list modification, the lists,
// collocated picture, weights, merge candidates.
uint32_t ReadInterPart(H265D_DECODER *dec, H265D_BIT_STREAM *bs, H265D_SLICE_HEADER *sh, int32_t poc)
{
    const H265D_PPS *pps = dec->pstCurPPS;
    const H265D_SPS *sps = dec->pstCurSPS;
    int32_t total = 0;
    const uint32_t counted = GetNumPocTotalCurr(dec, sh, dec->astRpsList, &total);
    if (counted != kH265Ok) {
        return counted;
    }
    if (pps->pps_curr_pic_ref_enabled_flag != 0) {
        ++total;
    }
    if (total < 1) {
        SH_FAIL("IVL265D_Decode : the value of NumPocTotalCurr is %d, it should be greater than or equal to 1!\n",
                total);
    }
    const bool isB = sh->slice_type == SLICE_B;
    if (!isB) {
        sh->num_ref_idx_l1_active = 0;
    }
    sh->num_ref_idx_active_override_flag = Flag(bs);
    if (sh->num_ref_idx_active_override_flag != 0) {
        sh->num_ref_idx_l0_active = CountMinus1(bs);
        if (sh->num_ref_idx_l0_active < 1 || sh->num_ref_idx_l0_active > 15) {
            SH_FAIL("IVL265D_Decode : the value of num_ref_idx_l0_active is %d, it should be in the range of "
                    "1~15!\n", sh->num_ref_idx_l0_active);
        }
        if (isB) {
            sh->num_ref_idx_l1_active = CountMinus1(bs);
            if (sh->num_ref_idx_l1_active < 1 || sh->num_ref_idx_l1_active > 15) {
                SH_FAIL("IVL265D_Decode : the value of num_ref_idx_l1_active is %d, it should be in the range of "
                        "1~15!\n", sh->num_ref_idx_l1_active);
            }
        }
    }
    if (pps->lists_modification_present_flag != 0 && total > 1) {
        const int32_t bits = CeilLog2(total);
        sh->ref_pic_list_modification_flag_l0 = Flag(bs);
        if (sh->ref_pic_list_modification_flag_l0 != 0) {
            for (int32_t i = 0; i < sh->num_ref_idx_l0_active; ++i) {
                sh->list_entry_l0[i] = ReadBits(bs, bits);
                if (sh->list_entry_l0[i] >= total) {
                    SH_FAIL("IVL265D_Decode : the value of pstSliceHeader->list_entry_l0[i] is %d, it should be in "
                            "the range of 0~iNumPocTotalCurr -1!\n", sh->list_entry_l0[i]);
                }
            }
        }
        if (isB) {
            sh->ref_pic_list_modification_flag_l1 = Flag(bs);
            if (sh->ref_pic_list_modification_flag_l1 != 0) {
                for (int32_t i = 0; i < sh->num_ref_idx_l1_active; ++i) {
                    sh->list_entry_l1[i] = ReadBits(bs, bits);
                    if (sh->list_entry_l1[i] >= total) {
                        SH_FAIL("IVL265D_Decode : the value of pstSliceHeader->list_entry_l1[i] is %d, it should be "
                                "in the range of 0~iNumPocTotalCurr -1!\n", sh->list_entry_l1[i]);
                    }
                }
            }
        }
    }
    if (SetRefList(dec, dec->astRpsList, dec->astRefPicList, poc) != kH265Ok) {
        dec->bRefMissing = 1;
        SH_FAIL("IVL265D_Decode : some of the refrence frames is not exist!\n");
    }
    if (isB) {
        sh->mvd_l1_zero_flag = Flag(bs);
    }
    if (pps->cabac_init_present_flag != 0) {
        sh->cabac_init_flag = Flag(bs);
    }
    if (sh->slice_temporal_mvp_enabled_flag != 0) {
        if (isB) {
            sh->collocated_from_l0_flag = Flag(bs);
        }
        const int32_t active = sh->collocated_from_l0_flag != 0 ? sh->num_ref_idx_l0_active : sh->num_ref_idx_l1_active;
        if (active > 1) {
            sh->collocated_ref_idx = Ue(bs);
            if (sh->collocated_ref_idx > 14) {
                SH_FAIL("IVL265D_Decode : the value of collocated_ref_idx is %d, it should be in the range of 0~14!\n",
                        sh->collocated_ref_idx);
            }
        }
    }
    if ((pps->weighted_pred_flag != 0 && sh->slice_type == SLICE_P) ||
        (pps->weighted_bipred_flag != 0 && isB)) {
        if (pred_weight_table(dec, bs, dec->pUserData, dec->LogFxn) != 0) {
            return kH265BadSliceHeader;
        }
    }
    const int32_t fiveMinus = Ue(bs);
    if (fiveMinus >= 5) {
        SH_FAIL("IVL265D_Decode : the value of max_num_merge_cand is %d, it should be in the range of 1~5!\n",
                5 - fiveMinus);
    }
    sh->MaxNumMergeCand = 5 - fiveMinus;
    if (sps->motion_vector_resolution_control_idc == 2) {
        sh->use_integer_mv_flag = Flag(bs);
    } else {
        sh->use_integer_mv_flag = sps->motion_vector_resolution_control_idc != 0 ? 1 : 0;
    }
    return kH265Ok;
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

// QP and loop-filter controls (steps 28-29).
uint32_t ReadQpAndFilters(H265D_DECODER *dec, H265D_BIT_STREAM *bs, H265D_SLICE_HEADER *sh)
{
    H265dSyntaxReader reader{bs};
    H265dSyntaxLog side{dec->pUserData, dec->LogFxn};
    return h26x::H265_ReadSliceQpAndFilters(reader, side, kTailForm, *dec->pstCurPPS, *sh) ? kH265Ok
                                                                                           : kH265BadSliceHeader;
}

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
    const H265D_NAL_UNIT_HEADER &nal = dec->stNalHeader;
    H265D_SPS *sps = dec->pstCurSPS;
    const H265D_PPS *pps = dec->pstCurPPS;
    LoadDefaults(pps, sh);
    for (int32_t i = 0; i < pps->num_extra_slice_header_bits; ++i) {
        bs_skip_n_bits(bs, 1);
    }
    sh->slice_type = Ue(bs);
    if (sh->slice_type > 2) {
        SH_FAIL("IVL265D_Decode : the value of slice_type is %d, it should be in the range of 0~2!\n", sh->slice_type);
    }
    const int32_t tid = nal.TemporalId < kMaxSubLayers ? nal.TemporalId : kMaxSubLayers - 1;
    const bool intraOnly = IsIrap(nal.nal_unit_type) || sps->sps_max_dec_pic_buffering[tid] == 1;
    if (sh->slice_type != SLICE_I && intraOnly && nal.nuh_layer_id == 0 && sps->sps_curr_pic_ref_enabled_flag == 0) {
        SH_FAIL("IVL265D_Decode : the value of slice_type is %d, it should be equal to 2!\n", sh->slice_type);
    }
    dec->iLastSliceType = sh->slice_type;
    if (pps->output_flag_present_flag != 0) {
        sh->pic_output_flag = Flag(bs);
    }
    if (sps->separate_colour_plane_flag != 0) {
        sh->colour_plane_id = ReadBits(bs, 2);
        if (sh->colour_plane_id > 2) {
            SH_FAIL("IVL265D_Decode : the value of colour_plane_id is %d, it should be less than 3!\n",
                    sh->colour_plane_id);
        }
    }
    int32_t poc = 0;
    const int32_t type = nal.nal_unit_type;
    if (type == 19 || type == 20) {
        if (sh->first_slice_segment_in_pic_flag != 0) {
            SetPrevTid0Pic(dec);
        }
        for (H265D_RPS_LIST &list : dec->astRpsList) {
            list.iNumPic = 0;
        }
    } else {
        sh->slice_pic_order_cnt_lsb = ReadBits(bs, sps->log2_max_pic_order_cnt_lsb);
        if (sh->first_slice_segment_in_pic_flag != 0) {
            poc = ComputePicOrderCnt(dec);
        } else {
            if (dec->stFrame.bFirstSliceInPic == 0 || dec->pstCurPic == nullptr) {
                SH_FAIL("IVL265D_Decode : the first slice segment in pic is not valid, can't get the poc!\n");
            }
            poc = dec->pstCurPic->iPoc;
        }
        if (poc < 0) {
            SH_FAIL("IVL265D_Decode : the first slice segment in pic is not valid, the poc should not less than 0!\n");
        }
        result = ReadReferenceSets(dec, bs, sh, poc);
        if (result != kH265Ok) {
            return result;
        }
    }
    if (sps->sample_adaptive_offset_enabled_flag != 0) {
        sh->slice_sao_luma_flag = Flag(bs);
        sh->slice_sao_chroma_flag = Flag(bs);
    }
    if (sh->slice_type != SLICE_I) {
        result = ReadInterPart(dec, bs, sh, poc);
        if (result != kH265Ok) {
            return result;
        }
    } else {
        dec->astRefPicList[0].iNumPic = 0;
        dec->astRefPicList[1].iNumPic = 0;
    }
    result = ReadQpAndFilters(dec, bs, sh);
    if (result != kH265Ok) {
        return result;
    }
    if (sh->first_slice_segment_in_pic_flag != 0) {
        RefreshDPB(dec, poc, dec->astRpsList);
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
