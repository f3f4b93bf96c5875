// The slice loop (see slice_encode.h).
#include "h264/encoder/slice_encode.h"

#include "h264/encoder/encoder_codes.h"
#include "h264/encoder/intra_analysis.h"
#include "h264/encoder/mb_encode.h"
#include "h264/encoder/mb_loop.h"
#include "h264/encoder/nal_writer.h"
#include "h264/encoder/slice_header.h"

namespace dodada::h264 {

namespace {

constexpr uint32_t kSliceBufferReserve = 4096;

// The frame QP while no rate control runs: iMinQP when it equals iMaxQP,
// else 26 clipped to the range.
int32_t QpFloor(const EncoderContext *ctx)
{
    return static_cast<int32_t>(ctx->rc.floorQp);
}

int32_t QpCeiling(const EncoderContext *ctx)
{
    return static_cast<int32_t>(ctx->rc.ceilQp);
}

uint32_t EndSliceUnit(EncoderContext *ctx)
{
    VL264E_EndSlice(ctx);
    int64_t bits = 0;
    const uint32_t result = VL264E_EndNal(ctx, 1, &bits);
    ctx->frame.frameBits += bits;
    return result;
}

// Screen content: a slice far above the peak budget is coded again at a
// higher QP, once per frame. Returns the new QP, or 0 to keep the slice.
int32_t ScreenContentQp(EncoderContext *ctx, uint32_t sliceBytes)
{
    const CodingParams &p = ctx->params;
    if (p.desktopShare != 1 || p.sliceBytes != 0x7FFFFFFF || ctx->reencoded != 0) {
        return 0;
    }
    const int64_t target = p.bitRate > 160000 ? p.bitRate : 160000;
    int64_t limit = static_cast<int64_t>(p.peakRatio * static_cast<float>(target)) * 11 / 10;
    const int64_t used = static_cast<int64_t>(sliceBytes) * 8 + 8;
    if (used <= limit) {
        return 0;
    }
    int32_t q = ctx->frame.frameQp;
    while (q > QpFloor(ctx) && q < QpCeiling(ctx) && used > limit) {
        limit = limit * 9 / 8;
        q++;
    }
    q = Clip3(QpFloor(ctx), QpCeiling(ctx), q);
    return q > ctx->frame.frameQp ? q : 0;
}

bool UsesCabac(const EncoderContext *ctx)
{
    return ctx->pps.entropyCodingMode != 0;
}

// Bytes of the current slice unit so far (the coder's output with CABAC).
uint32_t SliceBytes(const EncoderContext *ctx)
{
    if (UsesCabac(ctx)) {
        return static_cast<uint32_t>(ctx->cabac.ptr - ctx->nal.bw.start);
    }
    return BitWriterBytes(&ctx->nal.bw);
}

// The restore point of the slice writer before a macroblock: the bit
// writer, and with CABAC the coder and the two bytes before its write
// pointer (a carry may still change the last one).
struct WriterState {
    BitWriter bw;
    int32_t skipRun;
    CabacCoder cabac;
    uint8_t tail[2];
    int32_t tailCount;
};

void SaveWriter(const EncoderContext *ctx, WriterState *w)
{
    w->bw = ctx->nal.bw;
    w->skipRun = ctx->frame.skipRun;
    w->tailCount = 0;
    if (!UsesCabac(ctx)) {
        return;
    }
    w->cabac = ctx->cabac;
    const CabacCoder &cb = ctx->cabac;
    const ptrdiff_t written = cb.ptr - cb.start;
    w->tailCount = written < 2 ? static_cast<int32_t>(written) : 2;
    for (int32_t i = 0; i < w->tailCount; i++) {
        w->tail[i] = cb.ptr[i - w->tailCount];
    }
}

void RestoreWriter(EncoderContext *ctx, const WriterState &w)
{
    ctx->nal.bw = w.bw;
    ctx->frame.skipRun = w.skipRun;
    if (!UsesCabac(ctx)) {
        return;
    }
    ctx->cabac = w.cabac;
    for (int32_t i = 0; i < w.tailCount; i++) {
        ctx->cabac.ptr[i - w.tailCount] = w.tail[i];
    }
}

}  // namespace

int64_t VL264E_SliceBitPosition(const EncoderContext *ctx)
{
    if (UsesCabac(ctx)) {
        const CabacCoder &cb = ctx->cabac;
        return static_cast<int64_t>(cb.start - ctx->nal.bw.start) * 8 + VL264E_CabacPos(&cb);
    }
    return BitWriterBits(&ctx->nal.bw);
}

bool VL264E_SliceCutNeeded(const EncoderContext *ctx, uint32_t sliceBytes, int32_t macroblocks, int32_t sliceNum)
{
    if (sliceBytes >= ctx->nal.bufferSize - kSliceBufferReserve) {
        return true;
    }
    return static_cast<int64_t>(sliceBytes) >= ctx->params.sliceBytes && sliceNum < ctx->sliceCountLimit - 1 &&
           macroblocks >= 2;
}

void VL264E_EncodeSlices_first(EncoderContext *ctx, uint32_t *bitPos)
{
    MbState *mb = &ctx->mb;
    ctx->analyseMb(ctx);
    VL264E_EncodeMB(ctx);
    *bitPos = static_cast<uint32_t>(VL264E_SliceBitPosition(ctx));
    VL264E_WriteMb(ctx);
    (void)mb;
}

int64_t VL264E_EncodeSlices(void *context)
{
    auto *ctx = static_cast<EncoderContext *>(context);
    FrameState *frame = &ctx->frame;
    const int32_t w = frame->mbWidth;
    uint32_t result = kVl264Ok;
    const uint32_t heldBytes = ctx->pendingBytes;
    const int32_t heldCount = ctx->pendingCount;
    const int64_t startBits = frame->frameBits;
    const RateControl rcStart = ctx->rc;
    // A new picture and new references: the half-pel planes hold nothing.
    ctx->inter.halfAreas = HalfPelAreas{};
    for (;;) {
        int32_t sliceNum = 0;
        VL264E_MBSliceStart(ctx);
        frame->lastMbWritten = 0;
        result |= VL264E_WriteSliceHeader(ctx, 0, ctx->firstRow, sliceNum, frame->frameQp);
        for (int32_t y = ctx->firstRow; y < ctx->lastRow; y++) {
            for (int32_t x = 0; x < w; x++) {
                const int32_t m = y * w + x;
                WriterState saved;
                SaveWriter(ctx, &saved);
                const int32_t qp = VL264E_RcMBStart(&ctx->rc, frame->isRef, 0.0);
                VL264E_MBUpdateInfo(ctx, x, y, m, qp);
                uint32_t bitPos = 0;
                VL264E_EncodeSlices_first(ctx, &bitPos);
                if (VL264E_SliceCutNeeded(ctx, SliceBytes(ctx), m - frame->firstMb, sliceNum)) {
                    RestoreWriter(ctx, saved);
                    result |= EndSliceUnit(ctx);
                    sliceNum++;
                    result |= VL264E_WriteSliceHeader(ctx, x, y, sliceNum, frame->frameQp);
                    VL264E_InvalidLeftMbInfo(ctx, qp);
                    VL264E_EncodeSlices_first(ctx, &bitPos);
                }
                VL264E_RcMBEnd(&ctx->rc, VL264E_SliceBitPosition(ctx) - bitPos, x, y);
                VL264E_MBSaveInfo(ctx);
                frame->skipRun = ctx->mb.type == kMbPSkip ? frame->skipRun + 1 : 0;
            }
            VL264E_MBLineUpdate(ctx);
        }
        frame->lastMbWritten = ctx->lastRow == frame->mbHeight ? 1 : 0;
        VL264E_EndSlice(ctx);
        const int32_t q = ScreenContentQp(ctx, BitWriterBytes(&ctx->nal.bw));
        if (q == 0) {
            break;
        }
        // Coded again from the first slice at the higher QP: the units kept
        // so far are dropped, never delivered.
        ctx->reencoded = 1;
        frame->frameQp = q;
        frame->sliceQp = q;
        ctx->rc = rcStart;
        ctx->rc.qpFloat = q;
        for (int32_t y = ctx->firstRow; y < ctx->lastRow && y < ctx->rc.rowCapacity; y++) {
            ctx->rc.rowBits[y] = 0.0;
        }
        frame->frameBits = startBits;
        ctx->pendingBytes = heldBytes;
        ctx->pendingCount = heldCount;
    }
    int64_t bits = 0;
    result |= VL264E_EndNal(ctx, 1, &bits);
    frame->frameBits += bits;
    if (frame->decFrame != nullptr) {
        frame->decFrame->frameNum = frame->frameNum;
        frame->decFrame->marking = frame->marking;
    }
    if (ctx->params.mir > 0) {
        int32_t &counter = ctx->params.mirCounter;
        counter++;
        if (counter >= ctx->params.mir || counter >= frame->mbWidth * frame->mbHeight || frame->sliceType == 2) {
            counter = 0;
        }
    }
    return result == kVl264Ok ? 0 : static_cast<int64_t>(kVl264ErrMemory);
}

}  // namespace dodada::h264
