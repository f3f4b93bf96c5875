// Readers of the H.264 sequence and picture parameter sets and the slice
// header, restricted to what the engine's streams use.
#include "video_engine/netate/netate_h264_headers.h"

#include "video_engine/netate/netate_bit_reader.h"

namespace vme_v_netate {

namespace {

// Reads into a field and leaves the reader on a read error.
#define NETATE_READ(call)          \
    do {                           \
        uint32_t readResult_ = (call); \
        if (readResult_ != 0) {    \
            return readResult_;    \
        }                          \
    } while (0)

// Parses H.264 parameter sets and slice headers field by field into plain records, refusing
// streams outside the supported subset as soon as the deciding field is read. Each step depends on
// the bits before it, so the order of reads is the bitstream syntax itself and cannot be
// rearranged. The SPS must be read first, then the PPS, because the slice reader takes field
// widths and the presence of optional fields from both records. A failed read or check returns at
// once, leaving the fields stored so far in the record. Fields that the stream does not carry are
// mostly left untouched, which is why the caller has to zero the records.
constexpr uint32_t kMaxMacroblocks = 9000;

// Steps over one scaling list (the values are not kept).
uint32_t SkipScalingList(H264BitReader &reader, uint32_t size)
{
    // Both start at 8, the value from which the first delta of a list is counted.
    int32_t last = 8;
    int32_t next = 8;
    for (uint32_t j = 0; j < size; ++j) {
        // Once next becomes 0 the list carries no further deltas, so the remaining rounds must not
        // consume bits. With last at 8, a first delta of -8 gives 0 and ends the reading after one
        // code.
        if (next != 0) {
            int32_t delta = 0;
            NETATE_READ(reader.ReadSe(&delta));
            if (delta < -128 || delta > 127) {
                return NETATE_BS_BAD_SPS;
            }
            // Adding 256 keeps the sum from going negative before the remainder: last 8 with delta
            // -10 gives 254.
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
    return 0;
}

}  // namespace

// Reads an SPS up to and including the VUI presence flag. Success means that the sizes and widths
// kept in the record lie within the limits checked here, which the slice reader builds on. The VUI
// contents themselves are not read.
uint32_t NetATE_H264ReadSps(const uint8_t *payload, uint32_t length, H264SpsRecord *sps)
{
    if (payload == nullptr || sps == nullptr) {
        return NETATE_BS_NULL_INPUT;
    }
    H264BitReader reader(payload, length, kRbspCopyMax);
    uint32_t v = 0;
    NETATE_READ(reader.ReadBits(8, &sps->profile_idc));
    // Only baseline, main and high pass; the test comes early because the profile decides whether
    // the chroma and scaling fields follow.
    if (sps->profile_idc != 66 && sps->profile_idc != 77 && sps->profile_idc != 100) {
        return NETATE_BS_BAD_PROFILE;
    }
    NETATE_READ(reader.ReadBit(&sps->constraint_set0_flag));
    NETATE_READ(reader.ReadBit(&sps->constraint_set1_flag));
    NETATE_READ(reader.ReadBit(&sps->constraint_set2_flag));
    NETATE_READ(reader.ReadBits(5, &v));  // constraint_set3..5, two reserved bits
    NETATE_READ(reader.ReadBits(8, &sps->level_idc));
    if (sps->level_idc > 51) {
        return NETATE_BS_BAD_LEVEL;
    }
    NETATE_READ(reader.ReadUe(&sps->seq_parameter_set_id));
    if (sps->seq_parameter_set_id > 31) {
        return NETATE_BS_BAD_SPS;
    }
    if (sps->profile_idc == 100) {
        NETATE_READ(reader.ReadUe(&sps->chroma_format_idc));
        NETATE_READ(reader.ReadUe(&sps->bit_depth_luma_minus8));
        NETATE_READ(reader.ReadUe(&sps->bit_depth_chroma_minus8));
        NETATE_READ(reader.ReadBit(&sps->qpprime_y_zero_transform_bypass_flag));
        // Anything but 4:2:0 with 8-bit samples and normal transform handling is refused.
        if (sps->chroma_format_idc != 1 || sps->bit_depth_luma_minus8 != 0 || sps->bit_depth_chroma_minus8 != 0 ||
            sps->qpprime_y_zero_transform_bypass_flag != 0) {
            return NETATE_BS_BAD_SPS;
        }
        NETATE_READ(reader.ReadBit(&sps->seq_scaling_matrix_present_flag));
        if (sps->seq_scaling_matrix_present_flag != 0) {
            // A list that is present is stepped over, so that the fields
            // behind the matrix are read from their own bits.
            for (uint32_t i = 0; i < 8; ++i) {
                NETATE_READ(reader.ReadBit(&sps->seq_scaling_list_present_flag[i]));
                if (sps->seq_scaling_list_present_flag[i] != 0) {
                    // The first six lists cover 4x4 blocks with 16 entries, the last two 8x8
                    // blocks with 64. A wrong size would shift every later field.
                    NETATE_READ(SkipScalingList(reader, i < 6 ? 16 : 64));
                }
            }
        }
    } else {
        // The other two profiles do not code this field; 1 stands for 4:2:0, so users of the
        // record see the same value for all three profiles.
        sps->chroma_format_idc = 1;
    }
    NETATE_READ(reader.ReadUe(&sps->log2_max_frame_num_minus4));
    NETATE_READ(reader.ReadUe(&sps->pic_order_cnt_type));
    // The limit of 12 gives a frame_num of at most 16 bits and keeps the later shift in
    // ReadReorder within 32 bits.
    if (sps->log2_max_frame_num_minus4 > 12 || sps->pic_order_cnt_type > 2) {
        return NETATE_BS_BAD_SPS;
    }
    if (sps->pic_order_cnt_type == 0) {
        NETATE_READ(reader.ReadUe(&sps->log2_max_pic_order_cnt_lsb_minus4));
        if (sps->log2_max_pic_order_cnt_lsb_minus4 > 12) {
            return NETATE_BS_BAD_SPS;
        }
    } else if (sps->pic_order_cnt_type == 1) {
        NETATE_READ(reader.ReadBit(&sps->delta_pic_order_always_zero_flag));
        NETATE_READ(reader.ReadSe(&sps->offset_for_non_ref_pic));
        NETATE_READ(reader.ReadSe(&sps->offset_for_top_to_bottom_field));
        NETATE_READ(reader.ReadUe(&sps->num_ref_frames_in_pic_order_cnt_cycle));
        if (sps->num_ref_frames_in_pic_order_cnt_cycle == 0) {
            return NETATE_BS_READ;
        }
        // offset_for_ref_frame has 255 entries, so this check must stay ahead of the loop that
        // fills it.
        if (sps->num_ref_frames_in_pic_order_cnt_cycle > 255) {
            return NETATE_BS_BAD_SPS;
        }
        for (uint32_t i = 0; i < sps->num_ref_frames_in_pic_order_cnt_cycle; ++i) {
            NETATE_READ(reader.ReadSe(&sps->offset_for_ref_frame[i]));
        }
    }
    NETATE_READ(reader.ReadUe(&sps->max_num_ref_frames));
    if (sps->max_num_ref_frames > 16) {
        return NETATE_BS_BAD_REF_FRAMES;
    }
    NETATE_READ(reader.ReadBit(&sps->gaps_in_frame_num_value_allowed_flag));
    NETATE_READ(reader.ReadUe(&sps->pic_width_in_mbs_minus1));
    NETATE_READ(reader.ReadUe(&sps->pic_height_in_map_units_minus1));
    // The factors are widened before 1 is added, because a large coded value could wrap in 32 bits
    // and pass as a small picture. For 1280x720 the stream holds 79 and 44, giving 80 * 45 = 3600.
    uint64_t macroblocks = (uint64_t{sps->pic_width_in_mbs_minus1} + 1) * (uint64_t{sps->pic_height_in_map_units_minus1} + 1);
    // Each dimension needs at least two macroblocks. 1920x1088 has 120 * 68 = 8160 and fits, while
    // 2560x1440 has 14400 and is refused.
    if (sps->pic_width_in_mbs_minus1 < 1 || sps->pic_height_in_map_units_minus1 < 1 || macroblocks > kMaxMacroblocks) {
        return NETATE_BS_BAD_SIZE;
    }
    NETATE_READ(reader.ReadBit(&sps->frame_mbs_only_flag));
    // With frames only, a map unit is one macroblock high, which the size calculation above relies
    // on.
    if (sps->frame_mbs_only_flag != 1) {
        return NETATE_BS_NOT_FRAME_ONLY;
    }
    NETATE_READ(reader.ReadBit(&sps->direct_8x8_inference_flag));
    NETATE_READ(reader.ReadBit(&sps->frame_cropping_flag));
    if (sps->frame_cropping_flag != 0) {
        NETATE_READ(reader.ReadUe(&sps->frame_crop_left_offset));
        NETATE_READ(reader.ReadUe(&sps->frame_crop_right_offset));
        NETATE_READ(reader.ReadUe(&sps->frame_crop_top_offset));
        NETATE_READ(reader.ReadUe(&sps->frame_crop_bottom_offset));
        // Offsets are in crop units, two luma samples each for 4:2:0 frames. A 1080-line picture
        // coded as 1088 lines has a bottom offset of 4, well inside the limit.
        if (sps->frame_crop_left_offset > 7 || sps->frame_crop_right_offset > 7 || sps->frame_crop_top_offset > 7 ||
            sps->frame_crop_bottom_offset > 7) {
            return NETATE_BS_BAD_SPS;
        }
    }
    NETATE_READ(reader.ReadBit(&sps->vui_parameters_present_flag));
    return 0;
}

// Reads a PPS up to the redundant picture flag; the optional fields that may follow it in high
// profile are left unread. Two of the stored flags, for bottom field order and redundant pictures,
// later decide which fields the slice reader expects.
uint32_t NetATE_H264ReadPps(const uint8_t *payload, uint32_t length, const H264SpsRecord *sps, H264PpsRecord *pps)
{
    if (payload == nullptr || sps == nullptr || pps == nullptr) {
        return NETATE_BS_BAD_PPS;
    }
    H264BitReader reader(payload, length, kRbspCopyMax);
    NETATE_READ(reader.ReadUe(&pps->pic_parameter_set_id));
    NETATE_READ(reader.ReadUe(&pps->seq_parameter_set_id));
    if (pps->pic_parameter_set_id > 255 || pps->seq_parameter_set_id >= 32) {
        return NETATE_BS_BAD_PPS;
    }
    NETATE_READ(reader.ReadBit(&pps->entropy_coding_mode_flag));
    NETATE_READ(reader.ReadBit(&pps->bottom_field_pic_order_in_frame_present_flag));
    NETATE_READ(reader.ReadUe(&pps->num_slice_groups_minus1));
    // More than one slice group would bring a map description here that this reader does not
    // parse, so the fields behind it could not be located.
    if (pps->num_slice_groups_minus1 != 0) {
        return NETATE_BS_BAD_PPS;
    }
    NETATE_READ(reader.ReadUe(&pps->num_ref_idx_l0_default_active_minus1));
    NETATE_READ(reader.ReadUe(&pps->num_ref_idx_l1_default_active_minus1));
    if (pps->num_ref_idx_l0_default_active_minus1 >= 32 || pps->num_ref_idx_l1_default_active_minus1 >= 32) {
        return NETATE_BS_WEIGHTED;
    }
    NETATE_READ(reader.ReadBit(&pps->weighted_pred_flag));
    NETATE_READ(reader.ReadBits(2, &pps->weighted_bipred_idc));
    // Weighted prediction puts a weight table between the reordering and marking parts of a slice
    // header. The slice reader has no step for it, so such streams must be stopped here.
    if (pps->weighted_pred_flag != 0 || pps->weighted_bipred_idc != 0) {
        return NETATE_BS_WEIGHTED;
    }
    NETATE_READ(reader.ReadSe(&pps->pic_init_qp_minus26));
    NETATE_READ(reader.ReadSe(&pps->pic_init_qs_minus26));
    NETATE_READ(reader.ReadSe(&pps->chroma_qp_index_offset));
    // The QP values are offsets from 26, so -26 to 25 covers the range 0 to 51.
    if (pps->pic_init_qp_minus26 < -26 || pps->pic_init_qp_minus26 > 25 || pps->pic_init_qs_minus26 < -26 ||
        pps->pic_init_qs_minus26 > 25 || pps->chroma_qp_index_offset < -12 || pps->chroma_qp_index_offset > 12) {
        return NETATE_BS_BAD_PPS;
    }
    NETATE_READ(reader.ReadBit(&pps->deblocking_filter_control_present_flag));
    NETATE_READ(reader.ReadBit(&pps->constrained_intra_pred_flag));
    NETATE_READ(reader.ReadBit(&pps->redundant_pic_cnt_present_flag));
    return 0;
}

namespace {

// Reads the list 0 reordering commands of a P slice until the closing 3. The caller must have
// checked log2_max_frame_num_minus4, since it is used as a shift here.
uint32_t ReadReorder(H264BitReader &reader, const H264SpsRecord &sps, H264SliceHeaderRecord *header)
{
    NETATE_READ(reader.ReadBit(&header->ref_pic_list_modification_flag_l0));
    if (header->ref_pic_list_modification_flag_l0 == 0) {
        return 0;
    }
    // A coded value of 4 gives 1 << 8 = 256 frame numbers, so a coded difference may be 255 at
    // most.
    uint32_t maxFrameNum = 1u << (sps.log2_max_frame_num_minus4 + 4);
    for (uint32_t i = 0;; ++i) {
        uint32_t idc = 0;
        NETATE_READ(reader.ReadUe(&idc));
        if (idc == 3) {
            return 0;
        }
        // The closing 3 is tested first, so a full list of 32 commands followed by 3 is accepted
        // and only a 33rd command fails.
        if (idc > 3 || i >= kH264MaxReorderOps) {
            return NETATE_BS_READ;
        }
        H264ReorderOp &op = header->reorder[i];
        op.modification_of_pic_nums_idc = idc;
        // Command 2 names a long-term picture directly; 0 and 1 carry a distance to subtract or
        // add in short-term picture numbers.
        if (idc == 2) {
            NETATE_READ(reader.ReadUe(&op.long_term_pic_num));
        } else {
            NETATE_READ(reader.ReadUe(&op.abs_diff_pic_num_minus1));
            if (op.abs_diff_pic_num_minus1 >= maxFrameNum) {
                return NETATE_BS_READ;
            }
        }
        // Raised only after the operand was read, so on an error the count covers complete entries
        // alone.
        header->reorderCount = i + 1;
    }
}

// Reads how the decoded picture is to be kept as a reference. An IDR slice carries just two flags;
// other slices carry an optional list of operations ended by 0.
uint32_t ReadMarking(H264BitReader &reader, uint32_t nalType, H264SliceHeaderRecord *header)
{
    if (nalType == 5) {
        NETATE_READ(reader.ReadBit(&header->no_output_of_prior_pics_flag));
        NETATE_READ(reader.ReadBit(&header->long_term_reference_flag));
        return 0;
    }
    NETATE_READ(reader.ReadBit(&header->adaptive_ref_pic_marking_mode_flag));
    if (header->adaptive_ref_pic_marking_mode_flag == 0) {
        return 0;
    }
    for (uint32_t i = 0;; ++i) {
        uint32_t operation = 0;
        NETATE_READ(reader.ReadUe(&operation));
        if (operation == 0) {
            return 0;
        }
        // At most 63 operations are taken, one fewer than the array holds, so the last entry of a
        // zeroed record stays 0.
        if (operation > 6 || i >= kH264MaxMmcoOps - 1) {
            return NETATE_BS_READ;
        }
        H264MmcoOp &op = header->mmco[i];
        op.memory_management_control_operation = operation;
        // The operand reads follow bitstream order. Operation 3 takes two operands, the picture
        // difference and then the long-term index, while operation 5 takes none.
        if (operation == 1 || operation == 3) {
            NETATE_READ(reader.ReadUe(&op.difference_of_pic_nums_minus1));
        }
        if (operation == 2) {
            NETATE_READ(reader.ReadUe(&op.long_term_pic_num));
        }
        if (operation == 3 || operation == 6) {
            NETATE_READ(reader.ReadUe(&op.long_term_frame_idx));
        }
        if (operation == 4) {
            NETATE_READ(reader.ReadUe(&op.max_long_term_frame_idx_plus1));
        }
        header->mmcoCount = i + 1;
    }
}

}  // namespace

// Reads a slice header as far as the reference marking and stops before the QP fields. The sps and
// pps must be the ones the slice refers to: the PPS id is stored but not compared with the record
// passed in.
uint32_t NetATE_H264ReadSliceHeader(const uint8_t *payload, uint32_t length, const H264SpsRecord *sps,
                                    const H264PpsRecord *pps, uint32_t nalType, uint32_t nri,
                                    H264SliceHeaderRecord *header)
{
    if (payload == nullptr || sps == nullptr || pps == nullptr || header == nullptr) {
        return NETATE_BS_NULL_INPUT;
    }
    if (length < 5) {
        return NETATE_BS_SHORT;
    }
    // A record left behind by a refused SPS may hold any sizes.
    if (sps->log2_max_frame_num_minus4 > 12 || sps->log2_max_pic_order_cnt_lsb_minus4 > 12) {
        return NETATE_BS_READ;
    }
    H264BitReader reader(payload, length, kSliceHeaderCopyMax);
    NETATE_READ(reader.ReadUe(&header->first_mb_in_slice));
    NETATE_READ(reader.ReadUe(&header->slice_type));
    // Types 5 to 9 mean the same as 0 to 4, with the promise that the whole picture uses one type:
    // 7 becomes 2. Values from 10 up stay at 5 or more and fail the next test.
    if (header->slice_type >= 5) {
        header->slice_type -= 5;
    }
    if (header->slice_type != 0 && header->slice_type != 2) {
        return NETATE_BS_READ;
    }
    NETATE_READ(reader.ReadUe(&header->pic_parameter_set_id));
    if (header->pic_parameter_set_id > 255) {
        return NETATE_BS_READ;
    }
    // The width comes from the SPS, 4 to 16 bits; a wrong SPS would misplace everything after this
    // field.
    NETATE_READ(reader.ReadBits(sps->log2_max_frame_num_minus4 + 4, &header->frame_num));
    // NetATE_H264ReadSps succeeds only with this flag at 1, so the branch concerns records from
    // elsewhere or from a failed read. Field pictures are refused.
    if (sps->frame_mbs_only_flag == 0) {
        NETATE_READ(reader.ReadBit(&header->field_pic_flag));
        if (header->field_pic_flag != 0) {
            return NETATE_BS_READ;
        }
    }
    if (nalType == 5) {
        // An IDR picture restarts frame numbering, so any other value shows a damaged header or a
        // mismatched SPS.
        if (header->frame_num != 0) {
            return NETATE_BS_READ;
        }
        NETATE_READ(reader.ReadUe(&header->idr_pic_id));
    }
    // Type 0 codes the low bits of the picture order count, type 1 codes deltas unless the SPS
    // declares them zero, and type 2 codes nothing here.
    if (sps->pic_order_cnt_type == 0) {
        NETATE_READ(reader.ReadBits(sps->log2_max_pic_order_cnt_lsb_minus4 + 4, &header->pic_order_cnt_lsb));
        if (pps->bottom_field_pic_order_in_frame_present_flag != 0 && header->field_pic_flag == 0) {
            NETATE_READ(reader.ReadSe(&header->delta_pic_order_cnt_bottom));
        }
    } else if (sps->pic_order_cnt_type == 1 && sps->delta_pic_order_always_zero_flag == 0) {
        NETATE_READ(reader.ReadSe(&header->delta_pic_order_cnt[0]));
        if (pps->bottom_field_pic_order_in_frame_present_flag != 0 && header->field_pic_flag == 0) {
            NETATE_READ(reader.ReadSe(&header->delta_pic_order_cnt[1]));
        }
    }
    if (pps->redundant_pic_cnt_present_flag != 0) {
        NETATE_READ(reader.ReadUe(&header->redundant_pic_cnt));
        // A nonzero count marks a redundant copy of a primary picture, which is not accepted.
        if (header->redundant_pic_cnt != 0) {
            return NETATE_BS_READ;
        }
    }
    if (header->slice_type == 0) {
        NETATE_READ(reader.ReadBit(&header->num_ref_idx_active_override_flag));
        if (header->num_ref_idx_active_override_flag != 0) {
            NETATE_READ(reader.ReadUe(&header->num_ref_idx_l0_active_minus1));
            // An override may not ask for more references than the SPS allows: with
            // max_num_ref_frames at 1, only a coded 0 passes.
            if (header->num_ref_idx_l0_active_minus1 > 15 ||
                header->num_ref_idx_l0_active_minus1 + 1 > sps->max_num_ref_frames) {
                return NETATE_BS_READ;
            }
        } else {
            header->num_ref_idx_l0_active_minus1 = pps->num_ref_idx_l0_default_active_minus1;
        }
        NETATE_READ(ReadReorder(reader, *sps, header));
    }
    // Marking is coded only for reference slices; with nri at 0, reading it would consume bits of
    // the next fields.
    if (nri != 0) {
        NETATE_READ(ReadMarking(reader, nalType, header));
    }
    return 0;
}

#undef NETATE_READ

}  // namespace vme_v_netate
