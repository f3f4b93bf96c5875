// Intra analysis (see intra_analysis.h).
#include "h264/encoder/intra_analysis.h"

#include <climits>
#include <cstring>

#include "h264/common/cavlc_tables.h"
#include "h264/encoder/cavlc_writer.h"
#include "h264/encoder/mb_encode.h"
#include "h264/encoder/mb_loop.h"
#include "h264/encoder/p_analysis.h"
#include "support/securec.h"

namespace dodada::h264 {

namespace {

// Modes of the predictor slots.
constexpr int kI16V = 0;
// These numbers index the prediction kernels. V, H and DC also match the order of the scores from
// the three-mode kernels, so a score index can be used as a mode.
constexpr int kI16H = 1;
constexpr int kI16DC = 2;
constexpr int kI16P = 3;
// The DC variants for missing edges exist only as kernel numbers; the mode tables turn them into
// the mode that is coded.
constexpr int kI16DCLeft = 4;
constexpr int kI16DCTop = 5;
constexpr int kI16DC128 = 6;
constexpr int kI4V = 0;
constexpr int kI4H = 1;
constexpr int kI4DC = 2;
constexpr int kI4DDL = 3;
constexpr int kI4DDR = 4;
constexpr int kI4VR = 5;
constexpr int kI4HD = 6;
constexpr int kI4VL = 7;
constexpr int kI4HU = 8;
constexpr int kI4DCLeft = 9;
constexpr int kI4DCTop = 10;
constexpr int kI4DC128 = 11;
// Chroma has its own order, DC, H, V, so its scores cannot be read with the luma constants.
constexpr int kCDC = 0;
constexpr int kCH = 1;
constexpr int kCV = 2;
constexpr int kCP = 3;
constexpr int kCDCLeft = 4;
constexpr int kCDCTop = 5;
constexpr int kCDC128 = 6;

// One row per quality level. VL264E_InitAnalysis copies a row and then overrides some fields from
// the settings, so a change here may not reach the encoder.
const AnalysisPreset kPresets[3] = {
    {16, 1, 1, 0, 1, 1, 0, 1, 128},
    {16, 1, 1, 0, 1, 1, 1, 1, 128},
    {16, 1, 1, 0, 1, 1, 1, 1, 128},
};

struct ModeList {
    int count;
    int modes[4];
};

// Mode lists by availability: none, left only, top only.
ModeList ListByAvailability(uint8_t avail, const ModeList &none, const ModeList &left, const ModeList &top)
{
    // Left wins when both are present, but callers come here only when at least one of the two
    // edges is missing.
    const bool l = (avail & kNbLeft) != 0;
    const bool t = (avail & kNbTop) != 0;
    if (l) {
        return left;
    }
    return t ? top : none;
}

// Blocks are numbered in coding order and the map turns that into raster order: raster 6 is row 1,
// column 2, so 4 * kFdecStride + 8 from the luma origin.
uint8_t *FdecBlock(MbBuffers *buf, int block)
{
    const int raster = BLK4x4_IDX_MAP[block];
    return buf->fdec + kFdecLuma + (raster >> 2) * 4 * kFdecStride + (raster & 3) * 4;
}

const uint8_t *FencBlock(const MbBuffers *buf, int block)
{
    const int raster = BLK4x4_IDX_MAP[block];
    return buf->fenc + (raster >> 2) * 4 * kFencStride + (raster & 3) * 4;
}

// Best mode of one 4x4 block; returns its cost.
int32_t Analyse4x4Block(EncoderContext *ctx, int block, int *bestMode)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const int32_t lambda = mb->lambda;
    const uint8_t avail = mb->avail4x4[block];
    // The expected mode is read from the neighbours' cached modes, so each earlier block's mode
    // must be in the cache before this runs.
    const int pred = VL264E_GetPredPredModeI4x4(buf->cache.intraMode, block);
    uint8_t *fdec = FdecBlock(buf, block);
    const uint8_t *fenc = FencBlock(buf, block);
    const bool left = (avail & kNbLeft) != 0;
    const bool top = (avail & kNbTop) != 0;
    // Without above-right samples the last sample above the block is repeated four times, written
    // straight into fdec where the diagonal predictors read it.
    if (top && (avail & kNbTopRight) == 0) {
        const uint8_t last = fdec[3 - kFdecStride];
        for (int i = 4; i < 8; i++) {
            fdec[i - kFdecStride] = last;
        }
    }
    // Predicts into fdec and measures the SAD. The mode the decoder would guess needs 1 bit
    // instead of 4, hence the discount of 3 * lambda: at lambda 4 and SAD 100 it scores 88 and any
    // other mode 100. The caller adds the 3 * lambda back for every block.
    auto costOf = [&](int mode) {
        k.predict_4x4[mode](fdec);
        int32_t c = static_cast<int32_t>(k.sad[6](fenc, kFencStride, fdec, kFdecStride));
        if (I4x4_PRED_MODE_TABLE[mode] == pred) {
            c -= 3 * lambda;
        }
        return c;
    };
    int best;
    int32_t bestCost;
    if (left && top) {
        int32_t s[3];
        k.intra_cmp_x3[3](fenc, fdec, s);
        // The plain SADs are kept aside because the choice of direction below must not be swayed
        // by the discount.
        const int32_t sadV = s[0];
        const int32_t sadH = s[1];
        int32_t c[3] = {s[0], s[1], s[2]};
        for (int m = 0; m < 3; m++) {
            if (m == pred) {
                c[m] -= 3 * lambda;
            }
        }
        // Starts from DC and replaces it only on a strictly lower cost, so ties go to DC, then to
        // H.
        best = kI4DC;
        bestCost = c[kI4DC];
        if (c[kI4H] < bestCost) {
            best = kI4H;
            bestCost = c[kI4H];
        }
        if (c[kI4V] < bestCost) {
            best = kI4V;
            bestCost = c[kI4V];
        }
        // A cost of zero or less means a perfect match or one within the discount, so the
        // directional modes are not tried.
        if (bestCost >= 1) {
            static const ModeList kNoTopLeftH = {1, {kI4HU}};
            static const ModeList kNoTopLeftV = {2, {kI4DDL, kI4VL}};
            static const ModeList kTopLeftH = {3, {kI4DDR, kI4HD, kI4HU}};
            static const ModeList kTopLeftV = {4, {kI4DDL, kI4DDR, kI4VR, kI4VL}};
            // If vertical fits better than horizontal, the modes leaning that way are tried, and
            // the other way round. DDR, VR and HD also read the corner sample, so they appear only
            // in the lists for an available top-left.
            const bool vBetter = sadV < sadH;
            const ModeList &extra = (avail & kNbTopLeft) != 0 ? (vBetter ? kTopLeftV : kTopLeftH)
                                                               : (vBetter ? kNoTopLeftV : kNoTopLeftH);
            for (int i = 0; i < extra.count && bestCost >= 1; i++) {
                const int32_t c2 = costOf(extra.modes[i]);
                if (c2 < bestCost) {
                    bestCost = c2;
                    best = extra.modes[i];
                }
            }
        }
    } else {
        static const ModeList kNone = {1, {kI4DC128}};
        static const ModeList kLeft = {3, {kI4DCLeft, kI4H, kI4HU}};
        static const ModeList kTop = {4, {kI4DCTop, kI4V, kI4DDL, kI4VL}};
        const ModeList list = ListByAvailability(avail, kNone, kLeft, kTop);
        // The first entry is the DC variant that the available edges allow, so there is always a
        // valid result.
        best = list.modes[0];
        bestCost = costOf(best);
        for (int i = 1; i < list.count; i++) {
            const int32_t c2 = costOf(list.modes[i]);
            if (c2 < bestCost) {
                bestCost = c2;
                best = list.modes[i];
            }
        }
    }
    *bestMode = best;
    // The cost may be negative, down to -3 * lambda. fdec holds the last mode tried, not
    // necessarily the best, so the caller has to predict again.
    return bestCost;
}

// The candidate's reconstructed luma, a row at a time.
void SaveRecon(const MbBuffers *buf, IntraBackup *b)
{
    for (int y = 0; y < 16; y++) {
        std::memcpy(b->recon + 16 * y, buf->fdec + kFdecLuma + y * kFdecStride, 16);
    }
}

// Keeps everything needed to use this candidate later without coding it again, since the next
// candidate writes to the same fdec, level store and cache. The last block has been decided but
// not coded at this point.
void SaveBackup4x4(MbState *mb, const int modes[16])
{
    MbBuffers *buf = mb->buf;
    IntraBackup &b = buf->backup4x4;
    SaveRecon(buf, &b);
    (void)memcpy_s(b.levels, sizeof(b.levels), buf->store.luma4x4, sizeof(buf->store.luma4x4));
    for (int i = 0; i < 16; i++) {
        b.nonZero[i] = buf->cache.nonZero[SCAN[i]];
        b.modes[i] = static_cast<int8_t>(modes[i]);
    }
    b.lumaCbp = mb->lumaCbp;
}

uint8_t *FdecBlock8x8(MbBuffers *buf, int block)
{
    return buf->fdec + kFdecLuma + (block >> 1) * 8 * kFdecStride + (block & 1) * 8;
}

const uint8_t *FencBlock8x8(const MbBuffers *buf, int block)
{
    return buf->fenc + (block >> 1) * 8 * kFencStride + (block & 1) * 8;
}

// The parts of the filtered edge an 8x8 block can use: the left column
// (with the top-left sample) when the left is available, the row above and
// the above-right samples (substituted when missing) when the top is.
int EdgeFilters(uint8_t avail)
{
    int filters = 0;
    if ((avail & kNbLeft) != 0) {
        filters |= kFilterLeft;
    }
    if ((avail & kNbTop) != 0) {
        filters |= kFilterTop | kFilterTopRight;
    }
    return filters;
}

// Best mode of one 8x8 block; builds the block's filtered edge into edge
// (left for the prediction that follows) and returns the block's cost. A
// mode list walk stops once the lowest cost is negative.
int32_t Analyse8x8Block(EncoderContext *ctx, int block, uint8_t edge[33], int *bestMode)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const int32_t lambda = mb->lambda;
    const uint8_t avail = mb->avail8x8[block];
    // The index of the quadrant's first 4x4 block. It works because VL264E_SetI8x8ModeCache fills
    // all four cells of each finished quadrant.
    const int pred = VL264E_GetPredPredModeI4x4(buf->cache.intraMode, 4 * block);
    uint8_t *fdec = FdecBlock8x8(buf, block);
    const uint8_t *fenc = FencBlock8x8(buf, block);
    // The edge is filtered once, and all modes of this block, the three-mode kernel included,
    // predict from the same result.
    k.predict_8x8_filter(fdec, edge, avail, EdgeFilters(avail));
    auto costOf = [&](int mode) {
        k.predict_8x8[mode](fdec, edge);
        int32_t c = static_cast<int32_t>(k.sad[3](fenc, kFencStride, fdec, kFdecStride));
        if (I4x4_PRED_MODE_TABLE[mode] == pred) {
            c -= 3 * lambda;
        }
        return c;
    };
    int best;
    int32_t bestCost;
    if ((avail & kNbLeft) != 0 && (avail & kNbTop) != 0) {
        int32_t s[3];
        k.intra_cmp_x3[1](fenc, edge, s);
        const int32_t sadV = s[0];
        const int32_t sadH = s[1];
        int32_t c[3] = {s[0], s[1], s[2]};
        // Modes 0 to 2 are the three scored here, so pred can index the array directly; a
        // directional pred gets its discount in costOf.
        if (pred < 3) {
            c[pred] -= 3 * lambda;
        }
        best = kI4DC;
        bestCost = c[kI4DC];
        if (c[kI4H] < bestCost) {
            best = kI4H;
            bestCost = c[kI4H];
        }
        if (c[kI4V] < bestCost) {
            best = kI4V;
            bestCost = c[kI4V];
        }
        static const ModeList kNoTopLeftH = {1, {kI4HU}};
        static const ModeList kNoTopLeftV = {2, {kI4DDL, kI4VL}};
        static const ModeList kTopLeftH = {3, {kI4DDR, kI4HD, kI4HU}};
        static const ModeList kTopLeftV = {4, {kI4DDL, kI4DDR, kI4VR, kI4VL}};
        const bool vBetter = sadV < sadH;
        const ModeList &extra = (avail & kNbTopLeft) != 0 ? (vBetter ? kTopLeftV : kTopLeftH)
                                                           : (vBetter ? kNoTopLeftV : kNoTopLeftH);
        for (int i = 0; i < extra.count && bestCost >= 0; i++) {
            const int32_t c2 = costOf(extra.modes[i]);
            if (c2 < bestCost) {
                bestCost = c2;
                best = extra.modes[i];
            }
        }
    } else {
        static const ModeList kNone = {1, {kI4DC128}};
        static const ModeList kLeft = {3, {kI4DCLeft, kI4H, kI4HU}};
        static const ModeList kTop = {4, {kI4DCTop, kI4V, kI4DDL, kI4VL}};
        const ModeList list = ListByAvailability(avail, kNone, kLeft, kTop);
        best = list.modes[0];
        bestCost = costOf(best);
        for (int i = 1; i < list.count && bestCost >= 0; i++) {
            const int32_t c2 = costOf(list.modes[i]);
            if (c2 < bestCost) {
                bestCost = c2;
                best = list.modes[i];
            }
        }
    }
    *bestMode = best;
    return bestCost;
}

// Called only when 8x8 beats 16x16. The modes are needed again by VL264E_IMBSaveCache if the 4x4
// trial overwrites the cache.
void SaveBackup8x8(MbState *mb, const int modes[4])
{
    MbBuffers *buf = mb->buf;
    IntraBackup &b = buf->backup8x8;
    SaveRecon(buf, &b);
    (void)memcpy_s(b.levels, sizeof(b.levels), buf->store.luma8x8, sizeof(buf->store.luma8x8));
    for (int i = 0; i < 16; i++) {
        b.nonZero[i] = buf->cache.nonZero[SCAN[i]];
    }
    for (int i = 0; i < 4; i++) {
        b.modes[i] = static_cast<int8_t>(modes[i]);
    }
    b.lumaCbp = mb->lumaCbp;
}

// The intra 8x8 candidate under bound b8: blocks 0..2 are reconstructed as
// they are decided so that the next blocks predict from them; block 3 is
// left to the macroblock encoder. INT32_MAX when abandoned.
int32_t Analyse8x8(EncoderContext *ctx, int32_t b8, int modes[4])
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const int32_t lambda = mb->lambda;
    mb->lumaCbp = 0;
    // Summed in 64 bits and clamped at the end. At lambda 4 the total starts at 16 and each block
    // adds its cost plus 12.
    int64_t total = 4LL * lambda;
    for (int i = 0; i < 4; i++) {
        uint8_t edge[33];
        total += Analyse8x8Block(ctx, i, edge, &modes[i]) + 3LL * lambda;
        // Must come before the next block is analysed, as that block derives its expected mode
        // from this entry.
        VL264E_SetI8x8ModeCache(&buf->cache, i, modes[i]);
        // No bound test follows the last block, so a finished candidate can cost more than b8; the
        // caller compares it with the 16x16 cost.
        if (i == 3) {
            break;
        }
        if (total > b8) {
            return INT32_MAX;
        }
        // Predicted again because the search left its last trial in fdec. The edge is still valid,
        // being built from neighbours outside the block.
        k.predict_8x8[modes[i]](FdecBlock8x8(buf, i), edge);
        VL264E_EncodeI8x8(ctx, i, mb->qp);
    }
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

// Whether the intra 8x8 candidate is tried in the current slice: in I
// slices with the 8x8 transform, in P slices (quality levels 1 and 2) only
// where intra is likely to pay: a frame without motion, a mostly intra
// frame, or one predicted from a long-term reference.
bool Intra8x8Enabled(const EncoderContext *ctx)
{
    if (ctx->frame.sliceType != 0) {
        return ctx->analysis.intra8x8I != 0;
    }
    const FrameState &f = ctx->frame;
    return ctx->analysis.intra8x8P != 0 && (f.preaMotion == 0 || f.preaHighIntra != 0 || f.preaLongTermRef != 0);
}

// Intra 4x4 in P slices: at quality levels 1 and 2 when the frame holds
// still, is mostly intra, is screen content under the desktop rate control
// or is predicted from a long-term reference; at level 0 only in a mostly
// intra frame.
bool Intra4x4Enabled(const EncoderContext *ctx)
{
    if (ctx->frame.sliceType != 0) {
        return ctx->analysis.intra4x4I != 0;
    }
    const FrameState &f = ctx->frame;
    if (ctx->analysis.intra4x4P == 0) {
        return f.preaHighIntra != 0;
    }
    const bool desktop = ctx->params.rcType == 1 && ctx->params.desktopShare == 1;
    return f.preaMotion == 0 || f.preaHighIntra != 0 || desktop || f.preaLongTermRef != 0;
}

// A P-slice macroblock the intra refresh forces to intra: its address
// modulo the refresh period is the frame's refresh counter.
bool ForcedIntra(const EncoderContext *ctx)
{
    // A period of 0 turns the refresh off and also keeps the modulo from dividing by zero. With
    // period 30 and counter 4, macroblocks 4, 34, 64 and so on are forced.
    const int32_t period = ctx->params.mir;
    return period > 0 && ctx->mb.address % period == ctx->params.mirCounter;
}

int32_t Analyse16x16(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const int32_t lambda = mb->lambda;
    uint8_t *fdec = buf->fdec + kFdecLuma;
    const uint8_t avail = mb->intraAvail;
    // Here the mode is charged by its real code length, since a 16x16 mode is coded without a
    // guess from the neighbours.
    auto costOf = [&](int mode) {
        k.predict_16x16[mode](fdec);
        return static_cast<int32_t>(k.sad[0](buf->fenc, kFencStride, fdec, kFdecStride)) +
               lambda * UeBits(I16x16_PRED_MODE_TABLE[mode]);
    };
    int best;
    int32_t bestCost;
    if ((avail & kNbLeft) != 0 && (avail & kNbTop) != 0) {
        int32_t s[3];
        k.intra_cmp_x3[0](buf->fenc, fdec, s);
        // The factors 1, 3 and 3 are UeBits(0), UeBits(1) and UeBits(2), which keeps these costs
        // comparable with costOf. At lambda 4, SADs of 500, 495 and 490 become 504, 507 and 502,
        // so DC wins.
        const int32_t c[3] = {s[0] + lambda, s[1] + 3 * lambda, s[2] + 3 * lambda};
        best = kI16V;
        bestCost = c[0];
        for (int m = 1; m < 3; m++) {
            if (c[m] < bestCost) {
                best = m;
                bestCost = c[m];
            }
        }
        // The plane predictor also reads the corner sample, so two edges alone are not enough.
        if ((avail & kNbTopLeft) != 0) {
            const int32_t cp = costOf(kI16P);
            if (cp < bestCost) {
                best = kI16P;
                bestCost = cp;
            }
        }
    } else {
        static const ModeList kNone = {1, {kI16DC128}};
        static const ModeList kLeft = {2, {kI16DCLeft, kI16H}};
        static const ModeList kTop = {2, {kI16DCTop, kI16V}};
        const ModeList list = ListByAvailability(avail, kNone, kLeft, kTop);
        best = list.modes[0];
        bestCost = costOf(best);
        for (int i = 1; i < list.count; i++) {
            const int32_t c2 = costOf(list.modes[i]);
            if (c2 < bestCost) {
                best = list.modes[i];
                bestCost = c2;
            }
        }
    }
    (void)kI16H;
    (void)kI16DC;
    // Stored as the kernel number, DC variants included, not as the coded mode.
    mb->i16Mode = best;
    return bestCost;
}

// The intra 4x4 candidate under bound b4; INT32_MAX when abandoned.
int32_t Analyse4x4(EncoderContext *ctx, int32_t b4)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const int32_t lambda = mb->lambda;
    int modes[16] = {};
    mb->lumaCbp = 0;
    // Block 0 carries 43 * lambda and each of the other 15 carries 3, so a complete candidate pays
    // 88 * lambda on top of its block costs, 352 at lambda 4.
    int64_t total = static_cast<int64_t>(Analyse4x4Block(ctx, 0, &modes[0])) + 43LL * lambda;
    if (b4 < total) {
        return INT32_MAX;
    }
    int analysed = 0;
    // Each turn codes block j and then analyses block j + 1, because the next block predicts from
    // this one's reconstruction and derives its expected mode from this one's cache entry.
    for (int j = 0; j < 15; j++) {
        buf->cache.intraMode[LUMA_SCAN[j]] = static_cast<int8_t>(modes[j]);
        k.predict_4x4[modes[j]](FdecBlock(buf, j));
        VL264E_EncodeI4x4(ctx, j, mb->qp);
        total += Analyse4x4Block(ctx, j + 1, &modes[j + 1]) + 3LL * lambda;
        analysed = j + 1;
        if (total > b4) {
            break;
        }
    }
    // A stop before the last block abandons the candidate, leaving its modes partly in the cache.
    // Passing the bound on block 15 itself still leaves analysed at 15, so the candidate is kept
    // and its cost may exceed b4.
    if (analysed != 15) {
        return INT32_MAX;
    }
    // Block 15 has its mode cached but is not coded here.
    buf->cache.intraMode[LUMA_SCAN[15]] = static_cast<int8_t>(modes[15]);
    SaveBackup4x4(mb, modes);
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

}  // namespace

// Length of an unsigned Exp-Golomb code: one bit, plus two for each halving of v + 1 down to 1.
// Values 0, 1, 2 and 3 take 1, 3, 3 and 5 bits.
int32_t UeBits(uint32_t v)
{
    int32_t bits = 1;
    uint32_t x = v + 1;
    while (x > 1) {
        x >>= 1;
        bits += 2;
    }
    return bits;
}

void VL264E_InitAnalysis(EncoderContext *ctx)
{
    AnalysisPreset *preset = &ctx->analysis;
    // Levels of 3 and above use row 0, which also keeps the index inside the table.
    const uint32_t level = ctx->params.quality < 3 ? ctx->params.quality : 0;
    *preset = kPresets[level];
    // Overrides the row just copied, so it has to come after the copy.
    if (ctx->params.rcType == 1 && ctx->params.desktopShare == 1) {
        preset->halfPelIterations = 0;
        preset->quarterPelIterations = 0;
    }
    preset->intra8x8I = static_cast<int32_t>(ctx->params.dct8x8);
    if (level != 0) {
        preset->intra8x8P = static_cast<int32_t>(ctx->params.dct8x8);
    } else {
        preset->intra8x8P = 0;
    }
    KernelTable &k = ctx->arch.kernels;
    // Binds the comparison kernels to SAD. The intra analysis sets three-mode scores against
    // single SADs from costOf, so both must use the same measure. The SAD entries must already be
    // filled in.
    for (int i = 0; i < 7; i++) {
        k.cmp_x3[i] = k.sad_x3[i];
        k.cmp_x4[i] = k.sad_x4[i];
    }
    for (int i = 0; i < 4; i++) {
        k.intra_cmp_x3[i] = k.intra_sad_x3[i];
    }
    ctx->analyseMb = VL264E_AnalyseMB;
    VL264E_InitInterBlock(ctx);
}

void VL264E_AnalyseMB(EncoderContext *ctx)
{
    if (ctx->frame.sliceType != 0) {
        VL264E_AnalyseIMB(ctx);
        return;
    }
    if (ForcedIntra(ctx) || ctx->frame.preaHighIntra != 0) {
        // Intra-only analysis; the motion cache of an intra macroblock is
        // cleared as for one the P decision made intra.
        VL264E_AnalyseIMB(ctx);
        VL264E_PMBSaveCache(ctx, 0);
        return;
    }
    MbState *mb = &ctx->mb;
    mb->lambda = QP_LAMBDA_TABLE[mb->qp];
    mb->transform8x8 = 0;
    // Reset because the P analysis may settle without trying these candidates, and the previous
    // macroblock's costs would remain.
    mb->cost8 = INT32_MAX;
    mb->cost4 = INT32_MAX;
    // A result of 1 means inter was chosen; any other result leaves the macroblock intra.
    if (VL264E_AnalysePMB(ctx) == 1) {
        VL264E_PMBSaveCache(ctx, 1);
        return;
    }
    VL264E_PMBSaveCache(ctx, 0);
    // Counted here only for the P decision: the forced path above is already counted in
    // VL264E_AnalyseIMB.
    mb->intraCount++;
}

// Tries 16x16, 8x8 and 4x4 in that order, each limited by the lower of the caller's bound and the
// best cost so far. The winner is left in mb->type and its cost returned.
int32_t VL264E_FastILumaAnalyse(EncoderContext *ctx, int32_t bound)
{
    MbState *mb = &ctx->mb;
    const int32_t c16 = Analyse16x16(ctx);
    mb->cost16 = c16;
    mb->cost8 = INT32_MAX;
    mb->type = kMbI16x16;
    // Gives up when 16x16 costs more than twice the bound: with bound 1000, a cost of 2001 stops
    // here and 2000 goes on. The 64-bit product holds for any bound, INT32_MAX included.
    if (2LL * bound < c16) {
        return INT32_MAX;
    }
    int32_t c8 = INT32_MAX;
    if (Intra8x8Enabled(ctx)) {
        int modes[4] = {};
        c8 = Analyse8x8(ctx, bound < c16 ? bound : c16, modes);
        mb->cost8 = c8;
        // The backup is written only for a win, so backup8x8 is meaningful only after mb->type has
        // been set to kMbI8x8 for this macroblock.
        if (c8 < c16) {
            mb->type = kMbI8x8;
            SaveBackup8x8(mb, modes);
        }
    }
    const int32_t cb = c8 < c16 ? c8 : c16;
    // The 4x4 search runs only while the best cost is within 1.25 times the bound: 1000 allows up
    // to 1250. The product is unsigned, so the bound of 2^30 - 1 from VL264E_AnalyseIMB wraps to
    // 1073741819 and gives 268435454, still far above a 16x16 SAD, which cannot exceed 65280.
    const uint32_t fiveB = (5U * static_cast<uint32_t>(bound)) >> 2;
    if (fiveB < static_cast<uint32_t>(cb)) {
        return cb;
    }
    if (!Intra4x4Enabled(ctx)) {
        return cb;
    }
    const int32_t b4 = bound < cb ? bound : cb;
    const int32_t c4 = Analyse4x4(ctx, b4);
    mb->cost4 = c4;
    // On equal cost 4x4 replaces 8x8 (fewer bits for flat residuals), not 16x16.
    if (c4 < cb || (c4 == cb && mb->type == kMbI8x8)) {
        mb->type = kMbI4x4;
        return c4;
    }
    return cb;
}

// Both chroma planes share one mode, so each cost is the sum of the two SADs plus the mode bits.
// mb->lambda must already be set by the caller.
int32_t VL264E_FastIChromaAnalyse(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const uint8_t avail = mb->intraAvail;
    ModeList list;
    if ((avail & kNbLeft) != 0 && (avail & kNbTop) != 0) {
        // V has to stay first in both lists: the test for the three-at-once path below recognises
        // them by it.
        list = (avail & kNbTopLeft) != 0 ? ModeList{4, {kCV, kCH, kCDC, kCP}} : ModeList{3, {kCV, kCH, kCDC}};
    } else {
        list = ListByAvailability(avail, ModeList{1, {kCDC128}}, ModeList{2, {kCDCLeft, kCH}},
                                  ModeList{2, {kCDCTop, kCV}});
    }
    int32_t bestCost = INT32_MAX;
    // Modes that are not tried keep INT32_MAX, so no cost of the previous macroblock can be
    // mistaken for one of this one.
    for (int i = 0; i < 7; i++) {
        mb->chromaModeCosts[i] = INT32_MAX;
    }
    // With both edges, the V, H and DC SADs of each plane come from one
    // predict-and-cost call (scores by mode number: DC, H, V); the others
    // are predicted and measured one by one. The predictions left in fdec
    // are not read: the chosen mode is predicted again when coded.
    int32_t sadCb[3];
    int32_t sadCr[3];
    const bool threeAtOnce = list.count >= 3 && list.modes[0] == kCV;
    if (threeAtOnce) {
        static_assert(kCDC == 0 && kCH == 1 && kCV == 2, "scores by mode number");
        k.intra_sad_x3[2](buf->fenc + kFencCb, buf->fdec + kFdecCb, sadCb);
        k.intra_sad_x3[2](buf->fenc + kFencCr, buf->fdec + kFdecCr, sadCr);
    }
    for (int i = 0; i < list.count; i++) {
        const int m = list.modes[i];
        int32_t sad;
        // DC, H and V are numbered 0 to 2 and were scored above; only the plane mode, 3, still
        // needs its own prediction here.
        if (threeAtOnce && m <= kCV) {
            sad = sadCb[m] + sadCr[m];
        } else {
            k.predict_chroma[m](buf->fdec + kFdecCb);
            k.predict_chroma[m](buf->fdec + kFdecCr);
            sad = static_cast<int32_t>(k.sad[3](buf->fenc + kFencCb, kFencStride, buf->fdec + kFdecCb, kFdecStride) +
                                       k.sad[3](buf->fenc + kFencCr, kFencStride, buf->fdec + kFdecCr, kFdecStride));
        }
        const int32_t c = sad + mb->lambda * UeBits(CHROMA_PRED_MODE_TABLE[m]);
        mb->chromaModeCosts[m] = c;
        // Strictly lower, so on equal cost the earlier list entry stays: V before H before DC.
        if (c < bestCost) {
            bestCost = c;
            mb->chromaMode = m;
        }
    }
    mb->chromaCost = bestCost;
    return bestCost;
}

// A quadrant covers four consecutive blocks in coding order, so block 2 fills entries 8 to 11. All
// four are needed because neighbours look up modes per 4x4 block.
void VL264E_SetI8x8ModeCache(MbCache *cache, int block, int mode)
{
    for (int j = 0; j < 4; j++) {
        cache->intraMode[LUMA_SCAN[4 * block + j]] = static_cast<int8_t>(mode);
    }
}

// Makes the mode cache agree with the final type, since later blocks derive their expected modes
// from it. A 4x4 winner has already left its modes there.
void VL264E_IMBSaveCache(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    MbCache *cache = &mb->buf->cache;
    if (mb->type == kMbI8x8) {
        // The 4x4 decision that ran after the 8x8 one overwrote the cache.
        for (int i = 0; i < 4; i++) {
            VL264E_SetI8x8ModeCache(cache, i, mb->buf->backup8x8.modes[i]);
        }
    } else if (mb->type != kMbI4x4) {
        // A 16x16 macroblock counts as DC, mode 2, for its neighbours. This also wipes out modes
        // left by an 8x8 or 4x4 trial that lost.
        for (int i = 0; i < 16; i++) {
            cache->intraMode[LUMA_SCAN[i]] = 2;
        }
    }
}

void VL264E_AnalyseIMB(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    mb->lambda = QP_LAMBDA_TABLE[mb->qp];
    mb->transform8x8 = 0;
    mb->cost8 = INT32_MAX;
    mb->cost4 = INT32_MAX;
    VL264E_MBUpdateInfo_UpLeftEdge(ctx);
    // With no inter cost to compete with, the bound is set so high that neither early exit
    // triggers; twice the value is 2147483646.
    VL264E_FastILumaAnalyse(ctx, (1 << 30) - 1);
    VL264E_FastIChromaAnalyse(ctx);
    // Must follow the luma decision, as it reads mb->type and the 8x8 backup.
    VL264E_IMBSaveCache(ctx);
    mb->intraCount++;
}

}  // namespace dodada::h264
