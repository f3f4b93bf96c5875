// A small H.265 stream writer for crafted units: VPS, SPS, PPS, SEI, access
// unit delimiters, end of sequence and slice segment headers with any field
// values (no picture data). Every unit comes out as an Annex B unit with a
// four-byte start code, emulation prevention inserted and the stop bit
// appended. Values are written as given, so out-of-range ones can be made.
#ifndef DODADA_TOOLS_HEVC_WRITER_H
#define DODADA_TOOLS_HEVC_WRITER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace dodada_hevc {

using Unit = std::vector<uint8_t>;

struct NalHeader {
    int type = 1;
    int layer_id = 0;
    int temporal_id = 0;  // written as temporal_id + 1
    bool forbidden = false;
};

struct Hrd {
    int elemental_duration_in_tc_minus1 = 0;
    int cpb_cnt_minus1 = 0;
    // Per CPB entry: bit_rate_value_minus1, cpb_size_value_minus1.
    std::vector<std::pair<uint32_t, uint32_t>> entries{{1000, 2000}};
};

struct Vps {
    NalHeader nal{32, 0, 0};
    int vps_id = 0;
    int max_layers_minus1 = 0;
    int max_sub_layers_minus1 = 0;
    int temporal_id_nesting = 1;
    bool sub_layer_ordering_info_present = true;
    int64_t max_dec_pic_buffering_minus1 = 5;
    int64_t max_num_reorder_pics = 0;
    int64_t max_latency_increase_plus1 = 0;
    int max_layer_id = 0;
    int64_t num_layer_sets_minus1 = 0;
    bool timing = false;
    uint32_t num_units_in_tick = 1001;
    uint32_t time_scale = 30000;
    bool poc_proportional = false;
    uint32_t num_ticks_poc_diff_one_minus1 = 0;
    std::vector<Hrd> hrd;  // vps_num_hrd_parameters entries
    int cprms_present_first = 1;
    bool extension = false;
};

// st_ref_pic_set(): explicit (DeltaPocS0 negative and falling, DeltaPocS1
// positive and rising) or predicted from an earlier set.
struct StRps {
    bool inter = false;
    int64_t delta_idx_minus1 = 0;  // slice's own set only
    int delta_rps_sign = 0;
    int64_t abs_delta_rps_minus1 = 0;
    std::vector<int> used_by_curr_pic;  // NumDeltaPocs + 1 entries
    std::vector<int> use_delta;         // 1 when absent for used entries
    std::vector<int> s0;                // DeltaPocS0, e.g. {-1, -2}
    std::vector<int> used_s0;
    std::vector<int> s1;
    std::vector<int> used_s1;
    // Written counts when not empty (to write out-of-range counts).
    int64_t num_negative_override = -1;
    int64_t num_positive_override = -1;
};

struct Sps {
    NalHeader nal{33, 0, 0};
    int vps_id = 0;
    int max_sub_layers_minus1 = 0;
    int temporal_id_nesting = 1;
    int64_t sps_id = 0;
    int64_t chroma_format_idc = 1;
    int64_t width = 176;
    int64_t height = 144;
    bool conformance_window = false;
    int64_t conf_left = 0, conf_right = 0, conf_top = 0, conf_bottom = 0;
    int64_t bit_depth_luma_minus8 = 0;
    int64_t bit_depth_chroma_minus8 = 0;
    int64_t log2_max_poc_lsb_minus4 = 4;
    bool sub_layer_ordering_info_present = true;
    int64_t max_dec_pic_buffering_minus1 = 5;
    int64_t max_num_reorder_pics = 0;
    int64_t max_latency_increase_plus1 = 0;
    int64_t log2_min_cb_minus3 = 0;
    int64_t log2_diff_max_min_cb = 3;  // 64x64 CTBs with 8x8 minimum
    int64_t log2_min_tb_minus2 = 0;
    int64_t log2_diff_max_min_tb = 3;
    int64_t depth_inter = 1;
    int64_t depth_intra = 1;
    bool scaling_list_enabled = false;
    bool scaling_list_data = false;  // writes explicit lists with deltas
    bool amp = true;
    bool sao = false;
    bool pcm = false;
    int pcm_bit_depth_luma_minus1 = 7;
    int pcm_bit_depth_chroma_minus1 = 7;
    int64_t pcm_log2_min_minus3 = 0;
    int64_t pcm_log2_diff = 1;
    bool pcm_loop_filter_disabled = false;
    std::vector<StRps> st_rps;
    bool long_term_present = false;
    std::vector<std::pair<int, int>> lt_sps;  // lt_ref_pic_poc_lsb_sps, used_by_curr_pic_lt_sps_flag
    bool temporal_mvp = false;
    bool strong_intra_smoothing = false;
    bool vui = false;
    bool vui_timing = false;
    uint32_t vui_num_units_in_tick = 1001;
    uint32_t vui_time_scale = 30000;
    int64_t min_spatial_segmentation_idc = -1;  // bitstream restriction when >= 0
    bool extension = false;
    bool scc = false;  // with the extension: current-picture referencing (see curr_pic_ref), no palette
    bool curr_pic_ref = true;  // sps_curr_pic_ref_enabled_flag with scc
    // With the extension: the range extension's nine flags, the first one
    // (transform_skip_rotation_enabled_flag) in bit 8.
    bool range = false;
    uint32_t range_flags = 0;
    // With scc: palette mode and its sizes; predictor initialisers (one list
    // per component) when not empty.
    bool palette = false;
    int64_t palette_max_size = 32;
    int64_t delta_palette_max_predictor_size = 32;
    std::vector<std::vector<int>> palette_initializers;
};

struct Pps {
    NalHeader nal{34, 0, 0};
    int64_t pps_id = 0;
    int64_t sps_id = 0;
    bool dependent_slice_segments = false;
    bool output_flag_present = false;
    int num_extra_slice_header_bits = 0;
    bool cabac_init_present = false;
    int64_t num_ref_idx_l0_default_minus1 = 0;
    int64_t num_ref_idx_l1_default_minus1 = 0;
    int64_t init_qp_minus26 = 0;
    bool transform_skip = false;
    bool cu_qp_delta = false;
    int64_t diff_cu_qp_delta_depth = 0;
    int64_t cb_qp_offset = 0;
    int64_t cr_qp_offset = 0;
    bool slice_chroma_qp_offsets_present = false;
    bool weighted_pred = false;
    bool weighted_bipred = false;
    bool tiles = false;
    bool wpp = false;
    int64_t tile_columns_minus1 = 0;
    int64_t tile_rows_minus1 = 0;
    bool uniform_spacing = true;
    std::vector<int64_t> column_width_minus1;
    std::vector<int64_t> row_height_minus1;
    bool loop_filter_across_tiles = true;
    bool loop_filter_across_slices = false;
    bool deblocking_control = false;
    bool deblocking_override_enabled = false;
    bool deblocking_disabled = false;
    int64_t beta_offset_div2 = 0;
    int64_t tc_offset_div2 = 0;
    bool scaling_list_data = false;
    bool lists_modification = false;
    int64_t log2_parallel_merge_level_minus2 = 0;
    bool slice_header_extension = false;
    // With a value: the multilayer extension claiming that many reference
    // location offsets, then only the given bits.
    int64_t multilayer_ref_loc_offsets = -1;
    std::vector<int> multilayer_tail_bits;
    // The range extension (with chroma QP offset lists of the given offsets
    // when not empty).
    bool range = false;
    int64_t log2_max_transform_skip_block_size_minus2 = 0;
    bool cross_component_prediction = false;
    std::vector<std::pair<int, int>> chroma_qp_offset_list;
    int64_t log2_sao_offset_scale_luma = 0;
    int64_t log2_sao_offset_scale_chroma = 0;
    // The screen-content extension: current-picture referencing and palette
    // predictor initialisers (three components, count entries each).
    bool scc = false;
    bool curr_pic_ref = true;  // pps_curr_pic_ref_enabled_flag with scc
    int64_t palette_initializers = 0;  // entry i of component c is (3 i + c) & 255
    bool transquant_bypass = false;    // transquant_bypass_enabled_flag
};

using PaletteEntry = std::array<int, 3>;  // Y, Cb, Cr

// A palette coding unit as the writer is to code it (Slice::palette_cus).
struct PaletteCu {
    std::vector<int> reuse;             // predictor entries reused, ascending
    std::vector<PaletteEntry> entries;  // new entries
    bool escape = false;                // palette_escape_val_present_flag (1 anyway for an empty palette)
    bool transpose = false;             // palette_transpose_flag
    // The index of every sample of the CU in raster order (y * size + x);
    // the palette size stands for an escape sample.
    std::vector<int> indices;
    // Escape values by raster position (chroma ones are coded only at
    // even positions).
    std::vector<PaletteEntry> escapes;
    int qp_delta = 0;  // CuQpDeltaVal when this CU codes it (out-of-range values are written)
    int64_t num_signalled_override = -1;  // written as num_signalled_palette_entries when >= 0
    // How runs are chosen: copy-above runs wherever the row above matches
    // (true), or index runs only.
    bool copy_above = true;
};

// What a palette CU was coded as: the current palette (reused predictor
// entries resolved), the indices and escapes as given, whether escapes are
// taken as they are (transquant bypass) and the Qp'Y, Qp'Cb, Qp'Cr that
// dequantise them otherwise.
struct PaletteTrace {
    int x0 = 0;
    int y0 = 0;
    int size = 0;
    std::vector<PaletteEntry> palette;
    bool escape = false;
    bool transpose = false;
    bool bypass = false;
    std::vector<int> indices;
    std::vector<PaletteEntry> escapes;
    int qp[3] = {0, 0, 0};
    int runs = 0;          // runs coded
    int copy_runs = 0;     // of them copy-above runs
};

// Chooses a palette CU from its place and size and the current palette
// predictor; it must give the same CU for the same arguments (the CUs of
// earlier segments of a slice are chosen again for the states they leave).
using PaletteChooser = std::function<PaletteCu(int x0, int y0, int size, const std::vector<PaletteEntry> &predictor)>;

struct LongTerm {
    int64_t lt_idx_sps = 0;  // for the first num_long_term_sps entries
    int poc_lsb = 0;         // for the others
    int used = 1;
    bool msb_present = false;
    int64_t msb_cycle = 0;
};

struct Weight {
    int luma_flag = 0;
    int64_t delta_luma_weight = 0;
    int64_t luma_offset = 0;
    int chroma_flag = 0;
    int64_t delta_chroma_weight[2] = {0, 0};
    int64_t delta_chroma_offset[2] = {0, 0};
};

struct Slice {
    NalHeader nal{1, 0, 0};
    bool first_slice = true;
    bool no_output_of_prior_pics = false;
    int64_t pps_id = 0;
    bool dependent = false;
    int64_t address = 0;
    int64_t slice_type = 1;  // 0 B, 1 P, 2 I
    bool pic_output_flag = true;
    int poc_lsb = 0;
    bool st_rps_sps_flag = false;
    int st_rps_idx = 0;
    StRps st_rps;  // the slice's own set
    int64_t num_long_term_sps = 0;
    std::vector<LongTerm> lt;  // num_long_term_sps + num_long_term_pics entries
    bool temporal_mvp = true;
    bool sao_luma = false;
    bool sao_chroma = false;
    // SAO of every CTB of the slice, for each enabled component: type 0 off,
    // 1 band offset, 2 edge offset; offsets as absolute values 0..7 (band
    // offsets alternate in sign, edge offsets take their category's sign);
    // an edge class below 0 takes the CTB's raster address modulo 4.
    int sao_type = 0;
    int sao_band_position = 0;
    int sao_eo_class = 0;
    int sao_offsets[4] = {0, 0, 0, 0};
    bool override_num_ref = false;
    int64_t num_ref_idx_l0_minus1 = 0;
    int64_t num_ref_idx_l1_minus1 = 0;
    bool mod_l0 = false;
    std::vector<int> list_entry_l0;
    bool mod_l1 = false;
    std::vector<int> list_entry_l1;
    int64_t collocated_ref_idx = 0;
    int64_t luma_log2_weight_denom = 0;
    int64_t delta_chroma_log2_weight_denom = 0;
    std::vector<Weight> weights_l0;  // one per active entry
    std::vector<Weight> weights_l1;
    int64_t five_minus_max_num_merge_cand = 0;
    int64_t slice_qp_delta = 0;
    bool deblocking_override = false;  // written when the PPS allows overriding
    bool deblocking_disabled = false;
    int64_t beta_offset_div2 = 0;
    int64_t tc_offset_div2 = 0;
    bool loop_filter_across_slices = true;  // written when the PPS allows it
    int64_t num_entry_point_offsets = 0;  // written with offsets of 1 unless entry_points
    int64_t offset_len_minus1 = 7;
    bool entry_points = false;  // with slice data: the true substream offsets
    int64_t extension_length = 0;
    // Slice data after the header: ctu_count CTUs from the segment's address
    // (-1: to the end of the picture), each an intra CU of the CTB size (the
    // quadtree split only where the picture edge forces it) predicted from
    // the first most probable mode and chroma mode 4, with no residual;
    // inter slices code their CUs as intra too. A picture of such slices
    // decodes to prediction from 128 alone (a grey picture). Without
    // data: the header alone.
    bool data = true;
    int64_t ctu_count = -1;
    // With the SPS's PCM on: CTBs split down to the largest PCM size and
    // every CU of a PCM size coded as PCM, its samples a pattern of the
    // position, the component and poc_lsb (see PcmSample); CUs below the
    // PCM sizes (at picture edges) stay intra CUs predicted from them.
    bool pcm_cus = false;
    // In P and B slices: every CU skipped with merge_idx 0 (the CTB size,
    // split only at picture edges; PCM is not used). Without temporal
    // candidates the first CU takes the zero candidate (zero motion from
    // reference index 0 of its lists) and every other CU the same motion
    // from its neighbours.
    bool skip_cus = false;
    // With the SPS's palette mode on: every CU (the quadtree split down to
    // palette_cu_log2, 3..5, and at picture edges) in palette mode as
    // palette_cu chooses; each CU of the segment is appended to
    // *palette_trace when set. The palette predictor is initialised and
    // synchronised as the context states are (slice, tile and wavefront
    // row starts). With the PPS's cu_qp_delta (diff_cu_qp_delta_depth 0) the
    // first CU with escapes in each CTB codes its qp_delta.
    bool palette_cus = false;
    int palette_cu_log2 = 4;
    PaletteChooser palette_cu;
    std::vector<PaletteTrace> *palette_trace = nullptr;
    bool transquant_bypass_cus = false;  // cu_transquant_bypass_flag of every CU when the PPS enables it
    int64_t slice_address = 0;  // of the slice's independent segment, for a dependent one
    int cabac_init_flag = 0;  // the initType choice (written when the PPS allows it)
};

Unit WriteVps(const Vps &vps);
Unit WriteSps(const Sps &sps);
Unit WritePps(const Pps &pps, const Sps &sps);
// The slice segment header for the given parameter sets, then byte alignment.
Unit WriteSlice(const Slice &slice, const Sps &sps, const Pps &pps);
// One SEI message of the payload type (payload bytes as given).
Unit WriteSei(int payloadType, const std::vector<uint8_t> &payload, int nalType = 39);
Unit WriteAud(int picType = 0);
Unit WriteEos();
// Any NAL type with the given RBSP bytes.
Unit WriteRaw(const NalHeader &nal, const std::vector<uint8_t> &rbsp);

Unit Concat(const std::vector<Unit> &units);

}  // namespace dodada_hevc

#endif
