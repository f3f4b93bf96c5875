// Readers of the H.264 sequence and picture parameter sets and the slice
// header, restricted to what the engine's streams use (baseline, main and
// high 4:2:0 8-bit, frames only, P and I slices, no weighted prediction).
// Each returns 0 or a 0xF02040xx code (netate_bit_reader.h); the caller
// zeroes the record first and may use what it holds after an error.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_H264_HEADERS_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_H264_HEADERS_H

#include <stdint.h>

namespace vme_v_netate {

struct H264SpsRecord {
    uint32_t profile_idc;
    uint32_t constraint_set0_flag;
    uint32_t constraint_set1_flag;
    uint32_t constraint_set2_flag;
    uint32_t constraint_set3_flag;  // not filled by the reader
    uint32_t level_idc;
    uint32_t seq_parameter_set_id;
    uint32_t chroma_format_idc;
    uint32_t bit_depth_luma_minus8;
    uint32_t bit_depth_chroma_minus8;
    uint32_t qpprime_y_zero_transform_bypass_flag;
    uint32_t seq_scaling_matrix_present_flag;
    uint32_t seq_scaling_list_present_flag[8];
    uint32_t log2_max_frame_num_minus4;
    uint32_t pic_order_cnt_type;
    uint32_t log2_max_pic_order_cnt_lsb_minus4;
    uint32_t delta_pic_order_always_zero_flag;
    int32_t offset_for_non_ref_pic;
    int32_t offset_for_top_to_bottom_field;
    uint32_t num_ref_frames_in_pic_order_cnt_cycle;
    int32_t offset_for_ref_frame[255];
    uint32_t max_num_ref_frames;
    uint32_t gaps_in_frame_num_value_allowed_flag;
    uint32_t pic_width_in_mbs_minus1;
    uint32_t pic_height_in_map_units_minus1;
    uint32_t frame_mbs_only_flag;
    uint32_t mb_adaptive_frame_field_flag;
    uint32_t direct_8x8_inference_flag;
    uint32_t frame_cropping_flag;
    // As coded (crop units) from the reader; in pixels for the writer.
    uint32_t frame_crop_left_offset;
    uint32_t frame_crop_right_offset;
    uint32_t frame_crop_top_offset;
    uint32_t frame_crop_bottom_offset;
    uint32_t vui_parameters_present_flag;
};

struct H264PpsRecord {
    uint32_t pic_parameter_set_id;
    uint32_t seq_parameter_set_id;
    uint32_t entropy_coding_mode_flag;
    uint32_t bottom_field_pic_order_in_frame_present_flag;
    uint32_t num_slice_groups_minus1;
    uint32_t num_ref_idx_l0_default_active_minus1;
    uint32_t num_ref_idx_l1_default_active_minus1;
    uint32_t weighted_pred_flag;
    uint32_t weighted_bipred_idc;
    int32_t pic_init_qp_minus26;
    int32_t pic_init_qs_minus26;
    int32_t chroma_qp_index_offset;
    uint32_t deblocking_filter_control_present_flag;
    uint32_t constrained_intra_pred_flag;
    uint32_t redundant_pic_cnt_present_flag;
};

constexpr uint32_t kH264MaxReorderOps = 32;
constexpr uint32_t kH264MaxMmcoOps = 64;

struct H264ReorderOp {
    uint32_t modification_of_pic_nums_idc;
    uint32_t abs_diff_pic_num_minus1;
    uint32_t long_term_pic_num;
};

struct H264MmcoOp {
    uint32_t memory_management_control_operation;
    uint32_t difference_of_pic_nums_minus1;
    uint32_t long_term_pic_num;
    uint32_t long_term_frame_idx;
    uint32_t max_long_term_frame_idx_plus1;
};

struct H264SliceHeaderRecord {
    uint32_t first_mb_in_slice;
    uint32_t slice_type;  // 0 P, 2 I (5..9 folded)
    uint32_t pic_parameter_set_id;
    uint32_t frame_num;
    uint32_t field_pic_flag;
    uint32_t idr_pic_id;
    uint32_t pic_order_cnt_lsb;
    int32_t delta_pic_order_cnt_bottom;
    int32_t delta_pic_order_cnt[2];
    uint32_t redundant_pic_cnt;
    uint32_t num_ref_idx_active_override_flag;
    uint32_t num_ref_idx_l0_active_minus1;
    uint32_t ref_pic_list_modification_flag_l0;
    uint32_t reorderCount;  // entries before the closing 3
    H264ReorderOp reorder[kH264MaxReorderOps];
    uint32_t no_output_of_prior_pics_flag;
    uint32_t long_term_reference_flag;
    uint32_t adaptive_ref_pic_marking_mode_flag;
    uint32_t mmcoCount;  // operations before the closing 0
    H264MmcoOp mmco[kH264MaxMmcoOps];
};

// payload: the SPS after its NAL header byte.
uint32_t NetATE_H264ReadSps(const uint8_t *payload, uint32_t length, H264SpsRecord *sps);
uint32_t NetATE_H264ReadPps(const uint8_t *payload, uint32_t length, const H264SpsRecord *sps,
                            H264PpsRecord *pps);
// payload: the slice after its NAL header byte; at most 32 bytes are read.
uint32_t NetATE_H264ReadSliceHeader(const uint8_t *payload, uint32_t length, const H264SpsRecord *sps,
                                    const H264PpsRecord *pps, uint32_t nalType, uint32_t nri,
                                    H264SliceHeaderRecord *header);

}  // namespace vme_v_netate

#endif
