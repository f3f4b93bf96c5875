// Picture parameter sets: the syntax with its extensions, the tile layout
// with the CTB address conversions, and the dequantisation factor tables
// (scaling factor x levelScale) of every transform size.
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_memory.h"
#include "h265/syntax/h265d_param_sets.h"
#include "support/securec.h"

namespace dodada::h265dec {

const int32_t g_aiLevelScale[6] = {40, 45, 51, 57, 64, 72};

const uint8_t g_ucDiagScan4x4_inv[16] = {0, 2, 5, 9, 1, 4, 8, 12, 3, 7, 11, 14, 6, 10, 13, 15};

const uint8_t g_ucDiagScan8x8_inv[64] = {
    0,  2,  5,  9,  14, 20, 27, 35, 1,  4,  8,  13, 19, 26, 34, 42, 3,  7,  12, 18, 25, 33,
    41, 48, 6,  11, 17, 24, 32, 40, 47, 53, 10, 16, 23, 31, 39, 46, 52, 57, 15, 22, 30, 38,
    45, 51, 56, 60, 21, 29, 37, 44, 50, 55, 59, 62, 28, 36, 43, 49, 54, 58, 61, 63};

namespace {

#define PPS_FAIL(...)                               \
    do {                                            \
        logFxn(pUserData, kLogError, __VA_ARGS__);  \
        return kH265BadPps;                         \
    } while (0)

int32_t Bit(H265D_BIT_STREAM *bs)
{
    return static_cast<int32_t>(H265D_bs_read_1_bits(bs));
}

uint32_t RoundUpEntries(uint32_t entries, uint32_t alignment)
{
    const uint32_t perBlock = alignment / sizeof(int32_t);
    return (entries + perBlock - 1) / perBlock * perBlock;
}

// Tile column widths or row heights; 0 or a refusal code.
uint32_t ReadTileSizes(H265D_BIT_STREAM *bs, bool uniform, int32_t count, int32_t total, int32_t *sizes,
                       bool columns, void *pUserData, IVL265D_LogFxn logFxn)
{
    if (uniform) {
        for (int32_t i = 0; i < count; ++i) {
            sizes[i] = ((i + 1) * total) / count - (i * total) / count;
        }
        return kH265Ok;
    }
    int32_t remaining = total;
    for (int32_t i = 0; i < count - 1; ++i) {
        const uint32_t minus1 = H265Dec_ue_v(bs);
        const int64_t size = static_cast<int64_t>(minus1) + 1;
        if (size >= remaining) {
            // Nothing left for the last one.
            remaining = 0;
            break;
        }
        sizes[i] = static_cast<int32_t>(size);
        remaining -= static_cast<int32_t>(size);
    }
    if (remaining <= 0) {
        if (columns) {
            PPS_FAIL("IVL265D_Decode : column_width[%d] of tile is %d, it should be bigger than 0!\n", count - 1,
                     remaining);
        }
        PPS_FAIL("IVL265D_Decode : row_height[%d] of tile is %d, it should be bigger than 0!\n", count - 1, remaining);
    }
    sizes[count - 1] = remaining;
    return kH265Ok;
}

uint32_t ReadTiles(H265D_DECODER *dec, const H265D_SPS *sps, H265D_PPS *pps, H265D_BIT_STREAM *bs, void *pUserData,
                   IVL265D_LogFxn logFxn)
{
    const uint32_t columns = H265Dec_ue_v(bs) + 1u;
    if (columns == 0 || columns > static_cast<uint32_t>(sps->PicWidthInCtbsY)) {
        PPS_FAIL("IVL265D_Decode : the value of num_tile_columns is %d,it should not be bigger than "
                 "iPicWidthInCtbsY!\n", static_cast<int32_t>(columns));
    }
    const uint32_t rows = H265Dec_ue_v(bs) + 1u;
    if (rows == 0 || rows > static_cast<uint32_t>(sps->PicHeightInCtbsY)) {
        PPS_FAIL("IVL265D_Decode : the value of num_tile_rows is %d,it should not be bigger than iPicHeightInCtbsY!\n",
                 static_cast<int32_t>(rows));
    }
    // The width and height tables hold the tiles of the creation maximum.
    if (columns > dec->uiTileColEntries || rows > dec->uiTileRowEntries) {
        PPS_FAIL("IVL265D_Decode : the tile grid %d x %d is larger than the maximum picture size allows!\n",
                 static_cast<int32_t>(columns), static_cast<int32_t>(rows));
    }
    if (columns == 1 && rows == 1) {
        PPS_FAIL("IVL265D_Decode : num_tile_columns and num_tile_rows should not be both equal to 1!\n");
    }
    pps->num_tile_columns = static_cast<int32_t>(columns);
    pps->num_tile_rows = static_cast<int32_t>(rows);
    pps->uniform_spacing_flag = Bit(bs);
    const bool uniform = pps->uniform_spacing_flag != 0;
    uint32_t result = ReadTileSizes(bs, uniform, pps->num_tile_columns, sps->PicWidthInCtbsY, dec->piTileColWidth,
                                    true, pUserData, logFxn);
    if (result == kH265Ok) {
        result = ReadTileSizes(bs, uniform, pps->num_tile_rows, sps->PicHeightInCtbsY, dec->piTileRowHeight, false,
                               pUserData, logFxn);
    }
    if (result != kH265Ok) {
        return result;
    }
    for (int32_t i = 0; i < pps->num_tile_columns; ++i) {
        const int32_t samples = dec->piTileColWidth[i] << sps->CtbLog2SizeY;
        if (samples < 256) {
            logFxn(pUserData, kLogWarning,
                   "IVL265D_Decode : column_width[%d] of tile is %d, it should be bigger than 256!\n", i, samples);
        }
    }
    for (int32_t i = 0; i < pps->num_tile_rows; ++i) {
        const int32_t samples = dec->piTileRowHeight[i] << sps->CtbLog2SizeY;
        if (samples < 64) {
            logFxn(pUserData, kLogWarning,
                   "IVL265D_Decode : row_height[%d] of tile is %d, it should be bigger than 64!\n", i, samples);
        }
    }
    pps->loop_filter_across_tiles_enabled_flag = Bit(bs);
    return kH265Ok;
}

void BuildDequantTables(H265D_PPS *pps, const H265D_SCALING_LIST *list)
{
    for (int32_t matrix = 0; matrix < 6; ++matrix) {
        for (int32_t r = 0; r < 6; ++r) {
            const int32_t scale = g_aiLevelScale[r];
            for (int32_t pos = 0; pos < 16; ++pos) {
                pps->dequant4x4[matrix][r][pos] =
                    static_cast<int16_t>(scale * list->lists[0][matrix][g_ucDiagScan4x4_inv[pos]]);
            }
            for (int32_t pos = 0; pos < 64; ++pos) {
                pps->dequant8x8[matrix][r][pos] =
                    static_cast<int16_t>(scale * list->lists[1][matrix][g_ucDiagScan8x8_inv[pos]]);
            }
            for (int32_t y = 0; y < 16; ++y) {
                for (int32_t x = 0; x < 16; ++x) {
                    const int32_t pos = (y / 2) * 8 + x / 2;
                    pps->dequant16x16[matrix][r][y * 16 + x] =
                        static_cast<int16_t>(scale * list->lists[2][matrix][g_ucDiagScan8x8_inv[pos]]);
                }
            }
            pps->dequant16x16[matrix][r][0] = static_cast<int16_t>(scale * list->dc[2][matrix]);
        }
    }
    for (int32_t matrix = 0; matrix < 2; ++matrix) {
        for (int32_t r = 0; r < 6; ++r) {
            const int32_t scale = g_aiLevelScale[r];
            for (int32_t y = 0; y < 32; ++y) {
                for (int32_t x = 0; x < 32; ++x) {
                    const int32_t pos = (y / 4) * 8 + x / 4;
                    pps->dequant32x32[matrix][r][y * 32 + x] =
                        static_cast<int16_t>(scale * list->lists[3][matrix][g_ucDiagScan8x8_inv[pos]]);
                }
            }
            pps->dequant32x32[matrix][r][0] = static_cast<int16_t>(scale * list->dc[3][matrix]);
        }
    }
}

uint32_t ReadDeblocking(H265D_PPS *pps, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn)
{
    pps->deblocking_filter_override_enabled_flag = 0;
    pps->pps_deblocking_filter_disabled_flag = 0;
    pps->pps_beta_offset = 0;
    pps->pps_tc_offset = 0;
    pps->deblocking_filter_control_present_flag = Bit(bs);
    if (pps->deblocking_filter_control_present_flag == 0) {
        return kH265Ok;
    }
    pps->deblocking_filter_override_enabled_flag = Bit(bs);
    pps->pps_deblocking_filter_disabled_flag = Bit(bs);
    if (pps->pps_deblocking_filter_disabled_flag == 0) {
        const int32_t beta = H265D_se_v(bs);
        if (beta < -6 || beta > 6) {
            PPS_FAIL("IVL265D_Decode : the value of pps_beta_offset is %d,it should be in the range of -12~12!\n",
                     beta == kSeFail ? beta : beta * 2);
        }
        pps->pps_beta_offset = beta * 2;
        const int32_t tc = H265D_se_v(bs);
        if (tc < -6 || tc > 6) {
            PPS_FAIL("IVL265D_Decode : the value of pps_tc_offset is %d,it should be in the range of -12~12!\n",
                     tc == kSeFail ? tc : tc * 2);
        }
        pps->pps_tc_offset = tc * 2;
    }
    return kH265Ok;
}

uint32_t ReadSccExtension(H265D_PPS *pps, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn)
{
    pps->pps_curr_pic_ref_enabled_flag = Bit(bs);
    pps->residual_adaptive_colour_transform_enabled_flag = Bit(bs);
    if (pps->residual_adaptive_colour_transform_enabled_flag != 0) {
        pps->pps_slice_act_qp_offsets_present_flag = Bit(bs);
        pps->pps_act_y_qp_offset_plus5 = H265D_se_v(bs);
        pps->pps_act_cb_qp_offset_plus5 = H265D_se_v(bs);
        pps->pps_act_cr_qp_offset_plus3 = H265D_se_v(bs);
    }
    pps->pps_palette_predictor_initializers_present_flag = Bit(bs);
    if (pps->pps_palette_predictor_initializers_present_flag != 0) {
        pps->pps_num_palette_predictor_initializers = H265Dec_ue_v(bs);
        if (pps->pps_num_palette_predictor_initializers > kPaletteEntries) {
            PPS_FAIL("IVL265D_Decode : the value of pps_num_palette_predictor_initializer is %d,it should not be "
                     "bigger than PaletteMaxPredictorSize 128!\n",
                     static_cast<int32_t>(pps->pps_num_palette_predictor_initializers));
        }
        if (pps->pps_num_palette_predictor_initializers != 0) {
            pps->monochrome_palette_flag = Bit(bs);
            pps->luma_bit_depth_entry_minus8 = H265Dec_ue_v(bs);
            if (pps->monochrome_palette_flag == 0) {
                pps->chroma_bit_depth_entry_minus8 = H265Dec_ue_v(bs);
            }
            const int32_t components = pps->monochrome_palette_flag != 0 ? 1 : 3;
            for (int32_t c = 0; c < components; ++c) {
                for (uint32_t i = 0; i < pps->pps_num_palette_predictor_initializers; ++i) {
                    pps->palette_predictor_initializers[c][i] = static_cast<uint8_t>(H265D_bs_read_n_bits(bs, 8));
                }
            }
        }
    }
    return kH265Ok;
}

void ReadMultilayerExtension(H265D_PPS *pps, H265D_BIT_STREAM *bs)
{
    pps->poc_reset_info_present_flag = Bit(bs);
    pps->pps_infer_scaling_list_flag = Bit(bs);
    if (pps->pps_infer_scaling_list_flag != 0) {
        pps->pps_scaling_list_ref_layer_id = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 6));
    }
    pps->num_ref_loc_offsets = H265Dec_ue_v(bs);
    // Bounded by the 6-bit layer ids; a larger count only reads until the
    // data runs out.
    for (uint32_t i = 0; i < pps->num_ref_loc_offsets && i < 64 && bs->windowCount >= 0; ++i) {
        pps->ref_loc_offset_layer_id = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 6));
        pps->scaled_ref_layer_offset_present_flag = Bit(bs);
        if (pps->scaled_ref_layer_offset_present_flag != 0) {
            for (int32_t &offset : pps->scaled_ref_layer_offsets) {
                offset = H265D_se_v(bs);
            }
        }
        pps->ref_region_offset_present_flag = Bit(bs);
        if (pps->ref_region_offset_present_flag != 0) {
            for (int32_t &offset : pps->ref_region_offsets) {
                offset = H265D_se_v(bs);
            }
        }
        pps->resample_phase_set_present_flag = Bit(bs);
        if (pps->resample_phase_set_present_flag != 0) {
            for (uint32_t &phase : pps->resample_phases) {
                phase = H265Dec_ue_v(bs);
            }
        }
    }
    pps->colour_mapping_enabled_flag = Bit(bs);
}

uint32_t ReadExtensions(H265D_PPS *pps, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn)
{
    pps->pps_extension_present_flag = Bit(bs);
    pps->log2_max_transform_skip_block_size_minus2 = 0;
    if (pps->pps_extension_present_flag == 0) {
        pps->pps_range_extension_flag = 0;
        pps->pps_multilayer_extension_flag = 0;
        pps->pps_3d_extension_flag = 0;
        pps->pps_scc_extension_flag = 0;
        pps->pps_extension_4bits = 0;
        pps->poc_reset_info_present_flag = 0;
        pps->pps_infer_scaling_list_flag = 0;
        pps->colour_mapping_enabled_flag = 0;
        return kH265Ok;
    }
    pps->pps_range_extension_flag = Bit(bs);
    pps->pps_multilayer_extension_flag = Bit(bs);
    pps->pps_3d_extension_flag = Bit(bs);
    pps->pps_scc_extension_flag = Bit(bs);
    pps->pps_extension_4bits = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 4));
    if (pps->pps_range_extension_flag != 0) {
        if (pps->transform_skip_enabled_flag != 0) {
            pps->log2_max_transform_skip_block_size_minus2 = H265Dec_ue_v(bs);
        }
        pps->cross_component_prediction_enabled_flag = Bit(bs);
        pps->chroma_qp_offset_list_enabled_flag = Bit(bs);
        if (pps->chroma_qp_offset_list_enabled_flag != 0) {
            // Chroma QP offset lists are not decoded; reading on would take
            // their values for the SAO offset scales.
            PPS_FAIL("IVL265D_Decode : the value of chroma_qp_offset_list_enabled_flag is %d, it should be equal to "
                     "0!\n", pps->chroma_qp_offset_list_enabled_flag);
        }
        pps->log2_sao_offset_scale_luma = H265Dec_ue_v(bs);
        pps->log2_sao_offset_scale_chroma = H265Dec_ue_v(bs);
    }
    if (pps->pps_multilayer_extension_flag != 0) {
        ReadMultilayerExtension(pps, bs);
    }
    if (pps->pps_scc_extension_flag != 0) {
        const uint32_t result = ReadSccExtension(pps, bs, pUserData, logFxn);
        if (result != kH265Ok) {
            return result;
        }
    }
    if (pps->pps_extension_4bits != 0) {
        while (more_rbsp_data_265(bs) == 1) {
            bs_skip_n_bits(bs, 1);
        }
    }
    return kH265Ok;
}

uint32_t ReadSliceControls(const H265D_SPS *sps, H265D_PPS *pps, H265D_BIT_STREAM *bs, void *pUserData,
                           IVL265D_LogFxn logFxn)
{
    pps->dependent_slice_segments_enabled_flag = Bit(bs);
    pps->output_flag_present_flag = Bit(bs);
    pps->num_extra_slice_header_bits = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 3));
    pps->sign_data_hiding_enabled_flag = Bit(bs);
    pps->cabac_init_present_flag = Bit(bs);
    const uint32_t l0 = H265Dec_ue_v(bs);
    if (l0 >= 15) {
        PPS_FAIL("IVL265D_Decode : the value of num_ref_idx_l0_default_active_minus1 is %d, it should be less than "
                 "15!\n", static_cast<int32_t>(l0));
    }
    const uint32_t l1 = H265Dec_ue_v(bs);
    if (l1 >= 15) {
        PPS_FAIL("IVL265D_Decode : the value of num_ref_idx_l1_default_active_minus1 is %d, it should be less than "
                 "15!\n", static_cast<int32_t>(l1));
    }
    pps->num_ref_idx_l0_default_active_minus1 = static_cast<int32_t>(l0);
    pps->num_ref_idx_l1_default_active_minus1 = static_cast<int32_t>(l1);
    const int32_t initQp = H265D_se_v(bs);
    if (initQp < -26 || initQp > 25) {
        PPS_FAIL("IVL265D_Decode : the value of init_qp_minus26 is %d, it should be in the range of -26 to 25!\n",
                 initQp);
    }
    pps->init_qp_minus26 = initQp;
    pps->constrained_intra_pred_flag = Bit(bs);
    pps->transform_skip_enabled_flag = Bit(bs);
    pps->cu_qp_delta_enabled_flag = Bit(bs);
    pps->diff_cu_qp_delta_depth = 0;
    if (pps->cu_qp_delta_enabled_flag != 0) {
        const uint32_t depth = H265Dec_ue_v(bs);
        if (depth > static_cast<uint32_t>(sps->log2_diff_max_min_luma_coding_block_size)) {
            PPS_FAIL("IVL265D_Decode : the value of diff_cu_qp_delta_depth is %d, it should be in the range of 0 to "
                     "%d!\n", static_cast<int32_t>(depth), sps->log2_diff_max_min_luma_coding_block_size);
        }
        pps->diff_cu_qp_delta_depth = static_cast<int32_t>(depth);
    }
    const int32_t cb = H265D_se_v(bs);
    if (cb < -12 || cb > 12) {
        PPS_FAIL("IVL265D_Decode : the value of pps_cb_qp_offset is %d, it should be in the range of -12 to 12!\n", cb);
    }
    const int32_t cr = H265D_se_v(bs);
    if (cr < -12 || cr > 12) {
        PPS_FAIL("IVL265D_Decode : the value of pps_cr_qp_offset is %d, it should be in the range of -12 to 12!\n", cr);
    }
    pps->pps_cb_qp_offset = cb;
    pps->pps_cr_qp_offset = cr;
    pps->pps_slice_chroma_qp_offsets_present_flag = Bit(bs);
    pps->weighted_pred_flag = Bit(bs);
    pps->weighted_bipred_flag = Bit(bs);
    pps->transquant_bypass_enabled_flag = Bit(bs);
    pps->tiles_enabled_flag = Bit(bs);
    pps->entropy_coding_sync_enabled_flag = Bit(bs);
    if (pps->tiles_enabled_flag != 0 && pps->entropy_coding_sync_enabled_flag != 0) {
        PPS_FAIL("IVL265D_Decode : tile and wpp can not be both open!\n");
    }
    return kH265Ok;
}

}  // namespace

void InitPPS(H265D_DECODER *dec)
{
    const uint32_t alignment = dec->uiAlign;
    const uint32_t colEntries = RoundUpEntries((static_cast<uint32_t>(dec->iMaxWidth) + 15) / 16, alignment);
    const uint32_t rowEntries = RoundUpEntries((static_cast<uint32_t>(dec->iMaxHeight) + 15) / 16, alignment);
    const uint32_t ctbEntries = ((static_cast<uint32_t>(dec->iMaxWidth) + 15) / 16) *
                                ((static_cast<uint32_t>(dec->iMaxHeight) + 15) / 16);
    H265D_MEM_MANAGE *mm = &dec->stMm;
    // One more entry than tiles: the boundary tables hold num + 1 values.
    dec->uiTileColEntries = colEntries;
    dec->uiTileRowEntries = rowEntries;
    dec->piTileColWidth = static_cast<int32_t *>(VL265D_MmMalloc(mm, (colEntries + 1) * 4, alignment));
    dec->piTileRowHeight = static_cast<int32_t *>(VL265D_MmMalloc(mm, (rowEntries + 1) * 4, alignment));
    for (uint32_t i = 0; i < dec->iMaxPPSNum; ++i) {
        auto *pps = static_cast<H265D_PPS *>(VL265D_MmMalloc(mm, sizeof(H265D_PPS), alignment));
        dec->apstPPS[i] = pps;
        if (pps == nullptr) {
            continue;
        }
        pps->colBd = static_cast<int32_t *>(VL265D_MmMalloc(mm, (colEntries + 1) * 4, alignment));
        pps->rowBd = static_cast<int32_t *>(VL265D_MmMalloc(mm, (rowEntries + 1) * 4, alignment));
        pps->CtbAddrRsToTs = static_cast<int32_t *>(VL265D_MmMalloc(mm, ctbEntries * 4, alignment));
        pps->CtbAddrTsToRs = static_cast<int32_t *>(VL265D_MmMalloc(mm, ctbEntries * 4, alignment));
        pps->TileId = static_cast<int32_t *>(VL265D_MmMalloc(mm, ctbEntries * 4, alignment));
    }
    dec->pstCurPPS = nullptr;
}

void SetPpsTables(H265D_DECODER *dec, const H265D_SPS *sps, H265D_PPS *pps)
{
    const int32_t *colWidth = dec->piTileColWidth;
    const int32_t *rowHeight = dec->piTileRowHeight;
    const int32_t widthInCtbs = sps->PicWidthInCtbsY;
    const int32_t heightInCtbs = sps->PicHeightInCtbsY;
    pps->colBd[0] = 0;
    for (int32_t i = 0; i < pps->num_tile_columns; ++i) {
        pps->colBd[i + 1] = pps->colBd[i] + colWidth[i];
    }
    pps->rowBd[0] = 0;
    for (int32_t j = 0; j < pps->num_tile_rows; ++j) {
        pps->rowBd[j + 1] = pps->rowBd[j] + rowHeight[j];
    }
    const int32_t picSize = widthInCtbs * heightInCtbs;
    for (int32_t rs = 0; rs < picSize; ++rs) {
        const int32_t tbX = rs % widthInCtbs;
        const int32_t tbY = rs / widthInCtbs;
        int32_t tileX = 0;
        while (tileX < pps->num_tile_columns - 1 && tbX >= pps->colBd[tileX + 1]) {
            ++tileX;
        }
        int32_t tileY = 0;
        while (tileY < pps->num_tile_rows - 1 && tbY >= pps->rowBd[tileY + 1]) {
            ++tileY;
        }
        int32_t ts = 0;
        for (int32_t i = 0; i < tileX; ++i) {
            ts += rowHeight[tileY] * colWidth[i];
        }
        for (int32_t j = 0; j < tileY; ++j) {
            ts += widthInCtbs * rowHeight[j];
        }
        ts += (tbY - pps->rowBd[tileY]) * colWidth[tileX] + tbX - pps->colBd[tileX];
        pps->CtbAddrRsToTs[rs] = ts;
        pps->CtbAddrTsToRs[ts] = rs;
    }
    int32_t tileIdx = 0;
    for (int32_t j = 0; j < pps->num_tile_rows; ++j) {
        for (int32_t i = 0; i < pps->num_tile_columns; ++i, ++tileIdx) {
            for (int32_t y = pps->rowBd[j]; y < pps->rowBd[j + 1]; ++y) {
                for (int32_t x = pps->colBd[i]; x < pps->colBd[i + 1]; ++x) {
                    pps->TileId[pps->CtbAddrRsToTs[y * widthInCtbs + x]] = tileIdx;
                }
            }
        }
    }
}

uint32_t DecodePPS(H265D_DECODER *dec, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn)
{
    const uint32_t ppsId = H265Dec_ue_v(bs);
    if (ppsId >= kMaxPpsSlots) {
        PPS_FAIL("IVL265D_Decode : the value of pps_pic_parameter_set_id is %d, it should be less than 64 !\n",
                 static_cast<int32_t>(ppsId));
    }
    if (ppsId >= dec->iMaxPPSNum) {
        PPS_FAIL("IVL265D_Decode : The value of pps_pic_parameter_set_id is %d, which is more than the value of "
                 "iMaxPPSNumMinus1,Please enlarge the parameter of iMaxPPSNum !\n", static_cast<int32_t>(ppsId));
    }
    H265D_PPS *pps = dec->apstPPS[ppsId];
    pps->valid = 0;
    pps->pps_pic_parameter_set_id = static_cast<int32_t>(ppsId);
    const uint32_t spsId = H265Dec_ue_v(bs);
    if (spsId > dec->iMaxSPSNum - 1) {
        PPS_FAIL("IVL265D_Decode : the value of pps_seq_parameter_set_id is %d, it should be in the range of "
                 "0~iMaxSPSNum - 1!\n", static_cast<int32_t>(spsId));
    }
    const H265D_SPS *sps = dec->apstSPS[spsId];
    if (sps->valid == 0) {
        PPS_FAIL("IVL265D_Decode : The ID of SPS that current PPS refered is %d, which is not exist!\n",
                 static_cast<int32_t>(spsId));
    }
    pps->pps_seq_parameter_set_id = static_cast<int32_t>(spsId);
    uint32_t result = ReadSliceControls(sps, pps, bs, pUserData, logFxn);
    if (result != kH265Ok) {
        return result;
    }
    pps->num_tile_columns = 1;
    pps->num_tile_rows = 1;
    pps->uniform_spacing_flag = 1;
    pps->loop_filter_across_tiles_enabled_flag = 1;
    dec->piTileColWidth[0] = sps->PicWidthInCtbsY;
    dec->piTileRowHeight[0] = sps->PicHeightInCtbsY;
    if (pps->tiles_enabled_flag != 0) {
        result = ReadTiles(dec, sps, pps, bs, pUserData, logFxn);
        if (result != kH265Ok) {
            return result;
        }
    }
    // The tables are sized for the creation maximum; a sequence larger than
    // that is refused when a slice activates it, so its tables are not built.
    if (static_cast<uint32_t>(sps->PicWidthInCtbsY) <= (static_cast<uint32_t>(dec->iMaxWidth) + 15) / 16 &&
        static_cast<uint32_t>(sps->PicHeightInCtbsY) <= (static_cast<uint32_t>(dec->iMaxHeight) + 15) / 16) {
        SetPpsTables(dec, sps, pps);
    }
    pps->pps_loop_filter_across_slices_enabled_flag = Bit(bs);
    result = ReadDeblocking(pps, bs, pUserData, logFxn);
    if (result != kH265Ok) {
        return result;
    }
    pps->pps_scaling_list_data_present_flag = Bit(bs);
    if (pps->pps_scaling_list_data_present_flag != 0 && sps->scaling_list_enabled_flag == 0) {
        PPS_FAIL("IVL265D_Decode : the value of pps_scaling_list_data_present_flag is %d,it should be equal to 0 when "
                 "scaling_list_enabled_flag is equal to 0!\n", pps->pps_scaling_list_data_present_flag);
    }
    if (pps->pps_scaling_list_data_present_flag != 0) {
        if (DecodeScalingListData(bs, &pps->scaling, pUserData, logFxn) != 0) {
            return kH265BadPps;
        }
        BuildDequantTables(pps, &pps->scaling);
    } else {
        BuildDequantTables(pps, &sps->scaling);
    }
    pps->lists_modification_present_flag = Bit(bs);
    const uint32_t mergeMinus2 = H265Dec_ue_v(bs);
    if (mergeMinus2 > static_cast<uint32_t>(sps->CtbLog2SizeY) - 2) {
        PPS_FAIL("IVL265D_Decode : the value of log2_parallel_merge_level is %d,it should not be bigger than "
                 "CtbLog2SizeY!\n", static_cast<int32_t>(mergeMinus2 + 2));
    }
    pps->Log2ParMrgLevel = static_cast<int32_t>(mergeMinus2) + 2;
    pps->slice_segment_header_extension_present_flag = Bit(bs);
    if (pps->slice_segment_header_extension_present_flag != 0) {
        logFxn(pUserData, kLogWarning,
               "IVL265D_Decode : The value of slice_segment_header_extension_present_flag is %d, it should be equal to "
               "0!\n", pps->slice_segment_header_extension_present_flag);
    }
    result = ReadExtensions(pps, bs, pUserData, logFxn);
    if (result != kH265Ok) {
        return result;
    }
    pps->valid = 1;
    return kH265Ok;
}

}  // namespace dodada::h265dec
