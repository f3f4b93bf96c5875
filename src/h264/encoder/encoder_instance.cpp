// Building and tearing down an encoder instance (see encoder_instance.h).
#include "h264/encoder/encoder_instance.h"

#include "h264/encoder/encoder_codes.h"
#include "h264/encoder/encoder_rc.h"
#include "h264/encoder/frame_buffers.h"
#include "h264/encoder/loop_filter.h"
#include "h264/encoder/mb_loop.h"
#include "h264/encoder/nal_writer.h"
#include "h264/encoder/quant_tables.h"
#include "support/securec.h"

namespace dodada::h264 {

// Builds an encoder instance and takes it apart again. VL264E_BuildInstance fills the first
// context, and BuildSliceContexts then copies it byte for byte for each further thread, so the
// reference stores set up here must exist before the copying to be shared. Each copy gets its own
// memory manager and slice buffers. Allocation results are judged by mm.success after a batch of
// calls, which is why pointers are tested here but no error is returned. Teardown releases the
// copies before the first context.
void VL264E_InitFrame(EncoderContext *ctx)
{
    RefStores *stores = &ctx->stores;
    stores->shortCount = ctx->shortTermCount + 1;
    stores->longCount = ctx->longTermCount;
    stores->shortTerm = static_cast<FrameBuffer *>(
        VL264E_MmMalloc(&ctx->mm, sizeof(FrameBuffer) * static_cast<size_t>(stores->shortCount), 16));
    if (stores->longCount > 0) {
        stores->longTerm = static_cast<FrameBuffer *>(
            VL264E_MmMalloc(&ctx->mm, sizeof(FrameBuffer) * static_cast<size_t>(stores->longCount), 16));
    }
    if (stores->shortTerm != nullptr) {
        VL264E_RefListReset(stores->shortTerm, stores->shortCount);
    }
    if (stores->longTerm != nullptr) {
        VL264E_RefListReset(stores->longTerm, stores->longCount);
    }
    ctx->frame.framesSinceIdr = -1;
    ctx->frame.idrPicId = -1;
    VL264E_AllocFrameBuffers(ctx);
    VL264E_InitRcBuffers(ctx);
}

namespace {

// What every slice context allocates for itself.
void InitSliceBuffers(EncoderContext *ctx)
{
    // Needs ctx->mm to be set up already. For a copied context that means initialised anew, or the
    // allocations would go through manager state inherited from the first context.
    VL264E_InitQuantizer(&ctx->quant, &ctx->mm, &ctx->arch.kernels);
    VL264E_InitNal(ctx);
    VL264E_InitMB(ctx);
    VL264E_InitLoopFilter(ctx);
}

void LogCreation(EncoderContext *ctx)
{
    const int info = kVl264LogInfo;
    VL264E_LOG(ctx, info, "CPU             : 0x%x\n", ctx->arch.cpuFlags);
    VL264E_LOG(ctx, info, "Alignment       : %d\n", ctx->arch.alignment);
    VL264E_LOG(ctx, info, "MaxWid(aligned) : %d\n", ctx->maxWidth);
    VL264E_LOG(ctx, info, "MaxHei(aligned) : %d\n", ctx->maxHeight);
    VL264E_LOG(ctx, info, "RefNum          : %d\n", ctx->refNum);
    VL264E_LOG(ctx, info, "iThreadNum    : %d\n", ctx->threadNum);
    VL264E_LOG(ctx, info, "iShortTermRefFrmCnt   : %d\n", ctx->shortTermCount);
    VL264E_LOG(ctx, info, "iLongTermRefFrmCnt    : %d\n", ctx->longTermCount);
    VL264E_LOG(ctx, info, "iLongTermRefFrmInterval    : %d\n", ctx->longTermInterval);
}

void ReleaseContext(EncoderContext *ctx)
{
    // Both values are read out first because the context holding them is about to be released. The
    // manager lives inside that context, so it must be destroyed before the context memory is
    // freed.
    void *userData = ctx->pUserData;
    IVL264E_FreeFxn freeFxn = ctx->FreeFxn;
    VL264E_DestroyMM(&ctx->mm);
    VL264E_FreeContext(userData, freeFxn, ctx);
}

// The further slice contexts 1..n-1 and the pool; false on a failure (what
// was made is left in the table for VL264E_DestroyInstance).
bool BuildSliceContexts(EncoderContext *first)
{
    if (vl264_threadpool_init(&first->mm, &first->threadPool, first->threadNum, nullptr, nullptr) != 0 ||
        first->mm.success == 0) {
        return false;
    }
    for (int32_t k = 1; k < first->threadNum; k++) {
        auto *slice = static_cast<EncoderContext *>(
            VL264E_AllocContext(first->pUserData, first->MallocFxn, sizeof(EncoderContext)));
        if (slice == nullptr) {
            VL264E_LOG(first, kVl264LogError, "IVL264E_Create : VL264ENCODER handle malloc failed!\n");
            return false;
        }
        if (memcpy_s(slice, sizeof(EncoderContext), first, sizeof(EncoderContext)) != 0) {
            // This copy is not in the table yet and has no manager of its own, so only its raw
            // memory is given back.
            VL264E_FreeContext(first->pUserData, first->FreeFxn, slice);
            return false;
        }
        // A fresh manager keeps the copy from releasing the first context's blocks when it is
        // destroyed.
        VL264E_InitMM(&slice->mm, first->pUserData, first->MallocFxn, first->FreeFxn);
        // The pool belongs to the first context alone.
        slice->threadPool = nullptr;
        slice->contextNumber = k;
        slice->progress.ready = 0;
        // Entered before the steps that can fail, so that VL264E_DestroyInstance finds a
        // half-built context.
        first->sliceContexts[k] = slice;
        InitSliceBuffers(slice);
        // When the buffers failed, the progress object is not initialised and its ready field is
        // still the 0 set above.
        if (slice->mm.success == 0 || vl264_threadslice_progress_init(&slice->progress) != 0) {
            return false;
        }
    }
    // Each copy was taken while the table was still incomplete, so the finished table is handed to
    // all contexts at the end.
    for (int32_t k = 0; k < first->threadNum; k++) {
        for (int32_t j = 0; j < kMaxSliceContexts; j++) {
            first->sliceContexts[k]->sliceContexts[j] = first->sliceContexts[j];
        }
    }
    return true;
}

}  // namespace

void VL264E_DestroyInstance(EncoderContext *ctx)
{
    // The pool goes first, before the contexts its work may use.
    if (ctx->threadPool != nullptr) {
        vl264_threadpool_delete(ctx->threadPool);
        ctx->threadPool = nullptr;
    }
    // Copies are released ahead of the first context, whose manager owns the memory they share.
    for (int32_t k = kMaxSliceContexts - 1; k >= 1; k--) {
        EncoderContext *slice = ctx->sliceContexts[k];
        if (slice == nullptr || slice == ctx) {
            continue;
        }
        vl264_threadslice_progress_delete(&slice->progress);
        ctx->sliceContexts[k] = nullptr;
        ReleaseContext(slice);
    }
    ReleaseContext(ctx);
}

EncoderContext *VL264E_BuildInstance(const IVL264E_INIT_PARAM *p, uint32_t *result)
{
    auto *ctx = static_cast<EncoderContext *>(VL264E_AllocContext(p->pUserData, p->MallocFxn, sizeof(EncoderContext)));
    if (ctx == nullptr) {
        // There is no context to log through yet, so the caller's callback is used directly and
        // must not be null.
        p->LogFxn(p->pUserData, kVl264LogError, "IVL264E_Create : VL264ENCODER handle malloc failed!\n");
        *result = kVl264ErrMemory;
        return nullptr;
    }
    ctx->pUserData = p->pUserData;
    ctx->MallocFxn = p->MallocFxn;
    ctx->FreeFxn = p->FreeFxn;
    ctx->LogFxn = p->LogFxn;
    ctx->StreamFxn = p->StreamFxn;
    const KernelArchLog archLog{p->pUserData, p->LogFxn};
    // Must run before the sizes are computed, since it supplies the alignment used as divisor.
    VL264E_InitArch(&ctx->arch, &archLog);
    const int32_t align = static_cast<int32_t>(ctx->arch.alignment);
    ctx->maxWidth = p->iMaxWidth;
    ctx->maxHeight = p->iMaxHeight;
    // Rounds up: width 1918 with alignment 32 gives 1920, and height 1080 gives 1088 below.
    ctx->maxWidthAligned = (p->iMaxWidth + align - 1) / align * align;
    ctx->maxHeightAligned = (p->iMaxHeight + 15) / 16 * 16;
    ctx->refNum = p->iRefNum;
    ctx->threadNum = p->iThreadNum;
    ctx->shortTermCount = p->iShortTermRefFrmCnt;
    ctx->longTermCount = p->iLongTermRefFrmCnt;
    ctx->longTermInterval = p->iLongTermRefFrmInterval;
    LogCreation(ctx);

    VL264E_InitMM(&ctx->mm, ctx->pUserData, ctx->MallocFxn, ctx->FreeFxn);
    VL264E_InitFrame(ctx);
    InitSliceBuffers(ctx);
    if (ctx->mm.success == 0) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_Create : encoder buffers malloc failed!\n");
        // Neither the pool nor any copy exists yet, so releasing this one context is enough.
        ReleaseContext(ctx);
        *result = kVl264ErrMemory;
        return nullptr;
    }
    // Must be set before BuildSliceContexts, which reaches the first context through this entry
    // when it hands out the table.
    ctx->sliceContexts[0] = ctx;
    if (ctx->threadNum >= 2 && !BuildSliceContexts(ctx)) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_Create : encoder buffers malloc failed!\n");
        VL264E_DestroyInstance(ctx);
        *result = kVl264ErrMemory;
        return nullptr;
    }
    // Set last, so only a complete instance carries this state. The copies were made earlier and
    // do not receive it here.
    ctx->stateWord = kVl264StateCreated;
    *result = kVl264Ok;
    return ctx;
}

}  // namespace dodada::h264
