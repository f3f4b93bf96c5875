// Records of the H.265 decoder's syntax layer: the bit reader, the NAL unit
// header, profile-tier-level, HRD, the three parameter-set kinds, scaling
// lists, short-term reference picture sets and the SEI values kept.
#ifndef DODADA_H265_SYNTAX_H265D_RECORDS_H
#define DODADA_H265_SYNTAX_H265D_RECORDS_H

#include <cstdint>

namespace dodada::h265dec {

constexpr int kMaxSubLayers = 7;
constexpr int kMaxCpb = 32;
constexpr int kMaxStRps = 64;
// Entries of one short-term set in each direction: an explicit set holds up
// to 17 pictures (18 buffered at most, the current one included).
constexpr int kMaxDeltaPocs = 32;
constexpr int kMaxLtSps = 32;
constexpr int kPaletteEntries = 128;
constexpr uint32_t kSeiUserDataMax = 2048;

struct H265D_BIT_STREAM {
    const uint8_t *data;
    int32_t size;
    int32_t position;
    uint32_t window;
    uint32_t reserve;
    int32_t windowCount;
    int32_t reserveCount;
    uint32_t consumed;
};

struct H265D_NAL_UNIT_HEADER {
    int32_t forbidden_zero_bit;
    int32_t nal_unit_type;
    int32_t nuh_layer_id;
    int32_t TemporalId;
};

struct H265D_PROFILE {
    int32_t profile_space;
    int32_t tier_flag;
    int32_t profile_idc;
    int32_t profile_compatibility_flag[32];
    int32_t progressive_source_flag;
    int32_t interlaced_source_flag;
    int32_t non_packed_constraint_flag;
    int32_t frame_only_constraint_flag;
    int32_t level_idc;
};

struct H265D_PTL {
    H265D_PROFILE general;
    int32_t sub_layer_profile_present_flag[kMaxSubLayers];
    int32_t sub_layer_level_present_flag[kMaxSubLayers];
    H265D_PROFILE sub_layer[kMaxSubLayers];
};

struct H265D_SUB_LAYER_HRD {
    uint32_t bit_rate_value_minus1[kMaxCpb];
    uint32_t cpb_size_value_minus1[kMaxCpb];
    uint32_t cpb_size_du_value_minus1[kMaxCpb];
    uint32_t bit_rate_du_value_minus1[kMaxCpb];
    int32_t cbr_flag[kMaxCpb];
};

struct H265D_HRD {
    int32_t nal_hrd_parameters_present_flag;
    int32_t vcl_hrd_parameters_present_flag;
    int32_t sub_pic_hrd_params_present_flag;
    int32_t tick_divisor_minus2;
    int32_t du_cpb_removal_delay_increment_length_minus1;
    int32_t sub_pic_cpb_params_in_pic_timing_sei_flag;
    int32_t dpb_output_delay_du_length_minus1;
    int32_t bit_rate_scale;
    int32_t cpb_size_scale;
    int32_t cpb_size_du_scale;
    int32_t initial_cpb_removal_delay_length_minus1;
    int32_t au_cpb_removal_delay_length_minus1;
    int32_t dpb_output_delay_length_minus1;
    int32_t fixed_pic_rate_general_flag[kMaxSubLayers];
    int32_t fixed_pic_rate_within_cvs_flag[kMaxSubLayers];
    uint32_t elemental_duration_in_tc_minus1[kMaxSubLayers];
    int32_t low_delay_hrd_flag[kMaxSubLayers];
    uint32_t cpb_cnt_minus1[kMaxSubLayers];
    H265D_SUB_LAYER_HRD nal[kMaxSubLayers];
    H265D_SUB_LAYER_HRD vcl[kMaxSubLayers];
};

struct H265D_VPS {
    int32_t valid;
    int32_t vps_video_parameter_set_id;
    int32_t vps_max_layers_minus1;
    int32_t vps_max_sub_layers_minus1;
    int32_t vps_temporal_id_nesting_flag;
    H265D_PTL ptl;
    int32_t vps_sub_layer_ordering_info_present_flag;
    uint32_t vps_max_dec_pic_buffering[kMaxSubLayers];
    uint32_t vps_max_num_reorder_pics[kMaxSubLayers];
    uint32_t vps_max_latency_increase_plus1[kMaxSubLayers];
    int32_t vps_max_layer_id;
    uint32_t vps_num_layer_sets_minus1;
    int32_t vps_timing_info_present_flag;
    uint32_t vps_num_units_in_tick;
    uint32_t vps_time_scale;
    int32_t vps_poc_proportional_to_timing_flag;
    uint32_t vps_num_ticks_poc_diff_one_minus1;
    uint32_t vps_num_hrd_parameters;
    uint32_t hrd_layer_set_idx;
    int32_t cprms_present_flag;
    H265D_HRD hrd;
    int32_t vps_extension_flag;
};

// Factors in coded (up-right diagonal) order; size id 3 uses matrices 0
// (intra) and 1 (inter) only.
struct H265D_SCALING_LIST {
    uint8_t scaling_list_pred_mode_flag[4][6];
    int8_t scaling_list_pred_matrix_id_delta[4][6];
    uint8_t dc[4][6];  // size ids 2 and 3
    uint8_t lists[4][6][64];
};

struct H265D_ST_RPS {
    int32_t valid;
    int32_t NumNegativePics;
    int32_t NumPositivePics;
    int32_t NumDeltaPocs;
    int32_t DeltaPocS0[kMaxDeltaPocs];
    int32_t DeltaPocS1[kMaxDeltaPocs];
    int32_t UsedByCurrPicS0[kMaxDeltaPocs];
    int32_t UsedByCurrPicS1[kMaxDeltaPocs];
};

struct H265D_VUI {
    int32_t aspect_ratio_info_present_flag;
    int32_t aspect_ratio_idc;
    int32_t sar_width;
    int32_t sar_height;
    int32_t overscan_info_present_flag;
    int32_t overscan_appropriate_flag;
    int32_t video_signal_type_present_flag;
    int32_t video_format;
    int32_t video_full_range_flag;
    int32_t colour_description_present_flag;
    int32_t colour_primaries;
    int32_t transfer_characteristics;
    int32_t matrix_coeffs;
    int32_t chroma_loc_info_present_flag;
    uint32_t chroma_sample_loc_type_top_field;
    uint32_t chroma_sample_loc_type_bottom_field;
    int32_t neutral_chroma_indication_flag;
    int32_t field_seq_flag;
    int32_t frame_field_info_present_flag;
    int32_t default_display_window_flag;
    uint32_t def_disp_win_left_offset;
    uint32_t def_disp_win_right_offset;
    uint32_t def_disp_win_top_offset;
    uint32_t def_disp_win_bottom_offset;
    int32_t vui_timing_info_present_flag;
    uint32_t vui_num_units_in_tick;
    uint32_t vui_time_scale;
    int32_t vui_poc_proportional_to_timing_flag;
    uint32_t vui_num_ticks_poc_diff_one_minus1;
    int32_t vui_hrd_parameters_present_flag;
    int32_t bitstream_restriction_flag;
    int32_t tiles_fixed_structure_flag;
    int32_t motion_vectors_over_pic_boundaries_flag;
    int32_t restricted_ref_pic_lists_flag;
    uint32_t min_spatial_segmentation_idc;
    uint32_t max_bytes_per_pic_denom;
    uint32_t max_bits_per_min_cu_denom;
    uint32_t log2_max_mv_length_horizontal;
    uint32_t log2_max_mv_length_vertical;
    H265D_HRD hrd;
};

struct H265D_SPS {
    int32_t valid;
    int32_t sps_video_parameter_set_id;
    int32_t sps_max_sub_layers_minus1;
    int32_t sps_temporal_id_nesting_flag;
    H265D_PTL ptl;
    int32_t sps_seq_parameter_set_id;
    // Format
    int32_t chroma_format_idc;
    int32_t separate_colour_plane_flag;
    int32_t pic_width_in_luma_samples;
    int32_t pic_height_in_luma_samples;
    int32_t conformance_window_flag;
    int32_t conf_win_left_offset;
    int32_t conf_win_right_offset;
    int32_t conf_win_top_offset;
    int32_t conf_win_bottom_offset;
    int32_t BitDepthY;
    int32_t BitDepthC;
    // Order and buffering
    int32_t log2_max_pic_order_cnt_lsb;
    int32_t sps_sub_layer_ordering_info_present_flag;
    uint32_t sps_max_dec_pic_buffering[kMaxSubLayers];
    uint32_t sps_max_num_reorder_pics[kMaxSubLayers];
    uint32_t sps_max_latency_increase_plus1[kMaxSubLayers];
    // Block sizes
    int32_t MinCbLog2SizeY;
    int32_t log2_diff_max_min_luma_coding_block_size;
    int32_t Log2MinTrafoSize;
    int32_t log2_diff_max_min_luma_transform_block_size;
    int32_t max_transform_hierarchy_depth_inter;
    int32_t max_transform_hierarchy_depth_intra;
    // Scaling
    int32_t scaling_list_enabled_flag;
    int32_t sps_scaling_list_data_present_flag;
    H265D_SCALING_LIST scaling;
    // Tools
    int32_t amp_enabled_flag;
    int32_t sample_adaptive_offset_enabled_flag;
    int32_t pcm_enabled_flag;
    int32_t PcmBitDepthY;
    int32_t PcmBitDepthC;
    int32_t Log2MinIpcmCbSizeY;
    int32_t log2_diff_max_min_pcm_luma_coding_block_size;
    int32_t pcm_loop_filter_disabled_flag;
    // Reference sets
    int32_t num_short_term_ref_pic_sets;
    H265D_ST_RPS st_rps[kMaxStRps + 1];
    int32_t long_term_ref_pics_present_flag;
    int32_t num_long_term_ref_pics_sps;
    int32_t lt_ref_pic_poc_lsb_sps[kMaxLtSps];
    int32_t used_by_curr_pic_lt_sps_flag[kMaxLtSps];
    int32_t sps_temporal_mvp_enabled_flag;
    int32_t strong_intra_smoothing_enabled_flag;
    // VUI
    int32_t vui_parameters_present_flag;
    H265D_VUI vui;
    // Extensions
    int32_t sps_extension_present_flag;
    int32_t sps_range_extension_flag;
    int32_t sps_multilayer_extension_flag;
    int32_t sps_3d_extension_flag;
    int32_t sps_scc_extension_flag;
    int32_t sps_extension_4bits;
    int32_t transform_skip_rotation_enabled_flag;
    int32_t transform_skip_context_enabled_flag;
    int32_t implicit_rdpcm_enabled_flag;
    int32_t explicit_rdpcm_enabled_flag;
    int32_t extended_precision_processing_flag;
    int32_t intra_smoothing_disabled_flag;
    int32_t high_precision_offsets_enabled_flag;
    int32_t persistent_rice_adaptation_enabled_flag;
    int32_t cabac_bypass_alignment_enabled_flag;
    int32_t sps_curr_pic_ref_enabled_flag;
    int32_t palette_mode_enabled_flag;
    uint32_t palette_max_size;
    uint32_t delta_palette_max_predictor_size;
    int32_t sps_palette_predictor_initializers_present_flag;
    uint32_t sps_num_palette_predictor_initializers_minus1;
    uint8_t palette_predictor_initializers[3][kPaletteEntries];
    int32_t motion_vector_resolution_control_idc;
    int32_t intra_boundary_filtering_disabled_flag;
    // Derived
    int32_t log2_sub_width[3];
    int32_t log2_sub_height[3];
    int32_t CtbLog2SizeY;
    int32_t PicWidthInCtbsY;
    int32_t PicHeightInCtbsY;
    int32_t QpBdOffsetY;
    int32_t QpBdOffsetC;
    int32_t MaxTbLog2SizeY;
};

struct H265D_PPS {
    int32_t valid;
    int32_t pps_pic_parameter_set_id;
    int32_t pps_seq_parameter_set_id;
    int32_t dependent_slice_segments_enabled_flag;
    int32_t output_flag_present_flag;
    int32_t num_extra_slice_header_bits;
    int32_t sign_data_hiding_enabled_flag;
    int32_t cabac_init_present_flag;
    int32_t num_ref_idx_l0_default_active_minus1;
    int32_t num_ref_idx_l1_default_active_minus1;
    int32_t init_qp_minus26;
    int32_t constrained_intra_pred_flag;
    int32_t transform_skip_enabled_flag;
    int32_t cu_qp_delta_enabled_flag;
    int32_t diff_cu_qp_delta_depth;
    int32_t pps_cb_qp_offset;
    int32_t pps_cr_qp_offset;
    int32_t pps_slice_chroma_qp_offsets_present_flag;
    int32_t weighted_pred_flag;
    int32_t weighted_bipred_flag;
    int32_t transquant_bypass_enabled_flag;
    int32_t tiles_enabled_flag;
    int32_t entropy_coding_sync_enabled_flag;
    // Tiles
    int32_t loop_filter_across_tiles_enabled_flag;
    int32_t num_tile_columns;
    int32_t num_tile_rows;
    int32_t uniform_spacing_flag;
    // Loop filter
    int32_t pps_loop_filter_across_slices_enabled_flag;
    int32_t deblocking_filter_control_present_flag;
    int32_t deblocking_filter_override_enabled_flag;
    int32_t pps_deblocking_filter_disabled_flag;
    int32_t pps_beta_offset;
    int32_t pps_tc_offset;
    // Scaling
    int32_t pps_scaling_list_data_present_flag;
    H265D_SCALING_LIST scaling;
    // Other controls
    int32_t lists_modification_present_flag;
    int32_t Log2ParMrgLevel;
    int32_t slice_segment_header_extension_present_flag;
    int32_t pps_extension_present_flag;
    int32_t pps_range_extension_flag;
    int32_t pps_multilayer_extension_flag;
    int32_t pps_3d_extension_flag;
    int32_t pps_scc_extension_flag;
    int32_t pps_extension_4bits;
    // Screen content
    int32_t pps_curr_pic_ref_enabled_flag;
    int32_t residual_adaptive_colour_transform_enabled_flag;
    int32_t pps_slice_act_qp_offsets_present_flag;
    int32_t pps_act_y_qp_offset_plus5;
    int32_t pps_act_cb_qp_offset_plus5;
    int32_t pps_act_cr_qp_offset_plus3;
    int32_t pps_palette_predictor_initializers_present_flag;
    uint32_t pps_num_palette_predictor_initializers;
    int32_t monochrome_palette_flag;
    uint32_t luma_bit_depth_entry_minus8;
    uint32_t chroma_bit_depth_entry_minus8;
    uint8_t palette_predictor_initializers[3][kPaletteEntries];
    // Range extension
    uint32_t log2_max_transform_skip_block_size_minus2;
    int32_t cross_component_prediction_enabled_flag;
    int32_t chroma_qp_offset_list_enabled_flag;
    uint32_t log2_sao_offset_scale_luma;
    uint32_t log2_sao_offset_scale_chroma;
    // Multilayer extension (the last reference-location entry)
    int32_t poc_reset_info_present_flag;
    int32_t pps_infer_scaling_list_flag;
    int32_t pps_scaling_list_ref_layer_id;
    uint32_t num_ref_loc_offsets;
    int32_t ref_loc_offset_layer_id;
    int32_t scaled_ref_layer_offset_present_flag;
    int32_t scaled_ref_layer_offsets[4];
    int32_t ref_region_offset_present_flag;
    int32_t ref_region_offsets[4];
    int32_t resample_phase_set_present_flag;
    uint32_t resample_phases[4];
    int32_t colour_mapping_enabled_flag;
    // Tables (pooled per slot)
    int32_t *colBd;
    int32_t *rowBd;
    int32_t *CtbAddrRsToTs;
    int32_t *CtbAddrTsToRs;
    int32_t *TileId;
    // Dequantisation factors, raster order, [matrix][qP % 6][position]
    int16_t dequant4x4[6][6][16];
    int16_t dequant8x8[6][6][64];
    int16_t dequant16x16[6][6][256];
    int16_t dequant32x32[2][6][1024];
};

struct H265D_SEI {
    uint8_t user_data[kSeiUserDataMax];
    uint32_t user_data_length;
    uint32_t display_primaries_x[3];
    uint32_t display_primaries_y[3];
    uint32_t white_point_x;
    uint32_t white_point_y;
    uint32_t max_display_mastering_luminance;
    uint32_t min_display_mastering_luminance;
    uint32_t max_content_light_level;
    uint32_t max_pic_average_light_level;
};

}  // namespace dodada::h265dec

#endif
