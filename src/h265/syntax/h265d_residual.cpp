/*
 * Decodes the coefficients of one transform block from the CABAC stream into a raster array.
 * residual_coding reads the position of the last coefficient, then walks the 4x4 sub-blocks
 * backwards from there, reading in each the significance flags, the greater-than-1 and
 * greater-than-2 flags, the signs and the remaining levels. The scan orders and significance
 * contexts come from tables computed at compile time. Within the walk the engine registers live in
 * a local copy, which is written back to the shared record on every way out.
 */
#include "h265/syntax/h265d_residual.h"

#include "h265/syntax/h265d_cabac_syntax.h"
#include "h265/syntax/h265d_decoder.h"
#include "support/securec.h"

namespace dodada::h265dec {

namespace {

// Offsets into the engine's context states. The groups lie back to back: 4 for coded sub-blocks,
// 42 for significance (27 luma, 15 chroma) and 24 for greater-than-1 lead from 84 to 88, 130 and
// 154.
constexpr int32_t kCtxCodedSubBlock = 84;
constexpr int32_t kCtxSig = 88;
constexpr int32_t kCtxGreater1 = 130;
constexpr int32_t kCtxGreater2 = 154;

// sigCtx of the positions of a 4x4 block.
constexpr uint8_t g_aucCtxIdxMap[16] = {0, 1, 4, 5, 2, 3, 4, 5, 6, 6, 8, 8, 7, 7, 8, 8};

struct ScanTables {
    // [log2 size 0..3][scanIdx][position][x, y]
    uint8_t order[4][3][64][2];
    // The inverse: [log2 size][scanIdx][y][x] the position in the scan.
    uint8_t position[4][3][8][8];
};

// Fills scan 0 diagonally, scan 1 row by row and scan 2 column by column, then inverts all three.
constexpr ScanTables MakeScans()
{
    ScanTables t{};
    for (int log2 = 0; log2 < 4; ++log2) {
        const int size = 1 << log2;
        int i = 0;
        int x = 0;
        int y = 0;
        while (i < size * size) {
            // Walks one diagonal from lower left to upper right and skips cells outside the block.
            // A 2x2 block gives (0, 0), (0, 1), (1, 0), (1, 1).
            while (y >= 0) {
                if (x < size && y < size) {
                    t.order[log2][0][i][0] = static_cast<uint8_t>(x);
                    t.order[log2][0][i][1] = static_cast<uint8_t>(y);
                    ++i;
                }
                --y;
                ++x;
            }
            // After the walk x is one more than the starting y, so the next diagonal begins one
            // row lower.
            y = x;
            x = 0;
        }
        for (int k = 0; k < size * size; ++k) {
            t.order[log2][1][k][0] = static_cast<uint8_t>(k % size);
            t.order[log2][1][k][1] = static_cast<uint8_t>(k / size);
            t.order[log2][2][k][0] = static_cast<uint8_t>(k / size);
            t.order[log2][2][k][1] = static_cast<uint8_t>(k % size);
        }
        for (int scan = 0; scan < 3; ++scan) {
            for (int k = 0; k < size * size; ++k) {
                t.position[log2][scan][t.order[log2][scan][k][1]][t.order[log2][scan][k][0]] = static_cast<uint8_t>(k);
            }
        }
    }
    return t;
}

constexpr ScanTables kScans = MakeScans();

// Works out one significance context. prevCsbf has bit 0 set for a coded sub-block on the right
// and bit 1 for one below; these shift the higher contexts towards that side.
constexpr int32_t SigCtx(int32_t log2TrafoSize, int32_t cIdx, int32_t scanIdx, int32_t xC, int32_t yC,
                         int32_t prevCsbf)
{
    int32_t sigCtx = 0;
    if (log2TrafoSize == 2) {
        sigCtx = g_aucCtxIdxMap[(yC << 2) + xC];
    } else if (xC + yC == 0) {
        sigCtx = 0;
    } else {
        const int32_t xP = xC & 3;
        const int32_t yP = yC & 3;
        if (prevCsbf == 0) {
            sigCtx = xP + yP == 0 ? 2 : (xP + yP < 3 ? 1 : 0);
        } else if (prevCsbf == 1) {
            sigCtx = yP == 0 ? 2 : (yP == 1 ? 1 : 0);
        } else if (prevCsbf == 2) {
            sigCtx = xP == 0 ? 2 : (xP == 1 ? 1 : 0);
        } else {
            sigCtx = 2;
        }
        if (cIdx == 0) {
            if ((xC >> 2) + (yC >> 2) > 0) {
                sigCtx += 3;
            }
            // Example for luma 8x8, diagonal scan, no coded neighbours, at (5, 0): xP + yP = 1
            // gives 1, plus 3 outside the first sub-block, plus 9, makes 13.
            sigCtx += log2TrafoSize == 3 ? (scanIdx == 0 ? 9 : 15) : 21;
        } else {
            sigCtx += log2TrafoSize == 3 ? 9 : 12;
        }
    }
    // Chroma contexts follow the 27 luma ones, the highest being 27 + 2 + 12 = 41.
    return cIdx == 0 ? sigCtx : 27 + sigCtx;
}

// sigCtx of every position of a sub-block, by what it depends on: block
// size (log2 2..5), luma or chroma, scanIdx, prevCsbf, whether the
// sub-block is the first one (0, 0), and the position in the sub-block's
// scan. Looked up once per sub-block instead of worked out per position.
struct SigCtxTables {
    uint8_t ctx[4][2][3][4][2][16];
};

constexpr SigCtxTables MakeSigCtxTables()
{
    SigCtxTables t{};
    for (int log2 = 2; log2 <= 5; ++log2) {
        for (int chroma = 0; chroma < 2; ++chroma) {
            for (int scan = 0; scan < 3; ++scan) {
                for (int csbf = 0; csbf < 4; ++csbf) {
                    for (int first = 0; first < 2; ++first) {
                        // Any sub-block other than (0, 0) gives the same
                        // contexts; (1, 0) stands for them (a 4x4 block
                        // has only the first).
                        const int xS = first != 0 || log2 == 2 ? 0 : 1;
                        for (int n = 0; n < 16; ++n) {
                            // The scan inside a sub-block is the one for a 4x4 block, so index n
                            // here matches the position n in the decoding loop.
                            const int xC = (xS << 2) + kScans.order[2][scan][n][0];
                            const int yC = kScans.order[2][scan][n][1];
                            t.ctx[log2 - 2][chroma][scan][csbf][first][n] =
                                static_cast<uint8_t>(SigCtx(log2, chroma, scan, xC, yC, csbf));
                        }
                    }
                }
            }
        }
    }
    return t;
}

constexpr SigCtxTables kSigCtx = MakeSigCtxTables();

}  // namespace

namespace {

// coeff_abs_level_remaining: unary prefix (at most 32 ones), then the
// suffix by the Rice parameter.
template <typename Engine>
uint64_t AbsLevelRemaining(Engine *c, int32_t rice)
{
    using cabac_detail::CabacBypass;
    // The limit of 32 ends the prefix even when the stream keeps delivering ones.
    int32_t prefix = 0;
    while (prefix < 32 && CabacBypass(c) != 0) {
        ++prefix;
    }
    // Short form: prefix 2, rice 1 and a suffix bit of 1 give 2 * 2 + 1 = 5.
    if (prefix <= 3) {
        return (static_cast<uint64_t>(prefix) << rice) + cabac_detail::CabacBypassBins(c, rice);
    }
    // Each further prefix bit doubles the range. With rice 0, prefix 4 covers 4 to 5 and prefix 5
    // covers 6 to 9. Prefix 32 with rice 4 takes 33 suffix bits, hence the 64-bit result.
    const int32_t bits = prefix - 3 + rice;
    uint64_t suffix = 0;
    for (int32_t i = 0; i < bits; ++i) {
        suffix = (suffix << 1) | static_cast<uint64_t>(CabacBypass(c));
    }
    return (((1ull << (prefix - 3)) + 2) << rice) + suffix;
}

// Writes the engine registers back into the record however the level loop
// ends.
struct RegsWriteBack {
    // Held by reference, so the destructor stores the registers as they are at the exit. The guard
    // must be declared after the registers to be destroyed before them.
    const H265D_CABAC_REGS &regs;
    H265D_CABAC *cabac;
    ~RegsWriteBack()
    {
        regs.StoreTo(cabac);
    }
};

}  // namespace

uint64_t decode_coeff_abs_level_remaining(H265D_CABAC *c, int32_t rice)
{
    return AbsLevelRemaining(c, rice);
}

// Gives {x, y} pairs indexed by scan position, from a static table. log2Size must be 0 to 3 and
// scanIdx 0 to 2; neither is checked.
const uint8_t (*ScanOrder(int32_t log2Size, int32_t scanIdx))[2]
{
    return kScans.order[log2Size][scanIdx];
}

// coeffs must hold size * size values and is cleared here once the last position has been read. On
// kH265BadSliceData it may be partly filled.
uint32_t residual_coding(H265D_CABAC *c, const H265D_RESIDUAL_PARAMS &params, int32_t log2TrafoSize,
                         int32_t transquantBypass, int32_t cIdx, int32_t scanIdx, int16_t *coeffs,
                         H265D_RESIDUAL_OUT *out, void *pUserData, IVL265D_LogFxn logFxn)
{
    const int32_t size = 1 << log2TrafoSize;
    out->transformSkip = 0;
    out->nonZeroEnd = 0;
    if (params.transformSkipEnabled != 0 && transquantBypass == 0 &&
        log2TrafoSize <= params.log2MaxTransformSkipSize) {
        out->transformSkip = decode_transform_skip_flag(c, cIdx);
    }
    // The stream carries both prefixes before either suffix, so these four calls cannot be paired
    // by coordinate.
    const int32_t prefixX = decode_last_significant_coeff_x_prefix(c, log2TrafoSize, cIdx);
    const int32_t prefixY = decode_last_significant_coeff_y_prefix(c, log2TrafoSize, cIdx);
    if (prefixX > 9) {
        logFxn(pUserData, kLogError,
               "IVL265D_Decode : the value of last_sig_coeff_x_prefix is %d, it should be in the range of 0~9!\n",
               prefixX);
        return kH265BadSliceData;
    }
    if (prefixY > 9) {
        logFxn(pUserData, kLogError,
               "IVL265D_Decode : the value of last_sig_coeff_y_prefix is %d, it should be in the range of 0~9!\n",
               prefixY);
        return kH265BadSliceData;
    }
    int32_t lastX = decode_last_significant_coeff_suffix(c, prefixX);
    int32_t lastY = decode_last_significant_coeff_suffix(c, prefixY);
    // In the vertical scan the two coordinates are coded swapped.
    if (scanIdx == 2) {
        const int32_t t = lastX;
        lastX = lastY;
        lastY = t;
    }
    (void)memset_s(coeffs, sizeof(int16_t) * static_cast<size_t>(size * size), 0,
                   sizeof(int16_t) * static_cast<size_t>(size * size));
    const int32_t log2Sb = log2TrafoSize - 2;
    const auto *subScan = kScans.order[log2Sb][scanIdx];
    const auto *posScan = kScans.order[2][scanIdx];
    // The last sub-block and scan position, looked up rather than searched
    // for from the end of the scan (up to 1024 steps in a 32x32 block).
    const int32_t lastSubBlock = kScans.position[log2Sb][scanIdx][lastY >> 2][lastX >> 2];
    const int32_t lastScanPos = kScans.position[2][scanIdx][lastY & 3][lastX & 3];
    // The sub-block loop below decodes most of the block's bins: it works
    // on a local copy of the engine registers.
    H265D_CABAC_REGS regs(*c);
    const RegsWriteBack writeBack{regs, c};
    uint8_t *const states = c->states;
    uint16_t codedRows[8] = {};  // bit xS of row yS: coded sub-block
    const int32_t sbWidth = 1 << log2Sb;
    int32_t greater1State = 1;  // greater1Ctx after the previous coded sub-block
    bool firstSubBlock = true;
    const bool chroma = cIdx != 0;
    for (int32_t i = lastSubBlock; i >= 0; --i) {
        const int32_t xS = subScan[i][0];
        const int32_t yS = subScan[i][1];
        // Neighbours beyond the block's edge count as not coded.
        const int32_t right = xS + 1 < sbWidth ? (codedRows[yS] >> (xS + 1)) & 1 : 0;
        const int32_t below = yS + 1 < sbWidth ? (codedRows[yS + 1] >> xS) & 1 : 0;
        int32_t coded = 1;
        bool inferDc = false;
        // The sub-block with the last coefficient and the first sub-block carry no flag and are
        // taken as coded. inferDc is set only where a flag was read.
        if (i < lastSubBlock && i > 0) {
            const int32_t ctx = kCtxCodedSubBlock + (chroma ? 2 : 0) + ((right | below) != 0 ? 1 : 0);
            coded = cabac_detail::CabacDecision(&regs, &states[ctx]);
            inferDc = true;
        }
        if (coded != 0) {
            codedRows[yS] = static_cast<uint16_t>(codedRows[yS] | (1u << xS));
        }
        const int32_t prevCsbf = right | (below << 1);
        // Significant positions of the sub-block in reverse scan order.
        int32_t sigPos[16];
        int32_t numSig = 0;
        int32_t n = 15;
        // The last position is known to be significant, so no flag is read for it and the search
        // starts one below.
        if (i == lastSubBlock) {
            sigPos[numSig++] = lastScanPos;
            n = lastScanPos - 1;
        }
        if (coded != 0) {
            const uint8_t *sigCtx = kSigCtx.ctx[log2TrafoSize - 2][chroma ? 1 : 0][scanIdx][prevCsbf][i == 0 ? 1 : 0];
            uint8_t *sigStates = states + kCtxSig;
            for (; n >= 0; --n) {
                // A sub-block flagged as coded has at least one coefficient. If none was found
                // down to position 1, position 0 must be it and has no flag in the stream.
                if (n > 0 || !inferDc) {
                    if (cabac_detail::CabacDecision(&regs, &sigStates[sigCtx[n]]) != 0) {
                        sigPos[numSig++] = n;
                        inferDc = false;
                    }
                } else {
                    sigPos[numSig++] = 0;  // inferred
                }
            }
        }
        // Skipping here leaves greater1State as the last sub-block with coefficients set it.
        if (numSig == 0) {
            continue;
        }
        int32_t ctxSet = (i == 0 || chroma) ? 0 : 2;
        // The previous sub-block ended with a level above 1, so larger levels are likelier and the
        // next context set is used.
        if (!firstSubBlock && greater1State == 0) {
            ++ctxSet;
        }
        firstSubBlock = false;
        int32_t greater1Ctx = 1;
        int32_t greater1[16] = {};
        int32_t firstGreater1 = -1;
        // At most eight greater-than-1 flags are coded per sub-block; later coefficients start
        // from a base of 1.
        const int32_t flagged = numSig < 8 ? numSig : 8;
        for (int32_t k = 0; k < flagged; ++k) {
            const int32_t ctx = kCtxGreater1 + (chroma ? 16 : 0) + 4 * ctxSet + greater1Ctx;
            greater1[k] = cabac_detail::CabacDecision(&regs, &states[ctx]);
            if (greater1[k] != 0) {
                // The context climbs from 1 to 3 while flags are 0, then drops to 0 at the first 1
                // and stays there.
                greater1Ctx = 0;
                if (firstGreater1 < 0) {
                    firstGreater1 = k;
                }
            } else if (greater1Ctx > 0 && greater1Ctx < 3) {
                ++greater1Ctx;
            }
        }
        greater1State = greater1Ctx;
        int32_t greater2 = 0;
        if (firstGreater1 >= 0) {
            greater2 = cabac_detail::CabacDecision(&regs, &states[kCtxGreater2 + (chroma ? 4 : 0) + ctxSet]);
        }
        const int32_t lastSig = sigPos[0];
        const int32_t firstSig = sigPos[numSig - 1];
        // sigPos runs backwards, so lastSig is the higher scan position. A distance above 3 hides
        // the sign of the coefficient decoded last.
        const bool signHidden = params.signDataHiding != 0 && transquantBypass == 0 && lastSig - firstSig > 3;
        const int32_t signCount = signHidden ? numSig - 1 : numSig;
        const uint32_t signs = cabac_detail::CabacBypassBins(&regs, signCount);
        int32_t rice = 0;
        int64_t sumAbs = 0;
        for (int32_t k = 0; k < numSig; ++k) {
            int64_t base = 1;
            if (k < 8) {
                base += greater1[k];
                if (k == firstGreater1) {
                    base += greater2;
                }
            }
            // The highest base the flags can express for this coefficient. Only when it is reached
            // does a remainder follow: both flags set give base 3, and a remainder of 4 makes
            // level 7.
            const int64_t needed = k < 8 ? (k == firstGreater1 ? 3 : 2) : 1;
            int64_t level = base;
            if (base == needed) {
                const uint64_t rem = AbsLevelRemaining(&regs, rice);
                level = base + static_cast<int64_t>(rem > (1ull << 40) ? (1ull << 40) : rem);
                // Larger levels raise the Rice parameter for the next remainder, up to 4: at rice
                // 0 a level of 4 exceeds 3 and moves it to 1.
                if (level > 3 * (1 << rice)) {
                    rice = rice + 1 < 4 ? rice + 1 : 4;
                }
            }
            sumAbs += level;
            bool negative = false;
            if (k < signCount) {
                negative = ((signs >> (signCount - 1 - k)) & 1) != 0;
            } else {
                // Only the final k gets here, so sumAbs already covers the whole sub-block; an odd
                // sum means negative.
                negative = (sumAbs & 1) != 0;  // the hidden sign of the first coefficient
            }
            const int64_t value = negative ? -level : level;
            // Checked in 64 bits before narrowing to int16_t, which would otherwise wrap silently.
            if (value < -32768 || value > 32767) {
                logFxn(pUserData, kLogError,
                       "IVL265D_Decode : the value of trans_coeff_level is %d, it should be in the range of "
                       "-32768~32767!\n",
                       static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : value)));
                return kH265BadSliceData;
            }
            const int32_t n2 = sigPos[k];
            const int32_t xC = (xS << 2) + posScan[n2][0];
            const int32_t yC = (yS << 2) + posScan[n2][1];
            const int32_t raster = xC + (yC << log2TrafoSize);
            coeffs[raster] = static_cast<int16_t>(value);
            // Scan order is not raster order, so the highest index is tracked. A 4x4 block with
            // its furthest coefficient at (0, 3) gives 13.
            if (raster + 1 > out->nonZeroEnd) {
                out->nonZeroEnd = raster + 1;
            }
        }
    }
    return kH265Ok;
}

}  // namespace dodada::h265dec
