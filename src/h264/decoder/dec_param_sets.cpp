#include "h264/decoder/dec_param_sets.h"

#include "h264/decoder/dec_quant_tables.h"
#include "h264/decoder/decoder_codes.h"

namespace dodada::h264dec {

namespace {

// A refusal after the record exists: the set is dropped and its slot emptied.
uint32_t DropSps(DecObj *dec, int32_t id, const char *text, uint32_t code)
{
    DecLog(dec, text);
    mm_free(&dec->mm, dec->spsList[id]);
    if (dec->activeSps == dec->spsList[id]) {
        dec->activeSps = nullptr;
    }
    dec->spsList[id] = nullptr;
    return code;
}

uint32_t DropPps(DecObj *dec, int32_t id, const char *text, uint32_t code)
{
    DecLog(dec, text);
    PicParamSet *pps = dec->ppsList[id];
    mm_free(&dec->mm, pps->slice_group_map);
    mm_free(&dec->mm, pps);
    if (dec->activePps == pps) {
        dec->activePps = nullptr;
    }
    dec->ppsList[id] = nullptr;
    return code;
}

void ReadScalingLists(DecBitstream *bs, int count, int32_t *present, int32_t (*lists4x4)[16],
                      int32_t (*lists8x8)[64], int32_t *useDefault)
{
    for (int i = 0; i < 8; ++i) {
        present[i] = 0;
        useDefault[i] = 0;
    }
    for (int i = 0; i < count; ++i) {
        present[i] = static_cast<int32_t>(bs_u(bs, 1));
        if (present[i] == 0) {
            continue;
        }
        if (i < 6) {
            Scaling_List(lists4x4[i], 16, &useDefault[i], bs);
        } else {
            Scaling_List(lists8x8[i - 6], 64, &useDefault[i], bs);
        }
    }
}

}  // namespace

SeqOutputFields SeqOutputFieldsOf(const SeqParamSet *sps)
{
    SeqOutputFields fields{};
    fields.profileIdc = sps->profile_idc;
    fields.levelIdc = sps->level_idc;
    fields.numRefFrames = sps->num_ref_frames;
    fields.width =
        16 * (sps->pic_width_in_mbs_minus1 + 1) - 2 * (sps->frame_crop_left_offset + sps->frame_crop_right_offset);
    fields.height = 16 * (sps->pic_height_in_map_units_minus1 + 1) -
                    2 * (sps->frame_crop_top_offset + sps->frame_crop_bottom_offset);
    fields.stride = 16 * (sps->pic_width_in_mbs_minus1 + 1) + 64;
    return fields;
}

bool IsAnnexALevel(uint32_t level)
{
    static constexpr uint32_t kLevels[] = {9, 10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51};
    for (uint32_t l : kLevels) {
        if (l == level) {
            return true;
        }
    }
    return false;
}

uint32_t hrd_parameters(DecObj *dec, DecBitstream *bs, HrdParams *hrd)
{
    const uint32_t cpbCnt = ue_v(bs);
    if (cpbCnt > 32) {
        DecLog(dec, "cpb_cnt_minus1 exceeds 32!\n");
        return kDecSliceError;
    }
    hrd->cpb_cnt_minus1 = static_cast<int32_t>(cpbCnt);
    (void)bs_u(bs, 4);  // bit_rate_scale
    (void)bs_u(bs, 4);  // cpb_size_scale
    for (uint32_t i = 0; i <= cpbCnt; ++i) {
        (void)ue_v(bs);       // bit_rate_value_minus1
        (void)ue_v(bs);       // cpb_size_value_minus1
        (void)bs_u(bs, 1);    // cbr_flag
    }
    (void)bs_u(bs, 5);  // initial_cpb_removal_delay_length_minus1
    hrd->cpb_removal_delay_length_minus1 = static_cast<int32_t>(bs_u(bs, 5));
    hrd->dpb_output_delay_length_minus1 = static_cast<int32_t>(bs_u(bs, 5));
    hrd->time_offset_length = static_cast<int32_t>(bs_u(bs, 5));
    return kDecOk;
}

uint32_t vui_parameters(DecObj *dec, DecBitstream *bs, SeqParamSet *sps)
{
    if (bs_u(bs, 1) != 0) {  // aspect_ratio_info_present_flag
        if (bs_u(bs, 8) == 255) {
            (void)bs_u(bs, 16);  // sar_width
            (void)bs_u(bs, 16);  // sar_height
        }
    }
    if (bs_u(bs, 1) != 0) {  // overscan_info_present_flag
        (void)bs_u(bs, 1);
    }
    if (bs_u(bs, 1) != 0) {  // video_signal_type_present_flag
        (void)bs_u(bs, 3);
        (void)bs_u(bs, 1);
        if (bs_u(bs, 1) != 0) {
            (void)bs_u(bs, 24);  // colour primaries, transfer, matrix
        }
    }
    if (bs_u(bs, 1) != 0) {  // chroma_loc_info_present_flag
        (void)ue_v(bs);
        (void)ue_v(bs);
    }
    if (bs_u(bs, 1) != 0) {  // timing_info_present_flag
        (void)bs_u(bs, 32);
        (void)bs_u(bs, 32);
        (void)bs_u(bs, 1);
    }
    sps->nal_hrd_parameters_present_flag = static_cast<int32_t>(bs_u(bs, 1));
    if (sps->nal_hrd_parameters_present_flag != 0 && hrd_parameters(dec, bs, &sps->nal_hrd) != kDecOk) {
        return kDecSliceError;
    }
    sps->vcl_hrd_parameters_present_flag = static_cast<int32_t>(bs_u(bs, 1));
    if (sps->vcl_hrd_parameters_present_flag != 0 && hrd_parameters(dec, bs, &sps->vcl_hrd) != kDecOk) {
        return kDecSliceError;
    }
    if (sps->nal_hrd_parameters_present_flag != 0 || sps->vcl_hrd_parameters_present_flag != 0) {
        (void)bs_u(bs, 1);  // low_delay_hrd_flag
    }
    sps->pic_struct_present_flag = static_cast<int32_t>(bs_u(bs, 1));
    if (bs_u(bs, 1) != 0) {  // bitstream_restriction_flag
        (void)bs_u(bs, 1);   // motion_vectors_over_pic_boundaries_flag
        static const char *const kTexts[5] = {"max_bytes_per_pic_denom exceeds 16!\n",
                                              "max_bits_per_mb_denom exceeds 16!\n",
                                              "log2_max_mv_length_horizontal exceeds 16!\n",
                                              "log2_max_mv_length_vertical exceeds 16!\n",
                                              "num_reorder_frames exceeds 16!\n"};
        for (const char *text : kTexts) {
            if (ue_v(bs) > 16) {
                DecLog(dec, text);
                return kDecSliceError;
            }
        }
        (void)ue_v(bs);  // max_dec_frame_buffering
    }
    return kDecOk;
}

uint32_t decode_sps(DecObj *dec, DecBitstream *bs, int32_t *spsId)
{
    const uint32_t profile = bs_u(bs, 8);
    if (profile != 66 && profile != 77 && profile != 100) {
        DecLog(dec, "decode_sps : profile_idc is not 66/77/100!\n");
        return kDecBadProfile;
    }
    const uint32_t set0 = bs_u(bs, 1);
    const uint32_t set1 = bs_u(bs, 1);
    const uint32_t set2 = bs_u(bs, 1);
    (void)bs_u(bs, 5);
    const uint32_t level = bs_u(bs, 8);
    if (level > 51) {
        DecLog(dec, "decode_sps : level_idc exceeds 51!\n");
        return kDecBadLevel;
    }
    if (!IsAnnexALevel(level)) {
        DecLog(dec, "decode_sps : level_idc is not the value in h.264 white paper ANEX. A!\n");
        return kDecSpsError;
    }
    const uint32_t id = ue_v(bs);
    if (id > 31) {
        DecLog(dec, "decode_sps : sps_id exceeds 31!\n");
        return kDecSpsError;
    }
    const int32_t sid = static_cast<int32_t>(id);
    if (dec->spsList[sid] == nullptr) {
        dec->spsList[sid] = static_cast<SeqParamSet *>(mm_malloc(&dec->mm, sizeof(SeqParamSet), 16));
        if (dec->spsList[sid] == nullptr) {
            DecLog(dec, "decode_sps : sps memory malloc failed!\n");
            return kDecNoMemory;
        }
    }
    SeqParamSet *sps = dec->spsList[sid];
    sps->profile_idc = static_cast<int32_t>(profile);
    sps->constraint_set0_flag = static_cast<int32_t>(set0);
    sps->constraint_set1_flag = static_cast<int32_t>(set1);
    sps->constraint_set2_flag = static_cast<int32_t>(set2);
    sps->level_idc = static_cast<int32_t>(level);
    sps->seq_parameter_set_id = sid;

    sps->chroma_format_idc = 1;
    sps->bit_depth_luma_minus8 = 0;
    sps->bit_depth_chroma_minus8 = 0;
    sps->qpprime_y_zero_transform_bypass_flag = 0;
    sps->seq_scaling_matrix_present_flag = 0;
    if (profile == 100) {
        if (ue_v(bs) != 1) {
            return DropSps(dec, sid, "decode_sps : chroma_format_idc is not 1!\n", kDecSpsError);
        }
        if (ue_v(bs) != 0) {
            return DropSps(dec, sid, "decode_sps : bit_depth_luma_minus8 is not 0!\n", kDecSpsError);
        }
        if (ue_v(bs) != 0) {
            return DropSps(dec, sid, "decode_sps : bit_depth_chroma_minus8 is not 0!\n", kDecSpsError);
        }
        if (bs_u(bs, 1) != 0) {
            return DropSps(dec, sid, "decode_sps : qpprime_y_zero_transform_bypass_flag is not 0!\n", kDecSpsError);
        }
        sps->seq_scaling_matrix_present_flag = static_cast<int32_t>(bs_u(bs, 1));
        if (sps->seq_scaling_matrix_present_flag != 0) {
            ReadScalingLists(bs, 8, sps->seq_scaling_list_present_flag, sps->scaling_list_4x4, sps->scaling_list_8x8,
                             sps->use_default_scaling_matrix_flag);
        }
    }
    const uint32_t log2MaxFrameNum = ue_v(bs);
    if (log2MaxFrameNum > 12) {
        return DropSps(dec, sid, "decode_sps : log2_max_frame_num_minus4 exceeds 12!\n", kDecSpsError);
    }
    sps->log2_max_frame_num_minus4 = static_cast<int32_t>(log2MaxFrameNum);
    const uint32_t pocType = ue_v(bs);
    if (pocType > 2) {
        return DropSps(dec, sid, "decode_sps : pic_order_cnt_type exceeds 2!\n", kDecSpsError);
    }
    sps->pic_order_cnt_type = static_cast<int32_t>(pocType);
    if (pocType == 0) {
        const uint32_t log2MaxLsb = ue_v(bs);
        if (log2MaxLsb > 12) {
            return DropSps(dec, sid, "decode_sps : log2_max_pic_order_cnt_lsb_minus4 exceeds 12!\n", kDecSpsError);
        }
        sps->log2_max_pic_order_cnt_lsb_minus4 = static_cast<int32_t>(log2MaxLsb);
    } else if (pocType == 1) {
        sps->delta_pic_order_always_zero_flag = static_cast<int32_t>(bs_u(bs, 1));
        (void)se_v32bit(bs, &sps->offset_for_non_ref_pic);
        (void)se_v32bit(bs, &sps->offset_for_top_to_bottom_field);
        const uint32_t cycle = ue_v(bs);
        if (cycle == 0) {
            return DropSps(dec, sid, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle can't equal to 0!\n",
                           kDecSliceError);
        }
        if (cycle > 255) {
            return DropSps(dec, sid, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle exceeds 255!\n",
                           kDecSpsError);
        }
        sps->num_ref_frames_in_pic_order_cnt_cycle = static_cast<int32_t>(cycle);
        for (uint32_t i = 0; i < cycle; ++i) {
            (void)se_v32bit(bs, &sps->offset_for_ref_frame[i]);
        }
    }
    const uint32_t refs = ue_v(bs);
    if (refs > 16) {
        return DropSps(dec, sid, "decode_sps : num_ref_frames exceeds 16!\n", kDecTooManyRefs);
    }
    sps->num_ref_frames = static_cast<int32_t>(refs);
    (void)bs_u(bs, 1);
    sps->gaps_in_frame_num_value_allowed_flag = 0;  // frame-number gaps are handled as losses
    const uint32_t widthMinus1 = ue_v(bs);
    if (widthMinus1 < 1) {
        return DropSps(dec, sid, "decode_sps : pic_width_in_mbs_minus1 exceeds the range!\n", kDecBadPicSize);
    }
    const uint32_t heightMinus1 = ue_v(bs);
    if (heightMinus1 < 1) {
        return DropSps(dec, sid, "decode_sps : pic_height_in_map_units_minus1 exceeds the range!\n",
                       kDecBadPicSize);
    }
    if ((static_cast<uint64_t>(widthMinus1) + 1) * (static_cast<uint64_t>(heightMinus1) + 1) > kMaxMbs) {
        return DropSps(dec, sid,
                       "decode_sps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds the range!\n",
                       kDecBadPicSize);
    }
    sps->pic_width_in_mbs_minus1 = static_cast<int32_t>(widthMinus1);
    sps->pic_height_in_map_units_minus1 = static_cast<int32_t>(heightMinus1);
    sps->frame_mbs_only_flag = static_cast<int32_t>(bs_u(bs, 1));
    if (sps->frame_mbs_only_flag != 1) {
        return DropSps(dec, sid, "decode_sps : frame_mbs_only_flag indicates field!\n", kDecFieldCoding);
    }
    sps->mb_adaptive_frame_field_flag = 0;
    sps->direct_8x8_inference_flag = static_cast<int32_t>(bs_u(bs, 1));
    sps->frame_cropping_flag = static_cast<int32_t>(bs_u(bs, 1));
    sps->frame_crop_left_offset = 0;
    sps->frame_crop_right_offset = 0;
    sps->frame_crop_top_offset = 0;
    sps->frame_crop_bottom_offset = 0;
    if (sps->frame_cropping_flag != 0) {
        const uint64_t left = ue_v(bs);
        const uint64_t right = ue_v(bs);
        const uint64_t top = ue_v(bs);
        const uint64_t bottom = ue_v(bs);
        if (left + right > 8 * (uint64_t{widthMinus1} + 1) || top + bottom > 8 * (uint64_t{heightMinus1} + 1)) {
            return DropSps(dec, sid, "decode_sps : crop offsets exceeds limits!\n", kDecSpsError);
        }
        sps->frame_crop_left_offset = static_cast<int32_t>(left);
        sps->frame_crop_right_offset = static_cast<int32_t>(right);
        sps->frame_crop_top_offset = static_cast<int32_t>(top);
        sps->frame_crop_bottom_offset = static_cast<int32_t>(bottom);
    }
    sps->vui_parameters_present_flag = static_cast<int32_t>(bs_u(bs, 1));
    sps->nal_hrd_parameters_present_flag = 0;
    sps->vcl_hrd_parameters_present_flag = 0;
    sps->pic_struct_present_flag = 0;
    if (sps->vui_parameters_present_flag != 0) {
        (void)vui_parameters(dec, bs, sps);  // its refusals are logged only
    }
    *spsId = sid;
    return kDecOk;
}

uint32_t decode_pps(DecObj *dec, DecCommon *common, DecBitstream *bs, int32_t *ppsId)
{
    (void)common;
    const uint32_t id = ue_v(bs);
    if (id > 255) {
        DecLog(dec, "decode_pps : pps_id exceeds 255!\n");
        return kDecPpsError;
    }
    const uint32_t spsId = ue_v(bs);
    if (spsId > 31) {
        DecLog(dec, "decode_pps : sps_id exceeds 31!\n");
        return kDecPpsError;
    }
    const int32_t pid = static_cast<int32_t>(id);
    if (dec->ppsList[pid] == nullptr) {
        dec->ppsList[pid] = static_cast<PicParamSet *>(mm_malloc(&dec->mm, sizeof(PicParamSet), 16));
        if (dec->ppsList[pid] == nullptr) {
            DecLog(dec, "decode_pps : pps malloc failed!\n");
            return kDecNoMemory;
        }
    }
    PicParamSet *pps = dec->ppsList[pid];
    pps->slice_group_map = nullptr;
    pps->pic_parameter_set_id = pid;
    pps->seq_parameter_set_id = static_cast<int32_t>(spsId);
    dec->activePps = pps;
    pps->entropy_coding_mode_flag = static_cast<int32_t>(bs_u(bs, 1));
    pps->pic_order_present_flag = static_cast<int32_t>(bs_u(bs, 1));
    const uint32_t groups = ue_v(bs);
    if (groups > 7) {
        return DropPps(dec, pid, "decode_pps : num_slice_groups_minus1 exceeds 7!\n", kDecPpsError);
    }
    if (groups != 0) {
        return DropPps(dec, pid, "decode_pps : num_slice_groups_minus1 is not 0!\n", kDecPpsError);
    }
    pps->num_slice_groups_minus1 = 0;
    pps->slice_group_change_rate_minus1 = 0;
    const uint32_t l0 = ue_v(bs);
    if (l0 > 31) {
        return DropPps(dec, pid, "decode_pps : num_ref_idx_l0_active_minus1 exceeds 31!\n", kDecPpsError);
    }
    const uint32_t l1 = ue_v(bs);
    if (l1 > 31) {
        return DropPps(dec, pid, "decode_pps : num_ref_idx_l1_active_minus1 exceeds 31!\n", kDecPpsError);
    }
    pps->num_ref_idx_l0_active_minus1 = static_cast<int32_t>(l0);
    pps->num_ref_idx_l1_active_minus1 = static_cast<int32_t>(l1);
    pps->weighted_pred_flag = static_cast<int32_t>(bs_u(bs, 1));
    pps->weighted_bipred_idc = static_cast<int32_t>(bs_u(bs, 2));
    if (pps->weighted_pred_flag != 0) {
        return DropPps(dec, pid, "decode_pps : weighted_pred_flag is not 0!\n", kDecWeightedPred);
    }
    if (pps->weighted_bipred_idc != 0) {
        return DropPps(dec, pid, "decode_pps : weighted_bipred_idc is not 0!\n", kDecWeightedPred);
    }
    pps->pic_init_qp_minus26 = se_v(bs);
    if (pps->pic_init_qp_minus26 < -26 || pps->pic_init_qp_minus26 > 25) {
        return DropPps(dec, pid, "decode_pps : pic_init_qp_minus26 exceeds range!\n", kDecPpsError);
    }
    pps->pic_init_qs_minus26 = se_v(bs);
    if (pps->pic_init_qs_minus26 < -26 || pps->pic_init_qs_minus26 > 25) {
        return DropPps(dec, pid, "decode_pps : pic_init_qs_minus26 exceeds range!\n", kDecPpsError);
    }
    pps->chroma_qp_index_offset = se_v(bs);
    if (pps->chroma_qp_index_offset < -12 || pps->chroma_qp_index_offset > 12) {
        return DropPps(dec, pid, "decode_pps : chroma_qp_index_offset exceeds range!\n", kDecPpsError);
    }
    pps->deblocking_filter_control_present_flag = static_cast<int32_t>(bs_u(bs, 1));
    pps->constrained_intra_pred_flag = static_cast<int32_t>(bs_u(bs, 1));
    pps->redundant_pic_cnt_present_flag = static_cast<int32_t>(bs_u(bs, 1));
    pps->transform_8x8_mode_flag = 0;
    pps->pic_scaling_matrix_present_flag = 0;
    pps->second_chroma_qp_index_offset = pps->chroma_qp_index_offset;
    if (more_rbsp_data(bs)) {
        pps->transform_8x8_mode_flag = static_cast<int32_t>(bs_u(bs, 1));
        pps->pic_scaling_matrix_present_flag = static_cast<int32_t>(bs_u(bs, 1));
        if (pps->pic_scaling_matrix_present_flag != 0) {
            ReadScalingLists(bs, 6 + 2 * pps->transform_8x8_mode_flag, pps->pic_scaling_list_present_flag,
                             pps->scaling_list_4x4, pps->scaling_list_8x8, pps->use_default_scaling_matrix_flag);
        }
        pps->second_chroma_qp_index_offset = se_v(bs);
        if (pps->second_chroma_qp_index_offset < -12 || pps->second_chroma_qp_index_offset > 12) {
            return DropPps(dec, pid, "decode_pps : chroma_qp_index_offset2 exceeds range!\n", kDecPpsError);
        }
    }
    *ppsId = pid;
    return kDecOk;
}

uint32_t decode_SEI(DecObj *dec, DecBitstream *bs, uint32_t *value)
{
    (void)dec;
    *value = ue_v(bs);
    return kDecOk;
}

}  // namespace dodada::h264dec
