// Rate control and pre-analysis in the encoder (see encoder_rc.h).
#include "h264/encoder/encoder_rc.h"

#include <algorithm>
#include <cstring>

#include "h264/encoder/pre_analysis.h"
#include "h264/encoder/slice_header.h"

namespace dodada::h264 {

namespace {

// Uses the larger side because a picture may be turned by 90 degrees. A 1280x720 maximum gives 80
// rows, not 45.
int32_t MaxRows(const EncoderContext *ctx)
{
    return (std::max(ctx->maxWidthAligned, ctx->maxHeightAligned) + 15) / 16;
}

// Gathers rate control inputs from the coding parameters and the picture geometry in ctx->geo. The
// mask drops the upper bits of rcType that CheckRates lets through.
RcSettings SettingsOf(const EncoderContext *ctx)
{
    const CodingParams &p = ctx->params;
    RcSettings s{};
    s.type = p.rcType & 0xFFFF;
    s.mbWidth = (ctx->geo.width + 15) / 16;
    s.mbHeight = (ctx->geo.height + 15) / 16;
    s.pixels = ctx->geo.width * ctx->geo.height;
    s.keyInterval = p.keyInterval;
    s.frameRate = p.frameRate;
    s.bitRate = static_cast<double>(p.bitRate);
    s.maxBitRate = static_cast<double>(p.maxBitRate);
    s.peakRatio = p.peakRatio;
    s.ppDiffRatioMode = p.ppDiffRatioMode;
    s.skipMode = p.skipMode;
    s.desktopShare = p.desktopShare;
    s.adaptQpMax = p.adaptQpMax;
    s.minQp = p.minQp;
    s.maxQp = p.maxQp;
    return s;
}

}  // namespace

// Sizes the buffers from the creation maximum, using a temporary layout, so that
// VL264E_ApplyRcSettings can later lay out the actual picture without allocating.
void VL264E_InitRcBuffers(EncoderContext *ctx)
{
    const int32_t rows = MaxRows(ctx);
    void *rowBlock = VL264E_MmMalloc(&ctx->mm, VL264E_RcRowBytes(rows), 16);
    if (rowBlock != nullptr) {
        std::memset(rowBlock, 0, VL264E_RcRowBytes(rows));
        VL264E_InitRc(&ctx->rc, rowBlock, rows);
    }
    PreAnalysisState max{};
    VL264E_PreALayout(&max, ctx->maxWidthAligned, ctx->maxHeightAligned, static_cast<int32_t>(ctx->arch.alignment));
    const size_t blocks = static_cast<size_t>(max.blocksX) * static_cast<size_t>(max.blocksY);
    ctx->prea.mvs = static_cast<int16_t(*)[2]>(VL264E_MmMalloc(&ctx->mm, blocks * sizeof(int16_t[2]), 16));
    ctx->prea.mbCost = static_cast<int32_t *>(VL264E_MmMalloc(&ctx->mm, blocks * sizeof(int32_t), 16));
    ctx->prea.mbFlag = static_cast<uint8_t *>(VL264E_MmMalloc(&ctx->mm, blocks, 16));
}

void VL264E_ApplyRcSettings(EncoderContext *ctx, bool full)
{
    const RcSettings s = SettingsOf(ctx);
    ctx->rcSettings = s;
    ctx->rc.threads = std::max(ctx->threadNum, 1);
    // Without a restart only the bit rate and the limits change; the rate control state and the
    // analysis history carry on across the change.
    if (!full) {
        VL264E_SetBitRate(&ctx->rc, 0, &s);
        VL264E_RcSetLimits(&ctx->rc, &s);
        return;
    }
    VL264E_ResetRc(&ctx->rc, &s);
    PreAnalysisState *pa = &ctx->prea;
    VL264E_PreALayout(pa, ctx->geo.width, ctx->geo.height, static_cast<int32_t>(ctx->arch.alignment));
    const size_t blocks = static_cast<size_t>(pa->blocksX) * static_cast<size_t>(pa->blocksY);
    std::memset(pa->mvs, 0, blocks * sizeof(int16_t[2]));
    pa->historyCount = 0;
    pa->motion = 0.0;
    pa->intraShare = 0.0;
    pa->motionFlag = 0;
    pa->highIntra = 0;
}

// The order is fixed: the low-resolution picture is made first, the cost is measured from it, and
// the limits and the frame QP are then derived from that cost.
void VL264E_FrameRcStart(EncoderContext *ctx, bool idr)
{
    FrameState *f = &ctx->frame;
    PreAnalysisState *pa = &ctx->prea;
    RateControl *rc = &ctx->rc;
    // Current: the reconstruction buffer's plane; previous: that of the
    // first reference (an IDR frame reads none).
    const size_t origin = static_cast<size_t>(kLowresBorder) * pa->stride + kLowresBorder;
    pa->cur = f->decFrame->lowres + origin;
    pa->prev = (!idr && f->refList != nullptr) ? f->refList[0].lowres + origin : pa->cur;
    pa->longTermRef = (!idr && ctx->ltr.useFlag != 0) ? 1 : 0;
    GetLowreFrame(&ctx->arch.kernels, ctx->input.y, ctx->input.lumaStride, pa);
    FrameCost(ctx, pa, idr);
    VL264E_PreAHistory(pa);
    VL264E_RcType0Ceiling(rc, pa->cost);
    VL264E_RcType1Limits(rc, &ctx->rcSettings, f->frameCounter == 0 ? 1 : 0, pa->cost, pa->intraShare,
                         pa->motionFlag);
    if (rc->skipMode == 1) {
        // This mode bypasses VL264E_RcFrameStart. Adding 0.5 before the cast rounds to nearest:
        // 27.6 becomes 28, but a ceiling of 26 gives 26.
        f->frameQp = static_cast<int32_t>(std::clamp(rc->qpFloat + 0.5, rc->floorQp, rc->ceilQp));
        return;
    }
    RcFrameInfo info{};
    info.idr = idr ? 1 : 0;
    const CodingParams &p = ctx->params;
    // The layer settings are read only when a flag is on, because CheckTemporal leaves them
    // unchecked otherwise.
    info.layers = (p.hierarchical == 1 || p.svcExtension == 1) ? VL264E_EffectiveLayers(&p) : 1;
    info.nalRefIdc = f->nalRefIdc;
    info.headerBits = f->frameBits;
    info.motion = pa->motion;
    info.cost = pa->cost;
    info.frameCounter = f->frameCounter;
    info.refBaseLtr = pa->longTermRef;
    info.mbCosts = pa->mbCost;
    f->frameQp = VL264E_RcFrameStart(rc, &info);
}

// Must follow VL264E_FrameRcStart, so that the copy holds this frame's state. The share is then
// set for the slice's own rows, on the master as well.
void VL264E_SliceRcStart(EncoderContext *master, EncoderContext *slice)
{
    if (slice != master) {
        slice->rc = master->rc;
    }
    VL264E_RcContextShare(&slice->rc, slice->firstRow, slice->lastRow);
}

void VL264E_FrameRcEnd(EncoderContext *ctx, int32_t used)
{
    // Starts at 1 because the sum of ctx itself is already in the total. All slices must have
    // finished before their sums are added.
    for (int32_t i = 1; i < used; i++) {
        ctx->rc.qpSum += ctx->sliceContexts[i]->rc.qpSum;
    }
    VL264E_RcFrameEnd(&ctx->rc, ctx->frame.frameBits);
}

}  // namespace dodada::h264
