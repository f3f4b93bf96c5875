// The command lists of an H.264 slice header: the reordering of reference
// list 0 (ref_pic_list_modification()) and the reference marking
// (dec_ref_pic_marking()), one record and one reading each, over a reader as
// h264_param_sets.h describes it (U and Ue). The H.264 decoder and the RTP
// stack's reference parser read both through them; the rest of their slice
// headers stays with each (the two differ in the slices they accept, in the
// state they keep and in their checks and codes).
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
