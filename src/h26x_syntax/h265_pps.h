// pic_parameter_set_rbsp() of H.265 after pps_seq_parameter_set_id: the
// slice controls, tiles, deblocking, the scaling-list flag, the merge level
// and the range, multilayer and screen-content extensions with the palette
// predictor, one reading over any bit reader into the shared record
// (h265_param_sets.h). The H.265 decoder and the RTP stack's reference
// parser both read it here; each looks up its own SPS first, and the refusals
// and log lines that only one of them has come through its side (below).
//
// The reader is any type with
//   uint32_t Flag()              one bit
//   uint32_t U(int32_t n)        n (1..32) bits; whatever the reader gives past the end
//   uint32_t Ue()                ue(v), the reader's own failure value when unreadable
//   int32_t Se()                 se(v), likewise
//   void Skip(int32_t n)         n (1..32) bits passed over
//   bool InData()                whether a loop over a coded count may go on
//   void SkipExtensionData()     passes over pps_extension_data_flag to the end
//
// The side is any type with
//   void Error(const char *format, ...)     a refusal's log line
//   void Warning(const char *format, ...)   a warning's log line
//   bool TileGrid(uint32_t columns, uint32_t rows)   its own bound on the grid (logs its refusal)
//   int32_t *ColumnWidths(), *RowHeights()           where the tile sizes go, in CTBs
//   void SingleTile()            the tile tables of a set without tiles
//   void TilesRead()             after the tile syntax (and the single-tile default)
//   void TileSizeOverrun(bool columns, int32_t index, int64_t last, int32_t ctbSize)
//                                logs that the explicit sizes leave nothing for the last
//   bool ScalingList(bool present)          reads scaling_list_data() when present
//   bool ChromaQpOffsetLists(int32_t flag)  its view of chroma_qp_offset_list_enabled_flag
#ifndef DODADA_H26X_SYNTAX_H265_PPS_H
#define DODADA_H26X_SYNTAX_H265_PPS_H

#include <cstdint>
#include <limits>

#include "h26x_syntax/h265_param_sets.h"
#include "h26x_syntax/h265_ps_reader.h"

namespace dodada::h26x {

struct H265PpsForm {
    // Keep every value of the extensions (the last reference-location entry,
    // the colour-transform offsets, the palette predictor and its depths,
    // pps_extension_4bits); otherwise only the flags and counts the user
    // acts on are kept and the rest is read or passed over as the user's
    // own code did.
    bool keepExtensionFields;
    // Read num_tile_rows_minus1 before bounding num_tile_columns_minus1.
    bool readRowsBeforeColumnCheck;
    // A tile count minus 1 at or above this is refused with the count's own
    // line, as one at or above the picture's CTBs.
    uint32_t tileCountLimit;
    // Stop reading explicit tile sizes at the first that leaves nothing for
    // the rest; otherwise every size is read (each bounded by the picture).
    bool tileSizesStopWhenFull;
    // uniform_spacing_flag of a set without tiles (1, or left as it was).
    bool uniformSpacingByDefault;
    // The logged value of a refused beta/tc offset times 2 saturates (else
    // it wraps).
    bool saturateLoggedOffsets;
    // An unreadable log2_parallel_merge_level_minus2 is logged as -1 (else
    // as the value read plus 2).
    bool unreadableMergeLevelAsMinus1;
    // Reference-location entries read at most.
    uint32_t maxRefLocOffsets;
};

namespace h265pps_detail {

// Tile column widths or row heights; false when nothing is left for the
// last one.
template <class Reader, class Side>
bool ReadTileSizes(Reader &reader, Side &side, const H265PpsForm &form, bool uniform, int32_t count, int32_t total,
                   int32_t *sizes, bool columns, int32_t ctbSize)
{
    if (uniform) {
        for (int32_t i = 0; i < count; ++i) {
            sizes[i] = ((i + 1) * total) / count - (i * total) / count;
        }
        return true;
    }
    int64_t used = 0;
    for (int32_t i = 0; i < count - 1; ++i) {
        const uint32_t minus1 = reader.Ue();
        if (form.tileSizesStopWhenFull && int64_t{minus1} + 1 >= total - used) {
            used = total;
            break;
        }
        sizes[i] = minus1 >= static_cast<uint32_t>(total) ? total : static_cast<int32_t>(minus1 + 1);
        used += sizes[i];
    }
    const int64_t last = total - used;
    if (last <= 0) {
        side.TileSizeOverrun(columns, count - 1, last, ctbSize);
        return false;
    }
    sizes[count - 1] = static_cast<int32_t>(last);
    return true;
}

template <class Reader, class Side>
bool ReadTiles(Reader &reader, Side &side, const H265PpsForm &form, H265Pps &pps, const H265Sps &sps)
{
    const auto widthCtbs = static_cast<uint32_t>(sps.PicWidthInCtbsY);
    const auto heightCtbs = static_cast<uint32_t>(sps.PicHeightInCtbsY);
    const auto columnsBad = [&](uint32_t minus1) {
        if (minus1 >= widthCtbs || minus1 >= form.tileCountLimit) {
            side.Error("IVL265D_Decode : the value of num_tile_columns is %d,it should not be bigger than "
                       "iPicWidthInCtbsY!\n",
                       static_cast<int32_t>(minus1 + 1));
            return true;
        }
        return false;
    };
    const uint32_t columnsMinus1 = reader.Ue();
    if (!form.readRowsBeforeColumnCheck && columnsBad(columnsMinus1)) {
        return false;
    }
    const uint32_t rowsMinus1 = reader.Ue();
    if (form.readRowsBeforeColumnCheck && columnsBad(columnsMinus1)) {
        return false;
    }
    if (rowsMinus1 >= heightCtbs || rowsMinus1 >= form.tileCountLimit) {
        side.Error("IVL265D_Decode : the value of num_tile_rows is %d,it should not be bigger than "
                   "iPicHeightInCtbsY!\n",
                   static_cast<int32_t>(rowsMinus1 + 1));
        return false;
    }
    if (!side.TileGrid(columnsMinus1 + 1, rowsMinus1 + 1)) {
        return false;
    }
    if (columnsMinus1 == 0 && rowsMinus1 == 0) {
        side.Error("IVL265D_Decode : num_tile_columns and num_tile_rows should not be both equal to 1!\n");
        return false;
    }
    pps.num_tile_columns = static_cast<int32_t>(columnsMinus1 + 1);
    pps.num_tile_rows = static_cast<int32_t>(rowsMinus1 + 1);
    pps.uniform_spacing_flag = static_cast<int32_t>(reader.Flag());
    const bool uniform = pps.uniform_spacing_flag != 0;
    const int32_t ctbSize = 1 << sps.CtbLog2SizeY;
    int32_t *widths = side.ColumnWidths();
    int32_t *heights = side.RowHeights();
    if (!ReadTileSizes(reader, side, form, uniform, pps.num_tile_columns, sps.PicWidthInCtbsY, widths, true,
                       ctbSize) ||
        !ReadTileSizes(reader, side, form, uniform, pps.num_tile_rows, sps.PicHeightInCtbsY, heights, false,
                       ctbSize)) {
        return false;
    }
    for (int32_t i = 0; i < pps.num_tile_columns; ++i) {
        if (widths[i] * ctbSize < 256) {
            side.Warning("IVL265D_Decode : column_width[%d] of tile is %d, it should be bigger than 256!\n", i,
                         widths[i] * ctbSize);
        }
    }
    for (int32_t i = 0; i < pps.num_tile_rows; ++i) {
        if (heights[i] * ctbSize < 64) {
            side.Warning("IVL265D_Decode : row_height[%d] of tile is %d, it should be bigger than 64!\n", i,
                         heights[i] * ctbSize);
        }
    }
    pps.loop_filter_across_tiles_enabled_flag = static_cast<int32_t>(reader.Flag());
    return true;
}

// A coded _div2 offset in -6..6, kept doubled.
template <class Reader, class Side>
bool ReadDoubledOffset(Reader &reader, Side &side, const H265PpsForm &form, int32_t &out, const char *text)
{
    const int32_t value = reader.Se();
    if (value < -6 || value > 6) {
        side.Error(text, H265_DoubledOffset(value, form.saturateLoggedOffsets));
        return false;
    }
    out = value * 2;
    return true;
}

template <class Reader>
void ReadMultilayerExtension(Reader &reader, const H265PpsForm &form, H265Pps &pps)
{
    const bool keep = form.keepExtensionFields;
    pps.poc_reset_info_present_flag = static_cast<int32_t>(reader.Flag());
    const auto infer = static_cast<int32_t>(reader.Flag());
    if (keep) {
        pps.pps_infer_scaling_list_flag = infer;
    }
    if (infer != 0) {
        if (keep) {
            pps.pps_scaling_list_ref_layer_id = static_cast<int32_t>(reader.U(6));
        } else {
            reader.Skip(6);
        }
    }
    const uint32_t offsets = reader.Ue();
    if (keep) {
        pps.num_ref_loc_offsets = offsets;
    }
    // A count beyond the entries read only reads until the data runs out.
    for (uint32_t i = 0; i < offsets && i < form.maxRefLocOffsets && reader.InData(); ++i) {
        if (keep) {
            pps.ref_loc_offset_layer_id = static_cast<int32_t>(reader.U(6));
        } else {
            reader.Skip(6);
        }
        int32_t *presentFlags[3] = {&pps.scaled_ref_layer_offset_present_flag, &pps.ref_region_offset_present_flag,
                                    &pps.resample_phase_set_present_flag};
        for (int32_t group = 0; group < 3; ++group) {
            const auto present = static_cast<int32_t>(reader.Flag());
            if (keep) {
                *presentFlags[group] = present;
            }
            if (present == 0) {
                continue;
            }
            for (int32_t k = 0; k < 4; ++k) {
                if (group == 2) {
                    const uint32_t phase = reader.Ue();
                    if (keep) {
                        pps.resample_phases[k] = phase;
                    }
                    continue;
                }
                const int32_t offset = reader.Se();
                if (keep) {
                    (group == 0 ? pps.scaled_ref_layer_offsets : pps.ref_region_offsets)[k] = offset;
                }
            }
        }
    }
    pps.colour_mapping_enabled_flag = static_cast<int32_t>(reader.Flag());
}

template <class Reader, class Side>
bool ReadSccExtension(Reader &reader, Side &side, const H265PpsForm &form, H265Pps &pps)
{
    const bool keep = form.keepExtensionFields;
    pps.pps_curr_pic_ref_enabled_flag = static_cast<int32_t>(reader.Flag());
    pps.residual_adaptive_colour_transform_enabled_flag = static_cast<int32_t>(reader.Flag());
    if (pps.residual_adaptive_colour_transform_enabled_flag != 0) {
        pps.pps_slice_act_qp_offsets_present_flag = static_cast<int32_t>(reader.Flag());
        int32_t *offsets[3] = {&pps.pps_act_y_qp_offset_plus5, &pps.pps_act_cb_qp_offset_plus5,
                               &pps.pps_act_cr_qp_offset_plus3};
        for (int32_t *offset : offsets) {
            const int32_t value = reader.Se();
            if (keep) {
                *offset = value;
            }
        }
    }
    const auto present = static_cast<int32_t>(reader.Flag());
    if (keep) {
        pps.pps_palette_predictor_initializers_present_flag = present;
    }
    if (present == 0) {
        return true;
    }
    const uint32_t count = reader.Ue();
    pps.pps_num_palette_predictor_initializers = count;
    if (count > static_cast<uint32_t>(kH265PaletteEntries)) {
        side.Error("IVL265D_Decode : the value of pps_num_palette_predictor_initializer is %d,it should not be "
                   "bigger than PaletteMaxPredictorSize 128!\n",
                   static_cast<int32_t>(count));
        return false;
    }
    if (count == 0) {
        return true;
    }
    const auto monochrome = static_cast<int32_t>(reader.Flag());
    const uint32_t lumaDepth = reader.Ue();
    if (keep) {
        pps.monochrome_palette_flag = monochrome;
        pps.luma_bit_depth_entry_minus8 = lumaDepth;
    }
    if (monochrome == 0) {
        const uint32_t chromaDepth = reader.Ue();
        if (keep) {
            pps.chroma_bit_depth_entry_minus8 = chromaDepth;
        }
    }
    const int32_t components = monochrome != 0 ? 1 : 3;
    for (int32_t c = 0; c < components; ++c) {
        for (uint32_t i = 0; i < count; ++i) {
            if (keep) {
                pps.palette_predictor_initializers[c][i] = static_cast<uint8_t>(reader.U(8));
            } else {
                reader.Skip(8);
            }
        }
    }
    return true;
}

template <class Reader, class Side>
bool ReadExtensions(Reader &reader, Side &side, const H265PpsForm &form, H265Pps &pps)
{
    pps.pps_extension_present_flag = static_cast<int32_t>(reader.Flag());
    pps.log2_max_transform_skip_block_size_minus2 = 0;
    if (pps.pps_extension_present_flag == 0) {
        pps.pps_range_extension_flag = 0;
        pps.pps_multilayer_extension_flag = 0;
        pps.pps_3d_extension_flag = 0;
        pps.pps_scc_extension_flag = 0;
        pps.pps_extension_4bits = 0;
        pps.poc_reset_info_present_flag = 0;
        pps.pps_infer_scaling_list_flag = 0;
        pps.colour_mapping_enabled_flag = 0;
        return true;
    }
    pps.pps_range_extension_flag = static_cast<int32_t>(reader.Flag());
    pps.pps_multilayer_extension_flag = static_cast<int32_t>(reader.Flag());
    pps.pps_3d_extension_flag = static_cast<int32_t>(reader.Flag());
    pps.pps_scc_extension_flag = static_cast<int32_t>(reader.Flag());
    const auto fourBits = static_cast<int32_t>(reader.U(4));
    if (form.keepExtensionFields) {
        pps.pps_extension_4bits = fourBits;
    }
    if (pps.pps_range_extension_flag != 0) {
        if (pps.transform_skip_enabled_flag != 0) {
            pps.log2_max_transform_skip_block_size_minus2 = reader.Ue();
        }
        pps.cross_component_prediction_enabled_flag = static_cast<int32_t>(reader.Flag());
        pps.chroma_qp_offset_list_enabled_flag = static_cast<int32_t>(reader.Flag());
        if (!side.ChromaQpOffsetLists(pps.chroma_qp_offset_list_enabled_flag)) {
            return false;
        }
        pps.log2_sao_offset_scale_luma = reader.Ue();
        pps.log2_sao_offset_scale_chroma = reader.Ue();
    }
    if (pps.pps_multilayer_extension_flag != 0) {
        ReadMultilayerExtension(reader, form, pps);
    }
    if (pps.pps_scc_extension_flag != 0 && !ReadSccExtension(reader, side, form, pps)) {
        return false;
    }
    if (fourBits != 0) {
        reader.SkipExtensionData();
    }
    return true;
}

}  // namespace h265pps_detail

// The picture parameter set after pps_seq_parameter_set_id, against the
// SPS it names; false on a refusal (logged through the side). Fields of
// parts not present are set to their defaults, except those the form says
// the user does not keep.
template <class Reader, class Side>
bool H265_ReadPps(Reader &reader, Side &side, const H265PpsForm &form, H265Pps &pps, const H265Sps &sps)
{
    using namespace h265pps_detail;
    pps.dependent_slice_segments_enabled_flag = static_cast<int32_t>(reader.Flag());
    pps.output_flag_present_flag = static_cast<int32_t>(reader.Flag());
    pps.num_extra_slice_header_bits = static_cast<int32_t>(reader.U(3));
    pps.sign_data_hiding_enabled_flag = static_cast<int32_t>(reader.Flag());
    pps.cabac_init_present_flag = static_cast<int32_t>(reader.Flag());
    const uint32_t l0 = reader.Ue();
    if (l0 >= 15) {
        side.Error("IVL265D_Decode : the value of num_ref_idx_l0_default_active_minus1 is %d, it should be less than "
                   "15!\n",
                   static_cast<int32_t>(l0));
        return false;
    }
    const uint32_t l1 = reader.Ue();
    if (l1 >= 15) {
        side.Error("IVL265D_Decode : the value of num_ref_idx_l1_default_active_minus1 is %d, it should be less than "
                   "15!\n",
                   static_cast<int32_t>(l1));
        return false;
    }
    pps.num_ref_idx_l0_default_active_minus1 = static_cast<int32_t>(l0);
    pps.num_ref_idx_l1_default_active_minus1 = static_cast<int32_t>(l1);
    const int32_t initQp = reader.Se();
    if (initQp < -26 || initQp > 25) {
        side.Error("IVL265D_Decode : the value of init_qp_minus26 is %d, it should be in the range of -26 to 25!\n",
                   initQp);
        return false;
    }
    pps.init_qp_minus26 = initQp;
    pps.constrained_intra_pred_flag = static_cast<int32_t>(reader.Flag());
    pps.transform_skip_enabled_flag = static_cast<int32_t>(reader.Flag());
    pps.cu_qp_delta_enabled_flag = static_cast<int32_t>(reader.Flag());
    pps.diff_cu_qp_delta_depth = 0;
    if (pps.cu_qp_delta_enabled_flag != 0) {
        const uint32_t depth = reader.Ue();
        if (depth > static_cast<uint32_t>(sps.log2_diff_max_min_luma_coding_block_size)) {
            side.Error("IVL265D_Decode : the value of diff_cu_qp_delta_depth is %d, it should be in the range of 0 to "
                       "%d!\n",
                       static_cast<int32_t>(depth), sps.log2_diff_max_min_luma_coding_block_size);
            return false;
        }
        pps.diff_cu_qp_delta_depth = static_cast<int32_t>(depth);
    }
    const int32_t cb = reader.Se();
    if (cb < -12 || cb > 12) {
        side.Error("IVL265D_Decode : the value of pps_cb_qp_offset is %d, it should be in the range of -12 to 12!\n",
                   cb);
        return false;
    }
    const int32_t cr = reader.Se();
    if (cr < -12 || cr > 12) {
        side.Error("IVL265D_Decode : the value of pps_cr_qp_offset is %d, it should be in the range of -12 to 12!\n",
                   cr);
        return false;
    }
    pps.pps_cb_qp_offset = cb;
    pps.pps_cr_qp_offset = cr;
    pps.pps_slice_chroma_qp_offsets_present_flag = static_cast<int32_t>(reader.Flag());
    pps.weighted_pred_flag = static_cast<int32_t>(reader.Flag());
    pps.weighted_bipred_flag = static_cast<int32_t>(reader.Flag());
    pps.transquant_bypass_enabled_flag = static_cast<int32_t>(reader.Flag());
    pps.tiles_enabled_flag = static_cast<int32_t>(reader.Flag());
    pps.entropy_coding_sync_enabled_flag = static_cast<int32_t>(reader.Flag());
    if (pps.tiles_enabled_flag != 0 && pps.entropy_coding_sync_enabled_flag != 0) {
        side.Error("IVL265D_Decode : tile and wpp can not be both open!\n");
        return false;
    }
    pps.num_tile_columns = 1;
    pps.num_tile_rows = 1;
    if (form.uniformSpacingByDefault) {
        pps.uniform_spacing_flag = 1;
    }
    pps.loop_filter_across_tiles_enabled_flag = 1;
    side.SingleTile();
    if (pps.tiles_enabled_flag != 0 && !ReadTiles(reader, side, form, pps, sps)) {
        return false;
    }
    side.TilesRead();
    pps.pps_loop_filter_across_slices_enabled_flag = static_cast<int32_t>(reader.Flag());
    pps.deblocking_filter_override_enabled_flag = 0;
    pps.pps_deblocking_filter_disabled_flag = 0;
    pps.pps_beta_offset = 0;
    pps.pps_tc_offset = 0;
    pps.deblocking_filter_control_present_flag = static_cast<int32_t>(reader.Flag());
    if (pps.deblocking_filter_control_present_flag != 0) {
        pps.deblocking_filter_override_enabled_flag = static_cast<int32_t>(reader.Flag());
        pps.pps_deblocking_filter_disabled_flag = static_cast<int32_t>(reader.Flag());
        if (pps.pps_deblocking_filter_disabled_flag == 0 &&
            (!ReadDoubledOffset(reader, side, form, pps.pps_beta_offset,
                                "IVL265D_Decode : the value of pps_beta_offset is %d,it should be in the range of "
                                "-12~12!\n") ||
             !ReadDoubledOffset(reader, side, form, pps.pps_tc_offset,
                                "IVL265D_Decode : the value of pps_tc_offset is %d,it should be in the range of "
                                "-12~12!\n"))) {
            return false;
        }
    }
    pps.pps_scaling_list_data_present_flag = static_cast<int32_t>(reader.Flag());
    if (pps.pps_scaling_list_data_present_flag != 0 && sps.scaling_list_enabled_flag == 0) {
        side.Error("IVL265D_Decode : the value of pps_scaling_list_data_present_flag is %d,it should be equal to 0 "
                   "when scaling_list_enabled_flag is equal to 0!\n",
                   pps.pps_scaling_list_data_present_flag);
        return false;
    }
    if (!side.ScalingList(pps.pps_scaling_list_data_present_flag != 0)) {
        return false;
    }
    pps.lists_modification_present_flag = static_cast<int32_t>(reader.Flag());
    const uint32_t mergeMinus2 = reader.Ue();
    if (mergeMinus2 > static_cast<uint32_t>(sps.CtbLog2SizeY - 2)) {
        const bool unreadable = mergeMinus2 == std::numeric_limits<uint32_t>::max();
        side.Error("IVL265D_Decode : the value of log2_parallel_merge_level is %d,it should not be bigger than "
                   "CtbLog2SizeY!\n",
                   unreadable && form.unreadableMergeLevelAsMinus1 ? -1 : static_cast<int32_t>(mergeMinus2 + 2));
        return false;
    }
    pps.Log2ParMrgLevel = static_cast<int32_t>(mergeMinus2) + 2;
    pps.slice_segment_header_extension_present_flag = static_cast<int32_t>(reader.Flag());
    if (pps.slice_segment_header_extension_present_flag != 0) {
        side.Warning("IVL265D_Decode : The value of slice_segment_header_extension_present_flag is %d, it should be "
                     "equal to 0!\n",
                     pps.slice_segment_header_extension_present_flag);
    }
    return ReadExtensions(reader, side, form, pps);
}

}  // namespace dodada::h26x

#endif
