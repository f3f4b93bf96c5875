/*
 * Turns the scaling lists of the active parameter sets into the factors that scale coefficient
 * levels at each QP. assign_quant_params takes either flat weights or transmitted lists;
 * ChooseLists settles the weight lists in dec, and the two Calculate functions multiply them out
 * and point dec->dequant at the results, so the lists must be final before a table is built.
 * flatDequant ties the two paths together: it is set once the tables hold flat weights and cleared
 * before other lists go in.
 */
#include "h264/decoder/dec_quant_tables.h"

#include "h264/common/coeff_classes.h"

namespace dodada::h264dec {

namespace {

// Tables 7-3 and 7-4, in zig-zag order.
constexpr int32_t kDefault4x4Intra[16] = {6, 13, 13, 20, 20, 20, 28, 28, 28, 28, 32, 32, 32, 37, 37, 42};
constexpr int32_t kDefault4x4Inter[16] = {10, 14, 14, 20, 20, 20, 24, 24, 24, 24, 27, 27, 27, 30, 30, 34};
constexpr int32_t kDefault8x8Intra[64] = {
    6,  10, 10, 13, 11, 13, 16, 16, 16, 16, 18, 18, 18, 18, 18, 23, 23, 23, 23, 23, 23, 25,
    25, 25, 25, 25, 25, 25, 27, 27, 27, 27, 27, 27, 27, 27, 29, 29, 29, 29, 29, 29, 29, 31,
    31, 31, 31, 31, 31, 33, 33, 33, 33, 33, 36, 36, 36, 36, 38, 38, 38, 40, 40, 42};
constexpr int32_t kDefault8x8Inter[64] = {
    9,  13, 13, 15, 13, 15, 17, 17, 17, 17, 19, 19, 19, 19, 19, 21, 21, 21, 21, 21, 21, 22,
    22, 22, 22, 22, 22, 22, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 27,
    27, 27, 27, 27, 27, 28, 28, 28, 28, 28, 30, 30, 30, 30, 32, 32, 32, 33, 33, 35};

// normAdjust4x4 by QP % 6 and the number of odd coordinates of the position.
constexpr int32_t kNormAdjust4x4[6][3] = {{10, 13, 16}, {11, 14, 18}, {13, 16, 20},
                                          {14, 18, 23}, {16, 20, 25}, {18, 23, 29}};
constexpr int32_t kNormAdjust8x8[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26},
                                          {26, 23, 42, 24, 33, 31}, {28, 25, 45, 26, 35, 33},
                                          {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};

void CopyDefault(int32_t *list, int size, bool intra)
{
    const int32_t *source = size == 16 ? (intra ? kDefault4x4Intra : kDefault4x4Inter)
                                       : (intra ? kDefault8x8Intra : kDefault8x8Inter);
    const uint8_t *scan = size == 16 ? AC_ZIGZAG_SCAN_4x4 : AC_ZIGZAG_SCAN_8x8;
    for (int k = 0; k < size; ++k) {
        // The defaults are in scan order but the lists are column-major, so each value goes
        // through the scan: source[1] belongs to column 1, row 0 and lands in list[4].
        list[scan[k]] = source[k];
    }
}

// Copies index for index without a scan, so the parsed lists must already be column-major.
template <class T>
void CopyList(int32_t *dst, const T *src, int size)
{
    for (int k = 0; k < size; ++k) {
        dst[k] = src[k];
    }
}

// The weight lists from one parameter set's scaling lists. A list that is
// not present takes the list before it (4x4 lists 1, 2, 4 and 5), or, for
// lists 0, 3, 6 and 7, the default (rule A) or the sequence-level list
// already in place (rule B).
void ChooseLists(dec_obj *dec, const dodada::h26x::H264ScalingLists &src, bool ruleB)
{
    // Ascending order matters, because an absent list copies its finished predecessor: under rule
    // A with lists 0 to 2 absent, list 0 takes the intra default and 1 and 2 inherit it.
    for (int i = 0; i < 8; ++i) {
        const bool is4x4 = i < 6;
        const int size = is4x4 ? 16 : 64;
        int32_t *dst = is4x4 ? dec->weightLists4x4[i] : dec->weightLists8x8[i - 6];
        const bool intra = is4x4 ? i < 3 : i == 6;
        if (src.present[i] != 0) {
            if (src.useDefault[i] != 0) {
                CopyDefault(dst, size, intra);
            } else {
                CopyList(dst, is4x4 ? src.list4x4[i] : src.list8x8[i - 6], size);
            }
            continue;
        }
        if (i == 1 || i == 2 || i == 4 || i == 5) {
            CopyList(dst, dec->weightLists4x4[i - 1], size);
        } else if (!ruleB) {
            CopyDefault(dst, size, intra);
        }
        // Rule B keeps the sequence-level list already in place.
    }
}

}  // namespace

void CalculateQuant4x4Param(dec_obj *dec)
{
    for (int i = 0; i < 6; ++i) {
        for (int q = 0; q < 52; ++q) {
            for (int k = 0; k < 16; ++k) {
                // Weight 16 at position 0 and q = 28 gives 16 * 16 * (1 << 6) = 16384. The 2 added
                // to the shift gives the 4x4 factors an extra scale of four that the 8x8 factors
                // do not have.
                dec->levelScale4x4[i][q][k] =
                    dec->weightLists4x4[i][k] * kNormAdjust4x4[q % 6][h264::CoeffClass4x4(k)] * (1 << (q / 6 + 2));
            }
        }
        dec->dequant[i] = &dec->levelScale4x4[i][0][0];
    }
}

void CalculateQuant8x8Param(dec_obj *dec)
{
    for (int i = 0; i < 2; ++i) {
        for (int q = 0; q < 52; ++q) {
            for (int k = 0; k < 64; ++k) {
                dec->levelScale8x8[i][q][k] =
                    dec->weightLists8x8[i][k] * kNormAdjust8x8[q % 6][h264::CoeffClass8x8(k)] * (1 << (q / 6));
            }
        }
        dec->dequant[6 + i] = &dec->levelScale8x8[i][0][0];
    }
}

void init_dequant_tables(dec_obj *dec)
{
    // The tables are a function of the lists alone: rebuilt from flat lists
    // they would come out as they are.
    if (dec->flatDequant != 0) {
        return;
    }
    for (auto &list : dec->weightLists4x4) {
        for (int32_t &w : list) {
            w = 16;
        }
    }
    for (auto &list : dec->weightLists8x8) {
        for (int32_t &w : list) {
            w = 16;
        }
    }
    CalculateQuant4x4Param(dec);
    CalculateQuant8x8Param(dec);
    dec->flatDequant = 1;
}

void assign_quant_params(dec_obj *dec)
{
    const SeqParamSet *sps = dec->activeSps;
    const PicParamSet *pps = dec->activePps;
    const bool seqMatrix = sps->seq_scaling_matrix_present_flag != 0;
    const bool picMatrix = pps->pic_scaling_matrix_present_flag != 0;
    if (!seqMatrix && !picMatrix) {
        init_dequant_tables(dec);
        return;
    }
    // Cleared before the lists change, so that the next use without matrices rebuilds the flat
    // tables.
    dec->flatDequant = 0;
    if (seqMatrix) {
        ChooseLists(dec, sps->scaling, false);
    }
    if (picMatrix) {
        // Must follow the sequence-level call: under rule B, absent lists 0, 3, 6 and 7 keep what
        // that call wrote. Without a sequence matrix, rule A fills all eight lists.
        ChooseLists(dec, pps->scaling, seqMatrix);
    }
    CalculateQuant4x4Param(dec);
    if (pps->transform_8x8_mode_flag != 0) {
        CalculateQuant8x8Param(dec);
    }
}

}  // namespace dodada::h264dec
