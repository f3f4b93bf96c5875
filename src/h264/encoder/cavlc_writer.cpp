// CAVLC macroblock writer (see cavlc_writer.h).
#include "h264/encoder/cavlc_writer.h"

#include "h264/common/cavlc_tables.h"
#include "h264/encoder/mb_loop.h"

namespace dodada::h264 {

namespace {

// Turns the analysed macroblock in ctx->mb into CAVLC bits. VL264E_CavlcWriteMb picks the inter or
// intra form and writes the type, prediction data and coded block pattern, then WriteResidual
// walks the coefficient store through CavlcWriteResidualBlock. Blocks depend on one another
// through cache->nonZero: a block at a cache position stores its count there, and TableClass reads
// the left and upper counts to choose a later block's token table. Blocks must therefore be
// written in coding order.
void PutVlc(BitWriter *bw, const VlcCode &v)
{
    BitWriterPut(bw, v.length, v.code);
}

// Rows of the nonzero cache are 8 entries apart, so at - 8 is the block above. Two available
// neighbours give their rounded mean: counts 3 and 4 give 4, hence class 2. Luma DC borrows the
// neighbours of the first 4x4 block.
int TableClass(const MbCache *cache, int pos)
{
    if (pos == kCavlcChromaDc) {
        return 4;
    }
    const int at = pos == kCavlcLumaDc ? SCAN[0] : pos;
    const int a = cache->nonZero[at - 1];
    const int b = cache->nonZero[at - 8];
    int nc;
    if (a != kNzUnavailable && b != kNzUnavailable) {
        nc = (a + b + 1) >> 1;
    } else if (a != kNzUnavailable) {
        nc = a;
    } else if (b != kNzUnavailable) {
        nc = b;
    } else {
        nc = 0;
    }
    nc &= 0x7F;
    return nc < 2 ? 0 : (nc < 4 ? 1 : (nc < 8 ? 2 : 3));
}

void WriteLevel(BitWriter *bw, int levelCode, int suffixLength)
{
    if (suffixLength == 0) {
        if (levelCode < 14) {
            BitWriterPut(bw, levelCode + 1, 1);
            return;
        }
        // Prefix 14 with a 4-bit suffix covers codes 14 to 29, so 20 is sent with suffix 6.
        if (levelCode < 30) {
            BitWriterPut(bw, 15, 1);
            BitWriterPut(bw, 4, static_cast<uint32_t>(levelCode - 14));
            return;
        }
    } else if ((levelCode >> suffixLength) < 15) {
        // Code 13 with suffixLength 2 splits into prefix 3 and suffix 1, giving the bits 0001 01.
        BitWriterPut2(bw, (levelCode >> suffixLength) + 1, 1, suffixLength,
                      static_cast<uint32_t>(levelCode & ((1 << suffixLength) - 1)));
        return;
    }
    // Escape codes carry only the excess over what shorter prefixes cover. Without a suffix the
    // escape starts at 30, so 30 leaves 0 here.
    int remaining = levelCode - (15 << suffixLength) - (suffixLength == 0 ? 15 : 0);
    if (remaining < 4096) {
        BitWriterPut(bw, 16, 1);
        BitWriterPut(bw, 12, static_cast<uint32_t>(remaining));
        return;
    }
    int prefix = 16;
    // Each longer prefix adds one suffix bit and starts where the previous range ended. Prefix 16
    // covers remainders 4096 to 12287 in 13 bits, so 5000 is sent as 904.
    while (remaining - ((1 << (prefix - 3)) - 4096) >= (1 << (prefix - 3))) {
        prefix++;
    }
    remaining -= (1 << (prefix - 3)) - 4096;
    BitWriterPut(bw, prefix + 1, 1);
    BitWriterPut(bw, prefix - 3, static_cast<uint32_t>(remaining));
}

// prev_intra4x4_pred_mode_flag / rem_intra4x4_pred_mode of the sixteen 4x4
// blocks, or the 8x8 forms of the four 8x8 blocks (each read at its
// top-left 4x4 block).
void WriteIntraModes(EncoderContext *ctx, BitWriter *bw)
{
    const MbCache &c = ctx->mb.buf->cache;
    const int step = ctx->mb.transform8x8 != 0 ? 4 : 1;
    for (int i = 0; i < 16; i += step) {
        const int mode = I4x4_PRED_MODE_TABLE[c.intraMode[LUMA_SCAN[i]]];
        const int pred = VL264E_GetPredPredModeI4x4(c.intraMode, i);
        if (mode == pred) {
            BitWriterPut1(bw, 1);
        } else {
            BitWriterPut1(bw, 0);
            // The predicted mode is already ruled out, so modes above it move down by one and
            // eight values fit in 3 bits: with pred 2, mode 5 is sent as 4 and mode 1 as 1.
            BitWriterPut(bw, 3, static_cast<uint32_t>(mode < pred ? mode : mode - 1));
        }
    }
}

void WriteResidual(EncoderContext *ctx, BitWriter *bw)
{
    MbState *mb = &ctx->mb;
    MbCache *c = &mb->buf->cache;
    CoeffStore &s = mb->buf->store;
    if (mb->type == kMbI16x16) {
        // Intra 16x16 sends its DC block even when no AC is coded; the AC blocks then hold 15
        // levels.
        CavlcWriteResidualBlock(c, bw, kCavlcLumaDc, s.lumaDc, 16);
        for (int i = 0; i < 16; i++) {
            if (mb->lumaCbp != 0) {
                CavlcWriteResidualBlock(c, bw, SCAN[i], s.luma4x4[i], 15);
            }
        }
    } else {
        for (int q = 0; q < 4; q++) {
            // Skipped blocks keep whatever nonZero entry they had, as nothing here clears it.
            if ((mb->lumaCbp & (1 << q)) == 0) {
                continue;
            }
            for (int i = 4 * q; i < 4 * q + 4; i++) {
                if (mb->transform8x8 != 0) {
                    // An 8x8 block is written as four 4x4 blocks of every
                    // fourth level of its scan.
                    int16_t part[16];
                    for (int j = 0; j < 16; j++) {
                        // Block 6 lies in q = 1 and takes levels 2, 6, 10 up to 62 of that scan.
                        part[j] = s.luma8x8[q][4 * j + (i - 4 * q)];
                    }
                    CavlcWriteResidualBlock(c, bw, SCAN[i], part, 16);
                } else {
                    CavlcWriteResidualBlock(c, bw, SCAN[i], s.luma4x4[i], 16);
                }
            }
        }
    }
    if (mb->chromaCbp != 0) {
        CavlcWriteResidualBlock(c, bw, kCavlcChromaDc, s.chromaDc[0], 4);
        CavlcWriteResidualBlock(c, bw, kCavlcChromaDc, s.chromaDc[1], 4);
    }
    if (mb->chromaCbp == 2) {
        for (int i = 0; i < 8; i++) {
            CavlcWriteResidualBlock(c, bw, SCAN[16 + i], s.chromaAc[i], 15);
        }
    }
}

// mb_qp_delta is coded in [-26, 25]; the decoder takes the QP modulo 52, so
// a jump of 26 or more (the row rate control can raise a row's QP that far)
// is written as the equivalent wrapped value.
int32_t CodedQpDelta(int32_t delta)
{
    // Expects changes within -51..51: 30 becomes -22 and -30 becomes 22, equal modulo 52.
    if (delta > 25) {
        return delta - 52;
    }
    if (delta < -26) {
        return delta + 52;
    }
    return delta;
}

}  // namespace

// Collects levels from the highest frequency down, with run[k] counting the zeros just before
// level[k] in scan order. Levels 3, 0, -1, 1 give level {1, -1, 3}, run {0, 1, 0}, total 3,
// totalZeros 1 and two trailing ones.
int CavlcWriteResidualBlock(MbCache *cache, BitWriter *bw, int pos, const int16_t *levels, int maxCount)
{
    int16_t level[16];
    int run[16];
    int total = 0;
    int last = maxCount - 1;
    // Dropping the zeros at the end makes the first visited level nonzero, so run[total - 1] below
    // never indexes before the array.
    while (last >= 0 && levels[last] == 0) {
        last--;
    }
    int totalZeros = 0;
    for (int i = last; i >= 0; i--) {
        if (levels[i] != 0) {
            level[total] = levels[i];
            run[total] = 0;
            total++;
        } else {
            run[total - 1]++;
            totalZeros++;
        }
    }
    int trailingOnes = 0;
    while (trailingOnes < total && trailingOnes < 3 && (level[trailingOnes] == 1 || level[trailingOnes] == -1)) {
        trailingOnes++;
    }
    const int tableClass = TableClass(cache, pos);
    const VlcCode &token = COEFF_TOKEN_TABLE[tableClass][total][trailingOnes];
    // The DC positions are negative and have no cache entry; an empty block must still store its
    // 0.
    if (pos >= 0) {
        cache->nonZero[pos] = static_cast<uint8_t>(total);
    }
    if (total == 0) {
        PutVlc(bw, token);
        return 0;
    }
    // coeff_token and the trailing ones' sign bits.
    uint32_t signs = 0;
    for (int i = 0; i < trailingOnes; i++) {
        signs = (signs << 1) | (level[i] < 0 ? 1U : 0U);
    }
    if (trailingOnes == 0) {
        PutVlc(bw, token);
    } else {
        BitWriterPut2(bw, token.length, token.code, trailingOnes, signs);
    }
    int suffixLength = (total > 10 && trailingOnes < 3) ? 1 : 0;
    for (int i = trailingOnes; i < total; i++) {
        const int v = level[i];
        int levelCode = v > 0 ? 2 * v - 2 : -2 * v - 1;
        // With fewer than three trailing ones, this level cannot be 1 or -1, or it would have been
        // counted among them. Codes 0 and 1 are thus free, and a level of 2 moves from code 2 to
        // 0.
        if (i == trailingOnes && trailingOnes < 3) {
            levelCode -= 2;
        }
        WriteLevel(bw, levelCode, suffixLength);
        if (suffixLength == 0) {
            suffixLength = 1;
        }
        const int magnitude = v < 0 ? -v : v;
        // The suffix grows once a magnitude passes 3, 6, 12, 24 or 48. A first level above 3 takes
        // it from 0 straight to 2.
        if (magnitude > (3 << (suffixLength - 1)) && suffixLength < 6) {
            suffixLength++;
        }
    }
    // A full block has no room for zeros, so the count is left out.
    if (total < maxCount) {
        if (pos == kCavlcChromaDc) {
            PutVlc(bw, TOTAL_ZEROS_DC_TABLE[total - 1][totalZeros]);
        } else {
            PutVlc(bw, TOTAL_ZEROS_TABLE[total - 1][totalZeros]);
        }
    }
    int zerosLeft = totalZeros;
    // The lowest-frequency level gets no run, since the zeros still left must all precede it.
    for (int i = 0; i < total - 1 && zerosLeft > 0; i++) {
        PutVlc(bw, RUN_BEFORE_TABLE[(zerosLeft > 7 ? 7 : zerosLeft) - 1][run[i]]);
        zerosLeft -= run[i];
    }
    return total;
}

void VL264E_CavlcWriteInterMb(EncoderContext *ctx, BitWriter *bw)
{
    MbState *mb = &ctx->mb;
    const MbCache &c = mb->buf->cache;
    const int cbp = mb->lumaCbp | (mb->chromaCbp << 4);
    BitWriterUe(bw, 0);  // P_L0_16x16
    const int32_t active = ctx->frame.activeRefs;
    const int ref = c.ref[4];
    // A single active reference needs no index, so nothing is written for it.
    if (active == 2) {
        BitWriterPut1(bw, ref == 0 ? 1U : 0U);  // te(v) with one bit
    } else if (active > 2) {
        BitWriterUe(bw, static_cast<uint32_t>(ref));
    }
    BitWriterSe(bw, c.mvd[5][0]);
    BitWriterSe(bw, c.mvd[5][1]);
    BitWriterUe(bw, INTER_CBP_TO_GOLOMB_TABLE[cbp]);
    if (ctx->pps.transform8x8Mode != 0 && mb->lumaCbp != 0) {
        BitWriterPut1(bw, static_cast<uint32_t>(mb->transform8x8));
    }
    if (cbp != 0) {
        BitWriterSe(bw, CodedQpDelta(mb->qpDelta));
        WriteResidual(ctx, bw);
    }
}

void VL264E_CavlcWriteMb(EncoderContext *ctx, BitWriter *bw)
{
    MbState *mb = &ctx->mb;
    if (mb->type == kMbPInter) {
        VL264E_CavlcWriteInterMb(ctx, bw);
        return;
    }
    // In P slices the intra types follow the five P types, hence the offset.
    const uint32_t intraOffset = ctx->frame.sliceType == 2 ? 0U : 5U;
    const int cbp = mb->lumaCbp | (mb->chromaCbp << 4);
    if (mb->type == kMbI16x16) {
        // Intra 16x16 folds its block pattern into the type: mapped mode 2, chromaCbp 1 and coded
        // luma give 1 + 2 + 4 + 12 = 19, or 24 in a P slice.
        const uint32_t type = 1U + I16x16_PRED_MODE_TABLE[mb->i16Mode] + 4U * static_cast<uint32_t>(mb->chromaCbp) +
                              (mb->lumaCbp != 0 ? 12U : 0U);
        BitWriterUe(bw, intraOffset + type);
        BitWriterUe(bw, CHROMA_PRED_MODE_TABLE[mb->chromaMode]);
    } else {
        BitWriterUe(bw, intraOffset);
        // The flag precedes the modes because it decides whether four or sixteen of them follow.
        if (ctx->pps.transform8x8Mode != 0) {
            BitWriterPut1(bw, static_cast<uint32_t>(mb->transform8x8));
        }
        WriteIntraModes(ctx, bw);
        BitWriterUe(bw, CHROMA_PRED_MODE_TABLE[mb->chromaMode]);
        BitWriterUe(bw, INTRA4x4_CBP_TO_GOLOMB_TABLE[cbp]);
    }
    if (cbp != 0 || mb->type == kMbI16x16) {
        BitWriterSe(bw, CodedQpDelta(mb->qpDelta));
        WriteResidual(ctx, bw);
    }
}

}  // namespace dodada::h264
