/*
 * Builds the two zig-zag scan tables and holds the level check and refusal texts that go with the
 * parameter set readers in the header. The raster-order scans are converted at compile time to
 * column-major order and copied into plain arrays, which H264_ReadScalingList indexes to place
 * each value it reads. H264_ReadSps calls the level check, and a caller holding an H264PsResult
 * gets its log line here. Nothing here keeps mutable state, so no order of calls matters.
 */
#include "h26x_syntax/h264_param_sets.h"

namespace dodada::h26x {

namespace {

// Entry k is the raster index (4 x row + column) of the k-th coefficient in scan order. Each index
// must occur exactly once, or the list reader would leave some entry unwritten.
constexpr uint8_t kZigzag4x4Raster[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
constexpr uint8_t kZigzag8x8Raster[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Transposes a raster scan of a kSide x kSide block while keeping the scan order.
template <int kSide>
struct ColumnMajorScan {
    uint8_t v[kSide * kSide];
    // The v() initialiser is needed because, before C++20, a constexpr constructor must initialise
    // every member.
    constexpr explicit ColumnMajorScan(const uint8_t (&raster)[kSide * kSide]) : v()
    {
        for (int k = 0; k < kSide * kSide; ++k) {
            // For the 4x4 scan, k = 2 holds raster 4, which is column 0, row 1, and becomes 4 * 0
            // + 1 = 1; k = 1 holds raster 1 and becomes 4.
            v[k] = static_cast<uint8_t>(kSide * (raster[k] % kSide) + raster[k] / kSide);
        }
    }
};
constexpr ColumnMajorScan<4> kScan4x4{kZigzag4x4Raster};
constexpr ColumnMajorScan<8> kScan8x8{kZigzag8x8Raster};

}  // namespace

// The extern declaration in the header gives this const array external linkage. Its entries are
// constant expressions, so it is filled before any dynamic initialisation runs.
const uint8_t kH264Zigzag4x4ColumnMajor[16] = {
#define Z(k) kScan4x4.v[k]
    Z(0), Z(1), Z(2), Z(3), Z(4), Z(5), Z(6), Z(7), Z(8), Z(9), Z(10), Z(11), Z(12), Z(13), Z(14), Z(15)
#undef Z
};

const uint8_t kH264Zigzag8x8ColumnMajor[64] = {
#define Z(k) kScan8x8.v[k]
    Z(0),  Z(1),  Z(2),  Z(3),  Z(4),  Z(5),  Z(6),  Z(7),  Z(8),  Z(9),  Z(10), Z(11), Z(12),
    Z(13), Z(14), Z(15), Z(16), Z(17), Z(18), Z(19), Z(20), Z(21), Z(22), Z(23), Z(24), Z(25),
    Z(26), Z(27), Z(28), Z(29), Z(30), Z(31), Z(32), Z(33), Z(34), Z(35), Z(36), Z(37), Z(38),
    Z(39), Z(40), Z(41), Z(42), Z(43), Z(44), Z(45), Z(46), Z(47), Z(48), Z(49), Z(50), Z(51),
    Z(52), Z(53), Z(54), Z(55), Z(56), Z(57), Z(58), Z(59), Z(60), Z(61), Z(62), Z(63)
#undef Z
};

// H264_ReadSps refuses values above 51 first, so a false here marks a gap in the list: 14 gives
// kLevelNotInAnnexA, 52 gives kLevelAbove51.
bool H264_IsAnnexALevel(uint32_t level)
{
    static constexpr uint32_t kLevels[] = {9, 10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51};
    for (uint32_t known : kLevels) {
        if (known == level) {
            return true;
        }
    }
    return false;
}

// Returns string literals, so the caller never frees them and may keep the pointer.
const char *H264_PsResultText(H264PsResult result)
{
    using R = H264PsResult;
    switch (result) {
    case R::kOk:
        return "";
    case R::kProfile:
        return "decode_sps : profile_idc is not 66/77/100!\n";
    case R::kLevelAbove51:
        return "decode_sps : level_idc exceeds 51!\n";
    case R::kLevelNotInAnnexA:
        return "decode_sps : level_idc is not the value in h.264 white paper ANEX. A!\n";
    case R::kSpsId:
        return "decode_sps : sps_id exceeds 31!\n";
    case R::kPpsId:
        return "decode_pps : pps_id exceeds 255!\n";
    case R::kPpsSpsId:
        return "decode_pps : sps_id exceeds 31!\n";
    case R::kChromaFormat:
        return "decode_sps : chroma_format_idc is not 1!\n";
    case R::kBitDepthLuma:
        return "decode_sps : bit_depth_luma_minus8 is not 0!\n";
    case R::kBitDepthChroma:
        return "decode_sps : bit_depth_chroma_minus8 is not 0!\n";
    case R::kTransformBypass:
        return "decode_sps : qpprime_y_zero_transform_bypass_flag is not 0!\n";
    case R::kLog2MaxFrameNum:
        return "decode_sps : log2_max_frame_num_minus4 exceeds 12!\n";
    case R::kPocType:
        return "decode_sps : pic_order_cnt_type exceeds 2!\n";
    case R::kLog2MaxPocLsb:
        return "decode_sps : log2_max_pic_order_cnt_lsb_minus4 exceeds 12!\n";
    case R::kPocOffsetUnreadable:
        return "decode_sps : a picture order count offset can't be decoded!\n";
    case R::kPocCycleZero:
        return "decode_sps : num_ref_frames_in_pic_order_cnt_cycle can't equal to 0!\n";
    // This bound also keeps the offset loop inside the 255 entries of offset_for_ref_frame.
    case R::kPocCycleAbove255:
        return "decode_sps : num_ref_frames_in_pic_order_cnt_cycle exceeds 255!\n";
    case R::kRefFrames:
        return "decode_sps : num_ref_frames exceeds 16!\n";
    // Returned when the coded value is 0, a picture one macroblock wide; large widths are caught
    // by kPictureSize.
    case R::kWidth:
        return "decode_sps : pic_width_in_mbs_minus1 exceeds the range!\n";
    case R::kHeight:
        return "decode_sps : pic_height_in_map_units_minus1 exceeds the range!\n";
    // The product of both sizes is tested: 120 x 75 = 9000 macroblocks passes, 120 x 76 = 9120
    // does not.
    case R::kPictureSize:
        return "decode_sps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds the range!\n";
    case R::kFieldCoding:
        return "decode_sps : frame_mbs_only_flag indicates field!\n";
    case R::kCropOffsets:
        return "decode_sps : crop offsets exceeds limits!\n";
    case R::kSliceGroupsAbove7:
        return "decode_pps : num_slice_groups_minus1 exceeds 7!\n";
    // Covers 1 to 7, since larger values have already given kSliceGroupsAbove7.
    case R::kSliceGroups:
        return "decode_pps : num_slice_groups_minus1 is not 0!\n";
    case R::kRefIdxL0:
        return "decode_pps : num_ref_idx_l0_active_minus1 exceeds 31!\n";
    case R::kRefIdxL1:
        return "decode_pps : num_ref_idx_l1_active_minus1 exceeds 31!\n";
    case R::kWeightedPred:
        return "decode_pps : weighted_pred_flag is not 0!\n";
    case R::kWeightedBipred:
        return "decode_pps : weighted_bipred_idc is not 0!\n";
    // The accepted range -26..25 gives an initial QP of 0..51.
    case R::kPicInitQp:
        return "decode_pps : pic_init_qp_minus26 exceeds range!\n";
    case R::kPicInitQs:
        return "decode_pps : pic_init_qs_minus26 exceeds range!\n";
    case R::kChromaQpOffset:
        return "decode_pps : chroma_qp_index_offset exceeds range!\n";
    // From here on the results come from the VUI and HRD readers.
    case R::kCpbCount:
        return "cpb_cnt_minus1 exceeds 32!\n";
    case R::kMaxBytesPerPicDenom:
        return "max_bytes_per_pic_denom exceeds 16!\n";
    case R::kMaxBitsPerMbDenom:
        return "max_bits_per_mb_denom exceeds 16!\n";
    case R::kLog2MaxMvLengthHorizontal:
        return "log2_max_mv_length_horizontal exceeds 16!\n";
    case R::kLog2MaxMvLengthVertical:
        return "log2_max_mv_length_vertical exceeds 16!\n";
    case R::kNumReorderFrames:
        return "num_reorder_frames exceeds 16!\n";
    }
    return "";
}

}  // namespace dodada::h26x
