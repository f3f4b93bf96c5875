// vui_parameters() of an H.265 sequence parameter set, one reading over any
// reader (h265_ps_reader.h) into the shared record, with the HRD through
// h265_hrd.h. The H.265 decoder and the RTP stack's reference parser both
// read their VUI here; a form says what each keeps and checks.
#ifndef DODADA_H26X_SYNTAX_H265_VUI_H
#define DODADA_H26X_SYNTAX_H265_VUI_H

#include <cstdint>

#include "h26x_syntax/h265_hrd.h"
#include "h26x_syntax/h265_param_sets.h"
#include "h26x_syntax/h265_ps_reader.h"

namespace dodada::h26x {

// Reads the VUI fields in bitstream order: H265_ReadVui takes the leading flags itself and passes
// the same reader through SignalType, ChromaLocation, DisplayWindow, Timing and Restrictions. The
// reader's position is shared state, so a field the form does not keep must still be consumed, and
// the steps cannot change places. The first refusal ends the read and leaves what was stored so
// far in sps.vui, so after false the record may be half written. Profile flags, chroma format,
// picture size and sub-layer count must already be in the SPS, because the checks here depend on
// them.
struct H265VuiForm {
    // Every flag and value into the record, each value before its check
    // (the display window cleared when absent); otherwise the presence
    // flags, overscan_appropriate_flag, neutral_chroma_indication_flag, the
    // chroma locations, frame_field_info_present_flag, the display window,
    // vui_poc_proportional_to_timing_flag and its tick count and the
    // restriction flags are read past, and of the restriction values only
    // min_spatial_segmentation_idc is kept (after its check).
    bool keepFields;
    // Start the colour description at video_format 5 and primaries,
    // transfer and matrix 2 here (else the caller has set its defaults).
    bool colourDefaults;
    // Refuse chroma location information unless chroma_format_idc is 1.
    bool chromaLocNeeds420;
    // Refuse the display window's left/right and top/bottom offsets each
    // with its own line (else one line for both).
    bool windowPerPair;
    // Set vui_num_units_in_tick 1001 and vui_time_scale 60000 before the
    // timing information.
    bool timingDefaults;
    // Handed unchanged to H265_ReadHrd, which Timing calls only when
    // vui_hrd_parameters_present_flag is 1.
    H265HrdForm hrd;
};

namespace h265_vui_detail {

// Stores value into field where the form keeps fields.
template <class T, class V>
void Keep(bool keep, T &field, V value)
{
    // The caller has already taken the value from the reader, so dropping it here does not shift
    // the fields that follow.
    if (keep) {
        field = static_cast<T>(value);
    }
}

// Cannot refuse: out-of-range values are replaced and reading goes on. Both early returns leave
// the remaining colour fields as they were, so their defaults must be in place before the call.
template <class Reader>
void SignalType(Reader &reader, H265Vui &vui, bool keep)
{
    const uint32_t present = reader.U(1);
    Keep(keep, vui.video_signal_type_present_flag, present);
    if (present == 0) {
        return;
    }
    vui.video_format = static_cast<int32_t>(reader.U(3));
    // Three bits can give 6 or 7; both become 5, the same value colourDefaults starts from.
    if (vui.video_format > 5) {
        vui.video_format = 5;
    }
    vui.video_full_range_flag = static_cast<int32_t>(reader.U(1));
    const uint32_t colour = reader.U(1);
    Keep(keep, vui.colour_description_present_flag, colour);
    if (colour == 0) {
        return;
    }
    vui.colour_primaries = static_cast<int32_t>(reader.U(8));
    // 0 and values above 9 turn into 2, so a coded 12 is stored as 2 while 9 stays 9. The transfer
    // value below is treated alike with 15 as its upper bound.
    if (vui.colour_primaries == 0 || vui.colour_primaries > 9) {
        vui.colour_primaries = 2;
    }
    vui.transfer_characteristics = static_cast<int32_t>(reader.U(8));
    if (vui.transfer_characteristics == 0 || vui.transfer_characteristics > 15) {
        vui.transfer_characteristics = 2;
    }
    vui.matrix_coeffs = static_cast<int32_t>(reader.U(8));
    // The matrix is replaced only for full-range video. A coded 3 becomes 2 when
    // video_full_range_flag is 1 but stays 3 when it is 0, and a coded 0 is kept in both cases.
    if (vui.video_full_range_flag != 0 && (vui.matrix_coeffs == 3 || vui.matrix_coeffs >= 11)) {
        vui.matrix_coeffs = 2;
    }
}

// True when the information is absent or both locations are within 0 to 5. With keepFields a
// location is stored before its check, so a refused value remains in the record.
template <class Reader>
bool ChromaLocation(Reader &reader, H265Vui &vui, const H265Sps &sps, H265VuiForm form)
{
    const uint32_t present = reader.U(1);
    Keep(form.keepFields, vui.chroma_loc_info_present_flag, present);
    if (present == 0) {
        return true;
    }
    // Tested before the two locations are read, so a refusal here leaves them unread.
    if (form.chromaLocNeeds420 && sps.chroma_format_idc != 1) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of chroma_loc_info_present_flag is error !\n");
        return false;
    }
    const uint32_t top = reader.Ue();
    Keep(form.keepFields, vui.chroma_sample_loc_type_top_field, top);
    if (top > 5) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of chroma_sample_loc_type_top_field is error !\n");
        return false;
    }
    const uint32_t bottom = reader.Ue();
    Keep(form.keepFields, vui.chroma_sample_loc_type_bottom_field, bottom);
    if (bottom > 5) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : the value of chroma_sample_loc_type_bottom_field is error !\n");
        return false;
    }
    return true;
}

// Consumes all four offsets before judging any of them. They are stored only once the window has
// passed, so a refusal leaves the old offsets in place although the flag may already be updated.
template <class Reader>
bool DisplayWindow(Reader &reader, H265Vui &vui, const H265Sps &sps, H265VuiForm form)
{
    const uint32_t present = reader.U(1);
    Keep(form.keepFields, vui.default_display_window_flag, present);
    if (present == 0) {
        // Clearing keeps offsets from an earlier read of the same record from passing for this
        // one's.
        if (form.keepFields) {
            vui.def_disp_win_left_offset = 0;
            vui.def_disp_win_right_offset = 0;
            vui.def_disp_win_top_offset = 0;
            vui.def_disp_win_bottom_offset = 0;
        }
        return true;
    }
    // Held in 64 bits so that the sums below cannot wrap: 4294967295 + 1 would be 0 in 32 bits and
    // pass the size check.
    const uint64_t left = reader.Ue();
    const uint64_t right = reader.Ue();
    const uint64_t top = reader.Ue();
    const uint64_t bottom = reader.Ue();
    if (form.windowPerPair) {
        // The sum must stay below half the picture size. For a width of 1920 the limit is 960, so
        // left and right may total 959 but not 960.
        if (left + right >= static_cast<uint64_t>(sps.pic_width_in_luma_samples) / 2) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : The value of conf_win_left_offset and conf_win_right_offset is error!\n");
            return false;
        }
        if (top + bottom >= static_cast<uint64_t>(sps.pic_height_in_luma_samples) / 2) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : The value of conf_win_top_offset and conf_win_bottom_offset is error!\n");
            return false;
        }
    } else if (left + right >= static_cast<uint64_t>(sps.pic_width_in_luma_samples / 2) ||
               top + bottom >= static_cast<uint64_t>(sps.pic_height_in_luma_samples / 2)) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of default display window offsets is error !\n");
        return false;
    }
    Keep(form.keepFields, vui.def_disp_win_left_offset, left);
    Keep(form.keepFields, vui.def_disp_win_right_offset, right);
    Keep(form.keepFields, vui.def_disp_win_top_offset, top);
    Keep(form.keepFields, vui.def_disp_win_bottom_offset, bottom);
    return true;
}

// Stores the tick, time scale and HRD whatever keepFields says, and holds the POC timing fields
// against the VPS. Without timing information it returns at once, leaving the tick and time scale
// at whatever was set before.
template <class Reader>
bool Timing(Reader &reader, H265Vui &vui, const H265Vps &vps, const H265Sps &sps, H265VuiForm form)
{
    vui.vui_timing_info_present_flag = static_cast<int32_t>(reader.U(1));
    if (vui.vui_timing_info_present_flag == 0) {
        return true;
    }
    vui.vui_num_units_in_tick = reader.U(32);
    if (vui.vui_num_units_in_tick == 0) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of vui_num_units_in_tick is error !\n");
        return false;
    }
    vui.vui_time_scale = reader.U(32);
    if (vui.vui_time_scale == 0) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of vui_time_scale is error !\n");
        return false;
    }
    // Both flags are needed, because H265_ReadVps writes the proportional flag only when VPS
    // timing information is present; without it the flag says nothing about this VPS.
    const bool vpsProportional = vps.vps_timing_info_present_flag != 0 && vps.vps_poc_proportional_to_timing_flag != 0;
    const uint32_t pocProportional = reader.U(1);
    Keep(form.keepFields, vui.vui_poc_proportional_to_timing_flag, pocProportional);
    // The check runs one way: a VPS flag of 1 demands 1 here, but a 1 here with no such flag in
    // the VPS is accepted and its tick count is not compared.
    if (vpsProportional && pocProportional == 0) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : the value of vui_poc_proportional_to_timing_flag should be equal to "
                   "vps_poc_proportional_to_timing_flag!\n");
        return false;
    }
    if (pocProportional != 0) {
        const uint32_t ticks = reader.Ue();
        Keep(form.keepFields, vui.vui_num_ticks_poc_diff_one_minus1, ticks);
        // Uses the local value rather than the record, which does not receive the tick count when
        // fields are not kept.
        if (ticks == kH265UeUnreadable) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : The value of vui_num_ticks_poc_diff_one_minus1 is out of the range of "
                       "0~2^32-2!\n");
            return false;
        }
        if (vpsProportional && ticks != vps.vps_num_ticks_poc_diff_one_minus1) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : The value of vui_num_ticks_poc_diff_one_minus1 is not equal to "
                       "vps_num_ticks_poc_diff_one_minus1!\n");
            return false;
        }
    }
    vui.vui_hrd_parameters_present_flag = static_cast<int32_t>(reader.U(1));
    // The true argument takes the place of the cprms_present_flag that H265_ReadVps passes, as a
    // VUI has no such flag and its HRD carries the common parameters itself.
    if (vui.vui_hrd_parameters_present_flag != 0 &&
        !H265_ReadHrd(reader, vui.hrd, true, sps.sps_max_sub_layers_minus1, form.hrd)) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : DecodeHRD is error !\n");
        return false;
    }
    return true;
}

// Reads three flags, then five bounded values driven by a table. Absent restrictions return true
// and leave the earlier values untouched.
template <class Reader>
bool Restrictions(Reader &reader, H265Vui &vui, bool keep)
{
    const uint32_t present = reader.U(1);
    Keep(keep, vui.bitstream_restriction_flag, present);
    if (present == 0) {
        return true;
    }
    if (keep) {
        vui.tiles_fixed_structure_flag = static_cast<int32_t>(reader.U(1));
        vui.motion_vectors_over_pic_boundaries_flag = static_cast<int32_t>(reader.U(1));
        vui.restricted_ref_pic_lists_flag = static_cast<int32_t>(reader.U(1));
    } else {
        // One bit for each of the three flags read in the other branch, so both forms reach the
        // first bounded value at the same position.
        reader.Skip(3);
    }
    struct Limit {
        uint32_t max;
        uint32_t *field;
        const char *text;
    };
    // The rows must follow bitstream order, since the loop reads one value per row. Each maximum
    // is inclusive: 16 passes for max_bytes_per_pic_denom and 17 is refused.
    const Limit limits[] = {
        {4095, &vui.min_spatial_segmentation_idc,
         "IVL265D_Decode : the value of min_spatial_segmentation_idc is %d,it should be in the range of 0~4095!\n"},
        {16, &vui.max_bytes_per_pic_denom,
         "IVL265D_Decode : the value of max_bytes_per_pic_denom is %d,it should be less than 17!\n"},
        {16, &vui.max_bits_per_min_cu_denom,
         "IVL265D_Decode : the value of max_bits_per_min_cu_denom is %d,it should be less than 17!\n"},
        {16, &vui.log2_max_mv_length_horizontal,
         "IVL265D_Decode : the value of log2_max_mv_length_horizontal is %d,it should be less than 17!\n"},
        {15, &vui.log2_max_mv_length_vertical,
         "IVL265D_Decode : the value of log2_max_mv_length_vertical is %d,it should be less than 16!\n"},
    };
    for (const Limit &limit : limits) {
        const uint32_t value = reader.Ue();
        Keep(keep, *limit.field, value);
        if (value > limit.max) {
            reader.Log(H265LogLevel::kError, limit.text, static_cast<int32_t>(value));
            return false;
        }
        // Comparing addresses picks out the first row, which works only because the loop variable
        // is a reference into the array. min_spatial_segmentation_idc must therefore remain the
        // first row.
        if (!keep && &limit == &limits[0]) {
            vui.min_spatial_segmentation_idc = value;
        }
    }
    return true;
}

}  // namespace h265_vui_detail

// vui_parameters() into sps.vui (sps holds what the SPS read before it);
// false after a logged refusal.
template <class Reader>
bool H265_ReadVui(Reader &reader, const H265Vps &vps, H265Sps &sps, H265VuiForm form)
{
    using namespace h265_vui_detail;
    H265Vui &vui = sps.vui;
    const bool keep = form.keepFields;
    const uint32_t aspect = reader.U(1);
    Keep(keep, vui.aspect_ratio_info_present_flag, aspect);
    if (aspect != 0) {
        vui.aspect_ratio_idc = static_cast<int32_t>(reader.U(8));
        // 255 is the code for an explicit sample aspect ratio, the only case where width and
        // height follow in the stream. Otherwise sar_width and sar_height are not touched.
        if (vui.aspect_ratio_idc == 255) {
            vui.sar_width = static_cast<int32_t>(reader.U(16));
            vui.sar_height = static_cast<int32_t>(reader.U(16));
        }
    }
    const uint32_t overscan = reader.U(1);
    Keep(keep, vui.overscan_info_present_flag, overscan);
    if (overscan != 0) {
        if (keep) {
            vui.overscan_appropriate_flag = static_cast<int32_t>(reader.U(1));
        } else {
            reader.Skip(1);
        }
    }
    // Must come before SignalType, which overwrites only what the stream carries and returns early
    // when the description is absent.
    if (form.colourDefaults) {
        vui.video_format = 5;
        vui.colour_primaries = 2;
        vui.transfer_characteristics = 2;
        vui.matrix_coeffs = 2;
    }
    SignalType(reader, vui, keep);
    if (!ChromaLocation(reader, vui, sps, form)) {
        return false;
    }
    if (keep) {
        vui.neutral_chroma_indication_flag = static_cast<int32_t>(reader.U(1));
    } else {
        reader.Skip(1);
    }
    vui.field_seq_flag = static_cast<int32_t>(reader.U(1));
    // A stream whose profile is marked frame-only cannot also announce field pictures.
    if (vui.field_seq_flag != 0 && sps.ptl.general.frame_only_constraint_flag != 0) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of field_seq_flag is error !\n");
        return false;
    }
    const uint32_t frameFieldInfo = reader.U(1);
    Keep(keep, vui.frame_field_info_present_flag, frameFieldInfo);
    // The info must be present for field pictures, and also when the profile sets both the
    // progressive and interlaced source flags, which leaves the scan type to be told per picture.
    // With only one of the two set and field_seq_flag 0, a 0 is accepted.
    if (frameFieldInfo == 0 &&
        (vui.field_seq_flag != 0 ||
         (sps.ptl.general.progressive_source_flag != 0 && sps.ptl.general.interlaced_source_flag != 0))) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of frame_field_info_present_flag is error !\n");
        return false;
    }
    if (!DisplayWindow(reader, vui, sps, form)) {
        return false;
    }
    // Gives 60000 / 1001, about 59.94 ticks per second, when the stream has no timing information.
    // Timing overwrites both values otherwise.
    if (form.timingDefaults) {
        vui.vui_num_units_in_tick = 1001;
        vui.vui_time_scale = 60000;
    }
    // The short circuit matters: after a refusal in Timing the reader may stand in the middle of
    // its fields, so Restrictions must not read on from there.
    return Timing(reader, vui, vps, sps, form) && Restrictions(reader, vui, keep);
}

}  // namespace dodada::h26x

#endif
