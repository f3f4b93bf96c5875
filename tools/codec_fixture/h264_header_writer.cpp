/*
 * Serialises H.264 parameter sets and slice units field by field. Each Write function fills a
 * fresh BitWriter in syntax order, since a decoder finds a field only by having read those before
 * it, then hands the bytes to WrapNal for the start code, NAL header and emulation prevention.
 * WriteSlice also reads the SPS and PPS fields, because they decide which slice fields exist and
 * how wide some are.
 */
#include "h264_header_writer.h"

namespace dodada_fixture {

// Writes the low bits of value, most significant first, so U(300, 8) stores 44. The count may be
// 0, which writes nothing, and must not exceed 32, the width of value.
void BitWriter::U(uint32_t value, int bits)
{
    for (int i = bits - 1; i >= 0; --i) {
        if (m_bitPos == 0) {
            m_bytes.push_back(0);
        }
        if (((value >> i) & 1U) != 0) {
            m_bytes.back() = static_cast<uint8_t>(m_bytes.back() | (0x80 >> m_bitPos));
        }
        m_bitPos = (m_bitPos + 1) % 8;
    }
}

// Exp-Golomb: value + 1 in binary behind as many zeros as it has bits after its leading one. For 3
// the code is 100, length is 2 and 00100 goes out.
void BitWriter::Ue(uint64_t value)
{
    const uint64_t code = value + 1;
    int length = 0;
    while ((code >> length) > 1) {
        ++length;
    }
    for (int i = 0; i < length; ++i) {
        U(0, 1);
    }
    for (int i = length; i >= 0; --i) {
        U(static_cast<uint32_t>((code >> i) & 1U), 1);
    }
}

// Maps signed onto unsigned numbers: 1, -1, 2, -2 become 1, 2, 3, 4, and 0 stays 0.
void BitWriter::Se(int64_t value)
{
    Ue(value > 0 ? static_cast<uint64_t>(2 * value - 1) : static_cast<uint64_t>(-2 * value));
}

// On an aligned writer this still adds a whole byte, 0x80, because the stop bit is mandatory.
void BitWriter::Trailing()
{
    U(1, 1);
    while (m_bitPos != 0) {
        U(0, 1);
    }
}

std::vector<uint8_t> WrapNal(int nalRefIdc, int nalType, const std::vector<uint8_t> &rbsp)
{
    // The header packs both numbers into one byte, so 3 and 7 give 0x67; nalRefIdc must fit two
    // bits and nalType five.
    std::vector<uint8_t> out = {0, 0, 0, 1, static_cast<uint8_t>((nalRefIdc << 5) | nalType)};
    int zeros = 0;
    for (uint8_t byte : rbsp) {
        // Two zeros followed by 0 to 3 would look like a start code or an escape, so 00 00 00 01
        // becomes 00 00 03 00 01. The count restarts at the inserted 3, so it never passes 2.
        if (zeros == 2 && byte <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
}

std::vector<uint8_t> WriteSps(const SpsFields &s)
{
    BitWriter w;
    w.U(static_cast<uint32_t>(s.profile_idc), 8);
    w.U(static_cast<uint32_t>(s.constraint_flags), 8);
    w.U(static_cast<uint32_t>(s.level_idc), 8);
    w.Ue(static_cast<uint64_t>(s.sps_id));
    // The chroma, bit depth and scaling fields are written for these profiles only; for other
    // values the struct's settings have no effect.
    if (s.profile_idc == 100 || s.profile_idc == 110 || s.profile_idc == 122 || s.profile_idc == 244) {
        w.Ue(static_cast<uint64_t>(s.chroma_format_idc));
        if (s.chroma_format_idc == 3) {
            w.U(0, 1);  // separate_colour_plane_flag
        }
        w.Ue(static_cast<uint64_t>(s.bit_depth_luma_minus8));
        w.Ue(static_cast<uint64_t>(s.bit_depth_chroma_minus8));
        w.U(static_cast<uint32_t>(s.qpprime_bypass), 1);
        w.U(s.scaling_matrix ? 1 : 0, 1);
        if (s.scaling_matrix) {
            for (int i = 0; i < 8; ++i) {
                w.U(i == 0 ? 1 : 0, 1);
                if (i == 0) {
                    // The deltas start from 8, so 8 followed by fifteen zeros sets all sixteen
                    // entries to 16.
                    for (int j = 0; j < 16; ++j) {
                        w.Se(j == 0 ? 8 : 0);  // lists of 16 with a flat step
                    }
                }
            }
        }
    }
    w.Ue(static_cast<uint64_t>(s.log2_max_frame_num_minus4));
    w.Ue(static_cast<uint64_t>(s.poc_type));
    if (s.poc_type == 0) {
        w.Ue(static_cast<uint64_t>(s.log2_max_poc_lsb_minus4));
    } else if (s.poc_type == 1) {
        w.U(static_cast<uint32_t>(s.delta_pic_order_always_zero), 1);
        w.Se(s.offset_for_non_ref_pic);
        w.Se(s.offset_for_top_to_bottom_field);
        w.Ue(s.offset_for_ref_frame.size());
        for (int64_t offset : s.offset_for_ref_frame) {
            w.Se(offset);
        }
    }
    w.Ue(static_cast<uint64_t>(s.num_ref_frames));
    w.U(static_cast<uint32_t>(s.gaps_allowed), 1);
    w.Ue(static_cast<uint64_t>(s.width_mbs_minus1));
    w.Ue(static_cast<uint64_t>(s.height_map_units_minus1));
    w.U(static_cast<uint32_t>(s.frame_mbs_only), 1);
    if (s.frame_mbs_only == 0) {
        w.U(static_cast<uint32_t>(s.mb_adaptive), 1);
    }
    w.U(static_cast<uint32_t>(s.direct_8x8), 1);
    w.U(s.crop ? 1 : 0, 1);
    if (s.crop) {
        w.Ue(static_cast<uint64_t>(s.crop_left));
        w.Ue(static_cast<uint64_t>(s.crop_right));
        w.Ue(static_cast<uint64_t>(s.crop_top));
        w.Ue(static_cast<uint64_t>(s.crop_bottom));
    }
    w.U(static_cast<uint32_t>(s.vui), 1);
    w.Trailing();
    return WrapNal(3, 7, w.Bytes());
}

std::vector<uint8_t> WritePps(const PpsFields &p)
{
    BitWriter w;
    w.Ue(static_cast<uint64_t>(p.pps_id));
    w.Ue(static_cast<uint64_t>(p.sps_id));
    w.U(static_cast<uint32_t>(p.cabac), 1);
    w.U(static_cast<uint32_t>(p.bottom_field_poc_present), 1);
    w.Ue(static_cast<uint64_t>(p.num_slice_groups_minus1));
    if (p.num_slice_groups_minus1 > 0) {
        w.Ue(static_cast<uint64_t>(p.slice_group_map_type));
        for (int i = 0; i <= p.num_slice_groups_minus1; ++i) {
            w.Ue(0);  // run_length_minus1
        }
    }
    w.Ue(static_cast<uint64_t>(p.num_ref_idx_l0_minus1));
    w.Ue(static_cast<uint64_t>(p.num_ref_idx_l1_minus1));
    w.U(static_cast<uint32_t>(p.weighted_pred), 1);
    w.U(static_cast<uint32_t>(p.weighted_bipred), 2);
    w.Se(p.pic_init_qp_minus26);
    w.Se(p.pic_init_qs_minus26);
    w.Se(p.chroma_qp_index_offset);
    w.U(static_cast<uint32_t>(p.deblocking_control), 1);
    w.U(static_cast<uint32_t>(p.constrained_intra), 1);
    w.U(static_cast<uint32_t>(p.redundant_pic_cnt_present), 1);
    // A decoder detects this optional tail by finding data before the stop bit, so nothing may be
    // written when high_tail is false.
    if (p.high_tail) {
        w.U(static_cast<uint32_t>(p.transform_8x8), 1);
        w.U(0, 1);
        w.Se(p.second_chroma_qp_index_offset);
    }
    w.Trailing();
    return WrapNal(3, 8, w.Bytes());
}

// sps and pps must hold the values the decoder will have for this slice; otherwise field widths
// and optional fields disagree and everything after the first mismatch is misread.
std::vector<uint8_t> WriteSlice(const SliceFields &s, const SpsFields &sps, const PpsFields &pps)
{
    BitWriter w;
    w.Ue(static_cast<uint64_t>(s.first_mb));
    w.Ue(static_cast<uint64_t>(s.slice_type));
    w.Ue(static_cast<uint64_t>(s.pps_id));
    // With the default of 0 this is 4 bits, so frame_num 17 goes out as 1.
    w.U(static_cast<uint32_t>(s.frame_num), sps.log2_max_frame_num_minus4 + 4);
    if (sps.frame_mbs_only == 0) {
        w.U(0, 1);
    }
    if (s.idr) {
        w.Ue(static_cast<uint64_t>(s.idr_pic_id));
    }
    if (sps.poc_type == 0) {
        w.U(static_cast<uint32_t>(s.poc_lsb), sps.log2_max_poc_lsb_minus4 + 4);
        if (pps.bottom_field_poc_present != 0) {
            w.Se(s.delta_poc_bottom);
        }
    } else if (sps.poc_type == 1 && sps.delta_pic_order_always_zero == 0) {
        w.Se(s.delta_poc0);
        if (pps.bottom_field_poc_present != 0) {
            w.Se(s.delta_poc1);
        }
    }
    if (pps.redundant_pic_cnt_present != 0) {
        w.Ue(static_cast<uint64_t>(s.redundant_pic_cnt));
    }
    // Types 5 to 9 repeat 0 to 4 with the promise that all slices of the picture share the type,
    // so 5 becomes 0 (P) and 7 becomes 2 (I).
    const int type = s.slice_type % 5;
    const bool p = type == 0;
    if (p || type == 1 || type == 3) {
        w.U(s.override_refs ? 1 : 0, 1);
        if (s.override_refs) {
            w.Ue(static_cast<uint64_t>(s.num_ref_idx_l0_minus1));
        }
    }
    if (type != 2 && type != 4) {
        w.U(s.reorder ? 1 : 0, 1);
        if (s.reorder) {
            for (const ReorderCommand &cmd : s.reorder_cmds) {
                w.Ue(static_cast<uint64_t>(cmd.idc));
                if (cmd.idc != 3) {
                    w.Ue(static_cast<uint64_t>(cmd.value));
                }
            }
            // Without the closing 3 a decoder keeps reading the following fields as commands.
            if (s.close_reorder) {
                w.Ue(3);
            }
        }
    }
    if (s.nal_ref_idc != 0) {
        if (s.idr) {
            w.U(static_cast<uint32_t>(s.no_output_of_prior_pics), 1);
            w.U(static_cast<uint32_t>(s.long_term_reference), 1);
        } else {
            w.U(s.adaptive ? 1 : 0, 1);
            if (s.adaptive) {
                for (const MmcoCommand &op : s.mmcos) {
                    w.Ue(static_cast<uint64_t>(op.op));
                    // Operation 3 writes a and then b, 6 writes only b, and 5 has no operand.
                    if (op.op == 1 || op.op == 3) {
                        w.Ue(static_cast<uint64_t>(op.a));
                    }
                    if (op.op == 2 || op.op == 4) {
                        w.Ue(static_cast<uint64_t>(op.a));
                    }
                    if (op.op == 3 || op.op == 6) {
                        w.Ue(static_cast<uint64_t>(op.b));
                    }
                }
                if (s.close_mmco) {
                    w.Ue(0);
                }
            }
        }
    }
    if (pps.cabac != 0 && type != 2 && type != 4) {
        w.Ue(static_cast<uint64_t>(s.cabac_init_idc));
    }
    w.Se(s.slice_qp_delta);
    if (pps.deblocking_control != 0) {
        w.Ue(static_cast<uint64_t>(s.disable_deblocking));
        if (s.disable_deblocking != 1) {
            w.Se(s.alpha_div2);
            w.Se(s.beta_div2);
        }
    }
    // The coded data must start on a byte boundary and already ends in its own stop bit. Trailing
    // is skipped because on an aligned writer it would append an extra 0x80.
    if (!s.cabac_data.empty() && pps.cabac != 0) {
        while (!w.Aligned()) {
            w.U(1, 1);
        }
        for (const uint8_t byte : s.cabac_data) {
            w.U(byte, 8);
        }
        return WrapNal(s.nal_ref_idc, s.idr ? 5 : 1, w.Bytes());
    }
    if (!s.mb_data.empty() && pps.cabac == 0) {
        for (const SyntaxElement &e : s.mb_data) {
            if (e.kind == 'u') {
                w.U(static_cast<uint32_t>(e.value), e.bits);
            } else if (e.kind == 'e') {
                w.Ue(static_cast<uint64_t>(e.value));
            } else {
                w.Se(e.value);
            }
        }
    } else if ((type == 2 || type == 4) && pps.cabac == 0) {
        // mb_type I_16x16_<mode>_0_0, chroma DC, mb_qp_delta 0, an empty DC block.
        const int total = (sps.width_mbs_minus1 + 1) * (sps.height_map_units_minus1 + 1) - s.first_mb;
        // With the default 11 by 9 macroblocks and first_mb 10, total is 89: mb_count -1 or 200
        // gives 89, and 5 gives 5.
        const int count = s.mb_count < 0 || s.mb_count > total ? total : s.mb_count;
        for (int i = 0; i < count; ++i) {
            // Type 1 plus the mode: DC gives 3. DC prediction works whatever neighbours exist, so
            // it suits every later macroblock.
            w.Ue(static_cast<uint64_t>(1 + (i == 0 ? s.first_i16_mode : 2)));
            w.Ue(0);
            w.Se(0);
            w.U(1, 1);
        }
    } else if (type == 0 && pps.cabac == 0) {
        // P slices: one mb_skip_run over the macroblocks.
        const int total = (sps.width_mbs_minus1 + 1) * (sps.height_map_units_minus1 + 1) - s.first_mb;
        w.Ue(static_cast<uint64_t>(s.mb_count < 0 || s.mb_count > total ? total : s.mb_count));
    } else {
        // A few bytes standing in for macroblock data.
        w.U(0xA5, 8);
    }
    w.Trailing();
    return WrapNal(s.nal_ref_idc, s.idr ? 5 : 1, w.Bytes());
}

}  // namespace dodada_fixture
