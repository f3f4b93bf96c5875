#include "h264/decoder/dec_cabac_syntax.h"

#include "h264/common/cabac_context_init.h"
#include "h264/common/cabac_tables.h"

namespace dodada::h264dec {

namespace {

// ctxIdxOffset of coded_block_flag (4 increments per category).
constexpr int32_t kCodedBlockFlagBase = 85;
// ctxIdxOffset + ctxBlockCatOffset of significant_coeff_flag,
// last_significant_coeff_flag and coeff_abs_level_minus1 (frame coding).
constexpr int32_t kSigBase[6] = {105, 120, 134, 149, 152, 402};
constexpr int32_t kLastBase[6] = {166, 181, 195, 210, 213, 417};
constexpr int32_t kAbsBase[6] = {227, 237, 247, 257, 266, 426};

// ctxIdxInc of significant_coeff_flag and last_significant_coeff_flag by
// scanning position in an 8x8 block of a frame macroblock.
constexpr uint8_t kSig8x8[63] = {0,  1,  2,  3,  4,  5,  5,  4,  4,  3,  3,  4,  4,  4,  5,  5,
                                 4,  4,  4,  4,  3,  3,  6,  7,  7,  7,  8,  9,  10, 9,  8,  7,
                                 7,  6,  11, 12, 13, 11, 6,  7,  8,  9,  14, 10, 9,  8,  6,  11,
                                 12, 13, 11, 6,  9,  14, 10, 9,  11, 12, 13, 11, 14, 10, 12};
constexpr uint8_t kLast8x8[63] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                                  2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4,
                                  4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8};

// A coeff_abs_level_minus1 suffix longer than this many one-bins is cut.
constexpr int32_t kMaxLevelSuffixOnes = 23;

bool IsNxN(const mb_info *mb)
{
    return mb->mbType == kMbI4x4 || mb->mbType == kMbI8x8;
}

}  // namespace

void start_decoding_cabac_slice(CabacEngine *e, const uint8_t *data, const uint8_t *end, bool iSlice, int32_t idc,
                     int32_t qp)
{
    CabacStartEngine(e, data, end);
    const int8_t(*mn)[2] = iSlice ? h264::CABAC_CONTEXT_INIT_I : h264::CABAC_CONTEXT_INIT_PB[idc];
    CabacInitContexts(e, mn, h264::kCabacInitContexts, qp);
}

int32_t CabacSkipFlagCtx(const mb_info *a, const mb_info *b)
{
    return 11 + (a != nullptr && a->mbType != kMbPSkip ? 1 : 0) + (b != nullptr && b->mbType != kMbPSkip ? 1 : 0);
}

int32_t CabacIntraMbTypeInc(const mb_info *a, const mb_info *b)
{
    return (a != nullptr && !IsNxN(a) ? 1 : 0) + (b != nullptr && !IsNxN(b) ? 1 : 0);
}

int32_t CabacTransform8x8Ctx(const mb_info *a, const mb_info *b)
{
    return 399 + (a != nullptr && a->transform_size_8x8_flag != 0 ? 1 : 0) +
           (b != nullptr && b->transform_size_8x8_flag != 0 ? 1 : 0);
}

int32_t CabacChromaPredModeInc(const mb_info *a, const mb_info *b)
{
    // Inter and I_PCM macroblocks hold 0.
    return (a != nullptr && a->intra_chroma_pred_mode != 0 ? 1 : 0) +
           (b != nullptr && b->intra_chroma_pred_mode != 0 ? 1 : 0);
}

int32_t decode_cabac_intra_mb_type(CabacEngine *e, int32_t ctxOffset, int32_t inc0)
{
    const bool iSlice = ctxOffset == 3;
    if (CabacDecodeDecision(e, ctxOffset + (iSlice ? inc0 : 0)) == 0) {
        return 0;  // I_NxN
    }
    if (CabacDecodeTerminate(e) != 0) {
        return 25;  // I_PCM
    }
    // Table 9-39: the increments of bins 2.. for the two offsets.
    const int32_t lumaCtx = ctxOffset + (iSlice ? 3 : 1);
    const int32_t chromaCtx = ctxOffset + (iSlice ? 4 : 2);
    const int32_t chroma2Ctx = ctxOffset + (iSlice ? 5 : 2);
    const int32_t mode0Ctx = ctxOffset + (iSlice ? 6 : 3);
    const int32_t mode1Ctx = ctxOffset + (iSlice ? 7 : 3);
    const int32_t luma = CabacDecodeDecision(e, lumaCtx);
    int32_t chroma = CabacDecodeDecision(e, chromaCtx);
    if (chroma != 0) {
        chroma += CabacDecodeDecision(e, chroma2Ctx);
    }
    int32_t mode = CabacDecodeDecision(e, mode0Ctx) << 1;
    mode |= CabacDecodeDecision(e, mode1Ctx);
    return 1 + mode + 4 * chroma + 12 * luma;
}

int32_t CabacDecodePMbType(CabacEngine *e)
{
    if (CabacDecodeDecision(e, 14) != 0) {
        return 4;
    }
    if (CabacDecodeDecision(e, 15) == 0) {
        return CabacDecodeDecision(e, 16) != 0 ? 3 : 0;
    }
    return CabacDecodeDecision(e, 17) != 0 ? 1 : 2;
}

int32_t CabacDecodeSubMbType(CabacEngine *e)
{
    if (CabacDecodeDecision(e, 21) != 0) {
        return 0;
    }
    if (CabacDecodeDecision(e, 22) == 0) {
        return 1;
    }
    return CabacDecodeDecision(e, 23) != 0 ? 2 : 3;
}

int32_t cabac_decode_intra_pred_mode(CabacEngine *e, int32_t predicted)
{
    if (CabacDecodeDecision(e, 68) != 0) {
        return predicted;
    }
    int32_t rem = CabacDecodeDecision(e, 69);
    rem |= CabacDecodeDecision(e, 69) << 1;
    rem |= CabacDecodeDecision(e, 69) << 2;
    return rem < predicted ? rem : rem + 1;
}

int32_t cabac_decode_intra_chroma_pred_mode(CabacEngine *e, int32_t inc0)
{
    if (CabacDecodeDecision(e, 64 + inc0) == 0) {
        return 0;
    }
    if (CabacDecodeDecision(e, 67) == 0) {
        return 1;
    }
    return CabacDecodeDecision(e, 67) == 0 ? 2 : 3;
}

namespace {

// ctxIdxInc of the significance map by block kind: 4x4-like blocks use the
// scanning position, chroma DC at most 2, 8x8 blocks the tables above.
enum class MapKind { kPosition, kChromaDc, k8x8 };

// last_significant_coeff_flag's contexts lie at a fixed distance from
// significant_coeff_flag's in every category but the 8x8 one.
constexpr int32_t kLastAfterSig = kLastBase[0] - kSigBase[0];
static_assert(kLastBase[1] - kSigBase[1] == kLastAfterSig && kLastBase[2] - kSigBase[2] == kLastAfterSig &&
              kLastBase[3] - kSigBase[3] == kLastAfterSig && kLastBase[4] - kSigBase[4] == kLastAfterSig);

// coeff_abs_level_minus1 beyond its 14 prefix bins: an Exp-Golomb suffix of
// order 0 in bypass bins, cut after kMaxLevelSuffixOnes one-bins.
[[gnu::always_inline]] inline int32_t LevelSuffix(CabacRegs &r)
{
    int32_t value = 0;
    int32_t bits = 0;
    while (bits < kMaxLevelSuffixOnes && !CabacOverrun(r) && CabacBypass(r) != 0) {
        value += 1 << bits;
        ++bits;
    }
    int32_t suffix = 0;
    while (bits-- > 0) {
        suffix = (suffix << 1) | CabacBypass(r);
    }
    return value + suffix;
}

// The significance map of a block of MaxCoeff coefficients whose
// significant_coeff_flag contexts start at sig: the scanning positions of
// the significant coefficients into positions, their count returned.
template <MapKind Kind, int32_t MaxCoeff>
[[gnu::always_inline]] inline int32_t SignificanceMap(CabacRegs &r, uint8_t *sig, uint8_t *positions)
{
    uint8_t *const last = sig + (Kind == MapKind::k8x8 ? kLastBase[kCatLuma8x8] - kSigBase[kCatLuma8x8] : kLastAfterSig);
    int32_t count = 0;
    for (int32_t i = 0; i < MaxCoeff - 1; ++i) {
        int32_t sigInc = i;
        int32_t lastInc = i;
        if constexpr (Kind == MapKind::k8x8) {
            sigInc = kSig8x8[i];
            lastInc = kLast8x8[i];
        } else if constexpr (Kind == MapKind::kChromaDc) {
            sigInc = lastInc = i < 2 ? i : 2;
        }
        if (CabacDecide(r, sig + sigInc) != 0) {
            positions[count++] = static_cast<uint8_t>(i);
            if (CabacDecide(r, last + lastInc) != 0) {
                return count;
            }
        }
    }
    positions[count++] = static_cast<uint8_t>(MaxCoeff - 1);  // the last coefficient, implied
    return count;
}

// The count levels of a block (last to first) into levels, with the
// coeff_abs_level_minus1 contexts starting at abs; gt1Cap is the largest
// ctxIdxInc past 5 of the bins after the first (3 for chroma DC, else 4).
// One state (the shared level state machine) stands for the counts of
// levels equal to and above 1 seen so far.
[[gnu::always_inline]] inline int32_t Levels(CabacRegs &r, uint8_t *abs, int32_t gt1Cap, int32_t count, int32_t *levels)
{
    const uint32_t restCap = 5 + static_cast<uint32_t>(gt1Cap);
    uint32_t node = 0;
    int32_t k = count - 1;
    for (; k >= 0 && !CabacOverrun(r); --k) {
        int32_t absLevel = 1;
        if (CabacDecide(r, abs + h264::kCabacLevelFirstInc[node]) != 0) {
            const uint32_t restInc = h264::kCabacLevelRestInc[node];
            uint8_t *const ctxN = abs + (restInc < restCap ? restInc : restCap);
            uint32_t state = *ctxN;  // in a register across the run of bins
            int32_t prefix = 1;
            while (prefix < 14 && !CabacOverrun(r) && CabacDecideState(r, state) != 0) {
                ++prefix;
            }
            *ctxN = static_cast<uint8_t>(state);
            absLevel = prefix + 1;
            if (prefix == 14) {
                absLevel += LevelSuffix(r);
            }
            node = h264::kCabacLevelNext[1][node];
        } else {
            node = h264::kCabacLevelNext[0][node];
        }
        const int32_t negative = -CabacBypass(r);
        levels[k] = (absLevel ^ negative) - negative;
    }
    for (; k >= 0; --k) {
        levels[k] = 0;  // not read: the data ran out
    }
    return count;
}

// residual_block_cabac on a local copy of the arithmetic state, after
// coded_block_flag when the category has one (Flagged): returns 0 when the
// flag is 0, else the count of significant coefficients.
template <MapKind Kind, int32_t MaxCoeff, bool Flagged>
int32_t ResidualBlock(CabacEngine *e, int32_t cat, int32_t inc, int32_t *levels, uint8_t *positions)
{
    CabacRegs r = CabacLoadRegs(e);
    int32_t count = 0;
    if (!Flagged || CabacDecide(r, e->ctx + kCodedBlockFlagBase + 4 * cat + inc) != 0) {
        count = SignificanceMap<Kind, MaxCoeff>(r, e->ctx + kSigBase[cat], positions);
        Levels(r, e->ctx + kAbsBase[cat], Kind == MapKind::kChromaDc ? 3 : 4, count, levels);
    }
    CabacStoreRegs(e, r);
    return count;
}

// The block of category cat, after its coded_block_flag when Flagged.
template <bool Flagged>
int32_t BlockOfCategory(CabacEngine *e, int32_t cat, int32_t inc, int32_t *levels, uint8_t *positions)
{
    switch (cat) {
    case kCatLumaDc:
    case kCatLuma4x4:
        return ResidualBlock<MapKind::kPosition, 16, Flagged>(e, cat, inc, levels, positions);
    case kCatChromaDc:
        return ResidualBlock<MapKind::kChromaDc, 4, Flagged>(e, cat, inc, levels, positions);
    case kCatLuma8x8:
        return ResidualBlock<MapKind::k8x8, 64, false>(e, cat, inc, levels, positions);
    default:  // the AC blocks
        return ResidualBlock<MapKind::kPosition, 15, Flagged>(e, cat, inc, levels, positions);
    }
}

}  // namespace

int32_t cabac_residual_block(CabacEngine *e, int32_t cat, int32_t *levels, uint8_t *positions)
{
    return BlockOfCategory<false>(e, cat, 0, levels, positions);
}

int32_t CabacDecodeCodedBlock(CabacEngine *e, int32_t cat, int32_t inc, int32_t *levels, uint8_t *positions)
{
    return BlockOfCategory<true>(e, cat, inc, levels, positions);
}

}  // namespace dodada::h264dec
