// Slice headers, prefix NAL units and the temporal pattern (see
// slice_header.h).
#include "h264/encoder/slice_header.h"

#include "h264/encoder/cabac_init.h"
#include "h264/encoder/encoder_codes.h"
#include "h264/encoder/nal_writer.h"

namespace dodada::h264 {

// The flags, not layerNum, decide whether layering is on: with both off the result is 1 whatever
// layerNum holds, so header writing never follows a stale count.
int32_t VL264E_EffectiveLayers(const CodingParams *params)
{
    if (params->hierarchical == 1 || params->svcExtension == 1) {
        return static_cast<int32_t>(params->layerNum);
    }
    return 1;
}

namespace {

uint32_t U(int32_t v)
{
    return static_cast<uint32_t>(v);
}

// Both conditions matter: useFlag asks for long-term prediction, and a positive longTermCount also
// keeps the modulo in WriteListModification from dividing by zero.
bool UsesLongTerm(const EncoderContext *ctx)
{
    return ctx->longTermCount > 0 && ctx->ltr.useFlag != 0;
}

// Writes the commands that reorder list 0. Long-term prediction takes precedence over the
// three-layer base case; with neither, a single 0 bit keeps the decoder's default list order.
void WriteListModification(EncoderContext *ctx, BitWriter *bw)
{
    const FrameState *frame = &ctx->frame;
    const bool longTerm = UsesLongTerm(ctx);
    const bool modify = longTerm || frame->threeLayerBase != 0;
    BitWriterPut1(bw, modify ? 1U : 0U);  // ref_pic_list_modification_flag_l0
    if (!modify) {
        return;
    }
    // One command per active reference, and at least one, matching the count that
    // VL264E_WriteSliceHeader has just sent.
    const int32_t entries = frame->activeRefs > 1 ? frame->activeRefs : 1;
    for (int32_t i = 0; i < entries; i++) {
        if (longTerm) {
            const int32_t index = frame->refList != nullptr ? frame->refList[i].longTermIdx : 0;
            BitWriterUe(bw, 2);  // modification_of_pic_nums_idc: long_term_pic_num
            // The remainder folds a store index into the range 0 to longTermCount - 1: with two
            // long-term frames, index 3 is written as 1.
            BitWriterUe(bw, U(index % ctx->longTermCount));
        } else {
            BitWriterUe(bw, 0);  // abs_diff_pic_num_minus1 subtracts
            // The value is the difference minus one, so 1 means two back: from frame_num 8 the
            // first entry becomes picture number 6, passing over 7.
            BitWriterUe(bw, 1);  // skip the layer-1 frame
        }
    }
    // The value 3 ends the command list; without it the decoder would read the marking syntax as
    // further commands.
    BitWriterUe(bw, 3);
}

// Tells the decoder which reference frames to keep. Its commands must agree with the encoder's own
// stores, or later frames would be predicted from different pictures on the two sides.
void WriteMarking(EncoderContext *ctx, BitWriter *bw)
{
    const FrameState *frame = &ctx->frame;
    const bool hasLongTerm = ctx->longTermCount > 0;
    if (frame->frameType == 3) {
        BitWriterPut1(bw, hasLongTerm ? 1U : 0U);  // no_output_of_prior_pics_flag
        BitWriterPut1(bw, hasLongTerm ? 1U : 0U);  // long_term_reference_flag
        return;
    }
    if (!hasLongTerm) {
        BitWriterPut1(bw, 0);  // sliding window
        return;
    }
    BitWriterPut1(bw, 1);  // adaptive_ref_pic_marking_mode_flag
    if (frame->marking == 2 || frame->marking == 3) {
        // The target position comes from the frame being reconstructed, or from the slot counter
        // when there is no such frame.
        const int32_t index = frame->decFrame != nullptr ? frame->decFrame->longTermIdx : ctx->ltr.slotCounter;
        if (index > 0) {
            // The IDR frame's long_term_reference_flag leaves the highest
            // long-term index at 0: raise it to the store's before marking
            // a frame at a higher position (decoders refuse the mark).
            BitWriterUe(bw, 4);
            BitWriterUe(bw, U(ctx->longTermCount));
        }
        BitWriterUe(bw, 6);
        BitWriterUe(bw, U(index));
    }
    const int32_t layers = VL264E_EffectiveLayers(&ctx->params);
    // A base frame of the three-layer pattern drops up to two short-term frames, while a layer-1
    // frame (nal_ref_idc 1) drops none. Other layer counts drop the frame just before this one.
    if (layers == 3) {
        if (frame->nalRefIdc == 2) {
            const FrameBuffer &latest = ctx->stores.longTerm[LtrLatestPosition(&ctx->ltr, &ctx->stores)];
            // POC grows by 2 per frame, so 8 is one pattern of four frames. If the latest
            // long-term frame lies exactly that far back, the previous base is held as long-term
            // and needs no short-term removal; at the start of a pattern this removal is left out
            // too.
            if (frame->poc != latest.pictureId + 8 && frame->poc != frame->patternStartPoc) {
                // Command 1 removes a short-term frame and its operand is the distance minus one:
                // operand 1 addresses frame_num - 2, operand 0 below addresses frame_num - 1.
                BitWriterUe(bw, 1);
                BitWriterUe(bw, 1);
            }
            BitWriterUe(bw, 1);
            BitWriterUe(bw, 0);
        }
    } else {
        BitWriterUe(bw, 1);
        BitWriterUe(bw, 0);
    }
    // Command 0 closes the marking list and is written even when no command came before it.
    BitWriterUe(bw, 0);
}

}  // namespace

uint32_t VL264E_WriteSliceHeader(EncoderContext *ctx, int32_t mbX, int32_t mbY, int32_t sliceNum, int32_t sliceQp)
{
    FrameState *frame = &ctx->frame;
    const bool idr = frame->frameType == 3;
    frame->sliceType = idr ? 2 : 0;
    frame->sliceNum = sliceNum;
    frame->sliceQp = sliceQp;
    frame->firstMbX = mbX;
    frame->firstMbY = mbY;
    // Macroblock address in raster order: with 120 macroblocks per row, column 5 of row 2 gives 2
    // * 120 + 5 = 245.
    frame->firstMb = mbY * frame->mbWidth + mbX;
    frame->skipRun = 0;
    uint32_t result = kVl264Ok;
    // The prefix unit describes the slice unit that follows it, so it is completed before the
    // slice unit is started. A failure here is kept in result and returned at the end, while the
    // slice header is still written.
    if (ctx->params.svcExtension == 1) {
        VL264E_StartNal(ctx, 14, frame->nalRefIdc);
        VL264E_Prefix_Nal_Unit(&ctx->nal.bw, idr ? 1 : 0, frame->temporalId, frame->nalRefIdc);
        int64_t bits = 0;
        result = VL264E_EndNal(ctx, 0, &bits);
        frame->frameBits += bits;
    }
    VL264E_StartNal(ctx, idr ? 5 : 1, frame->nalRefIdc);
    BitWriter *bw = &ctx->nal.bw;
    BitWriterUe(bw, U(frame->firstMb));
    // Adding 5 (7 for I, 5 for P) promises that the picture's slices share one type.
    BitWriterUe(bw, U(frame->sliceType + 5));
    BitWriterUe(bw, 0);  // pic_parameter_set_id
    BitWriterPut(bw, frame->log2MaxFrameNum, U(frame->frameNum));
    if (idr) {
        BitWriterUe(bw, U(frame->idrPicId));
    }
    // The low 16 bits of the POC: 65538 is sent as 2. The SPS must announce a 16-bit POC field, or
    // the decoder loses its place in the header.
    BitWriterPut(bw, 16, U(frame->poc) & 0xFFFFU);
    if (!idr) {
        const int32_t active = frame->activeRefs > 1 ? frame->activeRefs : 1;
        BitWriterPut1(bw, 1);  // num_ref_idx_active_override_flag
        BitWriterUe(bw, U(active - 1));
        WriteListModification(ctx, bw);
    }
    // The syntax has marking in reference slices only; writing it for nal_ref_idc 0 would shift
    // the fields after it.
    if (frame->nalRefIdc != 0) {
        WriteMarking(ctx, bw);
    }
    if (ctx->params.cabac == 1 && !idr) {
        BitWriterUe(bw, 0);  // cabac_init_idc
    }
    // The QP is sent relative to 26, so QP 30 becomes 4 and QP 22 becomes -4. This holds as long
    // as the PPS leaves its initial QP at 26.
    BitWriterSe(bw, sliceQp - 26);
    BitWriterUe(bw, 0);  // disable_deblocking_filter_idc
    BitWriterSe(bw, 0);  // slice_alpha_c0_offset_div2
    BitWriterSe(bw, 0);  // slice_beta_offset_div2
    // Must come last: from here on the arithmetic coder produces the slice data, and
    // VL264E_EndSlice hands the output back to the bit writer.
    if (ctx->pps.entropyCodingMode != 0) {
        VL264E_CabacTreatment(ctx, frame->sliceType, sliceQp, 0);
    }
    return result;
}

void VL264E_EndSlice(EncoderContext *ctx)
{
    BitWriter *bw = &ctx->nal.bw;
    if (ctx->pps.entropyCodingMode != 0) {
        // end_of_slice_flag 1, then the coder's last bits with the stop
        // bit; the bit writer takes over behind them. Bytes the coder could
        // not write count as lost bits, so the unit is withheld.
        CabacCoder *cb = &ctx->cabac;
        VL264E_CabacEncodeTerminal(cb, 1);
        VL264E_CabacEncodeFlush(cb);
        bw->ptr = cb->ptr;
        bw->accumulator = 0;
        // An empty accumulator with 8 free bits puts the writer on a byte boundary, directly after
        // the coder's last byte.
        bw->freeBits = 8;
        bw->droppedBits += cb->droppedBytes * 8U;
        // Cleared once transferred, so that the next slice doesn't count the same bytes again.
        cb->droppedBytes = 0;
        // CABAC codes a skip flag for each macroblock, so there is no pending run to write.
        ctx->frame.skipRun = 0;
        return;
    }
    // A CAVLC run is normally written ahead of the next coded macroblock. When the slice ends in
    // skipped macroblocks there is none, so the run is written here; otherwise the decoder would
    // miss them.
    if (ctx->frame.skipRun > 0) {
        BitWriterUe(bw, U(ctx->frame.skipRun));
        ctx->frame.skipRun = 0;
    }
    BitWriterTrailing(bw);
}

// The fields add up to 24 bits, three whole bytes after the NAL header byte, so the payload behind
// them starts byte-aligned.
void VL264E_nal_unit_header_svc_extension(BitWriter *bw, int32_t idrFlag, int32_t temporalId)
{
    BitWriterPut1(bw, 1);             // svc_extension_flag
    BitWriterPut1(bw, U(idrFlag));    // idr_flag
    BitWriterPut(bw, 6, 0);           // priority_id
    BitWriterPut1(bw, 1);             // no_inter_layer_pred_flag
    BitWriterPut(bw, 3, 0);           // dependency_id
    BitWriterPut(bw, 4, 0);           // quality_id
    BitWriterPut(bw, 3, U(temporalId));
    BitWriterPut1(bw, 0);             // use_ref_base_pic_flag
    BitWriterPut1(bw, 0);             // discardable_flag
    BitWriterPut1(bw, 1);             // output_flag
    BitWriterPut(bw, 2, 3);           // reserved_three_2bits
}

void VL264E_Prefix_Nal_Unit(BitWriter *bw, int32_t idrFlag, int32_t temporalId, int32_t nalRefIdc)
{
    VL264E_nal_unit_header_svc_extension(bw, idrFlag, temporalId);
    if (nalRefIdc != 0) {
        // With this flag and use_ref_base_pic_flag both 0, no base-picture marking syntax comes
        // between the two bits.
        BitWriterPut1(bw, 0);  // store_ref_base_pic_flag
        BitWriterPut1(bw, 0);  // additional_prefix_nal_unit_extension_flag
    }
    BitWriterTrailing(bw);
}

// Derives a frame's layer from its place in a repeating pattern. With three layers the temporal
// ids run 0, 2, 1, 2 and nal_ref_idc runs 2, 0, 1, 0. The defaults set first describe a layer-0
// reference frame and stay in force for other layer counts.
void VL264E_CalcTemporalId(FrameState *frame, int32_t layers, int32_t smallP)
{
    frame->temporalId = 0;
    frame->isRef = 1;
    frame->nalRefIdc = 2;
    frame->threeLayerBase = 0;
    if (layers != 2 && layers != 3) {
        return;
    }
    // With two layers, smallP is the number of frames between base frames: 2 gives a period of 3,
    // and 0 makes each frame a base frame. It must not be -1, which would make the period 0.
    const int32_t period = layers == 3 ? 4 : 1 + smallP;
    const int32_t k = (frame->poc - frame->patternStartPoc) / 2;
    // The second remainder keeps f non-negative when the POC lies before the pattern start: k = -1
    // with period 4 gives -1, then 3. For POC 6 and start 0, k and f are both 3.
    const int32_t f = ((k % period) + period) % period;
    if (layers == 3) {
        if ((f & 1) != 0) {
            frame->temporalId = 2;
            frame->isRef = 0;
            frame->nalRefIdc = 0;
        } else if (f == 2) {
            frame->temporalId = 1;
            frame->nalRefIdc = 1;
        } else {
            // Makes WriteListModification reach past the layer-1 frame, so the base layer stays
            // decodable without the higher ones.
            frame->threeLayerBase = 1;
        }
        return;
    }
    if (f == 1 || f == 2) {
        frame->temporalId = f;
        frame->isRef = 0;
        frame->nalRefIdc = 0;
    }
}

void VL264E_WriteSEI(BitWriter *bw, uint32_t value)
{
    BitWriterUe(bw, value);
    BitWriterTrailing(bw);
}

}  // namespace dodada::h264
