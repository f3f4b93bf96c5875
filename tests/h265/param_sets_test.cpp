// Video, sequence and picture parameter sets: libx265 streams over a table
// of encoder settings against ffmpeg's header trace, and crafted sets for
// the refusals, tiles and the tables derived from a picture parameter set.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "decoder_host.h"
#include "h265/syntax/h265d_param_sets.h"
#include "hevc_writer.h"
#include "scratch_dir.h"
#include "trace_headers.h"

namespace {

using h265_test::DecoderHost;
using namespace dodada::h265dec;
namespace hw = dodada_hevc;
namespace fx = dodada_fixture;

// Writes the sets as one access unit in the order VPS, SPS, PPS, since an SPS is checked against
// the VPS it names and a PPS against its SPS. The PPS writer is handed the SPS as well as the PPS.
// Returns the single code DecodeAU gives for the whole unit; a null pps leaves the picture set
// out.
uint32_t FeedSets(DecoderHost &host, const hw::Vps &vps, const hw::Sps &sps, const hw::Pps *pps)
{
    std::vector<hw::Unit> units = {hw::WriteVps(vps), hw::WriteSps(sps)};
    if (pps != nullptr) {
        units.push_back(hw::WritePps(*pps, sps));
    }
    // Lines logged before this call are dropped, so what a test then finds or counts in host.logs
    // comes from these sets and not from creating the decoder.
    host.logs.clear();
    return host.DecodeAU(hw::Concat(units));
}

// ---------------------------------------------------------------- libx265

struct X265Case {
    // Serves three uses: the gtest parameter name, which may hold just letters, digits and
    // underscores, the trace scope, and the stem of the .h265 file that is traced. Two cases with
    // one name would clash in all of them.
    const char *name;
    // Appended directly to ":info=0", so a non-empty value has to start with a colon. The text
    // @LISTS@ is a placeholder that the test replaces with the path of a scaling list file it
    // writes itself.
    std::string params;
    // The size of the source picture, which need not be a multiple of the smallest coding block;
    // the expected CTB counts are rounded up from it.
    int width = 176;
    int height = 144;
};

// Settings combined so that each stream shows several tools.
const std::vector<X265Case> &X265Cases()
{
    // A function-local static is built on first use, so the table is ready when the suite is
    // instantiated during static initialisation. 180x100 is no multiple of 8, the smallest coding
    // block HEVC has, so that stream must code a larger picture and crop it with the conformance
    // window. The doubled backslash reaches the encoder options as one, which keeps the colon of
    // 4:3 from ending the sar option.
    static const std::vector<X265Case> cases = {
        {"ctu16_tskip_wpp_weightp", ":ctu=16:min-cu-size=8:tskip=1:wpp=1:weightp=1"},
        {"ctu32_slices_chroma_qg", ":ctu=32:min-cu-size=16:slices=3:cbqpoffs=-3:crqpoffs=5:qg-size=16:aq-mode=1"},
        {"ctu64_tu_scaling_default", ":ctu=64:max-tu-size=16:tu-intra-depth=3:tu-inter-depth=2:scaling-list=default"},
        {"lossless_temporal_layers", ":lossless=1:bframes=3:b-adapt=0:temporal-layers=1"},
        {"odd_size_hrd_vui", ":hrd=1:vbv-bufsize=500:vbv-maxrate=400:range=full:colorprim=bt709:transfer=bt709:"
                             "colormatrix=bt709:sar=4\\:3", 180, 100},
        {"no_sao_deblock_offsets", ":sao=0:deblock=-2,3:signhide=0:amp=0"},
        {"scaling_custom", ":scaling-list=@LISTS@"},
    };
    return cases;
}

// Pairs the name a syntax element has in the header trace with a getter for the decoder's stored
// value. Where the decoder keeps a derived form, the getter turns it back into the coded one, so
// both sides compare as the number in the bitstream. int64_t holds the signed offsets as well as
// the 32-bit unsigned timing values.
struct Field {
    const char *name;
    std::function<int64_t(const H265D_DECODER *)> get;
};

// These three read slot 0 without looking at its valid flag, so a test has to assert that flag
// before it runs the getters. They fit streams whose parameter set ids are 0.
const H265D_VPS *Vps0(const H265D_DECODER *d) { return d->apstVPS[0]; }
const H265D_SPS *Sps0(const H265D_DECODER *d) { return d->apstSPS[0]; }
const H265D_PPS *Pps0(const H265D_DECODER *d) { return d->apstPPS[0]; }

// The buffering size is stored with its plus one applied, so a coded 4 is held as 5 and the getter
// subtracts 1 again. The HRD getters read the first NAL entry at index 0. Elements behind a flag,
// such as the timing and HRD ones, are compared just when the trace has them.
const std::vector<Field> kVpsFields = {
    {"vps_video_parameter_set_id", [](auto d) { return Vps0(d)->vps_video_parameter_set_id; }},
    {"vps_max_layers_minus1", [](auto d) { return Vps0(d)->vps_max_layers_minus1; }},
    {"vps_max_sub_layers_minus1", [](auto d) { return Vps0(d)->vps_max_sub_layers_minus1; }},
    {"vps_temporal_id_nesting_flag", [](auto d) { return Vps0(d)->vps_temporal_id_nesting_flag; }},
    {"general_profile_idc", [](auto d) { return Vps0(d)->ptl.general.profile_idc; }},
    {"general_level_idc", [](auto d) { return Vps0(d)->ptl.general.level_idc; }},
    {"vps_sub_layer_ordering_info_present_flag", [](auto d) { return Vps0(d)->vps_sub_layer_ordering_info_present_flag; }},
    {"vps_max_dec_pic_buffering_minus1[0]", [](auto d) { return Vps0(d)->vps_max_dec_pic_buffering[0] - 1; }},
    {"vps_max_num_reorder_pics[0]", [](auto d) { return Vps0(d)->vps_max_num_reorder_pics[0]; }},
    {"vps_max_layer_id", [](auto d) { return Vps0(d)->vps_max_layer_id; }},
    {"vps_num_layer_sets_minus1", [](auto d) { return Vps0(d)->vps_num_layer_sets_minus1; }},
    {"vps_timing_info_present_flag", [](auto d) { return Vps0(d)->vps_timing_info_present_flag; }},
    {"vps_num_units_in_tick", [](auto d) { return Vps0(d)->vps_num_units_in_tick; }},
    {"vps_time_scale", [](auto d) { return Vps0(d)->vps_time_scale; }},
    {"vps_num_hrd_parameters", [](auto d) { return Vps0(d)->vps_num_hrd_parameters; }},
    {"nal_hrd_parameters_present_flag", [](auto d) { return Vps0(d)->hrd.nal_hrd_parameters_present_flag; }},
    {"bit_rate_scale", [](auto d) { return Vps0(d)->hrd.bit_rate_scale; }},
    {"bit_rate_value_minus1[0]", [](auto d) { return Vps0(d)->hrd.nal[0].bit_rate_value_minus1[0]; }},
    {"cpb_size_value_minus1[0]", [](auto d) { return Vps0(d)->hrd.nal[0].cpb_size_value_minus1[0]; }},
    {"vps_extension_flag", [](auto d) { return Vps0(d)->vps_extension_flag; }},
};

// Several values are stored in their derived form and are undone here. A smallest coding block of
// 8x8 is held as log2 size 3 and coded as 0; a first negative picture at POC delta -1 is coded as
// delta_poc_s0_minus1 0, from -(-1) - 1. The picture set elements are read from st_rps[0]. The
// trace spells matrix_coefficients out where the decoder's field is matrix_coeffs, so the name
// here must follow the trace.
const std::vector<Field> kSpsFields = {
    {"sps_video_parameter_set_id", [](auto d) { return Sps0(d)->sps_video_parameter_set_id; }},
    {"sps_max_sub_layers_minus1", [](auto d) { return Sps0(d)->sps_max_sub_layers_minus1; }},
    {"sps_temporal_id_nesting_flag", [](auto d) { return Sps0(d)->sps_temporal_id_nesting_flag; }},
    {"general_profile_idc", [](auto d) { return Sps0(d)->ptl.general.profile_idc; }},
    {"general_progressive_source_flag", [](auto d) { return Sps0(d)->ptl.general.progressive_source_flag; }},
    {"general_frame_only_constraint_flag", [](auto d) { return Sps0(d)->ptl.general.frame_only_constraint_flag; }},
    {"general_level_idc", [](auto d) { return Sps0(d)->ptl.general.level_idc; }},
    {"sps_seq_parameter_set_id", [](auto d) { return Sps0(d)->sps_seq_parameter_set_id; }},
    {"chroma_format_idc", [](auto d) { return Sps0(d)->chroma_format_idc; }},
    {"pic_width_in_luma_samples", [](auto d) { return Sps0(d)->pic_width_in_luma_samples; }},
    {"pic_height_in_luma_samples", [](auto d) { return Sps0(d)->pic_height_in_luma_samples; }},
    {"conformance_window_flag", [](auto d) { return Sps0(d)->conformance_window_flag; }},
    {"conf_win_left_offset", [](auto d) { return Sps0(d)->conf_win_left_offset; }},
    {"conf_win_right_offset", [](auto d) { return Sps0(d)->conf_win_right_offset; }},
    {"conf_win_top_offset", [](auto d) { return Sps0(d)->conf_win_top_offset; }},
    {"conf_win_bottom_offset", [](auto d) { return Sps0(d)->conf_win_bottom_offset; }},
    {"bit_depth_luma_minus8", [](auto d) { return Sps0(d)->BitDepthY - 8; }},
    {"bit_depth_chroma_minus8", [](auto d) { return Sps0(d)->BitDepthC - 8; }},
    {"log2_max_pic_order_cnt_lsb_minus4", [](auto d) { return Sps0(d)->log2_max_pic_order_cnt_lsb - 4; }},
    {"sps_sub_layer_ordering_info_present_flag", [](auto d) { return Sps0(d)->sps_sub_layer_ordering_info_present_flag; }},
    {"sps_max_dec_pic_buffering_minus1[0]", [](auto d) { return Sps0(d)->sps_max_dec_pic_buffering[0] - 1; }},
    {"sps_max_num_reorder_pics[0]", [](auto d) { return Sps0(d)->sps_max_num_reorder_pics[0]; }},
    {"sps_max_latency_increase_plus1[0]", [](auto d) { return Sps0(d)->sps_max_latency_increase_plus1[0]; }},
    {"sps_max_dec_pic_buffering_minus1[1]", [](auto d) { return Sps0(d)->sps_max_dec_pic_buffering[1] - 1; }},
    {"sps_max_num_reorder_pics[1]", [](auto d) { return Sps0(d)->sps_max_num_reorder_pics[1]; }},
    {"log2_min_luma_coding_block_size_minus3", [](auto d) { return Sps0(d)->MinCbLog2SizeY - 3; }},
    {"log2_diff_max_min_luma_coding_block_size", [](auto d) { return Sps0(d)->log2_diff_max_min_luma_coding_block_size; }},
    {"log2_min_luma_transform_block_size_minus2", [](auto d) { return Sps0(d)->Log2MinTrafoSize - 2; }},
    {"log2_diff_max_min_luma_transform_block_size", [](auto d) { return Sps0(d)->log2_diff_max_min_luma_transform_block_size; }},
    {"max_transform_hierarchy_depth_inter", [](auto d) { return Sps0(d)->max_transform_hierarchy_depth_inter; }},
    {"max_transform_hierarchy_depth_intra", [](auto d) { return Sps0(d)->max_transform_hierarchy_depth_intra; }},
    {"scaling_list_enabled_flag", [](auto d) { return Sps0(d)->scaling_list_enabled_flag; }},
    {"sps_scaling_list_data_present_flag", [](auto d) { return Sps0(d)->sps_scaling_list_data_present_flag; }},
    {"amp_enabled_flag", [](auto d) { return Sps0(d)->amp_enabled_flag; }},
    {"sample_adaptive_offset_enabled_flag", [](auto d) { return Sps0(d)->sample_adaptive_offset_enabled_flag; }},
    {"pcm_enabled_flag", [](auto d) { return Sps0(d)->pcm_enabled_flag; }},
    {"num_short_term_ref_pic_sets", [](auto d) { return Sps0(d)->num_short_term_ref_pic_sets; }},
    {"num_negative_pics", [](auto d) { return Sps0(d)->st_rps[0].NumNegativePics; }},
    {"num_positive_pics", [](auto d) { return Sps0(d)->st_rps[0].NumPositivePics; }},
    {"delta_poc_s0_minus1[0]", [](auto d) { return -Sps0(d)->st_rps[0].DeltaPocS0[0] - 1; }},
    {"used_by_curr_pic_s0_flag[0]", [](auto d) { return Sps0(d)->st_rps[0].UsedByCurrPicS0[0]; }},
    {"long_term_ref_pics_present_flag", [](auto d) { return Sps0(d)->long_term_ref_pics_present_flag; }},
    {"sps_temporal_mvp_enabled_flag", [](auto d) { return Sps0(d)->sps_temporal_mvp_enabled_flag; }},
    {"strong_intra_smoothing_enabled_flag", [](auto d) { return Sps0(d)->strong_intra_smoothing_enabled_flag; }},
    {"vui_parameters_present_flag", [](auto d) { return Sps0(d)->vui_parameters_present_flag; }},
    {"aspect_ratio_idc", [](auto d) { return Sps0(d)->vui.aspect_ratio_idc; }},
    {"sar_width", [](auto d) { return Sps0(d)->vui.sar_width; }},
    {"sar_height", [](auto d) { return Sps0(d)->vui.sar_height; }},
    {"video_format", [](auto d) { return Sps0(d)->vui.video_format; }},
    {"video_full_range_flag", [](auto d) { return Sps0(d)->vui.video_full_range_flag; }},
    {"colour_primaries", [](auto d) { return Sps0(d)->vui.colour_primaries; }},
    {"transfer_characteristics", [](auto d) { return Sps0(d)->vui.transfer_characteristics; }},
    {"matrix_coefficients", [](auto d) { return Sps0(d)->vui.matrix_coeffs; }},
    {"vui_timing_info_present_flag", [](auto d) { return Sps0(d)->vui.vui_timing_info_present_flag; }},
    {"vui_num_units_in_tick", [](auto d) { return Sps0(d)->vui.vui_num_units_in_tick; }},
    {"vui_time_scale", [](auto d) { return Sps0(d)->vui.vui_time_scale; }},
    {"vui_hrd_parameters_present_flag", [](auto d) { return Sps0(d)->vui.vui_hrd_parameters_present_flag; }},
    {"bitstream_restriction_flag", [](auto d) { return Sps0(d)->vui.bitstream_restriction_flag; }},
    {"sps_extension_present_flag", [](auto d) { return Sps0(d)->sps_extension_present_flag; }},
};

// The deblocking offsets are stored doubled, so a coded div2 value of -2 is held as -4 and halved
// here; the stored number is even, so the division loses nothing. The parallel merge level is
// stored with 2 added, so a level of 4x4 is held as 2 and compares as 0.
const std::vector<Field> kPpsFields = {
    {"pps_pic_parameter_set_id", [](auto d) { return Pps0(d)->pps_pic_parameter_set_id; }},
    {"pps_seq_parameter_set_id", [](auto d) { return Pps0(d)->pps_seq_parameter_set_id; }},
    {"dependent_slice_segments_enabled_flag", [](auto d) { return Pps0(d)->dependent_slice_segments_enabled_flag; }},
    {"output_flag_present_flag", [](auto d) { return Pps0(d)->output_flag_present_flag; }},
    {"num_extra_slice_header_bits", [](auto d) { return Pps0(d)->num_extra_slice_header_bits; }},
    {"sign_data_hiding_enabled_flag", [](auto d) { return Pps0(d)->sign_data_hiding_enabled_flag; }},
    {"cabac_init_present_flag", [](auto d) { return Pps0(d)->cabac_init_present_flag; }},
    {"num_ref_idx_l0_default_active_minus1", [](auto d) { return Pps0(d)->num_ref_idx_l0_default_active_minus1; }},
    {"num_ref_idx_l1_default_active_minus1", [](auto d) { return Pps0(d)->num_ref_idx_l1_default_active_minus1; }},
    {"init_qp_minus26", [](auto d) { return Pps0(d)->init_qp_minus26; }},
    {"constrained_intra_pred_flag", [](auto d) { return Pps0(d)->constrained_intra_pred_flag; }},
    {"transform_skip_enabled_flag", [](auto d) { return Pps0(d)->transform_skip_enabled_flag; }},
    {"cu_qp_delta_enabled_flag", [](auto d) { return Pps0(d)->cu_qp_delta_enabled_flag; }},
    {"diff_cu_qp_delta_depth", [](auto d) { return Pps0(d)->diff_cu_qp_delta_depth; }},
    {"pps_cb_qp_offset", [](auto d) { return Pps0(d)->pps_cb_qp_offset; }},
    {"pps_cr_qp_offset", [](auto d) { return Pps0(d)->pps_cr_qp_offset; }},
    {"pps_slice_chroma_qp_offsets_present_flag", [](auto d) { return Pps0(d)->pps_slice_chroma_qp_offsets_present_flag; }},
    {"weighted_pred_flag", [](auto d) { return Pps0(d)->weighted_pred_flag; }},
    {"weighted_bipred_flag", [](auto d) { return Pps0(d)->weighted_bipred_flag; }},
    {"transquant_bypass_enabled_flag", [](auto d) { return Pps0(d)->transquant_bypass_enabled_flag; }},
    {"tiles_enabled_flag", [](auto d) { return Pps0(d)->tiles_enabled_flag; }},
    {"entropy_coding_sync_enabled_flag", [](auto d) { return Pps0(d)->entropy_coding_sync_enabled_flag; }},
    {"pps_loop_filter_across_slices_enabled_flag", [](auto d) { return Pps0(d)->pps_loop_filter_across_slices_enabled_flag; }},
    {"deblocking_filter_control_present_flag", [](auto d) { return Pps0(d)->deblocking_filter_control_present_flag; }},
    {"deblocking_filter_override_enabled_flag", [](auto d) { return Pps0(d)->deblocking_filter_override_enabled_flag; }},
    {"pps_deblocking_filter_disabled_flag", [](auto d) { return Pps0(d)->pps_deblocking_filter_disabled_flag; }},
    {"pps_beta_offset_div2", [](auto d) { return Pps0(d)->pps_beta_offset / 2; }},
    {"pps_tc_offset_div2", [](auto d) { return Pps0(d)->pps_tc_offset / 2; }},
    {"pps_scaling_list_data_present_flag", [](auto d) { return Pps0(d)->pps_scaling_list_data_present_flag; }},
    {"lists_modification_present_flag", [](auto d) { return Pps0(d)->lists_modification_present_flag; }},
    {"log2_parallel_merge_level_minus2", [](auto d) { return Pps0(d)->Log2ParMrgLevel - 2; }},
    {"slice_segment_header_extension_present_flag", [](auto d) { return Pps0(d)->slice_segment_header_extension_present_flag; }},
    {"pps_extension_present_flag", [](auto d) { return Pps0(d)->pps_extension_present_flag; }},
};

// Returns a pointer into the caller's vector, which must stay alive and unchanged while the
// pointer is used. A unit without a traced type reads as -1 and so matches no real NAL type. The
// result is null when the stream has no such unit.
const fx::TracedUnit *FirstOfType(const std::vector<fx::TracedUnit> &units, int type)
{
    for (const fx::TracedUnit &unit : units) {
        if (fx::TracedValue(unit, "nal_unit_type", -1) == type) {
            return &unit;
        }
    }
    return nullptr;
}

// Compares every traced field of the list; returns how many were compared.
int CompareFields(const fx::TracedUnit &unit, const std::vector<Field> &fields, const H265D_DECODER *dec)
{
    // The count is what keeps a run from passing with nothing checked: if the trace named its
    // elements differently, every lookup would miss and no expectation would fail, so callers
    // demand a minimum.
    int compared = 0;
    for (const Field &field : fields) {
        const auto found = unit.find(field.name);
        // Many elements are coded under a condition, sar_width for one only with aspect_ratio_idc
        // 255. An element the trace lacks is skipped and not compared with zero, because the
        // stored field may then hold an inferred value.
        if (found == unit.end()) {
            continue;
        }
        // An EXPECT and not an ASSERT, so one run reports every field that differs, each by its
        // trace name.
        EXPECT_EQ(field.get(dec), found->second) << field.name;
        ++compared;
    }
    return compared;
}

// The scaling lists as the trace codes them, rebuilt in coded order.
void CompareScalingLists(const fx::TracedUnit &unit, const H265D_SCALING_LIST &list)
{
    // Size ids 0 to 3 stand for 4x4, 8x8, 16x16 and 32x32. The first three have six matrices each,
    // intra then inter for Y, Cb and Cr; 32x32 has two, one intra and one inter, both luma.
    for (int sizeId = 0; sizeId < 4; ++sizeId) {
        for (int m = 0; m < (sizeId == 3 ? 2 : 6); ++m) {
            std::string idx = "[" + std::to_string(sizeId) + "][" + std::to_string(m) + "]";
            // The second 32x32 matrix may be traced as [3][1] or, counted in steps of three, as
            // [3][3]. When the plain index is missing, m = 1 becomes [3][3]; the decoder's own
            // list is still read at index m. For m = 0 both forms are [3][0].
            if (sizeId == 3 && unit.count("scaling_list_pred_mode_flag" + idx) == 0) {
                idx = "[3][" + std::to_string(m * 3) + "]";
            }
            // The flag is coded for each matrix, so -1 can just mean that the index text does not
            // match the trace. The assertion stops there, before the missing deltas would be read
            // as zeros.
            const int64_t mode = fx::TracedValue(unit, "scaling_list_pred_mode_flag" + idx, -1);
            ASSERT_NE(mode, -1) << idx;
            if (mode == 0) {
                continue;  // copies are checked by the decoder's own equality below
            }
            // The standard starts the running value at 8, and a delta of 8 for the first
            // coefficient therefore gives 16. For 16x16 and 32x32 the start is replaced by the DC
            // value below.
            int next = 8;
            if (sizeId >= 2) {
                // The trace numbers the DC values from size id 2.
                const std::string dcIdx = "[" + std::to_string(sizeId - 2) + idx.substr(idx.find(']'));
                // The DC value is both stored on its own and the predictor of the first
                // coefficient, so it must go into next before the loop. For size id 2 and matrix 4
                // the index text becomes [0][4]. A missing entry gives -99 + 8 = -91, which no DC
                // value can equal, so it shows as a mismatch.
                next = static_cast<int>(fx::TracedValue(unit, "scaling_list_dc_coef_minus8" + dcIdx, -99)) + 8;
                EXPECT_EQ(list.dc[sizeId][m], next) << idx;
            }
            for (int i = 0; i < (sizeId == 0 ? 16 : 64); ++i) {
                const std::string name = "scaling_list_delta_coeff" + idx + "[" + std::to_string(i) + "]";
                // The coded deltas wrap modulo 256. Adding 256 first keeps the left side of % from
                // going negative, as C++ would then give a negative remainder: a value of 5 with a
                // delta of -10 becomes 251. The index i runs in coded order, so the decoder's
                // lists are expected in that order too and not in raster order.
                next = (next + static_cast<int>(fx::TracedValue(unit, name, 0)) + 256) % 256;
                EXPECT_EQ(list.lists[sizeId][m][i], next) << name;
            }
        }
    }
}

// Table 7-6 in raster order: intra row 0 is 16,16,16,16,17,18,21,24 and the
// last entry 115; inter row 0 ends in 20,24 and the last is 91.
void CheckDefaultFactors(const H265D_PPS *pps)
{
    // These factors sit in the PPS as the product of the list entry and levelScale, one table for
    // each remainder of the QP by 6. Matrices 0 to 2 are intra and 3 to 5 inter, which is why 0
    // and 1 are held against the intra numbers and 3 and 4 against the inter ones.
    const int intraRow0[8] = {16, 16, 16, 16, 17, 18, 21, 24};
    const int interRow0[8] = {16, 16, 16, 16, 17, 18, 20, 24};
    for (int r = 0; r < 6; ++r) {
        // For r = 0 the scale is 40, so the first entry of a row is expected as 640 and the last
        // intra one as 4600.
        const int scale = levelScale[r];
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(pps->dequant8x8[0][r][x], scale * intraRow0[x]);
            EXPECT_EQ(pps->dequant8x8[3][r][x], scale * interRow0[x]);
        }
        EXPECT_EQ(pps->dequant8x8[1][r][63], scale * 115);
        EXPECT_EQ(pps->dequant8x8[4][r][63], scale * 91);
        // The 16x16 and 32x32 tables are enlarged from 8x8 lists, so the bottom right sample of a
        // 32x32 block, index 1023, takes the same 115 as entry 63 of the 8x8 list.
        EXPECT_EQ(pps->dequant32x32[0][r][32 * 31 + 31], scale * 115);
        EXPECT_EQ(pps->dequant16x16[2][r][0], scale * 16);  // the DC value
        // The default 4x4 lists are flat 16 for intra and inter alike, so even the last entry of
        // the last matrix is 16 times the scale.
        EXPECT_EQ(pps->dequant4x4[5][r][15], scale * 16);
    }
}

// Gives the tests of a suite one scratch directory to encode into, made once before the first test
// and deleted after the last. Tests in one suite share it, so their stream names have to differ.
class H265ParamSetsX265 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir_ = new dodada_scratch::ScratchDir("h265_param_sets"); }
    static void TearDownTestSuite()
    {
        delete dir_;
        // The table suite derives from this fixture and uses the same static pointer. Suites run
        // one after the other, and each one makes its own directory, so the pointer must not be
        // left dangling in between.
        dir_ = nullptr;
    }
    static dodada_scratch::ScratchDir *dir_;
};
dodada_scratch::ScratchDir *H265ParamSetsX265::dir_ = nullptr;

// Being a class of its own makes this a separate suite, for which gtest calls the inherited set-up
// and tear-down again.
class H265ParamSetsX265Table : public H265ParamSetsX265, public ::testing::WithParamInterface<X265Case> {};

// Encodes three frames with the case's settings, traces the headers of the written file and
// decodes the same bytes, then compares what the decoder stored with what the trace read. The
// trace is an independent reading of the stream, so the test needs no hand-written expectations
// for the many settings the encoder picks itself.
TEST_P(H265ParamSetsX265Table, StoredFieldsEqualTheHeaderTrace)
{
    // Taken by value, because the placeholder in params may be replaced below and the parameter
    // itself is const.
    X265Case c = GetParam();
    const size_t lists = c.params.find("@LISTS@");
    if (lists != std::string::npos) {
        // A custom scaling list file in the encoder's text form.
        const std::string custom = dir_->Path() + "/lists.txt";
        std::string text;
        const char *sizes[] = {"4X4", "8X8", "16X16", "32X32"};
        for (int s = 0; s < 4; ++s) {
            for (const char *kind : {"INTRA", "INTER"}) {
                for (const char *comp : {"LUMA", "CHROMAU", "CHROMAV"}) {
                    // The names, such as INTRA4X4_LUMA or INTER16X16_CHROMAU, are the keys of the
                    // encoder's file format, so their spelling and the order of the parts matter.
                    // Their length also feeds the values below.
                    const std::string name = std::string(kind) + sizes[s] + "_" + comp;
                    text += name + " =\n";
                    const int n = s == 0 ? 16 : 64;
                    // Inter lists differ from intra ones: libx265 codes a 32x32 list
                    // predicted from the other one with a delta out of range.
                    const int kindShift = name[2] == 'T' && name[3] == 'E' ? 5 : 0;
                    for (int i = 0; i < n; ++i) {
                        // Values lie from 8 to 67, so no factor is zero and none leaves 8 bits.
                        // INTRA4X4_LUMA has 13 characters, so it starts at 8 + 39 = 47 and
                        // continues with 54; its inter twin starts at 52 through the shift of 5.
                        // The CHROMAU and CHROMAV names are equally long, so those two lists are
                        // the same, which lets the encoder code one as a copy.
                        text += std::to_string(8 + (i * 7 + static_cast<int>(name.size()) * 3 + kindShift) % 60);
                        // Eight values to a line, with a comma between values and a line break
                        // after the eighth and after the last.
                        text += (i + 1) % 8 == 0 || i == n - 1 ? "\n" : ",";
                    }
                    // Just the 16x16 and 32x32 lists have a separate DC entry. Its value comes
                    // from the name length, 25 for INTRA16X16_LUMA, and so differs from that
                    // list's first coefficient of 53.
                    if (s >= 2) {
                        text += name + "_DC =\n" + std::to_string(10 + static_cast<int>(name.size())) + "\n";
                    }
                }
            }
        }
        ASSERT_TRUE(fx::WriteFileBytes(custom, std::vector<uint8_t>(text.begin(), text.end())));
        // 7 is the length of the placeholder text @LISTS@; the two have to change together.
        c.params.replace(lists, 7, custom);
    }
    {
        SCOPED_TRACE(c.name);
        fx::EncodeSettings settings;
        settings.name = c.name;
        settings.codec = fx::VideoCodec::H265;
        settings.width = c.width;
        settings.height = c.height;
        settings.frames = 3;
        settings.x265Extra = ":info=0" + c.params;
        const std::vector<uint8_t> stream = fx::MakeStream(dir_->Path(), settings);
        ASSERT_FALSE(stream.empty());
        // Reads the file that MakeStream leaves in the scratch directory, so the path is built
        // from the case name exactly as the encoder settings were given it.
        const std::vector<fx::TracedUnit> trace = fx::TraceHeaders(dir_->Path() + "/" + c.name + ".h265", settings.codec);
        ASSERT_FALSE(trace.empty());
        DecoderHost host;
        ASSERT_EQ(host.Create(), kH265Ok);
        // The whole stream is decoded, not just its headers, so a set that is stored but then
        // fails when slices use it also ends the test.
        for (const std::vector<uint8_t> &au : fx::SplitAccessUnits(stream, settings.codec)) {
            ASSERT_EQ(host.DecodeAU(au), kH265Ok) << host.AllLogs();
            EXPECT_FALSE(host.Logged("", kLogError)) << host.AllLogs();
        }
        const H265D_DECODER *dec = host.Dec();
        // The field getters read slot 0 unconditionally, so these three checks have to come before
        // CompareFields.
        ASSERT_EQ(dec->apstVPS[0]->valid, 1);
        ASSERT_EQ(dec->apstSPS[0]->valid, 1);
        ASSERT_EQ(dec->apstPPS[0]->valid, 1);
        // 32, 33 and 34 are the H.265 NAL unit types of the video, sequence and picture parameter
        // sets.
        const fx::TracedUnit *vps = FirstOfType(trace, 32);
        const fx::TracedUnit *sps = FirstOfType(trace, 33);
        const fx::TracedUnit *pps = FirstOfType(trace, 34);
        ASSERT_TRUE(vps != nullptr && sps != nullptr && pps != nullptr);
        // The minimums are below the table sizes because conditional elements may be absent. Of
        // the 20 VPS entries, 7 depend on timing or HRD data, so a stream without them still
        // compares 13.
        EXPECT_GE(CompareFields(*vps, kVpsFields, dec), 12);
        EXPECT_GE(CompareFields(*sps, kSpsFields, dec), 35);
        EXPECT_GE(CompareFields(*pps, kPpsFields, dec), 28);
        const H265D_SPS *s = dec->apstSPS[0];
        // Without coded list data the trace has no modes or deltas to rebuild a list from; the
        // default lists are checked through the dequantisation factors further down.
        if (s->sps_scaling_list_data_present_flag != 0) {
            CompareScalingLists(*sps, s->scaling);
        }
        // Derived values.
        const int ctb = 1 << s->CtbLog2SizeY;
        // Rounded up, as a partly covered CTB counts in full: 180 samples with 64x64 CTBs give
        // (180 + 63) / 64 = 3. The source size can be used in place of the padded coded size,
        // because padding goes to a multiple of the smallest coding block and never reaches past
        // the last CTB.
        EXPECT_EQ(s->PicWidthInCtbsY, (c.width + ctb - 1) / ctb);
        EXPECT_EQ(s->PicHeightInCtbsY, (c.height + ctb - 1) / ctb);
        for (int i = 0; i < s->PicWidthInCtbsY * s->PicHeightInCtbsY; ++i) {
            ASSERT_EQ(dec->apstPPS[0]->CtbAddrRsToTs[i], i);  // no tiles: raster order
        }
        if (c.params.find("scaling-list=default") != std::string::npos) {
            CheckDefaultFactors(dec->apstPPS[0]);
        }
    }
}

// The generator names each instance after its case, so a failing setting shows in the test name
// and can be run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Settings, H265ParamSetsX265Table, ::testing::ValuesIn(X265Cases()),
                         [](const ::testing::TestParamInfo<X265Case> &info) { return std::string(info.param.name); });

// A sequence larger than the decoder was made for is refused at its
// picture's first slice segment, and so are the picture's other slice
// segments, handed in one at a time as a receiver does: they find no
// picture started. (They used to decode with the new sequence's size into
// the picture before and write past its maps.) The sequence it was made for
// decodes again after.
TEST_F(H265ParamSetsX265, SliceSegmentsOfAPictureLargerThanTheMaximumAreRefused)
{
    fx::EncodeSettings small;
    small.name = "within_64x64";
    small.codec = fx::VideoCodec::H265;
    small.width = 64;
    small.height = 64;
    small.frames = 2;
    // Every picture is a key picture, and repeat-headers puts the parameter sets in front of each
    // one. The second access unit therefore needs no earlier picture and brings back its own sets
    // after the larger sequence has been fed in.
    small.keyint = 1;
    small.x265Extra = ":info=0:repeat-headers=1";
    fx::EncodeSettings large = small;
    large.name = "over_64x64_three_slices";
    large.width = 176;
    large.height = 144;
    large.frames = 1;
    // With 16x16 CTBs the picture has 9 CTB rows, enough to be split into the three slices whose
    // count is asserted below.
    large.x265Extra = ":info=0:repeat-headers=1:slices=3:ctu=16";
    const std::vector<uint8_t> smallStream = fx::MakeStream(dir_->Path(), small);
    const std::vector<uint8_t> over = fx::MakeStream(dir_->Path(), large);
    ASSERT_FALSE(smallStream.empty());
    ASSERT_FALSE(over.empty());
    const std::vector<std::vector<uint8_t>> within = fx::SplitAccessUnits(smallStream, small.codec);
    ASSERT_EQ(within.size(), 2U);
    DecoderHost host;
    // The first two numbers are the maximum width and height, the exact size of the small stream
    // and less than that of the large one.
    ASSERT_EQ(host.CreateFor(64, 64, 0), kH265Ok);
    // A picture is decoded first so that the decoder already holds a 64x64 geometry that the
    // refused slices must leave alone.
    ASSERT_EQ(host.DecodeAU(within[0]), kH265Ok) << host.AllLogs();

    std::vector<uint32_t> sliceCodes;
    for (const fx::NalSpan &unit : fx::SplitNalUnits(over.data(), over.size())) {
        // The split units come without a start code, so one is put in front of each before it is
        // fed in alone. This also fixes where the NAL header lies: at index 4.
        std::vector<uint8_t> one = {0, 0, 0, 1};
        one.insert(one.end(), over.begin() + static_cast<std::ptrdiff_t>(unit.offset),
                   over.begin() + static_cast<std::ptrdiff_t>(unit.offset + unit.size));
        // The type is the six bits above the lowest bit of the first header byte: 0x42 gives 33,
        // an SPS, and 0x26 gives 19, an IDR slice. Types below 32 are slice segments, and just
        // their codes are collected.
        const int type = (one[4] >> 1) & 0x3F;
        const uint32_t code = host.DecodeAU(one);
        if (type < 32) {
            sliceCodes.push_back(code);
        }
        // The geometry stays the one the maps are sized for.
        EXPECT_EQ(host.Dec()->stFrame.iPicWidth, 64) << "NAL type " << type;
        EXPECT_EQ(host.Dec()->stFrame.iPicHeight, 64) << "NAL type " << type;
    }
    ASSERT_EQ(sliceCodes.size(), 3U);
    // Only the first segment's code is pinned. For the other two the test looks at the state they
    // leave: the unchanged geometry after each unit and no first slice recorded at the end.
    EXPECT_EQ(sliceCodes[0], kH265BadWidth) << host.AllLogs();
    EXPECT_TRUE(host.Logged("PicWidthInSamplesY is 176, should be less than or equal to 64", kLogError));
    // The others are passed over: no picture was started for them.
    EXPECT_EQ(host.Dec()->stFrame.bFirstSliceInPic, 0);

    // Shows that the refusal leaves the decoder usable with no reset or new instance in between.
    EXPECT_EQ(host.DecodeAU(within[1]), kH265Ok) << host.AllLogs();
}

TEST_F(H265ParamSetsX265, Main10IsRefusedEvenWithTenBitPictures)
{
    fx::EncodeSettings settings;
    settings.name = "main10";
    settings.codec = fx::VideoCodec::H265;
    settings.frames = 1;
    settings.pixFmt = "yuv420p10le";
    settings.x265Extra = ":info=0";
    const std::vector<uint8_t> stream = fx::MakeStream(dir_->Path(), settings);
    ASSERT_FALSE(stream.empty());
    DecoderHost host;
    // Set before Create, so the decoder is made for 10-bit pictures and the refusal can not be put
    // down to the configured depth. The sequence set is still turned down, since a luma depth of 8
    // is demanded whatever this parameter says.
    host.params.iBitDepth = 10;
    ASSERT_EQ(host.Create(), kH265Ok);
    EXPECT_EQ(host.DecodeAU(fx::SplitAccessUnits(stream, settings.codec).at(0)), kH265BadSps);
    EXPECT_TRUE(host.Logged("IVL265D_Decode : The value of bit_depth_luma is 10, should be equal to 8!\n", kLogError));
    // A refused set must not stay behind as usable: its slot remains invalid and the instance
    // records the error.
    EXPECT_EQ(host.Dec()->apstSPS[0]->valid, 0);
    EXPECT_EQ(host.Dec()->bErrorFlag, 1);
}

// ---------------------------------------------------------- crafted sets

struct SetCase {
    // Used as the trace scope alone and not as a gtest name, so blanks and signs are allowed.
    const char *name;
    // Changes freshly built sets and the creation parameters in place. It runs before the decoder
    // is created, so slot counts such as iMaxVPSNum take effect.
    std::function<void(hw::Vps &, hw::Sps &, hw::Pps &, IVL265D_INIT_PARAM &)> edit;
    // The code expected for the whole access unit. The first letters of a case name tell which of
    // the three sets is meant to be at fault.
    uint32_t code;
    const char *log;  // part of a logged text (level 0 for refusals, else level 1), or null
};

// Cases come largely in pairs around a limit, with the last accepted value beside the first
// refused one. An edit that raises the SPS buffering often raises the VPS as well, since the SPS
// may not exceed the VPS. Where one edit breaks two rules, the log text settles which check
// answered: an SPS buffering of 19 is over both the VPS's 18 and the fixed limit, and the text
// names the limit.
const std::vector<SetCase> &SetCases()
{
    // Edits use coded values while the logs show derived ones. For the CTB of 128, 3 + 3 + 1 gives
    // log2 size 7; a coded beta of 7 is logged as 14; a palette of 63 with a delta of 66 makes a
    // predictor of 129. In the case of explicit tile columns, widths of 2 and 1 CTBs take up a
    // picture 3 CTBs wide, which leaves 0 for the third.
    static const std::vector<SetCase> cases = {
        // Video parameter sets.
        {"vps id 1 of 1 slot", [](auto &v, auto &s, auto &, auto &p) { v.vps_id = 1; s.vps_id = 1; p.iMaxVPSNum = 1; },
         kH265BadVps, "Please enlarge the parameter of iMaxVPSNum"},
        {"vps id 1 of 2 slots", [](auto &v, auto &s, auto &, auto &p) { v.vps_id = 1; s.vps_id = 1; p.iMaxVPSNum = 2; },
         kH265Ok, nullptr},
        {"vps temporal id above its sub-layers", [](auto &v, auto &, auto &, auto &) { v.nal.temporal_id = 1; },
         kH265BadVps, "should not be bigger than vps_max_sub_layers_minus1"},
        {"vps nesting 0 with one sub-layer", [](auto &v, auto &, auto &, auto &) { v.temporal_id_nesting = 0; },
         kH265BadVps, nullptr},
        {"vps buffering 18", [](auto &v, auto &s, auto &, auto &) { v.max_dec_pic_buffering_minus1 = 17; s.max_dec_pic_buffering_minus1 = 17; },
         kH265Ok, nullptr},
        {"vps buffering 19", [](auto &v, auto &, auto &, auto &) { v.max_dec_pic_buffering_minus1 = 18; }, kH265BadVps, nullptr},
        {"vps reorder above buffering", [](auto &v, auto &, auto &, auto &) { v.max_num_reorder_pics = 6; },
         kH265BadVps, "vps_num_reorder_pics[0] is bigger than"},
        {"vps layer sets 1024", [](auto &v, auto &, auto &, auto &) { v.num_layer_sets_minus1 = 1024; },
         kH265BadVps, "vps_num_layer_sets_minus1 is 1024"},
        {"vps extension", [](auto &v, auto &, auto &, auto &) { v.extension = true; }, kH265Ok, nullptr},
        {"vps tick 0 warns", [](auto &v, auto &, auto &, auto &) { v.timing = true; v.num_units_in_tick = 0; },
         kH265Ok, "vps_num_units_in_tick is 0"},
        // Sequence parameter sets.
        {"sps of a missing vps", [](auto &, auto &s, auto &, auto &) { s.vps_id = 3; },
         kH265BadSps, "The ID of VPS that current SPS refered is 3"},
        {"sps 10-bit", [](auto &, auto &s, auto &, auto &p) { s.bit_depth_luma_minus8 = 2; p.iBitDepth = 10; },
         kH265BadSps, "bit_depth_luma is 10, should be equal to 8"},
        {"sps 4:0:0", [](auto &, auto &s, auto &, auto &) { s.chroma_format_idc = 0; }, kH265BadSps, "chroma_format_idc is 0"},
        {"sps 4:2:2", [](auto &, auto &s, auto &, auto &) { s.chroma_format_idc = 2; }, kH265BadSps, "chroma_format_idc is 2"},
        {"sps 4:4:4", [](auto &, auto &s, auto &, auto &) { s.chroma_format_idc = 3; }, kH265BadSps, "chroma_format_idc is 3"},
        {"sps ctb 128", [](auto &, auto &s, auto &, auto &) { s.width = 1920; s.height = 1024; s.log2_min_cb_minus3 = 3; s.log2_diff_max_min_cb = 1; },
         kH265BadSps, "log2_ctb_size is 7, it should be less than 7"},
        {"sps ctb 8", [](auto &, auto &s, auto &, auto &) { s.log2_diff_max_min_cb = 0; s.log2_diff_max_min_tb = 1; },
         kH265BadSps, "log2_ctb_size is 3"},
        {"sps width 1920 min cb 16", [](auto &, auto &s, auto &, auto &) { s.width = 1920; s.log2_min_cb_minus3 = 1; s.log2_diff_max_min_cb = 2; },
         kH265Ok, nullptr},
        {"sps width 1924 min cb 16", [](auto &, auto &s, auto &, auto &) { s.width = 1924; s.log2_min_cb_minus3 = 1; s.log2_diff_max_min_cb = 2; },
         kH265BadSps, "pic_width_in_luma_samples is 1924, should be bigger than 0 and shall be an integer multiple"},
        {"sps buffering 18", [](auto &v, auto &s, auto &, auto &) { v.max_dec_pic_buffering_minus1 = 17; s.max_dec_pic_buffering_minus1 = 17; },
         kH265Ok, nullptr},
        {"sps buffering 19", [](auto &v, auto &s, auto &, auto &) { v.max_dec_pic_buffering_minus1 = 17; s.max_dec_pic_buffering_minus1 = 18; },
         kH265BadSps, "sps_max_dec_pic_buffering is 19, should be less than 19"},
        {"sps buffering above the vps", [](auto &, auto &s, auto &, auto &) { s.max_dec_pic_buffering_minus1 = 6; },
         kH265BadSps, "should not be bigger than vps_max_dec_pic_buffering"},
        {"sps pcm 32 to 64", [](auto &, auto &s, auto &, auto &) { s.pcm = true; s.pcm_log2_min_minus3 = 2; s.pcm_log2_diff = 1; },
         kH265BadSps, "log2_diff_max_min_pcm_luma_coding_block_size is error"},
        {"sps pcm depth 9", [](auto &, auto &s, auto &, auto &) { s.pcm = true; s.pcm_bit_depth_luma_minus1 = 8; },
         kH265BadSps, "pcm_bit_depth_luma is error"},
        {"sps pcm 8 to 16", [](auto &, auto &s, auto &, auto &) { s.pcm = true; }, kH265Ok, nullptr},
        {"sps 64 rps", [](auto &, auto &s, auto &, auto &) { hw::StRps r; r.s0 = {-1}; r.used_s0 = {1}; s.st_rps.assign(64, r); },
         kH265Ok, nullptr},
        {"sps 65 rps", [](auto &, auto &s, auto &, auto &) { hw::StRps r; r.s0 = {-1}; r.used_s0 = {1}; s.st_rps.assign(65, r); },
         kH265BadSps, "num_short_term_ref_pic_sets is 65"},
        {"sps rps negatives = buffering", [](auto &, auto &s, auto &, auto &) { hw::StRps r; r.s0 = {-1, -2, -3, -4, -5, -6}; r.used_s0 = {1, 1, 1, 1, 1, 1}; s.st_rps = {r}; },
         kH265BadSps, "num_negative_pics is 6"},
        {"sps rps of 17 pictures", [](auto &v, auto &s, auto &, auto &) {
             // A coded 17 means 18 picture buffers, one of them for the current picture, so 17
             // references are the most a set may hold. The VPS is raised too, or the SPS would be
             // refused for exceeding it.
             v.max_dec_pic_buffering_minus1 = 17;
             s.max_dec_pic_buffering_minus1 = 17;
             hw::StRps r;
             for (int i = 1; i <= 17; ++i) {
                 r.s0.push_back(-i);
                 r.used_s0.push_back(1);
             }
             s.st_rps = {r};
         }, kH265Ok, nullptr},
        {"sps predicted rps beyond the buffer", [](auto &v, auto &s, auto &, auto &) {
             // The first set holds 17 negative pictures at -2, -4 and so on to -34, which fills
             // the buffer. Shifted by +1 they become -1 to -33, still 17 negatives, and the first
             // set's own picture lands at +1. That one positive picture finds no room, so the
             // fault arises in the derivation and not in a coded count.
             v.max_dec_pic_buffering_minus1 = 17;
             s.max_dec_pic_buffering_minus1 = 17;
             hw::StRps r;
             for (int i = 1; i <= 17; ++i) {
                 r.s0.push_back(-2 * i);
                 r.used_s0.push_back(1);
             }
             hw::StRps p;  // every picture of the first shifted by +1, and that one itself
             p.inter = true;
             // One flag for each of the 17 pictures of the reference set and one more for that
             // set's own picture.
             p.used_by_curr_pic.assign(18, 1);
             s.st_rps = {r, p};
         }, kH265BadSps, "num_positive_pics is out of the range"},
        {"sps long-term 33", [](auto &, auto &s, auto &, auto &) { s.long_term_present = true; s.lt_sps.assign(33, {1, 1}); },
         kH265BadSps, "num_long_term_ref_pics_sps is 33"},
        {"sps vui tick 0", [](auto &, auto &s, auto &, auto &) { s.vui = true; s.vui_timing = true; s.vui_num_units_in_tick = 0; },
         kH265BadSps, "vui_num_units_in_tick is error"},
        {"sps vui segmentation 4096", [](auto &, auto &s, auto &, auto &) { s.vui = true; s.min_spatial_segmentation_idc = 4096; },
         kH265BadSps, "min_spatial_segmentation_idc is 4096"},
        {"sps layer 1 inferred format", [](auto &, auto &s, auto &, auto &) { s.nal.layer_id = 1; s.max_sub_layers_minus1 = 7; },
         kH265BadSps, "pic_width_in_ctbs is 0"},
        {"sps palette 64", [](auto &, auto &s, auto &, auto &) { s.extension = true; s.scc = true; s.palette = true; s.palette_max_size = 64; },
         kH265BadSps, "palette_max_size is 64"},
        {"sps palette predictor 129", [](auto &, auto &s, auto &, auto &) { s.extension = true; s.scc = true; s.palette = true; s.palette_max_size = 63; s.delta_palette_max_predictor_size = 66; },
         kH265BadSps, "PaletteMaxPredictorSize is 129"},
        {"sps id 16", [](auto &, auto &s, auto &, auto &) { s.sps_id = 16; }, kH265BadSps, "sps_seq_parameter_set_id is 16, should be less than 16"},
        {"sps id 1 of 1 slot", [](auto &, auto &s, auto &pp, auto &p) { s.sps_id = 1; pp.sps_id = 1; p.iMaxSPSNum = 1; },
         kH265BadSps, "Please enlarge the parameter of iMaxSPSNum"},
        // Picture parameter sets.
        {"pps id 63 of 64", [](auto &, auto &, auto &pp, auto &p) { pp.pps_id = 63; p.iMaxPPSNum = 64; }, kH265Ok, nullptr},
        {"pps id 63 of 63", [](auto &, auto &, auto &pp, auto &p) { pp.pps_id = 63; p.iMaxPPSNum = 63; },
         kH265BadPps, "Please enlarge the parameter of iMaxPPSNum"},
        {"pps of a missing sps", [](auto &, auto &, auto &pp, auto &) { pp.sps_id = 5; },
         kH265BadPps, "The ID of SPS that current PPS refered is 5"},
        {"pps tiles and wpp", [](auto &, auto &, auto &pp, auto &) { pp.tiles = true; pp.wpp = true; pp.tile_columns_minus1 = 1; },
         kH265BadPps, "tile and wpp can not be both open"},
        {"pps one tile", [](auto &, auto &, auto &pp, auto &) { pp.tiles = true; }, kH265BadPps, "should not be both equal to 1"},
        {"pps two columns one ctb wide", [](auto &, auto &s, auto &pp, auto &) { s.width = 64; pp.tiles = true; pp.tile_columns_minus1 = 1; },
         kH265BadPps, "num_tile_columns is 2"},
        {"pps explicit columns use up the picture", [](auto &, auto &, auto &pp, auto &) { pp.tiles = true; pp.tile_columns_minus1 = 2; pp.uniform_spacing = false; pp.column_width_minus1 = {1, 0}; pp.row_height_minus1 = {}; },
         kH265BadPps, "column_width[2] of tile is 0, it should be bigger than 0"},
        {"pps beta 6", [](auto &, auto &, auto &pp, auto &) { pp.deblocking_control = true; pp.beta_offset_div2 = 6; pp.tc_offset_div2 = -6; }, kH265Ok, nullptr},
        {"pps beta 7", [](auto &, auto &, auto &pp, auto &) { pp.deblocking_control = true; pp.beta_offset_div2 = 7; },
         kH265BadPps, "pps_beta_offset is 14"},
        {"pps tc -7", [](auto &, auto &, auto &pp, auto &) { pp.deblocking_control = true; pp.tc_offset_div2 = -7; },
         kH265BadPps, "pps_tc_offset is -14"},
        {"pps merge level = ctb", [](auto &, auto &, auto &pp, auto &) { pp.log2_parallel_merge_level_minus2 = 4; }, kH265Ok, nullptr},
        {"pps merge level above ctb", [](auto &, auto &, auto &pp, auto &) { pp.log2_parallel_merge_level_minus2 = 5; },
         kH265BadPps, "log2_parallel_merge_level is 7"},
        {"pps init qp 26", [](auto &, auto &, auto &pp, auto &) { pp.init_qp_minus26 = 26; }, kH265BadPps, "init_qp_minus26 is 26"},
        {"pps cb offset -13", [](auto &, auto &, auto &pp, auto &) { pp.cb_qp_offset = -13; }, kH265BadPps, "pps_cb_qp_offset is -13"},
        {"pps l0 default 15", [](auto &, auto &, auto &pp, auto &) { pp.num_ref_idx_l0_default_minus1 = 15; }, kH265BadPps, "num_ref_idx_l0_default_active_minus1 is 15"},
        {"pps qp delta depth above the ctb", [](auto &, auto &, auto &pp, auto &) { pp.cu_qp_delta = true; pp.diff_cu_qp_delta_depth = 4; },
         kH265BadPps, "diff_cu_qp_delta_depth is 4, it should be in the range of 0 to 3"},
        {"pps scaling data without sps lists", [](auto &, auto &, auto &pp, auto &) { pp.scaling_list_data = true; },
         kH265BadPps, "pps_scaling_list_data_present_flag is 1"},
        {"pps chroma qp offset lists", [](auto &, auto &, auto &pp, auto &) { pp.range = true; pp.chroma_qp_offset_list = {{1, -1}, {2, 3}}; },
         kH265BadPps, "chroma_qp_offset_list_enabled_flag is 1"},
        {"pps range extension", [](auto &, auto &, auto &pp, auto &) { pp.range = true; pp.transform_skip = true; pp.log2_max_transform_skip_block_size_minus2 = 2; pp.log2_sao_offset_scale_luma = 1; pp.log2_sao_offset_scale_chroma = 2; },
         kH265Ok, nullptr},
        {"pps palette initializers 129", [](auto &, auto &, auto &pp, auto &) { pp.scc = true; pp.palette_initializers = 129; },
         kH265BadPps, "pps_num_palette_predictor_initializer is 129"},
        {"pps multilayer extension", [](auto &, auto &, auto &pp, auto &) { pp.multilayer_ref_loc_offsets = 0; pp.multilayer_tail_bits = {0}; }, kH265Ok, nullptr},
        {"pps slice header extension warns", [](auto &, auto &, auto &pp, auto &) { pp.slice_header_extension = true; },
         kH265Ok, "slice_segment_header_extension_present_flag is 1"},
    };
    return cases;
}

// Each case gets new sets and a new decoder, so neither a stored set nor an error flag carries
// over to the next. All cases run in one test, with the scope naming the one that failed.
TEST(H265ParamSetsCrafted, RefusalsAndAcceptances)
{
    for (const SetCase &c : SetCases()) {
        SCOPED_TRACE(c.name);
        hw::Vps vps;
        hw::Sps sps;
        hw::Pps pps;
        DecoderHost host;
        // These are starting values that an edit may override, so they are assigned before it is
        // called; a case for PPS id 63 sets its own slot count.
        host.params.iMaxRefNum = 0;
        host.params.iMaxPPSNum = 2;
        c.edit(vps, sps, pps, host.params);
        ASSERT_EQ(host.Create(), kH265Ok);
        // All three sets are fed even when the first is meant to be refused, so the expected code
        // must come through although more units follow it in the same access unit.
        EXPECT_EQ(FeedSets(host, vps, sps, &pps), c.code) << host.AllLogs();
        if (c.log != nullptr) {
            // An accepted set may still log a remark, and that has to be a warning; the text of a
            // refusal has to be an error. The same words at the other level do not count.
            EXPECT_TRUE(host.Logged(c.log, c.code == kH265Ok ? kLogWarning : kLogError)) << host.AllLogs();
        }
        if (c.code == kH265Ok) {
            EXPECT_FALSE(host.Logged("", kLogError)) << host.AllLogs();
        } else {
            EXPECT_EQ(host.Dec()->bErrorFlag, 1);
            // Every refusal reaches the instance's log callback.
            EXPECT_FALSE(host.logs.empty()) << "refused without a line";
        }
    }
}

// Feeds sets whose stored values differ from the coded ones through inference, prediction or
// scaling, and checks the results against numbers worked out by hand.
TEST(H265ParamSetsCrafted, StoredValuesOfCraftedSets)
{
    DecoderHost host;
    ASSERT_EQ(host.Create(), kH265Ok);
    hw::Vps vps;
    vps.max_sub_layers_minus1 = 2;
    // With this flag off the ordering values are coded once, for the highest sub-layer, and the
    // decoder has to fill them in for the lower ones. That is why the checks below look at all
    // three sub-layers.
    vps.sub_layer_ordering_info_present = false;
    vps.num_layer_sets_minus1 = 2;
    vps.timing = true;
    vps.num_units_in_tick = 1001;
    vps.time_scale = 30000;
    vps.max_num_reorder_pics = 2;
    hw::Sps sps;
    sps.max_sub_layers_minus1 = 2;
    sps.sub_layer_ordering_info_present = false;
    sps.max_dec_pic_buffering_minus1 = 4;
    sps.max_num_reorder_pics = 2;
    sps.extension = true;
    sps.range = true;
    // Nine set bits, one for each flag of the SPS range extension, so the sum of the stored flags
    // has to be 9.
    sps.range_flags = 0x1FF;
    hw::StRps first;
    first.s0 = {-1, -3};
    first.used_s0 = {1, 0};
    first.s1 = {2};
    first.used_s1 = {1};
    hw::StRps predicted;  // from the first, shifted by -1
    predicted.inter = true;
    // The shift is (1 - 2 * sign) * (abs_delta_rps_minus1 + 1), so a sign of 1 with a coded 0
    // gives -1.
    predicted.delta_rps_sign = 1;
    predicted.abs_delta_rps_minus1 = 0;
    // Four flags for a reference set of three pictures: the last one stands for that set's own
    // picture, which lies at the shift itself.
    predicted.used_by_curr_pic = {1, 1, 1, 1};
    sps.st_rps = {first, predicted};
    hw::Pps pps;
    pps.range = true;
    pps.transform_skip = true;
    // This size is coded only when transform skip is on, so the flag above has to be set for the
    // value to reach the decoder at all.
    pps.log2_max_transform_skip_block_size_minus2 = 2;
    pps.log2_sao_offset_scale_luma = 1;
    pps.log2_sao_offset_scale_chroma = 2;
    pps.deblocking_control = true;
    pps.beta_offset_div2 = -6;
    pps.tc_offset_div2 = 3;
    ASSERT_EQ(FeedSets(host, vps, sps, &pps), kH265Ok) << host.AllLogs();
    const H265D_DECODER *dec = host.Dec();
    const H265D_VPS *v = dec->apstVPS[0];
    EXPECT_EQ(v->vps_num_units_in_tick, 1001u);
    EXPECT_EQ(v->vps_time_scale, 30000u);
    for (int i = 0; i < 3; ++i) {
        // The coded minus1 value of the VPS is left as the writer's default, which this pins as 5.
        // The SPS below codes 4 and so stays within it with 5 buffers.
        EXPECT_EQ(v->vps_max_dec_pic_buffering[i], 6u) << i;
    }
    const H265D_SPS *s = dec->apstSPS[0];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s->sps_max_dec_pic_buffering[i], 5u) << i;
        EXPECT_EQ(s->sps_max_num_reorder_pics[i], 2u) << i;
    }
    EXPECT_EQ(s->transform_skip_rotation_enabled_flag + s->transform_skip_context_enabled_flag +
                  s->implicit_rdpcm_enabled_flag + s->explicit_rdpcm_enabled_flag +
                  s->extended_precision_processing_flag + s->intra_smoothing_disabled_flag +
                  s->high_precision_offsets_enabled_flag + s->persistent_rice_adaptation_enabled_flag +
                  s->cabac_bypass_alignment_enabled_flag,
              9);
    const H265D_ST_RPS &a = s->st_rps[0];
    // The set holds the two pictures before the current one, at -1 and -3, and one after it at +2.
    // The unused picture at -3 must be kept with its flag at 0 and not dropped.
    EXPECT_EQ(a.NumNegativePics, 2);
    EXPECT_EQ(a.DeltaPocS0[1], -3);
    EXPECT_EQ(a.UsedByCurrPicS0[1], 0);
    EXPECT_EQ(a.DeltaPocS1[0], 2);
    // {-1, -3, +2} shifted by -1, plus the reference itself at -1:
    // negatives -1, -2, -4 nearest first; positive +1.
    const H265D_ST_RPS &b = s->st_rps[1];
    ASSERT_EQ(b.valid, 1);
    ASSERT_EQ(b.NumNegativePics, 3);
    EXPECT_EQ(b.DeltaPocS0[0], -1);
    EXPECT_EQ(b.DeltaPocS0[1], -2);
    EXPECT_EQ(b.DeltaPocS0[2], -4);
    ASSERT_EQ(b.NumPositivePics, 1);
    EXPECT_EQ(b.DeltaPocS1[0], 1);
    const H265D_PPS *p = dec->apstPPS[0];
    EXPECT_EQ(p->log2_max_transform_skip_block_size_minus2, 2u);
    EXPECT_EQ(p->log2_sao_offset_scale_luma, 1u);
    EXPECT_EQ(p->log2_sao_offset_scale_chroma, 2u);
    // Stored as twice the coded div2 values, -6 and 3.
    EXPECT_EQ(p->pps_beta_offset, -12);
    EXPECT_EQ(p->pps_tc_offset, 6);
    // Scaling lists off: every factor is 16 x levelScale.
    for (int m = 0; m < 6; ++m) {
        for (int i = 0; i < 64; ++i) {
            // levelScale is 40 for a QP remainder of 0, and 16 * 40 = 640 at each position of each
            // matrix.
            ASSERT_EQ(p->dequant8x8[m][0][i], 640);
        }
    }
}

// Checks the tile boundaries and the two address maps derived from a PPS against hand-made tables,
// for uniform and explicit spacing, and counts the warnings about small tiles.
TEST(H265ParamSetsCrafted, TileTables)
{
    struct TileCase {
        const char *name;
        // The block sizes are in coded form: the CTB has log2 size minCbMinus3 + 3 + diffCb, so 0
        // and 1 give 16x16 and 0 and 3 give 64x64.
        int width, height, minCbMinus3, diffCb;
        int columns, rows;
        bool uniform;
        // As in the syntax, these hold one entry fewer than there are columns or rows, because the
        // last one takes what remains. They stay empty for uniform spacing.
        std::vector<int64_t> widthsMinus1, heightsMinus1;
        // Boundaries in CTBs, from 0 to the picture's size, so each list has one entry more than
        // there are tiles in that direction.
        std::vector<int> colBd, rowBd;
        std::vector<int> rsToTs;  // empty: not checked
        // Indexed by tile scan address and not by raster address, which is why equal ids stand
        // together: the first case lists 0 four times and then 1 four times. It is read in the
        // loop over rsToTs and must be as long as that list.
        std::vector<int> tileId;
        // The counts fit one warning for each tile column narrower than 256 luma samples and each
        // row lower than 64. Eight columns of 15 CTBs at 16 samples are 240 wide and give 8; three
        // columns of 640 give none.
        int warnings;
    };
    // Uniform boundaries are i * size / count rounded down, so 30 CTBs in 4 columns split at 7, 15
    // and 22. In the explicit case the first tile is 1 CTB wide and 3 high and takes addresses 0
    // to 2; the raster address 1 therefore begins the second tile at 3, and raster address 6,
    // below the first CTB, is 1.
    const TileCase cases[] = {
        {"4x2 ctbs in 2 columns", 64, 32, 0, 1, 2, 1, true, {}, {}, {0, 2, 4}, {0, 2},
         {0, 1, 4, 5, 2, 3, 6, 7}, {0, 0, 0, 0, 1, 1, 1, 1}, 3},
        {"30 ctbs in 4 uniform columns", 480, 32, 0, 1, 4, 1, true, {}, {}, {0, 7, 15, 22, 30}, {0, 2}, {}, {}, 5},
        {"explicit 2x2", 96, 64, 0, 1, 2, 2, false, {0}, {2}, {0, 1, 6}, {0, 3, 4},
         {0, 3, 4, 5, 6, 7, 1, 8, 9, 10, 11, 12, 2, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
         {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 3, 3, 3, 3}, 4},
        {"1920x1080 ctb 64 in 3 columns", 1920, 1080, 0, 3, 3, 1, true, {}, {}, {0, 10, 20, 30}, {0, 17}, {}, {}, 0},
        {"1920x1080 ctb 16 in 8 columns", 1920, 1080, 0, 1, 8, 1, true, {}, {},
         {0, 15, 30, 45, 60, 75, 90, 105, 120}, {0, 68}, {}, {}, 8},
    };
    for (const TileCase &c : cases) {
        SCOPED_TRACE(c.name);
        DecoderHost host;
        // Large enough for the biggest case: 1080 lines round up to 1088, which is 17 CTBs of 64
        // or 68 of 16.
        host.params.iMaxWidth = 1920;
        host.params.iMaxHeight = 1088;
        host.params.iMaxRefNum = 0;
        ASSERT_EQ(host.Create(), kH265Ok);
        hw::Vps vps;
        hw::Sps sps;
        sps.width = c.width;
        sps.height = c.height;
        sps.log2_min_cb_minus3 = c.minCbMinus3;
        sps.log2_diff_max_min_cb = c.diffCb;
        // Keeps the largest transform block no bigger than the CTB and no bigger than 32x32.
        // Counted from 4x4, a CTB of 16 takes a difference of 2, which gives 16x16; a CTB of 64
        // would take 4 and is held at 3, which gives 32x32.
        sps.log2_diff_max_min_tb = c.diffCb + 1 > 3 ? 3 : c.diffCb + 1;
        hw::Pps pps;
        pps.tiles = true;
        pps.tile_columns_minus1 = c.columns - 1;
        pps.tile_rows_minus1 = c.rows - 1;
        pps.uniform_spacing = c.uniform;
        pps.column_width_minus1 = c.widthsMinus1;
        pps.row_height_minus1 = c.heightsMinus1;
        // An assertion, because the tables read below mean nothing if a set was refused.
        ASSERT_EQ(FeedSets(host, vps, sps, &pps), kH265Ok) << host.AllLogs();
        const H265D_PPS *p = host.Dec()->apstPPS[0];
        for (size_t i = 0; i < c.colBd.size(); ++i) {
            EXPECT_EQ(p->colBd[i], c.colBd[i]) << i;
        }
        for (size_t i = 0; i < c.rowBd.size(); ++i) {
            EXPECT_EQ(p->rowBd[i], c.rowBd[i]) << i;
        }
        // With an empty expected list this loop does nothing, and the map of that case is covered
        // by the permutation check alone.
        for (size_t i = 0; i < c.rsToTs.size(); ++i) {
            EXPECT_EQ(p->CtbAddrRsToTs[i], c.rsToTs[i]) << i;
            // The two maps must be inverses of each other, so going to tile scan and back has to
            // end at the same raster address.
            EXPECT_EQ(p->CtbAddrTsToRs[c.rsToTs[i]], static_cast<int>(i)) << i;
            EXPECT_EQ(p->TileId[i], c.tileId[i]) << i;
        }
        const H265D_SPS *s = host.Dec()->apstSPS[0];
        // Counts how often each tile scan address is hit. This runs for every case, including the
        // large pictures without a written-out table.
        std::vector<int> seen(static_cast<size_t>(s->PicWidthInCtbsY * s->PicHeightInCtbsY), 0);
        for (size_t rs = 0; rs < seen.size(); ++rs) {
            const int ts = p->CtbAddrRsToTs[rs];
            // The range is asserted before the value is used as an index, so a bad map ends the
            // test and does not write outside the vector.
            ASSERT_GE(ts, 0);
            ASSERT_LT(ts, static_cast<int>(seen.size()));
            seen[static_cast<size_t>(ts)]++;
        }
        // As many entries equal to 1 as there are CTBs means that no address is missing and none
        // is used twice.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(seen.size()));  // a permutation
        int warnings = 0;
        for (const auto &line : host.logs) {
            // Matches the part of the text that column and row warnings share, so one count takes
            // in both; other warnings are left out of it.
            warnings += line.level == kLogWarning && line.text.find("of tile is") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(warnings, c.warnings) << host.AllLogs();
    }
}

}  // namespace
