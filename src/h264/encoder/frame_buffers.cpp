// Frame buffers and geometry (see frame_buffers.h).
#include "h264/encoder/frame_buffers.h"

#include <cstring>

#include "h264/encoder/pre_analysis.h"
#include "support/securec.h"

namespace dodada::h264 {

namespace {

// Gives the smallest multiple of a that is not below v, for v >= 0 and a > 0. It divides instead
// of masking, so a need not be a power of two: RoundUp(1080, 16) is 1095 / 16 * 16 = 1088.
int32_t RoundUp(int32_t v, int32_t a)
{
    return (v + a - 1) / a * a;
}

void AllocPicture(EncoderContext *ctx, FrameBuffer *fb)
{
    // All sizes come from the maximum picture, so a later record with a smaller picture fits the
    // same buffers without a new allocation.
    MemoryManager *mm = &ctx->mm;
    const int32_t align = static_cast<int32_t>(ctx->arch.alignment);
    const int32_t stride = VL264E_RefStride(ctx->maxWidthAligned, align);
    const int32_t lumaRows = RoundUp(ctx->maxHeightAligned + 2 * kLumaBorder, align);
    const int32_t chromaRows = RoundUp(ctx->maxHeightAligned / 2 + 2 * kChromaBorderRows, align);
    fb->lumaPlanes[0] = static_cast<uint8_t *>(VL264E_MmMalloc(mm, static_cast<size_t>(stride) * lumaRows, 16));
    // The chroma plane keeps the luma stride because its two components are interleaved: half the
    // samples per row, two bytes for each position.
    fb->chromaPlane = static_cast<uint8_t *>(VL264E_MmMalloc(mm, static_cast<size_t>(stride) * chromaRows, 16));
    // The half-resolution picture travels with the picture, so a frame is
    // analysed against the reference it will predict from (a long-term one
    // included), not merely the picture before it.
    PreAnalysisState lowres{};
    // The layout is computed in a temporary state just to learn the plane size; the context's own
    // pre-analysis state is untouched.
    VL264E_PreALayout(&lowres, ctx->maxWidthAligned, ctx->maxHeightAligned, align);
    const size_t lowresBytes = VL264E_PreAPlaneBytes(&lowres);
    fb->lowres = static_cast<uint8_t *>(VL264E_MmMalloc(mm, lowresBytes, 16));
    if (fb->lowres != nullptr) {
        std::memset(fb->lowres, 0, lowresBytes);
    }
    // Each macroblock row has one spare column: 1920x1088 gives 121 * 68 = 8228 entries, not 8160.
    const size_t mbs = static_cast<size_t>(ctx->maxWidthAligned / 16 + 1) * static_cast<size_t>(ctx->maxHeightAligned / 16);
    MbPictureArrays *a = &fb->mbArrays;
    a->type = static_cast<uint8_t *>(VL264E_MmMalloc(mm, mbs, 16));
    a->qp = static_cast<uint8_t *>(VL264E_MmMalloc(mm, mbs, 16));
    a->transform8x8 = static_cast<uint8_t *>(VL264E_MmMalloc(mm, mbs, 16));
    a->neighbours = static_cast<uint8_t *>(VL264E_MmMalloc(mm, mbs, 16));
    a->ref = static_cast<int8_t *>(VL264E_MmMalloc(mm, mbs, 16));
    a->mv = static_cast<int16_t(*)[4][2]>(VL264E_MmMalloc(mm, mbs * sizeof(int16_t[4][2]), 16));
    a->nonZero = static_cast<uint8_t(*)[16]>(VL264E_MmMalloc(mm, mbs * 16, 16));
    a->cbp = static_cast<uint8_t *>(VL264E_MmMalloc(mm, mbs, 16));
}

}  // namespace

int32_t VL264E_RefStride(int32_t width, int32_t alignment)
{
    // The border is counted on both sides. VL264E_RecLuma and VL264E_RecChroma step over the left
    // one, so both depend on this sum.
    return RoundUp(width + 2 * kLumaBorder, alignment);
}

void VL264E_AllocFrameBuffers(EncoderContext *ctx)
{
    RefStores *stores = &ctx->stores;
    for (int32_t i = 0; stores->shortTerm != nullptr && i < stores->shortCount; i++) {
        AllocPicture(ctx, &stores->shortTerm[i]);
    }
    for (int32_t i = 0; stores->longTerm != nullptr && i < stores->longCount; i++) {
        AllocPicture(ctx, &stores->longTerm[i]);
    }
    // The copies are packed 4:2:0 planes without borders: 1920x1088 takes 2088960 luma bytes and
    // 522240 for each chroma plane.
    const size_t luma = static_cast<size_t>(ctx->maxWidthAligned) * static_cast<size_t>(ctx->maxHeightAligned);
    ctx->input.copyY = static_cast<uint8_t *>(VL264E_MmMalloc(&ctx->mm, luma, 16));
    ctx->input.copyU = static_cast<uint8_t *>(VL264E_MmMalloc(&ctx->mm, luma / 4, 16));
    ctx->input.copyV = static_cast<uint8_t *>(VL264E_MmMalloc(&ctx->mm, luma / 4, 16));
}

void VL264E_SetFrameGeometry(EncoderContext *ctx)
{
    FrameGeometry *g = &ctx->geo;
    const CodingParams &p = ctx->params;
    // One size or stride off the 16 grid is enough to force the copy: 1920x1080 sets the flag and
    // gets a working height of 1088.
    g->padCopy = (p.width % 16 != 0 || p.height % 16 != 0 || p.stride % 16 != 0) ? 1 : 0;
    g->width = g->padCopy != 0 ? RoundUp(p.width, 16) : p.width;
    g->height = g->padCopy != 0 ? RoundUp(p.height, 16) : p.height;
    // A padded copy is packed, so its stride is its width; otherwise the caller's stride stays in
    // force.
    g->inputStride = g->padCopy != 0 ? g->width : p.stride;
    g->chromaWidth = g->width / 2;
    g->chromaStride = g->inputStride / 2;
    // Derived from the current width, not the maximum, so the position of a sample inside a plane
    // changes with the geometry.
    g->refStride = VL264E_RefStride(g->width, static_cast<int32_t>(ctx->arch.alignment));
    g->lumaPlaneRows = g->height + 2 * kLumaBorder;
    g->chromaPlaneRows = g->height / 2 + 2 * kChromaBorderRows;
}

// Needs width <= workWidth and height >= 1, as the bottom padding repeats row height - 1.
void PadCopyPlane(uint8_t *dst, int32_t workWidth, int32_t workHeight, const uint8_t *src, int32_t srcStride,
                  int32_t width, int32_t height)
{
    const size_t rowBytes = static_cast<size_t>(workWidth);
    for (int32_t y = 0; y < height; y++) {
        uint8_t *row = dst + static_cast<size_t>(y) * rowBytes;
        (void)memcpy_s(row, rowBytes, src + static_cast<size_t>(y) * static_cast<size_t>(srcStride),
                       static_cast<size_t>(width));
        if (workWidth > width) {
            (void)memset_s(row + width, rowBytes - static_cast<size_t>(width), 0,
                           static_cast<size_t>(workWidth - width));
        }
    }
    // Taken from dst, not src, so the repeated rows include the zero bytes already added on the
    // right.
    const uint8_t *last = dst + static_cast<size_t>(height - 1) * rowBytes;
    for (int32_t y = height; y < workHeight; y++) {
        (void)memcpy_s(dst + static_cast<size_t>(y) * rowBytes, rowBytes, last, rowBytes);
    }
}

}  // namespace dodada::h264
