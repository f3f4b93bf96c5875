// Video and picture parameter sets of the H.265 reference parser, with the
// profile/tier/level, HRD and scaling-list syntax they share with the SPS.
#include "h26x_syntax/h265_hrd.h"
#include "h26x_syntax/h265_profile_tier_level.h"
#include "h26x_syntax/h265_scaling_list.h"
#include "h26x_syntax/h265_vps.h"
#include "support/securec.h"
#include "vrtp/h265_ref_internal.h"
#include "vrtp/h265_ref_ps_reader.h"

namespace vrtp::h265ref {

#define PS_LOG(level, ...) log(channel, (level), __VA_ARGS__)

// Sub-layer profiles and levels are passed over.
int32_t DecodePTL(BitStream &bs, tagPTL &ptl, int32_t profilePresent, int32_t maxNumSubLayersMinus1, uint32_t channel,
                  IVL265DRef_LogFxn log)
{
    PsReader reader{bs, channel, log};
    dodada::h26x::H265_ReadPtl(reader, ptl, profilePresent != 0, maxNumSubLayersMinus1,
                               dodada::h26x::H265PtlForm{false});
    if (ptl.general.profile_space != 0) {
        PS_LOG(1, "IVL265D_Decode : The value of general_profile_space is %d, should be equal to 0!\n",
               ptl.general.profile_space);
    }
    if (ptl.general.profile_idc != 1 || ptl.general.profile_compatibility_flag[1] != 1 ||
        ptl.general.profile_compatibility_flag[2] != 1) {
        PS_LOG(1,
               "IVL265D_Decode : The value of general_profile_idc and pstPTL->general_profile_compatibility_flag[1] "
               "and pstPTL->general_profile_compatibility_flag[2] should all equal to 1, which is %d, %d and %d!\n",
               ptl.general.profile_idc, ptl.general.profile_compatibility_flag[1],
               ptl.general.profile_compatibility_flag[2]);
    }
    if (ptl.general.level_idc > 186) {
        PS_LOG(1, "IVL265D_Decode : The value of general_profile_idc is %d, it should be less than 186!\n",
               ptl.general.level_idc);
    }
    return 0;
}

int32_t DecodeHRD(BitStream &bs, tagHRD &hrd, int32_t commonInfPresentFlag, int32_t maxNumSubLayersMinus1,
                  uint32_t channel, IVL265DRef_LogFxn log)
{
    PsReader reader{bs, channel, log};
    return dodada::h26x::H265_ReadHrd(reader, hrd, commonInfPresentFlag != 0, maxNumSubLayersMinus1,
                                      kRefHrdForm)
               ? 0
               : -1;
}

// Read past only: nothing is kept or checked, so nothing is logged.
void DecodeScalingListData(BitStream &bs)
{
    PsReader reader{bs, 0, nullptr};
    (void)dodada::h26x::H265_ReadScalingListData(reader, nullptr, dodada::h26x::H265ScalingListForm{false});
}

namespace {

// This parser's profile warnings, refusal line and extension pass for the
// shared VPS reading.
struct VpsHooks {
    BitStream &bs;
    uint32_t channel;
    IVL265DRef_LogFxn log;

    void Ptl(tagPTL &ptl, int32_t maxSub) { (void)DecodePTL(bs, ptl, 1, maxSub, channel, log); }
    void RefuseDecPicBuffering(int32_t i, uint32_t buffering)
    {
        PS_LOG(0, "IVL265D_Decode : The value of vps_max_dec_pic_buffering[%d] is %d, should be in the range of "
                  "1 ~ %d!\n",
               i, static_cast<int32_t>(buffering + 1), 18);
    }
    void SkipExtension()
    {
        bs_byte_align(bs);
        bs_skip_n_bits(bs, bs_bits_left(bs));
    }
};

// vps_max_sub_layers_minus1 stored as read and each sub-layer's ordering
// values together, the layer flags in one skip, and the first HRD's
// cprms_present_flag read (a warning when it is not 1).
constexpr dodada::h26x::H265VpsForm kVpsForm{false, false, true, false, true, kRefHrdForm};

int32_t ParseVps(VL265DECODER *dec, BitStream &bs, tagVPS &vps, uint32_t channel, IVL265DRef_LogFxn log)
{
    PsReader reader{bs, channel, log};
    VpsHooks hooks{bs, channel, log};
    return dodada::h26x::H265_ReadVps(reader, hooks, vps, dec->nal.TemporalId, kVpsForm) ? 0 : -1;
}

}  // namespace

int32_t DecodeVPS(VL265DECODER *dec, BitStream &bs, uint32_t channel, IVL265DRef_LogFxn log)
{
    const auto id = static_cast<int32_t>(H265D_u(bs, 4));
    if (id >= dec->iMaxVPSNum) {
        PS_LOG(0, "IVL265D_Decode : The value of vps_video_parameter_set_id is %d, which is more than the value of "
                  "iMaxVPSNumMinus1,Please enlarge the parameter of iMaxVPSNum !\n",
               id);
        return kH265RefVpsError;
    }
    tagVPS &vps = *dec->vps[id];
    (void)memset_s(&vps, sizeof(vps), 0, sizeof(vps));
    vps.vps_video_parameter_set_id = id;
    bs_skip_n_bits(bs, 2);  // vps_base_layer_internal_flag, vps_base_layer_available_flag
    if (ParseVps(dec, bs, vps, channel, log) != 0) {
        vps.valid = 0;
        return kH265RefVpsError;
    }
    vps.valid = 1;
    return kH265RefOk;
}

namespace {

int32_t ParseTiles(VL265DECODER *dec, BitStream &bs, tagPPS &pps, const tagSPS &sps, uint32_t channel,
                   IVL265DRef_LogFxn log)
{
    const uint32_t columns = H265Dec_ue_v(bs);
    const uint32_t rows = H265Dec_ue_v(bs);
    const uint32_t widthCtbs = static_cast<uint32_t>(sps.PicWidthInCtbsY);
    const uint32_t heightCtbs = static_cast<uint32_t>(sps.PicHeightInCtbsY);
    if (columns >= widthCtbs || columns >= static_cast<uint32_t>(kH265MaxTiles)) {
        PS_LOG(0, "IVL265D_Decode : the value of num_tile_columns is %d,it should not be bigger than "
                  "iPicWidthInCtbsY!\n",
               static_cast<int32_t>(columns + 1));
        return -1;
    }
    if (rows >= heightCtbs || rows >= static_cast<uint32_t>(kH265MaxTiles)) {
        PS_LOG(0, "IVL265D_Decode : the value of num_tile_rows is %d,it should not be bigger than "
                  "iPicHeightInCtbsY!\n",
               static_cast<int32_t>(rows + 1));
        return -1;
    }
    pps.num_tile_columns = static_cast<int32_t>(columns + 1);
    pps.num_tile_rows = static_cast<int32_t>(rows + 1);
    if (pps.num_tile_columns == 1 && pps.num_tile_rows == 1) {
        PS_LOG(0, "IVL265D_Decode : num_tile_columns and num_tile_rows should not be both equal to 1!\n");
        return -1;
    }
    pps.uniform_spacing_flag = static_cast<int32_t>(H265D_u(bs, 1));
    const int32_t ctbSize = 1 << sps.CtbLog2SizeY;
    const auto fill = [&](int32_t *sizes, int32_t count, int32_t total, const char *lastText) {
        if (pps.uniform_spacing_flag != 0) {
            for (int32_t i = 0; i < count; ++i) {
                sizes[i] = ((i + 1) * total) / count - (i * total) / count;
            }
            return true;
        }
        int64_t used = 0;
        for (int32_t i = 0; i < count - 1; ++i) {
            const uint32_t minus1 = H265Dec_ue_v(bs);
            sizes[i] = minus1 >= static_cast<uint32_t>(total) ? total : static_cast<int32_t>(minus1 + 1);
            used += sizes[i];
        }
        const int64_t last = total - used;
        if (last <= 0) {
            PS_LOG(0, lastText, count - 1, static_cast<int32_t>(last * ctbSize));
            return false;
        }
        sizes[count - 1] = static_cast<int32_t>(last);
        return true;
    };
    if (!fill(dec->columnWidth, pps.num_tile_columns, sps.PicWidthInCtbsY,
              "IVL265D_Decode : column_width[%d] of tile is %d, it should be bigger than 0!\n") ||
        !fill(dec->rowHeight, pps.num_tile_rows, sps.PicHeightInCtbsY,
              "IVL265D_Decode : row_height[%d] of tile is %d, it should be bigger than 64!\n")) {
        return -1;
    }
    for (int32_t i = 0; i < pps.num_tile_columns; ++i) {
        if (dec->columnWidth[i] * ctbSize < 256) {
            PS_LOG(1, "IVL265D_Decode : column_width[%d] of tile is %d, it should be bigger than 256!\n", i,
                   dec->columnWidth[i] * ctbSize);
        }
    }
    for (int32_t i = 0; i < pps.num_tile_rows; ++i) {
        if (dec->rowHeight[i] * ctbSize < 64) {
            PS_LOG(1, "IVL265D_Decode : row_height[%d] of tile is %d, it should be bigger than 64!\n", i,
                   dec->rowHeight[i] * ctbSize);
        }
    }
    pps.loop_filter_across_tiles_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
    return 0;
}

// Signed value in [low, high], else logs the text with the value times scale.
bool SignedInRange(BitStream &bs, int32_t &out, int32_t low, int32_t high, int32_t scale, const char *text,
                   uint32_t channel, IVL265DRef_LogFxn log)
{
    const int32_t value = H265D_se_v(bs);
    if (value < low || value > high) {
        PS_LOG(0, text, value == kH265SeFail ? value : H265Clamp(int64_t{value} * scale));
        return false;
    }
    out = value * scale;
    return true;
}

bool PalettePredictor(BitStream &bs, int32_t count, int32_t components)
{
    for (int32_t c = 0; c < components; ++c) {
        for (int32_t i = 0; i < count; ++i) {
            bs_skip_n_bits(bs, 8);
        }
    }
    return true;
}

int32_t ParsePpsExtensions(BitStream &bs, tagPPS &pps, const tagSPS &sps, uint32_t channel, IVL265DRef_LogFxn log)
{
    pps.pps_range_extension_flag = static_cast<int32_t>(H265D_u(bs, 1));
    pps.pps_multilayer_extension_flag = static_cast<int32_t>(H265D_u(bs, 1));
    pps.pps_3d_extension_flag = static_cast<int32_t>(H265D_u(bs, 1));
    pps.pps_scc_extension_flag = static_cast<int32_t>(H265D_u(bs, 1));
    const uint32_t fourBits = H265D_u(bs, 4);
    if (pps.pps_range_extension_flag != 0) {
        if (pps.transform_skip_enabled_flag != 0) {
            pps.log2_max_transform_skip_block_size_minus2 = H265Dec_ue_v(bs);
        }
        pps.cross_component_prediction_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
        pps.chroma_qp_offset_list_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
        pps.log2_sao_offset_scale_luma = H265Dec_ue_v(bs);
        pps.log2_sao_offset_scale_chroma = H265Dec_ue_v(bs);
    }
    if (pps.pps_multilayer_extension_flag != 0) {
        pps.poc_reset_info_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
        if (H265D_u(bs, 1) != 0) {  // pps_infer_scaling_list_flag
            bs_skip_n_bits(bs, 6);
        }
        const uint32_t offsets = H265Dec_ue_v(bs);
        for (uint32_t i = 0; i < offsets && bs_bits_left(bs) > 0; ++i) {
            bs_skip_n_bits(bs, 6);  // ref_loc_offset_layer_id
            for (int32_t group = 0; group < 3; ++group) {
                if (H265D_u(bs, 1) == 0) {
                    continue;
                }
                for (int32_t k = 0; k < 4; ++k) {
                    if (group < 2) {
                        (void)H265D_se_v(bs);
                    } else {
                        (void)H265Dec_ue_v(bs);
                    }
                }
            }
        }
        pps.colour_mapping_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
    }
    if (pps.pps_scc_extension_flag != 0) {
        pps.pps_curr_pic_ref_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
        pps.residual_adaptive_colour_transform_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
        if (pps.residual_adaptive_colour_transform_enabled_flag != 0) {
            pps.pps_slice_act_qp_offsets_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
            for (int32_t k = 0; k < 3; ++k) {
                (void)H265D_se_v(bs);
            }
        }
        if (H265D_u(bs, 1) != 0) {  // pps_palette_predictor_initializers_present_flag
            const uint32_t count = H265Dec_ue_v(bs);
            if (count > 128) {
                PS_LOG(0, "IVL265D_Decode : the value of pps_num_palette_predictor_initializer is %d,it should not "
                          "be bigger than PaletteMaxPredictorSize 128!\n",
                       static_cast<int32_t>(count));
                return -1;
            }
            pps.pps_num_palette_predictor_initializers = count;
            if (count > 0) {
                const uint32_t monochrome = H265D_u(bs, 1);
                (void)H265Dec_ue_v(bs);  // luma_bit_depth_entry_minus8
                if (monochrome == 0) {
                    (void)H265Dec_ue_v(bs);  // chroma_bit_depth_entry_minus8
                }
                (void)PalettePredictor(bs, static_cast<int32_t>(count), monochrome != 0 ? 1 : 3);
            }
        }
    }
    if (fourBits != 0) {
        bs_skip_n_bits(bs, bs_bits_left(bs));
    }
    (void)sps;
    return 0;
}

int32_t ParsePps(VL265DECODER *dec, BitStream &bs, tagPPS &pps, uint32_t channel, IVL265DRef_LogFxn log)
{
    const uint32_t spsId = H265Dec_ue_v(bs);
    if (spsId >= static_cast<uint32_t>(dec->iMaxSPSNum)) {
        PS_LOG(0, "IVL265D_Decode : the value of pps_seq_parameter_set_id is %d, it should be in the range of "
                  "0~iMaxSPSNum - 1!\n",
               static_cast<int32_t>(spsId));
        return -1;
    }
    const tagSPS &sps = *dec->sps[spsId];
    if (sps.valid == 0) {
        PS_LOG(0, "IVL265D_Decode : The ID of SPS that current PPS refered is %d, which is not exist!\n",
               static_cast<int32_t>(spsId));
        return -1;
    }
    pps.pps_seq_parameter_set_id = static_cast<int32_t>(spsId);
    pps.dependent_slice_segments_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
    pps.output_flag_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
    pps.num_extra_slice_header_bits = static_cast<int32_t>(H265D_u(bs, 3));
    pps.sign_data_hiding_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
    pps.cabac_init_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
    const uint32_t l0 = H265Dec_ue_v(bs);
    if (l0 >= 15) {
        PS_LOG(0, "IVL265D_Decode : the value of num_ref_idx_l0_default_active_minus1 is %d, it should be less than "
                  "15!\n",
               static_cast<int32_t>(l0));
        return -1;
    }
    const uint32_t l1 = H265Dec_ue_v(bs);
    if (l1 >= 15) {
        PS_LOG(0, "IVL265D_Decode : the value of num_ref_idx_l1_default_active_minus1 is %d, it should be less than "
                  "15!\n",
               static_cast<int32_t>(l1));
        return -1;
    }
    pps.num_ref_idx_l0_default_active_minus1 = static_cast<int32_t>(l0);
    pps.num_ref_idx_l1_default_active_minus1 = static_cast<int32_t>(l1);
    if (!SignedInRange(bs, pps.init_qp_minus26, -26, 25, 1,
                       "IVL265D_Decode : the value of init_qp_minus26 is %d, it should be in the range of -26 to 25!\n",
                       channel, log)) {
        return -1;
    }
    pps.constrained_intra_pred_flag = static_cast<int32_t>(H265D_u(bs, 1));
    pps.transform_skip_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
    pps.cu_qp_delta_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
    if (pps.cu_qp_delta_enabled_flag != 0) {
        const uint32_t depth = H265Dec_ue_v(bs);
        if (depth > static_cast<uint32_t>(sps.log2_diff_max_min_luma_coding_block_size)) {
            PS_LOG(0, "IVL265D_Decode : the value of diff_cu_qp_delta_depth is %d, it should be in the range of 0 to "
                      "%d!\n",
                   static_cast<int32_t>(depth), sps.log2_diff_max_min_luma_coding_block_size);
            return -1;
        }
        pps.diff_cu_qp_delta_depth = static_cast<int32_t>(depth);
    }
    if (!SignedInRange(bs, pps.pps_cb_qp_offset, -12, 12, 1,
                       "IVL265D_Decode : the value of pps_cb_qp_offset is %d, it should be in the range of -12 to "
                       "12!\n",
                       channel, log) ||
        !SignedInRange(bs, pps.pps_cr_qp_offset, -12, 12, 1,
                       "IVL265D_Decode : the value of pps_cr_qp_offset is %d, it should be in the range of -12 to "
                       "12!\n",
                       channel, log)) {
        return -1;
    }
    pps.pps_slice_chroma_qp_offsets_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
    pps.weighted_pred_flag = static_cast<int32_t>(H265D_u(bs, 1));
    pps.weighted_bipred_flag = static_cast<int32_t>(H265D_u(bs, 1));
    pps.transquant_bypass_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
    pps.tiles_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
    pps.entropy_coding_sync_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
    pps.num_tile_columns = 1;
    pps.num_tile_rows = 1;
    pps.loop_filter_across_tiles_enabled_flag = 1;
    if (pps.tiles_enabled_flag != 0 && pps.entropy_coding_sync_enabled_flag != 0) {
        PS_LOG(0, "IVL265D_Decode : tile and wpp can not be both open!\n");
        return -1;
    }
    if (pps.tiles_enabled_flag != 0 && ParseTiles(dec, bs, pps, sps, channel, log) != 0) {
        return -1;
    }
    pps.pps_loop_filter_across_slices_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
    pps.deblocking_filter_control_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
    if (pps.deblocking_filter_control_present_flag != 0) {
        pps.deblocking_filter_override_enabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
        pps.pps_deblocking_filter_disabled_flag = static_cast<int32_t>(H265D_u(bs, 1));
        if (pps.pps_deblocking_filter_disabled_flag == 0 &&
            (!SignedInRange(bs, pps.pps_beta_offset, -6, 6, 2,
                            "IVL265D_Decode : the value of pps_beta_offset is %d,it should be in the range of "
                            "-12~12!\n",
                            channel, log) ||
             !SignedInRange(bs, pps.pps_tc_offset, -6, 6, 2,
                            "IVL265D_Decode : the value of pps_tc_offset is %d,it should be in the range of -12~12!\n",
                            channel, log))) {
            return -1;
        }
    }
    pps.pps_scaling_list_data_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
    if (pps.pps_scaling_list_data_present_flag != 0) {
        if (sps.scaling_list_enabled_flag == 0) {
            PS_LOG(0, "IVL265D_Decode : the value of pps_scaling_list_data_present_flag is %d,it should be equal to 0 "
                      "when scaling_list_enabled_flag is equal to 0!\n",
                   pps.pps_scaling_list_data_present_flag);
            return -1;
        }
        DecodeScalingListData(bs);
    }
    pps.lists_modification_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
    const uint32_t merge = H265Dec_ue_v(bs);
    if (merge > static_cast<uint32_t>(sps.CtbLog2SizeY - 2)) {
        PS_LOG(0, "IVL265D_Decode : the value of log2_parallel_merge_level is %d,it should not be bigger than "
                  "CtbLog2SizeY!\n",
               merge == kH265UeFail ? -1 : static_cast<int32_t>(merge + 2));
        return -1;
    }
    pps.Log2ParMrgLevel = static_cast<int32_t>(merge + 2);
    pps.slice_segment_header_extension_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
    if (pps.slice_segment_header_extension_present_flag != 0) {
        PS_LOG(1, "IVL265D_Decode : The value of slice_segment_header_extension_present_flag is %d, it should be "
                  "equal to 0!\n",
               pps.slice_segment_header_extension_present_flag);
    }
    pps.pps_extension_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
    if (pps.pps_extension_present_flag != 0) {
        return ParsePpsExtensions(bs, pps, sps, channel, log);
    }
    return 0;
}

}  // namespace

int32_t DecodePPS(VL265DECODER *dec, BitStream &bs, uint32_t channel, IVL265DRef_LogFxn log)
{
    const uint32_t id = H265Dec_ue_v(bs);
    if (id >= static_cast<uint32_t>(kH265MaxPps)) {
        PS_LOG(0, "IVL265D_Decode : the value of pps_pic_parameter_set_id is %d, it should be less than 64 !\n",
               static_cast<int32_t>(id));
        return kH265RefPpsError;
    }
    if (id >= static_cast<uint32_t>(dec->iMaxPPSNum)) {
        PS_LOG(0, "IVL265D_Decode : The value of pps_pic_parameter_set_id is %d, which is more than the value of "
                  "iMaxPPSNumMinus1,Please enlarge the parameter of iMaxPPSNum !\n",
               static_cast<int32_t>(id));
        return kH265RefPpsError;
    }
    tagPPS &pps = *dec->pps[id];
    (void)memset_s(&pps, sizeof(pps), 0, sizeof(pps));
    pps.pps_pic_parameter_set_id = static_cast<int32_t>(id);
    if (ParsePps(dec, bs, pps, channel, log) != 0) {
        pps.valid = 0;
        return kH265RefPpsError;
    }
    pps.valid = 1;
    return kH265RefOk;
}

}  // namespace vrtp::h265ref
