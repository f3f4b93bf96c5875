// The slice segment header of the H.265 decoder: the instance's one header
// record, its reader with every limit check and the activation of the
// parameter sets it names, the prediction weight table, and the start of a
// new picture (order count, reference sets, lists and buffer entry through
// the picture buffer) on a picture's first slice segment.
#ifndef DODADA_H265_SYNTAX_H265D_SLICE_HEADER_H
#define DODADA_H265_SYNTAX_H265D_SLICE_HEADER_H

#include <cstdint>

#include "dodada/vl265_decoder.h"
#include "h265/syntax/h265d_records.h"

namespace dodada::h265dec {

struct H265D_DECODER;

constexpr int kMaxLongTerm = 18;
constexpr int kMaxRefIdx = 16;

enum H265D_SLICE_TYPE { SLICE_B = 0, SLICE_P = 1, SLICE_I = 2 };

// Weights of one list (16-bit values per reference index).
struct H265D_WEIGHTS {
    int16_t asLumaWeight[kMaxRefIdx];
    int16_t asChromaWeight[kMaxRefIdx][2];
    int16_t asLumaOffset[kMaxRefIdx];
    int16_t asChromaOffset[kMaxRefIdx][2];
};

struct H265D_SLICE_HEADER {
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
    const H265D_ST_RPS *pstStRps;  // the selected set (an entry of the active SPS)
    int32_t short_term_ref_pic_set_idx;
    int32_t num_long_term_sps;
    int32_t num_long_term_pics;
    int32_t lt_idx_sps[kMaxLongTerm];
    int32_t delta_poc_msb_present_flag[kMaxLongTerm];
    int32_t delta_poc_msb_cycle_lt[kMaxLongTerm];
    int32_t poc_lsb_lt[kMaxLongTerm];
    int32_t used_by_curr_pic_lt_flag[kMaxLongTerm];
    int32_t slice_temporal_mvp_enabled_flag;
    int32_t slice_sao_luma_flag;
    int32_t slice_sao_chroma_flag;
    int32_t num_ref_idx_active_override_flag;
    int32_t num_ref_idx_l0_active;
    int32_t num_ref_idx_l1_active;
    int32_t ref_pic_list_modification_flag_l0;
    int32_t ref_pic_list_modification_flag_l1;
    int32_t list_entry_l0[15];
    int32_t list_entry_l1[15];
    int32_t mvd_l1_zero_flag;
    int32_t cabac_init_flag;
    int32_t collocated_from_l0_flag;
    int32_t collocated_ref_idx;
    int32_t luma_log2_weight_denom;
    int32_t ChromaLog2WeightDenom;
    H265D_WEIGHTS astWeights[2];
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

// The long-term pictures of a slice header: full POCs (MSB present) or POC
// LSBs, with their flags.
struct H265D_LT_RPS {
    int32_t num_long_term_sps;
    int32_t num_long_term_pics;
    int32_t aiPoc[kMaxLongTerm];
    int32_t abMsbPresent[kMaxLongTerm];
    int32_t abUsedByCurr[kMaxLongTerm];
};

// Reads one slice segment header into sh. restoreNalHeader: take the header
// saved for the current VCL unit first. Returns 0, kH265BadSliceHeader,
// kH265BadWidth/Height or kH265BadRefNum.
uint32_t DecodeMultSliceHeader(H265D_DECODER *dec, H265D_BIT_STREAM *bs, H265D_SLICE_HEADER *sh,
                               int32_t restoreNalHeader);
// The peek of the threaded decoders: reads up to slice_segment_address
// (from the copy of the reader the caller passes) with the same checks and
// side effects; 1 for a dependent slice segment, 0 for an independent one,
// kH265BadSliceHeader on an error.
uint32_t CheckDependentSlice(H265D_DECODER *dec, H265D_BIT_STREAM *bs, H265D_SLICE_HEADER *sh);
// 0 or -1 (the header then fails).
int32_t pred_weight_table(H265D_DECODER *dec, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn);

}  // namespace dodada::h265dec

#endif
