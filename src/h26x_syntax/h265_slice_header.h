// The H.265 slice segment header as coded, one record for the H.265 decoder
// and the RTP stack's reference parser. Both read the header through the
// shared readings (h265_slice_head.h, h265_pred_weight.h,
// h265_slice_read.h), each in its own form and with its own side (its
// checks, codes, log lines and the state it changes on the way), and fill
// what they read: the reference parser leaves the long-term entries as
// coded, the prediction weights and the entry-point fields cleared (it keeps
// the long-term pictures as POCs and the weights in tables of its own).
#ifndef DODADA_H26X_SYNTAX_H265_SLICE_HEADER_H
#define DODADA_H26X_SYNTAX_H265_SLICE_HEADER_H

#include <cstdint>

#include "h26x_syntax/h265_param_sets.h"

namespace dodada::h26x {

constexpr int kH265MaxLongTerm = 18;
constexpr int kH265MaxRefIdx = 16;
// Entries of list_entry_l0/l1 (num_ref_idx_lX_active is at most 15).
constexpr int kH265MaxListEntries = 15;

// Weights of one list (16-bit values per reference index).
struct H265Weights {
    int16_t asLumaWeight[kH265MaxRefIdx];
    int16_t asChromaWeight[kH265MaxRefIdx][2];
    int16_t asLumaOffset[kH265MaxRefIdx];
    int16_t asChromaOffset[kH265MaxRefIdx][2];
};

struct H265SliceHeader {
    int32_t first_slice_segment_in_pic_flag;
    int32_t no_output_of_prior_pics_flag;
    int32_t slice_pic_parameter_set_id;
    int32_t dependent_slice_segment_flag;
    int32_t slice_segment_address;
    int32_t slice_type;
    int32_t pic_output_flag;
    int32_t colour_plane_id;
    int32_t slice_pic_order_cnt_lsb;
    int32_t short_term_ref_pic_set_sps_flag;
    const H265StRps *pstStRps;  // the selected set (an entry of the active SPS)
    int32_t short_term_ref_pic_set_idx;
    int32_t num_long_term_sps;
    int32_t num_long_term_pics;
    int32_t lt_idx_sps[kH265MaxLongTerm];
    int32_t delta_poc_msb_present_flag[kH265MaxLongTerm];
    int32_t delta_poc_msb_cycle_lt[kH265MaxLongTerm];
    int32_t poc_lsb_lt[kH265MaxLongTerm];
    int32_t used_by_curr_pic_lt_flag[kH265MaxLongTerm];
    int32_t slice_temporal_mvp_enabled_flag;
    int32_t slice_sao_luma_flag;
    int32_t slice_sao_chroma_flag;
    int32_t num_ref_idx_active_override_flag;
    int32_t num_ref_idx_l0_active;
    int32_t num_ref_idx_l1_active;
    int32_t ref_pic_list_modification_flag_l0;
    int32_t ref_pic_list_modification_flag_l1;
    int32_t list_entry_l0[kH265MaxListEntries];
    int32_t list_entry_l1[kH265MaxListEntries];
    int32_t mvd_l1_zero_flag;
    int32_t cabac_init_flag;
    int32_t collocated_from_l0_flag;
    int32_t collocated_ref_idx;
    int32_t luma_log2_weight_denom;
    int32_t ChromaLog2WeightDenom;
    H265Weights astWeights[2];
    int32_t MaxNumMergeCand;
    int32_t slice_qp_delta;
    int32_t slice_cb_qp_offset;
    int32_t slice_cr_qp_offset;
    uint8_t deblocking_filter_override_flag;
    uint8_t slice_deblocking_filter_disabled_flag;
    int32_t slice_beta_offset;  // the coded _div2 value times 2
    int32_t slice_tc_offset;
    uint8_t slice_loop_filter_across_slices_enabled_flag;
    int32_t num_entry_point_offsets;
    int32_t offset_len;
    uint32_t entry_point_offset;  // the last one read
    int8_t SliceQpY;
    int32_t use_integer_mv_flag;
};

}  // namespace dodada::h26x

#endif
