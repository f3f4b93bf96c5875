// The stand-alone pre-analysis interface: a context built like an encoder's
// (kernel table, memory manager, quantiser tables, analysis preset) with two
// lowres planes that swap each call.
#include "dodada/vl264_prea.h"

#include <cstring>
#include <utility>

#include "h264/encoder/encoder_codes.h"
#include "h264/encoder/encoder_context.h"
#include "h264/encoder/frame_buffers.h"
#include "h264/encoder/intra_analysis.h"
#include "h264/encoder/pre_analysis.h"
#include "support/securec.h"

using namespace dodada::h264;

namespace {

// Measures raw frames one call at a time and hands back two numbers for each, an intra share and a
// motion figure. Creation checks the settings, gets the context from the caller's allocator and
// then takes the planes, vectors and copy buffer from a memory manager inside that context. An
// analysis call brings the luma into a suitable layout, swaps the two reduced planes, refills the
// current one and costs it. The state carries over between calls, so frames have to come in
// display of their sequence, one after another, on the same handle.
uint32_t CheckPreAInitParam(const IVL264PreA_INIT_PARAM *p)
{
    if (p->MallocFxn == nullptr) {
        p->LogFxn(p->pUserData, kVl264LogError, "CheckPreAInitParam : MallocFxn is null!\n");
        return kVl264ErrMallocFxn;
    }
    if (p->FreeFxn == nullptr) {
        p->LogFxn(p->pUserData, kVl264LogError, "CheckPreAInitParam : FreeFxn is null!\n");
        return kVl264ErrFreeFxn;
    }
    if (p->iMaxWidth < 64 || p->iMaxWidth % 2 != 0) {
        p->LogFxn(p->pUserData, kVl264LogError,
                  "CheckPreAInitParam : Invalid iMaxWidth : %d, it must be divided by 2!\n", p->iMaxWidth);
        return kVl264ErrMaxWidth;
    }
    if (p->iMaxHeight < 64 || p->iMaxHeight % 2 != 0) {
        p->LogFxn(p->pUserData, kVl264LogError,
                  "CheckPreAInitParam : Invalid iMaxHeight : %d, it must be divided by 2!\n", p->iMaxHeight);
        return kVl264ErrMaxHeight;
    }
    // Both sides round up to whole 16x16 macroblocks: 1920x1080 gives 120 * 68 = 8160. The cast on
    // the first factor makes the product 64-bit, so large sizes cannot wrap below the limit.
    const int64_t mbs = static_cast<int64_t>((p->iMaxWidth + 15) / 16) * ((p->iMaxHeight + 15) / 16);
    if (mbs > kMaxMacroblocks) {
        p->LogFxn(p->pUserData, kVl264LogError, "CheckPreAInitParam : Invalid resolution %d x %d!\n", p->iMaxWidth,
                  p->iMaxHeight);
        return kVl264ErrMaxHeight;
    }
    return kVl264Ok;
}

void Release(EncoderContext *ctx)
{
    // The free function and its user pointer are read out first because the context holding them
    // is about to go. The manager is destroyed before the context since it is a member of it.
    void *userData = ctx->pUserData;
    IVL264E_FreeFxn freeFxn = ctx->FreeFxn;
    VL264E_DestroyMM(&ctx->mm);
    VL264E_FreeContext(userData, freeFxn, ctx);
}

// VL264PreA_InitPreProc: the lowres planes, vectors, costs and the copy.
void InitPreProc(EncoderContext *ctx)
{
    PreAnalysisState *pa = &ctx->prea;
    // The layout comes first: the plane size and the block counts below are read from the state it
    // fills.
    VL264E_PreALayout(pa, ctx->maxWidthAligned, ctx->maxHeightAligned, static_cast<int32_t>(ctx->arch.alignment));
    const size_t plane = VL264E_PreAPlaneBytes(pa);
    const size_t blocks = static_cast<size_t>(pa->blocksX) * static_cast<size_t>(pa->blocksY);
    // The loop variable is a reference to the pointer, so each allocation lands in the context's
    // own array. A failed one is passed over here and shows up later in the manager's success
    // flag.
    for (uint8_t *&p : ctx->preaPlanes) {
        p = static_cast<uint8_t *>(VL264E_MmMalloc(&ctx->mm, plane, 16));
        if (p != nullptr) {
            // Cleared so that the first analysis, which has no earlier frame, finds defined
            // samples in the previous plane.
            std::memset(p, 0, plane);
        }
    }
    pa->mvs = static_cast<int16_t(*)[2]>(VL264E_MmMalloc(&ctx->mm, blocks * sizeof(int16_t[2]), 16));
    if (pa->mvs != nullptr) {
        std::memset(pa->mvs, 0, blocks * sizeof(int16_t[2]));
    }
    // Holds the aligned frame with 64 more in each direction: 1920x1088 takes 1984 * 1152 =
    // 2285568 bytes.
    const size_t copy = static_cast<size_t>(ctx->maxWidthAligned + 64) * static_cast<size_t>(ctx->maxHeightAligned + 64);
    ctx->input.copyY = static_cast<uint8_t *>(VL264E_MmMalloc(&ctx->mm, copy, 16));
}

}  // namespace

DODADA_API uint32_t IVL264PreA_Create(IVL264PreA_HANDLE *phPreA, const IVL264PreA_INIT_PARAM *p)
{
    if (phPreA == nullptr || p == nullptr) {
        return kVl264ErrArgument;
    }
    // This has to precede CheckPreAInitParam, which calls the logger without testing it.
    if (p->LogFxn == nullptr) {
        return kVl264ErrLogFxn;
    }
    const uint32_t checked = CheckPreAInitParam(p);
    if (checked != kVl264Ok) {
        return checked;
    }
    auto *ctx = static_cast<EncoderContext *>(VL264E_AllocContext(p->pUserData, p->MallocFxn, sizeof(EncoderContext)));
    if (ctx == nullptr) {
        p->LogFxn(p->pUserData, kVl264LogError, "IVL264E_Create : VL264ENCODER handle malloc failed!\n");
        return kVl264ErrMemory;
    }
    ctx->pUserData = p->pUserData;
    ctx->MallocFxn = p->MallocFxn;
    ctx->FreeFxn = p->FreeFxn;
    ctx->LogFxn = p->LogFxn;
    const KernelArchLog archLog{p->pUserData, p->LogFxn};
    // Must run before InitPreProc, which passes the alignment set here to the plane layout.
    VL264PreA_InitArch(&ctx->arch, &archLog);
    ctx->maxWidth = p->iMaxWidth;
    ctx->maxHeight = p->iMaxHeight;
    // Rounds up to a multiple of 16: 1910 becomes 1920, and 1920 stays as it is.
    ctx->maxWidthAligned = (p->iMaxWidth + 15) / 16 * 16;
    ctx->maxHeightAligned = (p->iMaxHeight + 15) / 16 * 16;
    ctx->params.width = p->iMaxWidth;
    ctx->params.height = p->iMaxHeight;
    ctx->params.stride = p->iMaxWidth;
    ctx->params.quality = 2;
    VL264E_LOG(ctx, kVl264LogInfo, "CPU             : 0x%x\n", ctx->arch.cpuFlags);
    VL264E_LOG(ctx, kVl264LogInfo, "Alignment       : %d\n", ctx->arch.alignment);
    VL264E_LOG(ctx, kVl264LogInfo, "MaxWid(aligned) : %d\n", ctx->maxWidthAligned);
    VL264E_LOG(ctx, kVl264LogInfo, "MaxHei(aligned) : %d\n", ctx->maxHeightAligned);
    VL264E_InitMM(&ctx->mm, ctx->pUserData, ctx->MallocFxn, ctx->FreeFxn);
    InitPreProc(ctx);
    VL264E_InitQuantizer(&ctx->quant, &ctx->mm, &ctx->arch.kernels);
    // One test stands for the allocations of both InitPreProc and the quantiser setup. On failure
    // Release gives back whatever was obtained along with the context.
    if (ctx->mm.success == 0) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_Create : encoder buffers malloc failed!\n");
        Release(ctx);
        return kVl264ErrMemory;
    }
    // Needs the filled kernel table, because it selects comparison kernels from it.
    VL264E_InitAnalysis(ctx);
    // VL264PreA_SetPreProc: the geometry of the creation size.
    PreAnalysisState *pa = &ctx->prea;
    VL264E_PreALayout(pa, ctx->maxWidthAligned, ctx->maxHeightAligned, static_cast<int32_t>(ctx->arch.alignment));
    // Skips the border rows above and the border columns on the left. With a border of 32 and a
    // stride of 1024, say, the first sample would sit at 32 * 1024 + 32 = 32800.
    const size_t origin = static_cast<size_t>(kLowresBorder) * pa->stride + kLowresBorder;
    pa->cur = ctx->preaPlanes[0] + origin;
    pa->prev = ctx->preaPlanes[1] + origin;
    ctx->frame.frameCounter = 0;
    // Analysis and deletion accept no other state, so it is set once everything they use is in
    // place.
    ctx->stateWord = kVl264StateCreated;
    *phPreA = ctx;
    return kVl264Ok;
}

DODADA_API uint32_t IVL264_PreAnalyse(IVL264PreA_HANDLE hPreA, const IVL264PreA_INARGS *in, double *pOut)
{
    if (hPreA == nullptr) {
        return kVl264ErrNullHandle;
    }
    auto *ctx = static_cast<EncoderContext *>(hPreA);
    if (in == nullptr || pOut == nullptr) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264_PreAnalyse : input/output args is NULL!\n");
        return kVl264ErrArgument;
    }
    if (ctx->stateWord != kVl264StateCreated) {
        return kVl264ErrHandleState;
    }
    if (in->isIdr > 1 || in->isIdr < 0) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264_PreAnalyse : input args isIdr =%d is error!\n", in->isIdr);
        return kVl264ErrArgument;
    }
    if (in->pY == nullptr || in->pU == nullptr || in->pV == nullptr) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264_PreAnalyse : input YUV Addresses is NULL!\n");
        return kVl264ErrInputPlanes;
    }
    const int32_t w = ctx->maxWidth;
    const int32_t h = ctx->maxHeight;
    const uint8_t *luma = in->pY;
    int32_t stride = w;
    // A side that is no multiple of 16 needs padding: 1910x1080 is copied out to 1920x1088, and
    // the stride then follows the padded width. The input rows are taken as packed, with the width
    // as stride.
    if (w % 16 != 0 || h % 16 != 0) {
        VL264E_LOG(ctx, kVl264LogDebug, "Debug log : copy frame\n");
        PadCopyPlane(ctx->input.copyY, ctx->maxWidthAligned, ctx->maxHeightAligned, in->pY, w, w, h);
        luma = ctx->input.copyY;
        stride = ctx->maxWidthAligned;
    } else if (reinterpret_cast<uintptr_t>(in->pY) % 16 != 0 || reinterpret_cast<uintptr_t>(in->pU) % 8 != 0 ||
               reinterpret_cast<uintptr_t>(in->pV) % 8 != 0) {
        // Both sides are multiples of 16 on this path, so the frame fits the copy buffer and keeps
        // its stride; only the start address changes.
        const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h);
        if (memcpy_s(ctx->input.copyY, bytes, in->pY, bytes) != 0) {
            return kVl264ErrMemory;
        }
        luma = ctx->input.copyY;
    }
    PreAnalysisState *pa = &ctx->prea;
    // Has to happen before the reduction, which writes to the current plane. Creation sets current
    // to plane 0, so the first call fills plane 1 and the second fills plane 0 with plane 1 as its
    // predecessor. Calls refused above leave the pair untouched.
    std::swap(pa->cur, pa->prev);
    GetLowreFrame(&ctx->arch.kernels, luma, stride, pa);
    // The flag is true for the first frame, which has nothing before it to compare with, and
    // whenever the caller marks an IDR frame.
    FrameCost(ctx, pa, ctx->frame.frameCounter == 0 || in->isIdr == 1);
    ctx->frame.frameCounter++;
    // The caller's array must hold two doubles.
    pOut[0] = pa->intraShare;
    pOut[1] = pa->motion;
    return kVl264Ok;
}

DODADA_API uint32_t IVL264PreA_Delete(IVL264PreA_HANDLE hPreA)
{
    if (hPreA == nullptr) {
        return kVl264ErrNullHandle;
    }
    auto *ctx = static_cast<EncoderContext *>(hPreA);
    if (ctx->stateWord != kVl264StateCreated) {
        return kVl264ErrHandleState;
    }
    ctx->stateWord = kVl264StateDeleted;
    Release(ctx);
    return kVl264Ok;
}
