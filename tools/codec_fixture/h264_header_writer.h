// A small H.264 header writer for crafted units: Exp-Golomb bit writing and
// SPS, PPS and slice headers with any field values (picture data only in
// CAVLC I slices: flat macroblocks). The
// result is an Annex B unit (four-byte start code, emulation prevention
// inserted, stop bit appended).
#ifndef DODADA_TOOLS_H264_HEADER_WRITER_H
#define DODADA_TOOLS_H264_HEADER_WRITER_H

#include <cstdint>
#include <vector>

namespace dodada_fixture {

class BitWriter {
public:
    void U(uint32_t value, int bits);
    void Ue(uint64_t value);  // up to 32 leading zeros
    void Se(int64_t value);
    // Stop bit and zero padding to a byte boundary.
    void Trailing();
    bool Aligned() const { return m_bitPos == 0; }
    const std::vector<uint8_t> &Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    int m_bitPos = 0;  // bits used in the last byte (0 = byte aligned)
};

struct SpsFields {
    int profile_idc = 100;
    int constraint_flags = 0;  // the eight bits after profile_idc
    int level_idc = 30;
    int64_t sps_id = 0;
    int chroma_format_idc = 1;
    int bit_depth_luma_minus8 = 0;
    int bit_depth_chroma_minus8 = 0;
    int qpprime_bypass = 0;
    bool scaling_matrix = false;  // writes eight lists, the first delta-coded
    int log2_max_frame_num_minus4 = 0;
    int poc_type = 2;
    int log2_max_poc_lsb_minus4 = 2;
    int delta_pic_order_always_zero = 0;
    int64_t offset_for_non_ref_pic = 0;
    int64_t offset_for_top_to_bottom_field = 0;
    std::vector<int64_t> offset_for_ref_frame{2};
    int num_ref_frames = 1;
    int gaps_allowed = 0;
    int width_mbs_minus1 = 10;
    int height_map_units_minus1 = 8;
    int frame_mbs_only = 1;
    int mb_adaptive = 0;
    int direct_8x8 = 1;
    bool crop = false;
    int crop_left = 0, crop_right = 0, crop_top = 0, crop_bottom = 0;
    int vui = 0;
};

struct PpsFields {
    int pps_id = 0;
    int64_t sps_id = 0;
    int cabac = 0;
    int bottom_field_poc_present = 0;
    int num_slice_groups_minus1 = 0;
    int slice_group_map_type = 0;  // written only with several groups (type 0 runs of 1)
    int num_ref_idx_l0_minus1 = 0;
    int num_ref_idx_l1_minus1 = 0;
    int weighted_pred = 0;
    int weighted_bipred = 0;
    int pic_init_qp_minus26 = 0;
    int pic_init_qs_minus26 = 0;
    int chroma_qp_index_offset = 0;
    int deblocking_control = 1;
    int constrained_intra = 0;
    int redundant_pic_cnt_present = 0;
    bool high_tail = false;  // transform_8x8_mode_flag, no scaling, second offset
    int transform_8x8 = 1;
    int second_chroma_qp_index_offset = 0;
};

struct ReorderCommand {
    int idc;
    int value;  // abs_diff_pic_num_minus1 or long_term_pic_num
};

struct MmcoCommand {
    int op;
    int a = 0;  // difference_of_pic_nums_minus1, long_term_pic_num or max_long_term_frame_idx_plus1
    int b = 0;  // long_term_frame_idx (op 3)
};

// One syntax element of hand-written slice data: 'u' a fixed number of
// bits, 'e' ue(v), 's' se(v).
struct SyntaxElement {
    char kind;
    int64_t value;
    int bits = 0;
};

struct SliceFields {
    int nal_ref_idc = 3;
    bool idr = false;
    int first_mb = 0;
    int slice_type = 5;  // 5 = P, 7 = I
    int pps_id = 0;
    int frame_num = 0;
    int idr_pic_id = 0;
    int poc_lsb = 0;
    int64_t delta_poc_bottom = 0;
    int64_t delta_poc0 = 0;
    int64_t delta_poc1 = 0;
    int redundant_pic_cnt = 0;
    bool override_refs = false;
    int num_ref_idx_l0_minus1 = 0;
    bool reorder = false;
    std::vector<ReorderCommand> reorder_cmds;  // without the closing 3
    bool close_reorder = true;
    int no_output_of_prior_pics = 0;
    int long_term_reference = 0;
    bool adaptive = false;
    std::vector<MmcoCommand> mmcos;  // without the closing 0
    bool close_mmco = true;
    int cabac_init_idc = 0;
    int slice_qp_delta = 0;
    int disable_deblocking = 0;
    int alpha_div2 = 0;
    int beta_div2 = 0;
    // I slices with CAVLC carry real macroblocks: I_16x16 without residual,
    // the first with this prediction mode (0 vertical .. 3 plane, 2 DC), the
    // rest DC, up to the picture end (mb_count < 0) or mb_count of them; P
    // slices with CAVLC skip as many macroblocks.
    int first_i16_mode = 2;
    int mb_count = -1;
    // With CAVLC: when not empty, the slice data written instead of the
    // above (I or P slices; the writer adds only the trailing bits).
    std::vector<SyntaxElement> mb_data;
    // With CABAC: when not empty, the arithmetic-coded slice data (ending
    // with the coder's flush and stop bit), written behind the
    // cabac_alignment_one_bits with nothing after it. Otherwise a CABAC
    // slice carries a few bytes standing in for macroblock data.
    std::vector<uint8_t> cabac_data;
};

// Units with start code; the slice writer needs the SPS and PPS it refers to.
std::vector<uint8_t> WriteSps(const SpsFields &sps);
std::vector<uint8_t> WritePps(const PpsFields &pps);
std::vector<uint8_t> WriteSlice(const SliceFields &slice, const SpsFields &sps, const PpsFields &pps);
// A unit of any type from its RBSP (emulation prevention added).
std::vector<uint8_t> WrapNal(int nalRefIdc, int nalType, const std::vector<uint8_t> &rbsp);

}  // namespace dodada_fixture

#endif
