/*
 * Reads the syntax elements of the slice data from the CABAC engine, turning bins into values and
 * mode constants. Context-coded bins go through Bin, which adapts one state of the record; bypass
 * bins leave the states alone. Every bin moves the shared engine on, so the calls must follow the
 * order in which the elements were coded. The functions at the end of the file read no bins: they
 * derive intra modes and the luma QP from parsed values. mvd_coding and pcm_sample can reject the
 * data, and log a message before they do.
 */
#include "h265/syntax/h265d_cabac_syntax.h"

#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_decoder.h"
#include "h265/syntax/h265d_residual.h"

namespace dodada::h265dec {

namespace {

// The state at the slot adapts with each call, so a wrong slot spoils later bins as well as this
// one.
int32_t Bin(H265D_CABAC *c, int32_t slot)
{
    return decode_decision(c, &c->states[slot]);
}

// Truncated unary bypass bins up to cMax.
int32_t TruncatedBypass(H265D_CABAC *c, int32_t cMax)
{
    // At cMax the loop stops without reading a closing zero, as none is coded there.
    int32_t v = 0;
    while (v < cMax && decode_bypass(c) != 0) {
        ++v;
    }
    return v;
}

}  // namespace

// Exp-Golomb code of order k: each leading one adds 2^k and raises k, then k suffix bits follow
// the zero. With k = 1 the bins 1 0 1 1 give 2 + 3 = 5.
uint32_t decode_exp_golomb_bypass(H265D_CABAC *c, int32_t k)
{
    uint64_t value = 0;
    int32_t ones = 0;
    // The limit of 32 ones ends the loop on data that never delivers a zero, and 64 bits hold the
    // sum until it is saturated on return.
    while (ones < 32 && decode_bypass(c) != 0) {
        value += 1ull << k;
        ++k;
        ++ones;
    }
    uint64_t suffix = 0;
    for (int32_t i = 0; i < k; ++i) {
        suffix = (suffix << 1) | static_cast<uint64_t>(decode_bypass(c));
    }
    value += suffix;
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

namespace {

// Reads a truncated unary prefix whose neighbouring bins share contexts. Each luma size has its
// own slots: 4x4 uses 0..2, 8x8 uses 3..5, 16x16 uses 6..9 and 32x32 uses 10..14. Chroma sizes
// share the slots from 15 on, with a larger shift for larger blocks.
int32_t LastPrefix(H265D_CABAC *c, int32_t base, int32_t log2TrafoSize, int32_t cIdx)
{
    int32_t offset = 0;
    int32_t shift = 0;
    if (cIdx == 0) {
        offset = 3 * (log2TrafoSize - 2) + ((log2TrafoSize - 1) >> 2);
        shift = (log2TrafoSize + 1) >> 2;
    } else {
        offset = 15;
        shift = log2TrafoSize - 2;
    }
    const int32_t cMax = (log2TrafoSize << 1) - 1;
    int32_t v = 0;
    while (v < cMax && Bin(c, base + offset + (v >> shift)) != 0) {
        ++v;
    }
    return v;
}

}  // namespace

int32_t decode_sao_merge_flag(H265D_CABAC *c)
{
    return Bin(c, CTX_SAO_MERGE);
}

int32_t decode_sao_type_idx(H265D_CABAC *c)
{
    // The bins 0, 10 and 11 stand for 0, 1 and 2; the second is a bypass bin.
    if (Bin(c, CTX_SAO_TYPE) == 0) {
        return 0;
    }
    return decode_bypass(c) == 0 ? 1 : 2;
}

int32_t decode_sao_offset_abs(H265D_CABAC *c, int32_t bitDepth)
{
    // The largest offset is 7 at 8 bits and 31 from 10 bits on.
    const int32_t depth = bitDepth < 10 ? bitDepth : 10;
    return TruncatedBypass(c, (1 << (depth - 5)) - 1);
}

int32_t decode_sao_offset_sign(H265D_CABAC *c)
{
    return decode_bypass(c);
}

int32_t decode_sao_band_position(H265D_CABAC *c)
{
    return static_cast<int32_t>(decode_bypass_bins(c, 5));
}

int32_t decode_sao_eo_class(H265D_CABAC *c)
{
    return static_cast<int32_t>(decode_bypass_bins(c, 2));
}

int32_t decode_split_coding_unit_flag(H265D_CABAC *c, int32_t condL, int32_t condA)
{
    // The slot is the number of neighbour conditions that hold, 0 to 2; decode_cu_skip_flag
    // chooses its slot the same way.
    return Bin(c, CTX_SPLIT_CU + (condL != 0 ? 1 : 0) + (condA != 0 ? 1 : 0));
}

int32_t decode_cu_transquant_bypass_flag(H265D_CABAC *c)
{
    return Bin(c, CTX_TRANSQUANT_BYPASS);
}

int32_t decode_cu_skip_flag(H265D_CABAC *c, int32_t condL, int32_t condA)
{
    return Bin(c, CTX_CU_SKIP + (condL != 0 ? 1 : 0) + (condA != 0 ? 1 : 0));
}

int32_t decode_pred_mode_flag(H265D_CABAC *c)
{
    return Bin(c, CTX_PRED_MODE);
}

int32_t decode_palette_mode_flag(H265D_CABAC *c)
{
    return Bin(c, CTX_PALETTE_MODE);
}

// Reads between one and four bins, depending on what the block may use. A partition that is not
// possible must not have its bin read, or the engine loses step with the data.
int32_t decode_part_mode(H265D_CABAC *c, int32_t intra, int32_t atMinSize, int32_t log2CbSize, int32_t ampEnabled)
{
    if (Bin(c, CTX_PART_MODE) != 0) {
        return PART_2Nx2N;
    }
    if (intra != 0) {
        return PART_NxN;  // only coded at the minimum size
    }
    if (atMinSize != 0) {
        if (Bin(c, CTX_PART_MODE + 1) != 0) {
            return PART_2NxN;
        }
        // Inter NxN only above 8x8.
        if (log2CbSize == 3) {
            // At 8x8 the bins 0 0 already mean Nx2N; larger minimum blocks need a third bin to
            // tell it from NxN.
            return PART_Nx2N;
        }
        return Bin(c, CTX_PART_MODE + 2) != 0 ? PART_Nx2N : PART_NxN;
    }
    const int32_t horizontal = Bin(c, CTX_PART_MODE + 1);
    // With AMP off the test ends before reading a bin. With AMP on, 0 1 1 is 2NxN, 0 1 0 0 is
    // 2NxnU and 0 1 0 1 is 2NxnD.
    if (ampEnabled == 0 || Bin(c, CTX_PART_MODE + 3) != 0) {
        return horizontal != 0 ? PART_2NxN : PART_Nx2N;
    }
    const int32_t second = decode_bypass(c);
    if (horizontal != 0) {
        return second == 0 ? PART_2NxnU : PART_2NxnD;
    }
    return second == 0 ? PART_nLx2N : PART_nRx2N;
}

int32_t decode_prev_intra_luma_pred_flag(H265D_CABAC *c)
{
    return Bin(c, CTX_PREV_INTRA_LUMA);
}

int32_t decode_mpm_idx(H265D_CABAC *c)
{
    return TruncatedBypass(c, 2);
}

int32_t decode_rem_intra_luma_pred_mode(H265D_CABAC *c)
{
    // Five bits are enough for the 32 modes left when the three most probable ones are taken out
    // of 35.
    return static_cast<int32_t>(decode_bypass_bins(c, 5));
}

int32_t decode_intra_chroma_pred_mode(H265D_CABAC *c)
{
    if (Bin(c, CTX_INTRA_CHROMA) == 0) {
        // The single zero bin stands for 4, the chroma mode that follows luma; otherwise two
        // bypass bits choose 0..3.
        return 4;
    }
    return static_cast<int32_t>(decode_bypass_bins(c, 2));
}

int32_t decode_merge_flag(H265D_CABAC *c)
{
    return Bin(c, CTX_MERGE_FLAG);
}

int32_t decode_merge_idx(H265D_CABAC *c, int32_t maxNumMergeCand)
{
    // With fewer than two candidates the index is not coded, so no bin may be read.
    if (maxNumMergeCand < 2) {
        return 0;
    }
    if (Bin(c, CTX_MERGE_IDX) == 0) {
        return 0;
    }
    // With five candidates the bypass part adds up to 3, for a highest index of 4.
    return 1 + TruncatedBypass(c, maxNumMergeCand - 2);
}

int32_t decode_inter_pred_idc(H265D_CABAC *c, int32_t nPbW, int32_t nPbH, int32_t cqtDepth)
{
    // A sum of 12 means an 8x4 or 4x8 block, which cannot be bi-predicted, so its first bin is
    // absent. That bin takes its slot from the coding tree depth, and the list bin has slot 4 to
    // itself.
    if (nPbW + nPbH != 12 && Bin(c, CTX_INTER_PRED_IDC + cqtDepth) != 0) {
        return PRED_BI;
    }
    return Bin(c, CTX_INTER_PRED_IDC + 4) != 0 ? PRED_L1 : PRED_L0;
}

int32_t decode_ref_idx_lx(H265D_CABAC *c, int32_t numRefIdxActive)
{
    const int32_t cMax = numRefIdxActive - 1;
    if (cMax <= 0) {
        return 0;
    }
    int32_t v = 0;
    // The first two bins have a context each and later ones are bypass. With four active
    // references cMax is 3, and the bins 1 1 1 give index 3 with no closing zero.
    while (v < cMax && v < 2) {
        if (Bin(c, CTX_REF_IDX + v) == 0) {
            return v;
        }
        ++v;
    }
    return v + TruncatedBypass(c, cMax - v);
}

int32_t decode_abs_mvd_greater0_flag(H265D_CABAC *c)
{
    return Bin(c, CTX_MVD_GREATER0);
}

int32_t decode_abs_mvd_greater1_flag(H265D_CABAC *c)
{
    return Bin(c, CTX_MVD_GREATER1);
}

int32_t decode_mvd(H265D_CABAC *c)
{
    // The 2 stands for the two greater flags, already read as 1 when this is called.
    const uint32_t magnitude = decode_exp_golomb_bypass(c, 1) + 2;
    const int32_t clipped = magnitude > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(magnitude);
    return decode_bypass(c) != 0 ? -clipped : clipped;
}

int32_t decode_mvd_sign_flag(H265D_CABAC *c)
{
    // For a magnitude of one the sign is all that is left to read, so the result is the whole
    // component.
    return decode_bypass(c) != 0 ? -1 : 1;
}

// Reads both greater0 flags, then the greater1 flags, then magnitude and sign per component, x
// before y. If the y value is out of range, mvd[0] has already been written when the error
// returns.
uint32_t mvd_coding(H265D_CABAC *c, int16_t mvd[2], void *pUserData, IVL265D_LogFxn logFxn)
{
    // A braced list is evaluated left to right, so the x flag is read before the y flag.
    const int32_t greater0[2] = {decode_abs_mvd_greater0_flag(c), decode_abs_mvd_greater0_flag(c)};
    int32_t greater1[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        if (greater0[i] != 0) {
            greater1[i] = decode_abs_mvd_greater1_flag(c);
        }
    }
    static const char *const kMessages[2] = {
        "IVL265D_Decode : the value of stMvd is %d,it should be in the range of -32768~32767!\n",
        "IVL265D_Decode : the value of stMvd is %d,it should be in the range of 0~32767!\n"};
    for (int i = 0; i < 2; ++i) {
        int32_t value = 0;
        if (greater1[i] != 0) {
            value = decode_mvd(c);
        } else if (greater0[i] != 0) {
            value = decode_mvd_sign_flag(c);
        }
        if (value < -32768 || value > 32767) {
            logFxn(pUserData, kLogError, kMessages[i], value);
            return kH265BadSliceData;
        }
        mvd[i] = static_cast<int16_t>(value);
    }
    return kH265Ok;
}

int32_t decode_mvp_lx_flag(H265D_CABAC *c)
{
    return Bin(c, CTX_MVP_FLAG);
}

int32_t decode_no_residual_syntax_flag(H265D_CABAC *c)
{
    // The bin is returned as read: 1 means that the coding unit has transform data.
    return Bin(c, CTX_RQT_ROOT_CBF);
}

int32_t decode_split_transform_flag(H265D_CABAC *c, int32_t log2TrafoSize)
{
    // The slot falls as the block grows: 0 for 32x32, 1 for 16x16, 2 for 8x8.
    return Bin(c, CTX_SPLIT_TRANSFORM + 5 - log2TrafoSize);
}

int32_t decode_cbf_luma(H265D_CABAC *c, int32_t trafoDepth)
{
    // The root of the transform tree has slot 1, and all deeper levels share slot 0.
    return Bin(c, CTX_CBF_LUMA + (trafoDepth == 0 ? 1 : 0));
}

int32_t decode_cbf_cb_cr(H265D_CABAC *c, int32_t trafoDepth)
{
    return Bin(c, CTX_CBF_CHROMA + trafoDepth);
}

int32_t decode_transform_skip_flag(H265D_CABAC *c, int32_t cIdx)
{
    return Bin(c, CTX_TRANSFORM_SKIP + (cIdx == 0 ? 0 : 1));
}

int32_t decode_last_significant_coeff_x_prefix(H265D_CABAC *c, int32_t log2TrafoSize, int32_t cIdx)
{
    return LastPrefix(c, CTX_LAST_X_PREFIX, log2TrafoSize, cIdx);
}

int32_t decode_last_significant_coeff_y_prefix(H265D_CABAC *c, int32_t log2TrafoSize, int32_t cIdx)
{
    return LastPrefix(c, CTX_LAST_Y_PREFIX, log2TrafoSize, cIdx);
}

// Turns a prefix into a coordinate. Up to 3 it is the position itself; above that it selects a
// range and the suffix a place in it. Prefix 7 has 2 suffix bits and base 4 * 3 = 12, so it covers
// 12..15.
int32_t decode_last_significant_coeff_suffix(H265D_CABAC *c, int32_t prefix)
{
    if (prefix <= 3) {
        return prefix;
    }
    const int32_t bits = (prefix >> 1) - 1;
    const auto suffix = static_cast<int32_t>(decode_bypass_bins(c, bits));
    return (1 << bits) * (2 + (prefix & 1)) + suffix;
}

uint32_t decode_coeff_sign_flag(H265D_CABAC *c, int32_t n)
{
    return decode_bypass_bins(c, n);
}

int32_t decode_cu_qp_delta_abs(H265D_CABAC *c)
{
    int32_t prefix = 0;
    // The first bin has its own context and the next four share one. Five ones mean that the rest
    // follows as an Exp-Golomb suffix, so a suffix of 0 gives 5.
    while (prefix < 5 && Bin(c, CTX_CU_QP_DELTA + (prefix == 0 ? 0 : 1)) != 0) {
        ++prefix;
    }
    if (prefix < 5) {
        return prefix;
    }
    const uint32_t suffix = decode_exp_golomb_bypass(c, 0);
    return suffix > 0x7FFFFFFF - 5 ? 0x7FFFFFFF : 5 + static_cast<int32_t>(suffix);
}

int32_t decode_cu_qp_delta_sign_flag(H265D_CABAC *c)
{
    return decode_bypass(c);
}

// Truncated binary code for a value in 0..n-1, in which the first u values are one bit shorter
// than the others. For n = 5, k is 2 and u is 3: two bits give 0..2 directly, while 3 asks for
// another bit and yields 6 - 3 or 7 - 3.
uint32_t xReadTruncBinCode(H265D_CABAC *c, uint32_t n)
{
    // One possible value takes no bits.
    if (n <= 1) {
        return 0;
    }
    int32_t k = 0;
    while ((2u << k) <= n) {
        ++k;
    }
    const uint32_t u = (2u << k) - n;
    const uint32_t v = decode_bypass_bins(c, k);
    if (v < u) {
        return v;
    }
    return ((v << 1) | static_cast<uint32_t>(decode_bypass(c))) - u;
}

uint32_t decode_palette_predictor_run(H265D_CABAC *c)
{
    return decode_exp_golomb_bypass(c, 0);
}

uint32_t decode_num_signalled_palette_entries(H265D_CABAC *c)
{
    return decode_exp_golomb_bypass(c, 0);
}

int32_t decode_new_palette_entry(H265D_CABAC *c)
{
    return static_cast<int32_t>(decode_bypass_bins(c, 8));
}

int32_t decode_palette_escape_val_present_flag(H265D_CABAC *c)
{
    return decode_bypass(c);
}

uint64_t decode_num_palette_indices_minus1(H265D_CABAC *c, int32_t maxPaletteIndex)
{
    // The parameter is 3 for a largest index below 7 and grows by one for every eight entries, so
    // 7 gives 4.
    return decode_coeff_abs_level_remaining(c, 3 + ((maxPaletteIndex + 1) >> 3));
}

int32_t decode_palette_index_idc(H265D_CABAC *c, int32_t cMax)
{
    // cMax is the largest value, while xReadTruncBinCode takes the number of values.
    return static_cast<int32_t>(xReadTruncBinCode(c, static_cast<uint32_t>(cMax) + 1));
}

int32_t decode_copy_above_palette_indices_flag(H265D_CABAC *c)
{
    return Bin(c, CTX_PALETTE_COPY_ABOVE);
}

int32_t decode_copy_above_indices_for_final_run_flag(H265D_CABAC *c)
{
    // Shares its slot with the copy-above flag, so bins of both elements adapt the same state.
    return Bin(c, CTX_PALETTE_COPY_ABOVE);
}

int32_t decode_palette_transpose_flag(H265D_CABAC *c)
{
    return Bin(c, CTX_PALETTE_TRANSPOSE);
}

// A run is coded as a prefix that selects a power-of-two range and a suffix within it. Prefixes 0
// and 1 are the run itself; prefix 3 covers 4..7 with two suffix bits.
int32_t decode_palette_run_value(H265D_CABAC *c, int32_t maxRun, int32_t copyAbove, int32_t indexIdc)
{
    int32_t cMax = 1;
    while ((2 << (cMax - 1)) <= maxRun) {
        ++cMax;  // floor(log2(maxRun)) + 1
    }
    static constexpr uint8_t kCopyAboveInc[5] = {5, 6, 6, 7, 7};
    static constexpr uint8_t kIndexInc[5] = {0, 3, 3, 4, 4};
    int32_t prefix = 0;
    while (prefix < cMax) {
        int32_t bin = 0;
        if (prefix < 5) {
            int32_t inc = copyAbove != 0 ? kCopyAboveInc[prefix] : kIndexInc[prefix];
            if (copyAbove == 0 && prefix == 0) {
                // In index mode the first bin's context depends on the palette index: 0, 1 to 2,
                // or 3 and above. This replaces the first entry of kIndexInc.
                inc = indexIdc == 0 ? 0 : (indexIdc < 3 ? 1 : 2);
            }
            bin = Bin(c, CTX_PALETTE_RUN_PREFIX + inc);
        } else {
            bin = decode_bypass(c);
        }
        if (bin == 0) {
            break;
        }
        ++prefix;
    }
    if (prefix < 2) {
        return prefix;
    }
    const int32_t base = 1 << (prefix - 1);
    // The last range is cut off at maxRun, hence the truncated code. For maxRun = 10, cMax is 4
    // and base 8, leaving the three values 8..10.
    if (prefix == cMax) {
        return base + static_cast<int32_t>(xReadTruncBinCode(c, static_cast<uint32_t>(maxRun - base) + 1));
    }
    return base + static_cast<int32_t>(decode_bypass_bins(c, prefix - 1));
}

uint32_t decode_palette_escape_val(H265D_CABAC *c, int32_t transquantBypass)
{
    // Bypassed blocks carry the sample itself in 8 bits; the others carry a third-order Exp-Golomb
    // value.
    return transquantBypass != 0 ? decode_bypass_bins(c, 8) : decode_exp_golomb_bypass(c, 3);
}

uint32_t pcm_sample(H265D_CABAC *c, int32_t log2CbSize, int32_t pcmBitDepthY, int32_t pcmBitDepthC,
                    int32_t bitDepth, int16_t *luma, int16_t *cb, int16_t *cr, void *pUserData,
                    IVL265D_LogFxn logFxn)
{
    const int32_t lumaCount = 1 << (2 * log2CbSize);
    const int32_t chromaCount = lumaCount / 4;
    // Each chroma plane has a quarter of the luma samples. An 8x8 block at 8 bits takes 512 + 2 *
    // 128 = 768 bits, or 96 bytes.
    const int32_t bits = lumaCount * pcmBitDepthY + 2 * chromaCount * pcmBitDepthC;
    const uint8_t *data = nullptr;
    // This restarts the engine behind the samples before they are read; data still points to their
    // first byte in the stream.
    CabacSkipBytes(c, &data, (bits + 7) / 8);
    if (data == nullptr) {
        logFxn(pUserData, kLogError, "IVL265D_Decode : the pcm is enable but it is empty!\n");
        return kH265BadSliceData;
    }
    H265D_BIT_STREAM bs{};
    bsInit(&bs, data, (bits + 7) / 8);
    const struct {
        int16_t *out;
        int32_t count;
        int32_t depth;
    } planes[3] = {{luma, lumaCount, pcmBitDepthY}, {cb, chromaCount, pcmBitDepthC}, {cr, chromaCount, pcmBitDepthC}};
    for (const auto &plane : planes) {
        for (int32_t i = 0; i < plane.count; ++i) {
            // Samples are written without gaps between rows and scaled up to the decoding depth: a
            // 5-bit sample in 8-bit video is shifted left by 3.
            plane.out[i] = static_cast<int16_t>(H265D_bs_read_n_bits(&bs, plane.depth) << (bitDepth - plane.depth));
        }
    }
    return kH265Ok;
}

// Builds the three most probable modes from the two neighbour candidates. The entries are always
// distinct, which the correction of rem in LumaIntraMode depends on.
void IntraMpmList(int32_t candA, int32_t candB, int32_t list[3])
{
    constexpr int32_t kPlanar = 0;
    constexpr int32_t kDc = 1;
    constexpr int32_t kVertical = 26;
    if (candA == candB) {
        if (candA < 2) {
            list[0] = kPlanar;
            list[1] = kDc;
            list[2] = kVertical;
        } else {
            list[0] = candA;
            // The two angular neighbours wrap around within 2..33: mode 10 gives 9 and 11, mode 2
            // gives 33 and 3.
            list[1] = 2 + ((candA + 29) % 32);
            list[2] = 2 + ((candA - 2 + 1) % 32);
        }
        return;
    }
    list[0] = candA;
    list[1] = candB;
    // The third entry is the first of planar, DC and vertical that is not yet in the list; planar
    // with DC leaves vertical.
    if (candA != kPlanar && candB != kPlanar) {
        list[2] = kPlanar;
    } else if (candA != kDc && candB != kDc) {
        list[2] = kDc;
    } else {
        list[2] = kVertical;
    }
}

int32_t LumaIntraMode(int32_t candA, int32_t candB, int32_t prevFlag, int32_t mpmIdx, int32_t rem)
{
    int32_t list[3];
    IntraMpmList(candA, candB, list);
    // mpmIdx refers to the order built by IntraMpmList, so this has to return before the list is
    // sorted.
    if (prevFlag != 0) {
        return list[mpmIdx];
    }
    // Ascending order, then rem raised past every entry not above it.
    for (int i = 0; i < 2; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            if (list[i] > list[j]) {
                const int32_t t = list[i];
                list[i] = list[j];
                list[j] = t;
            }
        }
    }
    int32_t mode = rem;
    // Each raise can reach the next entry, so the order matters. With the sorted list 9, 10, 11,
    // rem 8 stays 8 and rem 9 becomes 12.
    for (int32_t entry : list) {
        if (mode >= entry) {
            ++mode;
        }
    }
    return mode;
}

int32_t QpYFromPrediction(int32_t qpPred, int32_t cuQpDeltaVal, int32_t deltaCoded, int32_t qpBdOffsetY)
{
    if (deltaCoded == 0) {
        return qpPred;
    }
    // Wraps the sum into -qpBdOffsetY..51. With offset 0, prediction 50 and delta 5 give 107 % 52
    // = 3. The added 52 + 2 * qpBdOffsetY keeps the dividend from going negative for deltas in the
    // standard's range, as % would then give a negative remainder.
    return ((qpPred + cuQpDeltaVal + 52 + 2 * qpBdOffsetY) % (52 + qpBdOffsetY)) - qpBdOffsetY;
}

}  // namespace dodada::h265dec
