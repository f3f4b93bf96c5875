// Readers of the H.265 profile-tier-level, SPS, PPS and slice segment header:
// the fields the jitter buffer and the packetiser use.
#include "video_engine/netate/netate_h265_headers.h"

#include "video_engine/netate/netate_bit_reader.h"

namespace vme_v_netate {

// Extracts selected fields from H.265 parameter sets and slice segment headers, stepping over the
// rest so that later fields are read from the right bits. The SPS reader calls the
// profile-tier-level reader on its own bit reader, and the slice reader needs the SPS and PPS
// records filled beforehand. Unlike the H.264 readers, these report only null pointers, with -1;
// values are stored without range checks, so code using them must bound them itself. Optional
// fields that are absent mostly keep what the caller put in the record.
void NetATE_H265ReadPtl(H265BitReader &reader, uint32_t maxSubLayersMinus1, H265ProfileTierLevel *ptl)
{
    // Bounds the index used on the sub-layer arrays below, as the coded value can be as high as 7.
    if (maxSubLayersMinus1 > kH265MaxSubLayers - 1) {
        maxSubLayersMinus1 = kH265MaxSubLayers - 1;
    }
    ptl->general_profile_space = reader.ReadBits(2);
    ptl->general_tier_flag = reader.ReadBit();
    ptl->general_profile_idc = reader.ReadBits(5);
    for (uint32_t j = 0; j < 32; ++j) {
        ptl->general_profile_compatibility_flag[j] = reader.ReadBit();
    }
    ptl->general_progressive_source_flag = reader.ReadBit();
    ptl->general_interlaced_source_flag = reader.ReadBit();
    ptl->general_non_packed_constraint_flag = reader.ReadBit();
    ptl->general_frame_only_constraint_flag = reader.ReadBit();
    // Completes the fixed general part: 2 + 1 + 5 + 32 + 4 + 44 + 8 bits with the level, or 12
    // bytes.
    reader.SkipBits(44);  // constraint and reserved bits
    ptl->general_level_idc = reader.ReadBits(8);
    // The presence flags of all sub-layers come first, ahead of any sub-layer data, hence two
    // separate loops.
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        ptl->sub_layer_profile_present_flag[i] = reader.ReadBit();
        ptl->sub_layer_level_present_flag[i] = reader.ReadBit();
    }
    if (maxSubLayersMinus1 > 0) {
        // The flag pairs are padded to eight pairs whenever there is at least one. With two
        // sub-layers, 4 bits are read and 12 skipped, 16 in total.
        reader.SkipBits(2 * (8 - maxSubLayersMinus1));
    }
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        if (ptl->sub_layer_profile_present_flag[i] != 0) {
            ptl->sub_layer_profile_space[i] = reader.ReadBits(2);
            ptl->sub_layer_tier_flag[i] = reader.ReadBit();
            ptl->sub_layer_profile_idc[i] = reader.ReadBits(5);
            // Compatibility flags, four source flags and the constraint bits; with the 8 bits just
            // read this makes 88 per sub-layer profile.
            reader.SkipBits(32 + 4 + 44);
        }
        if (ptl->sub_layer_level_present_flag[i] != 0) {
            ptl->sub_layer_level_idc[i] = reader.ReadBits(8);
        }
    }
}

int32_t NetATE_H265ReadSps(const uint8_t *payload, uint32_t length, H265SpsRecord *sps)
{
    if (payload == nullptr || sps == nullptr) {
        return -1;
    }
    H265BitReader reader(payload, length, kRbspCopyMax);
    sps->sps_video_parameter_set_id = reader.ReadBits(4);
    sps->sps_max_sub_layers_minus1 = reader.ReadBits(3);
    sps->sps_temporal_id_nesting_flag = reader.ReadBit();
    NetATE_H265ReadPtl(reader, sps->sps_max_sub_layers_minus1, &sps->ptl);
    sps->sps_seq_parameter_set_id = reader.ReadUe();
    sps->chroma_format_idc = reader.ReadUe();
    // Only 4:4:4 streams code this flag; it later adds colour_plane_id to slice headers.
    if (sps->chroma_format_idc == 3) {
        sps->separate_colour_plane_flag = reader.ReadBit();
    }
    sps->pic_width_in_luma_samples = reader.ReadUe();
    sps->pic_height_in_luma_samples = reader.ReadUe();
    sps->conformance_window_flag = reader.ReadBit();
    if (sps->conformance_window_flag != 0) {
        sps->conf_win_left_offset = reader.ReadUe();
        sps->conf_win_right_offset = reader.ReadUe();
        sps->conf_win_top_offset = reader.ReadUe();
        sps->conf_win_bottom_offset = reader.ReadUe();
    }
    // Stored as the real depth, so a coded 0 becomes 8 bits.
    sps->bit_depth_luma = reader.ReadUe() + 8;
    sps->bit_depth_chroma = reader.ReadUe() + 8;
    sps->log2_max_pic_order_cnt_lsb = reader.ReadUe() + 4;
    uint32_t orderingInfo = reader.ReadBit();
    uint32_t maxSubLayers = sps->sps_max_sub_layers_minus1 > kH265MaxSubLayers - 1 ? kH265MaxSubLayers - 1
                                                                                    : sps->sps_max_sub_layers_minus1;
    // With the flag set there is one triple for each sub-layer, otherwise a single one for the
    // highest. For sps_max_sub_layers_minus1 of 2 that is three triples or one.
    for (uint32_t i = orderingInfo != 0 ? 0 : maxSubLayers; i <= maxSubLayers; ++i) {
        (void)reader.ReadUe();  // max_dec_pic_buffering_minus1
        (void)reader.ReadUe();  // max_num_reorder_pics
        (void)reader.ReadUe();  // max_latency_increase_plus1
    }
    sps->log2_min_luma_coding_block_size = reader.ReadUe() + 3;
    // The second code is the difference to the smallest block size: 0 and 3 give 3 + 3 = 6, a
    // 64-sample block.
    sps->log2_ctb_size = sps->log2_min_luma_coding_block_size + reader.ReadUe();
    return 0;
}

// Reads just the leading fields, those that shape the slice segment header; everything behind
// num_extra_slice_header_bits is left alone.
int32_t NetATE_H265ReadPps(const uint8_t *payload, uint32_t length, H265PpsRecord *pps)
{
    if (payload == nullptr || pps == nullptr) {
        return -1;
    }
    H265BitReader reader(payload, length, kRbspCopyMax);
    pps->pps_pic_parameter_set_id = reader.ReadUe();
    pps->pps_seq_parameter_set_id = reader.ReadUe();
    pps->dependent_slice_segments_enabled_flag = reader.ReadBit();
    pps->output_flag_present_flag = reader.ReadBit();
    pps->num_extra_slice_header_bits = reader.ReadBits(3);
    return 0;
}

namespace {

// Bits of slice_segment_address: Ceil(Log2(PicSizeInCtbsY)).
uint32_t SegmentAddressBits(const H265SpsRecord &sps)
{
    // Keeps the shift below within bounds for an unfilled or implausible record; such a record
    // yields a width of 0.
    if (sps.log2_ctb_size < 3 || sps.log2_ctb_size > 6) {
        return 0;
    }
    uint32_t ctb = 1u << sps.log2_ctb_size;
    // Partial blocks at the right and bottom edges count as whole ones. For 1920x1080 with
    // 64-sample blocks this is 30 * 17 = 510, which needs 9 bits.
    uint64_t ctbs = (uint64_t{sps.pic_width_in_luma_samples} + ctb - 1) / ctb *
                    ((uint64_t{sps.pic_height_in_luma_samples} + ctb - 1) / ctb);
    uint32_t bits = 0;
    while (bits < 32 && (uint64_t{1} << bits) < ctbs) {
        ++bits;
    }
    return bits;
}

}  // namespace

// Reads a slice segment header up to the picture order count. The record should arrive zeroed,
// because dependent_slice_segment_flag is tested even when the PPS does not enable it and nothing
// was read into it.
int32_t NetATE_H265ReadSliceHeader(const uint8_t *payload, uint32_t length, uint32_t nalType,
                                   const H265SpsRecord *sps, const H265PpsRecord *pps, H265SliceHeaderRecord *header)
{
    if (payload == nullptr || sps == nullptr || pps == nullptr || header == nullptr) {
        return -1;
    }
    H265BitReader reader(payload, length, kRbspCopyMax);
    header->first_slice_segment_in_pic_flag = reader.ReadBit();
    // These types are the random access pictures, and only they carry this flag.
    if (nalType >= 16 && nalType <= 23) {
        header->no_output_of_prior_pics_flag = reader.ReadBit();
    }
    header->slice_pic_parameter_set_id = reader.ReadUe();
    // The first segment sits at address 0 by definition, so neither the dependent flag nor an
    // address is coded for it.
    if (header->first_slice_segment_in_pic_flag == 0) {
        if (pps->dependent_slice_segments_enabled_flag != 0) {
            header->dependent_slice_segment_flag = reader.ReadBit();
        }
        header->slice_segment_address = reader.ReadBits(SegmentAddressBits(*sps));
        // A dependent segment takes its remaining values from the preceding independent one; they
        // are not in its bits and are not copied here.
        if (header->dependent_slice_segment_flag != 0) {
            return 0;
        }
    }
    reader.SkipBits(pps->num_extra_slice_header_bits);
    header->slice_type = reader.ReadUe();
    // Without the field in the stream a picture is meant for output, so 1 is the default.
    header->pic_output_flag = pps->output_flag_present_flag != 0 ? reader.ReadBit() : 1;
    if (sps->separate_colour_plane_flag != 0) {
        header->colour_plane_id = reader.ReadBits(2);
    }
    // Types 19 and 20 are IDR pictures, whose order count restarts at 0 and is not coded.
    if (nalType != 19 && nalType != 20) {
        // The standard allows 16 bits at most; the cap holds back a larger unchecked SPS value.
        uint32_t bits = sps->log2_max_pic_order_cnt_lsb > 16 ? 16 : sps->log2_max_pic_order_cnt_lsb;
        header->slice_pic_order_cnt_lsb = reader.ReadBits(bits);
    }
    return 0;
}

}  // namespace vme_v_netate
