// H.264 sequence and picture parameter sets: one record of each and one
// reading of their syntax (with the VUI's and HRD's fields a decoder keeps,
// and the scaling lists), over any bit reader. The H.264 decoder and the RTP
// stack's reference parser both read their sets through it; each keeps its
// own table of sets, its reader (what a read past the end gives), its error
// codes and log, and the checks only it makes.
//
// The subset read is the one both users accept: profiles 66, 77 and 100,
// 4:2:0, 8-bit, frames only, one slice group, no weighted prediction, at
// most 9000 macroblocks. A refusal is a result (H264PsResult) with the line
// both users log for it.
//
// The reader is any type with
//   uint32_t U(uint32_t n)      n (1..32) bits; whatever the reader gives past the end
//   uint32_t Ue()               ue(v); over-long codes as values the range checks refuse
//   int32_t Se()                se(v)
//   bool Se32(int32_t &value)   se(v) of up to 32 leading zeros; false when unreadable
//   bool MoreRbspData()         more_rbsp_data()
#ifndef DODADA_H26X_SYNTAX_H264_PARAM_SETS_H
#define DODADA_H26X_SYNTAX_H264_PARAM_SETS_H

#include <cstdint>

namespace dodada::h26x {

constexpr int32_t kH264MaxSpsId = 31;
constexpr int32_t kH264MaxPpsId = 255;
constexpr uint64_t kH264MaxMbs = 9000;

struct H264HrdParams {
    int32_t cpb_cnt_minus1;
    int32_t cpb_removal_delay_length_minus1;
    int32_t dpb_output_delay_length_minus1;
    int32_t time_offset_length;
};

// The eight scaling lists of a set (six 4x4, two 8x8) as read: each list's
// present and use-default flags, and its values in column-major order
// (entry 4 x column + row, 8 x column + row), the order in which the
// decoder's residual layer stores coefficients.
struct H264ScalingLists {
    uint8_t present[8];
    uint8_t useDefault[8];
    uint8_t list4x4[6][16];
    uint8_t list8x8[2][64];
};

struct H264Sps {
    int32_t profile_idc;
    int32_t constraint_set0_flag;
    int32_t constraint_set1_flag;
    int32_t constraint_set2_flag;
    int32_t level_idc;
    int32_t seq_parameter_set_id;
    int32_t chroma_format_idc;
    int32_t bit_depth_luma_minus8;
    int32_t bit_depth_chroma_minus8;
    int32_t qpprime_y_zero_transform_bypass_flag;
    int32_t seq_scaling_matrix_present_flag;
    H264ScalingLists scaling;
    int32_t log2_max_frame_num_minus4;
    int32_t pic_order_cnt_type;
    int32_t log2_max_pic_order_cnt_lsb_minus4;
    int32_t delta_pic_order_always_zero_flag;
    int32_t offset_for_non_ref_pic;
    int32_t offset_for_top_to_bottom_field;
    int32_t num_ref_frames_in_pic_order_cnt_cycle;
    int32_t offset_for_ref_frame[255];
    int32_t num_ref_frames;
    int32_t gaps_in_frame_num_value_allowed_flag;  // always 0: gaps are handled as losses
    int32_t pic_width_in_mbs_minus1;
    int32_t pic_height_in_map_units_minus1;
    int32_t frame_mbs_only_flag;
    int32_t mb_adaptive_frame_field_flag;
    int32_t direct_8x8_inference_flag;
    int32_t frame_cropping_flag;
    int32_t frame_crop_left_offset;
    int32_t frame_crop_right_offset;
    int32_t frame_crop_top_offset;
    int32_t frame_crop_bottom_offset;
    int32_t vui_parameters_present_flag;
    // Filled by H264_ReadVui (0 where it is not called).
    int32_t nal_hrd_parameters_present_flag;
    H264HrdParams nal_hrd;
    int32_t vcl_hrd_parameters_present_flag;
    H264HrdParams vcl_hrd;
    int32_t pic_struct_present_flag;
};

struct H264Pps {
    int32_t pic_parameter_set_id;
    int32_t seq_parameter_set_id;
    int32_t entropy_coding_mode_flag;
    int32_t bottom_field_pic_order_in_frame_present_flag;
    int32_t num_slice_groups_minus1;
    int32_t num_ref_idx_l0_default_active_minus1;
    int32_t num_ref_idx_l1_default_active_minus1;
    int32_t weighted_pred_flag;
    int32_t weighted_bipred_idc;
    int32_t pic_init_qp_minus26;
    int32_t pic_init_qs_minus26;
    int32_t chroma_qp_index_offset;
    int32_t second_chroma_qp_index_offset;  // chroma_qp_index_offset when absent; not range-checked here
    int32_t deblocking_filter_control_present_flag;
    int32_t constrained_intra_pred_flag;
    int32_t redundant_pic_cnt_present_flag;
    int32_t transform_8x8_mode_flag;
    int32_t pic_scaling_matrix_present_flag;
    H264ScalingLists scaling;
};

// Why a set was refused. The ones before kChromaFormat come before the set's
// id is known (the caller's table stays as it was); from kChromaFormat on the
// id is in the record and the caller empties that id's slot.
enum class H264PsResult : uint8_t {
    kOk,
    kProfile,
    kLevelAbove51,
    kLevelNotInAnnexA,
    kSpsId,
    kPpsId,
    kPpsSpsId,
    kChromaFormat,
    kBitDepthLuma,
    kBitDepthChroma,
    kTransformBypass,
    kLog2MaxFrameNum,
    kPocType,
    kLog2MaxPocLsb,
    kPocOffsetUnreadable,  // only where the form stops there
    kPocCycleZero,
    kPocCycleAbove255,
    kRefFrames,
    kWidth,
    kHeight,
    kPictureSize,
    kFieldCoding,
    kCropOffsets,
    kSliceGroupsAbove7,
    kSliceGroups,
    kRefIdxL0,
    kRefIdxL1,
    kWeightedPred,
    kWeightedBipred,
    kPicInitQp,
    kPicInitQs,
    kChromaQpOffset,
    // The VUI (H264_ReadVui).
    kCpbCount,
    kMaxBytesPerPicDenom,
    kMaxBitsPerMbDenom,
    kLog2MaxMvLengthHorizontal,
    kLog2MaxMvLengthVertical,
    kNumReorderFrames,
};

inline bool H264_PsIdKnown(H264PsResult result)
{
    return result == H264PsResult::kOk || result >= H264PsResult::kChromaFormat;
}

// The log line of a refusal (ends in a newline); "" for kOk.
const char *H264_PsResultText(H264PsResult result);

// A user's error code for each kind of refusal (its codes differ, its
// grouping of refusals does not).
template <class Code>
struct H264PsCodes {
    Code ok;
    Code profile;    // kProfile
    Code level;      // kLevelAbove51
    Code syntax;     // kPocOffsetUnreadable, kPocCycleZero
    Code refFrames;  // kRefFrames
    Code picSize;    // kWidth, kHeight, kPictureSize
    Code field;      // kFieldCoding
    Code weighted;   // kWeightedPred, kWeightedBipred
    Code pps;        // the picture set's other refusals
    Code sps;        // the sequence set's (and the VUI's) other refusals
};

template <class Code>
Code H264_PsCode(H264PsResult result, const H264PsCodes<Code> &codes)
{
    using R = H264PsResult;
    switch (result) {
    case R::kOk:
        return codes.ok;
    case R::kProfile:
        return codes.profile;
    case R::kLevelAbove51:
        return codes.level;
    case R::kPocOffsetUnreadable:
    case R::kPocCycleZero:
        return codes.syntax;
    case R::kRefFrames:
        return codes.refFrames;
    case R::kWidth:
    case R::kHeight:
    case R::kPictureSize:
        return codes.picSize;
    case R::kFieldCoding:
        return codes.field;
    case R::kWeightedPred:
    case R::kWeightedBipred:
        return codes.weighted;
    case R::kPpsId:
    case R::kPpsSpsId:
    case R::kSliceGroupsAbove7:
    case R::kSliceGroups:
    case R::kRefIdxL0:
    case R::kRefIdxL1:
    case R::kPicInitQp:
    case R::kPicInitQs:
    case R::kChromaQpOffset:
        return codes.pps;
    default:
        return codes.sps;
    }
}

// Annex A level_idc values (9 stands for level 1b).
bool H264_IsAnnexALevel(uint32_t level);

// Where the two users' readings differ.
struct H264SpsForm {
    // An se(v) of picture order count type 1 that cannot be read: true
    // refuses the set (kPocOffsetUnreadable), false keeps the 0 the reader
    // gives and reads on.
    bool stopAtUnreadableOffset;
};

// Zig-zag scans of frame blocks, as column-major indices.
extern const uint8_t kH264Zigzag4x4ColumnMajor[16];
extern const uint8_t kH264Zigzag8x8ColumnMajor[64];

// The picture size less the crop offsets, in luma samples.
inline int32_t H264_SpsCroppedWidth(const H264Sps &sps)
{
    return 16 * (sps.pic_width_in_mbs_minus1 + 1) - 2 * (sps.frame_crop_left_offset + sps.frame_crop_right_offset);
}
inline int32_t H264_SpsCroppedHeight(const H264Sps &sps)
{
    return 16 * (sps.pic_height_in_map_units_minus1 + 1) -
           2 * (sps.frame_crop_top_offset + sps.frame_crop_bottom_offset);
}

// scaling_list(): size 16 or 64, values in column-major order.
template <class Reader>
void H264_ReadScalingList(Reader &reader, uint8_t *list, int size, uint8_t &useDefault)
{
    const uint8_t *scan = size == 16 ? kH264Zigzag4x4ColumnMajor : kH264Zigzag8x8ColumnMajor;
    int32_t lastScale = 8;
    int32_t nextScale = 8;
    useDefault = 0;
    for (int j = 0; j < size; ++j) {
        if (nextScale != 0) {
            const int32_t delta = reader.Se();
            // delta_scale lies in -128..127; the modulo keeps any value in 0..255.
            nextScale = static_cast<int32_t>(((static_cast<int64_t>(lastScale) + delta) % 256 + 256) % 256);
            useDefault = static_cast<uint8_t>(j == 0 && nextScale == 0);
        }
        list[scan[j]] = static_cast<uint8_t>(nextScale == 0 ? lastScale : nextScale);
        lastScale = list[scan[j]];
    }
}

// count lists (six 4x4, then 8x8), each behind its present flag.
template <class Reader>
void H264_ReadScalingLists(Reader &reader, int count, H264ScalingLists &lists)
{
    for (int i = 0; i < count; ++i) {
        lists.present[i] = static_cast<uint8_t>(reader.U(1));
        if (lists.present[i] == 0) {
            continue;
        }
        if (i < 6) {
            H264_ReadScalingList(reader, lists.list4x4[i], 16, lists.useDefault[i]);
        } else {
            H264_ReadScalingList(reader, lists.list8x8[i - 6], 64, lists.useDefault[i]);
        }
    }
}

// seq_parameter_set_data() up to vui_parameters_present_flag, into a record
// it clears first.
template <class Reader>
H264PsResult H264_ReadSps(Reader &reader, const H264SpsForm &form, H264Sps &sps)
{
    using R = H264PsResult;
    sps = H264Sps{};
    const uint32_t profile = reader.U(8);
    if (profile != 66 && profile != 77 && profile != 100) {
        return R::kProfile;
    }
    sps.profile_idc = static_cast<int32_t>(profile);
    sps.constraint_set0_flag = static_cast<int32_t>(reader.U(1));
    sps.constraint_set1_flag = static_cast<int32_t>(reader.U(1));
    sps.constraint_set2_flag = static_cast<int32_t>(reader.U(1));
    (void)reader.U(5);  // constraint_set3..5 and the reserved bits
    const uint32_t level = reader.U(8);
    if (level > 51) {
        return R::kLevelAbove51;
    }
    if (!H264_IsAnnexALevel(level)) {
        return R::kLevelNotInAnnexA;
    }
    sps.level_idc = static_cast<int32_t>(level);
    const uint32_t id = reader.Ue();
    if (id > kH264MaxSpsId) {
        return R::kSpsId;
    }
    sps.seq_parameter_set_id = static_cast<int32_t>(id);

    sps.chroma_format_idc = 1;
    if (profile == 100) {
        if (reader.Ue() != 1) {
            return R::kChromaFormat;
        }
        if (reader.Ue() != 0) {
            return R::kBitDepthLuma;
        }
        if (reader.Ue() != 0) {
            return R::kBitDepthChroma;
        }
        if (reader.U(1) != 0) {
            return R::kTransformBypass;
        }
        sps.seq_scaling_matrix_present_flag = static_cast<int32_t>(reader.U(1));
        if (sps.seq_scaling_matrix_present_flag != 0) {
            H264_ReadScalingLists(reader, 8, sps.scaling);
        }
    }
    const uint32_t log2MaxFrameNum = reader.Ue();
    if (log2MaxFrameNum > 12) {
        return R::kLog2MaxFrameNum;
    }
    sps.log2_max_frame_num_minus4 = static_cast<int32_t>(log2MaxFrameNum);
    const uint32_t pocType = reader.Ue();
    if (pocType > 2) {
        return R::kPocType;
    }
    sps.pic_order_cnt_type = static_cast<int32_t>(pocType);
    if (pocType == 0) {
        const uint32_t log2MaxLsb = reader.Ue();
        if (log2MaxLsb > 12) {
            return R::kLog2MaxPocLsb;
        }
        sps.log2_max_pic_order_cnt_lsb_minus4 = static_cast<int32_t>(log2MaxLsb);
    } else if (pocType == 1) {
        sps.delta_pic_order_always_zero_flag = static_cast<int32_t>(reader.U(1));
        if (!reader.Se32(sps.offset_for_non_ref_pic) && form.stopAtUnreadableOffset) {
            return R::kPocOffsetUnreadable;
        }
        if (!reader.Se32(sps.offset_for_top_to_bottom_field) && form.stopAtUnreadableOffset) {
            return R::kPocOffsetUnreadable;
        }
        const uint32_t cycle = reader.Ue();
        if (cycle == 0) {
            return R::kPocCycleZero;
        }
        if (cycle > 255) {
            return R::kPocCycleAbove255;
        }
        sps.num_ref_frames_in_pic_order_cnt_cycle = static_cast<int32_t>(cycle);
        for (uint32_t i = 0; i < cycle; ++i) {
            if (!reader.Se32(sps.offset_for_ref_frame[i]) && form.stopAtUnreadableOffset) {
                return R::kPocOffsetUnreadable;
            }
        }
    }
    const uint32_t refs = reader.Ue();
    if (refs > 16) {
        return R::kRefFrames;
    }
    sps.num_ref_frames = static_cast<int32_t>(refs);
    (void)reader.U(1);  // gaps_in_frame_num_value_allowed_flag
    const uint32_t widthMinus1 = reader.Ue();
    if (widthMinus1 < 1) {
        return R::kWidth;
    }
    const uint32_t heightMinus1 = reader.Ue();
    if (heightMinus1 < 1) {
        return R::kHeight;
    }
    if ((uint64_t{widthMinus1} + 1) * (uint64_t{heightMinus1} + 1) > kH264MaxMbs) {
        return R::kPictureSize;
    }
    sps.pic_width_in_mbs_minus1 = static_cast<int32_t>(widthMinus1);
    sps.pic_height_in_map_units_minus1 = static_cast<int32_t>(heightMinus1);
    sps.frame_mbs_only_flag = static_cast<int32_t>(reader.U(1));
    if (sps.frame_mbs_only_flag != 1) {
        return R::kFieldCoding;
    }
    sps.direct_8x8_inference_flag = static_cast<int32_t>(reader.U(1));
    sps.frame_cropping_flag = static_cast<int32_t>(reader.U(1));
    if (sps.frame_cropping_flag != 0) {
        const uint64_t left = reader.Ue();
        const uint64_t right = reader.Ue();
        const uint64_t top = reader.Ue();
        const uint64_t bottom = reader.Ue();
        if (left + right > 8 * (uint64_t{widthMinus1} + 1) || top + bottom > 8 * (uint64_t{heightMinus1} + 1)) {
            return R::kCropOffsets;
        }
        sps.frame_crop_left_offset = static_cast<int32_t>(left);
        sps.frame_crop_right_offset = static_cast<int32_t>(right);
        sps.frame_crop_top_offset = static_cast<int32_t>(top);
        sps.frame_crop_bottom_offset = static_cast<int32_t>(bottom);
    }
    sps.vui_parameters_present_flag = static_cast<int32_t>(reader.U(1));
    return R::kOk;
}

// hrd_parameters(): the fields a decoder keeps; the rest is stepped over.
template <class Reader>
H264PsResult H264_ReadHrd(Reader &reader, H264HrdParams &hrd)
{
    const uint32_t cpbCnt = reader.Ue();
    if (cpbCnt > 32) {
        return H264PsResult::kCpbCount;
    }
    hrd.cpb_cnt_minus1 = static_cast<int32_t>(cpbCnt);
    (void)reader.U(4);  // bit_rate_scale
    (void)reader.U(4);  // cpb_size_scale
    for (uint32_t i = 0; i <= cpbCnt; ++i) {
        (void)reader.Ue();  // bit_rate_value_minus1
        (void)reader.Ue();  // cpb_size_value_minus1
        (void)reader.U(1);  // cbr_flag
    }
    (void)reader.U(5);  // initial_cpb_removal_delay_length_minus1
    hrd.cpb_removal_delay_length_minus1 = static_cast<int32_t>(reader.U(5));
    hrd.dpb_output_delay_length_minus1 = static_cast<int32_t>(reader.U(5));
    hrd.time_offset_length = static_cast<int32_t>(reader.U(5));
    return H264PsResult::kOk;
}

// vui_parameters(), behind a set H264_ReadSps accepted with
// vui_parameters_present_flag set: the HRD fields and pic_struct_present_flag
// into the record, the rest stepped over. A refusal leaves what was read so
// far in the record.
template <class Reader>
H264PsResult H264_ReadVui(Reader &reader, H264Sps &sps)
{
    if (reader.U(1) != 0) {  // aspect_ratio_info_present_flag
        if (reader.U(8) == 255) {
            (void)reader.U(16);  // sar_width
            (void)reader.U(16);  // sar_height
        }
    }
    if (reader.U(1) != 0) {  // overscan_info_present_flag
        (void)reader.U(1);
    }
    if (reader.U(1) != 0) {  // video_signal_type_present_flag
        (void)reader.U(3);
        (void)reader.U(1);
        if (reader.U(1) != 0) {
            (void)reader.U(24);  // colour primaries, transfer, matrix
        }
    }
    if (reader.U(1) != 0) {  // chroma_loc_info_present_flag
        (void)reader.Ue();
        (void)reader.Ue();
    }
    if (reader.U(1) != 0) {  // timing_info_present_flag
        (void)reader.U(32);
        (void)reader.U(32);
        (void)reader.U(1);
    }
    sps.nal_hrd_parameters_present_flag = static_cast<int32_t>(reader.U(1));
    if (sps.nal_hrd_parameters_present_flag != 0) {
        const H264PsResult result = H264_ReadHrd(reader, sps.nal_hrd);
        if (result != H264PsResult::kOk) {
            return result;
        }
    }
    sps.vcl_hrd_parameters_present_flag = static_cast<int32_t>(reader.U(1));
    if (sps.vcl_hrd_parameters_present_flag != 0) {
        const H264PsResult result = H264_ReadHrd(reader, sps.vcl_hrd);
        if (result != H264PsResult::kOk) {
            return result;
        }
    }
    if (sps.nal_hrd_parameters_present_flag != 0 || sps.vcl_hrd_parameters_present_flag != 0) {
        (void)reader.U(1);  // low_delay_hrd_flag
    }
    sps.pic_struct_present_flag = static_cast<int32_t>(reader.U(1));
    if (reader.U(1) != 0) {  // bitstream_restriction_flag
        (void)reader.U(1);   // motion_vectors_over_pic_boundaries_flag
        static constexpr H264PsResult kBounded[5] = {
            H264PsResult::kMaxBytesPerPicDenom, H264PsResult::kMaxBitsPerMbDenom,
            H264PsResult::kLog2MaxMvLengthHorizontal, H264PsResult::kLog2MaxMvLengthVertical,
            H264PsResult::kNumReorderFrames};
        for (H264PsResult result : kBounded) {
            if (reader.Ue() > 16) {
                return result;
            }
        }
        (void)reader.Ue();  // max_dec_frame_buffering
    }
    return H264PsResult::kOk;
}

// pic_parameter_set_rbsp() into a record it clears first.
template <class Reader>
H264PsResult H264_ReadPps(Reader &reader, H264Pps &pps)
{
    using R = H264PsResult;
    pps = H264Pps{};
    const uint32_t id = reader.Ue();
    if (id > kH264MaxPpsId) {
        return R::kPpsId;
    }
    const uint32_t spsId = reader.Ue();
    if (spsId > kH264MaxSpsId) {
        return R::kPpsSpsId;
    }
    pps.pic_parameter_set_id = static_cast<int32_t>(id);
    pps.seq_parameter_set_id = static_cast<int32_t>(spsId);
    pps.entropy_coding_mode_flag = static_cast<int32_t>(reader.U(1));
    pps.bottom_field_pic_order_in_frame_present_flag = static_cast<int32_t>(reader.U(1));
    const uint32_t groups = reader.Ue();
    if (groups > 7) {
        return R::kSliceGroupsAbove7;
    }
    if (groups != 0) {
        return R::kSliceGroups;
    }
    const uint32_t l0 = reader.Ue();
    if (l0 > 31) {
        return R::kRefIdxL0;
    }
    const uint32_t l1 = reader.Ue();
    if (l1 > 31) {
        return R::kRefIdxL1;
    }
    pps.num_ref_idx_l0_default_active_minus1 = static_cast<int32_t>(l0);
    pps.num_ref_idx_l1_default_active_minus1 = static_cast<int32_t>(l1);
    pps.weighted_pred_flag = static_cast<int32_t>(reader.U(1));
    if (pps.weighted_pred_flag != 0) {
        return R::kWeightedPred;
    }
    pps.weighted_bipred_idc = static_cast<int32_t>(reader.U(2));
    if (pps.weighted_bipred_idc != 0) {
        return R::kWeightedBipred;
    }
    pps.pic_init_qp_minus26 = reader.Se();
    if (pps.pic_init_qp_minus26 < -26 || pps.pic_init_qp_minus26 > 25) {
        return R::kPicInitQp;
    }
    pps.pic_init_qs_minus26 = reader.Se();
    if (pps.pic_init_qs_minus26 < -26 || pps.pic_init_qs_minus26 > 25) {
        return R::kPicInitQs;
    }
    pps.chroma_qp_index_offset = reader.Se();
    if (pps.chroma_qp_index_offset < -12 || pps.chroma_qp_index_offset > 12) {
        return R::kChromaQpOffset;
    }
    pps.deblocking_filter_control_present_flag = static_cast<int32_t>(reader.U(1));
    pps.constrained_intra_pred_flag = static_cast<int32_t>(reader.U(1));
    pps.redundant_pic_cnt_present_flag = static_cast<int32_t>(reader.U(1));
    pps.second_chroma_qp_index_offset = pps.chroma_qp_index_offset;
    if (reader.MoreRbspData()) {
        pps.transform_8x8_mode_flag = static_cast<int32_t>(reader.U(1));
        pps.pic_scaling_matrix_present_flag = static_cast<int32_t>(reader.U(1));
        if (pps.pic_scaling_matrix_present_flag != 0) {
            H264_ReadScalingLists(reader, 6 + 2 * pps.transform_8x8_mode_flag, pps.scaling);
        }
        pps.second_chroma_qp_index_offset = reader.Se();
    }
    return R::kOk;
}

}  // namespace dodada::h26x

#endif
