#include "h264/decoder/dec_quant_tables.h"

#include "h264/coeff_classes.h"

namespace dodada::h264dec {

namespace {

constexpr uint8_t kZigzag4x4Raster[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
constexpr uint8_t kZigzag8x8Raster[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr uint8_t ColumnMajor(uint8_t raster, int side)
{
    return static_cast<uint8_t>(side * (raster % side) + raster / side);
}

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
    const uint8_t *scan = size == 16 ? kZigzag4x4ColumnMajor : kZigzag8x8ColumnMajor;
    for (int k = 0; k < size; ++k) {
        list[scan[k]] = source[k];
    }
}

void CopyList(int32_t *dst, const int32_t *src, int size)
{
    for (int k = 0; k < size; ++k) {
        dst[k] = src[k];
    }
}

// Weight lists of one parameter set. fallbackLists (lists 0, 3, 6 and 7 of
// the sequence level under rule B) is null for rule A.
struct ListSource {
    const int32_t *present;
    const int32_t *useDefault;
    const int32_t (*lists4x4)[16];
    const int32_t (*lists8x8)[64];
};

void ChooseLists(DecObj *dec, const ListSource &src, bool ruleB)
{
    for (int i = 0; i < 8; ++i) {
        const bool is4x4 = i < 6;
        const int size = is4x4 ? 16 : 64;
        int32_t *dst = is4x4 ? dec->weightLists4x4[i] : dec->weightLists8x8[i - 6];
        const bool intra = is4x4 ? i < 3 : i == 6;
        if (src.present[i] != 0) {
            if (src.useDefault[i] != 0) {
                CopyDefault(dst, size, intra);
            } else {
                CopyList(dst, is4x4 ? src.lists4x4[i] : src.lists8x8[i - 6], size);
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

const uint8_t kZigzag4x4ColumnMajor[16] = {
    ColumnMajor(kZigzag4x4Raster[0], 4),  ColumnMajor(kZigzag4x4Raster[1], 4),  ColumnMajor(kZigzag4x4Raster[2], 4),
    ColumnMajor(kZigzag4x4Raster[3], 4),  ColumnMajor(kZigzag4x4Raster[4], 4),  ColumnMajor(kZigzag4x4Raster[5], 4),
    ColumnMajor(kZigzag4x4Raster[6], 4),  ColumnMajor(kZigzag4x4Raster[7], 4),  ColumnMajor(kZigzag4x4Raster[8], 4),
    ColumnMajor(kZigzag4x4Raster[9], 4),  ColumnMajor(kZigzag4x4Raster[10], 4), ColumnMajor(kZigzag4x4Raster[11], 4),
    ColumnMajor(kZigzag4x4Raster[12], 4), ColumnMajor(kZigzag4x4Raster[13], 4), ColumnMajor(kZigzag4x4Raster[14], 4),
    ColumnMajor(kZigzag4x4Raster[15], 4)};

namespace {

struct Zigzag8x8Table {
    uint8_t v[64];
    constexpr Zigzag8x8Table() : v()
    {
        for (int k = 0; k < 64; ++k) {
            v[k] = ColumnMajor(kZigzag8x8Raster[k], 8);
        }
    }
};
constexpr Zigzag8x8Table kZigzag8x8Built{};

}  // namespace

const uint8_t kZigzag8x8ColumnMajor[64] = {
#define Z(k) kZigzag8x8Built.v[k]
    Z(0),  Z(1),  Z(2),  Z(3),  Z(4),  Z(5),  Z(6),  Z(7),  Z(8),  Z(9),  Z(10), Z(11), Z(12),
    Z(13), Z(14), Z(15), Z(16), Z(17), Z(18), Z(19), Z(20), Z(21), Z(22), Z(23), Z(24), Z(25),
    Z(26), Z(27), Z(28), Z(29), Z(30), Z(31), Z(32), Z(33), Z(34), Z(35), Z(36), Z(37), Z(38),
    Z(39), Z(40), Z(41), Z(42), Z(43), Z(44), Z(45), Z(46), Z(47), Z(48), Z(49), Z(50), Z(51),
    Z(52), Z(53), Z(54), Z(55), Z(56), Z(57), Z(58), Z(59), Z(60), Z(61), Z(62), Z(63)
#undef Z
};

int32_t ChromaQp(int32_t lumaQp, int32_t offset)
{
    int32_t qpi = lumaQp + offset;
    qpi = qpi < 0 ? 0 : (qpi > 51 ? 51 : qpi);
    return h264::CHROMA_QP_TABLE[qpi];
}

void Scaling_List(int32_t *list, int size, int32_t *useDefault, DecBitstream *bs)
{
    const uint8_t *scan = size == 16 ? kZigzag4x4ColumnMajor : kZigzag8x8ColumnMajor;
    int32_t lastScale = 8;
    int32_t nextScale = 8;
    *useDefault = 0;
    for (int j = 0; j < size; ++j) {
        if (nextScale != 0) {
            const int32_t delta = se_v(bs);
            // delta_scale lies in -128..127; the modulo keeps any value in 0..255.
            nextScale = static_cast<int32_t>(((static_cast<int64_t>(lastScale) + delta) % 256 + 256) % 256);
            *useDefault = (j == 0 && nextScale == 0) ? 1 : 0;
        }
        list[scan[j]] = nextScale == 0 ? lastScale : nextScale;
        lastScale = list[scan[j]];
    }
}

void CalculateQuant4x4Param(DecObj *dec)
{
    for (int i = 0; i < 6; ++i) {
        for (int q = 0; q < 52; ++q) {
            for (int k = 0; k < 16; ++k) {
                dec->levelScale4x4[i][q][k] =
                    dec->weightLists4x4[i][k] * kNormAdjust4x4[q % 6][h264::CoeffClass4x4(k)] * (1 << (q / 6 + 2));
            }
        }
        dec->dequant[i] = &dec->levelScale4x4[i][0][0];
    }
}

void CalculateQuant8x8Param(DecObj *dec)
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

void init_dequant_tables(DecObj *dec)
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

void assign_quant_params(DecObj *dec)
{
    const SeqParamSet *sps = dec->activeSps;
    const PicParamSet *pps = dec->activePps;
    const bool seqMatrix = sps->seq_scaling_matrix_present_flag != 0;
    const bool picMatrix = pps->pic_scaling_matrix_present_flag != 0;
    if (!seqMatrix && !picMatrix) {
        init_dequant_tables(dec);
        return;
    }
    dec->flatDequant = 0;
    if (seqMatrix) {
        ChooseLists(dec, {sps->seq_scaling_list_present_flag, sps->use_default_scaling_matrix_flag,
                          sps->scaling_list_4x4, sps->scaling_list_8x8},
                    false);
    }
    if (picMatrix) {
        ChooseLists(dec, {pps->pic_scaling_list_present_flag, pps->use_default_scaling_matrix_flag,
                          pps->scaling_list_4x4, pps->scaling_list_8x8},
                    seqMatrix);
    }
    CalculateQuant4x4Param(dec);
    if (pps->transform_8x8_mode_flag != 0) {
        CalculateQuant8x8Param(dec);
    }
}

}  // namespace dodada::h264dec
