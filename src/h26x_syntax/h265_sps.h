// seq_parameter_set_rbsp() of H.265, one reading over any reader
// (h265_ps_reader.h) into the
// shared record, for the H.265 decoder and the RTP stack's reference
// parser: the header up to sps_seq_parameter_set_id, the format and
// conformance window, the scaling lists, PCM parameters, reference
// pictures, VUI and extensions (h265_sps_extensions.h) in the syntax's order, with a form for what
// each user keeps, logs and refuses differently. The sub-layer ordering and
// the block sizes, whose checks, logged values and store order differ field
// by field between the two, stay hooks each user supplies (built on the
// shared pieces below: the latency, the picture size check, the transform
// sizes), as does what a user sets before the VUI and what a second layer's
// SPS without its format and ordering takes.
//
// The hooks are any type with
//   bool Format()                        H265_ReadSpsFormat, or what a second layer's SPS takes
//   bool SubLayerOrdering()              the sub-layer ordering information (or what a second layer takes)
//   bool BlockSizes()                    log2_min_luma_coding_block_size_minus3 .. max_transform_hierarchy_depth_intra
//   void BeforeVui()                     what the user sets before vui_parameters_present_flag
// each false after its own logged refusal.
#ifndef DODADA_H26X_SYNTAX_H265_SPS_H
#define DODADA_H26X_SYNTAX_H265_SPS_H

#include <cstdint>

#include "h26x_syntax/h265_param_sets.h"
#include "h26x_syntax/h265_ps_reader.h"
#include "h26x_syntax/h265_scaling_list.h"
#include "h26x_syntax/h265_sps_extensions.h"
#include "h26x_syntax/h265_st_rps.h"
#include "h26x_syntax/h265_vui.h"

namespace dodada::h26x {

struct H265SpsPcmForm {
    // Refuse log2_diff_max_min_pcm_luma_coding_block_size above 3 or a
    // largest PCM block above min(CtbLog2SizeY, 5); otherwise the difference
    // itself is bounded by min(CtbLog2SizeY, 5).
    bool boundLargestBlock;
};

// sps_max_latency_increase_plus1 of sub-layer i, bounded by the VPS's
// value when that is not 0; false after a logged refusal.
template <class Reader>
bool H265_ReadSpsLatency(Reader &reader, const H265Vps &vps, H265Sps &sps, int32_t i)
{
    const uint32_t latency = reader.Ue();
    if (latency == kH265UeUnreadable) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of sps_max_latency_increase_plus1 is %lld, out of the range of "
                   "0~2^32-2!\n",
                   static_cast<long long>(latency));
        return false;
    }
    const uint32_t vpsLatency = vps.vps_max_latency_increase_plus1[i];
    if (vpsLatency != 0 && (latency == 0 || latency > vpsLatency)) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of sps_max_latency_increase_plus1 is %lld, it should not be equal to "
                   "0!\n",
                   static_cast<long long>(latency));
        return false;
    }
    sps.sps_max_latency_increase_plus1[i] = latency;
    return true;
}

// Without sps_sub_layer_ordering_info_present_flag, the lower sub-layers
// take the ordering of the highest.
inline void H265_FillSpsSubLayerOrdering(H265Sps &sps)
{
    if (sps.sps_sub_layer_ordering_info_present_flag != 0) {
        return;
    }
    const int32_t highest = sps.sps_max_sub_layers_minus1;
    for (int32_t i = 0; i < highest; ++i) {
        sps.sps_max_dec_pic_buffering[i] = sps.sps_max_dec_pic_buffering[highest];
        sps.sps_max_num_reorder_pics[i] = sps.sps_max_num_reorder_pics[highest];
        sps.sps_max_latency_increase_plus1[i] = sps.sps_max_latency_increase_plus1[highest];
    }
}

// The picture size a multiple of MinCbSizeY (MinCbLog2SizeY read); false
// after a logged refusal.
template <class Reader>
bool H265_CheckSpsPictureSize(Reader &reader, const H265Sps &sps)
{
    const int32_t minCb = 1 << sps.MinCbLog2SizeY;
    if (sps.pic_width_in_luma_samples <= 0 || sps.pic_width_in_luma_samples % minCb != 0) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of pic_width_in_luma_samples is %d, should be bigger than 0 and shall "
                   "be an integer multiple of MinCbSizeY!\n",
                   sps.pic_width_in_luma_samples);
        return false;
    }
    if (sps.pic_height_in_luma_samples <= 0 || sps.pic_height_in_luma_samples % minCb != 0) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of pic_height_in_luma_samples is %d, should be bigger than 0 and shall "
                   "be an integer multiple of MinCbSizeY!\n",
                   sps.pic_height_in_luma_samples);
        return false;
    }
    return true;
}

// log2_diff_max_min_luma_transform_block_size and the two transform
// hierarchy depths (Log2MinTrafoSize and CtbLog2SizeY read); false after a
// logged refusal.
template <class Reader>
bool H265_ReadSpsTransformSizes(Reader &reader, H265Sps &sps)
{
    const uint32_t diff = reader.Ue();
    const int32_t maxTbLimit = sps.CtbLog2SizeY < 5 ? sps.CtbLog2SizeY : 5;
    if (diff > 3 || sps.Log2MinTrafoSize + static_cast<int32_t>(diff) > maxTbLimit) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of iLog2MaxTrafoSize is error!\n");
        return false;
    }
    sps.log2_diff_max_min_luma_transform_block_size = static_cast<int32_t>(diff);
    sps.MaxTbLog2SizeY = sps.Log2MinTrafoSize + static_cast<int32_t>(diff);
    const uint32_t depthInter = reader.Ue();
    if (depthInter > 4) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : the value of max_transform_hierarchy_depth_inter is %d,it should be less than 5 "
                   "!\n",
                   static_cast<int32_t>(depthInter));
        return false;
    }
    const uint32_t depthIntra = reader.Ue();
    if (depthIntra > 4) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : the value of max_transform_hierarchy_depth_intra is %d,it should be less than 5 "
                   "!\n",
                   static_cast<int32_t>(depthIntra));
        return false;
    }
    sps.max_transform_hierarchy_depth_inter = static_cast<int32_t>(depthInter);
    sps.max_transform_hierarchy_depth_intra = static_cast<int32_t>(depthIntra);
    return true;
}

// The PCM parameters after pcm_enabled_flag (BitDepthY/C, MinCbLog2SizeY
// and CtbLog2SizeY already read); false after a logged refusal.
template <class Reader>
bool H265_ReadSpsPcm(Reader &reader, H265Sps &sps, H265SpsPcmForm form)
{
    sps.PcmBitDepthY = static_cast<int32_t>(reader.U(4)) + 1;
    if (sps.PcmBitDepthY > sps.BitDepthY) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of pcm_bit_depth_luma is error !\n");
        return false;
    }
    sps.PcmBitDepthC = static_cast<int32_t>(reader.U(4)) + 1;
    if (sps.PcmBitDepthC > sps.BitDepthC) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of pcm_sample_bit_depth_chroma is error !\n");
        return false;
    }
    const int32_t maxPcm = sps.CtbLog2SizeY < 5 ? sps.CtbLog2SizeY : 5;
    const uint32_t minMinus3 = reader.Ue();
    if (minMinus3 > 3 || static_cast<int32_t>(minMinus3) + 3 > maxPcm ||
        static_cast<int32_t>(minMinus3) + 3 < sps.MinCbLog2SizeY) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of log2_min_pcm_coding_block_size is error !\n");
        return false;
    }
    sps.Log2MinIpcmCbSizeY = static_cast<int32_t>(minMinus3) + 3;
    const uint32_t diff = reader.Ue();
    if (form.boundLargestBlock ? diff > 3 || sps.Log2MinIpcmCbSizeY + static_cast<int32_t>(diff) > maxPcm
                               : diff > static_cast<uint32_t>(maxPcm)) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : the value of log2_diff_max_min_pcm_luma_coding_block_size is error !\n");
        return false;
    }
    sps.log2_diff_max_min_pcm_luma_coding_block_size = static_cast<int32_t>(diff);
    sps.pcm_loop_filter_disabled_flag = static_cast<int32_t>(reader.U(1));
    return true;
}

// num_short_term_ref_pic_sets, each set, and the long-term pictures of the
// SPS (log2_max_pic_order_cnt_lsb and the sub-layer ordering already read);
// false after a logged refusal.
template <class Reader>
bool H265_ReadSpsReferenceSets(Reader &reader, H265Sps &sps, H265StRpsForm form)
{
    const uint32_t numSets = reader.Ue();
    if (numSets > static_cast<uint32_t>(kH265MaxStRps)) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : the value of num_short_term_ref_pic_sets is %d,it should be less than 65 !\n",
                   static_cast<int32_t>(numSets));
        return false;
    }
    sps.num_short_term_ref_pic_sets = static_cast<int32_t>(numSets);
    for (int32_t i = 0; i < sps.num_short_term_ref_pic_sets; ++i) {
        const uint32_t maxBuffering = sps.sps_max_dec_pic_buffering[sps.sps_max_sub_layers_minus1];
        if (!H265_ReadStRps(reader, sps.st_rps, i, sps.num_short_term_ref_pic_sets, maxBuffering, form)) {
            return false;
        }
    }
    sps.long_term_ref_pics_present_flag = static_cast<int32_t>(reader.U(1));
    if (sps.long_term_ref_pics_present_flag != 0) {
        const uint32_t numLt = reader.Ue();
        if (numLt > static_cast<uint32_t>(kH265MaxLtSps)) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : the value of num_long_term_ref_pics_sps is %d,it should be in the range of "
                       "0~32 !\n",
                       static_cast<int32_t>(numLt));
            return false;
        }
        sps.num_long_term_ref_pics_sps = static_cast<int32_t>(numLt);
        for (uint32_t i = 0; i < numLt; ++i) {
            sps.lt_ref_pic_poc_lsb_sps[i] = static_cast<int32_t>(reader.U(sps.log2_max_pic_order_cnt_lsb));
            sps.used_by_curr_pic_lt_sps_flag[i] = static_cast<int32_t>(reader.U(1));
        }
    }
    return true;
}

struct H265SpsForm {
    // keep: the lists kept (flat 16 when scaling lists are off, the defaults
    // when the SPS carries none) and refusals end the set; otherwise the
    // lists are read past.
    H265ScalingListForm scaling;
    H265SpsPcmForm pcm;
    H265StRpsForm stRps;
    H265VuiForm vui;
    // sps_temporal_id_nesting_flag of a second layer's SPS that codes
    // sps_ext_or_max_sub_layers_minus1 as 7 (and so no flag).
    int32_t inferredNesting;
    // A refused value in its log line: wrapped to 32 bits, or -1 when it is
    // above 64 (H265_SpsLogged).
    bool refusedAsMinus1;
    // Refuse a picture width or height of 0 or above INT32_MAX; otherwise
    // such a size is kept as 0 (and a conformance window then refused).
    bool refuseSizes;
    // Keep both bit depths as read before their checks; otherwise they are
    // kept once accepted.
    bool depthsBeforeChecks;
    // Set the 4:2:0 log2 sub-sampling of each plane once the format is read.
    bool subSampling;
    H265SpsExtensionsForm extensions;
};

// value + add as a refusal line shows it: wrapped to 32 bits, or -1 for a
// value above 64 when the user logs so.
inline int32_t H265_SpsLogged(uint32_t value, uint32_t add, bool minus1)
{
    return minus1 && value > 64 ? -1 : static_cast<int32_t>(value + add);
}

// The conformance window after the picture size; false after a logged
// refusal (an offset pair of at least half the size, or one offset).
template <class Reader>
bool H265_ReadSpsConformanceWindow(Reader &reader, H265Sps &sps)
{
    sps.conformance_window_flag = static_cast<int32_t>(reader.U(1));
    if (sps.conformance_window_flag == 0) {
        return true;
    }
    const uint32_t left = reader.Ue();
    const uint32_t right = reader.Ue();
    const uint32_t top = reader.Ue();
    const uint32_t bottom = reader.Ue();
    const uint32_t halfWidth = static_cast<uint32_t>(sps.pic_width_in_luma_samples) / 2;
    const uint32_t halfHeight = static_cast<uint32_t>(sps.pic_height_in_luma_samples) / 2;
    if (left >= halfWidth || right >= halfWidth) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of conf_win_left_offset or conf_win_right_offset is error!\n");
        return false;
    }
    if (top >= halfHeight || bottom >= halfHeight) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of conf_win_top_offset or conf_win_bottom_offset is error!\n");
        return false;
    }
    if (left + right >= halfWidth) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of conf_win_left_offset and conf_win_right_offset is error!\n");
        return false;
    }
    if (top + bottom >= halfHeight) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of conf_win_top_offset and conf_win_bottom_offset is error!\n");
        return false;
    }
    sps.conf_win_left_offset = static_cast<int32_t>(left);
    sps.conf_win_right_offset = static_cast<int32_t>(right);
    sps.conf_win_top_offset = static_cast<int32_t>(top);
    sps.conf_win_bottom_offset = static_cast<int32_t>(bottom);
    return true;
}

// chroma_format_idc to bit_depth_chroma_minus8: 4:2:0 and 8 bits only;
// false after a logged refusal.
template <class Reader>
bool H265_ReadSpsFormat(Reader &reader, H265Sps &sps, H265SpsForm form)
{
    const uint32_t chroma = reader.Ue();
    if (chroma != 1) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of chroma_format_idc is %d, should be equal to 1!\n",
                   static_cast<int32_t>(chroma));
        return false;
    }
    sps.chroma_format_idc = 1;
    constexpr uint32_t kLargest = 0x7FFFFFFFU;
    const uint32_t width = reader.Ue();
    if (form.refuseSizes && (width == 0 || width > kLargest)) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of pic_width_in_luma_samples is %d, should be bigger than 0 !\n",
                   static_cast<int32_t>(width));
        return false;
    }
    const uint32_t height = reader.Ue();
    if (form.refuseSizes && (height == 0 || height > kLargest)) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of pic_height_in_luma_samples is %d, should be bigger than 0 \n",
                   static_cast<int32_t>(height));
        return false;
    }
    sps.pic_width_in_luma_samples = width > kLargest ? 0 : static_cast<int32_t>(width);
    sps.pic_height_in_luma_samples = height > kLargest ? 0 : static_cast<int32_t>(height);
    if (!H265_ReadSpsConformanceWindow(reader, sps)) {
        return false;
    }
    const uint32_t lumaMinus8 = reader.Ue();
    const uint32_t chromaMinus8 = reader.Ue();
    if (form.depthsBeforeChecks) {
        sps.BitDepthY = static_cast<int32_t>(lumaMinus8 + 8);
        sps.BitDepthC = static_cast<int32_t>(chromaMinus8 + 8);
    }
    if (lumaMinus8 != 0) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : The value of bit_depth_luma is %d, should be equal to 8!\n",
                   H265_SpsLogged(lumaMinus8, 8, form.refusedAsMinus1));
        return false;
    }
    if (chromaMinus8 != 0) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of bit_depth_chroma is %d, should be equal to 8!\n",
                   H265_SpsLogged(chromaMinus8, 8, form.refusedAsMinus1));
        return false;
    }
    sps.BitDepthY = 8;
    sps.BitDepthC = 8;
    if (form.subSampling) {
        for (int32_t plane = 0; plane < 3; ++plane) {
            sps.log2_sub_width[plane] = plane == 0 ? 0 : 1;
            sps.log2_sub_height[plane] = plane == 0 ? 0 : 1;
        }
    }
    return true;
}

// From chroma_format_idc to the end of the SPS; false after a logged
// refusal (by the reading or a hook).
template <class Reader, class Hooks>
bool H265_ReadSpsBody(Reader &reader, Hooks &hooks, const H265Vps &vps, H265Sps &sps, H265SpsForm form)
{
    if (!hooks.Format()) {
        return false;
    }
    const uint32_t pocLsbMinus4 = reader.Ue();
    if (pocLsbMinus4 > 12) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of log2_max_pic_order_cnt_lsb is %d, should be less than 17!\n",
                   H265_SpsLogged(pocLsbMinus4, 4, form.refusedAsMinus1));
        return false;
    }
    sps.log2_max_pic_order_cnt_lsb = static_cast<int32_t>(pocLsbMinus4) + 4;
    if (!hooks.SubLayerOrdering() || !hooks.BlockSizes()) {
        return false;
    }
    sps.scaling_list_enabled_flag = static_cast<int32_t>(reader.U(1));
    if (sps.scaling_list_enabled_flag == 0) {
        if (form.scaling.keep) {
            (void)memset_s(sps.scaling.lists, sizeof(sps.scaling.lists), 16, sizeof(sps.scaling.lists));
            (void)memset_s(sps.scaling.dc, sizeof(sps.scaling.dc), 16, sizeof(sps.scaling.dc));
        }
    } else {
        sps.sps_scaling_list_data_present_flag = static_cast<int32_t>(reader.U(1));
        if (sps.sps_scaling_list_data_present_flag != 0) {
            if (!H265_ReadScalingListData(reader, form.scaling.keep ? &sps.scaling : nullptr, form.scaling)) {
                return false;
            }
        } else if (form.scaling.keep) {
            for (int32_t sizeId = 0; sizeId < 4; ++sizeId) {
                for (int32_t matrixId = 0; matrixId < (sizeId == 3 ? 2 : 6); ++matrixId) {
                    H265_DefaultScalingList(sizeId, matrixId, sps.scaling.lists[sizeId][matrixId]);
                    sps.scaling.dc[sizeId][matrixId] = 16;
                }
            }
        }
    }
    sps.amp_enabled_flag = static_cast<int32_t>(reader.U(1));
    sps.sample_adaptive_offset_enabled_flag = static_cast<int32_t>(reader.U(1));
    sps.pcm_enabled_flag = static_cast<int32_t>(reader.U(1));
    if (sps.pcm_enabled_flag != 0 && !H265_ReadSpsPcm(reader, sps, form.pcm)) {
        return false;
    }
    if (!H265_ReadSpsReferenceSets(reader, sps, form.stRps)) {
        return false;
    }
    sps.sps_temporal_mvp_enabled_flag = static_cast<int32_t>(reader.U(1));
    sps.strong_intra_smoothing_enabled_flag = static_cast<int32_t>(reader.U(1));
    hooks.BeforeVui();
    sps.vui_parameters_present_flag = static_cast<int32_t>(reader.U(1));
    if (sps.vui_parameters_present_flag != 0 && !H265_ReadVui(reader, vps, sps, form.vui)) {
        return false;
    }
    return H265_ReadSpsExtensions(reader, sps, form.extensions);
}

// seq_parameter_set_rbsp() whole: the header up to sps_seq_parameter_set_id
// with the checks both users make, then the body; false after a logged
// refusal. The side is the body's hooks and has besides
//   uint32_t VpsSlots()                  the VPS ids the user keeps
//   const H265Vps &Vps(int32_t id)
//   int32_t LayerId()                    nuh_layer_id of the unit
//   void Ptl(H265Ptl &, int32_t maxSub, int32_t coded)
//                                        profile_tier_level(1, ..) with its warnings; maxSub is
//                                        sps_max_sub_layers_minus1, coded the 3 bits as coded
//   uint32_t SpsSlots()                  the SPS ids the user keeps
//   H265Sps &Slot(uint32_t id, const H265Vps &vps, bool inferred)
//                                        the slot of the id, cleared as the user starts a set;
//                                        inferred: a second layer's SPS that takes its format and
//                                        sub-layer ordering from another (the hooks then read none)
// The slot is valid only once the whole set is read.
template <class Reader, class Side>
bool H265_ReadSps(Reader &reader, Side &side, H265SpsForm form)
{
    const auto vpsId = static_cast<int32_t>(reader.U(4));
    if (vpsId >= static_cast<int32_t>(side.VpsSlots())) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of sps_video_parameter_set_id is %d, which should be in the range of "
                   "0~MaxVpsNum-1!\n",
                   vpsId);
        return false;
    }
    const H265Vps &vps = side.Vps(vpsId);
    if (vps.valid == 0) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The ID of VPS that current SPS refered is %d, which is not exist!\n", vpsId);
        return false;
    }
    const auto coded = static_cast<int32_t>(reader.U(3));
    int32_t maxSub = 0;
    bool inferred = false;
    if (side.LayerId() == 0) {
        if (coded == 7) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : The value of sps_max_sub_layers_minus1 is %d, should be less than 7 !\n",
                       coded);
            return false;
        }
        maxSub = coded;
    } else {
        // A second layer's SPS counts one sub-layer.
        inferred = coded == 7;
    }
    int32_t nesting = form.inferredNesting;
    H265Ptl ptl{};
    if (!inferred) {
        nesting = static_cast<int32_t>(reader.U(1));
        if (nesting != 1 && (maxSub == 0 || vps.vps_temporal_id_nesting_flag != 0)) {
            reader.Log(H265LogLevel::kWarning,
                       "IVL265D_Decode : when sps_max_sub_layers_minus1 is equal to 0 or vps_temporal_id_nesting_flag "
                       "is equal to 1,The value of sps_temporal_id_nesting_flag should be equal to 1, but now it is "
                       "%d!\n",
                       nesting);
        }
        side.Ptl(ptl, maxSub, coded);
    }
    const uint32_t id = reader.Ue();
    if (id >= 16) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of sps_seq_parameter_set_id is %d, should be less than 16!\n",
                   static_cast<int32_t>(id));
        return false;
    }
    if (id >= side.SpsSlots()) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of sps_seq_parameter_set_id is %d, which is more than the value of "
                   "iMaxSPSNumMinus1,Please enlarge the parameter of iMaxSPSNum !\n",
                   static_cast<int32_t>(id));
        return false;
    }
    H265Sps &sps = side.Slot(id, vps, inferred);
    sps.sps_video_parameter_set_id = vpsId;
    sps.sps_max_sub_layers_minus1 = maxSub;
    sps.sps_temporal_id_nesting_flag = nesting;
    sps.ptl = ptl;
    sps.sps_seq_parameter_set_id = static_cast<int32_t>(id);
    if (!H265_ReadSpsBody(reader, side, vps, sps, form)) {
        return false;
    }
    sps.valid = 1;
    return true;
}

}  // namespace dodada::h26x

#endif
