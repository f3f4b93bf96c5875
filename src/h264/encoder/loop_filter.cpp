// Loop filter and reference border (see loop_filter.h).
#include "h264/encoder/loop_filter.h"

#include <cstring>

#include "h264/common/nonzero_mask.h"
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

// Four bytes, in memory order, as one word (for the per-byte sums below).
uint32_t Bytes4(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3)
{
    const uint8_t b[4] = {static_cast<uint8_t>(b0), static_cast<uint8_t>(b1), static_cast<uint8_t>(b2),
                          static_cast<uint8_t>(b3)};
    uint32_t w;
    std::memcpy(&w, b, 4);
    return w;
}

// Bits 0, step, 2 step and 3 step of x as bytes 0..3 (the segments of an
// edge).
uint32_t SegmentBytes(uint32_t x, int step)
{
    return Bytes4(x & 1U, (x >> step) & 1U, (x >> (2 * step)) & 1U, (x >> (3 * step)) & 1U);
}

// The strengths of one inner edge, by segment: 2 where coded (bytes 0 or 1
// of `coded`), else the vector byte `mid`.
void StoreInnerEdge(uint8_t out[4], uint32_t coded, uint32_t mid)
{
    const uint32_t w = 2 * coded + (mid & (coded ^ 0x01010101U));
    std::memcpy(out, &w, 4);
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

// The thresholds of an edge by its averaged QP, worked out once a frame
// from the picture's filter offsets: alpha, beta and, by strength 0..3, the
// tC0 of a luma edge and the tC0 + 1 of a chroma edge.
struct EdgeLimits {
    int32_t alpha;
    int32_t beta;
    int8_t tc[2][4];  // luma, chroma
};

void MakeEdgeLimits(const EncoderContext *ctx, EdgeLimits limits[52])
{
    for (int q = 0; q < 52; q++) {
        const int indexA = Clip3(0, 51, q + 2 * ctx->deblockAlphaDiv2);
        const int indexB = Clip3(0, 51, q + 2 * ctx->deblockBetaDiv2);
        EdgeLimits &l = limits[q];
        l.alpha = LOOPFILTER_ALPHA_TABLE[indexA];
        l.beta = LOOPFILTER_BETA_TABLE[indexB];
        for (int bs = 0; bs < 4; bs++) {
            l.tc[0][bs] = LOOPFILTER_TC0_TABLE[indexA][bs];
            l.tc[1][bs] = static_cast<int8_t>(LOOPFILTER_TC0_TABLE[indexA][bs] + 1);
        }
    }
}

int ChromaQpOf(const EncoderContext *ctx, int qp)
{
    return CHROMA_QP_TABLE[Clip3(0, 51, qp + ctx->pps.chromaQpIndexOffset)];
}

// One luma or chroma edge: vertical (filtering along rows) or horizontal,
// each of the four a function of its own so that the kernel and the tC0
// row are picked when compiled. An edge whose four strengths are all 0
// (most of them) costs one test.
template <bool Vertical, bool Chroma>
inline void FilterEdge(const KernelTable &k, const EdgeLimits &l, uint8_t *pix, int stride, const uint8_t bs[4])
{
    uint32_t all;
    std::memcpy(&all, bs, sizeof(all));
    if (all == 0 || l.alpha == 0 || l.beta == 0) {
        return;
    }
    if (bs[0] == 4) {
        if constexpr (Chroma) {
            (Vertical ? k.deblock_h_chroma_intra : k.deblock_v_chroma_intra)(pix, stride, l.alpha, l.beta);
        } else {
            (Vertical ? k.deblock_h_luma_intra : k.deblock_v_luma_intra)(pix, stride, l.alpha, l.beta);
        }
        return;
    }
    const int8_t *tc0 = l.tc[Chroma ? 1 : 0];
    const int8_t tc[4] = {tc0[bs[0]], tc0[bs[1]], tc0[bs[2]], tc0[bs[3]]};
    if constexpr (Chroma) {
        (Vertical ? k.deblock_h_chroma : k.deblock_v_chroma)(pix, stride, l.alpha, l.beta, tc);
    } else {
        (Vertical ? k.deblock_h_luma : k.deblock_v_luma)(pix, stride, l.alpha, l.beta, tc);
    }
}

// The edges of an intra macroblock, in the order FilterMb filters them:
// strength 4 on its left and top edges where they are filtered, 3 on every
// inner edge, so no strengths are worked out and every inner edge of a
// plane takes the same tC0.
void FilterIntraMb(const EncoderContext *ctx, const EdgeLimits limits[52], const MbPictureArrays *a, int32_t m,
                   bool leftEdge, bool topEdge, uint8_t *luma, uint8_t *chroma)
{
    const KernelTable &k = ctx->arch.kernels;
    const int32_t stride = ctx->geo.refStride;
    const int32_t w = ctx->frame.mbWidth;
    const int qp = a->qp[m];
    const int qpc = ChromaQpOf(ctx, qp);
    const EdgeLimits &inner = limits[qp];
    const EdgeLimits &innerC = limits[qpc];
    const bool t8 = a->transform8x8[m] != 0;
    // A zero threshold passes no line.
    auto hasThresholds = [](const EdgeLimits &l) { return l.alpha != 0 && l.beta != 0; };
    const bool lumaInner = hasThresholds(inner);
    const bool chromaInner = hasThresholds(innerC);
    const int8_t tcL[4] = {inner.tc[0][3], inner.tc[0][3], inner.tc[0][3], inner.tc[0][3]};
    const int8_t tcC[4] = {innerC.tc[1][3], innerC.tc[1][3], innerC.tc[1][3], innerC.tc[1][3]};
    if (leftEdge) {
        const int qpl = a->qp[m - 1];
        const EdgeLimits &l = limits[(qp + qpl + 1) >> 1];
        const EdgeLimits &lc = limits[(qpc + ChromaQpOf(ctx, qpl) + 1) >> 1];
        if (hasThresholds(l)) {
            k.deblock_h_luma_intra(luma, stride, l.alpha, l.beta);
        }
        if (hasThresholds(lc)) {
            k.deblock_h_chroma_intra(chroma, stride, lc.alpha, lc.beta);
        }
    }
    if (lumaInner) {
        if (!t8) {
            k.deblock_h_luma(luma + 4, stride, inner.alpha, inner.beta, tcL);
        }
        k.deblock_h_luma(luma + 8, stride, inner.alpha, inner.beta, tcL);
    }
    if (chromaInner) {
        k.deblock_h_chroma(chroma + 8, stride, innerC.alpha, innerC.beta, tcC);
    }
    if (lumaInner && !t8) {
        k.deblock_h_luma(luma + 12, stride, inner.alpha, inner.beta, tcL);
    }
    if (topEdge) {
        const int qpt = a->qp[m - w];
        const EdgeLimits &l = limits[(qp + qpt + 1) >> 1];
        const EdgeLimits &lc = limits[(qpc + ChromaQpOf(ctx, qpt) + 1) >> 1];
        if (hasThresholds(l)) {
            k.deblock_v_luma_intra(luma, stride, l.alpha, l.beta);
        }
        if (hasThresholds(lc)) {
            k.deblock_v_chroma_intra(chroma, stride, lc.alpha, lc.beta);
        }
    }
    if (lumaInner) {
        if (!t8) {
            k.deblock_v_luma(luma + 4 * stride, stride, inner.alpha, inner.beta, tcL);
        }
        k.deblock_v_luma(luma + 8 * stride, stride, inner.alpha, inner.beta, tcL);
    }
    if (chromaInner) {
        k.deblock_v_chroma(chroma + 4 * stride, stride, innerC.alpha, innerC.beta, tcC);
    }
    if (lumaInner && !t8) {
        k.deblock_v_luma(luma + 12 * stride, stride, inner.alpha, inner.beta, tcL);
    }
}

void FilterMb(EncoderContext *ctx, const EdgeLimits limits[52], FrameBuffer *fb, int32_t x, int32_t y)
{
    const int32_t w = ctx->frame.mbWidth;
    const int32_t m = y * w + x;
    const MbPictureArrays *a = &fb->mbArrays;
    if (a->type[m] < 3) {
        bool leftEdge;
        bool topEdge;
        VL264E_FilteredMbEdges(a, x, y, w, ctx->deblockIdc, &leftEdge, &topEdge);
        const int32_t stride = ctx->geo.refStride;
        FilterIntraMb(ctx, limits, a, m, leftEdge, topEdge,
                      VL264E_RecLuma(ctx, fb) + static_cast<ptrdiff_t>(16 * y) * stride + 16 * x,
                      VL264E_RecChroma(ctx, fb) + static_cast<ptrdiff_t>(8 * y) * stride + 16 * x);
        return;
    }
    MbStrengths s;
    VL264E_MbStrengths(a, x, y, w, ctx->deblockIdc, &s);
    const KernelTable &k = ctx->arch.kernels;
    const int32_t stride = ctx->geo.refStride;
    uint8_t *luma = VL264E_RecLuma(ctx, fb) + static_cast<ptrdiff_t>(16 * y) * stride + 16 * x;
    uint8_t *chroma = VL264E_RecChroma(ctx, fb) + static_cast<ptrdiff_t>(8 * y) * stride + 16 * x;
    const int qp = a->qp[m];
    const int qpc = ChromaQpOf(ctx, qp);
    const EdgeLimits &inner = limits[qp];
    const EdgeLimits &innerC = limits[qpc];
    const bool t8 = a->transform8x8[m] != 0;
    const bool skip = a->type[m] == kMbPSkip;
    if (s.leftEdge) {
        const int qpl = a->qp[m - 1];
        FilterEdge<true, false>(k, limits[(qp + qpl + 1) >> 1], luma, stride, s.vertical[0]);
        FilterEdge<true, true>(k, limits[(qpc + ChromaQpOf(ctx, qpl) + 1) >> 1], chroma, stride, s.vertical[0]);
    }
    if (!skip) {
        if (t8) {
            FilterEdge<true, false>(k, inner, luma + 8, stride, s.vertical[2]);
            FilterEdge<true, true>(k, innerC, chroma + 8, stride, s.vertical[2]);
        } else {
            FilterEdge<true, false>(k, inner, luma + 4, stride, s.vertical[1]);
            FilterEdge<true, false>(k, inner, luma + 8, stride, s.vertical[2]);
            FilterEdge<true, true>(k, innerC, chroma + 8, stride, s.vertical[2]);
            FilterEdge<true, false>(k, inner, luma + 12, stride, s.vertical[3]);
        }
    }
    if (s.topEdge) {
        const int qpt = a->qp[m - w];
        FilterEdge<false, false>(k, limits[(qp + qpt + 1) >> 1], luma, stride, s.horizontal[0]);
        FilterEdge<false, true>(k, limits[(qpc + ChromaQpOf(ctx, qpt) + 1) >> 1], chroma, stride, s.horizontal[0]);
    }
    if (!skip) {
        if (t8) {
            FilterEdge<false, false>(k, inner, luma + 8 * stride, stride, s.horizontal[2]);
            FilterEdge<false, true>(k, innerC, chroma + 4 * stride, stride, s.horizontal[2]);
        } else {
            FilterEdge<false, false>(k, inner, luma + 4 * stride, stride, s.horizontal[1]);
            FilterEdge<false, false>(k, inner, luma + 8 * stride, stride, s.horizontal[2]);
            FilterEdge<false, true>(k, innerC, chroma + 4 * stride, stride, s.horizontal[2]);
            FilterEdge<false, false>(k, inner, luma + 12 * stride, stride, s.horizontal[3]);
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

void VL264E_FilteredMbEdges(const MbPictureArrays *a, int32_t x, int32_t y, int32_t w, int32_t idc, bool *leftEdge,
                             bool *topEdge)
{
    const int32_t m = y * w + x;
    if (idc == 0) {
        *leftEdge = x > 0;
        *topEdge = y > 0;
    } else {
        *leftEdge = (a->neighbours[m] & kNbLeft) != 0;
        *topEdge = (a->neighbours[m] & kNbTop) != 0;
    }
    // The 4x4 flags of an 8x8-transform macroblock (what an inter
    // neighbour's strengths read) are spread when its own edges are
    // worked out, before any later macroblock reads them.
    Spread8x8Flags(a, m);
}

void VL264E_MbStrengths(const MbPictureArrays *a, int32_t x, int32_t y, int32_t w, int32_t idc, MbStrengths *s)
{
    const int32_t m = y * w + x;
    VL264E_FilteredMbEdges(a, x, y, w, idc, &s->leftEdge, &s->topEdge);
    if (s->topEdge) {
        Spread8x8Flags(a, m - w);
    }
    if (s->leftEdge) {
        Spread8x8Flags(a, m - 1);
    }
    if (a->type[m] < 3) {
        for (int seg = 0; seg < 4; seg++) {
            s->vertical[0][seg] = s->leftEdge ? 4 : 0;
            s->horizontal[0][seg] = s->topEdge ? 4 : 0;
        }
        std::memset(&s->vertical[1][0], 3, 12);
        std::memset(&s->horizontal[1][0], 3, 12);
        return;
    }
    // Inter macroblock. Inside it, a 4x4 edge with coefficients on either
    // side is 2; otherwise only the middle edge (between 8x8 quadrants) can
    // be 1, by the vectors of its two quadrants. Each edge is worked out as
    // one word of its four segments.
    const uint32_t nz = NonZeroMask16(a->nonZero[m]);
    const int16_t(*mv)[2] = a->mv[m];
    const uint32_t v01 = MvDiffers(mv[0], mv[1]) ? 1U : 0U;
    const uint32_t v23 = MvDiffers(mv[2], mv[3]) ? 1U : 0U;
    const uint32_t h02 = MvDiffers(mv[0], mv[2]) ? 1U : 0U;
    const uint32_t h13 = MvDiffers(mv[1], mv[3]) ? 1U : 0U;
    const uint32_t mid[2] = {Bytes4(v01, v01, v23, v23), Bytes4(h02, h02, h13, h13)};
    // Bit 4 * seg + e - 1 of v: coefficients left or right of vertical edge
    // e in row seg; bit 4 * (e - 1) + seg of h: above or below horizontal
    // edge e in column seg.
    const uint32_t v = nz | (nz >> 1);
    const uint32_t h = nz | (nz >> 4);
    for (int e = 1; e < 4; e++) {
        StoreInnerEdge(s->vertical[e], SegmentBytes(v >> (e - 1), 4), e == 2 ? mid[0] : 0U);
        StoreInnerEdge(s->horizontal[e], SegmentBytes(h >> (4 * (e - 1)), 1), e == 2 ? mid[1] : 0U);
    }
    // The macroblock edges: 4 against an intra neighbour, else 2 with
    // coefficients on either side, else 1 with another reference or a
    // vector apart by a whole sample (by 8x8 half of the edge).
    auto edge = [a, m, nz](int32_t n, bool on, int nb0, int nbStep, int qbStep, int n8, int q8, int n8Step,
                           int q8Step, uint8_t out[4]) {
        if (!on) {
            std::memset(out, 0, 4);
            return;
        }
        if (a->type[n] < 3) {
            std::memset(out, 4, 4);
            return;
        }
        const bool otherRef = a->ref[n] != a->ref[m];
        const uint8_t apart[2] = {
            static_cast<uint8_t>(otherRef || MvDiffers(a->mv[n][n8], a->mv[m][q8]) ? 1 : 0),
            static_cast<uint8_t>(otherRef || MvDiffers(a->mv[n][n8 + n8Step], a->mv[m][q8 + q8Step]) ? 1 : 0)};
        for (int seg = 0; seg < 4; seg++) {
            const bool coded = a->nonZero[n][nb0 + nbStep * seg] != 0 || ((nz >> (qbStep * seg)) & 1U) != 0;
            out[seg] = coded ? 2 : apart[seg >> 1];
        }
    };
    edge(m - 1, s->leftEdge, 3, 4, 4, 1, 0, 2, 2, s->vertical[0]);
    edge(m - w, s->topEdge, 12, 1, 1, 2, 0, 1, 1, s->horizontal[0]);
}

void VL264E_LoopFilterFrame(EncoderContext *ctx)
{
    FrameBuffer *fb = ctx->frame.decFrame;
    const int32_t rows = ctx->frame.mbHeight;
    EdgeLimits limits[52];
    if (ctx->deblockIdc != 1) {
        MakeEdgeLimits(ctx, limits);
    }
    for (int32_t y = 0; y < rows; y++) {
        if (ctx->deblockIdc != 1) {
            for (int32_t x = 0; x < ctx->frame.mbWidth; x++) {
                FilterMb(ctx, limits, fb, x, y);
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
