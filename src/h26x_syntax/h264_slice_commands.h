// The record of an H.264 slice header's fields up to the reference marking,
// and its command lists: the reordering of reference list 0
// (ref_pic_list_modification()) and the reference marking
// (dec_ref_pic_marking()), one reading each, over a reader as
// h264_param_sets.h describes it (U and Ue). The H.264 decoder and the RTP
// stack's reference parser keep their headers in the record and read the
// command lists through these; the rest of each slice header's reading stays
// with its user (the two differ in the slices they accept, in the state they
// keep and in their checks and codes).
#ifndef DODADA_H26X_SYNTAX_H264_SLICE_COMMANDS_H
#define DODADA_H26X_SYNTAX_H264_SLICE_COMMANDS_H

#include <cstdint>

namespace dodada::h26x {

constexpr int kH264MaxReorderCmds = 32;
constexpr int kH264MaxMmcoCmds = 64;

struct H264ReorderCmd {
    int32_t reordering_of_pic_nums_idc;
    int32_t abs_diff_pic_num_minus1;  // 0 unless the idc is 0 or 1
    int32_t long_term_pic_num;        // 0 unless the idc is 2
};

// One memory_management_control_operation with its values (0 where the
// operation has none).
struct H264Mmco {
    int32_t memory_management_control_operation;
    int32_t difference_of_pic_nums_minus1;
    int32_t long_term_pic_num;
    int32_t long_term_frame_idx;
    int32_t max_long_term_frame_idx_plus1;
};

// The fields both users keep, as read (slice_type as coded, 0..9; what a
// user derives from it and the fields after the marking stay with the user).
struct H264SliceHeader {
    int32_t first_mb_in_slice;
    int32_t slice_type;
    int32_t pic_parameter_set_id;
    int32_t frame_num;
    int32_t field_pic_flag;
    int32_t pic_order_cnt_lsb;
    int32_t delta_pic_order_cnt_bottom;
    int32_t delta_pic_order_cnt[2];
    int32_t redundant_pic_cnt;
    int32_t num_ref_idx_active_override_flag;
    int32_t num_ref_idx_l0_active_minus1;
    int32_t num_ref_idx_l1_active_minus1;
    int32_t ref_pic_list_reordering_flag_l0;
    H264ReorderCmd reorder[kH264MaxReorderCmds];
    int32_t no_output_of_prior_pics_flag;
    int32_t long_term_reference_flag;
    int32_t adaptive_ref_pic_marking_mode_flag;
    H264Mmco mmco[kH264MaxMmcoCmds];
};

// A ue(v) kept in an int32 field: larger codes saturate, so later sums stay
// defined (such values match no frame and no index).
template <class Reader>
int32_t H264_UeField(Reader &reader)
{
    const uint32_t value = reader.Ue();
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// The commands of list 0 behind a ref_pic_list_modification_flag_l0 of 1: at
// most numRefIdxL0ActiveMinus1 + 2 of them (and 32), the last one idc 3.
// false for an idc above 3, an idc 3 first, abs_diff_pic_num_minus1 of
// maxFrameNum or more, or no closing command in time.
template <class Reader>
bool H264_ReadReorderCmds(Reader &reader, uint32_t maxFrameNum, int32_t numRefIdxL0ActiveMinus1,
                          H264ReorderCmd (&cmds)[kH264MaxReorderCmds])
{
    const int32_t limit = numRefIdxL0ActiveMinus1 + 2;
    for (int32_t i = 0; i < limit && i < kH264MaxReorderCmds; ++i) {
        H264ReorderCmd &cmd = cmds[i];
        cmd = {};
        const uint32_t idc = reader.Ue();
        if (idc > 3 || (idc == 3 && i == 0)) {
            return false;
        }
        cmd.reordering_of_pic_nums_idc = static_cast<int32_t>(idc);
        if (idc == 3) {
            return true;
        }
        if (idc < 2) {
            const uint32_t diff = reader.Ue();
            if (diff >= maxFrameNum) {
                return false;
            }
            cmd.abs_diff_pic_num_minus1 = static_cast<int32_t>(diff);
        } else {
            cmd.long_term_pic_num = H264_UeField(reader);
        }
    }
    return false;
}

// The operations behind an adaptive_ref_pic_marking_mode_flag of 1: at most
// 63 before the closing operation 0. false for an operation above 6 or no
// closing operation in time.
template <class Reader>
bool H264_ReadMmcos(Reader &reader, H264Mmco (&ops)[kH264MaxMmcoCmds])
{
    for (int i = 0; i < kH264MaxMmcoCmds - 1; ++i) {
        H264Mmco &op = ops[i];
        op = {};
        const uint32_t code = reader.Ue();
        if (code > 6) {
            return false;
        }
        op.memory_management_control_operation = static_cast<int32_t>(code);
        if (code == 0) {
            return true;
        }
        if (code == 1 || code == 3) {
            op.difference_of_pic_nums_minus1 = H264_UeField(reader);
        }
        if (code == 2) {
            op.long_term_pic_num = H264_UeField(reader);
        }
        if (code == 3 || code == 6) {
            op.long_term_frame_idx = H264_UeField(reader);
        }
        if (code == 4) {
            op.max_long_term_frame_idx_plus1 = H264_UeField(reader);
        }
    }
    return false;
}

}  // namespace dodada::h26x

#endif
