/*
 * Parses slice headers and SVC prefix units and derives picture order counts. decode_slice_header
 * resolves the parameter sets, reads the fields in bitstream order into dec and its SliceHeader,
 * and finally has Reconfigure fit the frame buffers to the sequence. decode_poc then works from
 * those fields and the previous picture's counts in DecCommon, and CarryPocForward saves the new
 * counts for the picture after it. The NAL type and nal_ref_idc in DecCommon steer both parsing
 * and counting, so they must be set before either starts.
 */
#include "h264/decoder/dec_slice_header.h"

#include "h264/decoder/dec_dpb.h"
#include "h264/decoder/dec_param_sets.h"
#include "h264/decoder/dec_quant_tables.h"
#include "h264/decoder/decoder_codes.h"

namespace dodada::h264dec {

namespace {

uint32_t Fail(dec_obj *dec, const char *text)
{
    DecLog(dec, text);
    return kDecSliceError;
}

// Runs in two stages: a changed geometry gets a full reset and a new sequence configuration, and
// then both changed and unchanged geometries go through frame_reset with a last argument of 0.
// Errors from these calls are passed on as they are.
uint32_t Reconfigure(dec_obj *dec, const SeqParamSet *sps)
{
    const int32_t widthMbs = sps->pic_width_in_mbs_minus1 + 1;
    const int32_t heightMbs = sps->pic_height_in_map_units_minus1 + 1;
    DecCommon *common = dec->common;
    // The buffer must hold more frames than the stream keeps as references, leaving room for the
    // current picture: with num_ref_frames = 4, numFrames must be at least 5.
    const bool same = widthMbs == dec->widthMbs && heightMbs == dec->heightMbs &&
                      sps->num_ref_frames == dec->geometryRefFrames && common->dpb->numFrames > sps->num_ref_frames;
    if (!same) {
        dec->geometryRefFrames = sps->num_ref_frames;
        uint32_t result = frame_reset(dec, widthMbs, heightMbs, 1);
        if (result != kDecOk) {
            DecLog(dec, "decode_slice_header : frame_reset failed!\n");
            return result;
        }
        result = configure_sequence(dec, common, 1);
        if (result != kDecOk) {
            DecLog(dec, "decode_slice_header : configure_sequence failed!\n");
            return result;
        }
        // A negative value turns off the continuity check in decode_slice, so the first slice
        // after a geometry change may start at any macroblock of the picture.
        dec->expectedMbIndex = -1;
        common->flush = 0;
        common->newPicture = 1;
    }
    return frame_reset(dec, widthMbs, heightMbs, 0);
}

}  // namespace

uint32_t ref_pic_list_reordering(DecCommon *common, DecBitstream *bs, SliceHeader *sh, int32_t sliceType)
{
    sh->ref_pic_list_reordering_flag_l0 = 0;
    if (sliceType == 2) {
        return kDecOk;
    }
    sh->ref_pic_list_reordering_flag_l0 = static_cast<int32_t>(bs_u(bs, 1));
    if (sh->ref_pic_list_reordering_flag_l0 == 0) {
        return kDecOk;
    }
    DecSyntaxReader reader{bs};
    return dodada::h26x::H264_ReadReorderCmds(reader, static_cast<uint32_t>(common->maxFrameNum),
                                              sh->num_ref_idx_l0_active_minus1, sh->reorder)
               ? kDecOk
               : kDecSliceError;
}

// For reference pictures only: the syntax is absent when nal_ref_idc is 0, and calling this then
// would consume bits of the next field. IDR slices carry two flags, other slices an optional
// command list.
uint32_t dec_ref_pic_marking(DecCommon *common, DecBitstream *bs, SliceHeader *sh)
{
    sh->adaptive_ref_pic_marking_mode_flag = 0;
    if (common->nal_unit_type == 5) {
        sh->no_output_of_prior_pics_flag = static_cast<int32_t>(bs_u(bs, 1));
        sh->long_term_reference_flag = static_cast<int32_t>(bs_u(bs, 1));
        // 0 allows the single long-term index 0, which the IDR picture itself takes; -1 means that
        // no long-term index is in use.
        common->maxLongTermFrameIdx = sh->long_term_reference_flag != 0 ? 0 : -1;
        return kDecOk;
    }
    sh->adaptive_ref_pic_marking_mode_flag = static_cast<int32_t>(bs_u(bs, 1));
    // sh->mmco is not cleared on this path, so readers must test the flag before using the
    // commands.
    if (sh->adaptive_ref_pic_marking_mode_flag == 0) {
        return kDecOk;
    }
    DecSyntaxReader reader{bs};
    return dodada::h26x::H264_ReadMmcos(reader, sh->mmco) ? kDecOk : kDecSliceError;
}

// Expects dec->bitstream to stand just behind the NAL header. Fields are stored as they are read,
// so a header rejected halfway has already replaced the earlier ones, including activePps. No
// field has a length of its own: reading one too many or too few shifts everything behind it.
uint32_t decode_slice_header(dec_obj *dec)
{
    DecBitstream *bs = dec->bitstream;
    DecCommon *common = dec->common;
    SliceHeader *sh = &dec->sh;
    const bool idr = common->nal_unit_type == 5;

    // Kept in a local until the end, since its range depends on the picture size, which is known
    // only after the parameter sets are resolved.
    const uint32_t firstMb = ue_v(bs);
    uint32_t sliceType = ue_v(bs);
    sh->slice_type = static_cast<int32_t>(sliceType > 9 ? 9 : sliceType);
    // Values 5 to 9 mean the same types as 0 to 4, so 7 becomes 2 (I) and 5 becomes 0 (P). Raw
    // values above 9 end up at 5 or more and fail the next test, leaving 0, 2, 5 and 7 as the
    // accepted ones.
    if (sliceType > 4) {
        sliceType -= 5;
    }
    if (sliceType != 0 && sliceType != 2) {
        return Fail(dec, "decode_slice_header : slice_type is not i or p slice!\n");
    }
    dec->sliceType = static_cast<int32_t>(sliceType);

    const uint32_t ppsId = ue_v(bs);
    if (ppsId > 255 || dec->ppsList[ppsId] == nullptr) {
        return Fail(dec, "decode_slice_header : pps_id exceeds 255 or pps_list is null!\n");
    }
    sh->pic_parameter_set_id = static_cast<int32_t>(ppsId);
    PicParamSet *pps = dec->ppsList[ppsId];
    dec->activePps = pps;
    SeqParamSet *sps = dec->spsList[pps->seq_parameter_set_id];
    if (sps == nullptr) {
        return Fail(dec, "decode_slice_header : sps_list is null!\n");
    }
    // The sets are compared by pointer, and only once the picture has slices; before the first
    // slice a change of sequence is allowed.
    if (sps != dec->activeSps && dec->sliceCount > 0) {
        return Fail(dec, "decode_slice_header : more than 1 sps in one frame!\n");
    }
    dec->activeSps = sps;

    // log2_max_frame_num_minus4 = 0 gives a 4-bit frame_num and maxFrameNum = 16. The modulus and
    // the field width must come from the same value.
    common->maxFrameNum = 1 << (sps->log2_max_frame_num_minus4 + 4);
    sh->frame_num = static_cast<int32_t>(bs_u(bs, sps->log2_max_frame_num_minus4 + 4));
    common->frame_num = sh->frame_num;
    // When decoding starts in mid-stream there is no earlier picture. Setting the previous numbers
    // to one less, for example 6 for frame_num 7, makes this picture look like a direct successor,
    // without a gap in frame_num.
    if (common->curPic == nullptr && sh->frame_num != 0) {
        common->prev_ref_frame_num = sh->frame_num - 1;
        common->prevFrameNum = sh->frame_num - 1;
    }
    // Fixed at 0 without reading a bit, which fits sequences coded as frames only.
    sh->field_pic_flag = 0;
    if (idr) {
        if (sh->frame_num != 0) {
            return Fail(dec, "decode_slice_header : frame_num must be 0 when idr slice!\n");
        }
        (void)ue_v(bs);  // idr_pic_id
    }
    // The deltas are present only under some conditions, but decode_poc adds them unconditionally,
    // so values from an earlier slice must not remain.
    sh->delta_pic_order_cnt_bottom = 0;
    sh->delta_pic_order_cnt[0] = 0;
    sh->delta_pic_order_cnt[1] = 0;
    if (sps->pic_order_cnt_type == 0) {
        common->maxPicOrderCntLsb = 1 << (sps->log2_max_pic_order_cnt_lsb_minus4 + 4);
        sh->pic_order_cnt_lsb = static_cast<int32_t>(bs_u(bs, sps->log2_max_pic_order_cnt_lsb_minus4 + 4));
        if (pps->bottom_field_pic_order_in_frame_present_flag != 0) {
            (void)se_v32bit(bs, &sh->delta_pic_order_cnt_bottom);
        }
    }
    if (sps->pic_order_cnt_type == 1 && sps->delta_pic_order_always_zero_flag == 0) {
        (void)se_v32bit(bs, &sh->delta_pic_order_cnt[0]);
        if (sh->delta_pic_order_cnt[0] < 0) {
            return Fail(dec, "decode_slice_header : delta_pic_order_cnt is minus when pic_order_cnt_type equal to 1!\n");
        }
        if (pps->bottom_field_pic_order_in_frame_present_flag != 0) {
            (void)se_v32bit(bs, &sh->delta_pic_order_cnt[1]);
        }
    }
    sh->redundant_pic_cnt = 0;
    if (pps->redundant_pic_cnt_present_flag != 0) {
        sh->redundant_pic_cnt = static_cast<int32_t>(ue_v(bs));
        if (sh->redundant_pic_cnt != 0) {
            return Fail(dec, "decode_slice_header : don't support redundant slice!\n");
        }
    }
    // The picture set's defaults hold unless a P slice overrides the list 0 count below.
    sh->num_ref_idx_l0_active_minus1 = pps->num_ref_idx_l0_default_active_minus1;
    sh->num_ref_idx_l1_active_minus1 = pps->num_ref_idx_l1_default_active_minus1;
    sh->num_ref_idx_active_override_flag = 0;
    if (sliceType == 0) {
        sh->num_ref_idx_active_override_flag = static_cast<int32_t>(bs_u(bs, 1));
        if (sh->num_ref_idx_active_override_flag != 0) {
            const uint32_t l0 = ue_v(bs);
            // A huge code would turn negative in the cast and slip through the upper-bound checks.
            // Capping it at 32 keeps it positive and still above the limit of 15.
            sh->num_ref_idx_l0_active_minus1 = static_cast<int32_t>(l0 > 31 ? 32 : l0);
        }
        if (sh->num_ref_idx_active_override_flag == 0 && sh->num_ref_idx_l0_active_minus1 > 15) {
            return Fail(dec, "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds 15!\n");
        }
        // With num_ref_frames = 1 only the value 0 passes, and with num_ref_frames = 0 every P
        // slice is refused.
        if (sh->num_ref_idx_l0_active_minus1 + 1 > sps->num_ref_frames) {
            return Fail(dec, "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!\n");
        }
    }
    if (sh->num_ref_idx_l0_active_minus1 > 15 || sh->num_ref_idx_l1_active_minus1 > 15) {
        return Fail(dec, "decode_slice_header : num_ref_idx_l0/l1_active_minus1 exceeds 15!\n");
    }
    if (ref_pic_list_reordering(common, bs, sh, dec->sliceType) != kDecOk) {
        return Fail(dec, "decode_slice_header : ref_pic_list_reordering failed!\n");
    }
    // For a non-reference picture nothing is read, and the marking fields in sh keep their earlier
    // values.
    if (common->nal_ref_idc != 0 && dec_ref_pic_marking(common, bs, sh) != kDecOk) {
        return Fail(dec, "decode_slice_header : dec_ref_pic_marking failed!\n");
    }
    dec->cabac_init_idc = 0;
    if (pps->entropy_coding_mode_flag != 0 && sliceType != 2) {
        const uint32_t idc = ue_v(bs);
        if (idc >= 3) {
            return Fail(dec, "decode_slice_header : cabac_init_idc exceeds 2!\n");
        }
        dec->cabac_init_idc = static_cast<int32_t>(idc);
    }
    dec->slice_qp_delta = se_v(bs);
    // Summed in 64 bits so that an extreme delta fails the range check instead of overflowing. For
    // example, pic_init_qp_minus26 = -4 and a delta of 3 give 26 - 4 + 3 = 25.
    const int64_t qp = 26 + int64_t{pps->pic_init_qp_minus26} + dec->slice_qp_delta;
    if (qp < 0 || qp > 51) {
        return Fail(dec, "decode_slice_header : slice_qp is exceeds range [0,51]!\n");
    }
    dec->sliceQp = static_cast<int32_t>(qp);
    // The offset is added before clamping to 0..51: luma QP 50 with offset 4 looks up entry 51,
    // not 54.
    dec->qpCb = ChromaQp(dec->sliceQp, pps->chroma_qp_index_offset);
    dec->qpCr = ChromaQp(dec->sliceQp, pps->second_chroma_qp_index_offset);
    // Without control syntax in the picture set, the filter stays on with zero offsets.
    dec->disable_deblocking_filter_idc = 0;
    dec->slice_alpha_c0_offset_div2 = 0;
    dec->slice_beta_offset_div2 = 0;
    if (pps->deblocking_filter_control_present_flag != 0) {
        const uint32_t idc = ue_v(bs);
        if (idc >= 3) {
            return Fail(dec, "decode_slice_header : disable_deblocking_filter_idc exceeds 2 !\n");
        }
        dec->disable_deblocking_filter_idc = static_cast<int32_t>(idc);
        // idc 1 switches the filter off, and no offsets follow it in the bitstream; reading them
        // anyway would misalign the slice data.
        if (idc != 1) {
            const int32_t alpha = se_v(bs);
            if (alpha < -6 || alpha > 6) {
                return Fail(dec, "decode_slice_header : slice_alpha_c0_offset_div2 exceeds range [-6,6]!\n");
            }
            const int32_t beta = se_v(bs);
            if (beta < -6 || beta > 6) {
                return Fail(dec, "decode_slice_header : slice_beta_offset_div_2 exceeds range [-6,6]!\n");
            }
            dec->slice_alpha_c0_offset_div2 = alpha;
            dec->slice_beta_offset_div2 = beta;
        }
    }
    // Both factors are widened before the product, so it cannot wrap in 32 bits.
    const uint64_t picSize =
        (uint64_t(sps->pic_width_in_mbs_minus1) + 1) * (uint64_t(sps->pic_height_in_map_units_minus1) + 1);
    if (firstMb >= picSize) {
        return Fail(dec, "decode_slice_header : first_mb_in_slice exceeds pic_mb_count!\n");
    }
    sh->first_mb_in_slice = static_cast<int32_t>(firstMb);
    // Left to the end so that a header rejected above does not touch the frame buffers.
    return Reconfigure(dec, sps);
}

// Call after decode_slice_header has accepted the slice. Type 0 extends the transmitted low bits,
// type 1 builds on a repeating cycle of offsets, and type 2 follows frame_num directly. Types 1
// and 2 share the frame_num offset computed first.
uint32_t decode_poc(dec_obj *dec, DecCommon *common)
{
    const SeqParamSet *sps = dec->activeSps;
    const SliceHeader *sh = &dec->sh;
    const bool idr = common->nal_unit_type == 5;
    const bool ref = common->nal_ref_idc != 0;
    // Sums are taken in 64 bits and wrapped to 32: hostile offsets must not
    // overflow a signed type.
    auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); };
    switch (sps->pic_order_cnt_type) {
    case 0: {
        if (idr) {
            common->prevPicOrderCntMsb = 0;
            common->prevPicOrderCntLsb = 0;
        }
        const int64_t lsb = sh->pic_order_cnt_lsb;
        const int64_t prevLsb = common->prevPicOrderCntLsb;
        const int64_t max = common->maxPicOrderCntLsb;
        int64_t msb = common->prevPicOrderCntMsb;
        // The low bits wrap, so a jump of half the range or more is taken as a wrap. With max =
        // 16, going from 14 to 2 adds 16 to the high part, and from 2 to 14 subtracts 16. A
        // difference of exactly 8 counts as a wrap only when the value falls.
        if (lsb < prevLsb && prevLsb - lsb >= max / 2) {
            msb += max;
        } else if (lsb > prevLsb && lsb - prevLsb > max / 2) {
            msb -= max;
        }
        common->picOrderCntMsb = wrap(msb);
        common->topFieldOrderCnt = wrap(msb + lsb);
        common->bottomFieldOrderCnt = wrap(int64_t{common->topFieldOrderCnt} + sh->delta_pic_order_cnt_bottom);
        common->picOrderCnt = common->topFieldOrderCnt;
        return kDecOk;
    }
    case 1:
    case 2: {
        if (idr) {
            common->frameNumOffset = 0;
        } else if (common->prevFrameNum > sh->frame_num) {
            // A smaller frame_num than before means that it wrapped: 15 followed by 1 with
            // maxFrameNum = 16 raises the offset by 16.
            common->frameNumOffset = wrap(int64_t{common->prevFrameNumOffset} + common->maxFrameNum);
        } else {
            common->frameNumOffset = common->prevFrameNumOffset;
        }
        if (sps->pic_order_cnt_type == 2) {
            int64_t temp = 0;
            if (!idr) {
                // Offset 16 and frame_num 3 give 38 for a reference picture and 37 for a
                // non-reference one, which places the latter just before the even count of its
                // frame_num.
                temp = 2 * (int64_t{common->frameNumOffset} + sh->frame_num) - (ref ? 0 : 1);
            }
            common->topFieldOrderCnt = wrap(temp);
            common->bottomFieldOrderCnt = common->topFieldOrderCnt;
            common->picOrderCnt = common->topFieldOrderCnt;
            return kDecOk;
        }
        const int64_t cycle = sps->num_ref_frames_in_pic_order_cnt_cycle;
        // An empty cycle forces 0 here, which also keeps the divisions by cycle below from being
        // reached.
        int64_t absFrameNum = cycle != 0 ? int64_t{common->frameNumOffset} + sh->frame_num : 0;
        if (!ref && absFrameNum > 0) {
            absFrameNum -= 1;
        }
        int64_t deltaPerCycle = 0;
        for (int64_t i = 0; i < cycle; ++i) {
            deltaPerCycle += sps->offset_for_ref_frame[i];
        }
        int64_t expected = 0;
        // Whole cycles are counted first, then the offsets up to the position in the current one.
        // With offsets {2, 4} and absFrameNum = 5, cycleCnt is 2 and inCycle is 0, so expected is
        // 2 * 6 + 2 = 14.
        if (absFrameNum > 0) {
            const int64_t cycleCnt = (absFrameNum - 1) / cycle;
            const int64_t inCycle = (absFrameNum - 1) % cycle;
            // Hostile offsets can make the product exceed 64 bits: it wraps
            // (unsigned), and only its low 32 bits are kept in the end.
            expected = static_cast<int64_t>(static_cast<uint64_t>(cycleCnt) * static_cast<uint64_t>(deltaPerCycle));
            for (int64_t i = 0; i <= inCycle; ++i) {
                expected = static_cast<int64_t>(static_cast<uint64_t>(expected) +
                                                static_cast<uint64_t>(int64_t{sps->offset_for_ref_frame[i]}));
            }
            common->picOrderCntCycleCnt = wrap(cycleCnt);
            common->frameNumInPicOrderCntCycle = wrap(inCycle);
        }
        // From here on the counts are kept to 32 bits (wrapping), as stored.
        auto add = [](int32_t a, int64_t b) {
            return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(static_cast<uint64_t>(b)));
        };
        int32_t expected32 = wrap(expected);
        if (!ref) {
            expected32 = add(expected32, sps->offset_for_non_ref_pic);
        }
        common->absFrameNum = wrap(absFrameNum);
        common->expectedDeltaPerPicOrderCntCycle = wrap(deltaPerCycle);
        common->expectedPicOrderCnt = expected32;
        const int32_t top = add(expected32, sh->delta_pic_order_cnt[0]);
        // The bottom count builds on the finished top count, so delta_pic_order_cnt[0] moves both
        // fields and delta_pic_order_cnt[1] only the bottom one.
        const int32_t bottom = add(add(top, sps->offset_for_top_to_bottom_field), sh->delta_pic_order_cnt[1]);
        common->topFieldOrderCnt = top;
        common->bottomFieldOrderCnt = bottom;
        common->picOrderCnt = top < bottom ? top : bottom;
        return kDecOk;
    }
    default:
        return kDecSliceError;
    }
}

// Run after decode_poc, whose results it copies, and before the next picture's decode_poc, which
// reads them. Without a flush it leaves prevFrameNum and prev_ref_frame_num alone.
void CarryPocForward(dec_obj *dec, DecCommon *common)
{
    common->prevPicOrderCntMsb = common->picOrderCntMsb;
    common->prevPicOrderCntLsb = dec->sh.pic_order_cnt_lsb;
    common->prevFrameNumOffset = common->frameNumOffset;
    // After a flush the next picture counts as if it followed frame_num 0. These assignments
    // replace the ones above, so they must come last; the top count takes the place of the low
    // bits.
    if (common->flush != 0) {
        common->prev_ref_frame_num = 0;
        common->prevFrameNum = 0;
        common->prevFrameNumOffset = 0;
        common->prevPicOrderCntMsb = 0;
        common->prevPicOrderCntLsb = common->topFieldOrderCnt;
    }
}

// ext points at the three extension bytes behind the first NAL byte. All fields are stored before
// any is judged, so common->prefix is overwritten even when the result is kDecNalError.
uint32_t Decode_svc_prefix_header_extension(dec_obj *dec, DecCommon *common, const uint8_t *ext)
{
    SvcPrefix *p = &common->prefix;
    p->idr_flag = (ext[0] >> 6) & 1;
    p->priority_id = ext[0] & 0x3F;
    p->no_inter_layer_pred_flag = (ext[1] >> 7) & 1;
    p->dependency_id = (ext[1] >> 4) & 7;
    p->quality_id = ext[1] & 0x0F;
    // An IDR prefix gets temporal_id 0 whatever its bits say. Otherwise ext[2] = 0x47 gives
    // temporal_id 2, output_flag 1 and reserved_three_2bits 3.
    p->temporal_id = p->idr_flag != 0 ? 0 : (ext[2] >> 5) & 7;
    p->use_ref_base_pic_flag = (ext[2] >> 4) & 1;
    p->discardable_flag = (ext[2] >> 3) & 1;
    p->output_flag = (ext[2] >> 2) & 1;
    p->reserved_three_2bits = ext[2] & 3;
    const char *text = nullptr;
    // Only the base layer is accepted: ext[1] must be 0x80, that is, no inter-layer prediction and
    // both layer ids 0. The first failing condition picks the message.
    if (p->no_inter_layer_pred_flag == 0) {
        text = "Decode_svc_prefix_header_extension : no_inter_layer_pred_flag is 0!\n";
    } else if (p->dependency_id != 0) {
        text = "Decode_svc_prefix_header_extension : dependency_id is not 0!\n";
    } else if (p->quality_id != 0) {
        text = "Decode_svc_prefix_header_extension : quality_id is not 0!\n";
    } else if (p->use_ref_base_pic_flag != 0) {
        text = "Decode_svc_prefix_header_extension : use_ref_base_pic_flag is not 0!\n";
    }
    if (text != nullptr) {
        DecLog(dec, text);
        return kDecNalError;
    }
    return kDecOk;
}

void Decode_rbsp_trailing_bits(DecBitstream *bs)
{
    (void)bs_u(bs, 1);  // rbsp_stop_one_bit
    bs_byte_align(bs);
}

// Has no result: a set store_ref_base_pic_flag is logged and ends the parse, but the caller still
// reports kDecOk. With nal_ref_idc = 0 the two flags are not read and keep their old values.
void Decode_svc_prefix_nalunit_rbsp(dec_obj *dec, DecCommon *common, DecBitstream *bs)
{
    SvcPrefix *p = &common->prefix;
    if (common->nal_ref_idc != 0) {
        p->store_ref_base_pic_flag = static_cast<int32_t>(bs_u(bs, 1));
        if (p->store_ref_base_pic_flag != 0) {
            DecLog(dec, "Decode_svc_prefix_nalunit_rbsp : store_ref_base_pic_flag is 1!\n");
            return;
        }
        p->additional_prefix_nal_unit_extension_flag = static_cast<int32_t>(bs_u(bs, 1));
        if (p->additional_prefix_nal_unit_extension_flag == 0) {
            return;
        }
    }
    if (more_rbsp_data(bs)) {
        (void)bs_u(bs, 1);  // additional_prefix_nal_unit_extension_data_flag
        Decode_rbsp_trailing_bits(bs);
    }
}

// nal must hold at least four bytes, one NAL header byte and three of extension. The call replaces
// nal_ref_idc and nal_unit_type in common, so a slice behind the prefix needs its own values set
// again.
uint32_t decode_svc_nal_headers(dec_obj *dec, uint8_t *nal, int32_t length)
{
    DecCommon *common = dec->common;
    // A first byte of 0x6E splits into forbidden_bit 0, nal_ref_idc 3 and type 14.
    common->forbidden_bit = (nal[0] >> 7) & 1;
    common->nal_ref_idc = (nal[0] >> 5) & 3;
    common->nal_unit_type = nal[0] & 0x1F;
    if (common->nal_unit_type != 14) {
        DecLog(dec, "decode_svc_nal_headers : svc nal_unit_type is not 14!\n");
        return kDecNalError;
    }
    common->prefix.svc_extension_flag = (nal[1] >> 7) & 1;
    if (common->prefix.svc_extension_flag != 1) {
        DecLog(dec, "decode_svc_nal_headers : svc_extension_flag is not 1!\n");
        return kDecNalError;
    }
    const uint32_t result = Decode_svc_prefix_header_extension(dec, common, nal + 1);
    if (result != kDecOk) {
        return result;
    }
    // Restarts the decoder's one shared reader at the payload, discarding its previous position.
    bs_init(dec->bitstream, nal + 4, length - 4);
    Decode_svc_prefix_nalunit_rbsp(dec, common, dec->bitstream);
    return kDecOk;
}

}  // namespace dodada::h264dec
