// The P-macroblock decision (see p_analysis.h).
#include "h264/encoder/p_analysis.h"

#include <climits>
#include <cmath>

#include "h264/encoder/intra_analysis.h"
#include "h264/encoder/mb_loop.h"
#include "h264/encoder/motion_search.h"

namespace dodada::h264 {

namespace {

// Positions of the reference cache by vector-cache position: 0 top-left,
// 1 top, 2 top-right, 3 left, 4 the current macroblock, 5 never available.
constexpr int kRefOfMvPos[12] = {0, 1, 1, 2, 3, 4, 4, 5, 3, 4, 4, 5};

// Decides how a P macroblock is coded, as skip, inter 16x16 or intra, and stores the outcome for
// its neighbours. VL264E_AnalysePMB derives the skip vector, may probe for skip, searches each
// reference from a candidate list, then compares the best inter cost with intra. The inter records
// in ctx->inter.blocks carry vector, prediction and cost between these steps, with record 0 for
// the whole macroblock. VL264E_InitInterBlock must have filled the records beforehand, and
// VL264E_PMBSaveCache then writes the decision into the neighbour cache.
struct BlockLayout {
    int kind;
    int width;
    int height;
    int x;
    int y;
    int cachePos;
    int sizeIndex;
};

// Record 0 is 16x16, 1 and 2 are 16x8, 3 and 4 are 8x16, 5 to 8 are 8x8; VL264E_PMBSaveCache
// relies on this order. The sixth value is the vector-cache position of the top-left 8x8, in a
// cache four entries wide: 5 and 6 are the upper pair, 9 and 10 the lower.
constexpr BlockLayout kLayouts[9] = {
    {0, 16, 16, 0, 0, 5, 0}, {1, 16, 8, 0, 0, 5, 1}, {1, 16, 8, 0, 8, 9, 1}, {2, 8, 16, 0, 0, 5, 2},
    {2, 8, 16, 8, 0, 6, 2},  {3, 8, 8, 0, 0, 5, 3},  {3, 8, 8, 8, 0, 6, 3},  {3, 8, 8, 0, 8, 9, 3},
    {3, 8, 8, 8, 8, 10, 3},
};

// Clamps c to the range spanned by a and b. For 4, -2, 9 the range is -2..4, so 9 becomes 4, the
// middle value.
int16_t Median(int a, int b, int c)
{
    const int lo = a < b ? a : b;
    const int hi = a < b ? b : a;
    return static_cast<int16_t>(c < lo ? lo : (c > hi ? hi : c));
}

int16_t ClipMv(int32_t lo, int32_t hi, int32_t v)
{
    return static_cast<int16_t>(v < lo ? lo : (v > hi ? hi : v));
}

// The standard's vector prediction from neighbours A, B, C (C replaced by
// D when unavailable); shape: 0 none, 1 upper 16x8, 2 lower 16x8, 3 left
// 8x16, 4 right 8x16.
void PredictFromNeighbours(const MbCache *c, int32_t ref, int pos, int widthIn8, int shape, int16_t out[2])
{
    // The cache is four entries wide, so minus 1 is left, minus 4 above and minus 5 above left.
    // For 16x16 at position 5 this reads 4, 1 and 3, with 0 as the replacement for 3. All
    // partitions of the current macroblock share the single entry ref[4], which has to hold their
    // reference before a later partition is predicted.
    const int a = pos - 1;
    const int b = pos - 4;
    int cpos = pos - 4 + widthIn8;
    int refA = c->ref[kRefOfMvPos[a]];
    int refB = c->ref[kRefOfMvPos[b]];
    int refC = c->ref[kRefOfMvPos[cpos]];
    // -2 means not available, as distinct from a negative reference of an intra neighbour, which
    // must not trigger the replacement. The lower 16x8 at position 9 looks at 7, finds -2 and
    // falls back to 4, the left neighbour.
    if (refC == -2) {
        cpos = pos - 5;
        refC = c->ref[kRefOfMvPos[cpos]];
    }
    // Inside the macroblock only partitions already decided are available:
    // the always-unavailable entries (7, 11) give -2 above.
    const int16_t *mvA = c->mv[a];
    const int16_t *mvB = c->mv[b];
    const int16_t *mvC = c->mv[cpos];
    auto take = [&](const int16_t *mv) {
        out[0] = mv[0];
        out[1] = mv[1];
    };
    // A directional partition takes its favoured neighbour outright if that one uses the same
    // reference; otherwise it falls through to the general rule.
    if ((shape == 1 && refB == ref) || (shape == 3 && refA == ref)) {
        take(shape == 1 ? mvB : mvA);
        return;
    }
    if ((shape == 2 && refA == ref) || (shape == 4 && refC == ref)) {
        take(shape == 2 ? mvA : mvC);
        return;
    }
    // A single neighbour with the same reference beats the median; with none, two or three matches
    // the median decides.
    const int matches = (refA == ref ? 1 : 0) + (refB == ref ? 1 : 0) + (refC == ref ? 1 : 0);
    if (matches == 1) {
        take(refA == ref ? mvA : (refB == ref ? mvB : mvC));
        return;
    }
    // With nothing available above, the left vector stands in for all three, so the median would
    // be that vector.
    if (refB == -2 && refC == -2 && refA != -2) {
        take(mvA);
        return;
    }
    out[0] = Median(mvA[0], mvB[0], mvC[0]);
    out[1] = Median(mvA[1], mvB[1], mvC[1]);
}

// Shifts the table row so that it can be indexed by the vector itself: with a prediction of 12,
// costX[9] reads row[-3], the cost of a difference of -3. The row must therefore be centred on
// zero, and this has to be called again whenever mvp changes.
void SetCostPointers(const EncoderContext *ctx, InterBlock *b)
{
    const uint16_t *row = ctx->quant.mvCost[ctx->mb.qp];
    b->costX = row - b->mvp[0];
    b->costY = row - b->mvp[1];
}

// Only the vector used to read samples is clipped; in->skipMv keeps the predicted value, which is
// what gets stored for later predictions.
void ClippedSkip(const InterState *in, int16_t out[2])
{
    out[0] = ClipMv(in->limits.picMinX, in->limits.picMaxX, in->skipMv[0]);
    out[1] = ClipMv(in->limits.picMinY, in->limits.picMaxY, in->skipMv[1]);
}

// Records the decision only and touches no samples; the skip prediction has to be put in the
// reconstruction block separately.
void SetSkip(EncoderContext *ctx)
{
    InterState *in = &ctx->inter;
    InterBlock *b = &in->blocks[0];
    ctx->mb.type = kMbPSkip;
    ctx->mb.transform8x8 = 0;
    in->partition = kPart16x16;
    b->ref = 0;
    b->mv[0] = in->skipMv[0];
    b->mv[1] = in->skipMv[1];
}

// Predicts the chroma of the 16x16 record at vector (mx, my).
void SkipChroma(EncoderContext *ctx, const InterBlock *b, const int16_t mv[2])
{
    VL264E_McChroma(ctx, b, mv[0], mv[1], true);
}

}  // namespace

// Depends on the number of active references, not on how many are searched. One reference needs no
// index, two need a single bit for either choice, and more use an Exp-Golomb code, so reference 0
// costs 1 bit and reference 3 costs 5.
int32_t VL264E_RefCostBits(int32_t active, int32_t ref)
{
    if (active < 2) {
        return 0;
    }
    if (active == 2) {
        return 1;
    }
    return UeBits(static_cast<uint32_t>(ref));
}

// Squared lambda in units of 1/64, built once on first use. At qp 12 lambda is 0.85, and 0.7225 *
// 64 rounds to 46. A qp outside 0..51 is clamped to the table.
int32_t VL264E_Lambda2(int32_t qp)
{
    static const auto table = [] {
        struct Table {
            int32_t v[52];
        } t{};
        for (int q = 0; q < 52; q++) {
            const double lambda = 0.85 * std::exp2((q - 12) / 6.0);
            t.v[q] = static_cast<int32_t>(std::lround(lambda * lambda * 64.0));
        }
        return t;
    }();
    return table.v[qp < 0 ? 0 : (qp > 51 ? 51 : qp)];
}

// The records keep pointers into this context's own limits and macroblock buffers. A copied
// context would still point into its source, and a changed buffer would leave fenc and fdec
// behind, so either case needs this call again.
void VL264E_InitInterBlock(EncoderContext *ctx)
{
    InterState *in = &ctx->inter;
    MbBuffers *buf = ctx->mb.buf;
    for (int i = 0; i < 9; i++) {
        const BlockLayout &l = kLayouts[i];
        InterBlock *b = &in->blocks[i];
        b->kind = l.kind;
        b->width = l.width;
        b->height = l.height;
        b->x = l.x;
        b->y = l.y;
        b->cachePos = l.cachePos;
        b->sizeIndex = l.sizeIndex;
        b->limits = &in->limits;
        b->fenc = buf != nullptr ? buf->fenc + l.y * kFencStride + l.x : nullptr;
        b->fdec = buf != nullptr ? buf->fdec + kFdecLuma + l.y * kFdecStride + l.x : nullptr;
        b->ref = 0;
        b->mv[0] = 0;
        b->mv[1] = 0;
    }
    in->partition = kPart16x16;
}

// Requires a filled frame.refs[ref], since it is dereferenced unchecked. The half-pel planes
// belong to the context, not to the reference: switching references moves full and chroma but
// leaves in half whatever was last interpolated there.
void VL264E_PointBlockAtRef(EncoderContext *ctx, InterBlock *b, int32_t ref)
{
    const FrameBuffer *fb = ctx->frame.refs[ref];
    const int32_t stride = ctx->geo.refStride;
    b->stride = stride;
    b->lumaOffset = b->x + b->y * stride;
    // Chroma has half the rows but the same byte offset across, as Cb and Cr samples are
    // interleaved. For the lower 16x8 and a stride of 1920, luma moves by 15360 and chroma by
    // 7680.
    b->chromaOffset = b->x + stride * b->y / 2;
    b->full = fb->lumaPlanes[0] + ctx->mb.lumaOffset;
    for (int k = 0; k < 3; k++) {
        b->half[k] = ctx->inter.halfPlanes[k] + ctx->mb.lumaOffset;
    }
    b->chroma = fb->chromaPlane + ctx->mb.chromaOffset;
    b->ref = ref;
}

void VL264E_Get16x16MVP(const MbCache *cache, int32_t ref, int16_t out[2])
{
    PredictFromNeighbours(cache, ref, 5, 2, 0, out);
}

void VL264E_GetMVP(const EncoderContext *ctx, int32_t ref, InterBlock *b)
{
    // Only the 16x8 and 8x16 kinds have a favoured neighbour; 16x16 and 8x8 keep shape 0 and use
    // the general rule.
    int shape = 0;
    if (b->kind == 1) {
        shape = b->y == 0 ? 1 : 2;
    } else if (b->kind == 2) {
        shape = b->x == 0 ? 3 : 4;
    }
    PredictFromNeighbours(&ctx->mb.buf->cache, ref, b->cachePos, b->width / 8, shape, b->mvp);
}

// Fills list, most direct guesses first, and returns the count. Candidates past kMaxCandidates are
// dropped silently, so the order decides which survive. Duplicates are not removed here.
int32_t GetCandidateMvs(const EncoderContext *ctx, const int16_t mvp[2], int32_t ref, int16_t (*list)[2])
{
    const MbState *mb = &ctx->mb;
    const MbCache &c = mb->buf->cache;
    const InterState *in = &ctx->inter;
    int32_t n = 0;
    auto add = [&](int32_t x, int32_t y) {
        if (n < kMaxCandidates) {
            list[n][0] = static_cast<int16_t>(x);
            list[n][1] = static_cast<int16_t>(y);
            n++;
        }
    };
    add(mvp[0], mvp[1]);
    add(0, 0);
    // The pre-analysis searched this macroblock's half-resolution block
    // before the frame: its vector, in quarter pels of the half-resolution
    // picture, doubled is a full-resolution candidate. The frame's own
    // context holds it (slice contexts are copies made at creation).
    const PreAnalysisState &pa = ctx->sliceContexts[0]->prea;
    if (pa.mvs != nullptr && mb->x < pa.blocksX && mb->y < pa.blocksY) {
        const int16_t *v = pa.mvs[mb->y * pa.blocksX + mb->x];
        // A zero vector is left out because (0, 0) is already in the list.
        if (v[0] != 0 || v[1] != 0) {
            add(2 * v[0], 2 * v[1]);
        }
    }
    // The row arrays hold one span of rowSpan entries per reference, so neighbours are read for
    // the same reference that is being searched.
    const int32_t at = mb->x + ref * in->rowSpan;
    const uint8_t f = mb->neighbours;
    // A macroblock skipped before its search never writes its row entry, which may then hold an
    // old vector; skipped neighbours are therefore passed over.
    if ((f & kNbLeft) != 0 && c.neighbourType[3] != kMbPSkip) {
        add(in->rowMvCur[at - 1][0], in->rowMvCur[at - 1][1]);
    }
    if ((f & kNbTop) != 0 && c.neighbourType[1] != kMbPSkip) {
        add(in->rowMvPrev[at][0], in->rowMvPrev[at][1]);
    }
    if ((f & kNbTop) != 0 && (f & kNbTopLeft) != 0 && c.neighbourType[0] != kMbPSkip) {
        add(in->rowMvPrev[at - 1][0], in->rowMvPrev[at - 1][1]);
    }
    const FrameState &fr = ctx->frame;
    const FrameBuffer *first = fr.refs[0];
    if (first == nullptr || first->frameType != 0) {
        return n;
    }
    const FrameBuffer *searched = fr.refs[ref];
    const int32_t m = mb->address;
    const int32_t total = fr.mbWidth * fr.mbHeight;
    for (int32_t k = 0; k < 2; k++) {
        // Looks at the co-located macroblock of the first reference, then at the one below it,
        // which the spatial neighbours cannot cover.
        const int32_t cm = m + k * fr.mbWidth;
        if (k == 1 && mb->y >= fr.mbHeight - 1) {
            break;
        }
        if (cm >= total) {
            break;
        }
        const int32_t r = first->mbArrays.ref[cm];
        // Without a valid reference there is no picture distance to scale by.
        if (r < 0 || r >= first->refCount) {
            continue;
        }
        const int32_t divisor = first->pictureId - first->refIds[r];
        // Scales the stored vector by the ratio of picture distances in 1/256 steps. If it spans 4
        // and the searched reference is 8 away, t is 512 and a component of 6 becomes 12. A zero
        // distance gives t = 0 and so a zero vector instead of a division by zero.
        const int32_t t = divisor == 0 ? 0 : ((fr.poc - searched->pictureId) * 256) / divisor;
        const int16_t *v = first->mbArrays.mv[cm][0];
        add(static_cast<int16_t>((t * v[0]) >> 8), static_cast<int16_t>((t * v[1]) >> 8));
    }
    return n;
}

// Returns 1 when the residual at the skip vector is too small to be worth coding, else 0. It tests
// luma first, then each chroma plane from the cheapest check to the dearest. skipMv and the limits
// must be set before. On return the prediction is in fdec and record 0 points at reference 0, so a
// caller using another reference has to point it back.
int32_t VL264E_ProbeSkipMbP(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    InterState *in = &ctx->inter;
    InterBlock *b = &in->blocks[0];
    const KernelTable &k = ctx->arch.kernels;
    const QuantTables &q = ctx->quant;
    const int16_t saved[2] = {b->mv[0], b->mv[1]};
    VL264E_PointBlockAtRef(ctx, b, 0);
    ClippedSkip(in, b->mv);
    VL264E_McLuma_FQMC(ctx, b, b->fdec);
    // This return leaves the clipped skip vector in the record; VL264E_AnalysePMB then overwrites
    // it through SetSkip.
    if (ctx->params.skipMode == 1) {
        return 1;
    }
    auto answer = [&](int32_t v) {
        // The search result must survive a probe made after the search, so the vector is put back
        // on either answer.
        b->mv[0] = saved[0];
        b->mv[1] = saved[1];
        return v;
    };
    const int qp = mb->qp;
    k.sub16x16_dct(buf->dct, buf->fenc, buf->fdec + kFdecLuma);
    int score = 0;
    int16_t level[16];
    for (int quad = 0; quad < 4; quad++) {
        const int mask = k.quant_4x4x4(&buf->dct[4 * quad], q.quant4Mf[kCqm4InterY][qp], q.quant4Bias[kCqm4InterY][qp]);
        for (int j = 0; j < 4; j++) {
            // A clear bit means the block quantized to all zeros and adds nothing to the score.
            if ((mask & (1 << j)) == 0) {
                continue;
            }
            k.zigzag_scan_4x4(level, buf->dct[4 * quad + j]);
            score += k.decimate_score16(level);
            // The score runs over all sixteen luma blocks: two blocks scoring 3 each reach 6 and
            // reject skip, while 3 and 2 still pass.
            if (score > 5) {
                return answer(0);
            }
        }
    }
    SkipChroma(ctx, b, b->mv);
    const int cqp = mb->chromaQp;
    // The distortion limit, rounded from 1/64 units. At chroma qp 30 the table gives 2959 and t is
    // 46: a squared error below 46 passes at once, below 184 only the DC is tested, and from 184
    // on the AC as well.
    const int32_t t = (VL264E_Lambda2(cqp) + 32) >> 6;
    for (int p = 0; p < 2; p++) {
        const int cat = p == 0 ? kCqm4InterCb : kCqm4InterCr;
        const uint8_t *fenc = buf->fenc + (p == 0 ? kFencCb : kFencCr);
        const uint8_t *fdec = buf->fdec + (p == 0 ? kFdecCb : kFdecCr);
        const int32_t s = static_cast<int32_t>(k.ssd[3](fenc, kFencStride, fdec, kFdecStride));
        if (s < t) {
            continue;
        }
        int16_t dc[4];
        k.sub8x8_dct_dc(dc, fenc, fdec);
        // Chroma DC passes through a second 2x2 transform and is quantized with one more bit of
        // shift, hence the halved multiplier and doubled bias. Any surviving DC level rules out
        // skip.
        if (k.quant_2x2_dc(dc, q.quant4Mf[cat][cqp][0] >> 1, q.quant4Bias[cat][cqp][0] << 1) != 0) {
            return answer(0);
        }
        if (s < 4 * t) {
            continue;
        }
        int16_t dct[4][16];
        k.sub8x8_dct(dct, fenc, fdec);
        for (auto &blk : dct) {
            // The DC was judged on its own above, so it is cleared to keep it out of the AC score.
            blk[0] = 0;
        }
        const int mask = k.quant_4x4x4(dct, q.quant4Mf[cat][cqp], q.quant4Bias[cat][cqp]);
        int plane = 0;
        for (int i = 0; i < 4; i++) {
            if ((mask & (1 << i)) == 0) {
                continue;
            }
            k.zigzag_scan_4x4(level, dct[i]);
            level[0] = 0;
            plane += k.decimate_score15(level);
        }
        // Unlike the luma score, this one starts afresh for each plane.
        if (plane > 6) {
            return answer(0);
        }
    }
    return answer(1);
}

// Rebuilds the skip prediction in fdec, luma and chroma, because a probe may have run before the
// search or tested another state. It leaves the record at reference 0 with the vector it had on
// entry.
void VL264E_CopySkipRecData(EncoderContext *ctx)
{
    InterState *in = &ctx->inter;
    InterBlock *b = &in->blocks[0];
    const int16_t saved[2] = {b->mv[0], b->mv[1]};
    VL264E_PointBlockAtRef(ctx, b, 0);
    ClippedSkip(in, b->mv);
    VL264E_McLuma_FQMC(ctx, b, b->fdec);
    SkipChroma(ctx, b, b->mv);
    b->mv[0] = saved[0];
    b->mv[1] = saved[1];
}

// Returns 1 for inter or skip and 0 for intra. The neighbour cache, qp, lambda and reference list
// must be ready on entry.
int32_t VL264E_AnalysePMB(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    MbCache *c = &mb->buf->cache;
    InterState *in = &ctx->inter;
    InterBlock *b = &in->blocks[0];
    const KernelTable &k = ctx->arch.kernels;
    const FrameState &fr = ctx->frame;
    for (int32_t &cost : in->partCost) {
        cost = INT32_MAX;
    }
    mb->transform8x8 = 0;
    // Must precede the skip probe, which clips its vector to these limits, as well as the search.
    VL264E_SetMvLimits(&in->limits, mb->x, mb->y, fr.mbWidth, fr.mbHeight, ctx->analysis.vectorRange, true);
    int16_t mvp0[2];
    VL264E_Get16x16MVP(c, 0, mvp0);
    const bool aMissing = c->ref[3] == -2;
    const bool bMissing = c->ref[1] == -2;
    const bool aZero = c->ref[3] == 0 && c->mv[4][0] == 0 && c->mv[4][1] == 0;
    const bool bZero = c->ref[1] == 0 && c->mv[1][0] == 0 && c->mv[1][1] == 0;
    // The P_Skip rule of H.264: the vector is zero if the left or top neighbour is missing, or if
    // either uses reference 0 with a zero vector, even where the median is not zero. The decoder
    // derives the same vector, so this must match exactly.
    if (aMissing || bMissing || aZero || bZero) {
        in->skipMv[0] = 0;
        in->skipMv[1] = 0;
    } else {
        in->skipMv[0] = mvp0[0];
        in->skipMv[1] = mvp0[1];
    }
    const int32_t *nt = c->neighbourType;
    // Any skipped neighbour, top-left included, is enough to try the probe early; accepting skip
    // without a search takes left, top and top-right all skipped.
    const bool anySkip = nt[0] == kMbPSkip || nt[1] == kMbPSkip || nt[2] == kMbPSkip || nt[3] == kMbPSkip;
    const bool allSkip = nt[1] == kMbPSkip && nt[2] == kMbPSkip && nt[3] == kMbPSkip;
    in->skipProbe = 0;
    const bool probedBefore = anySkip || ctx->params.skipMode == 1;
    if (probedBefore) {
        const int32_t probe = VL264E_ProbeSkipMbP(ctx);
        if (probe == 1 && (allSkip || ctx->params.skipMode == 1)) {
            SetSkip(ctx);
            return 1;
        }
        in->skipProbe = probe;
    }

    in->refCount = fr.refCount < kMaxSearchRefs ? fr.refCount : kMaxSearchRefs;
    const int32_t refs = in->refCount;
    const int32_t lambda = mb->lambda;
    int32_t best = INT32_MAX;
    int32_t bestRef = 0;
    int16_t bestMv[2] = {0, 0};
    int16_t bestMvp[2] = {0, 0};
    int32_t bestMvCost = 0;
    int16_t list[kMaxCandidates][2];
    for (int32_t r = 0; r < refs; r++) {
        // The index cost is added outside the search, so b->bestCost itself never includes it
        // within this loop.
        const int32_t cr = lambda * VL264E_RefCostBits(fr.activeRefs, r);
        if (r == 0) {
            b->mvp[0] = mvp0[0];
            b->mvp[1] = mvp0[1];
        } else {
            VL264E_Get16x16MVP(c, r, b->mvp);
        }
        b->bestCost = INT32_MAX;
        VL264E_PointBlockAtRef(ctx, b, r);
        SetCostPointers(ctx, b);
        b->bound = refs >= 2 ? INT32_MAX : -1;
        const int32_t n = GetCandidateMvs(ctx, b->mvp, r, list);
        VL264E_MeSearch(ctx, b, n, list);
        const int32_t cost = b->bestCost + cr;
        // The strict comparison keeps the lower reference on a tie.
        if (cost < best) {
            best = cost;
            bestRef = r;
            bestMv[0] = b->mv[0];
            bestMv[1] = b->mv[1];
            bestMvp[0] = b->mvp[0];
            bestMvp[1] = b->mvp[1];
            bestMvCost = b->mvCost;
        }
        // Stored for every searched reference, whichever wins, as later macroblocks read these
        // entries as candidates for the same reference.
        int16_t *slot = in->rowMvCur[mb->x + r * in->rowSpan];
        slot[0] = b->mv[0];
        slot[1] = b->mv[1];
    }
    // The loop leaves the record set up for the last reference searched, so the winner's planes,
    // prediction and costs are restored together. A stale mvp would give wrong vector costs in the
    // refinement and a wrong difference in VL264E_PMBSaveCache.
    VL264E_PointBlockAtRef(ctx, b, bestRef);
    b->mvp[0] = bestMvp[0];
    b->mvp[1] = bestMvp[1];
    SetCostPointers(ctx, b);
    b->mv[0] = bestMv[0];
    b->mv[1] = bestMv[1];
    b->bestCost = best;
    b->mvCost = bestMvCost;
    c->ref[4] = static_cast<int8_t>(bestRef);
    const int32_t interCost = best;

    // Skip is decided before intra, and probed here when no neighbour was
    // skipped: where the search lands at the skip vector and the probe finds
    // no residual worth coding, skip costs next to no bits. Asked after
    // intra, a flat area that does not move (a still screen, black bars)
    // went to intra 16x16 in every P frame, since the one bit of its
    // vertical mode undercuts the two bits of a zero vector difference, and
    // without a skipped neighbour the probe never ran: no skip could start
    // there.
    const int dx = b->mv[0] - in->skipMv[0];
    const int dy = b->mv[1] - in->skipMv[1];
    // Differences are in quarter pels, so up to 3 means less than one pixel. A full-pel result of
    // 8 still matches a skip component of 5, while 12 does not.
    if (dx >= -3 && dx <= 3 && dy >= -3 && dy <= 3) {
        if (!probedBefore) {
            in->skipProbe = VL264E_ProbeSkipMbP(ctx);
            // The probe points the block at reference 0.
            VL264E_PointBlockAtRef(ctx, b, bestRef);
        }
        if (in->skipProbe == 1) {
            SetSkip(ctx);
            VL264E_CopySkipRecData(ctx);
            return 1;
        }
    }

    VL264E_MBUpdateInfo_UpLeftEdge(ctx);
    const int32_t intraCost = VL264E_FastILumaAnalyse(ctx, interCost);
    // A tie stays inter, and chroma modes are analysed only once intra has won.
    if (intraCost < interCost) {
        VL264E_FastIChromaAnalyse(ctx);
        return 0;
    }
    mb->type = kMbPInter;
    in->partition = kPart16x16;
    in->partCost[0] = interCost;
    // Cheap matches keep their full-pel vector. With fmeThresh 32 and qp 30 the threshold is 1280:
    // a cost of 1200 is left alone and 1500 is refined. The product is widened to 64 bits before
    // multiplying.
    const int64_t threshold = static_cast<int64_t>(ctx->params.fmeThresh) * (mb->qp + 10);
    if (!(interCost < threshold)) {
        // The refinement compares costs without the reference index, so the share added in the
        // loop is taken out first.
        b->bestCost -= lambda * VL264E_RefCostBits(fr.activeRefs, bestRef);
        VL264E_SubPelRefine(ctx, b);
    }
    if (ctx->params.dct8x8 == 1) {
        // The prediction has to follow the refinement, because the transform choice below measures
        // the residual at the final vector.
        VL264E_MbMcP(ctx);
        const uint8_t *fdec = mb->buf->fdec + kFdecLuma;
        const uint32_t sa8d = k.sa8d[0](mb->buf->fenc, kFencStride, fdec, kFdecStride);
        const uint32_t satd = k.satd[0](mb->buf->fenc, kFencStride, fdec, kFdecStride);
        // The 8x8 transform is chosen only where its transformed difference is strictly smaller; a
        // tie keeps 4x4.
        mb->transform8x8 = sa8d < satd ? 1 : 0;
    }
    return 1;
}

// Run after the decision is final, since the neighbours' vector prediction and skip rules read
// what it stores.
void VL264E_PMBSaveCache(EncoderContext *ctx, int32_t isInter)
{
    MbState *mb = &ctx->mb;
    MbCache *c = &mb->buf->cache;
    const InterState *in = &ctx->inter;
    const InterBlock *b = &in->blocks[0];
    static constexpr int kPositions[4] = {5, 6, 9, 10};
    if (isInter == 0) {
        // -1 marks an available neighbour without a reference, unlike -2 for a missing one; its
        // zeroed vectors still enter the median.
        c->ref[4] = -1;
        for (int p : kPositions) {
            c->mv[p][0] = 0;
            c->mv[p][1] = 0;
            c->mvd[p][0] = 0;
            c->mvd[p][1] = 0;
        }
        VL264E_IMBSaveCache(ctx);
        return;
    }
    for (int i = 0; i < 16; i++) {
        // Mode 2 is DC in H.264, which an inter macroblock counts as when a neighbour predicts its
        // intra mode.
        c->intraMode[LUMA_SCAN[i]] = 2;
    }
    const bool skip = mb->type == kMbPSkip;
    // One reference is kept for the whole macroblock, taken from record 0 even when it is
    // partitioned.
    c->ref[4] = static_cast<int8_t>(skip ? 0 : b->ref);
    // The record of each 8x8 position: the 16x16 one, or that of the
    // partition covering it (16x8: records 1, 2; 8x16: 3, 4; 8x8: 5..8).
    int record[4] = {0, 0, 0, 0};
    if (!skip && (mb->type == kMbP8x8 || in->partition == kPart8x8)) {
        record[0] = 5;
        record[1] = 6;
        record[2] = 7;
        record[3] = 8;
    } else if (!skip && in->partition == kPart16x8) {
        record[0] = record[1] = 1;
        record[2] = record[3] = 2;
    } else if (!skip && in->partition == kPart8x16) {
        record[0] = record[2] = 3;
        record[1] = record[3] = 4;
    }
    for (int i = 0; i < 4; i++) {
        const int p = kPositions[i];
        const InterBlock *r = &in->blocks[record[i]];
        c->mv[p][0] = skip ? in->skipMv[0] : r->mv[0];
        c->mv[p][1] = skip ? in->skipMv[1] : r->mv[1];
        // The difference as coded: a vector of 9 with a prediction of 12 stores -3. Skip codes no
        // difference, so zero is stored.
        c->mvd[p][0] = static_cast<int16_t>(skip ? 0 : r->mv[0] - r->mvp[0]);
        c->mvd[p][1] = static_cast<int16_t>(skip ? 0 : r->mv[1] - r->mvp[1]);
    }
}

}  // namespace dodada::h264
