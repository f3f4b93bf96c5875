// Loop filter and reference border (see loop_filter.h).
#include "h264/encoder/loop_filter.h"

#include "h264/encoder/frame_buffers.h"
#include "h264/encoder/mb_loop.h"
#include "support/securec.h"

namespace dodada::h264 {

namespace {

int Block8x8(int bx, int by)
{
    return (by >> 1) * 2 + (bx >> 1);
}

bool MvDiffers(const int16_t a[2], const int16_t b[2])
{
    const int dx = a[0] - b[0];
    const int dy = a[1] - b[1];
    return dx >= 4 || dx <= -4 || dy >= 4 || dy <= -4;
}

// Strength between block p of macroblock mp and block q of mq (raster
// 4x4 positions), for inter macroblocks.
uint8_t InterStrength(const MbPictureArrays *a, int32_t mp, int pb, int32_t mq, int qb, bool mbEdge, bool edge8)
{
    if (a->nonZero[mp][pb] != 0 || a->nonZero[mq][qb] != 0) {
        return 2;
    }
    if (!mbEdge && !edge8) {
        return 0;
    }
    if (mbEdge && a->ref[mp] != a->ref[mq]) {
        return 1;
    }
    const int p8 = Block8x8(pb & 3, pb >> 2);
    const int q8 = Block8x8(qb & 3, qb >> 2);
    return MvDiffers(a->mv[mp][p8], a->mv[mq][q8]) ? 1 : 0;
}

// With the 8x8 transform the nonzero flags of the 4x4 positions follow the
// coded block pattern of their 8x8 quadrant.
void Spread8x8Flags(const MbPictureArrays *a, int32_t m)
{
    if (a->transform8x8[m] == 0) {
        return;
    }
    for (int i = 0; i < 16; i++) {
        a->nonZero[m][i] = (a->cbp[m] & (1 << Block8x8(i & 3, i >> 2))) != 0 ? 1 : 0;
    }
}

void EdgeThresholds(const EncoderContext *ctx, int q, int *alpha, int *beta, int *indexA)
{
    *indexA = Clip3(0, 51, q + 2 * ctx->deblockAlphaDiv2);
    const int indexB = Clip3(0, 51, q + 2 * ctx->deblockBetaDiv2);
    *alpha = LOOPFILTER_ALPHA_TABLE[*indexA];
    *beta = LOOPFILTER_BETA_TABLE[indexB];
}

int ChromaQpOf(const EncoderContext *ctx, int qp)
{
    return CHROMA_QP_TABLE[Clip3(0, 51, qp + ctx->pps.chromaQpIndexOffset)];
}

// One luma or chroma edge: vertical (filtering along rows) or horizontal.
void FilterEdge(const EncoderContext *ctx, uint8_t *pix, int stride, bool vertical, bool chroma, int q,
                const uint8_t bs[4])
{
    if ((bs[0] | bs[1] | bs[2] | bs[3]) == 0) {
        return;
    }
    int alpha;
    int beta;
    int indexA;
    EdgeThresholds(ctx, q, &alpha, &beta, &indexA);
    if (alpha == 0 || beta == 0) {
        return;
    }
    const KernelTable &k = ctx->arch.kernels;
    if (bs[0] == 4) {
        if (chroma) {
            (vertical ? k.deblock_h_chroma_intra : k.deblock_v_chroma_intra)(pix, stride, alpha, beta);
        } else {
            (vertical ? k.deblock_h_luma_intra : k.deblock_v_luma_intra)(pix, stride, alpha, beta);
        }
        return;
    }
    int8_t tc[4];
    for (int i = 0; i < 4; i++) {
        tc[i] = static_cast<int8_t>(LOOPFILTER_TC0_TABLE[indexA][bs[i]] + (chroma ? 1 : 0));
    }
    if (chroma) {
        (vertical ? k.deblock_h_chroma : k.deblock_v_chroma)(pix, stride, alpha, beta, tc);
    } else {
        (vertical ? k.deblock_h_luma : k.deblock_v_luma)(pix, stride, alpha, beta, tc);
    }
}

void FilterMb(EncoderContext *ctx, FrameBuffer *fb, int32_t x, int32_t y)
{
    const int32_t w = ctx->frame.mbWidth;
    const int32_t m = y * w + x;
    const MbPictureArrays *a = &fb->mbArrays;
    MbStrengths s;
    VL264E_MbStrengths(a, x, y, w, ctx->deblockIdc, &s);
    const int32_t stride = ctx->geo.refStride;
    uint8_t *luma = VL264E_RecLuma(ctx, fb) + static_cast<ptrdiff_t>(16 * y) * stride + 16 * x;
    uint8_t *chroma = VL264E_RecChroma(ctx, fb) + static_cast<ptrdiff_t>(8 * y) * stride + 16 * x;
    const int qp = a->qp[m];
    const int qpc = ChromaQpOf(ctx, qp);
    const bool t8 = a->transform8x8[m] != 0;
    const bool skip = a->type[m] == kMbPSkip;
    if (s.leftEdge) {
        const int qpl = a->qp[m - 1];
        FilterEdge(ctx, luma, stride, true, false, (qp + qpl + 1) >> 1, s.vertical[0]);
        FilterEdge(ctx, chroma, stride, true, true, (qpc + ChromaQpOf(ctx, qpl) + 1) >> 1, s.vertical[0]);
    }
    if (!skip) {
        if (t8) {
            FilterEdge(ctx, luma + 8, stride, true, false, qp, s.vertical[2]);
            FilterEdge(ctx, chroma + 8, stride, true, true, qpc, s.vertical[2]);
        } else {
            FilterEdge(ctx, luma + 4, stride, true, false, qp, s.vertical[1]);
            FilterEdge(ctx, luma + 8, stride, true, false, qp, s.vertical[2]);
            FilterEdge(ctx, chroma + 8, stride, true, true, qpc, s.vertical[2]);
            FilterEdge(ctx, luma + 12, stride, true, false, qp, s.vertical[3]);
        }
    }
    if (s.topEdge) {
        const int qpt = a->qp[m - w];
        FilterEdge(ctx, luma, stride, false, false, (qp + qpt + 1) >> 1, s.horizontal[0]);
        FilterEdge(ctx, chroma, stride, false, true, (qpc + ChromaQpOf(ctx, qpt) + 1) >> 1, s.horizontal[0]);
    }
    if (!skip) {
        if (t8) {
            FilterEdge(ctx, luma + 8 * stride, stride, false, false, qp, s.horizontal[2]);
            FilterEdge(ctx, chroma + 4 * stride, stride, false, true, qpc, s.horizontal[2]);
        } else {
            FilterEdge(ctx, luma + 4 * stride, stride, false, false, qp, s.horizontal[1]);
            FilterEdge(ctx, luma + 8 * stride, stride, false, false, qp, s.horizontal[2]);
            FilterEdge(ctx, chroma + 4 * stride, stride, false, true, qpc, s.horizontal[2]);
            FilterEdge(ctx, luma + 12 * stride, stride, false, false, qp, s.horizontal[3]);
        }
    }
}

void CopyRow(uint8_t *dst, const uint8_t *src, size_t n)
{
    (void)memcpy_s(dst, n, src, n);
}

}  // namespace

void VL264E_InitLoopFilter(EncoderContext *ctx)
{
    ctx->deblockIdc = 0;
    ctx->deblockBetaDiv2 = 0;
}

void VL264E_MbStrengths(const MbPictureArrays *a, int32_t x, int32_t y, int32_t w, int32_t idc, MbStrengths *s)
{
    const int32_t m = y * w + x;
    if (idc == 0) {
        s->leftEdge = x > 0;
        s->topEdge = y > 0;
    } else {
        s->leftEdge = (a->neighbours[m] & kNbLeft) != 0;
        s->topEdge = (a->neighbours[m] & kNbTop) != 0;
    }
    Spread8x8Flags(a, m);
    if (s->topEdge) {
        Spread8x8Flags(a, m - w);
    }
    if (s->leftEdge) {
        Spread8x8Flags(a, m - 1);
    }
    const bool intra = a->type[m] < 3;
    for (int e = 0; e < 4; e++) {
        for (int seg = 0; seg < 4; seg++) {
            uint8_t v = 0;
            uint8_t h = 0;
            if (intra) {
                v = e == 0 ? 4 : 3;
                h = e == 0 ? 4 : 3;
            } else if (e == 0) {
                v = (s->leftEdge && a->type[m - 1] < 3)
                        ? 4
                        : (s->leftEdge ? InterStrength(a, m - 1, 4 * seg + 3, m, 4 * seg, true, false) : 0);
                h = (s->topEdge && a->type[m - w] < 3)
                        ? 4
                        : (s->topEdge ? InterStrength(a, m - w, 12 + seg, m, seg, true, false) : 0);
            } else {
                v = InterStrength(a, m, 4 * seg + e - 1, m, 4 * seg + e, false, e == 2);
                h = InterStrength(a, m, 4 * (e - 1) + seg, m, 4 * e + seg, false, e == 2);
            }
            if (e == 0 && !s->leftEdge) {
                v = 0;
            }
            if (e == 0 && !s->topEdge) {
                h = 0;
            }
            s->vertical[e][seg] = v;
            s->horizontal[e][seg] = h;
        }
    }
}

void VL264E_LoopFilterFrame(EncoderContext *ctx)
{
    FrameBuffer *fb = ctx->frame.decFrame;
    const int32_t rows = ctx->frame.mbHeight;
    for (int32_t y = 0; y < rows; y++) {
        if (ctx->deblockIdc != 1) {
            for (int32_t x = 0; x < ctx->frame.mbWidth; x++) {
                FilterMb(ctx, fb, x, y);
            }
        }
        if (ctx->frame.isRef != 0) {
            VL264E_FilterHPelRaw(ctx, y);
        }
    }
}

void VL264E_FilterHPelRaw(EncoderContext *ctx, int32_t y)
{
    FrameBuffer *fb = ctx->frame.decFrame;
    const int32_t rows = ctx->frame.mbHeight;
    const int32_t stride = ctx->geo.refStride;
    const int32_t width = ctx->geo.width;
    uint8_t *luma = VL264E_RecLuma(ctx, fb);
    uint8_t *chroma = VL264E_RecChroma(ctx, fb);
    int32_t l0;
    int32_t l1;
    int32_t c0;
    int32_t c1;
    if (y == 0) {
        l0 = 0;
        l1 = rows == 1 ? 15 : 11;
        c0 = 0;
        c1 = rows == 1 ? 7 : 5;
    } else {
        l0 = 16 * y - 4;
        l1 = y == rows - 1 ? 16 * y + 15 : 16 * y + 11;
        c0 = 8 * y - 2;
        c1 = y == rows - 1 ? 8 * y + 7 : 8 * y + 5;
    }
    for (int32_t r = l0; r <= l1; r++) {
        uint8_t *row = luma + static_cast<ptrdiff_t>(r) * stride;
        (void)memset_s(row - kLumaBorder, kLumaBorder, row[0], kLumaBorder);
        (void)memset_s(row + width, kLumaBorder, row[width - 1], kLumaBorder);
    }
    for (int32_t r = c0; r <= c1; r++) {
        uint8_t *row = chroma + static_cast<ptrdiff_t>(r) * stride;
        for (int i = 0; i < kLumaBorder / 2; i++) {
            row[-kLumaBorder + 2 * i] = row[0];
            row[-kLumaBorder + 2 * i + 1] = row[1];
            row[width + 2 * i] = row[width - 2];
            row[width + 2 * i + 1] = row[width - 1];
        }
    }
    const size_t rowBytes = static_cast<size_t>(width + 2 * kLumaBorder);
    if (y == 0) {
        for (int32_t r = 1; r <= kLumaBorder; r++) {
            CopyRow(luma - kLumaBorder - static_cast<ptrdiff_t>(r) * stride, luma - kLumaBorder, rowBytes);
        }
        for (int32_t r = 1; r <= kChromaBorderRows; r++) {
            CopyRow(chroma - kLumaBorder - static_cast<ptrdiff_t>(r) * stride, chroma - kLumaBorder, rowBytes);
        }
    }
    if (y == rows - 1) {
        const uint8_t *lastL = luma + static_cast<ptrdiff_t>(16 * rows - 1) * stride - kLumaBorder;
        const uint8_t *lastC = chroma + static_cast<ptrdiff_t>(8 * rows - 1) * stride - kLumaBorder;
        for (int32_t r = 1; r <= kLumaBorder; r++) {
            CopyRow(const_cast<uint8_t *>(lastL) + static_cast<ptrdiff_t>(r) * stride, lastL, rowBytes);
        }
        for (int32_t r = 1; r <= kChromaBorderRows; r++) {
            CopyRow(const_cast<uint8_t *>(lastC) + static_cast<ptrdiff_t>(r) * stride, lastC, rowBytes);
        }
    }
}

}  // namespace dodada::h264
