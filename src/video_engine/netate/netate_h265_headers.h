// Readers of the H.265 profile-tier-level, SPS, PPS and slice segment
// header: the fields the jitter buffer and the packetiser use. They check
// nothing beyond their input (0, or -1 for a null input); bits missing at
// the end read as zeros.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_H265_HEADERS_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_H265_HEADERS_H

#include <stdint.h>

namespace vme_v_netate {

class H265BitReader;

constexpr uint32_t kH265MaxSubLayers = 7;

struct H265ProfileTierLevel {
    uint32_t general_profile_space;
    uint32_t general_tier_flag;
    uint32_t general_profile_idc;
    uint32_t general_profile_compatibility_flag[32];
    uint32_t general_progressive_source_flag;
    uint32_t general_interlaced_source_flag;
    uint32_t general_non_packed_constraint_flag;
    uint32_t general_frame_only_constraint_flag;
    uint32_t general_level_idc;
    uint32_t sub_layer_profile_present_flag[kH265MaxSubLayers];
    uint32_t sub_layer_level_present_flag[kH265MaxSubLayers];
    uint32_t sub_layer_profile_space[kH265MaxSubLayers];
    uint32_t sub_layer_tier_flag[kH265MaxSubLayers];
    uint32_t sub_layer_profile_idc[kH265MaxSubLayers];
    uint32_t sub_layer_level_idc[kH265MaxSubLayers];
};

struct H265SpsRecord {
    uint32_t sps_video_parameter_set_id;
    uint32_t sps_max_sub_layers_minus1;
    uint32_t sps_temporal_id_nesting_flag;
    H265ProfileTierLevel ptl;
    uint32_t sps_seq_parameter_set_id;
    uint32_t chroma_format_idc;
    uint32_t separate_colour_plane_flag;
    uint32_t pic_width_in_luma_samples;
    uint32_t pic_height_in_luma_samples;
    uint32_t conformance_window_flag;
    uint32_t conf_win_left_offset;
    uint32_t conf_win_right_offset;
    uint32_t conf_win_top_offset;
    uint32_t conf_win_bottom_offset;
    uint32_t bit_depth_luma;    // value + 8
    uint32_t bit_depth_chroma;  // value + 8
    uint32_t log2_max_pic_order_cnt_lsb;  // value + 4
    // Read further so that the segment address of a later slice segment can
    // be stepped over.
    uint32_t log2_min_luma_coding_block_size;
    uint32_t log2_ctb_size;
};

struct H265PpsRecord {
    uint32_t pps_pic_parameter_set_id;
    uint32_t pps_seq_parameter_set_id;
    uint32_t dependent_slice_segments_enabled_flag;
    uint32_t output_flag_present_flag;
    uint32_t num_extra_slice_header_bits;
};

struct H265SliceHeaderRecord {
    uint32_t first_slice_segment_in_pic_flag;
    uint32_t no_output_of_prior_pics_flag;  // random-access pictures (types 16..23)
    uint32_t slice_pic_parameter_set_id;
    uint32_t dependent_slice_segment_flag;  // 1: the rest is the previous segment's
    uint32_t slice_segment_address;
    uint32_t slice_type;
    uint32_t pic_output_flag;
    uint32_t colour_plane_id;
    uint32_t slice_pic_order_cnt_lsb;  // 0 for IDR pictures (types 19, 20)
};

// Reads the block for maxSubLayersMinus1 sub-layers (profile present).
void NetATE_H265ReadPtl(H265BitReader &reader, uint32_t maxSubLayersMinus1, H265ProfileTierLevel *ptl);
// payload: behind the 2-byte NAL header.
int32_t NetATE_H265ReadSps(const uint8_t *payload, uint32_t length, H265SpsRecord *sps);
int32_t NetATE_H265ReadPps(const uint8_t *payload, uint32_t length, H265PpsRecord *pps);
// nalType: of the slice's NAL unit (random-access pictures carry one more
// flag; IDR pictures no order count).
int32_t NetATE_H265ReadSliceHeader(const uint8_t *payload, uint32_t length, uint32_t nalType,
                                   const H265SpsRecord *sps, const H265PpsRecord *pps,
                                   H265SliceHeaderRecord *header);

}  // namespace vme_v_netate

#endif
