// First slice header and picture order count of the reference-structure
// parser.
#include "vrtp/ref_parser/h264_ref_internal.h"

namespace vrtp {

namespace {

// Needs MaxFrameNum from ReadNumbering and the list size from ReadRefCounts, so both must run
// first. With the flag at 0 the commands in sh.reorder keep whatever an earlier slice left, so
// readers must test the flag before using them.
bool ref_pic_list_reordering(tag_DECODER_OBJECT *obj)
{
    BitStream &bs = obj->bs;
    tagSLICE_HEADER &sh = obj->sh;
    sh.ref_pic_list_reordering_flag_l0 = u_v(bs, 1);
    if (sh.ref_pic_list_reordering_flag_l0 == 0) {
        return true;
    }
    RefSyntaxReader reader{bs};
    return dodada::h26x::H264_ReadReorderCmds(reader, obj->com.MaxFrameNum, sh.num_ref_idx_l0_active_minus1, sh.reorder);
}

// An IDR picture carries two flags in place of marking commands. sh.mmco is filled only when the
// adaptive flag is 1 and may otherwise hold an earlier slice's commands.
bool dec_ref_pic_marking(tag_DECODER_OBJECT *obj, bool idr)
{
    BitStream &bs = obj->bs;
    tagSLICE_HEADER &sh = obj->sh;
    if (idr) {
        sh.no_output_of_prior_pics_flag = u_v(bs, 1);
        sh.long_term_reference_flag = u_v(bs, 1);
        obj->com.MaxLongTermFrameIdx = sh.long_term_reference_flag != 0 ? 0 : -1;
        sh.adaptive_ref_pic_marking_mode_flag = 0;
        return true;
    }
    sh.adaptive_ref_pic_marking_mode_flag = u_v(bs, 1);
    if (sh.adaptive_ref_pic_marking_mode_flag == 0) {
        return true;
    }
    RefSyntaxReader reader{bs};
    return dodada::h26x::H264_ReadMmcos(reader, sh.mmco);
}

// Frame numbering checks after the POC is known.
int32_t CheckContinuity(tag_DECODER_OBJECT *obj)
{
    tagCOMMON_OBJ &com = obj->com;
    tagSLICE_HEADER &sh = obj->sh;
    const int32_t poc = obj->poc.Poc;
    // POC 0 is exempt because successive IDR pictures can each have it. Any other value equal to
    // the previous picture's is reported as a repeat.
    if (poc != 0 && poc == obj->poc.prevPoc) {
        return kH264RefRepeatedPoc;
    }
    const int32_t frameNum = sh.frame_num;
    const auto maxFrameNum = static_cast<int32_t>(com.MaxFrameNum);
    // Learns once whether non-reference pictures repeat the frame_num of the last reference
    // picture or use one more. Only a picture 1 or 2 POC steps after the previous one decides it.
    // A wrap to 0 matches neither branch and leaves the question open.
    if (com.patternDecided == 0 && com.nal_ref_idc == 0 &&
        (poc - obj->poc.prevPoc == 1 || poc - obj->poc.prevPoc == 2)) {
        if (frameNum == com.PrevRefFrameNum) {
            com.nonRefRepeatsFrameNum = 1;
            com.patternDecided = 1;
        } else if (frameNum == com.PrevRefFrameNum + 1) {
            com.nonRefRepeatsFrameNum = 0;
            com.patternDecided = 1;
        }
    }
    if (frameNum != com.PrevRefFrameNum && frameNum != (com.PrevRefFrameNum + 1) % maxFrameNum) {
        // Adding maxFrameNum undoes a wrap: with 16, a previous 15 and a current 1 give 1 - 15 +
        // 16 = 2, so one number was skipped. That gap passes only if the slice reorders its list
        // and also either carries marking commands or starts with a reordering step of 2 (minus1
        // equal to 1).
        const int32_t distance = frameNum - com.PrevRefFrameNum + (frameNum < com.PrevRefFrameNum ? maxFrameNum : 0);
        const bool tolerated = distance <= 2 && sh.ref_pic_list_reordering_flag_l0 == 1 &&
                               (sh.adaptive_ref_pic_marking_mode_flag == 1 || sh.reorder[0].abs_diff_pic_num_minus1 == 1);
        return tolerated ? kH264RefOk : kH264RefMissingRef;
    }
    // Here frame_num is one past the last reference. In a stream whose non-reference pictures
    // repeat that number, this means a reference picture in between did not arrive.
    if (com.nonRefRepeatsFrameNum == 1 && com.nal_ref_idc == 0 && frameNum != com.PrevRefFrameNum) {
        return kH264RefMissingRef;
    }
    return kH264RefOk;
}

// Header fields after pic_parameter_set_id up to the POC syntax.
int32_t ReadNumbering(tag_DECODER_OBJECT *obj, const tagSPS &sps, const tagPPS &pps, bool idr)
{
    BitStream &bs = obj->bs;
    tagSLICE_HEADER &sh = obj->sh;
    tagCOMMON_OBJ &com = obj->com;
    com.MaxFrameNum = 1U << (sps.log2_max_frame_num_minus4 + 4);
    sh.frame_num = u_v(bs, sps.log2_max_frame_num_minus4 + 4);
    // Joining a stream midway must not look like a loss. A first frame_num of 7 sets both previous
    // numbers to 6, so CheckContinuity sees a step of 1 and decode_poc sees no wrap.
    if (com.anyPictureStarted == 0 && sh.frame_num != 0) {
        com.PrevRefFrameNum = sh.frame_num - 1;
        obj->poc.prevFrameNum = sh.frame_num - 1;
    }
    sh.field_pic_flag = 0;
    if (sps.frame_mbs_only_flag == 0) {
        sh.field_pic_flag = u_v(bs, 1);
        if (sh.field_pic_flag != 0) {
            return H264RefFail(obj, "decode_slice_header : don't support field!\n", kH264RefSyntax);
        }
    }
    com.CurrPicNum = sh.frame_num;
    if (idr) {
        if (sh.frame_num != 0) {
            return H264RefFail(obj, "decode_slice_header : frame_num must be 0 when idr slice!\n", kH264RefSyntax);
        }
        (void)ue_v(bs);  // idr_pic_id
    }
    // sh persists between slices and decode_poc adds these values without checking whether they
    // were present, so absent ones must read as 0.
    sh.pic_order_cnt_lsb = 0;
    sh.delta_pic_order_cnt_bottom = 0;
    sh.delta_pic_order_cnt[0] = 0;
    sh.delta_pic_order_cnt[1] = 0;
    if (sps.pic_order_cnt_type == 0) {
        com.MaxPicOrderCntLsb = 1U << (sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
        sh.pic_order_cnt_lsb = u_v(bs, sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
        if (pps.bottom_field_pic_order_in_frame_present_flag != 0 &&
            !se_v32bit(bs, sh.delta_pic_order_cnt_bottom)) {
            return kH264RefSyntax;
        }
    } else if (sps.pic_order_cnt_type == 1 && sps.delta_pic_order_always_zero_flag == 0) {
        if (!se_v32bit(bs, sh.delta_pic_order_cnt[0])) {
            return kH264RefSyntax;
        }
        if (sh.delta_pic_order_cnt[0] < 0) {
            return H264RefFail(obj, "decode_slice_header : delta_pic_order_cnt is minus when pic_order_cnt_type equal to 1!\n",
                        kH264RefSyntax);
        }
        if (pps.bottom_field_pic_order_in_frame_present_flag != 0 && !se_v32bit(bs, sh.delta_pic_order_cnt[1])) {
            return kH264RefSyntax;
        }
    }
    sh.redundant_pic_cnt = 0;
    if (pps.redundant_pic_cnt_present_flag != 0) {
        sh.redundant_pic_cnt = ue_v(bs);
        if (sh.redundant_pic_cnt != 0) {
            return H264RefFail(obj, "decode_slice_header : don't support redundant slice!\n", kH264RefSyntax);
        }
    }
    return kH264RefOk;
}

int32_t ReadRefCounts(tag_DECODER_OBJECT *obj, const tagSPS &sps, const tagPPS &pps)
{
    tagSLICE_HEADER &sh = obj->sh;
    sh.num_ref_idx_l0_active_minus1 = pps.num_ref_idx_l0_default_active_minus1;
    sh.num_ref_idx_l1_active_minus1 = pps.num_ref_idx_l1_default_active_minus1;
    sh.num_ref_idx_active_override_flag = 0;
    if (sh.sliceKind == 0) {
        sh.num_ref_idx_active_override_flag = u_v(obj->bs, 1);
        if (sh.num_ref_idx_active_override_flag != 0) {
            sh.num_ref_idx_l0_active_minus1 = ue_v(obj->bs);
            if (sh.num_ref_idx_l0_active_minus1 + 1 > sps.num_ref_frames) {
                return H264RefFail(obj, "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!\n",
                            kH264RefSyntax);
            }
        } else {
            if (sh.num_ref_idx_l0_active_minus1 > 15) {
                return H264RefFail(obj, "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds 15!\n", kH264RefSyntax);
            }
            if (sh.num_ref_idx_l0_active_minus1 >= sps.num_ref_frames) {
                return H264RefFail(obj, "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!\n",
                            kH264RefSyntax);
            }
        }
    }
    if (sh.num_ref_idx_l0_active_minus1 > 15 || sh.num_ref_idx_l1_active_minus1 > 15) {
        return H264RefFail(obj, "decode_slice_header : num_ref_idx_l0/l1_active_minus1 exceeds 15!\n", kH264RefSyntax);
    }
    return kH264RefOk;
}

int32_t ReadTail(tag_DECODER_OBJECT *obj, const tagPPS &pps)
{
    BitStream &bs = obj->bs;
    tagSLICE_HEADER &sh = obj->sh;
    sh.cabac_init_idc = 0;
    if (pps.entropy_coding_mode_flag != 0 && sh.sliceKind != 2) {
        sh.cabac_init_idc = ue_v(bs);
        if (sh.cabac_init_idc > 2) {
            return H264RefFail(obj, "decode_slice_header : cabac_init_idc exceeds 2!\n", kH264RefSyntax);
        }
    }
    sh.slice_qp_delta = se_v(bs);
    sh.SliceQP = 26 + pps.pic_init_qp_minus26 + sh.slice_qp_delta;
    if (sh.SliceQP < 0 || sh.SliceQP > 51) {
        return H264RefFail(obj, "decode_slice_header : slice_qp is exceeds range [0,51]!\n", kH264RefSyntax);
    }
    sh.disable_deblocking_filter_idc = 0;
    sh.slice_alpha_c0_offset_div2 = 0;
    sh.slice_beta_offset_div2 = 0;
    if (pps.deblocking_filter_control_present_flag != 0) {
        sh.disable_deblocking_filter_idc = ue_v(bs);
        if (sh.disable_deblocking_filter_idc > 2) {
            return H264RefFail(obj, "decode_slice_header : disable_deblocking_filter_idc exceeds 2 !\n", kH264RefSyntax);
        }
        // 1 turns the filter off, and the two offsets are then absent from the stream, so they
        // keep the zeros set above.
        if (sh.disable_deblocking_filter_idc != 1) {
            sh.slice_alpha_c0_offset_div2 = se_v(bs);
            if (sh.slice_alpha_c0_offset_div2 < -6 || sh.slice_alpha_c0_offset_div2 > 6) {
                return H264RefFail(obj, "decode_slice_header : slice_alpha_c0_offset_div2 exceeds range [-6,6]!\n",
                            kH264RefSyntax);
            }
            sh.slice_beta_offset_div2 = se_v(bs);
            if (sh.slice_beta_offset_div2 < -6 || sh.slice_beta_offset_div2 > 6) {
                return H264RefFail(obj, "decode_slice_header : slice_beta_offset_div_2 exceeds range [-6,6]!\n",
                            kH264RefSyntax);
            }
        }
    }
    return kH264RefOk;
}

}  // namespace

// Derives the picture's POC by the method that pic_order_cnt_type selects. Needs activeSps, the
// header numbers and MaxFrameNum in place. Apart from the type 0 reset at an IDR picture, it only
// reads the prev fields and does not advance them.
void decode_poc(tag_DECODER_OBJECT *obj)
{
    tagPOC_STATE &p = obj->poc;
    const tagSPS &sps = *obj->activeSps;
    const tagSLICE_HEADER &sh = obj->sh;
    const bool idr = obj->com.nal_unit_type == 5;
    const bool reference = obj->com.nal_ref_idc != 0;
    const auto maxFrameNum = static_cast<int32_t>(obj->com.MaxFrameNum);
    if (sps.pic_order_cnt_type == 0) {
        if (idr) {
            p.prevPicOrderCntMsb = 0;
            p.prevPicOrderCntLsb = 0;
        }
        const auto lsb = static_cast<uint32_t>(sh.pic_order_cnt_lsb);
        const auto prevLsb = static_cast<uint32_t>(p.prevPicOrderCntLsb);
        const uint32_t maxLsb = obj->com.MaxPicOrderCntLsb;
        // The lsb wraps, and a jump of about half its range tells the direction. With maxLsb 16
        // and msb 0, going from 14 to 2 is a drop of 12, so the msb rises to 16 and the POC goes
        // from 14 to 18. A large jump upwards is a picture from before the wrap and lowers the
        // msb.
        if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2) {
            p.PicOrderCntMsb = p.prevPicOrderCntMsb + static_cast<int32_t>(maxLsb);
        } else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2) {
            p.PicOrderCntMsb = p.prevPicOrderCntMsb - static_cast<int32_t>(maxLsb);
        } else {
            p.PicOrderCntMsb = p.prevPicOrderCntMsb;
        }
        p.TopFieldOrderCnt = p.PicOrderCntMsb + sh.pic_order_cnt_lsb;
        p.BottomFieldOrderCnt = p.TopFieldOrderCnt + sh.delta_pic_order_cnt_bottom;
        p.Poc = p.TopFieldOrderCnt;
        return;
    }
    if (idr) {
        p.FrameNumOffset = 0;
    } else {
        // A smaller frame_num than the previous one means it wrapped. With maxFrameNum 16, going
        // from 15 to 0 adds 16, so offset plus frame_num continues from 15 to 16.
        p.FrameNumOffset = p.prevFrameNumOffset + (sh.frame_num < p.prevFrameNum ? maxFrameNum : 0);
    }
    if (sps.pic_order_cnt_type == 1) {
        const int32_t cycle = sps.num_ref_frames_in_pic_order_cnt_cycle;
        // A cycle of 0 forces absFrameNum to 0, which also keeps the division by cycle below from
        // running.
        p.absFrameNum = cycle != 0 ? p.FrameNumOffset + sh.frame_num : 0;
        if (!reference && p.absFrameNum > 0) {
            p.absFrameNum -= 1;
        }
        p.ExpectedDeltaPerPicOrderCntCycle = 0;
        for (int32_t i = 0; i < cycle; ++i) {
            p.ExpectedDeltaPerPicOrderCntCycle += sps.offset_for_ref_frame[i];
        }
        if (p.absFrameNum > 0) {
            // With offsets 2 and 4 (cycle 2, sum 6) and absFrameNum 4, 3 / 2 gives 1 full cycle
            // and 3 % 2 gives position 1, so the expected count is 1 * 6 + 2 + 4 = 12.
            p.picOrderCntCycleCnt = (p.absFrameNum - 1) / cycle;
            p.frameNumInPicOrderCntCycle = (p.absFrameNum - 1) % cycle;
            p.expectedPicOrderCnt = p.picOrderCntCycleCnt * p.ExpectedDeltaPerPicOrderCntCycle;
            for (int32_t i = 0; i <= p.frameNumInPicOrderCntCycle; ++i) {
                p.expectedPicOrderCnt += sps.offset_for_ref_frame[i];
            }
        } else {
            p.expectedPicOrderCnt = 0;
        }
        if (!reference) {
            p.expectedPicOrderCnt += sps.offset_for_non_ref_pic;
        }
        p.TopFieldOrderCnt = p.expectedPicOrderCnt + sh.delta_pic_order_cnt[0];
        p.BottomFieldOrderCnt = p.TopFieldOrderCnt + sps.offset_for_top_to_bottom_field + sh.delta_pic_order_cnt[1];
        p.Poc = p.TopFieldOrderCnt < p.BottomFieldOrderCnt ? p.TopFieldOrderCnt : p.BottomFieldOrderCnt;
        return;
    }
    if (idr) {
        p.TopFieldOrderCnt = 0;
    } else {
        // Type 2 output follows decoding order: reference frames get even counts, and a
        // non-reference one falls just before. With offset 0 and frame_num 3, that is 6 or 5.
        p.TopFieldOrderCnt = 2 * (p.FrameNumOffset + sh.frame_num) - (reference ? 0 : 1);
    }
    p.BottomFieldOrderCnt = p.TopFieldOrderCnt;
    p.Poc = p.TopFieldOrderCnt;
}

// Parses in bitstream order, since the presence or length of later fields depends on earlier ones,
// then computes the POC, checks the numbering and configures the sequence only if all passed. A
// refusal partway does not roll back: what was already written to sh, com and the active set
// pointers stays.
int32_t decode_slice_header(tag_DECODER_OBJECT *obj)
{
    BitStream &bs = obj->bs;
    tagSLICE_HEADER &sh = obj->sh;
    const bool idr = obj->com.nal_unit_type == 5;
    sh.first_mb_in_slice = ue_v(bs);
    if (sh.first_mb_in_slice != 0) {
        return H264RefFail(obj, "decode_slice_header : not first slice!\n", kH264RefNotFirstSlice);
    }
    sh.slice_type = ue_v(bs);
    // Types 5 to 9 mean the same kinds as 0 to 4: 7 gives 2 (I) and 5 gives 0 (P).
    const int32_t type = sh.slice_type % 5;
    if (type != 0 && type != 2) {
        return H264RefFail(obj, "decode_slice_header : slice_type is not i or p slice!\n", kH264RefSyntax);
    }
    sh.sliceKind = type;
    sh.pic_parameter_set_id = ue_v(bs);
    if (sh.pic_parameter_set_id > 255) {
        return H264RefFail(obj, "decode_slice_header : pps_id exceeds 255 or pps_list is null!\n", kH264RefSyntax);
    }
    // Only parameter sets that were parsed in full may become active: a lost
    // set would otherwise give POCs from a zeroed record.
    tagPPS &pps = obj->pps[sh.pic_parameter_set_id];
    if (obj->ppsParsed[sh.pic_parameter_set_id] == 0) {
        return H264RefFail(obj, "IVL264DRef_Decode : pps_id exceeds 255 or pps_list is null!\n", kH264RefNoPps);
    }
    tagSPS &sps = obj->sps[pps.seq_parameter_set_id];
    if (obj->spsParsed[pps.seq_parameter_set_id] == 0) {
        return H264RefFail(obj, "IVL264DRef_Decode : sps_id exceeds 31 or sps_list is null!\n", kH264RefNoSps);
    }
    // decode_sps_nal resets picturesSinceSps when it accepts an SPS, so a switch to another SPS
    // passes only while that count is 0. Addresses are compared, so a set sent again under the
    // same id counts as the same one.
    if (sh.picturesSinceSps > 0 && obj->activeSps != nullptr && obj->activeSps != &sps) {
        return H264RefFail(obj, "decode_slice_header : more than 1 sps in one frame!\n", kH264RefSyntax);
    }
    obj->activePps = &pps;
    obj->activeSps = &sps;
    int32_t code = ReadNumbering(obj, sps, pps, idr);
    if (code == kH264RefOk) {
        code = ReadRefCounts(obj, sps, pps);
    }
    if (code != kH264RefOk) {
        return code;
    }
    if (sh.sliceKind == 0 && !ref_pic_list_reordering(obj)) {
        return H264RefFail(obj, "decode_slice_header : ref_pic_list_reordering failed!\n", kH264RefSyntax);
    }
    if (obj->com.nal_ref_idc != 0) {
        if (!dec_ref_pic_marking(obj, idr)) {
            return H264RefFail(obj, "decode_slice_header : dec_ref_pic_marking failed!\n", kH264RefSyntax);
        }
    } else {
        // No marking syntax is present for a non-reference picture. The flag must be cleared, as
        // CheckContinuity also reads it and would see the previous slice's value.
        sh.adaptive_ref_pic_marking_mode_flag = 0;
    }
    code = ReadTail(obj, pps);
    if (code != kH264RefOk) {
        return code;
    }
    decode_poc(obj);
    code = CheckContinuity(obj);
    if (code != kH264RefOk) {
        return code;
    }
    return configure_sequence(obj);
}

}  // namespace vrtp
