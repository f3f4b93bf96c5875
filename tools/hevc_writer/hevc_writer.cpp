/*
 * Turns plain structs of H.265 syntax values into finished NAL units. Each writer appends its
 * fields to a BitWriter in bitstream order, and a flag that gates later fields is written just
 * before or well ahead of them, so reordering calls changes how everything after them is parsed.
 * Most writers finish through Wrap, which adds the stop bit; WriteRaw and slices carrying data
 * hand over bytes that already end as they should. Little is checked, so unusual or inconsistent
 * values go out as given, and keeping the slice, SPS and PPS structs consistent is up to the
 * caller.
 */
#include "hevc_writer.h"

#include <algorithm>
#include <cstddef>

#include "h264_header_writer.h"
#include "hevc_slice_data.h"

namespace dodada_hevc {

namespace {

using dodada_fixture::BitWriter;

// A NAL unit of an RBSP that already ends with its stop bit. The first
// header byte goes where the H.264 writer puts its one-byte header; the
// second leads the escaped payload.
Unit WrapPayload(const NalHeader &nal, const std::vector<uint8_t> &payload)
{
    // The six-bit layer id straddles the two header bytes: its top bit ends h0 and its low five
    // bits start h1. For layer 33 and temporal id 0, the top bit is 1 and h1 is (1 << 3) | 1 = 9.
    // The temporal id is stored plus one, so id 0 gives 1 there.
    const auto h0 = static_cast<uint8_t>((nal.forbidden ? 0x80 : 0) | ((nal.type & 0x3f) << 1) | ((nal.layer_id >> 5) & 1));
    const auto h1 = static_cast<uint8_t>(((nal.layer_id & 0x1f) << 3) | ((nal.temporal_id + 1) & 7));
    std::vector<uint8_t> rest(1 + payload.size());
    rest[0] = h1;
    std::copy(payload.begin(), payload.end(), rest.begin() + 1);
    // h0 is cut into the fields of a one-byte H.264 header, the top three bits and the low five.
    // Type 33 in layer 0 gives h0 = 0x42, passed on as 2 and 2. The forbidden bit travels as the
    // highest of the top three bits.
    return dodada_fixture::WrapNal(h0 >> 5, h0 & 0x1f, rest);
}

// For payloads still lacking their stop bit. It changes the caller's writer, so nothing may be
// appended to w afterwards; data that already ends with a stop bit must go through WrapPayload, or
// it would get a second one.
Unit Wrap(const NalHeader &nal, BitWriter &w)
{
    w.Trailing();
    return WrapPayload(nal, w.Bytes());
}

// Writes the fixed profile, tier and level block shared by the VPS and the SPS. The general part
// is 96 bits whatever the stream's real size or bit depth; only the sub-layer part depends on the
// argument.
void Ptl(BitWriter &w, int maxSubLayersMinus1)
{
    w.U(0, 2);  // general_profile_space
    w.U(0, 1);  // general_tier_flag
    w.U(1, 5);  // general_profile_idc: Main
    // Compatibility flags 1 and 2 are both set, since a Main stream can also be decoded by a Main
    // 10 decoder.
    for (int j = 0; j < 32; ++j) {
        w.U(j == 1 || j == 2 ? 1 : 0, 1);
    }
    w.U(1, 1);  // progressive
    w.U(0, 1);  // interlaced
    w.U(0, 1);  // non packed
    w.U(1, 1);  // frame only
    // These two calls together fill the 44 bits between the four source flags and the level with
    // zeros.
    w.U(0, 32);
    w.U(0, 12);
    w.U(93, 8);  // level 3.1
    // Two zero bits per sub-layer say that neither a profile nor a level follows for it, so no
    // sub-layer data has to be written below.
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        w.U(0, 2);
    }
    // Pads the sub-layer flags to eight pairs, 16 bits in all: with 2 sub-layers below the
    // highest, 2 pairs come from the loop above and 6 from here. With none, the syntax has no
    // padding either.
    if (maxSubLayersMinus1 > 0) {
        for (int i = maxSubLayersMinus1; i < 8; ++i) {
            w.U(0, 2);
        }
    }
}

// Writes one HRD parameter set. common decides whether the shared part is sent, and with it the
// NAL HRD flag on which the per-CPB entries depend, so the same value has to gate both places.
void HrdParams(BitWriter &w, const Hrd &hrd, bool common, int maxSubLayersMinus1)
{
    if (common) {
        w.U(1, 1);  // nal_hrd_parameters_present_flag
        w.U(0, 1);  // vcl
        w.U(0, 1);  // sub_pic_hrd_params_present_flag
        w.U(0, 4);
        w.U(0, 4);
        w.U(23, 5);
        w.U(23, 5);
        w.U(23, 5);
    }
    for (int i = 0; i <= maxSubLayersMinus1; ++i) {
        w.U(1, 1);  // fixed_pic_rate_general_flag (within CVS then 1)
        w.Ue(static_cast<uint64_t>(hrd.elemental_duration_in_tc_minus1));
        // The count comes from its own field and not from hrd.entries, so a well-formed set needs
        // cpb_cnt_minus1 + 1 entries. The same entries are repeated for every sub-layer.
        w.Ue(static_cast<uint64_t>(hrd.cpb_cnt_minus1));  // low_delay_hrd_flag is 0
        if (common) {
            for (const auto &entry : hrd.entries) {
                w.Ue(entry.first);
                w.Ue(entry.second);
                w.U(0, 1);  // cbr_flag
            }
        }
    }
}

// Writes one short-term reference picture set. The SPS passes the set's index in its list; a slice
// header passes idx equal to numSets, which marks a set coded outside the list and adds the field
// choosing the set it is predicted from.
void WriteStRps(BitWriter &w, const StRps &rps, int idx, int numSets)
{
    // Set 0 has nothing before it to be predicted from, so the syntax has no flag for it. A set
    // written at index 0 must therefore have inter false, or the predicted form would follow
    // unannounced.
    if (idx != 0) {
        w.U(rps.inter ? 1 : 0, 1);
    }
    if (rps.inter) {
        if (idx == numSets) {
            w.Ue(static_cast<uint64_t>(rps.delta_idx_minus1));
        }
        w.U(static_cast<uint32_t>(rps.delta_rps_sign), 1);
        w.Ue(static_cast<uint64_t>(rps.abs_delta_rps_minus1));
        for (std::size_t j = 0; j < rps.used_by_curr_pic.size(); ++j) {
            w.U(static_cast<uint32_t>(rps.used_by_curr_pic[j]), 1);
            // use_delta is sent only for pictures the current one doesn't use, as it is inferred
            // to be 1 for the others. A use_delta vector that is too short counts as 1 for its
            // missing entries.
            if (rps.used_by_curr_pic[j] == 0) {
                w.U(j < rps.use_delta.size() ? static_cast<uint32_t>(rps.use_delta[j]) : 1, 1);
            }
        }
        return;
    }
    // The overrides let the coded counts differ from the number of entries written below; a
    // negative override means the real size is used.
    w.Ue(rps.num_negative_override >= 0 ? static_cast<uint64_t>(rps.num_negative_override) : rps.s0.size());
    w.Ue(rps.num_positive_override >= 0 ? static_cast<uint64_t>(rps.num_positive_override) : rps.s1.size());
    // Negative deltas are coded as the distance from the previous one, minus 1. For s0 = {-1, -3}
    // the values are 0 - (-1) - 1 = 0 and -1 - (-3) - 1 = 1. The list has to fall strictly,
    // because an equal or larger entry would give a negative number that the cast turns into a
    // huge one.
    int previous = 0;
    for (std::size_t i = 0; i < rps.s0.size(); ++i) {
        w.Ue(static_cast<uint64_t>(previous - rps.s0[i] - 1));
        previous = rps.s0[i];
        w.U(i < rps.used_s0.size() ? static_cast<uint32_t>(rps.used_s0[i]) : 1, 1);
    }
    // The reference point starts again at 0, as the positive side is measured from the current
    // picture too. Here s1 must rise strictly: {2, 5} is coded as 1 and 2. As with s0, a missing
    // used flag counts as 1.
    previous = 0;
    for (std::size_t i = 0; i < rps.s1.size(); ++i) {
        w.Ue(static_cast<uint64_t>(rps.s1[i] - previous - 1));
        previous = rps.s1[i];
        w.U(i < rps.used_s1.size() ? static_cast<uint32_t>(rps.used_s1[i]) : 1, 1);
    }
}

// Writes a fixed set of scaling lists that exercises both the predicted and the explicit form. The
// SPS and PPS share it, and it takes no input, so every call yields the same bits.
void ScalingListData(BitWriter &w)
{
    for (int sizeId = 0; sizeId < 4; ++sizeId) {
        // The largest size has only matrices 0 and 3, hence the step of 3. The predicted branch
        // for matrix 1 is thus reached only for the three smaller sizes.
        for (int matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1) {
            if (matrixId == 1) {
                w.U(0, 1);  // predicted from the previous matrix
                w.Ue(1);
                continue;
            }
            w.U(1, 1);
            const int coefNum = sizeId == 0 ? 16 : 64;
            if (sizeId > 1) {
                w.Se(8);  // scaling_list_dc_coef_minus8
            }
            for (int i = 0; i < coefNum; ++i) {
                // Coefficients are coded as differences from the one before. The first adds 8 to
                // the starting value, then -1 and +1 alternate, so the list swings between two
                // neighbouring values. For the two smaller sizes the start is 8, giving 16, 15,
                // 16, 15 and so on; for the larger ones it is the DC value 8 + 8 = 16, giving 24,
                // 23, 24.
                w.Se(i == 0 ? 8 : (i % 2 == 0 ? 1 : -1));
            }
        }
    }
}

// The smallest number of bits that can tell n values apart, used for the fixed-width index and
// address fields. 5 gives 3, 4 gives 2, and 1 or less gives 0, in which case the field has no bits
// at all.
int Log2Ceil(int64_t n)
{
    int bits = 0;
    while ((int64_t{1} << bits) < n) {
        ++bits;
    }
    return bits;
}

}  // namespace

Unit WriteRaw(const NalHeader &nal, const std::vector<uint8_t> &rbsp)
{
    // The header is packed as in WrapPayload, but the bytes come straight from the caller: no stop
    // bit is added, so an rbsp that needs one must already contain it. An empty rbsp gives a unit
    // of just the two header bytes.
    const auto h0 = static_cast<uint8_t>((nal.forbidden ? 0x80 : 0) | ((nal.type & 0x3f) << 1) | ((nal.layer_id >> 5) & 1));
    const auto h1 = static_cast<uint8_t>(((nal.layer_id & 0x1f) << 3) | ((nal.temporal_id + 1) & 7));
    std::vector<uint8_t> rest(1 + rbsp.size());
    rest[0] = h1;
    std::copy(rbsp.begin(), rbsp.end(), rest.begin() + 1);
    return dodada_fixture::WrapNal(h0 >> 5, h0 & 0x1f, rest);
}

Unit WriteVps(const Vps &v)
{
    BitWriter w;
    w.U(static_cast<uint32_t>(v.vps_id), 4);
    w.U(1, 1);
    w.U(1, 1);
    w.U(static_cast<uint32_t>(v.max_layers_minus1), 6);
    w.U(static_cast<uint32_t>(v.max_sub_layers_minus1), 3);
    w.U(static_cast<uint32_t>(v.temporal_id_nesting), 1);
    w.U(0xffff, 16);
    Ptl(w, v.max_sub_layers_minus1);
    w.U(v.sub_layer_ordering_info_present ? 1 : 0, 1);
    // With the flag off, the loop starts at the highest sub-layer and runs once, which is what a
    // decoder expects; with it on, it runs for every sub-layer, repeating the same three values.
    for (int i = v.sub_layer_ordering_info_present ? 0 : v.max_sub_layers_minus1; i <= v.max_sub_layers_minus1; ++i) {
        w.Ue(static_cast<uint64_t>(v.max_dec_pic_buffering_minus1));
        w.Ue(static_cast<uint64_t>(v.max_num_reorder_pics));
        w.Ue(static_cast<uint64_t>(v.max_latency_increase_plus1));
    }
    w.U(static_cast<uint32_t>(v.max_layer_id), 6);
    w.Ue(static_cast<uint64_t>(v.num_layer_sets_minus1));
    // Starts at 1 because layer set 0 is implied and not coded. Layer 0 is in every coded set and
    // the others only in even-numbered ones: with max_layer_id 2, set 1 is written as 1,0,0 and
    // set 2 as 1,1,1.
    for (int64_t i = 1; i <= v.num_layer_sets_minus1; ++i) {
        for (int j = 0; j <= v.max_layer_id; ++j) {
            w.U(j == 0 || i % 2 == 0 ? 1 : 0, 1);  // layer_id_included_flag
        }
    }
    w.U(v.timing ? 1 : 0, 1);
    if (v.timing) {
        w.U(v.num_units_in_tick, 32);
        w.U(v.time_scale, 32);
        w.U(v.poc_proportional ? 1 : 0, 1);
        if (v.poc_proportional) {
            w.Ue(v.num_ticks_poc_diff_one_minus1);
        }
        w.Ue(v.hrd.size());
        for (std::size_t i = 0; i < v.hrd.size(); ++i) {
            w.Ue(0);  // hrd_layer_set_idx
            const int cprms = i == 0 ? v.cprms_present_first : 1;
            w.U(static_cast<uint32_t>(cprms), 1);
            HrdParams(w, v.hrd[i], cprms != 0, v.max_sub_layers_minus1);
        }
    }
    w.U(v.extension ? 1 : 0, 1);
    if (v.extension) {
        w.U(0xA5, 8);
    }
    return Wrap(v.nal, w);
}

Unit WriteSps(const Sps &s)
{
    BitWriter w;
    w.U(static_cast<uint32_t>(s.vps_id), 4);
    w.U(static_cast<uint32_t>(s.max_sub_layers_minus1), 3);
    const bool multiLayer = s.nal.layer_id != 0 && s.max_sub_layers_minus1 == 7;
    if (!multiLayer) {
        w.U(static_cast<uint32_t>(s.temporal_id_nesting), 1);
        Ptl(w, s.max_sub_layers_minus1 < 7 ? s.max_sub_layers_minus1 : 6);
    }
    w.Ue(static_cast<uint64_t>(s.sps_id));
    if (!multiLayer) {
        w.Ue(static_cast<uint64_t>(s.chroma_format_idc));
        // Only 4:4:4 has the separate colour plane flag. It is written as 0, which is why the
        // slice header needs no colour plane id.
        if (s.chroma_format_idc == 3) {
            w.U(0, 1);
        }
        w.Ue(static_cast<uint64_t>(s.width));
        w.Ue(static_cast<uint64_t>(s.height));
        w.U(s.conformance_window ? 1 : 0, 1);
        if (s.conformance_window) {
            w.Ue(static_cast<uint64_t>(s.conf_left));
            w.Ue(static_cast<uint64_t>(s.conf_right));
            w.Ue(static_cast<uint64_t>(s.conf_top));
            w.Ue(static_cast<uint64_t>(s.conf_bottom));
        }
        w.Ue(static_cast<uint64_t>(s.bit_depth_luma_minus8));
        w.Ue(static_cast<uint64_t>(s.bit_depth_chroma_minus8));
    }
    w.Ue(static_cast<uint64_t>(s.log2_max_poc_lsb_minus4));
    if (!multiLayer) {
        w.U(s.sub_layer_ordering_info_present ? 1 : 0, 1);
        for (int i = s.sub_layer_ordering_info_present ? 0 : s.max_sub_layers_minus1; i <= s.max_sub_layers_minus1;
             ++i) {
            w.Ue(static_cast<uint64_t>(s.max_dec_pic_buffering_minus1));
            w.Ue(static_cast<uint64_t>(s.max_num_reorder_pics));
            w.Ue(static_cast<uint64_t>(s.max_latency_increase_plus1));
        }
    }
    w.Ue(static_cast<uint64_t>(s.log2_min_cb_minus3));
    w.Ue(static_cast<uint64_t>(s.log2_diff_max_min_cb));
    w.Ue(static_cast<uint64_t>(s.log2_min_tb_minus2));
    w.Ue(static_cast<uint64_t>(s.log2_diff_max_min_tb));
    w.Ue(static_cast<uint64_t>(s.depth_inter));
    w.Ue(static_cast<uint64_t>(s.depth_intra));
    w.U(s.scaling_list_enabled ? 1 : 0, 1);
    if (s.scaling_list_enabled) {
        w.U(s.scaling_list_data ? 1 : 0, 1);
        if (s.scaling_list_data) {
            ScalingListData(w);
        }
    }
    w.U(s.amp ? 1 : 0, 1);
    w.U(s.sao ? 1 : 0, 1);
    w.U(s.pcm ? 1 : 0, 1);
    if (s.pcm) {
        w.U(static_cast<uint32_t>(s.pcm_bit_depth_luma_minus1), 4);
        w.U(static_cast<uint32_t>(s.pcm_bit_depth_chroma_minus1), 4);
        w.Ue(static_cast<uint64_t>(s.pcm_log2_min_minus3));
        w.Ue(static_cast<uint64_t>(s.pcm_log2_diff));
        w.U(s.pcm_loop_filter_disabled ? 1 : 0, 1);
    }
    w.Ue(s.st_rps.size());
    for (std::size_t i = 0; i < s.st_rps.size(); ++i) {
        WriteStRps(w, s.st_rps[i], static_cast<int>(i), static_cast<int>(s.st_rps.size()));
    }
    w.U(s.long_term_present ? 1 : 0, 1);
    if (s.long_term_present) {
        w.Ue(s.lt_sps.size());
        for (const auto &lt : s.lt_sps) {
            // The width is that of a POC LSB, log2_max_poc_lsb_minus4 + 4 bits, and must match the
            // one WriteSlice uses for its own POC LSBs.
            w.U(static_cast<uint32_t>(lt.first), static_cast<int>(s.log2_max_poc_lsb_minus4 + 4));
            w.U(static_cast<uint32_t>(lt.second), 1);
        }
    }
    w.U(s.temporal_mvp ? 1 : 0, 1);
    w.U(s.strong_intra_smoothing ? 1 : 0, 1);
    w.U(s.vui ? 1 : 0, 1);
    if (s.vui) {
        w.U(0, 1);  // aspect_ratio_info_present_flag
        w.U(0, 1);  // overscan
        w.U(1, 1);  // video_signal_type_present_flag
        w.U(5, 3);
        w.U(0, 1);
        w.U(1, 1);  // colour description
        w.U(1, 8);
        w.U(1, 8);
        w.U(1, 8);
        w.U(0, 1);  // chroma_loc_info_present_flag
        w.U(0, 1);  // neutral_chroma_indication_flag
        w.U(0, 1);  // field_seq_flag
        w.U(0, 1);  // frame_field_info_present_flag
        w.U(0, 1);  // default_display_window_flag
        w.U(s.vui_timing ? 1 : 0, 1);
        if (s.vui_timing) {
            w.U(s.vui_num_units_in_tick, 32);
            w.U(s.vui_time_scale, 32);
            w.U(0, 1);  // poc proportional
            w.U(0, 1);  // hrd
        }
        // A negative idc means that the bitstream restriction block is left out; 0 is a real value
        // and still writes the block.
        w.U(s.min_spatial_segmentation_idc >= 0 ? 1 : 0, 1);
        if (s.min_spatial_segmentation_idc >= 0) {
            w.U(0, 3);
            w.Ue(static_cast<uint64_t>(s.min_spatial_segmentation_idc));
            w.Ue(2);
            w.Ue(1);
            w.Ue(15);
            w.Ue(15);
        }
    }
    w.U(s.extension ? 1 : 0, 1);
    // The range and SCC parts are only reached through this flag: setting s.range or s.scc without
    // s.extension writes nothing of them.
    if (s.extension) {
        w.U(s.range ? 1 : 0, 1);
        w.U(0, 1);  // multilayer
        w.U(0, 1);  // 3d
        w.U(s.scc ? 1 : 0, 1);
        w.U(0, 4);
        if (s.range) {
            w.U(s.range_flags, 9);
        }
        if (s.scc) {
            w.U(s.curr_pic_ref ? 1 : 0, 1);
            w.U(s.palette ? 1 : 0, 1);
            if (s.palette) {
                w.Ue(static_cast<uint64_t>(s.palette_max_size));
                w.Ue(static_cast<uint64_t>(s.delta_palette_max_predictor_size));
                // The presence flag and the count both come from the vector. The count is taken
                // from component 0 alone and sent minus 1, so the components must be equally long
                // and, once the vector isn't empty, hold at least one entry.
                w.U(s.palette_initializers.empty() ? 0 : 1, 1);
                if (!s.palette_initializers.empty()) {
                    w.Ue(s.palette_initializers[0].size() - 1);
                    for (const auto &component : s.palette_initializers) {
                        for (int value : component) {
                            // Entries are written 8 bits wide, which fits the syntax only when the
                            // component's bit depth is 8.
                            w.U(static_cast<uint32_t>(value), 8);
                        }
                    }
                }
            }
            w.U(0, 2);  // motion_vector_resolution_control_idc
            w.U(0, 1);
        }
    }
    return Wrap(s.nal, w);
}

// Needs only the PPS itself; the SPS argument is accepted but not read, so no field here adapts to
// the picture size or chroma format.
Unit WritePps(const Pps &p, const Sps &s)
{
    (void)s;
    BitWriter w;
    w.Ue(static_cast<uint64_t>(p.pps_id));
    w.Ue(static_cast<uint64_t>(p.sps_id));
    w.U(p.dependent_slice_segments ? 1 : 0, 1);
    w.U(p.output_flag_present ? 1 : 0, 1);
    w.U(static_cast<uint32_t>(p.num_extra_slice_header_bits), 3);
    w.U(0, 1);  // sign_data_hiding_enabled_flag
    w.U(p.cabac_init_present ? 1 : 0, 1);
    w.Ue(static_cast<uint64_t>(p.num_ref_idx_l0_default_minus1));
    w.Ue(static_cast<uint64_t>(p.num_ref_idx_l1_default_minus1));
    w.Se(p.init_qp_minus26);
    w.U(0, 1);  // constrained_intra_pred_flag
    w.U(p.transform_skip ? 1 : 0, 1);
    w.U(p.cu_qp_delta ? 1 : 0, 1);
    if (p.cu_qp_delta) {
        w.Ue(static_cast<uint64_t>(p.diff_cu_qp_delta_depth));
    }
    w.Se(p.cb_qp_offset);
    w.Se(p.cr_qp_offset);
    w.U(p.slice_chroma_qp_offsets_present ? 1 : 0, 1);
    w.U(p.weighted_pred ? 1 : 0, 1);
    w.U(p.weighted_bipred ? 1 : 0, 1);
    w.U(p.transquant_bypass ? 1 : 0, 1);
    w.U(p.tiles ? 1 : 0, 1);
    w.U(p.wpp ? 1 : 0, 1);
    if (p.tiles) {
        w.Ue(static_cast<uint64_t>(p.tile_columns_minus1));
        w.Ue(static_cast<uint64_t>(p.tile_rows_minus1));
        w.U(p.uniform_spacing ? 1 : 0, 1);
        if (!p.uniform_spacing) {
            // The last column and the last row aren't coded, since a decoder derives them from
            // what is left of the picture. For 3 columns, tile_columns_minus1 is 2 and
            // column_width_minus1 should hold 2 entries.
            for (int64_t v : p.column_width_minus1) {
                w.Ue(static_cast<uint64_t>(v));
            }
            for (int64_t v : p.row_height_minus1) {
                w.Ue(static_cast<uint64_t>(v));
            }
        }
        w.U(p.loop_filter_across_tiles ? 1 : 0, 1);
    }
    w.U(p.loop_filter_across_slices ? 1 : 0, 1);
    w.U(p.deblocking_control ? 1 : 0, 1);
    if (p.deblocking_control) {
        w.U(p.deblocking_override_enabled ? 1 : 0, 1);
        w.U(p.deblocking_disabled ? 1 : 0, 1);
        if (!p.deblocking_disabled) {
            w.Se(p.beta_offset_div2);
            w.Se(p.tc_offset_div2);
        }
    }
    w.U(p.scaling_list_data ? 1 : 0, 1);
    if (p.scaling_list_data) {
        ScalingListData(w);
    }
    w.U(p.lists_modification ? 1 : 0, 1);
    w.Ue(static_cast<uint64_t>(p.log2_parallel_merge_level_minus2));
    w.U(p.slice_header_extension ? 1 : 0, 1);
    // The sign carries the presence: a negative number of offsets means no multilayer extension,
    // while 0 writes the extension with an empty offset list.
    const bool multilayer = p.multilayer_ref_loc_offsets >= 0;
    w.U(multilayer || p.range || p.scc ? 1 : 0, 1);  // pps_extension_present_flag
    if (multilayer || p.range || p.scc) {
        w.U(p.range ? 1 : 0, 1);
        w.U(multilayer ? 1 : 0, 1);
        w.U(0, 1);  // 3d
        w.U(p.scc ? 1 : 0, 1);
        w.U(0, 4);
    }
    if (p.range) {
        // The block size limit exists only when transform skip is on, so this test must agree with
        // the transform_skip flag written earlier.
        if (p.transform_skip) {
            w.Ue(static_cast<uint64_t>(p.log2_max_transform_skip_block_size_minus2));
        }
        w.U(p.cross_component_prediction ? 1 : 0, 1);
        w.U(p.chroma_qp_offset_list.empty() ? 0 : 1, 1);
        if (!p.chroma_qp_offset_list.empty()) {
            w.Ue(0);  // diff_cu_chroma_qp_offset_depth
            // The length is sent minus 1, which cannot express an empty list; the presence flag
            // above covers that case.
            w.Ue(p.chroma_qp_offset_list.size() - 1);
            for (const auto &offsets : p.chroma_qp_offset_list) {
                w.Se(offsets.first);
                w.Se(offsets.second);
            }
        }
        w.Ue(static_cast<uint64_t>(p.log2_sao_offset_scale_luma));
        w.Ue(static_cast<uint64_t>(p.log2_sao_offset_scale_chroma));
    }
    if (multilayer) {
        w.U(0, 1);  // poc_reset_info_present_flag
        w.U(0, 1);  // pps_infer_scaling_list_flag
        w.Ue(static_cast<uint64_t>(p.multilayer_ref_loc_offsets));
        // The tail is written bit by bit as given, so the caller has to supply everything that the
        // offset count and the rest of the extension require.
        for (int bit : p.multilayer_tail_bits) {
            w.U(static_cast<uint32_t>(bit), 1);
        }
    }
    if (p.scc) {
        w.U(p.curr_pic_ref ? 1 : 0, 1);
        w.U(0, 1);  // residual_adaptive_colour_transform_enabled_flag
        w.U(p.palette_initializers > 0 ? 1 : 0, 1);
        if (p.palette_initializers > 0) {
            w.Ue(static_cast<uint64_t>(p.palette_initializers));
            w.U(0, 1);  // monochrome_palette_flag
            w.Ue(0);    // luma_bit_depth_entry_minus8
            w.Ue(0);    // chroma_bit_depth_entry_minus8
            // Entries are grouped by component, all of component 0 first. The value mixes index
            // and component, so a mix-up of order shows: entry 1 of component 2 is 1 * 3 + 2 = 5.
            // The mask wraps long lists to stay within 8 bits.
            for (int c = 0; c < 3; ++c) {
                for (int64_t i = 0; i < p.palette_initializers; ++i) {
                    w.U(static_cast<uint32_t>((i * 3 + c) & 255), 8);
                }
            }
        }
    }
    return Wrap(p.nal, w);
}

namespace {

// NumPicTotalCurr as the slice header defines it, from the set in use (an
// empty set for an index beyond the SPS's sets, which a crafted stream may
// name).
int NumPicTotalCurr(const Slice &sl, const Sps &s)
{
    static const StRps kNone;
    const auto idx = static_cast<std::size_t>(sl.st_rps_idx);
    // A set coded in the slice header wins; otherwise the index picks one from the SPS.
    const StRps &rps = !sl.st_rps_sps_flag ? sl.st_rps : idx < s.st_rps.size() ? s.st_rps[idx] : kNone;
    int count = 0;
    if (rps.inter) {
        // A predicted set isn't resolved into its pictures. The value 2 is above 1, so the list
        // modification flags are still written, with Log2Ceil(2) = 1 bit per entry.
        return 2;  // only used to size list_entry fields of crafted predicted sets
    }
    for (std::size_t i = 0; i < rps.s0.size(); ++i) {
        // Only pictures the current one uses are counted, with a missing flag taken as 1, just as
        // WriteStRps writes it. Both places need the same default, or the entry width would no
        // longer fit the coded set.
        count += i < rps.used_s0.size() ? rps.used_s0[i] : 1;
    }
    for (std::size_t i = 0; i < rps.s1.size(); ++i) {
        count += i < rps.used_s1.size() ? rps.used_s1[i] : 1;
    }
    for (std::size_t i = 0; i < sl.lt.size(); ++i) {
        const LongTerm &lt = sl.lt[i];
        // The first num_long_term_sps entries refer to candidates in the SPS, where their used
        // flag is stored; the rest carry their own.
        count += static_cast<int64_t>(i) < sl.num_long_term_sps ? s.lt_sps[static_cast<std::size_t>(lt.lt_idx_sps)].second
                                                                 : lt.used;
    }
    return count + (s.extension && s.scc && s.curr_pic_ref ? 1 : 0);
}

// Writes the weights of one reference list. The syntax wants all luma flags, then all chroma
// flags, then the values, hence the three passes. No count is written, so the vector must have one
// entry per active reference of that list.
void Weights(BitWriter &w, const std::vector<Weight> &weights)
{
    for (const Weight &wt : weights) {
        w.U(static_cast<uint32_t>(wt.luma_flag), 1);
    }
    for (const Weight &wt : weights) {
        w.U(static_cast<uint32_t>(wt.chroma_flag), 1);
    }
    for (const Weight &wt : weights) {
        if (wt.luma_flag != 0) {
            w.Se(wt.delta_luma_weight);
            w.Se(wt.luma_offset);
        }
        if (wt.chroma_flag != 0) {
            for (int j = 0; j < 2; ++j) {
                w.Se(wt.delta_chroma_weight[j]);
                w.Se(wt.delta_chroma_offset[j]);
            }
        }
    }
}

}  // namespace

// Builds a slice segment: header first, then the CTU data if sl.data asks for it. When SliceData
// returns nothing, the header goes out alone.
Unit WriteSlice(const Slice &sl, const Sps &s, const Pps &p)
{
    std::vector<uint32_t> substreams;
    // The data is coded before the header because the header's entry points need the final
    // substream sizes.
    const std::vector<uint8_t> data = sl.data ? SliceData(sl, s, p, &substreams) : std::vector<uint8_t>{};
    BitWriter w;
    const int type = sl.nal.type;
    w.U(sl.first_slice ? 1 : 0, 1);
    // Types 16 to 23 are the random access range; only they carry this flag.
    if (type >= 16 && type <= 23) {
        w.U(sl.no_output_of_prior_pics ? 1 : 0, 1);
    }
    w.Ue(static_cast<uint64_t>(sl.pps_id));
    // Address width follows from the picture size in CTBs, with partial ones rounded up. For
    // 1280x720 and 64x64 CTBs that is 20 * 12 = 240 blocks, so 8 bits. A picture of a single CTB
    // gets no address bits.
    const int ctb = 1 << (s.log2_min_cb_minus3 + 3 + s.log2_diff_max_min_cb);
    const int64_t ctbs = ((s.width + ctb - 1) / ctb) * ((s.height + ctb - 1) / ctb);
    if (!sl.first_slice) {
        if (p.dependent_slice_segments) {
            w.U(sl.dependent ? 1 : 0, 1);
        }
        const int bits = Log2Ceil(ctbs);
        if (bits > 0) {
            w.U(static_cast<uint32_t>(sl.address), bits);
        }
    }
    // A dependent segment takes the fields in this block from the slice before it. sl.dependent
    // should therefore be true only where the flag was written above, meaning not in the first
    // segment and only with dependent_slice_segments on in the PPS.
    if (!sl.dependent) {
        for (int i = 0; i < p.num_extra_slice_header_bits; ++i) {
            w.U(0, 1);
        }
        w.Ue(static_cast<uint64_t>(sl.slice_type));
        if (p.output_flag_present) {
            w.U(sl.pic_output_flag ? 1 : 0, 1);
        }
        const bool idr = type == 19 || type == 20;
        bool tmvp = false;
        // IDR pictures reference nothing earlier, so POC and reference sets are absent and tmvp
        // stays false.
        if (!idr) {
            w.U(static_cast<uint32_t>(sl.poc_lsb), static_cast<int>(s.log2_max_poc_lsb_minus4 + 4));
            w.U(sl.st_rps_sps_flag ? 1 : 0, 1);
            if (!sl.st_rps_sps_flag) {
                // Passing the number of SPS sets as the index selects the slice header form in
                // WriteStRps.
                WriteStRps(w, sl.st_rps, static_cast<int>(s.st_rps.size()), static_cast<int>(s.st_rps.size()));
            } else if (s.st_rps.size() > 1) {
                w.U(static_cast<uint32_t>(sl.st_rps_idx), Log2Ceil(static_cast<int64_t>(s.st_rps.size())));
            }
            if (s.long_term_present) {
                // Without candidates in the SPS this count isn't sent, and num_long_term_sps has
                // to be 0.
                if (!s.lt_sps.empty()) {
                    w.Ue(static_cast<uint64_t>(sl.num_long_term_sps));
                }
                // The remaining entries are coded in full here. Those from the SPS must come first
                // in sl.lt, since the loop below tells the two kinds apart by position, and
                // num_long_term_sps must not exceed the list's size.
                w.Ue(static_cast<uint64_t>(static_cast<int64_t>(sl.lt.size()) - sl.num_long_term_sps));
                for (std::size_t i = 0; i < sl.lt.size(); ++i) {
                    const LongTerm &lt = sl.lt[i];
                    if (static_cast<int64_t>(i) < sl.num_long_term_sps) {
                        if (s.lt_sps.size() > 1) {
                            w.U(static_cast<uint32_t>(lt.lt_idx_sps), Log2Ceil(static_cast<int64_t>(s.lt_sps.size())));
                        }
                    } else {
                        w.U(static_cast<uint32_t>(lt.poc_lsb), static_cast<int>(s.log2_max_poc_lsb_minus4 + 4));
                        w.U(static_cast<uint32_t>(lt.used), 1);
                    }
                    w.U(lt.msb_present ? 1 : 0, 1);
                    if (lt.msb_present) {
                        w.Ue(static_cast<uint64_t>(lt.msb_cycle));
                    }
                }
            }
            if (s.temporal_mvp) {
                w.U(sl.temporal_mvp ? 1 : 0, 1);
                tmvp = sl.temporal_mvp;
            }
        }
        if (s.sao) {
            w.U(sl.sao_luma ? 1 : 0, 1);
            w.U(sl.sao_chroma ? 1 : 0, 1);
        }
        // Slice type 2 is I, 1 is P and 0 is B; everything in this block concerns inter
        // prediction.
        if (sl.slice_type != 2) {
            w.U(sl.override_num_ref ? 1 : 0, 1);
            int64_t l0 = p.num_ref_idx_l0_default_minus1 + 1;
            int64_t l1 = sl.slice_type == 0 ? p.num_ref_idx_l1_default_minus1 + 1 : 0;
            if (sl.override_num_ref) {
                w.Ue(static_cast<uint64_t>(sl.num_ref_idx_l0_minus1));
                l0 = sl.num_ref_idx_l0_minus1 + 1;
                if (sl.slice_type == 0) {
                    w.Ue(static_cast<uint64_t>(sl.num_ref_idx_l1_minus1));
                    l1 = sl.num_ref_idx_l1_minus1 + 1;
                }
            }
            const int total = NumPicTotalCurr(sl, s);
            // With at most one picture to choose from there is nothing to reorder, so the syntax
            // drops the flags. Entry width depends on the same total.
            if (p.lists_modification && total > 1) {
                w.U(sl.mod_l0 ? 1 : 0, 1);
                if (sl.mod_l0) {
                    for (int e : sl.list_entry_l0) {
                        w.U(static_cast<uint32_t>(e), Log2Ceil(total));
                    }
                }
                if (sl.slice_type == 0) {
                    w.U(sl.mod_l1 ? 1 : 0, 1);
                    if (sl.mod_l1) {
                        for (int e : sl.list_entry_l1) {
                            w.U(static_cast<uint32_t>(e), Log2Ceil(total));
                        }
                    }
                }
            }
            if (sl.slice_type == 0) {
                w.U(0, 1);  // mvd_l1_zero_flag
            }
            if (p.cabac_init_present) {
                w.U(static_cast<uint32_t>(sl.cabac_init_flag), 1);
            }
            if (tmvp) {
                if (sl.slice_type == 0) {
                    w.U(1, 1);  // collocated_from_l0_flag
                }
                // The collocated picture is taken from list 0 in every case, so only l0 decides
                // whether an index is needed; with one reference it is implied.
                if (l0 > 1) {
                    w.Ue(static_cast<uint64_t>(sl.collocated_ref_idx));
                }
            }
            if ((p.weighted_pred && sl.slice_type == 1) || (p.weighted_bipred && sl.slice_type == 0)) {
                w.Ue(static_cast<uint64_t>(sl.luma_log2_weight_denom));
                w.Se(sl.delta_chroma_log2_weight_denom);
                Weights(w, sl.weights_l0);
                if (sl.slice_type == 0) {
                    Weights(w, sl.weights_l1);
                }
            }
            (void)l1;
            w.Ue(static_cast<uint64_t>(sl.five_minus_max_num_merge_cand));
        }
        w.Se(sl.slice_qp_delta);
        if (p.slice_chroma_qp_offsets_present) {
            w.Se(0);
            w.Se(0);
        }
        // Tracks the setting in force for this slice: the PPS value unless the slice overrides it.
        // The loop filter flag below depends on it.
        bool deblockingDisabled = p.deblocking_disabled;
        if (p.deblocking_control && p.deblocking_override_enabled) {
            w.U(sl.deblocking_override ? 1 : 0, 1);
            if (sl.deblocking_override) {
                deblockingDisabled = sl.deblocking_disabled;
                w.U(sl.deblocking_disabled ? 1 : 0, 1);
                if (!sl.deblocking_disabled) {
                    w.Se(sl.beta_offset_div2);
                    w.Se(sl.tc_offset_div2);
                }
            }
        }
        // The flag is sent only if some in-loop filter is active, since with SAO and deblocking
        // both off there is nothing to carry across slice borders.
        if (p.loop_filter_across_slices && (sl.sao_luma || sl.sao_chroma || !deblockingDisabled)) {
            w.U(sl.loop_filter_across_slices ? 1 : 0, 1);
        }
    }
    if ((p.tiles || p.wpp) && sl.entry_points && !data.empty()) {
        // The sizes of all substreams but the last, escaped, minus 1.
        const size_t count = substreams.size() - 1;
        w.Ue(count);
        if (count > 0) {
            uint32_t largest = 0;
            for (size_t i = 0; i < count; ++i) {
                largest = std::max(largest, substreams[i] - 1);
            }
            // One width serves all offsets, so the largest decides. Substreams of 300, 40 and 25
            // bytes give offsets 299 and 39; 299 needs 9 bits, so 8 is written as the width minus
            // 1, then both in 9 bits. The width starts at 1 because the syntax cannot express 0.
            int bits = 1;
            while (bits < 32 && (largest >> bits) != 0) {
                ++bits;
            }
            w.Ue(static_cast<uint64_t>(bits - 1));
            for (size_t i = 0; i < count; ++i) {
                w.U(substreams[i] - 1, bits);
            }
        }
    } else if (p.tiles || p.wpp) {
        w.Ue(static_cast<uint64_t>(sl.num_entry_point_offsets));
        if (sl.num_entry_point_offsets > 0) {
            w.Ue(static_cast<uint64_t>(sl.offset_len_minus1));
            for (int64_t i = 0; i < sl.num_entry_point_offsets; ++i) {
                w.U(1, static_cast<int>(sl.offset_len_minus1 + 1));
            }
        }
    }
    if (p.slice_header_extension) {
        // The declared length and the number of filler bytes come from the same field, so a
        // decoder that skips the extension lands on the alignment bits.
        w.Ue(static_cast<uint64_t>(sl.extension_length));
        for (int64_t i = 0; i < sl.extension_length; ++i) {
            w.U(0x5a, 8);
        }
    }
    if (data.empty()) {
        // The header is the whole payload here, so Wrap closes it with the usual trailing bits.
        return Wrap(sl.nal, w);
    }
    w.Trailing();  // byte_alignment()
    std::vector<uint8_t> payload = w.Bytes();
    payload.insert(payload.end(), data.begin(), data.end());
    // The slice data ends with its own stop bit, so Wrap must not be used here. Escaping happens
    // over header and data together, after they are joined.
    return WrapPayload(sl.nal, payload);
}

// Writes a unit with a single SEI message. The caller picks the NAL type, which decides whether it
// is a prefix or a suffix SEI.
Unit WriteSei(int payloadType, const std::vector<uint8_t> &payload, int nalType)
{
    BitWriter w;
    int type = payloadType;
    // Type and size are coded as a run of 0xff bytes, each adding 255, and a final byte below 255.
    // Type 300 becomes ff 2d. Exactly 255 becomes ff 00, which is why the test is >= and the last
    // byte is written even when it is 0.
    while (type >= 255) {
        w.U(0xff, 8);
        type -= 255;
    }
    w.U(static_cast<uint32_t>(type), 8);
    std::size_t size = payload.size();
    while (size >= 255) {
        w.U(0xff, 8);
        size -= 255;
    }
    w.U(static_cast<uint32_t>(size), 8);
    for (uint8_t byte : payload) {
        w.U(byte, 8);
    }
    return Wrap(NalHeader{nalType, 0, 0}, w);
}

// Three bits of picture type plus the trailing bits make one payload byte: picType 2 gives 010 1
// 0000, or 0x50.
Unit WriteAud(int picType)
{
    BitWriter w;
    w.U(static_cast<uint32_t>(picType), 3);
    return Wrap(NalHeader{35, 0, 0}, w);
}

Unit WriteEos()
{
    // End of sequence has an empty payload without even a stop bit, so it goes through WriteRaw;
    // Wrap would add an extra byte.
    return WriteRaw(NalHeader{36, 0, 0}, {});
}

// Joins units in the order given with nothing in between, so whatever separates them must already
// be part of each unit. An empty list gives an empty result.
Unit Concat(const std::vector<Unit> &units)
{
    Unit out;
    for (const Unit &u : units) {
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

}  // namespace dodada_hevc
