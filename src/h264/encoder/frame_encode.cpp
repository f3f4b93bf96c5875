// The frame pipeline of IVL264E_Encode (see frame_encode.h).
#include "h264/encoder/frame_encode.h"

#include "h264/encoder/encoder_codes.h"
#include "h264/encoder/encoder_rc.h"
#include "h264/encoder/frame_buffers.h"
#include "h264/encoder/loop_filter.h"
#include "h264/encoder/nal_writer.h"
#include "h264/encoder/param_sets.h"
#include "h264/encoder/slice_encode.h"
#include "h264/encoder/slice_header.h"
#include "support/securec.h"

namespace dodada::h264 {

namespace {

bool Aligned(const void *p, uintptr_t a)
{
    return (reinterpret_cast<uintptr_t>(p) % a) == 0;
}

// Step 1: the input planes, copied when they cannot be read in place.
uint32_t TakeInput(EncoderContext *ctx, const IVL264E_INARGS *in)
{
    // Afterwards input->y, u and v with their two strides describe the picture, whichever path was
    // taken, so later steps need not know whether it was copied.
    const FrameGeometry &g = ctx->geo;
    const CodingParams &p = ctx->params;
    FrameInput *input = &ctx->input;
    if (g.padCopy != 0) {
        VL264E_LOG(ctx, kVl264LogDebug, "Debug log : copy frame\n");
        PadCopyPlane(input->copyY, g.width, g.height, in->pY, p.stride, p.width, p.height);
        PadCopyPlane(input->copyU, g.chromaWidth, g.height / 2, in->pU, p.stride / 2, p.width / 2, p.height / 2);
        PadCopyPlane(input->copyV, g.chromaWidth, g.height / 2, in->pV, p.stride / 2, p.width / 2, p.height / 2);
        // The copy is packed, so the strides switch to the working width together with the
        // pointers; changing one without the other would skew every row.
        input->y = input->copyY;
        input->u = input->copyU;
        input->v = input->copyV;
        input->lumaStride = g.width;
        input->chromaStride = g.chromaWidth;
        return kVl264Ok;
    }
    // Sizes are already multiples of 16 here, so the copy adds no padding and serves alignment
    // alone: 16 bytes for luma, 8 for chroma.
    if (!Aligned(in->pY, 16) || !Aligned(in->pU, 8) || !Aligned(in->pV, 8)) {
        // Read row by row with the caller's stride into packed copies, which
        // are then read with the width as their stride.
        PadCopyPlane(input->copyY, g.width, g.height, in->pY, p.stride, p.width, p.height);
        PadCopyPlane(input->copyU, g.chromaWidth, g.height / 2, in->pU, p.stride / 2, p.width / 2, p.height / 2);
        PadCopyPlane(input->copyV, g.chromaWidth, g.height / 2, in->pV, p.stride / 2, p.width / 2, p.height / 2);
        input->y = input->copyY;
        input->u = input->copyU;
        input->v = input->copyV;
        input->lumaStride = g.width;
        input->chromaStride = g.chromaWidth;
        return kVl264Ok;
    }
    // Read in place: the caller's planes must stay unchanged until the slices have been coded.
    input->y = in->pY;
    input->u = in->pU;
    input->v = in->pV;
    input->lumaStride = g.inputStride;
    input->chromaStride = g.chromaStride;
    return kVl264Ok;
}

// Writes one parameter set, type 7 for the SPS and any other type for the PPS, and hands it to the
// callback at once. The slice units are held back until all slices are done, so the parameter sets
// reach the caller first.
uint32_t WriteParamSetUnit(EncoderContext *ctx, int32_t type)
{
    VL264E_StartNal(ctx, type, 3);
    if (type == 7) {
        VL264E_WriteSPS(&ctx->nal.bw, &ctx->sps);
    } else {
        VL264E_WritePPS(&ctx->nal.bw, &ctx->pps);
    }
    IVL264E_NAL record{};
    if (VL264E_EndSpsPpsNal(ctx, &record) != kVl264Ok) {
        return kVl264ErrMemory;
    }
    record.uiFrameCounter = ctx->frame.frameCounter;
    record.bFirstFlag = 1;
    record.bLastFlag = 1;
    // The size is in bytes and the frame total in bits, so a 28-byte unit adds 224. StartFrame
    // must have zeroed the total before this.
    ctx->frame.frameBits += static_cast<int64_t>(record.iSize) * 8;
    if (ctx->StreamFxn != nullptr) {
        ctx->StreamFxn(ctx->pUserData, 0, &record);
    }
    return kVl264Ok;
}

// The pictures of the reference indexes: the list in descending order of
// picture number, or, for the base frame of three temporal layers, every
// second one (its slices reorder the list past the layer-1 frames).
void SetReferences(EncoderContext *ctx, bool skipLayerOne)
{
    FrameState *f = &ctx->frame;
    // An IDR frame (type 3) gets no references, so both loops below do nothing for it.
    f->refCount = f->frameType == 3 ? 0 : f->activeRefs;
    for (int32_t i = 0; i < f->refCount && i < kMaxSearchRefs; i++) {
        FrameBuffer *pick = f->refList + i;
        // For i = 0, 1, 2 the wanted entries are 1, 3, 5. With shortCount 5 the first two lie
        // below the limit of 4; the third falls back to entry 2. A negative pictureId causes the
        // same fallback.
        if (skipLayerOne && 2 * i + 1 < ctx->stores.shortCount - 1 && f->refList[2 * i + 1].pictureId >= 0) {
            pick = f->refList + 2 * i + 1;
        }
        f->refs[i] = pick;
    }
    f->decFrame->refCount = f->refCount;
    // The ids are stored with the picture itself, so they stay available after the frame state has
    // moved on.
    for (int32_t i = 0; i < f->refCount && i < kMaxRefIds; i++) {
        f->decFrame->refIds[i] = f->refs[i]->pictureId;
    }
}

// Steps 3 to 10: frame type, picture numbers, buffers, parameter sets.
uint32_t StartFrame(EncoderContext *ctx, const IVL264E_INARGS *in)
{
    FrameState *f = &ctx->frame;
    const CodingParams &p = ctx->params;
    // The value -1 marks a state in which no frame has been started, so the first frame is an IDR
    // whatever the caller asks.
    const bool first = f->framesSinceIdr == -1;
    f->framesSinceIdr++;
    // With keyInterval 30 the counter runs 0 to 29 and the frame that reaches 30 becomes the next
    // IDR. An interval of zero or less leaves only the first frame and forced ones.
    const bool idr = first || in->bForceIdr == 1 || (p.keyInterval > 0 && f->framesSinceIdr >= p.keyInterval);
    if (idr) {
        f->framesSinceIdr = 0;
        f->idrFrameCounter = f->frameCounter;
    }
    f->frameType = idr ? 3 : 0;
    // Picture order advances by two per frame from the last IDR: an IDR at counter 100 puts frame
    // 103 at 6.
    f->poc = static_cast<int32_t>(2 * (f->frameCounter - f->idrFrameCounter));
    if (p.temporalChanged != 0) {
        f->patternStartPoc = f->poc;
    }
    ctx->sliceCountLimit = 1024;
    // Defaults for a plain reference frame. They must be set before VL264E_CalcTemporalId, which
    // works on the same frame state and runs only for layered P frames.
    f->temporalId = 0;
    f->isRef = 1;
    f->nalRefIdc = 2;
    f->threeLayerBase = 0;
    const bool longTermMode = ctx->longTermCount > 0 && ctx->stores.longTerm != nullptr;
    LtrState *ltr = &ctx->ltr;
    ltr->useFlag = static_cast<int32_t>(in->bRefBaseLTRF);
    ltr->useIdx = in->iLTRFIdxArray[0];
    ltr->markFlag = static_cast<int32_t>(in->bCurFrmMarkLTR);
    // Nothing before an IDR may be predicted from, so the caller's request for a long-term base is
    // dropped, the frame is marked long-term itself, and the lists are emptied before a buffer is
    // picked for it.
    if (idr) {
        ltr->useFlag = 0;
        ltr->markFlag = 1;
        VL264E_RefListReset(ctx->stores.shortTerm, ctx->stores.shortCount);
        if (ctx->stores.longTerm != nullptr) {
            VL264E_RefListReset(ctx->stores.longTerm, ctx->stores.longCount);
        }
        ctx->ltr.slotCounter = 0;
    }
    const int32_t layers = VL264E_EffectiveLayers(&ctx->params);
    if (!idr && (p.hierarchical == 1 || p.svcExtension == 1) && layers != 1) {
        VL264E_CalcTemporalId(f, layers, static_cast<int32_t>(p.smallPNum));
    }
    int32_t available = 0;
    if (longTermMode) {
        if (!idr) {
            // Gathered after the temporal step, so the check sees this frame's final reference
            // status.
            const RefFrameFacts facts{f->poc, f->isRef, f->nalRefIdc, layers, static_cast<int32_t>(p.smallPNum)};
            CheckLTRParam(ltr, &ctx->stores, &facts);
        }
        f->decFrame = VL264E_LTRF_GetDecFrm(ltr, &ctx->stores, f->poc);
        available = 1;
    } else {
        f->decFrame =
            VL264E_RefListGetBuf(ctx->stores.shortTerm, f->poc, f->isRef, ctx->stores.shortCount, &available);
    }
    if (f->decFrame == nullptr) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_Encode : pstDecFrame point is NULL!\n");
        return kVl264ErrMemory;
    }
    // 3 stands for long-term, 1 for a short-term reference and 0 for none; FillOutput later reads
    // 2 and 3 as long-term.
    if (longTermMode && ltr->markFlag != 0) {
        f->marking = 3;
    } else {
        f->marking = f->isRef != 0 ? 1 : 0;
    }
    // Cleared before the parameter sets are written, because WriteParamSetUnit adds to it.
    f->frameBits = 0;
    if (idr) {
        f->nalRefIdc = 2;
        f->frameNum = 0;
        f->refFrameNum = 0;
        // Two IDR pictures in a row must carry different ids; the mask wraps 65535 to 0.
        f->idrPicId = (f->idrPicId + 1) & 0xFFFF;
        f->activeRefs = 0;
        if (WriteParamSetUnit(ctx, 7) != kVl264Ok || WriteParamSetUnit(ctx, 8) != kVl264Ok) {
            return kVl264ErrMemory;
        }
    } else {
        // Every P frame follows the last reference frame's number by one; a
        // non-reference frame does not advance it (the next frame takes the
        // same number).
        f->frameNum = (f->refFrameNum + 1) & ((1 << f->log2MaxFrameNum) - 1);
        if (f->isRef != 0) {
            f->refFrameNum = f->frameNum;
        }
        // Capped by what the store holds and by the configured number, but never below one for a P
        // frame. In long-term mode the value is replaced further down by ltr->activeRefs.
        f->activeRefs = available < ctx->refNum ? available : ctx->refNum;
        if (f->activeRefs < 1) {
            f->activeRefs = 1;
        }
    }
    VL264E_LOG(ctx, kVl264LogDebug, "Debug log : get list buffer and update frame\n");
    f->decFrame->frameType = f->frameType;
    if (longTermMode) {
        if (!idr) {
            f->refList = VL264E_LTRF_GetRefList(ltr, &ctx->stores, f->nalRefIdc, layers == 3 ? 1 : 0);
            f->activeRefs = ltr->activeRefs;
        }
        SetReferences(ctx, false);
    } else {
        // The list starts at the entry after the current picture, so it is only right while
        // decFrame stays in the short-term array.
        f->refList = f->decFrame + 1;
        SetReferences(ctx, f->threeLayerBase != 0);
    }
    // Must follow SetReferences, since the pre-analysis compares the frame with the picture it
    // will predict from.
    VL264E_FrameRcStart(ctx, idr);
    // Copied into the frame state so that they reach the slice contexts with the frame copy in
    // VL264E_EncodeFrame; the intra decisions read them there.
    f->preaMotion = ctx->prea.motionFlag;
    f->preaHighIntra = ctx->prea.highIntra;
    f->preaLongTermRef = ctx->prea.longTermRef;
    return kVl264Ok;
}

void FillOutput(EncoderContext *ctx, const IVL264E_INARGS *in, IVL264E_OUTARGS *out)
{
    const FrameState &f = ctx->frame;
    out->eFrmType = f.frameType;
    out->iFrameSize = static_cast<int32_t>(f.frameBits / 8);
    const bool longTerm = f.marking == 2 || f.marking == 3;
    out->iLongTermIdx = longTerm ? f.decFrame->pictureId : -1;
    out->bIsMarkLTR = longTerm ? 1 : 0;
    out->bRefBaseLTRF = static_cast<int32_t>(in->bRefBaseLTRF);
    out->dIntraRatio = ctx->prea.intraShare;
    out->dMotion = ctx->prea.motion;
    // These point into the decoded-picture buffer, not a copy, so their content lasts only until
    // that buffer is used again.
    out->pRecY = VL264E_RecLuma(ctx, f.decFrame);
    out->pRecUV = VL264E_RecChroma(ctx, f.decFrame);
    out->iRecStrideY = ctx->geo.refStride;
    out->iRecStrideUV = ctx->geo.refStride;
}

}  // namespace

// The rows left over by the division go to the last context: 68 rows over 3 contexts give [0, 22),
// [22, 44) and [44, 68). contexts must be at least 1.
void VL264E_SliceRows(int32_t rows, int32_t contexts, int32_t i, int32_t *first, int32_t *last)
{
    const int32_t share = rows / contexts;
    *first = i * share;
    *last = i == contexts - 1 ? rows : (i + 1) * share;
}

void VL264E_SetFrame(EncoderContext *ctx)
{
    VL264E_SetFrameGeometry(ctx);
}

uint32_t VL264E_EncodeFrame(EncoderContext *ctx, const IVL264E_INARGS *in, IVL264E_OUTARGS *out)
{
    if (TakeInput(ctx, in) != kVl264Ok) {
        return kVl264ErrMemory;
    }
    const uint32_t started = StartFrame(ctx, in);
    if (started != kVl264Ok) {
        return started;
    }
    const int32_t contexts = ctx->threadNum > 1 ? ctx->threadNum : 1;
    const int32_t rows = ctx->frame.mbHeight;
    // No more contexts than rows, so each one gets at least one row.
    const int32_t used = contexts < rows ? contexts : rows;
    ctx->reencoded = 0;
    VL264E_LOG(ctx, kVl264LogDebug, "Debug log : slices encoding!\n");
    for (int32_t i = 0; i < used; i++) {
        EncoderContext *slice = ctx->sliceContexts[i];
        // The first context is ctx itself and needs no copy. Workers get their own frame state to
        // change freely, while the pointers inside it still lead to shared buffers. Of params only
        // mirCounter is refreshed, because it moves between full applications and ForcedIntra
        // reads it.
        if (slice != ctx) {
            slice->frame = ctx->frame;
            slice->ltr = ctx->ltr;
            slice->input = ctx->input;
            slice->reencoded = 0;
            slice->sliceCountLimit = ctx->sliceCountLimit;
            slice->params.mirCounter = ctx->params.mirCounter;
        }
        // A worker counts from zero and its bits are added after the join; ctx keeps the
        // parameter-set bits it already holds.
        slice->frame.frameBits = slice == ctx ? ctx->frame.frameBits : 0;
        slice->holdUnits = 1;
        slice->pendingBytes = 0;
        slice->pendingCount = 0;
        VL264E_SliceRows(rows, used, i, &slice->firstRow, &slice->lastRow);
        VL264E_SliceRcStart(ctx, slice);
    }
    for (int32_t i = 1; i < used; i++) {
        (void)vl264_threadpool_run(ctx->threadPool, VL264E_EncodeSlices, ctx->sliceContexts[i]);
    }
    // The calling thread codes the first share itself, which is why the loops around it start at
    // 1.
    int64_t failed = VL264E_EncodeSlices(ctx);
    for (int32_t i = 1; i < used; i++) {
        // Results are combined with OR so that a failure does not skip the wait for the remaining
        // workers.
        failed |= vl264_threadpool_wait(ctx->threadPool, ctx->sliceContexts[i]);
    }
    for (int32_t i = 0; i < used; i++) {
        EncoderContext *slice = ctx->sliceContexts[i];
        // Delivery in context order restores the picture's row order, whichever worker finished
        // first.
        VL264E_DeliverHeldUnits(slice, i);
        slice->holdUnits = 0;
        if (slice != ctx) {
            ctx->frame.frameBits += slice->frame.frameBits;
        }
        VL264E_LOG(ctx, kVl264LogInfo, "Debug log : frame size %d\n", static_cast<int>(ctx->frame.frameBits / 8));
    }
    VL264E_FrameRcEnd(ctx, used);
    VL264E_LOG(ctx, kVl264LogDebug, "Debug log : frame RC end!\n");
    // Runs after every worker has been joined, as intra prediction needs unfiltered neighbours
    // while slices are being coded.
    VL264E_LoopFilterFrame(ctx);
    ctx->frame.frameCounter++;
    // Cleared once the frame has used it; otherwise each frame would restart the temporal pattern.
    ctx->params.temporalChanged = 0;
    ctx->stateWord = kVl264StateEncoding;
    FillOutput(ctx, in, out);
    if (ctx->longTermCount > 0 && ctx->stores.longTerm != nullptr) {
        VL264E_LTRF_SaveDecFrm(&ctx->ltr, &ctx->stores, ctx->frame.decFrame, ctx->frame.isRef);
    }
    // A slice failure is returned only now, with the counters already advanced and the output
    // record filled.
    if (failed != 0) {
        return kVl264ErrMemory;
    }
    return kVl264Ok;
}

}  // namespace dodada::h264
