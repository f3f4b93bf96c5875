// Macroblock residual coding and reconstruction (see mb_encode.h).
#include "h264/encoder/mb_encode.h"

#include <cstring>
#include <initializer_list>

#include "h264/encoder/cavlc_writer.h"
#include "h264/encoder/intra_analysis.h"
#include "h264/encoder/mb_loop.h"
#include "h264/encoder/motion_search.h"
#include "h264/encoder/p_analysis.h"

namespace dodada::h264 {

namespace {

// block counts in coding order, which BLK4x4_IDX_MAP turns into a raster position. Raster 6, for
// example, is row 1, column 2, so the pointer lies 4 lines and 8 bytes into the luma area.
uint8_t *FdecBlock4x4(MbBuffers *buf, int block)
{
    const int raster = BLK4x4_IDX_MAP[block];
    return buf->fdec + kFdecLuma + (raster >> 2) * 4 * kFdecStride + (raster & 3) * 4;
}

const uint8_t *FencBlock4x4(const MbBuffers *buf, int block)
{
    const int raster = BLK4x4_IDX_MAP[block];
    return buf->fenc + (raster >> 2) * 4 * kFencStride + (raster & 3) * 4;
}

void ClearLevels(int16_t *levels, int n)
{
    std::memset(levels, 0, sizeof(int16_t) * static_cast<size_t>(n));
}

// Predicts into fdec, transforms the difference and codes the 16 DC coefficients apart from the AC
// ones. Each part is quantised, stored as levels for the writers and scaled back, and the residual
// is added to the prediction at the end, once both parts are known.
void EncodeI16x16(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const QuantTables &q = ctx->quant;
    const int qp = mb->qp;
    uint8_t *fdec = buf->fdec + kFdecLuma;
    mb->transform8x8 = 0;
    k.predict_16x16[mb->i16Mode](fdec);
    k.sub16x16_dct(buf->dct, buf->fenc, fdec);
    // Unrolled, the gather has fixed addresses.
#pragma GCC unroll 16
    for (int i = 0; i < 16; i++) {
        // The DC leaves its block before quantisation, so the masks below speak for AC levels
        // alone. The zero left in slot 0 also stands as the DC when no DC level survives.
        buf->dc[BLK4x4_IDX_MAP[i]] = buf->dct[i][0];
        buf->dct[i][0] = 0;
    }
    mb->lumaCbp = 0;
    int emptyQuads = 0;
    for (int quad = 0; quad < 4; quad++) {
        // Bit j of the mask tells whether block 4 * quad + j kept a level, so mask 4 in quad 1
        // means that only block 6 needs scanning.
        const int mask = k.quant_4x4x4(&buf->dct[4 * quad], q.quant4Mf[kCqm4IntraY][qp], q.quant4Bias[kCqm4IntraY][qp]);
        if (mask == 0) {
            // No level in the quadrant: its coefficients are zeros already,
            // and its levels are cleared below if the AC blocks are coded
            // at all (the writers read them only then).
            emptyQuads |= 1 << quad;
            for (int j = 0; j < 4; j++) {
                buf->cache.nonZero[SCAN[4 * quad + j]] = 0;
            }
            continue;
        }
        for (int j = 0; j < 4; j++) {
            const int i = 4 * quad + j;
            int count = 0;
            if ((mask & (1 << j)) != 0) {
                // Limiting comes before both the scan and the dequantisation, so the levels
                // written and the levels reconstructed are the same ones. Clamping after the scan
                // would let the encoder's picture drift from the decoder's.
                VL264E_LimitLevels(ctx, buf->dct[i], 16);
                k.zigzag_scan_4x4_ac(buf->store.luma4x4[i], buf->dct[i]);
                count = VL264E_GetNonZeroCount(buf->store.luma4x4[i], 15);
            }
            if (count != 0) {
                k.dequant_4x4(buf->dct[i], q.dequant4[kCqm4IntraY], qp);
                // An I16x16 macroblock type can signal luma AC only for all four quadrants or
                // none, so a single nonzero level anywhere sets all four bits.
                mb->lumaCbp = 15;
            } else {
                // The coefficients are cleared as well as the levels, because add16x16_idct below
                // runs over all 16 blocks as soon as one of them is coded.
                ClearLevels(buf->store.luma4x4[i], 16);
                ClearLevels(buf->dct[i], 16);
            }
            buf->cache.nonZero[SCAN[i]] = static_cast<uint8_t>(count);
        }
    }
    if (mb->lumaCbp == 15) {
        for (int quad = 0; quad < 4; quad++) {
            if ((emptyQuads & (1 << quad)) != 0) {
                std::memset(buf->store.luma4x4[4 * quad], 0, 4 * sizeof(buf->store.luma4x4[0]));
            }
        }
    }
    k.dct4x4dc(buf->dc);
    // The DC coefficients have passed through a second transform, so they take position 0 of the
    // AC tables with half the multiplier and twice the bias.
    const int dcNonZero = k.quant_4x4_dc(buf->dc, q.quant4Mf[kCqm4IntraY][qp][0] >> 1,
                                         q.quant4Bias[kCqm4IntraY][qp][0] << 1);
    VL264E_LimitLevels(ctx, buf->dc, 16);
    // The quantiser's result stays valid after the clamp, which reduces a level's size but never
    // turns a nonzero level into zero.
    mb->lumaDcNonZero = dcNonZero != 0 ? 1 : 0;
    buf->cache.nonZero[SCAN[24]] = static_cast<uint8_t>(mb->lumaDcNonZero);
    if (mb->lumaDcNonZero != 0) {
        // The levels must be scanned out first, since the inverse transform and the dequantisation
        // work in place and replace them by the reconstructed DC values.
        k.zigzag_scan_4x4(buf->store.lumaDc, buf->dc);
        k.idct4x4dc(buf->dc);
        k.dequant_4x4_dc(buf->dc, q.dequant4[kCqm4IntraY], qp);
        for (int i = 0; i < 16; i++) {
            // Undoes the gather through the same map, so each block gets back the DC of its own
            // position.
            buf->dct[i][0] = buf->dc[BLK4x4_IDX_MAP[i]];
        }
    } else {
        ClearLevels(buf->store.lumaDc, 16);
    }
    // With AC levels every block takes the full inverse, with its DC already back in slot 0. With
    // DC alone the cheaper add reads buf->dc directly, and with neither the prediction stands as
    // the reconstruction.
    if (mb->lumaCbp == 15) {
        k.add16x16_idct(fdec, buf->dct);
    } else if (mb->lumaDcNonZero != 0) {
        k.add16x16_idct_dc(fdec, buf->dc);
    }
}

// Inverse 2x2 chroma DC of the quantised levels (column-major in
// frequency), scaled by the DC dequantisation factor d, by block position.
void InverseChromaDc(const int16_t dc[4], int32_t d, int16_t out[4])
{
    // The sums are formed in 32 bits and shifted once at the end, so no term is rounded
    // separately. With dc = {4, 0, 1, 0} and d = 160, out[0] and out[2] are 5 * 160 >> 5 = 25, and
    // out[1] and out[3] are 3 * 160 >> 5 = 15.
    const int32_t a = dc[0];
    const int32_t v = dc[1];
    const int32_t h = dc[2];
    const int32_t e = dc[3];
    out[0] = static_cast<int16_t>(((a + h + v + e) * d) >> 5);
    out[1] = static_cast<int16_t>(((a - h + v - e) * d) >> 5);
    out[2] = static_cast<int16_t>(((a + h - v - e) * d) >> 5);
    out[3] = static_cast<int16_t>(((a - h - v + e) * d) >> 5);
}

}  // namespace

namespace {

// Nonzero levels of 16 (16-bit counts in vector lanes).
int CountNonZero16(const int16_t *levels)
{
    uint16_t count = 0;
    for (int i = 0; i < 16; i++) {
        count = static_cast<uint16_t>(count + (levels[i] != 0 ? 1 : 0));
    }
    return count;
}

}  // namespace

// Counts of 15, 16 and 64 are built from the 16-wide sum; other counts take the plain loop, which
// reads exactly n levels.
int VL264E_GetNonZeroCount(const int16_t *levels, int n)
{
    // Every caller's block holds 16 levels at least, so a count of 15 is the
    // count of 16 less the last one.
    if (n == 16 || n == 15) {
        // For n = 15 with nonzero levels at 3 and 15, the sum is 2 and the last one is taken off,
        // giving 1. Slot 15 is read even though it is not counted, so it must be readable memory.
        return CountNonZero16(levels) - (n == 15 && levels[15] != 0 ? 1 : 0);
    }
    if (n == 64) {
        return CountNonZero16(levels) + CountNonZero16(levels + 16) + CountNonZero16(levels + 32) +
               CountNonZero16(levels + 48);
    }
    int count = 0;
    for (int i = 0; i < n; i++) {
        count += levels[i] != 0 ? 1 : 0;
    }
    return count;
}

// Clamps the levels in place to the symmetric range that a level_prefix of at most 15 can express.
void VL264E_LimitLevels(const EncoderContext *ctx, int16_t *levels, int n)
{
    // Profile 100 is High, where CAVLC may use longer level prefixes, so its levels need no limit.
    if (ctx->params.profile == 100) {
        return;
    }
    // Every level stored, clamped or not: a loop the compiler turns into
    // vector minima and maxima.
    for (int i = 0; i < n; i++) {
        const int v = levels[i];
        const int upper = v > kCavlcMaxLevelPrefix15 ? kCavlcMaxLevelPrefix15 : v;
        levels[i] = static_cast<int16_t>(upper < -kCavlcMaxLevelPrefix15 ? -kCavlcMaxLevelPrefix15 : upper);
    }
}

// Expects the block's prediction in fdec already and replaces it by the reconstruction, from which
// later blocks predict. With no level left, the prediction itself stays as the reconstruction.
void VL264E_EncodeI4x4(EncoderContext *ctx, int block, int qp)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const QuantTables &q = ctx->quant;
    int16_t dct[16];
    uint8_t *fdec = FdecBlock4x4(buf, block);
    k.sub4x4_dct(dct, FencBlock4x4(buf, block), fdec);
    int count = 0;
    if (k.quant_4x4(dct, q.quant4Mf[kCqm4IntraY][qp], q.quant4Bias[kCqm4IntraY][qp]) != 0) {
        VL264E_LimitLevels(ctx, dct, 16);
        k.zigzag_scan_4x4(buf->store.luma4x4[block], dct);
        count = VL264E_GetNonZeroCount(buf->store.luma4x4[block], 16);
    }
    if (count != 0) {
        k.dequant_4x4(dct, q.dequant4[kCqm4IntraY], qp);
        k.add4x4_idct(fdec, dct);
        // The bit is added to lumaCbp, never reset here, so the caller must set a starting value
        // before the first block. Block 13 belongs to quadrant 3 and adds 8.
        mb->lumaCbp |= 1 << (block >> 2);
    } else {
        // The scan may not have run for this block, so levels of an earlier attempt could still be
        // in the store.
        ClearLevels(buf->store.luma4x4[block], 16);
    }
    buf->cache.nonZero[SCAN[block]] = static_cast<uint8_t>(count);
}

// Indexed by the 8x8 prediction mode. The entry goes to predict_8x8_filter together with the
// block's availability, so it must be looked up with the same mode as the predictor that then uses
// the edge.
const uint8_t VL264E_PredI8x8Neighbors[12] = {2, 1, 3, 6, 11, 11, 11, 6, 1, 1, 2, 0};

// The 8x8 counterpart of VL264E_EncodeI4x4, with the same conditions: the prediction is in fdec
// and lumaCbp holds the bits of the blocks before.
void VL264E_EncodeI8x8(EncoderContext *ctx, int block, int qp)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const QuantTables &q = ctx->quant;
    int16_t dct[64];
    const int offset = (block >> 1) * 8;
    uint8_t *fdec = buf->fdec + kFdecLuma + offset * kFdecStride + (block & 1) * 8;
    const uint8_t *fenc = buf->fenc + offset * kFencStride + (block & 1) * 8;
    k.sub8x8_dct8(dct, fenc, fdec);
    int count = 0;
    if (k.quant_8x8(dct, q.quant8Mf[kCqm8IntraY][qp], q.quant8Bias[kCqm8IntraY][qp]) != 0) {
        VL264E_LimitLevels(ctx, dct, 64);
        k.zigzag_scan_8x8(buf->store.luma8x8[block], dct);
        count = VL264E_GetNonZeroCount(buf->store.luma8x8[block], 64);
    }
    if (count != 0) {
        k.dequant_8x8(dct, q.dequant8[kCqm8IntraY], qp);
        k.add8x8_idct8(fdec, dct);
        mb->lumaCbp |= 1 << block;
    } else {
        // 128 bytes are the block's 64 levels of two bytes.
        k.memzero_aligned(buf->store.luma8x8[block], 128);
    }
    // 1 marks a coded 8x8 block; the CAVLC writer replaces it by the counts
    // of the four interleaved 4x4 blocks it writes.
    for (int i = 4 * block; i < 4 * block + 4; i++) {
        buf->cache.nonZero[SCAN[i]] = count != 0 ? 1 : 0;
    }
}

namespace {

// Codes a plane's quantised 2x2 DC alone (its AC levels dropped): kept when
// the dequantisation factor is large or the optimisation leaves a level;
// returns whether it was coded.
bool CodeChromaDcOnly(EncoderContext *ctx, int plane, int16_t dc[4], int32_t d)
{
    MbBuffers *buf = ctx->mb.buf;
    const KernelTable &k = ctx->arch.kernels;
    // The optimisation runs before the scan and the inverse, so both use the levels it leaves.
    // When it leaves none, the function returns before touching the stored levels, the flag or
    // fdec.
    if (d <= 2048 && k.optimize_chroma_2x2_dc(dc, d) == 0) {
        return false;
    }
    buf->cache.nonZero[SCAN[25 + plane]] = 1;
    k.zigzag_scan_2x2_dc(buf->store.chromaDc[plane], dc);
    int16_t rec[4];
    InverseChromaDc(dc, d, rec);
    k.add8x8_idct_dc(buf->fdec + (plane == 0 ? kFdecCb : kFdecCr), rec);
    return true;
}

int32_t ChromaDcFactor(const QuantTables &q, int cat, int qp)
{
    // The step size doubles every 6 qp, so the table holds one period and the shift supplies the
    // rest. For qp 28 this is entry 4 shifted left by 4, or 16 times the table value.
    return q.dequant4[cat][qp % 6][0] << (qp / 6);
}

// Inter macroblocks whose chroma residual is small: the DC levels only.
bool EncodeChromaDcPath(EncoderContext *ctx)
{
    // True means that chroma is finished, possibly with nothing coded; false means that nothing
    // has been changed and the full path must run. The caller must have cleared the chroma levels,
    // counts and chromaCbp, because skipped planes are not written here.
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const QuantTables &q = ctx->quant;
    const int qp = mb->chromaQp;
    // The threshold follows the luma qp, while quantisation below uses the chroma qp. A lambda of
    // 1000 gives (1000 + 32) >> 6 = 16, so this path takes the macroblock when both planes' errors
    // add up to less than 64.
    const int32_t t = (VL264E_Lambda2(mb->qp) + 32) >> 6;
    // One call with the Cb pointers fills the errors of both planes, ssd[0] for Cb and ssd[1] for
    // Cr.
    int ssd[2];
    (void)k.var2_8x8(buf->fenc + kFencCb, buf->fdec + kFdecCb, ssd);
    if (ssd[0] + ssd[1] >= 4 * t) {
        return false;
    }
    for (int p = 0; p < 2; p++) {
        // A plane whose error is no larger than t keeps its prediction unchanged, even if the
        // other plane is coded.
        if (ssd[p] <= t) {
            continue;
        }
        const int cat = p == 0 ? kCqm4InterCb : kCqm4InterCr;
        int16_t dc[4];
        k.sub8x8_dct_dc(dc, buf->fenc + (p == 0 ? kFencCb : kFencCr), buf->fdec + (p == 0 ? kFdecCb : kFdecCr));
        if (k.quant_2x2_dc(dc, q.quant4Mf[cat][qp][0] >> 1, q.quant4Bias[cat][qp][0] << 1) == 0) {
            continue;
        }
        VL264E_LimitLevels(ctx, dc, 4);
        if (CodeChromaDcOnly(ctx, p, dc, ChromaDcFactor(q, cat, qp))) {
            // Set only if a plane really kept a DC level; otherwise the 0 set by the caller
            // remains.
            mb->chromaCbp = 1;
        }
    }
    return true;
}

}  // namespace

// Needs both chroma predictions in fdec and adds the residual to them. Inter macroblocks may take
// the DC path or lose weak AC levels; intra ones keep every level the quantiser leaves.
void VL264E_EncodeChroma(EncoderContext *ctx, bool inter)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const QuantTables &q = ctx->quant;
    const int qp = mb->chromaQp;
    mb->chromaCbp = 0;
    // All chroma counts and levels start at zero, so the shortcuts below can leave a plane or
    // block without writing to it.
    for (int i = 0; i < 8; i++) {
        buf->cache.nonZero[SCAN[16 + i]] = 0;
    }
    std::memset(buf->store.chromaAc, 0, sizeof(buf->store.chromaAc));
    for (int p = 0; p < 2; p++) {
        buf->cache.nonZero[SCAN[25 + p]] = 0;
    }
    std::memset(buf->store.chromaDc, 0, sizeof(buf->store.chromaDc));
    // The order of the conditions matters: EncodeChromaDcPath codes the planes itself, so it may
    // be called only for inter macroblocks of qp 18 or more.
    if (inter && mb->qp >= 18 && EncodeChromaDcPath(ctx)) {
        return;
    }
    bool anyAc = false;
    bool anyDc = false;
    for (int p = 0; p < 2; p++) {
        // Relies on the inter category of each plane directly following its intra category.
        const int cat = (p == 0 ? kCqm4IntraCb : kCqm4IntraCr) + (inter ? 1 : 0);
        uint8_t *fdec = buf->fdec + (p == 0 ? kFdecCb : kFdecCr);
        // Cb uses blocks 0..3 and Cr blocks 4..7 of the array that also holds luma coefficients,
        // so luma must be reconstructed before chroma is coded.
        int16_t (*dct)[16] = &buf->dct[4 * p];
        int16_t dc[4];
        k.sub8x8_dct(dct, buf->fenc + (p == 0 ? kFencCb : kFencCr), fdec);
        for (int i = 0; i < 4; i++) {
            dc[i] = dct[i][0];
            dct[i][0] = 0;
        }
        const int mask = k.quant_4x4x4(dct, q.quant4Mf[cat][qp], q.quant4Bias[cat][qp]);
        bool planeAc = false;
        int score = 0;
        // Without levels the blocks' coefficients are zeros, and their
        // levels and counts were cleared above.
        for (int i = 0; i < 4 && mask != 0; i++) {
            int16_t *levels = buf->store.chromaAc[4 * p + i];
            int count = 0;
            if ((mask & (1 << i)) != 0) {
                VL264E_LimitLevels(ctx, dct[i], 16);
                k.zigzag_scan_4x4_ac(levels, dct[i]);
                count = VL264E_GetNonZeroCount(levels, 15);
            }
            if (count != 0) {
                k.dequant_4x4(dct[i], q.dequant4[cat], qp);
                planeAc = true;
                if (inter) {
                    const int16_t first = levels[0];
                    levels[0] = 0;
                    score += k.decimate_score15(levels);
                    levels[0] = first;
                }
            } else {
                ClearLevels(levels, 16);
                ClearLevels(dct[i], 16);
            }
            buf->cache.nonZero[SCAN[16 + 4 * p + i]] = static_cast<uint8_t>(count);
        }
        k.dct2x2dc(dc);
        const int dcNonZero = k.quant_2x2_dc(dc, q.quant4Mf[cat][qp][0] >> 1, q.quant4Bias[cat][qp][0] << 1);
        VL264E_LimitLevels(ctx, dc, 4);
        anyDc = anyDc || dcNonZero != 0;
        // An inter plane whose AC levels score less than 7 in total is not worth its bits. Blocks
        // scoring 3, 3, 0 and 0 add up to 6, so their levels and counts are cleared again and at
        // most the DC is coded. A plane without AC scores 0 and comes here too.
        if (inter && score < 7) {
            for (int i = 0; i < 4; i++) {
                buf->cache.nonZero[SCAN[16 + 4 * p + i]] = 0;
                ClearLevels(buf->store.chromaAc[4 * p + i], 16);
            }
            if (dcNonZero != 0) {
                (void)CodeChromaDcOnly(ctx, p, dc, ChromaDcFactor(q, cat, qp));
            }
            continue;
        }
        // Reached only by planes that keep their AC levels, so a plane dropped above cannot raise
        // chromaCbp to 2.
        anyAc = anyAc || planeAc;
        // Without AC levels the blocks' residual is their DC alone (or
        // nothing): the DC-only add gives the full inverse's bytes.
        if (dcNonZero != 0) {
            buf->cache.nonZero[SCAN[25 + p]] = 1;
            k.zigzag_scan_2x2_dc(buf->store.chromaDc[p], dc);
            int16_t rec[4];
            InverseChromaDc(dc, ChromaDcFactor(q, cat, qp), rec);
            if (!planeAc) {
                k.add8x8_idct_dc(fdec, rec);
                continue;
            }
            for (int i = 0; i < 4; i++) {
                // Fills the slot emptied before quantisation. If the DC has no level, the slot
                // keeps its zero and the full inverse below adds AC alone.
                dct[i][0] = rec[i];
            }
        }
        if (planeAc) {
            k.add8x8_idct(fdec, dct);
        }
    }
    if (!anyAc) {
        for (int i = 0; i < 8; i++) {
            buf->cache.nonZero[SCAN[16 + i]] = 0;
        }
        std::memset(buf->store.chromaAc, 0, sizeof(buf->store.chromaAc));
    }
    // One value covers both planes: 2 for AC with DC, 1 for DC only, 0 for nothing. AC in Cb alone
    // therefore gives 2 for Cr as well, whose levels are then zeros.
    mb->chromaCbp = anyAc ? 2 : (anyDc ? 1 : 0);
}

// Works in two passes, because whether a block is kept depends on the score of the whole
// macroblock. The first quantises and scores without touching fdec; the second reconstructs the
// quadrants that stay.
void VL264E_EncodePBLumaDct4x4(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const QuantTables &q = ctx->quant;
    const int qp = mb->qp;
    k.sub16x16_dct(buf->dct, buf->fenc, buf->fdec + kFdecLuma);
    int scores[4] = {};
    int total = 0;
    for (int quad = 0; quad < 4; quad++) {
        const int mask =
            k.quant_4x4x4(&buf->dct[4 * quad], q.quant4Mf[kCqm4InterY][qp], q.quant4Bias[kCqm4InterY][qp]);
        if (mask == 0) {
            std::memset(buf->store.luma4x4[4 * quad], 0, 4 * sizeof(buf->store.luma4x4[0]));
            for (int j = 0; j < 4; j++) {
                buf->cache.nonZero[SCAN[4 * quad + j]] = 0;
            }
            continue;
        }
        for (int j = 0; j < 4; j++) {
            const int i = 4 * quad + j;
            int count = 0;
            if ((mask & (1 << j)) != 0) {
                VL264E_LimitLevels(ctx, buf->dct[i], 16);
                k.zigzag_scan_4x4(buf->store.luma4x4[i], buf->dct[i]);
                count = VL264E_GetNonZeroCount(buf->store.luma4x4[i], 16);
            }
            if (count != 0) {
                scores[quad] += k.decimate_score16(buf->store.luma4x4[i]);
            } else {
                ClearLevels(buf->store.luma4x4[i], 16);
            }
            buf->cache.nonZero[SCAN[i]] = static_cast<uint8_t>(count);
        }
        total += scores[quad];
    }
    mb->lumaCbp = 0;
    // Scores 5, 0, 0, 0 total 5, so the whole residual goes although its quadrant alone would pass
    // the limit of 4. The return leaves the prediction as the reconstruction.
    if (total < 6) {
        for (int i = 0; i < 16; i++) {
            buf->cache.nonZero[SCAN[i]] = 0;
            ClearLevels(buf->store.luma4x4[i], 16);
        }
        return;
    }
    for (int quad = 0; quad < 4; quad++) {
        for (int j = 0; j < 4; j++) {
            const int i = 4 * quad + j;
            // Scores 3, 3, 0, 0 pass the total of 6 but fail here in each quadrant, so lumaCbp
            // still ends as 0.
            if (scores[quad] < 4) {
                buf->cache.nonZero[SCAN[i]] = 0;
                ClearLevels(buf->store.luma4x4[i], 16);
                continue;
            }
            // The counts of the first pass tell which blocks hold quantised coefficients; a
            // cleared block needs no inverse.
            if (buf->cache.nonZero[SCAN[i]] != 0) {
                k.dequant_4x4(buf->dct[i], q.dequant4[kCqm4InterY], qp);
                k.add4x4_idct(FdecBlock4x4(buf, i), buf->dct[i]);
                mb->lumaCbp |= 1 << quad;
            }
        }
    }
}

// Applies the limits of the 4x4 version to 8x8 blocks: a block needs a score of at least 4 and the
// macroblock a total of at least 6. Coefficients stay in a local array until the total is known.
void VL264E_EncodePBLumaDct8x8(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const QuantTables &q = ctx->quant;
    const int qp = mb->qp;
    int16_t dct[4][64];
    k.sub16x16_dct8(dct, buf->fenc, buf->fdec + kFdecLuma);
    bool keep[4] = {};
    int total = 0;
    for (int b = 0; b < 4; b++) {
        if (k.quant_8x8(dct[b], q.quant8Mf[kCqm8InterY][qp], q.quant8Bias[kCqm8InterY][qp]) != 0) {
            VL264E_LimitLevels(ctx, dct[b], 64);
            k.zigzag_scan_8x8(buf->store.luma8x8[b], dct[b]);
            const int score = k.decimate_score64(buf->store.luma8x8[b]);
            total += score;
            keep[b] = score > 3;
        } else {
            k.memzero_aligned(buf->store.luma8x8[b], 128);
        }
    }
    mb->lumaCbp = 0;
    for (int b = 0; b < 4; b++) {
        const bool coded = total >= 6 && keep[b];
        if (coded) {
            k.dequant_8x8(dct[b], q.dequant8[kCqm8InterY], qp);
            uint8_t *fdec = buf->fdec + kFdecLuma + (b >> 1) * 8 * kFdecStride + (b & 1) * 8;
            k.add8x8_idct8(fdec, dct[b]);
            mb->lumaCbp |= 1 << b;
        } else {
            k.memzero_aligned(buf->store.luma8x8[b], 128);
        }
        for (int i = 4 * b; i < 4 * b + 4; i++) {
            buf->cache.nonZero[SCAN[i]] = coded ? 1 : 0;
        }
    }
}

// The 8x8 and 4x4 types resume the work of the mode decision: they restore the saved state of
// their candidate, then predict and code only the last block. The decision must have filled the
// matching backup, including the last block's mode.
void VL264E_EncodeIntra(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    if (mb->type == kMbI16x16) {
        EncodeI16x16(ctx);
    } else if (mb->type == kMbI8x8) {
        // The 8x8 candidate: blocks 0..2 were coded during the decision.
        const IntraBackup &b = buf->backup8x8;
        mb->transform8x8 = 1;
        // The backup is packed at 16 bytes a row and fdec has its own stride, so the copy goes row
        // by row. It must precede the prediction of block 3, which reads the pixels of its
        // neighbours from fdec.
        for (int y = 0; y < 16; y++) {
            std::memcpy(buf->fdec + kFdecLuma + y * kFdecStride, b.recon + 16 * y, 16);
        }
        std::memcpy(buf->store.luma8x8, b.levels, sizeof(b.levels));
        for (int i = 0; i < 16; i++) {
            buf->cache.nonZero[SCAN[i]] = b.nonZero[i];
        }
        for (int i = 0; i < 4; i++) {
            VL264E_SetI8x8ModeCache(&buf->cache, i, b.modes[i]);
        }
        // Must be restored before the last block is coded, which only adds its bit: a saved 5
        // becomes 13 when block 3 has levels.
        mb->lumaCbp = b.lumaCbp;
        const int mode = b.modes[3];
        uint8_t *fdec = buf->fdec + kFdecLuma + 8 * kFdecStride + 8;
        uint8_t edge[33];
        // The 8x8 predictors read the filtered neighbours from edge, not from the picture, so the
        // filter has to run first.
        k.predict_8x8_filter(fdec, edge, mb->avail8x8[3], VL264E_PredI8x8Neighbors[mode]);
        k.predict_8x8[mode](fdec, edge);
        VL264E_EncodeI8x8(ctx, 3, mb->qp);
    } else {
        // The 4x4 candidate: blocks 0..14 were coded during the decision.
        const IntraBackup &b = buf->backup4x4;
        mb->transform8x8 = 0;
        for (int y = 0; y < 16; y++) {
            std::memcpy(buf->fdec + kFdecLuma + y * kFdecStride, b.recon + 16 * y, 16);
        }
        std::memcpy(buf->store.luma4x4, b.levels, sizeof(b.levels));
        for (int i = 0; i < 16; i++) {
            buf->cache.nonZero[SCAN[i]] = b.nonZero[i];
            buf->cache.intraMode[LUMA_SCAN[i]] = b.modes[i];
        }
        // Restored before block 15 is coded for the same reason as in the 8x8 case: its bit is
        // added to the saved ones.
        mb->lumaCbp = b.lumaCbp;
        const int mode = b.modes[15];
        k.predict_4x4[mode](FdecBlock4x4(buf, 15));
        VL264E_EncodeI4x4(ctx, 15, mb->qp);
    }
    // Both planes share one mode and must be predicted before VL264E_EncodeChroma, which takes the
    // residual against fdec.
    k.predict_chroma[mb->chromaMode](buf->fdec + kFdecCb);
    k.predict_chroma[mb->chromaMode](buf->fdec + kFdecCr);
    VL264E_EncodeChroma(ctx, false);
    mb->cbp = mb->lumaCbp | (mb->chromaCbp << 4);
}

namespace {

void EncodeSkip(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    InterState *in = &ctx->inter;
    InterBlock *b = &in->blocks[0];
    in->partition = kPart16x16;
    // The skip vector is clipped to the picture's vector limits before it is stored in the block.
    b->mv[0] = static_cast<int16_t>(Clip3(in->limits.picMinX, in->limits.picMaxX, in->skipMv[0]));
    b->mv[1] = static_cast<int16_t>(Clip3(in->limits.picMinY, in->limits.picMaxY, in->skipMv[1]));
    // Only skip mode 1 builds the prediction here. In other modes fdec is left as it is, so it
    // must already hold the skip prediction.
    if (ctx->params.skipMode == 1) {
        VL264E_PointBlockAtRef(ctx, b, 0);
        VL264E_MbMcP(ctx);
    }
    mb->lumaCbp = 0;
    mb->chromaCbp = 0;
    mb->transform8x8 = 0;
    for (int i = 0; i < 28; i++) {
        // Clears luma (0..15), chroma AC (16..23), luma DC (24) and chroma DC (25 and 26); entry
        // 27 keeps its value.
        if (i != 27) {
            mb->buf->cache.nonZero[SCAN[i]] = 0;
        }
    }
}

void EncodeInter(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    InterState *in = &ctx->inter;
    // With dct8x8 equal to 1 no compensation is done here, so fdec must already hold the final
    // prediction on entry.
    if (ctx->params.dct8x8 != 1) {
        VL264E_MbMcP(ctx);
    }
    if (mb->transform8x8 != 0) {
        VL264E_EncodePBLumaDct8x8(ctx);
    } else {
        VL264E_EncodePBLumaDct4x4(ctx);
    }
    VL264E_EncodeChroma(ctx, true);
    const InterBlock *b = &in->blocks[0];
    // Without residual, a 16x16 block on reference 0 whose vector equals the skip vector is just
    // what a decoder derives for P_Skip. The type can change after coding because fdec then holds
    // the bare prediction, the same picture that skip gives.
    if (mb->lumaCbp == 0 && mb->chromaCbp == 0 && in->partition == kPart16x16 && b->ref == 0 &&
        b->mv[0] == in->skipMv[0] && b->mv[1] == in->skipMv[1]) {
        mb->type = kMbPSkip;
        mb->transform8x8 = 0;
        MbCache *c = &mb->buf->cache;
        for (int p : {5, 6, 9, 10}) {
            c->mvd[p][0] = 0;
            c->mvd[p][1] = 0;
        }
    }
    // The transform size flag is not sent for an inter macroblock without luma levels and a
    // decoder takes it as 0, so the state must agree.
    if (mb->lumaCbp == 0) {
        mb->transform8x8 = 0;
    }
}

}  // namespace

void VL264E_EncodeMB(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    // Relies on the intra types having the values below 3.
    if (mb->type < 3) {
        VL264E_EncodeIntra(ctx);
    } else if (mb->type == kMbPSkip) {
        EncodeSkip(ctx);
    } else {
        EncodeInter(ctx);
    }
    // Luma takes the low four bits and chroma the two above: 15 with chroma 2 gives 47. Computed
    // here for the skip and inter paths, which do not set cbp themselves.
    mb->cbp = mb->lumaCbp | (mb->chromaCbp << 4);
    // No qp delta is sent for such a macroblock, so a decoder carries the previous qp on. With qp
    // 30, prevQp 28 and nothing coded, the state must go back to 28. I16x16 always sends its delta
    // and keeps its qp.
    if (mb->type != kMbI16x16 && mb->lumaCbp == 0 && mb->chromaCbp == 0) {
        mb->qp = mb->prevQp;
        mb->qpDelta = 0;
    }
}

}  // namespace dodada::h264
