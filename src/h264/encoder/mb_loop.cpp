// Macroblock neighbour state (see mb_loop.h).
#include "h264/encoder/mb_loop.h"

#include <cstring>
#include <initializer_list>

#include "h264/encoder/cabac_writer.h"
#include "h264/common/cavlc_tables.h"
#include "h264/encoder/cavlc_writer.h"
#include "h264/encoder/frame_buffers.h"

namespace dodada::h264 {

namespace {

// Keeps the neighbour context of the macroblock being coded and passes its result on to later
// macroblocks, the loop filter and the bitstream. VL264E_MBUpdateInfo fills the cache from the row
// records, VL264E_MBUpdateInfo_UpLeftEdge copies the border samples, VL264E_WriteMb emits the
// syntax and VL264E_MBSaveInfo stores the outcome. Writing has to come before saving, because it
// turns the intra 8x8 type into the 4x4 type that saving tests for. VL264E_MBLineUpdate swaps the
// records at the end of a row. The shared state is ctx->mb, whose fields still describe the last
// macroblock when the next update begins.
int32_t ChromaQp(const EncoderContext *ctx, int32_t qp)
{
    return CHROMA_QP_TABLE[Clip3(0, 51, qp + ctx->pps.chromaQpIndexOffset)];
}

// Derives the masks that depend on neighbouring macroblocks: 8x8 blocks 0 to 2 and, in coding
// order, 4x4 blocks 0, 1, 2, 4, 5, 8 and 10. The other entries are constants from
// VL264E_MBSliceStart, which has to run before the masks are read.
void SetEdgeAvailability(MbState *mb)
{
    const uint8_t f = mb->neighbours;
    const bool left = (f & kNbLeft) != 0;
    const bool top = (f & kNbTop) != 0;
    // The samples above and to the right of the first block still belong to the macroblock
    // directly above, so this bit follows the top bit.
    mb->intraAvail = static_cast<uint8_t>((f & ~kNbTopRight) | (top ? kNbTopRight : 0));
    mb->avail8x8[0] = mb->intraAvail;
    // The upper right block has its left neighbour inside this macroblock, so that bit is set
    // unconditionally. The macroblock above supplies both top and top-left; top-right comes from
    // the next one in that row.
    mb->avail8x8[1] = static_cast<uint8_t>(kNbLeft | ((f & kNbTopRight) != 0 ? kNbTopRight : 0) |
                                           (top ? (kNbTop | kNbTopLeft) : 0));
    // 15 sets all four bits; 6 is top plus top-right, which lie inside this macroblock and remain
    // when nothing is to the left.
    mb->avail8x8[2] = left ? 15 : 6;
    mb->avail4x4[0] = mb->intraAvail;
    // Blocks 1 and 4 are in the top row with their left neighbour inside the macroblock, so
    // without a row above only the left bit (1) remains.
    mb->avail4x4[1] = top ? 15 : 1;
    mb->avail4x4[4] = top ? 15 : 1;
    mb->avail4x4[5] = mb->avail8x8[1];
    mb->avail4x4[2] = mb->avail8x8[2];
    mb->avail4x4[8] = mb->avail8x8[2];
    mb->avail4x4[10] = mb->avail8x8[2];
}

// Marks the neighbour positions unavailable before the available ones are loaded over them. The
// current macroblock's own counts and modes are left alone, while the vector arrays are zeroed
// whole.
void ClearNeighbourCache(MbCache *c)
{
    for (int i = 0; i < 4; i++) {
        c->neighbourType[i] = -1;
    }
    for (int i = 0; i < 4; i++) {
        c->nonZero[NzLumaPos(-1, i)] = kNzUnavailable;
        c->nonZero[NzLumaPos(i, -1)] = kNzUnavailable;
        c->intraMode[ModePos(-1, i)] = -1;
        c->intraMode[ModePos(i, -1)] = -1;
    }
    for (int p = 0; p < 2; p++) {
        for (int i = 0; i < 2; i++) {
            c->nonZero[NzChromaPos(p, -1, i)] = kNzUnavailable;
            c->nonZero[NzChromaPos(p, i, -1)] = kNzUnavailable;
        }
    }
    // -2 means no such neighbour, distinct from the -1 that VL264E_MBSaveInfo stores for intra.
    // Slot 4 is skipped because it holds the current macroblock's own reference.
    for (int i = 0; i < 4; i++) {
        c->ref[i] = -2;
    }
    c->ref[5] = -2;
    std::memset(c->mv, 0, sizeof(c->mv));
    std::memset(c->mvd, 0, sizeof(c->mvd));
}

}  // namespace

// Does not test the single results: after one failure the manager returns null for the rest and
// keeps its flag cleared, so that flag has to be tested before these buffers are used.
void VL264E_InitMB(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    // The larger dimension makes the row records long enough for either orientation: 1920x1080
    // gives 1920 / 16 + 1 = 121 entries.
    const int32_t span = (ctx->maxWidth > ctx->maxHeight ? ctx->maxWidth : ctx->maxHeight) / 16 + 1;
    mb->buf = static_cast<MbBuffers *>(VL264E_MmMalloc(&ctx->mm, sizeof(MbBuffers), 32));
    mb->rowCur = static_cast<MbRowInfo *>(VL264E_MmMalloc(&ctx->mm, sizeof(MbRowInfo) * static_cast<size_t>(span), 16));
    mb->rowPrev = static_cast<MbRowInfo *>(VL264E_MmMalloc(&ctx->mm, sizeof(MbRowInfo) * static_cast<size_t>(span), 16));
    // The context's own half-pel planes, laid out like a reference luma
    // plane, and the per-reference vector rows of the motion search.
    InterState *in = &ctx->inter;
    const int32_t align = static_cast<int32_t>(ctx->arch.alignment);
    const int32_t stride = VL264E_RefStride(ctx->maxWidthAligned, align);
    // Height plus both borders, rounded up to a multiple of the alignment.
    const int32_t rows = (ctx->maxHeightAligned + 2 * kLumaBorder + align - 1) / align * align;
    for (uint8_t *&plane : in->halfPlanes) {
        plane = static_cast<uint8_t *>(VL264E_MmMalloc(&ctx->mm, static_cast<size_t>(stride) * rows, 16));
    }
    in->rowSpan = span;
    const size_t vectors = static_cast<size_t>(span) * kMaxSearchRefs;
    in->rowMvCur = static_cast<int16_t(*)[2]>(VL264E_MmMalloc(&ctx->mm, vectors * sizeof(int16_t[2]), 16));
    in->rowMvPrev = static_cast<int16_t(*)[2]>(VL264E_MmMalloc(&ctx->mm, vectors * sizeof(int16_t[2]), 16));
}

void VL264E_MBSliceStart(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    mb->avail8x8[3] = 11;
    // 11 is left, top and top-left. The block above and to the right of these is coded later or
    // lies in the macroblock to the right, so its samples do not exist yet.
    for (int b : {3, 7, 11, 13, 15}) {
        mb->avail4x4[b] = 11;
    }
    // Here the block above and to the right comes earlier in coding order, so all four bits are
    // set.
    for (int b : {6, 9, 12, 14}) {
        mb->avail4x4[b] = 15;
    }
}

// Moves ctx->mb on to the macroblock at (x, y). It has to run before type, quantiser, pattern or
// delta are set for the new macroblock, since it takes the predecessor's values from those fields.
// The row records must already hold the left and upper macroblocks.
void VL264E_MBUpdateInfo(EncoderContext *ctx, int32_t x, int32_t y, int32_t address, int32_t qp)
{
    MbState *mb = &ctx->mb;
    const FrameGeometry &g = ctx->geo;
    const int32_t w = ctx->frame.mbWidth;
    const int32_t first = ctx->frame.firstMb;
    mb->address = address;
    mb->x = x;
    mb->y = y;
    mb->lumaOffset = g.refStride * (16 * y + kLumaBorder) + 16 * x + kLumaBorder;
    // Cb and Cr are interleaved, so a macroblock spans 16 bytes across but 8 rows down.
    mb->chromaOffset = g.refStride * (8 * y + kChromaBorderRows) + 16 * x + kLumaBorder;
    const FrameInput &in = ctx->input;
    mb->srcY = in.y + static_cast<ptrdiff_t>(16 * y) * in.lumaStride + 16 * x;
    mb->srcU = in.u + static_cast<ptrdiff_t>(8 * y) * in.chromaStride + 8 * x;
    mb->srcV = in.v + static_cast<ptrdiff_t>(8 * y) * in.chromaStride + 8 * x;
    // The first macroblock of a slice has no predecessor, so its quantiser delta is taken against
    // the slice quantiser.
    if (address == first) {
        mb->prevType = kMbPInter;
        mb->prevQp = ctx->frame.sliceQp;
        mb->prevCbp = 0;
        mb->prevQpDelta = 0;
    } else {
        mb->prevType = mb->type;
        mb->prevQp = mb->qp;
        mb->prevCbp = mb->cbp;
        mb->prevQpDelta = mb->qpDelta;
    }
    mb->qpDelta = qp - mb->prevQp;
    mb->qp = qp;
    mb->chromaQp = ChromaQp(ctx, qp);

    uint8_t f = 0;
    // A neighbour counts when it lies inside the picture and its address is not below the slice's
    // first macroblock. With w = 10 and first = 13, address 23 at x = 3 gets left (22), top (13)
    // and top-right (14), but not top-left (12).
    if (x > 0 && address - 1 >= first) {
        f |= kNbLeft;
    }
    if (address - w >= first) {
        f |= kNbTop;
    }
    // In the last column address - w + 1 is the first macroblock of the current row and could pass
    // the slice test, hence the column test.
    if (x < w - 1 && address - w + 1 >= first) {
        f |= kNbTopRight;
    }
    if (x > 0 && address - w - 1 >= first) {
        f |= kNbTopLeft;
    }
    mb->neighbours = f;

    MbCache *c = &mb->buf->cache;
    ClearNeighbourCache(c);
    // Reference indexes and vectors of the neighbours at the positions of
    // the vector cache: 0 top-left, 1 and 2 top, 3 top-right, 4 and 8 left.
    auto loadMv = [c](int pos, const MbRowInfo &r, int block) {
        c->mv[pos][0] = r.mv[block][0];
        c->mv[pos][1] = r.mv[block][1];
        c->mvd[pos][0] = r.mvd[block][0];
        c->mvd[pos][1] = r.mvd[block][1];
    };
    // A record holds the vectors of its four 8x8 quadrants in raster order, and the quadrant
    // touching this macroblock is taken: from above left that is 3, the lower right one.
    if ((f & kNbTopLeft) != 0) {
        c->neighbourType[0] = mb->rowPrev[x - 1].type;
        c->ref[0] = mb->rowPrev[x - 1].ref;
        loadMv(0, mb->rowPrev[x - 1], 3);
    }
    if ((f & kNbTopRight) != 0) {
        c->neighbourType[2] = mb->rowPrev[x + 1].type;
        c->ref[2] = mb->rowPrev[x + 1].ref;
        loadMv(3, mb->rowPrev[x + 1], 2);
    }
    if ((f & kNbTop) != 0) {
        c->ref[1] = mb->rowPrev[x].ref;
        loadMv(1, mb->rowPrev[x], 2);
        loadMv(2, mb->rowPrev[x], 3);
    }
    if ((f & kNbLeft) != 0) {
        c->ref[3] = mb->rowCur[x - 1].ref;
        loadMv(4, mb->rowCur[x - 1], 1);
        loadMv(8, mb->rowCur[x - 1], 3);
    }
    if ((f & kNbTop) != 0) {
        const MbRowInfo &t = mb->rowPrev[x];
        c->neighbourType[1] = t.type;
        // The bottom row of the macroblock above: consecutive bytes on both
        // sides.
        std::memcpy(&c->intraMode[ModePos(0, -1)], &t.intraModes[12], 4);
        std::memcpy(&c->nonZero[NzLumaPos(0, -1)], &t.lumaNonZero[12], 4);
        for (int p = 0; p < 2; p++) {
            std::memcpy(&c->nonZero[NzChromaPos(p, 0, -1)], &t.chromaNonZero[4 * p + 2], 2);
        }
    }
    if ((f & kNbLeft) != 0) {
        const MbRowInfo &l = mb->rowCur[x - 1];
        c->neighbourType[3] = l.type;
        // Raster entries 3, 7, 11 and 15 are the right column of the left macroblock, the one that
        // touches this one.
        for (int i = 0; i < 4; i++) {
            c->intraMode[ModePos(-1, i)] = l.intraModes[4 * i + 3];
            c->nonZero[NzLumaPos(-1, i)] = l.lumaNonZero[4 * i + 3];
        }
        for (int p = 0; p < 2; p++) {
            for (int i = 0; i < 2; i++) {
                c->nonZero[NzChromaPos(p, -1, i)] = l.chromaNonZero[4 * p + 2 * i + 1];
            }
        }
    }
    SetEdgeAvailability(mb);

    const KernelTable &k = ctx->arch.kernels;
    uint8_t *fenc = mb->buf->fenc;
    k.copy[0](fenc, kFencStride, mb->srcY, in.lumaStride, 16);
    k.copy[1](fenc + kFencCb, kFencStride, mb->srcU, in.chromaStride, 8);
    k.copy[1](fenc + kFencCr, kFencStride, mb->srcV, in.chromaStride, 8);
}

// Puts the current macroblock into the state of a slice's first one, with no neighbours. Position,
// offsets and the copied source stay as VL264E_MBUpdateInfo left them; that call has to come
// first, as it would overwrite the reset.
void VL264E_InvalidLeftMbInfo(EncoderContext *ctx, int32_t qp)
{
    MbState *mb = &ctx->mb;
    mb->prevType = kMbPInter;
    mb->prevQp = ctx->frame.sliceQp;
    mb->prevQpDelta = 0;
    mb->prevCbp = 0;
    mb->qpDelta = qp - mb->prevQp;
    mb->qp = qp;
    mb->chromaQp = ChromaQp(ctx, qp);
    mb->neighbours = 0;
    ClearNeighbourCache(&mb->buf->cache);
    SetEdgeAvailability(mb);
}

// Copies reconstructed samples into the border of the fdec block, using the offsets from
// VL264E_MBUpdateInfo. It goes by picture position, not by slice, so a predictor has to consult
// the availability masks. H.264 predicts intra blocks from samples before deblocking, so the
// neighbours must still be unfiltered.
void VL264E_MBUpdateInfo_UpLeftEdge(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    const FrameBuffer *fb = ctx->frame.decFrame;
    const int32_t stride = ctx->geo.refStride;
    const uint8_t *recY = fb->lumaPlanes[0] + mb->lumaOffset;
    const uint8_t *recC = fb->chromaPlane + mb->chromaOffset;
    uint8_t *fdec = mb->buf->fdec;
    uint8_t *dy = fdec + kFdecLuma;
    uint8_t *du = fdec + kFdecCb;
    uint8_t *dv = fdec + kFdecCr;
    const bool lastColumn = mb->x >= ctx->frame.mbWidth - 1;
    const bool firstRow = mb->y == 0;
    // Rows above (inside the border when y is 0: never used then).
    if (!firstRow) {
        const uint8_t *aboveY = recY - stride;
        const uint8_t *aboveC = recC - stride;
        // The row above and, but in the last column, the 8 luma and 4
        // chroma samples above right.
        std::memcpy(dy - kFdecStride, aboveY, lastColumn ? 16 : 24);
        const int chromaAbove = lastColumn ? 8 : 12;
        for (int i = 0; i < chromaAbove; i++) {
            du[i - kFdecStride] = aboveC[2 * i];
            dv[i - kFdecStride] = aboveC[2 * i + 1];
        }
    }
    if (mb->x > 0) {
        for (int i = 0; i < 16; i++) {
            dy[i * kFdecStride - 1] = recY[i * stride - 1];
        }
        for (int i = 0; i < 8; i++) {
            // Bytes -2 and -1 are the Cb and Cr of the interleaved pair just to the left.
            du[i * kFdecStride - 1] = recC[i * stride - 2];
            dv[i * kFdecStride - 1] = recC[i * stride - 1];
        }
        if (!firstRow) {
            dy[-kFdecStride - 1] = recY[-stride - 1];
            du[-kFdecStride - 1] = recC[-stride - 2];
            dv[-kFdecStride - 1] = recC[-stride - 1];
        }
    } else if (!firstRow) {
        // In the first column nothing lies above left, so the corner repeats the first sample of
        // the row above; for Cr that is one byte further on.
        dy[-kFdecStride - 1] = recY[-stride];
        du[-kFdecStride - 1] = recC[-stride];
        dv[-kFdecStride - 1] = recC[-stride + 1];
    }
}

// Stores the finished macroblock in three places: the row record for later neighbours, the picture
// planes and the per-picture arrays. Type, counts, modes and vectors have to be final by now.
void VL264E_MBSaveInfo(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    const MbCache &c = mb->buf->cache;
    MbRowInfo &r = mb->rowCur[mb->x];
    r.type = mb->type;
    r.cbp = static_cast<uint16_t>(mb->cbp);
    r.qp = static_cast<uint8_t>(mb->qp);
    r.transform8x8 = static_cast<uint8_t>(mb->transform8x8);
    // Each row of four 4x4 blocks is four consecutive bytes of the caches,
    // and each row of two chroma blocks two.
    for (int y = 0; y < 4; y++) {
        std::memcpy(&r.lumaNonZero[4 * y], &c.nonZero[NzLumaPos(0, y)], 4);
    }
    // After VL264E_WriteMb an intra 8x8 macroblock also has this type, so its modes are kept. The
    // others store 2, the DC mode, which H.264 assumes for an available neighbour without such
    // modes.
    if (mb->type == kMbI4x4) {
        for (int y = 0; y < 4; y++) {
            std::memcpy(&r.intraModes[4 * y], &c.intraMode[ModePos(0, y)], 4);
        }
    } else {
        std::memset(r.intraModes, 2, sizeof(r.intraModes));
    }
    for (int p = 0; p < 2; p++) {
        std::memcpy(&r.chromaNonZero[4 * p], &c.nonZero[NzChromaPos(p, 0, 0)], 2);
        std::memcpy(&r.chromaNonZero[4 * p + 2], &c.nonZero[NzChromaPos(p, 0, 1)], 2);
    }
    const bool intra = mb->type < 3;
    r.ref = intra ? -1 : c.ref[4];
    // The vectors of the four 8x8 quadrants: cache positions 5, 6 (upper)
    // and 9, 10 (lower).
    if (intra) {
        std::memset(r.mv, 0, sizeof(r.mv));
    } else {
        std::memcpy(&r.mv[0], &c.mv[5], 2 * sizeof(r.mv[0]));
        std::memcpy(&r.mv[2], &c.mv[9], 2 * sizeof(r.mv[0]));
    }
    // A skipped macroblock keeps its vector for prediction but codes no difference, so its
    // differences are saved as zero.
    if (intra || mb->type == kMbPSkip) {
        std::memset(r.mvd, 0, sizeof(r.mvd));
    } else {
        std::memcpy(&r.mvd[0], &c.mvd[5], 2 * sizeof(r.mvd[0]));
        std::memcpy(&r.mvd[2], &c.mvd[9], 2 * sizeof(r.mvd[0]));
    }
    r.skip = mb->type == kMbPSkip ? 1 : 0;
    // The chroma mode as CABAC wrote it (0 for inter macroblocks): the
    // context of a later intra_chroma_pred_mode.
    r.chromaModeWritten = intra ? CHROMA_PRED_MODE_TABLE[mb->chromaMode] : 0;

    FrameBuffer *fb = ctx->frame.decFrame;
    const KernelTable &k = ctx->arch.kernels;
    const uint8_t *fdec = mb->buf->fdec;
    // VL264E_MBUpdateInfo_UpLeftEdge reads the borders of later macroblocks from these planes, so
    // the copy has to be made before the next macroblock is prepared.
    k.copy[0](fb->lumaPlanes[0] + mb->lumaOffset, ctx->geo.refStride, fdec + kFdecLuma, kFdecStride, 16);
    k.store_interleave_chroma(fb->chromaPlane + mb->chromaOffset, ctx->geo.refStride, fdec + kFdecCb, fdec + kFdecCr,
                              8);
    {
        // Written for every frame: every frame whose slices signal
        // deblocking is filtered, reference or not.
        MbPictureArrays &a = fb->mbArrays;
        const int32_t m = mb->address;
        a.type[m] = static_cast<uint8_t>(mb->type);
        a.qp[m] = static_cast<uint8_t>(mb->qp);
        a.transform8x8[m] = r.transform8x8;
        a.neighbours[m] = mb->neighbours;
        a.ref[m] = r.ref;
        static_assert(sizeof(a.mv[m]) == sizeof(r.mv) && sizeof(a.nonZero[m]) == sizeof(r.lumaNonZero));
        std::memcpy(a.mv[m], r.mv, sizeof(r.mv));
        std::memcpy(a.nonZero[m], r.lumaNonZero, sizeof(r.lumaNonZero));
        a.cbp[m] = static_cast<uint8_t>(mb->cbp & 0xFF);
    }
}

// Makes the finished row the row above by swapping pointers; call it once after the last
// macroblock of a row. The new current row still holds old records, which VL264E_MBSaveInfo
// overwrites from left to right.
void VL264E_MBLineUpdate(EncoderContext *ctx)
{
    MbRowInfo *t = ctx->mb.rowCur;
    ctx->mb.rowCur = ctx->mb.rowPrev;
    ctx->mb.rowPrev = t;
    int16_t(*v)[2] = ctx->inter.rowMvCur;
    ctx->inter.rowMvCur = ctx->inter.rowMvPrev;
    ctx->inter.rowMvPrev = v;
}

void VL264E_WriteMb(EncoderContext *ctx)
{
    // The syntax has one type for intra 4x4 and 8x8, and transform8x8 keeps them apart. The change
    // is permanent, so later readers of the type see 4x4.
    if (ctx->mb.type == kMbI8x8) {
        ctx->mb.type = kMbI4x4;
    }
    if (ctx->pps.entropyCodingMode != 0) {
        CabacCoder *cb = &ctx->cabac;
        if (ctx->mb.address != ctx->frame.firstMb) {
            VL264E_CabacEncodeTerminal(cb, 0);  // end_of_slice_flag
        }
        if (ctx->frame.sliceType == 0) {
            VL264E_CabacWriteMbSkip(ctx, ctx->mb.type == kMbPSkip ? 1 : 0);
        }
        if (ctx->mb.type != kMbPSkip) {
            VL264E_CabacWriteMB(ctx, cb);
        }
        return;
    }
    // With CAVLC a skipped macroblock writes nothing itself; the run sent ahead of the next coded
    // macroblock covers it.
    if (ctx->mb.type == kMbPSkip) {
        return;
    }
    BitWriter *bw = &ctx->nal.bw;
    if (ctx->frame.sliceType == 0) {
        if (ctx->frame.skipRun > 0 && bw->end - bw->ptr <= 4) {
            ctx->frame.skipRun = 0;
        }
        // In a P slice the run precedes each coded macroblock, even when it is 0. A run of 3
        // becomes the Exp-Golomb code 00100, and counting then restarts from 0.
        BitWriterUe(bw, static_cast<uint32_t>(ctx->frame.skipRun));
        ctx->frame.skipRun = 0;
    }
    VL264E_CavlcWriteMb(ctx, bw);
}

}  // namespace dodada::h264
