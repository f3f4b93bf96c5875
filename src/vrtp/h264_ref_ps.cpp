// Sequence and picture parameter sets of the reference-structure parser.
#include "support/securec.h"
#include "vrtp/h264_ref_internal.h"

namespace vrtp {

namespace {

// level_idc is ten times the level number, so 31 is level 3.1; 9 stands for level 1b.
bool LevelKnown(int32_t level)
{
    static const int32_t kLevels[] = {9, 10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51};
    for (int32_t known : kLevels) {
        if (known == level) {
            return true;
        }
    }
    return false;
}

// Six 4x4 lists then (count - 6) 8x8 lists, each behind its present flag.
void ReadScalingLists(BitStream &bs, tagSCALING &s, int32_t count)
{
    // count is 6 or 8, so the 8x8 index i - 6 is 0 or 1. A list that is absent keeps the zeros the
    // caller has put in the set.
    for (int32_t i = 0; i < count; ++i) {
        s.listPresent[i] = static_cast<uint8_t>(u_v(bs, 1));
        if (s.listPresent[i] == 0) {
            continue;
        }
        if (i < 6) {
            Scaling_List(bs, s.list4x4[i], 16, s.useDefault[i]);
        } else {
            Scaling_List(bs, s.list8x8[i - 6], 64, s.useDefault[i]);
        }
    }
}

// Parses an SPS into the slot of its id and accepts only what the reference parser handles: 4:2:0,
// 8 bits, frames only. Each field is read in bitstream order, so a field that is not needed still
// has to be consumed. The output size is written only when all checks have passed.
int32_t decode_sps(tag_DECODER_OBJECT *obj)
{
    BitStream &bs = obj->bs;
    const int32_t profile = u_v(bs, 8);
    int32_t flags[3];
    for (int32_t &flag : flags) {
        flag = u_v(bs, 1);
    }
    (void)u_v(bs, 5);  // constraint_set3..5 and the reserved bits
    const int32_t level = u_v(bs, 8);
    const int32_t id = ue_v(bs);
    // The profile is tested before the fields that depend on it are read, since other profiles can
    // carry further fields. Profile, level and id are read first and judged in that order, so the
    // first failing test decides the error code.
    if (profile != 66 && profile != 77 && profile != 100) {
        return H264RefFail(obj, "decode_sps : profile_idc is not 66/77/100!\n", kH264RefProfile);
    }
    if (level > 51) {
        return H264RefFail(obj, "decode_sps : level_idc exceeds 51!\n", kH264RefLevel);
    }
    // Levels above 51 have already gone with their own code; this catches gaps in between, such as
    // 23.
    if (!LevelKnown(level)) {
        return H264RefFail(obj, "decode_sps : level_idc is not the value in h.264 white paper ANEX. A!\n", kH264RefSpsError);
    }
    // ue_v never returns a negative number, so an upper bound is enough, and its 65535 for
    // overlong codes fails here too.
    if (id > 31) {
        return H264RefFail(obj, "decode_sps : sps_id exceeds 31!\n", kH264RefSpsError);
    }
    tagSPS &sps = obj->sps[id];
    (void)memset_s(&sps, sizeof(sps), 0, sizeof(sps));
    sps.profile_idc = profile;
    for (int i = 0; i < 3; ++i) {
        sps.constraint_set_flags[i] = flags[i];
    }
    sps.level_idc = level;
    sps.seq_parameter_set_id = id;
    // Profiles 66 and 77 do not carry the chroma format; 4:2:0 is implied.
    sps.chroma_format_idc = 1;
    if (profile == 100) {
        sps.chroma_format_idc = ue_v(bs);
        // Only 4:2:0 passes, so the separate colour plane flag, which belongs to format 3, never
        // has to be read.
        if (sps.chroma_format_idc != 1) {
            return H264RefFail(obj, "decode_sps : chroma_format_idc is not 1!\n", kH264RefSpsError);
        }
        sps.bit_depth_luma_minus8 = ue_v(bs);
        if (sps.bit_depth_luma_minus8 != 0) {
            return H264RefFail(obj, "decode_sps : bit_depth_luma_minus8 is not 0!\n", kH264RefSpsError);
        }
        sps.bit_depth_chroma_minus8 = ue_v(bs);
        if (sps.bit_depth_chroma_minus8 != 0) {
            return H264RefFail(obj, "decode_sps : bit_depth_chroma_minus8 is not 0!\n", kH264RefSpsError);
        }
        sps.qpprime_y_zero_transform_bypass_flag = u_v(bs, 1);
        if (sps.qpprime_y_zero_transform_bypass_flag != 0) {
            return H264RefFail(obj, "decode_sps : qpprime_y_zero_transform_bypass_flag is not 0!\n", kH264RefSpsError);
        }
        sps.seq_scaling_matrix_present_flag = u_v(bs, 1);
        if (sps.seq_scaling_matrix_present_flag != 0) {
            // Eight lists: six 4x4 and two 8x8, the number for every chroma format except 4:4:4.
            ReadScalingLists(bs, sps.scaling, 8);
        }
    }
    sps.log2_max_frame_num_minus4 = ue_v(bs);
    // The limit keeps frame_num within 16 bits: a value of 4 means 8 bits, so frame numbers run
    // from 0 to 255.
    if (sps.log2_max_frame_num_minus4 > 12) {
        return H264RefFail(obj, "decode_sps : log2_max_frame_num_minus4 exceeds 12!\n", kH264RefSpsError);
    }
    sps.pic_order_cnt_type = ue_v(bs);
    if (sps.pic_order_cnt_type > 2) {
        return H264RefFail(obj, "decode_sps : pic_order_cnt_type exceeds 2!\n", kH264RefSpsError);
    }
    // Type 0 carries the POC low bits and type 1 a cycle of offsets. Type 2 has no fields of its
    // own, as POC follows from the frame number.
    if (sps.pic_order_cnt_type == 0) {
        sps.log2_max_pic_order_cnt_lsb_minus4 = ue_v(bs);
        if (sps.log2_max_pic_order_cnt_lsb_minus4 > 12) {
            return H264RefFail(obj, "decode_sps : log2_max_pic_order_cnt_lsb_minus4 exceeds 12!\n", kH264RefSpsError);
        }
    } else if (sps.pic_order_cnt_type == 1) {
        sps.delta_pic_order_always_zero_flag = u_v(bs, 1);
        // These offsets may use the full 32-bit range, which se_v cannot deliver. A failed read
        // ends the SPS here, as the fields behind it would be misread.
        if (!se_v32bit(bs, sps.offset_for_non_ref_pic) || !se_v32bit(bs, sps.offset_for_top_to_bottom_field)) {
            return kH264RefSyntax;
        }
        sps.num_ref_frames_in_pic_order_cnt_cycle = ue_v(bs);
        if (sps.num_ref_frames_in_pic_order_cnt_cycle == 0) {
            return H264RefFail(obj, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle can't equal to 0!\n", kH264RefSyntax);
        }
        // The count bounds the index into offset_for_ref_frame in the loop below.
        if (sps.num_ref_frames_in_pic_order_cnt_cycle > 255) {
            return H264RefFail(obj, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle exceeds 255!\n", kH264RefSpsError);
        }
        for (int32_t i = 0; i < sps.num_ref_frames_in_pic_order_cnt_cycle; ++i) {
            if (!se_v32bit(bs, sps.offset_for_ref_frame[i])) {
                return kH264RefSyntax;
            }
        }
    }
    sps.num_ref_frames = ue_v(bs);
    if (sps.num_ref_frames > 16) {
        return H264RefFail(obj, "decode_sps : num_ref_frames exceeds 16!\n", kH264RefTooManyRefs);
    }
    (void)u_v(bs, 1);  // gaps_in_frame_num_value_allowed_flag: gaps are never allowed
    sps.gaps_in_frame_num_value_allowed_flag = 0;
    sps.pic_width_in_mbs_minus1 = ue_v(bs);
    // The field is the width minus 1, so a picture has to be at least two macroblocks, or 32
    // pixels, wide; the height test below does the same.
    if (sps.pic_width_in_mbs_minus1 < 1) {
        return H264RefFail(obj, "decode_sps : pic_width_in_mbs_minus1 exceeds the range!\n", kH264RefPicSize);
    }
    sps.pic_height_in_map_units_minus1 = ue_v(bs);
    if (sps.pic_height_in_map_units_minus1 < 1) {
        return H264RefFail(obj, "decode_sps : pic_height_in_map_units_minus1 exceeds the range!\n", kH264RefPicSize);
    }
    const int32_t widthMbs = sps.pic_width_in_mbs_minus1 + 1;
    const int32_t heightMbs = sps.pic_height_in_map_units_minus1 + 1;
    // Both factors can reach 65536, whose product 2^32 does not fit in 32 bits, hence the 64-bit
    // multiplication.
    if (static_cast<int64_t>(widthMbs) * heightMbs > kH264RefMaxMbs) {
        return H264RefFail(obj, "decode_sps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds the range!\n",
                    kH264RefPicSize);
    }
    sps.frame_mbs_only_flag = u_v(bs, 1);
    // With frames only, a map unit is one macroblock row, so heightMbs is the frame height. The
    // macroblock-adaptive flag, present only for field streams, need not be read either.
    if (sps.frame_mbs_only_flag != 1) {
        return H264RefFail(obj, "decode_sps : frame_mbs_only_flag indicates field!\n", kH264RefField);
    }
    sps.direct_8x8_inference_flag = u_v(bs, 1);
    sps.frame_cropping_flag = u_v(bs, 1);
    if (sps.frame_cropping_flag != 0) {
        sps.frame_crop_left_offset = ue_v(bs);
        sps.frame_crop_right_offset = ue_v(bs);
        sps.frame_crop_top_offset = ue_v(bs);
        sps.frame_crop_bottom_offset = ue_v(bs);
        // A crop unit is two luma samples in 4:2:0 frames, so 8 units span one macroblock of 16.
        if (sps.frame_crop_left_offset + sps.frame_crop_right_offset > 8 * widthMbs ||
            sps.frame_crop_top_offset + sps.frame_crop_bottom_offset > 8 * heightMbs) {
            return H264RefFail(obj, "decode_sps : crop offsets exceeds limits!\n", kH264RefSpsError);
        }
    }
    sps.vui_parameters_present_flag = u_v(bs, 1);
    // The VUI content is not parsed. received is set only here, after the last check, so a set
    // that failed half way never counts as received.
    sps.received = 1;
    // For 1080p the stream has 120 x 68 macroblocks and a bottom offset of 4: 16 * 120 = 1920 and
    // 16 * 68 - 2 * 4 = 1080.
    obj->psOut.iWidth = 16 * widthMbs - 2 * (sps.frame_crop_left_offset + sps.frame_crop_right_offset);
    obj->psOut.iHeight = 16 * heightMbs - 2 * (sps.frame_crop_top_offset + sps.frame_crop_bottom_offset);
    return kH264RefOk;
}

// Parses a PPS into the slot of its id. The SPS id is only checked for range; whether that SPS has
// arrived is not tested here, so the order of the two sets does not matter to this function.
int32_t decode_pps(tag_DECODER_OBJECT *obj)
{
    BitStream &bs = obj->bs;
    const int32_t id = ue_v(bs);
    if (id > 255) {
        return H264RefFail(obj, "decode_pps : pps_id exceeds 255!\n", kH264RefPpsError);
    }
    const int32_t spsId = ue_v(bs);
    if (spsId > 31) {
        return H264RefFail(obj, "decode_pps : sps_id exceeds 31!\n", kH264RefPpsError);
    }
    tagPPS &pps = obj->pps[id];
    (void)memset_s(&pps, sizeof(pps), 0, sizeof(pps));
    pps.pic_parameter_set_id = id;
    pps.seq_parameter_set_id = spsId;
    pps.entropy_coding_mode_flag = u_v(bs, 1);
    pps.bottom_field_pic_order_in_frame_present_flag = u_v(bs, 1);
    pps.num_slice_groups_minus1 = ue_v(bs);
    if (pps.num_slice_groups_minus1 > 7) {
        return H264RefFail(obj, "decode_pps : num_slice_groups_minus1 exceeds 7!\n", kH264RefPpsError);
    }
    // Only one slice group is accepted, so the slice group map that would follow otherwise never
    // has to be parsed.
    if (pps.num_slice_groups_minus1 != 0) {
        return H264RefFail(obj, "decode_pps : num_slice_groups_minus1 is not 0!\n", kH264RefPpsError);
    }
    pps.num_ref_idx_l0_default_active_minus1 = ue_v(bs);
    // The field is the count minus 1: 31 stands for 32 references.
    if (pps.num_ref_idx_l0_default_active_minus1 > 31) {
        return H264RefFail(obj, "decode_pps : num_ref_idx_l0_active_minus1 exceeds 31!\n", kH264RefPpsError);
    }
    pps.num_ref_idx_l1_default_active_minus1 = ue_v(bs);
    if (pps.num_ref_idx_l1_default_active_minus1 > 31) {
        return H264RefFail(obj, "decode_pps : num_ref_idx_l1_active_minus1 exceeds 31!\n", kH264RefPpsError);
    }
    pps.weighted_pred_flag = u_v(bs, 1);
    // Weighted prediction is refused with its own code, here for P slices and below for B slices.
    if (pps.weighted_pred_flag != 0) {
        return H264RefFail(obj, "decode_pps : weighted_pred_flag is not 0!\n", kH264RefWeighted);
    }
    pps.weighted_bipred_idc = u_v(bs, 2);
    if (pps.weighted_bipred_idc != 0) {
        return H264RefFail(obj, "decode_pps : weighted_bipred_idc is not 0!\n", kH264RefWeighted);
    }
    pps.pic_init_qp_minus26 = se_v(bs);
    // Adding 26 gives the initial QP, so -26..25 covers 0..51.
    if (pps.pic_init_qp_minus26 < -26 || pps.pic_init_qp_minus26 > 25) {
        return H264RefFail(obj, "decode_pps : pic_init_qp_minus26 exceeds range!\n", kH264RefPpsError);
    }
    pps.pic_init_qs_minus26 = se_v(bs);
    if (pps.pic_init_qs_minus26 < -26 || pps.pic_init_qs_minus26 > 25) {
        return H264RefFail(obj, "decode_pps : pic_init_qs_minus26 exceeds range!\n", kH264RefPpsError);
    }
    pps.chroma_qp_index_offset = se_v(bs);
    if (pps.chroma_qp_index_offset < -12 || pps.chroma_qp_index_offset > 12) {
        return H264RefFail(obj, "decode_pps : chroma_qp_index_offset exceeds range!\n", kH264RefPpsError);
    }
    pps.deblocking_filter_control_present_flag = u_v(bs, 1);
    pps.constrained_intra_pred_flag = u_v(bs, 1);
    pps.redundant_pic_cnt_present_flag = u_v(bs, 1);
    // The default when the optional tail is absent: both chroma planes share one offset. It has to
    // be set before the tail, which may replace it.
    pps.second_chroma_qp_index_offset = pps.chroma_qp_index_offset;
    // The tail has no flag of its own; it is present exactly when data is left in front of the
    // stop bit.
    if (more_rbsp_data(bs)) {
        pps.transform_8x8_mode_flag = u_v(bs, 1);
        pps.pic_scaling_matrix_present_flag = u_v(bs, 1);
        if (pps.pic_scaling_matrix_present_flag != 0) {
            // The two 8x8 lists are sent only with the 8x8 transform on, so the count is 6 or 8.
            ReadScalingLists(bs, pps.scaling, 6 + 2 * pps.transform_8x8_mode_flag);
        }
        pps.second_chroma_qp_index_offset = se_v(bs);
    }
    pps.received = 1;
    return kH264RefOk;
}

}  // namespace

// The NAL header must already be parsed into obj->com and the bit stream stand right behind it,
// since decode_sps begins with profile_idc.
int32_t decode_sps_nal(tag_DECODER_OBJECT *obj)
{
    if (obj->com.forbidden_zero_bit != 0) {
        return H264RefFail(obj, "decode_sps_nal : forbidden_bit is not 0!\n", kH264RefNalError);
    }
    if (obj->com.nal_unit_type != 7) {
        return H264RefFail(obj, "decode_sps_nal : nal_unit_type is not 7!\n", kH264RefNalError);
    }
    const int32_t code = decode_sps(obj);
    if (code == kH264RefOk) {
        // The picture count restarts only after an SPS that was accepted; a refused one leaves it
        // as it was.
        obj->sh.picturesSinceSps = 0;
    }
    return code;
}

// Needs the same preparation as decode_sps_nal. It leaves picturesSinceSps alone, so a new PPS
// does not restart the count.
int32_t decode_pps_nal(tag_DECODER_OBJECT *obj)
{
    if (obj->com.nal_unit_type != 8) {
        return H264RefFail(obj, "decode_pps_nal : nal_unit_type is not 8!\n", kH264RefNalError);
    }
    return decode_pps(obj);
}

}  // namespace vrtp
