// Sequence and picture parameter sets (see param_sets.h).
#include "h264/encoder/param_sets.h"

namespace dodada::h264 {

// Derives the two parameter set records from the encoder inputs and serialises them into a bit
// writer. Each generator starts from a zeroed record, so a field it does not assign stays 0. The
// writers then send the fields in the fixed order of the bitstream syntax and use the record's own
// values to decide which optional groups follow. A record must be generated before it is written,
// and the writers check no ranges.
void VL264E_GenerateSPS(SpsRecord *sps, const ParamSetInputs *in)
{
    *sps = SpsRecord{};
    sps->profileIdc = in->profile;
    sps->constraintSet0 = in->profile == 66 ? 1 : 0;
    sps->levelIdc = in->level;
    // Other profiles keep the value 9 in the level field and leave flag 3 at 0.
    if (in->level == 9 && (in->profile == 66 || in->profile == 77)) {
        // Level 1b of the baseline and main profiles: level 11 with flag 3.
        sps->constraintSet3 = 1;
        sps->levelIdc = 11;
    }
    sps->spsId = 0;
    sps->chromaFormatIdc = 1;
    // Sizes round up to whole macroblocks: 1080 rows give 1095 / 16 = 68, and the cropping below
    // takes off the surplus.
    const int32_t widthMbs = (in->width + 15) / 16;
    const int32_t heightMbs = (in->height + 15) / 16;
    if (in->longTermCount > 0) {
        sps->log2MaxFrameNumMinus4 = 16 - 4;
    } else {
        // The loop finds the smallest k from 4 to 16 with 2^k above n. For a 1920-wide picture
        // with keyInterval 0 and one short-term reference, n rises from 2 to 119, k stops at 7
        // (128 > 119) and 3 is stored.
        int32_t n = in->shortTermCount + in->longTermCount + 1;
        if (in->keyInterval == 0 && widthMbs - 1 > n) {
            n = widthMbs - 1;
        }
        int32_t k = 4;
        while (k < 16 && (1 << k) <= n) {
            k++;
        }
        sps->log2MaxFrameNumMinus4 = k - 4;
    }
    sps->pocType = 0;
    sps->log2MaxPocLsbMinus4 = 12;
    sps->maxNumRefFrames = in->shortTermCount + in->longTermCount;
    sps->gapsInFrameNumAllowed = (in->hierarchical == 1 || in->svcExtension == 1) ? 1 : 0;
    sps->widthInMbsMinus1 = widthMbs - 1;
    sps->heightInMapUnitsMinus1 = heightMbs - 1;
    sps->frameMbsOnly = 1;
    sps->direct8x8Inference = 1;
    sps->frameCropping = (in->width % 16 != 0 || in->height % 16 != 0) ? 1 : 0;
    // Crop offsets count pairs of luma samples because chroma is 4:2:0 and the picture is
    // frame-only: 68 * 16 - 1080 = 8 rows become 4. The left and top offsets stay 0.
    sps->cropRight = (widthMbs * 16 - in->width) / 2;
    sps->cropBottom = (heightMbs * 16 - in->height) / 2;
    sps->vuiPresent = 1;
    sps->bitstreamRestriction = 1;
    sps->mvOverPicBoundaries = 1;
    sps->log2MaxMvLengthHorizontal = 16;
    sps->log2MaxMvLengthVertical = 16;
    sps->maxNumReorderFrames = 0;
    // One more than the references, but never above the standard's 16.
    sps->maxDecFrameBuffering = sps->maxNumRefFrames + 1 > 16 ? 16 : sps->maxNumRefFrames + 1;
}

void VL264E_GeneratePPS(PpsRecord *pps, const ParamSetInputs *in)
{
    *pps = PpsRecord{};
    // picInitQpMinus26 stays 0, so the slice QP deltas count from 26.
    pps->entropyCodingMode = in->cabac;
    // The two counts must add up to at least one, as the writer sends this field unsigned.
    pps->numRefIdxL0DefaultMinus1 = in->shortTermCount + in->longTermCount - 1;
    pps->chromaQpIndexOffset = 4;
    pps->deblockingFilterControlPresent = 1;
    pps->transform8x8Mode = in->dct8x8 == 1 ? 1 : 0;
    // Equal to the first offset, which is also what a decoder infers when the 8x8 transform group
    // is not sent.
    pps->secondChromaQpIndexOffset = 4;
    pps->scalingListType = 0;
}

namespace {

// Converts without clamping: a negative value would wrap to a very large one.
uint32_t U(int32_t v)
{
    return static_cast<uint32_t>(v);
}

void WriteVui(BitWriter *bw, const SpsRecord *sps)
{
    BitWriterPut1(bw, 0);  // aspect_ratio_info_present_flag
    BitWriterPut1(bw, 0);  // overscan_info_present_flag
    BitWriterPut1(bw, 0);  // video_signal_type_present_flag
    BitWriterPut1(bw, 0);  // chroma_loc_info_present_flag
    BitWriterPut1(bw, 0);  // timing_info_present_flag
    BitWriterPut1(bw, 0);  // nal_hrd_parameters_present_flag
    // With both HRD flags 0 the syntax has no low_delay_hrd_flag, so pic_struct_present_flag comes
    // next.
    BitWriterPut1(bw, 0);  // vcl_hrd_parameters_present_flag
    BitWriterPut1(bw, 0);  // pic_struct_present_flag
    BitWriterPut1(bw, U(sps->bitstreamRestriction));
    if (sps->bitstreamRestriction != 0) {
        BitWriterPut1(bw, U(sps->mvOverPicBoundaries));
        // A zero in this field or the next declares no limit.
        BitWriterUe(bw, 0);  // max_bytes_per_pic_denom
        BitWriterUe(bw, 0);  // max_bits_per_mb_denom
        BitWriterUe(bw, U(sps->log2MaxMvLengthHorizontal));
        BitWriterUe(bw, U(sps->log2MaxMvLengthVertical));
        BitWriterUe(bw, U(sps->maxNumReorderFrames));
        BitWriterUe(bw, U(sps->maxDecFrameBuffering));
    }
}

}  // namespace

void VL264E_WriteSPS(BitWriter *bw, const SpsRecord *sps)
{
    BitWriterPut(bw, 8, U(sps->profileIdc));
    BitWriterPut1(bw, U(sps->constraintSet0));
    BitWriterPut1(bw, U(sps->constraintSet1));
    BitWriterPut1(bw, U(sps->constraintSet2));
    BitWriterPut1(bw, U(sps->constraintSet3));
    BitWriterPut(bw, 4, 0);  // reserved_zero_4bits
    BitWriterPut(bw, 8, U(sps->levelIdc));
    BitWriterUe(bw, U(sps->spsId));
    // Lower profiles have no such group in their syntax; a decoder infers 4:2:0 and 8 bits for
    // them.
    if (sps->profileIdc == 100) {
        BitWriterUe(bw, U(sps->chromaFormatIdc));
        BitWriterUe(bw, 0);    // bit_depth_luma_minus8
        BitWriterUe(bw, 0);    // bit_depth_chroma_minus8
        BitWriterPut1(bw, 0);  // qpprime_y_zero_transform_bypass_flag
        BitWriterPut1(bw, 0);  // seq_scaling_matrix_present_flag
    }
    BitWriterUe(bw, U(sps->log2MaxFrameNumMinus4));
    // Only type 0 is followed by the field below; another type would need different fields here.
    BitWriterUe(bw, U(sps->pocType));
    BitWriterUe(bw, U(sps->log2MaxPocLsbMinus4));
    BitWriterUe(bw, U(sps->maxNumRefFrames));
    BitWriterPut1(bw, U(sps->gapsInFrameNumAllowed));
    BitWriterUe(bw, U(sps->widthInMbsMinus1));
    BitWriterUe(bw, U(sps->heightInMapUnitsMinus1));
    // Relies on the value 1: with 0 the syntax would expect mb_adaptive_frame_field_flag next.
    BitWriterPut1(bw, U(sps->frameMbsOnly));
    BitWriterPut1(bw, U(sps->direct8x8Inference));
    BitWriterPut1(bw, U(sps->frameCropping));
    if (sps->frameCropping != 0) {
        BitWriterUe(bw, U(sps->cropLeft));
        BitWriterUe(bw, U(sps->cropRight));
        BitWriterUe(bw, U(sps->cropTop));
        BitWriterUe(bw, U(sps->cropBottom));
    }
    BitWriterPut1(bw, U(sps->vuiPresent));
    if (sps->vuiPresent != 0) {
        WriteVui(bw, sps);
    }
    BitWriterTrailing(bw);
}

void VL264E_WritePPS(BitWriter *bw, const PpsRecord *pps)
{
    BitWriterUe(bw, U(pps->ppsId));
    BitWriterUe(bw, U(pps->spsId));
    BitWriterPut1(bw, U(pps->entropyCodingMode));
    BitWriterPut1(bw, 0);  // bottom_field_pic_order_in_frame_present_flag
    BitWriterUe(bw, 0);    // num_slice_groups_minus1
    BitWriterUe(bw, U(pps->numRefIdxL0DefaultMinus1));
    BitWriterUe(bw, 0);    // num_ref_idx_l1_default_active_minus1
    BitWriterPut1(bw, 0);  // weighted_pred_flag
    BitWriterPut(bw, 2, 0);  // weighted_bipred_idc
    BitWriterSe(bw, pps->picInitQpMinus26);
    BitWriterSe(bw, 0);  // pic_init_qs_minus26
    BitWriterSe(bw, pps->chromaQpIndexOffset);
    BitWriterPut1(bw, U(pps->deblockingFilterControlPresent));
    BitWriterPut1(bw, 0);  // constrained_intra_pred_flag
    BitWriterPut1(bw, 0);  // redundant_pic_cnt_present_flag
    // A decoder detects this group by finding data left before the trailing bits, so nothing may
    // be written in its place when the transform is off.
    if (pps->transform8x8Mode != 0) {
        BitWriterPut1(bw, 1);  // transform_8x8_mode_flag
        BitWriterPut1(bw, 0);  // pic_scaling_matrix_present_flag: the lists stay flat
        BitWriterSe(bw, pps->secondChromaQpIndexOffset);
    }
    BitWriterTrailing(bw);
}

}  // namespace dodada::h264
