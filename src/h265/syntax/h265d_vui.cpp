// vui_parameters() of a sequence parameter set.
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_param_sets.h"

namespace dodada::h265dec {

namespace {

#define VUI_FAIL(...)                               \
    do {                                            \
        logFxn(pUserData, kLogError, __VA_ARGS__);  \
        return -1;                                  \
    } while (0)

int32_t Bit(H265D_BIT_STREAM *bs)
{
    return static_cast<int32_t>(H265D_bs_read_1_bits(bs));
}

void ReadSignalType(H265D_VUI *vui, H265D_BIT_STREAM *bs)
{
    vui->video_signal_type_present_flag = Bit(bs);
    if (vui->video_signal_type_present_flag == 0) {
        return;
    }
    vui->video_format = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 3));
    if (vui->video_format > 5) {
        vui->video_format = 5;
    }
    vui->video_full_range_flag = Bit(bs);
    vui->colour_description_present_flag = Bit(bs);
    if (vui->colour_description_present_flag == 0) {
        return;
    }
    vui->colour_primaries = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 8));
    if (vui->colour_primaries == 0 || vui->colour_primaries > 9) {
        vui->colour_primaries = 2;
    }
    vui->transfer_characteristics = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 8));
    if (vui->transfer_characteristics == 0 || vui->transfer_characteristics > 15) {
        vui->transfer_characteristics = 2;
    }
    vui->matrix_coeffs = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 8));
    if (vui->video_full_range_flag == 1 && (vui->matrix_coeffs == 3 || vui->matrix_coeffs >= 11)) {
        vui->matrix_coeffs = 2;
    }
}

int32_t ReadTiming(const H265D_VPS *vps, H265D_VUI *vui, int32_t maxSub, H265D_BIT_STREAM *bs, void *pUserData,
                   IVL265D_LogFxn logFxn)
{
    vui->vui_timing_info_present_flag = Bit(bs);
    if (vui->vui_timing_info_present_flag == 0) {
        return 0;
    }
    vui->vui_num_units_in_tick = H265D_bs_read_n_bits(bs, 32);
    if (vui->vui_num_units_in_tick == 0) {
        VUI_FAIL("IVL265D_Decode : the value of vui_num_units_in_tick is error !\n");
    }
    vui->vui_time_scale = H265D_bs_read_n_bits(bs, 32);
    if (vui->vui_time_scale == 0) {
        VUI_FAIL("IVL265D_Decode : the value of vui_time_scale is error !\n");
    }
    const bool vpsProportional = vps->vps_timing_info_present_flag != 0 && vps->vps_poc_proportional_to_timing_flag != 0;
    vui->vui_poc_proportional_to_timing_flag = Bit(bs);
    if (vpsProportional && vui->vui_poc_proportional_to_timing_flag != 1) {
        VUI_FAIL("IVL265D_Decode : the value of vui_poc_proportional_to_timing_flag should be equal to "
                 "vps_poc_proportional_to_timing_flag!\n");
    }
    if (vui->vui_poc_proportional_to_timing_flag != 0) {
        vui->vui_num_ticks_poc_diff_one_minus1 = H265Dec_ue_v(bs);
        if (vui->vui_num_ticks_poc_diff_one_minus1 == kUeFail) {
            VUI_FAIL("IVL265D_Decode : The value of vui_num_ticks_poc_diff_one_minus1 is out of the range of "
                     "0~2^32-2!\n");
        }
        if (vpsProportional && vui->vui_num_ticks_poc_diff_one_minus1 != vps->vps_num_ticks_poc_diff_one_minus1) {
            VUI_FAIL("IVL265D_Decode : The value of vui_num_ticks_poc_diff_one_minus1 is not equal to "
                     "vps_num_ticks_poc_diff_one_minus1!\n");
        }
    }
    vui->vui_hrd_parameters_present_flag = Bit(bs);
    if (vui->vui_hrd_parameters_present_flag != 0 && DecodeHRD(&vui->hrd, bs, 1, maxSub, pUserData, logFxn) != 0) {
        VUI_FAIL("IVL265D_Decode : DecodeHRD is error !\n");
    }
    return 0;
}

int32_t ReadRestrictions(H265D_VUI *vui, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn)
{
    vui->bitstream_restriction_flag = Bit(bs);
    if (vui->bitstream_restriction_flag == 0) {
        return 0;
    }
    vui->tiles_fixed_structure_flag = Bit(bs);
    vui->motion_vectors_over_pic_boundaries_flag = Bit(bs);
    vui->restricted_ref_pic_lists_flag = Bit(bs);
    vui->min_spatial_segmentation_idc = H265Dec_ue_v(bs);
    if (vui->min_spatial_segmentation_idc >= 4096) {
        VUI_FAIL("IVL265D_Decode : the value of min_spatial_segmentation_idc is %d,it should be in the range of "
                 "0~4095!\n", static_cast<int32_t>(vui->min_spatial_segmentation_idc));
    }
    vui->max_bytes_per_pic_denom = H265Dec_ue_v(bs);
    if (vui->max_bytes_per_pic_denom > 16) {
        VUI_FAIL("IVL265D_Decode : the value of max_bytes_per_pic_denom is %d,it should be less than 17!\n",
                 static_cast<int32_t>(vui->max_bytes_per_pic_denom));
    }
    vui->max_bits_per_min_cu_denom = H265Dec_ue_v(bs);
    if (vui->max_bits_per_min_cu_denom > 16) {
        VUI_FAIL("IVL265D_Decode : the value of max_bits_per_min_cu_denom is %d,it should be less than 17!\n",
                 static_cast<int32_t>(vui->max_bits_per_min_cu_denom));
    }
    vui->log2_max_mv_length_horizontal = H265Dec_ue_v(bs);
    if (vui->log2_max_mv_length_horizontal > 16) {
        VUI_FAIL("IVL265D_Decode : the value of log2_max_mv_length_horizontal is %d,it should be less than 17!\n",
                 static_cast<int32_t>(vui->log2_max_mv_length_horizontal));
    }
    vui->log2_max_mv_length_vertical = H265Dec_ue_v(bs);
    if (vui->log2_max_mv_length_vertical > 15) {
        VUI_FAIL("IVL265D_Decode : the value of log2_max_mv_length_vertical is %d,it should be less than 16!\n",
                 static_cast<int32_t>(vui->log2_max_mv_length_vertical));
    }
    return 0;
}

}  // namespace

int32_t DecodeVUI(const H265D_VPS *vps, H265D_SPS *sps, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn)
{
    H265D_VUI *vui = &sps->vui;
    vui->aspect_ratio_info_present_flag = Bit(bs);
    if (vui->aspect_ratio_info_present_flag != 0) {
        vui->aspect_ratio_idc = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 8));
        if (vui->aspect_ratio_idc == 255) {
            vui->sar_width = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 16));
            vui->sar_height = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 16));
        }
    }
    vui->overscan_info_present_flag = Bit(bs);
    if (vui->overscan_info_present_flag != 0) {
        vui->overscan_appropriate_flag = Bit(bs);
    }
    ReadSignalType(vui, bs);
    vui->chroma_loc_info_present_flag = Bit(bs);
    if (vui->chroma_loc_info_present_flag != 0) {
        vui->chroma_sample_loc_type_top_field = H265Dec_ue_v(bs);
        if (vui->chroma_sample_loc_type_top_field > 5) {
            VUI_FAIL("IVL265D_Decode : the value of chroma_sample_loc_type_top_field is error !\n");
        }
        vui->chroma_sample_loc_type_bottom_field = H265Dec_ue_v(bs);
        if (vui->chroma_sample_loc_type_bottom_field > 5) {
            VUI_FAIL("IVL265D_Decode : the value of chroma_sample_loc_type_bottom_field is error !\n");
        }
    }
    vui->neutral_chroma_indication_flag = Bit(bs);
    vui->field_seq_flag = Bit(bs);
    if (vui->field_seq_flag != 0 && sps->ptl.general.frame_only_constraint_flag == 1) {
        VUI_FAIL("IVL265D_Decode : the value of field_seq_flag is error !\n");
    }
    vui->frame_field_info_present_flag = Bit(bs);
    if (vui->frame_field_info_present_flag == 0 &&
        (vui->field_seq_flag == 1 ||
         (sps->ptl.general.progressive_source_flag == 1 && sps->ptl.general.interlaced_source_flag == 1))) {
        VUI_FAIL("IVL265D_Decode : the value of frame_field_info_present_flag is error !\n");
    }
    vui->default_display_window_flag = Bit(bs);
    if (vui->default_display_window_flag != 0) {
        const uint64_t left = H265Dec_ue_v(bs);
        const uint64_t right = H265Dec_ue_v(bs);
        const uint64_t top = H265Dec_ue_v(bs);
        const uint64_t bottom = H265Dec_ue_v(bs);
        if (left + right >= static_cast<uint64_t>(sps->pic_width_in_luma_samples / 2) ||
            top + bottom >= static_cast<uint64_t>(sps->pic_height_in_luma_samples / 2)) {
            VUI_FAIL("IVL265D_Decode : the value of default display window offsets is error !\n");
        }
        vui->def_disp_win_left_offset = static_cast<uint32_t>(left);
        vui->def_disp_win_right_offset = static_cast<uint32_t>(right);
        vui->def_disp_win_top_offset = static_cast<uint32_t>(top);
        vui->def_disp_win_bottom_offset = static_cast<uint32_t>(bottom);
    } else {
        vui->def_disp_win_left_offset = 0;
        vui->def_disp_win_right_offset = 0;
        vui->def_disp_win_top_offset = 0;
        vui->def_disp_win_bottom_offset = 0;
    }
    vui->vui_num_units_in_tick = 1001;
    vui->vui_time_scale = 60000;
    if (ReadTiming(vps, vui, sps->sps_max_sub_layers_minus1, bs, pUserData, logFxn) != 0) {
        return -1;
    }
    return ReadRestrictions(vui, bs, pUserData, logFxn);
}

}  // namespace dodada::h265dec
