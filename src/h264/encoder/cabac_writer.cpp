// CABAC macroblock writer (see cabac_writer.h).
#include "h264/encoder/cabac_writer.h"

#include "h264/common/cabac_tables.h"

#include "h264/common/cavlc_tables.h"
#include "h264/encoder/cavlc_writer.h"
#include "h264/encoder/inter_block.h"
#include "h264/encoder/mb_loop.h"

namespace dodada::h264 {

// Writes the syntax elements of a macroblock as CABAC bins. VL264E_CabacWriteMB first sets the
// flags that later neighbours read, then writes type, prediction, coded block pattern, QP delta
// and residual in bitstream order. Many contexts are a base plus an increment drawn from the left
// and upper neighbours, found in MbRowInfo or in the macroblock's cache. The cache and the
// coefficient store must therefore be filled beforehand. VL264E_CabacWriteMbSkip writes the skip
// flag on its own, through the coder in the encoder context.
const uint16_t SIGNIFICANT_COEFF_FLAG_OFFSET_TABLE[6] = {105, 120, 134, 149, 152, 402};
// Indexed, like the tables before and after it, by block category 0..5: intra 16x16 luma DC and
// AC, 4x4 luma, chroma DC and AC, 8x8 luma.
const uint16_t LAST_COEFF_FLAG_OFFSET_TABLE[6] = {166, 181, 195, 210, 213, 417};
const uint16_t COEFF_ABS_LEVEL_M1_OFFSET_TABLE[6] = {227, 237, 247, 257, 266, 426};
// Entry 63 is not looked up, as the map loop ends at position count - 2.
const uint8_t SIGNIFICANT_COEFF_FLAG_OFFSET_8x8_TABLE[64] = {
    0,  1,  2,  3,  4,  5,  5,  4,  4,  3,  3,  4,  4,  4,  5,  5,  4,  4,  4,  4,  3,  3,
    6,  7,  7,  7,  8,  9,  10, 9,  8,  7,  7,  6,  11, 12, 13, 11, 6,  7,  8,  9,  14, 10,
    9,  8,  6,  11, 12, 13, 11, 6,  9,  14, 10, 9,  11, 12, 13, 11, 14, 10, 12, 0};
const uint8_t LAST_COEFF_FLAG_OFFSET_8x8_TABLE[64] = {
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8};

namespace {

constexpr int kCtxMbSkip = 11;
constexpr int kCtxMbTypeI = 3;
constexpr int kCtxMbTypeP = 14;
constexpr int kCtxMbTypeIntraInP = 17;
constexpr int kCtxSubMbTypeP = 21;
constexpr int kCtxMvdX = 40;
constexpr int kCtxMvdY = 47;
constexpr int kCtxRefIdx = 54;
constexpr int kCtxQpDelta = 60;
constexpr int kCtxChromaMode = 64;
constexpr int kCtxPrevIntraMode = 68;
constexpr int kCtxRemIntraMode = 69;
constexpr int kCtxCbpLuma = 73;
constexpr int kCtxCbpChroma = 77;
constexpr int kCtxCodedBlockFlag = 85;
constexpr int kCtxTransform8x8 = 399;

// The left (A) and upper (B) neighbour macroblocks.
struct Neighbours {
    const MbRowInfo *a;  // null when unavailable
    const MbRowInfo *b;
};

Neighbours NeighboursOf(const MbState *mb)
{
    Neighbours n{};
    // The availability bit is tested first, since x - 1 would fall before the row at x = 0.
    n.a = (mb->neighbours & kNbLeft) != 0 ? &mb->rowCur[mb->x - 1] : nullptr;
    n.b = (mb->neighbours & kNbTop) != 0 ? &mb->rowPrev[mb->x] : nullptr;
    return n;
}

// Depends on the intra types being numbered below 3 and the inter types from 3 up.
bool IsIntra(int32_t type)
{
    return type < 3;
}

void Decision(CabacCoder *cb, int ctx, int bin)
{
    VL264E_CabacEncodeDecision(cb, ctx, bin);
}

// k-th order Exp-Golomb suffix in bypass bins.
void ExpGolombBypass(CabacCoder *cb, int32_t value, int k)
{
    // Each 1 bin takes 1 << k off the value and raises k; a 0 ends them and the remainder follows
    // in k bits. Value 5 with k = 0 loses 1 and then 2, leaving 2 in two bits: 1, 1, 0, then 1, 0.
    while (value >= (1 << k)) {
        VL264E_CabacEncodeBypass(cb, 1);
        value -= 1 << k;
        k++;
    }
    VL264E_CabacEncodeBypass(cb, 0);
    while (k-- > 0) {
        VL264E_CabacEncodeBypass(cb, (value >> k) & 1);
    }
}

// The bins of I_16x16 after its first bin 1: the terminating bin 0, the
// luma and chroma coded block patterns and the prediction mode, at the
// given contexts (those of the I-slice or of the P-slice binarisation).
void WriteI16x16Bins(CabacCoder *cb, const MbState *mb, int ctxLuma, int ctxChroma, int ctxChroma2, int ctxMode1,
                     int ctxMode2)
{
    const int mode = I16x16_PRED_MODE_TABLE[mb->i16Mode];
    VL264E_CabacEncodeTerminal(cb, 0);
    Decision(cb, ctxLuma, mb->lumaCbp != 0 ? 1 : 0);
    Decision(cb, ctxChroma, mb->chromaCbp != 0 ? 1 : 0);
    // The second chroma bin tells 2 from 1, so it is sent only after a nonzero first bin.
    if (mb->chromaCbp != 0) {
        Decision(cb, ctxChroma2, mb->chromaCbp == 2 ? 1 : 0);
    }
    Decision(cb, ctxMode1, mode >> 1);
    Decision(cb, ctxMode2, mode & 1);
}

void WriteMbType(EncoderContext *ctx, CabacCoder *cb, const Neighbours &n)
{
    const MbState *mb = &ctx->mb;
    if (ctx->frame.sliceType == 2) {
        // A neighbour counts when it exists and is not kMbI4x4, so the increment runs from 0 to 2.
        const int inc = (n.a != nullptr && n.a->type != kMbI4x4 ? 1 : 0) + (n.b != nullptr && n.b->type != kMbI4x4 ? 1 : 0);
        if (mb->type != kMbI16x16) {
            Decision(cb, kCtxMbTypeI + inc, 0);
            return;
        }
        Decision(cb, kCtxMbTypeI + inc, 1);
        WriteI16x16Bins(cb, mb, kCtxMbTypeI + 3, kCtxMbTypeI + 4, kCtxMbTypeI + 5, kCtxMbTypeI + 6, kCtxMbTypeI + 7);
        return;
    }
    if (IsIntra(mb->type)) {
        // In a P slice a leading 1 switches to the intra types, whose contexts here are fixed and
        // take no neighbour increment.
        Decision(cb, kCtxMbTypeP, 1);
        if (mb->type != kMbI16x16) {
            Decision(cb, kCtxMbTypeIntraInP, 0);
            return;
        }
        Decision(cb, kCtxMbTypeIntraInP, 1);
        WriteI16x16Bins(cb, mb, kCtxMbTypeIntraInP + 1, kCtxMbTypeIntraInP + 2, kCtxMbTypeIntraInP + 2,
                        kCtxMbTypeIntraInP + 3, kCtxMbTypeIntraInP + 3);
        return;
    }
    // P_L0_16x16 000, P_L0_L0_16x8 011, P_L0_L0_8x16 010, P_8x8 001.
    Decision(cb, kCtxMbTypeP, 0);
    // kMbP8x8 overrides the partition field, which decides only for the other inter types.
    const int32_t part = mb->type == kMbP8x8 ? kPart8x8 : ctx->inter.partition;
    if (part == kPart16x8 || part == kPart8x16) {
        // The third bin's context depends on the second bin: base + 3 after a 1, base + 2 after a
        // 0.
        Decision(cb, kCtxMbTypeP + 1, 1);
        Decision(cb, kCtxMbTypeP + 3, part == kPart16x8 ? 1 : 0);
    } else {
        Decision(cb, kCtxMbTypeP + 1, 0);
        Decision(cb, kCtxMbTypeP + 2, part == kPart8x8 ? 1 : 0);
    }
}

void WriteIntraModes(EncoderContext *ctx, CabacCoder *cb)
{
    const MbState *mb = &ctx->mb;
    const MbCache &c = mb->buf->cache;
    // With the 8x8 transform one mode per 8x8 block, read at its first 4x4
    // position (the cache holds it in all four).
    const int step = mb->transform8x8 != 0 ? 4 : 1;
    for (int i = 0; i < 16; i += step) {
        const int mode = I4x4_PRED_MODE_TABLE[c.intraMode[LUMA_SCAN[i]]];
        const int pred = VL264E_GetPredPredModeI4x4(c.intraMode, i);
        if (mode == pred) {
            Decision(cb, kCtxPrevIntraMode, 1);
            continue;
        }
        Decision(cb, kCtxPrevIntraMode, 0);
        // mode cannot equal pred here, so the modes above pred move down by one and the result
        // fits three bits: pred 2 and mode 5 give 4, sent as 0, 0, 1.
        const int rem = mode < pred ? mode : mode - 1;
        // Three bins, least significant first.
        for (int bit = 0; bit < 3; bit++) {
            Decision(cb, kCtxRemIntraMode, (rem >> bit) & 1);
        }
    }
}

void WriteChromaMode(EncoderContext *ctx, CabacCoder *cb, const Neighbours &n)
{
    const int mode = CHROMA_PRED_MODE_TABLE[ctx->mb.chromaMode];
    const int inc = (n.a != nullptr && n.a->chromaModeWritten != 0 ? 1 : 0) +
                    (n.b != nullptr && n.b->chromaModeWritten != 0 ? 1 : 0);
    Decision(cb, kCtxChromaMode + inc, mode > 0 ? 1 : 0);
    // Truncated unary up to 3: mode 1 gives 10, mode 2 gives 110, and mode 3 gives 111 with no
    // closing 0.
    for (int i = 1; i <= mode && i < 3; i++) {
        Decision(cb, kCtxChromaMode + 3, i < mode ? 1 : 0);
    }
}

void WriteTransform8x8(CabacCoder *cb, const Neighbours &n, int flag)
{
    const int inc = (n.a != nullptr && n.a->transform8x8 != 0 ? 1 : 0) + (n.b != nullptr && n.b->transform8x8 != 0 ? 1 : 0);
    Decision(cb, kCtxTransform8x8 + inc, flag);
}

// The 8x8 vector-cache positions of the partitions of the macroblock.
int PartitionPositions(int32_t type, int32_t partition, int positions[4])
{
    if (type == kMbP8x8 || partition == kPart8x8) {
        // The cache is 4 positions wide with the macroblock in rows and columns 1 and 2, so pos -
        // 1 is the left neighbour and pos - 4 the upper one.
        positions[0] = 5;
        positions[1] = 6;
        positions[2] = 9;
        positions[3] = 10;
        return 4;
    }
    positions[0] = 5;
    if (partition == kPart16x8) {
        positions[1] = 9;
        return 2;
    }
    if (partition == kPart8x16) {
        positions[1] = 6;
        return 2;
    }
    return 1;
}

// Reference index of the partition at a vector-cache position's left or
// upper neighbour: inside the macroblock every partition has the
// macroblock's index; outside the neighbour macroblock's (-2 unavailable,
// -1 intra, 0 for skip).
int NeighbourRef(const MbCache &c, int pos)
{
    // Entry 1 of ref belongs to the macroblock above, 3 to the left one and 4 to the current one.
    // For position 5 the left neighbour is 4 (column 0, ref[3]) and the upper one is 1 (row 0,
    // ref[1]).
    const int col = pos & 3;
    const int row = pos >> 2;
    if (row == 0) {
        return c.ref[1];
    }
    if (col == 0) {
        return c.ref[3];
    }
    return c.ref[4];
}

void WriteRefIdx(CabacCoder *cb, const MbCache &c, int pos, int ref)
{
    // Comparing with 0 lets unavailable, intra, skipped and index 0 neighbours all add nothing.
    const int inc = (NeighbourRef(c, pos - 1) > 0 ? 1 : 0) + (NeighbourRef(c, pos - 4) > 0 ? 2 : 0);
    int ctx = kCtxRefIdx + inc;
    // Unary: ref 2 gives a 1 at base + inc, a 1 at base + 4 and the closing 0 at base + 5.
    for (int i = 0; i < ref; i++) {
        Decision(cb, ctx, 1);
        ctx = i == 0 ? kCtxRefIdx + 4 : kCtxRefIdx + 5;
    }
    Decision(cb, ctx, 0);
}

void WriteMvdComponent(CabacCoder *cb, int base, int sum, int mvd)
{
    // sum is the total magnitude of the two neighbours' differences; 0..2, 3..32 and above 32
    // select three contexts for the first bin.
    const int inc = sum < 3 ? 0 : (sum > 32 ? 2 : 1);
    const int magnitude = mvd < 0 ? -mvd : mvd;
    if (magnitude == 0) {
        Decision(cb, base + inc, 0);
        return;
    }
    Decision(cb, base + inc, 1);
    // Magnitudes from 9 up have nine 1 bins without a closing 0, and the excess goes into the
    // suffix: -11 gives nine 1s, the suffix of 2 (0, then 010) and sign 1. Magnitude 2 gives 1, 1,
    // 0 and its sign; zero has no sign bin.
    const int prefix = magnitude < 9 ? magnitude : 9;
    static constexpr int kBinInc[9] = {0, 3, 4, 5, 6, 6, 6, 6, 6};
    for (int i = 1; i < prefix; i++) {
        Decision(cb, base + kBinInc[i], 1);
    }
    if (magnitude < 9) {
        Decision(cb, base + kBinInc[prefix], 0);
    } else {
        ExpGolombBypass(cb, magnitude - 9, 3);
    }
    VL264E_CabacEncodeBypass(cb, mvd < 0 ? 1 : 0);
}

void WriteMvd(CabacCoder *cb, const MbCache &c, int pos)
{
    for (int comp = 0; comp < 2; comp++) {
        const int a = c.mvd[pos - 1][comp];
        const int b = c.mvd[pos - 4][comp];
        // Partitions also read each other here: in a 16x8 split, position 9 has position 5 as its
        // upper neighbour. The cache must hold this macroblock's own differences as well as those
        // around it.
        const int sum = (a < 0 ? -a : a) + (b < 0 ? -b : b);
        WriteMvdComponent(cb, comp == 0 ? kCtxMvdX : kCtxMvdY, sum, c.mvd[pos][comp]);
    }
}

void WriteInterPrediction(EncoderContext *ctx, CabacCoder *cb)
{
    const MbState *mb = &ctx->mb;
    const MbCache &c = mb->buf->cache;
    int positions[4];
    const int count = PartitionPositions(mb->type, ctx->inter.partition, positions);
    if (mb->type == kMbP8x8) {
        for (int i = 0; i < 4; i++) {
            Decision(cb, kCtxSubMbTypeP, 1);  // P_L0_8x8
        }
    }
    // With one active reference the index is implied and not sent. Otherwise the indices of all
    // partitions, each equal to ref[4], come before the first vector difference.
    if (ctx->frame.activeRefs > 1) {
        for (int i = 0; i < count; i++) {
            WriteRefIdx(cb, c, positions[i], c.ref[4]);
        }
    }
    for (int i = 0; i < count; i++) {
        WriteMvd(cb, c, positions[i]);
    }
}

void WriteCodedBlockPattern(EncoderContext *ctx, CabacCoder *cb, const Neighbours &n)
{
    const MbState *mb = &ctx->mb;
    const int luma = mb->lumaCbp;
    // condTerm of a neighbouring 8x8 block: 0 when its macroblock is
    // unavailable or the block has coded levels.
    auto outside = [](const MbRowInfo *r, int b8) { return r != nullptr && ((r->cbp >> b8) & 1) == 0 ? 1 : 0; };
    auto inside = [luma](int b8) { return ((luma >> b8) & 1) == 0 ? 1 : 0; };
    for (int b8 = 0; b8 < 4; b8++) {
        // Blocks are numbered 0, 1 over 2, 3. Block 0 has its left neighbour in block 1 of the
        // left macroblock and its upper one in block 2 of the macroblock above; block 3 finds both
        // inside.
        const int a = (b8 & 1) == 0 ? outside(n.a, b8 + 1) : inside(b8 - 1);
        const int b = b8 < 2 ? outside(n.b, b8 + 2) : inside(b8 - 2);
        Decision(cb, kCtxCbpLuma + a + 2 * b, (luma >> b8) & 1);
    }
    const int chroma = mb->chromaCbp;
    auto chromaOf = [](const MbRowInfo *r) { return r != nullptr ? (r->cbp >> 4) & 3 : 0; };
    const int ca = chromaOf(n.a);
    const int cbB = chromaOf(n.b);
    Decision(cb, kCtxCbpChroma + (ca != 0 ? 1 : 0) + (cbB != 0 ? 2 : 0), chroma != 0 ? 1 : 0);
    if (chroma != 0) {
        // The first chroma bin asks whether the neighbours have chroma levels at all, this one
        // whether their value is 2; the + 4 keeps the two sets of contexts apart.
        Decision(cb, kCtxCbpChroma + 4 + (ca == 2 ? 1 : 0) + (cbB == 2 ? 2 : 0), chroma == 2 ? 1 : 0);
    }
}

void WriteQpDelta(EncoderContext *ctx, CabacCoder *cb)
{
    const MbState *mb = &ctx->mb;
    bool previous;
    // The first bin's context asks whether the previous macroblock sent a nonzero delta. That
    // takes kMbI16x16 or a nonzero pattern; 0x3F keeps luma bits 0..3 and chroma bits 4..5.
    if (mb->prevType == kMbPSkip || mb->prevQpDelta == 0) {
        previous = false;
    } else if (mb->prevType == kMbI16x16) {
        previous = true;
    } else {
        previous = (mb->prevCbp & 0x3F) != 0;
    }
    const int32_t value = VL264E_CabacQpDeltaCode(mb->qpDelta);
    int ctxIdx = kCtxQpDelta + (previous ? 1 : 0);
    // Unary: code 3 puts its 1s at base + previous, base + 2 and base + 3, and the closing 0 at
    // base + 3 again.
    for (int32_t i = 0; i < value; i++) {
        Decision(cb, ctxIdx, 1);
        ctxIdx = i == 0 ? kCtxQpDelta + 2 : kCtxQpDelta + 3;
    }
    Decision(cb, ctxIdx, 0);
}

bool AnyNonZero(const int16_t *levels, int count)
{
    for (int i = 0; i < count; i++) {
        if (levels[i] != 0) {
            return true;
        }
    }
    return false;
}

// coded_block_flag increment of a 4x4 block at a nonzero-count cache
// position: its left and upper blocks' flags; an unavailable neighbour
// counts 1 for an intra and 0 for an inter macroblock.
int BlockFlagInc(const MbCache &c, int pos, bool intra)
{
    auto flag = [&](int at) {
        const uint8_t v = c.nonZero[at];
        if (v == kNzUnavailable) {
            return intra ? 1 : 0;
        }
        return v != 0 ? 1 : 0;
    };
    // The count cache has 8 entries per row, so pos - 8 is the block above; the increment runs
    // from 0 to 3.
    return flag(pos - 1) + 2 * flag(pos - 8);
}

// Increment for a DC block whose neighbours' flags are bits of their coded
// block patterns (luma DC: only intra 16x16 neighbours carry one).
int DcFlagInc(const Neighbours &n, int32_t bit, bool intra, bool lumaDc)
{
    auto flag = [&](const MbRowInfo *r) {
        if (r == nullptr) {
            return intra ? 1 : 0;
        }
        if (lumaDc && r->type != kMbI16x16) {
            return 0;
        }
        return (r->cbp & bit) != 0 ? 1 : 0;
    };
    return flag(n.a) + 2 * flag(n.b);
}

void WriteResidual(EncoderContext *ctx, CabacCoder *cb, const Neighbours &n)
{
    MbState *mb = &ctx->mb;
    MbCache &c = mb->buf->cache;
    const CoeffStore &s = mb->buf->store;
    const bool intra = IsIntra(mb->type);
    if (mb->type == kMbI16x16) {
        // The DC block is sent even when lumaCbp is 0. The AC blocks hold 15 levels because DC is
        // apart, and a nonzero lumaCbp sends all 16 of them.
        VL264E_CabacWriteResidualBlock(cb, 0, s.lumaDc, 16, DcFlagInc(n, kCbpLumaDc, true, true));
        if (mb->lumaCbp != 0) {
            for (int i = 0; i < 16; i++) {
                VL264E_CabacWriteResidualBlock(cb, 1, s.luma4x4[i], 15, BlockFlagInc(c, SCAN[i], true));
            }
        }
    } else {
        for (int q = 0; q < 4; q++) {
            if ((mb->lumaCbp & (1 << q)) == 0) {
                continue;
            }
            if (mb->transform8x8 != 0) {
                // Category 5 writes no coded block flag, so the increment of 0 goes unused.
                VL264E_CabacWriteResidualBlock(cb, 5, s.luma8x8[q], 64, 0);
                continue;
            }
            for (int i = 4 * q; i < 4 * q + 4; i++) {
                VL264E_CabacWriteResidualBlock(cb, 2, s.luma4x4[i], 16, BlockFlagInc(c, SCAN[i], intra));
            }
        }
    }
    if (mb->chromaCbp != 0) {
        // Both DC blocks come before the first AC block; a chroma value of 1 means DC only.
        VL264E_CabacWriteResidualBlock(cb, 3, s.chromaDc[0], 4, DcFlagInc(n, kCbpCbDc, intra, false));
        VL264E_CabacWriteResidualBlock(cb, 3, s.chromaDc[1], 4, DcFlagInc(n, kCbpCrDc, intra, false));
    }
    if (mb->chromaCbp == 2) {
        for (int i = 0; i < 8; i++) {
            VL264E_CabacWriteResidualBlock(cb, 4, s.chromaAc[i], 15, BlockFlagInc(c, SCAN[16 + i], intra));
        }
    }
}

// What the neighbours read of this macroblock: the DC bits of the coded
// block pattern and, with the 8x8 transform, each 8x8 block's flag (its
// coded block pattern bit) in its four 4x4 positions.
void SetNeighbourFlags(MbState *mb)
{
    MbCache &c = mb->buf->cache;
    const CoeffStore &s = mb->buf->store;
    int32_t cbp = mb->lumaCbp | (mb->chromaCbp << 4);
    if (mb->type == kMbI16x16 && AnyNonZero(s.lumaDc, 16)) {
        cbp |= kCbpLumaDc;
    }
    if (mb->chromaCbp != 0) {
        cbp |= AnyNonZero(s.chromaDc[0], 4) ? kCbpCbDc : 0;
        cbp |= AnyNonZero(s.chromaDc[1], 4) ? kCbpCrDc : 0;
    }
    mb->cbp = cbp;
    if (mb->transform8x8 != 0 && mb->type != kMbI16x16) {
        for (int i = 0; i < 16; i++) {
            // i >> 2 is the 8x8 block that holds 4x4 block i: with only bit 2 of lumaCbp set,
            // blocks 8..11 get 1 and the rest 0.
            c.nonZero[SCAN[i]] = static_cast<uint8_t>((mb->lumaCbp >> (i >> 2)) & 1);
        }
    }
}

// The significance map up to the last level (at last, below count - 1
// when it is not the block's final coefficient): the 8x8 blocks take their
// contexts from the position tables, the others from the position itself.
template <bool kBlock8x8>
void WriteSignificanceMap(CabacCoder *cb, const int16_t *levels, int32_t count, int32_t last, int sigBase,
                          int lastBase)
{
    // The final position has no bins: getting there without a last flag of 1 implies that it is
    // nonzero. Levels 3, 0, -1, 0 give the pairs 1 0, 0, 1 1, while levels 0, 0, 0, 1 give just 0,
    // 0, 0.
    for (int32_t i = 0; i < count - 1; i++) {
        const int sigInc = kBlock8x8 ? SIGNIFICANT_COEFF_FLAG_OFFSET_8x8_TABLE[i] : i;
        if (levels[i] == 0) {
            Decision(cb, sigBase + sigInc, 0);
            continue;
        }
        Decision(cb, sigBase + sigInc, 1);
        const int lastInc = kBlock8x8 ? LAST_COEFF_FLAG_OFFSET_8x8_TABLE[i] : i;
        Decision(cb, lastBase + lastInc, i == last ? 1 : 0);
        if (i == last) {
            break;
        }
    }
}

}  // namespace

int32_t VL264E_CabacQpDeltaCode(int32_t delta)
{
    int32_t v = delta > 0 ? 2 * delta - 1 : -2 * delta;
    // QP wraps modulo 52, so a delta outside -26..25 is replaced by its equivalent inside. Delta
    // 27 gives 53 and then 50, the code of -25; delta 26 gives 51 and then 52, the code of -26,
    // which is why 52 itself stays.
    if (v > 50 && v != 52) {
        v = 103 - v;
    }
    return v;
}

bool VL264E_CabacWriteResidualBlock(CabacCoder *cb, int32_t cat, const int16_t *levels, int32_t count,
                                    int32_t cbfInc)
{
    int32_t last = count - 1;
    while (last >= 0 && levels[last] == 0) {
        last--;
    }
    // With no flag in category 5, the pattern bit alone announces an 8x8 block. A block whose bit
    // is set must hold a nonzero level, as an all-zero one writes nothing here.
    if (cat != 5) {
        Decision(cb, kCtxCodedBlockFlag + 4 * cat + cbfInc, last >= 0 ? 1 : 0);
    }
    if (last < 0) {
        return false;
    }
    const int sigBase = SIGNIFICANT_COEFF_FLAG_OFFSET_TABLE[cat];
    const int lastBase = LAST_COEFF_FLAG_OFFSET_TABLE[cat];
    if (cat == 5) {
        WriteSignificanceMap<true>(cb, levels, count, last, sigBase, lastBase);
    } else {
        WriteSignificanceMap<false>(cb, levels, count, last, sigBase, lastBase);
    }
    const int absBase = COEFF_ABS_LEVEL_M1_OFFSET_TABLE[cat];
    // Chroma DC counts at most three levels above 1 in its context.
    const int gt1Limit = cat == 3 ? 8 : 9;
    int state = 0;
    // Levels go from last to first, and state follows them: it advances by one row of
    // kCabacLevelNext after a magnitude of 1 and by the other after a larger one.
    for (int32_t i = last; i >= 0; i--) {
        const int32_t level = levels[i];
        if (level == 0) {
            continue;
        }
        const int32_t magnitude = level < 0 ? -level : level;
        const int32_t value = magnitude - 1;
        if (value == 0) {
            Decision(cb, absBase + kCabacLevelFirstInc[state], 0);
            state = kCabacLevelNext[0][state];
        } else {
            Decision(cb, absBase + kCabacLevelFirstInc[state], 1);
            const int gt1 = kCabacLevelRestInc[state] < gt1Limit ? kCabacLevelRestInc[state] : gt1Limit;
            // Level -3 has value 2 and gives 1, 1, 0, then sign 1. Level 17 has value 16 and gives
            // fourteen 1s with no closing 0, then the suffix of 2: 1, 0, 1.
            const int32_t prefix = value < 14 ? value : 14;
            for (int32_t k = 1; k < prefix; k++) {
                Decision(cb, absBase + gt1, 1);
            }
            if (value < 14) {
                Decision(cb, absBase + gt1, 0);
            } else {
                ExpGolombBypass(cb, value - 14, 0);
            }
            state = kCabacLevelNext[1][state];
        }
        VL264E_CabacEncodeBypass(cb, level < 0 ? 1 : 0);
    }
    return true;
}

void VL264E_CabacWriteMbSkip(EncoderContext *ctx, int32_t skip)
{
    const Neighbours n = NeighboursOf(&ctx->mb);
    // Neighbours that exist and were not skipped add one each; an unavailable one counts like a
    // skipped one.
    const int inc = (n.a != nullptr && n.a->skip == 0 ? 1 : 0) + (n.b != nullptr && n.b->skip == 0 ? 1 : 0);
    Decision(&ctx->cabac, kCtxMbSkip + inc, skip != 0 ? 1 : 0);
}

void VL264E_CabacWriteMB(EncoderContext *ctx, CabacCoder *cb)
{
    MbState *mb = &ctx->mb;
    const Neighbours n = NeighboursOf(mb);
    const bool transform8x8Mode = ctx->pps.transform8x8Mode != 0;
    // Has to come before the test of mb->cbp further down, as this call sets that field.
    SetNeighbourFlags(mb);
    WriteMbType(ctx, cb, n);
    if (IsIntra(mb->type)) {
        if (mb->type != kMbI16x16) {
            // Intra macroblocks send the transform flag ahead of their modes, because it decides
            // whether 4 or 16 modes follow. Inter ones send it after the pattern, and only when
            // there are luma levels to transform.
            if (transform8x8Mode) {
                WriteTransform8x8(cb, n, mb->transform8x8 != 0 ? 1 : 0);
            }
            WriteIntraModes(ctx, cb);
        }
        WriteChromaMode(ctx, cb, n);
    } else {
        WriteInterPrediction(ctx, cb);
    }
    if (mb->type != kMbI16x16) {
        WriteCodedBlockPattern(ctx, cb, n);
        if (!IsIntra(mb->type) && transform8x8Mode && mb->lumaCbp != 0) {
            WriteTransform8x8(cb, n, mb->transform8x8 != 0 ? 1 : 0);
        }
    }
    // kMbI16x16 already carried its pattern in the type bins and sends a QP delta even when that
    // pattern is 0, since its luma DC block is still written.
    if ((mb->cbp & 0x3F) != 0 || mb->type == kMbI16x16) {
        WriteQpDelta(ctx, cb);
        WriteResidual(ctx, cb, n);
    }
}

}  // namespace dodada::h264
