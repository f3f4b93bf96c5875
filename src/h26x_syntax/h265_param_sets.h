// H.265 parameter-set records: one record each of the video, sequence and
// picture parameter sets, with the profile-tier-level, HRD, VUI, scaling-list
// and short-term reference-set records inside them, and the NAL unit header.
// The H.265 decoder and the RTP stack's reference parser both parse into
// them; each keeps its own reader, checks, error codes, log lines and tables
// of sets, and fills only the fields it reads (a reader that skips a syntax
// element leaves its field as cleared). The decoder adds the per-set tables
// it derives from a picture parameter set to its own record.
#ifndef DODADA_H26X_SYNTAX_H265_PARAM_SETS_H
#define DODADA_H26X_SYNTAX_H265_PARAM_SETS_H

#include <cstdint>

namespace dodada::h26x {

// Holds parsed H.265 parameter sets as plain structs of integers and fixed-size arrays, with no
// pointers and no constructors, so a record can be copied whole but starts with indeterminate
// fields unless its owner clears it. H265_ReadHrd() fills the H265Hrd nested in the VPS and the
// VUI, and H265_ReadPps() fills an H265Pps. The SPS must be complete before a PPS is read against
// it, because its block sizes, picture size in CTBs and scaling flag bound the PPS values. The
// constants here size the arrays and also serve as limits in the reading loops and checks, so the
// two change together.
constexpr int kH265MaxSubLayers = 7;
// H265_ReadHrd() refuses a cpb_cnt_minus1 of 32 or more; the largest accepted value, 31, means 32
// entries and fills the arrays exactly.
constexpr int kH265MaxCpb = 32;
// Short-term sets an SPS can carry; its records hold one more, for the set
// a slice header codes itself.
constexpr int kH265MaxStRps = 64;
// Entries of one short-term set in each direction: an explicit set holds up
// to 17 pictures (18 buffered at most, the current one included).
constexpr int kH265MaxDeltaPocs = 32;
constexpr int kH265MaxLtSps = 32;
// Entries per colour component. The PPS reader refuses a count above this, while 128 itself still
// fits.
constexpr int kH265PaletteEntries = 128;

// TemporalId follows the standard's naming, where it is the coded nuh_temporal_id_plus1 less one:
// a coded 1 is the base sub-layer, 0.
struct H265NalHeader {
    int32_t forbidden_zero_bit;
    int32_t nal_unit_type;
    int32_t nuh_layer_id;
    int32_t TemporalId;
};

struct H265Profile {
    int32_t profile_space;
    int32_t tier_flag;
    int32_t profile_idc;
    // Indexed by profile number: entry 2 set means that a decoder for profile 2 can take the
    // stream, whatever profile_idc says.
    int32_t profile_compatibility_flag[32];
    int32_t progressive_source_flag;
    int32_t interlaced_source_flag;
    int32_t non_packed_constraint_flag;
    int32_t frame_only_constraint_flag;
    // Thirty times the level number, so level 4.1 is 123.
    int32_t level_idc;
};

// The general part describes the highest sub-layer; the arrays are for the sub-layers below it,
// whose profile and level parts are each coded only when their present flag is set.
struct H265Ptl {
    H265Profile general;
    int32_t sub_layer_profile_present_flag[kH265MaxSubLayers];
    int32_t sub_layer_level_present_flag[kH265MaxSubLayers];
    H265Profile sub_layer[kH265MaxSubLayers];
};

// Entry j is one CPB specification, and the first cpb_cnt_minus1 + 1 entries count. Bit rates must
// rise strictly from entry to entry, while CPB sizes may stay equal or fall: rates 999, 1999 with
// sizes 500, 500 pass, but rates 999, 999 or sizes 500, 501 are refused. The du columns follow the
// same two rules and are read only with sub-picture parameters.
struct H265SubLayerHrd {
    uint32_t bit_rate_value_minus1[kH265MaxCpb];
    uint32_t cpb_size_value_minus1[kH265MaxCpb];
    uint32_t cpb_size_du_value_minus1[kH265MaxCpb];
    uint32_t bit_rate_du_value_minus1[kH265MaxCpb];
    int32_t cbr_flag[kH265MaxCpb];
};

struct H265Hrd {
    // This flag and the next two steer the parsing of every sub-layer. When H265_ReadHrd() is
    // called without the common part it does not read them but uses what the record already holds,
    // so the caller must have set them beforehand.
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
    int32_t fixed_pic_rate_general_flag[kH265MaxSubLayers];
    // Inferred as 1, with no bit read, when the general flag is 1; otherwise read from the stream.
    int32_t fixed_pic_rate_within_cvs_flag[kH265MaxSubLayers];
    // At most 2047, and written only when fixed_pic_rate_within_cvs_flag is 1 for that sub-layer.
    uint32_t elemental_duration_in_tc_minus1[kH265MaxSubLayers];
    // Coded only when fixed_pic_rate_within_cvs_flag is 0. Its value decides whether
    // cpb_cnt_minus1 follows in the stream, so a leftover value here would change how many bits
    // are consumed; a form with clearAbsent zeroes it first.
    int32_t low_delay_hrd_flag[kH265MaxSubLayers];
    uint32_t cpb_cnt_minus1[kH265MaxSubLayers];
    H265SubLayerHrd nal[kH265MaxSubLayers];
    H265SubLayerHrd vcl[kH265MaxSubLayers];
};

struct H265Vps {
    int32_t valid;
    int32_t vps_video_parameter_set_id;
    int32_t vps_max_layers_minus1;
    int32_t vps_max_sub_layers_minus1;
    int32_t vps_temporal_id_nesting_flag;
    H265Ptl ptl;
    int32_t vps_sub_layer_ordering_info_present_flag;
    uint32_t vps_max_dec_pic_buffering[kH265MaxSubLayers];
    uint32_t vps_max_num_reorder_pics[kH265MaxSubLayers];
    uint32_t vps_max_latency_increase_plus1[kH265MaxSubLayers];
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
    // Room for a single HRD, although vps_num_hrd_parameters can announce more.
    H265Hrd hrd;
    int32_t vps_extension_flag;
};

// Factors in coded (up-right diagonal) order; size id 3 uses matrices 0
// (intra) and 1 (inter) only.
struct H265ScalingList {
    uint8_t scaling_list_pred_mode_flag[4][6];
    int8_t scaling_list_pred_matrix_id_delta[4][6];
    uint8_t dc[4][6];  // size ids 2 and 3
    // Indexed by size id, matrix id and coefficient. Size id 0 (4x4) needs 16 of the 64 factors;
    // the larger sizes code an 8x8 set that is scaled up, with the DC factor kept apart in dc.
    uint8_t lists[4][6][64];
};

// S0 holds pictures before the current one in output order and S1 those after it, nearest first.
// With references at distances -1, -3 and +2, DeltaPocS0 starts -1, -3, DeltaPocS1 starts 2, and
// NumDeltaPocs is 3. A zero UsedByCurrPic entry marks a picture that is kept for later pictures
// but not referenced by the current one.
struct H265StRps {
    int32_t valid;
    int32_t NumNegativePics;
    int32_t NumPositivePics;
    int32_t NumDeltaPocs;
    int32_t DeltaPocS0[kH265MaxDeltaPocs];
    int32_t DeltaPocS1[kH265MaxDeltaPocs];
    int32_t UsedByCurrPicS0[kH265MaxDeltaPocs];
    int32_t UsedByCurrPicS1[kH265MaxDeltaPocs];
};

struct H265Vui {
    int32_t aspect_ratio_info_present_flag;
    int32_t aspect_ratio_idc;
    // The sample aspect ratio is coded explicitly only when aspect_ratio_idc is 255; other values
    // select a predefined ratio.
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
    H265Hrd hrd;
};

// H265_ReadPps() relies on log2_diff_max_min_luma_coding_block_size, scaling_list_enabled_flag,
// CtbLog2SizeY and the picture size in CTBs, so these must be final before a PPS naming this set
// is read.
struct H265Sps {
    int32_t valid;
    int32_t sps_video_parameter_set_id;
    int32_t sps_max_sub_layers_minus1;
    int32_t sps_temporal_id_nesting_flag;
    H265Ptl ptl;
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
    uint32_t sps_max_dec_pic_buffering[kH265MaxSubLayers];
    uint32_t sps_max_num_reorder_pics[kH265MaxSubLayers];
    uint32_t sps_max_latency_increase_plus1[kH265MaxSubLayers];
    // Block sizes
    int32_t MinCbLog2SizeY;
    // Also the upper bound of diff_cu_qp_delta_depth in a PPS: with 8x8 minimum blocks and 64x64
    // CTBs it is 3, so depths 0 to 3 pass.
    int32_t log2_diff_max_min_luma_coding_block_size;
    int32_t Log2MinTrafoSize;
    int32_t log2_diff_max_min_luma_transform_block_size;
    int32_t max_transform_hierarchy_depth_inter;
    int32_t max_transform_hierarchy_depth_intra;
    // Scaling
    int32_t scaling_list_enabled_flag;
    int32_t sps_scaling_list_data_present_flag;
    H265ScalingList scaling;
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
    H265StRps st_rps[kH265MaxStRps + 1];
    int32_t long_term_ref_pics_present_flag;
    int32_t num_long_term_ref_pics_sps;
    int32_t lt_ref_pic_poc_lsb_sps[kH265MaxLtSps];
    int32_t used_by_curr_pic_lt_sps_flag[kH265MaxLtSps];
    int32_t sps_temporal_mvp_enabled_flag;
    int32_t strong_intra_smoothing_enabled_flag;
    // VUI
    int32_t vui_parameters_present_flag;
    H265Vui vui;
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
    int32_t inter_view_mv_vert_constraint_flag;  // multilayer extension
    int32_t sps_curr_pic_ref_enabled_flag;
    int32_t palette_mode_enabled_flag;
    uint32_t palette_max_size;
    uint32_t delta_palette_max_predictor_size;
    int32_t sps_palette_predictor_initializers_present_flag;
    // Counted less one, unlike the PPS field, where 0 stands for an empty predictor.
    uint32_t sps_num_palette_predictor_initializers_minus1;
    uint8_t palette_predictor_initializers[3][kH265PaletteEntries];
    int32_t motion_vector_resolution_control_idc;
    int32_t intra_boundary_filtering_disabled_flag;
    // Derived
    int32_t log2_sub_width[3];
    int32_t log2_sub_height[3];
    // Must be at least 2 when a PPS is read, since the merge level bound is CtbLog2SizeY - 2 taken
    // as unsigned.
    int32_t CtbLog2SizeY;
    // Rounded up, so a partly covered CTB counts: 1920x1080 with 64x64 CTBs gives 30 by 17. Tile
    // columns and rows may not outnumber these.
    int32_t PicWidthInCtbsY;
    int32_t PicHeightInCtbsY;
    int32_t QpBdOffsetY;
    int32_t QpBdOffsetC;
    int32_t MaxTbLog2SizeY;
};

// H265_ReadPps() writes fields as it goes and does not touch valid, so after a refusal the record
// can be partly updated and its caller has to decide whether the set is usable.
struct H265Pps {
    int32_t valid;
    int32_t pps_pic_parameter_set_id;
    int32_t pps_seq_parameter_set_id;
    int32_t dependent_slice_segments_enabled_flag;
    int32_t output_flag_present_flag;
    int32_t num_extra_slice_header_bits;
    int32_t sign_data_hiding_enabled_flag;
    int32_t cabac_init_present_flag;
    // From 0 to 14; this and the l1 count are stored only once both have passed.
    int32_t num_ref_idx_l0_default_active_minus1;
    int32_t num_ref_idx_l1_default_active_minus1;
    // From -26 to 25, so the initial slice QP, 26 plus this, starts within 0 to 51.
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
    // Refused together with tiles_enabled_flag.
    int32_t entropy_coding_sync_enabled_flag;
    // Tiles
    int32_t loop_filter_across_tiles_enabled_flag;
    // Column and row counts are 1 without tiles; with tiles enabled, a 1 by 1 grid is refused. The
    // sizes themselves are not kept here but go to the arrays supplied by the side.
    int32_t num_tile_columns;
    int32_t num_tile_rows;
    // When set, no sizes are coded and each is the difference of two rounded-down boundaries, so
    // they always add up to the picture: 30 CTBs in 4 columns give 7, 8, 7, 8.
    int32_t uniform_spacing_flag;
    // Loop filter
    int32_t pps_loop_filter_across_slices_enabled_flag;
    int32_t deblocking_filter_control_present_flag;
    int32_t deblocking_filter_override_enabled_flag;
    int32_t pps_deblocking_filter_disabled_flag;
    // Already doubled: a coded 3 is stored as 6, and the range is -12 to 12. Both offsets stay 0
    // when the deblocking control part is absent or the filter is disabled.
    int32_t pps_beta_offset;
    int32_t pps_tc_offset;
    // Scaling
    int32_t pps_scaling_list_data_present_flag;
    // Not written by H265_ReadPps() itself; it calls the side's ScalingList() whether or not the
    // data is present.
    H265ScalingList scaling;
    // Other controls
    int32_t lists_modification_present_flag;
    // The coded value plus 2, from 2 up to CtbLog2SizeY; with 64x64 CTBs, coded 0 to 4 becomes 2
    // to 6.
    int32_t Log2ParMrgLevel;
    int32_t slice_segment_header_extension_present_flag;
    int32_t pps_extension_present_flag;
    int32_t pps_range_extension_flag;
    int32_t pps_multilayer_extension_flag;
    int32_t pps_3d_extension_flag;
    int32_t pps_scc_extension_flag;
    // Kept only with keepExtensionFields, but any nonzero value makes the reader pass over the
    // remaining extension data either way.
    int32_t pps_extension_4bits;
    // Screen content
    int32_t pps_curr_pic_ref_enabled_flag;
    int32_t residual_adaptive_colour_transform_enabled_flag;
    int32_t pps_slice_act_qp_offsets_present_flag;
    // Stored as coded, with the bias still in: 0 here means an offset of -5, and 0 in the Cr field
    // below means -3.
    int32_t pps_act_y_qp_offset_plus5;
    int32_t pps_act_cb_qp_offset_plus5;
    int32_t pps_act_cr_qp_offset_plus3;
    int32_t pps_palette_predictor_initializers_present_flag;
    uint32_t pps_num_palette_predictor_initializers;
    // When 1, only component 0 of the initializers is read and no chroma depth is coded.
    int32_t monochrome_palette_flag;
    uint32_t luma_bit_depth_entry_minus8;
    uint32_t chroma_bit_depth_entry_minus8;
    uint8_t palette_predictor_initializers[3][kH265PaletteEntries];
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
    // The count as coded, which can exceed the entries actually read: the loop also ends at
    // maxRefLocOffsets or when the data runs out.
    uint32_t num_ref_loc_offsets;
    int32_t ref_loc_offset_layer_id;
    int32_t scaled_ref_layer_offset_present_flag;
    int32_t scaled_ref_layer_offsets[4];
    int32_t ref_region_offset_present_flag;
    int32_t ref_region_offsets[4];
    int32_t resample_phase_set_present_flag;
    uint32_t resample_phases[4];
    int32_t colour_mapping_enabled_flag;
};

}  // namespace dodada::h26x

#endif
