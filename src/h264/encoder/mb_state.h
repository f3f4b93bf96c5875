// Macroblock-level state of a slice context: the macroblock buffers, the
// neighbour cache of the current macroblock, the per-row records of the
// current and previous macroblock rows and the per-picture macroblock
// arrays the loop filter reads.
#ifndef DODADA_H264_ENCODER_MB_STATE_H
#define DODADA_H264_ENCODER_MB_STATE_H

#include <cstdint>

namespace dodada::h264 {

// Macroblock types.
constexpr int32_t kMbI4x4 = 0;
constexpr int32_t kMbI8x8 = 1;
constexpr int32_t kMbI16x16 = 2;
constexpr int32_t kMbPInter = 4;
constexpr int32_t kMbP8x8 = 5;
constexpr int32_t kMbPSkip = 6;

// Neighbour availability bits.
constexpr uint8_t kNbLeft = 1;
constexpr uint8_t kNbTop = 2;
constexpr uint8_t kNbTopRight = 4;
constexpr uint8_t kNbTopLeft = 8;

constexpr uint8_t kNzUnavailable = 0x80;

// Byte offsets inside the macroblock buffers.
constexpr int kFencCb = 256;
constexpr int kFencCr = 264;
constexpr int kFdecLuma = 64;
constexpr int kFdecCb = 608;
constexpr int kFdecCr = 624;

// Positions in the nonzero-count cache (8 columns, 6 rows): luma blocks
// 0..15 in coding order, Cb 16..19, Cr 20..23, then the luma, Cb and Cr DC
// flags.
inline constexpr uint8_t SCAN[28] = {20, 21, 28, 29, 22, 23, 30, 31, 36, 37, 44, 45, 38, 39, 46, 47,
                                     9,  10, 17, 18, 33, 34, 41, 42, 11, 0,  24, 0};
// Positions in the intra-mode cache (6 columns, 5 rows) of luma blocks 0..15.
inline constexpr uint8_t LUMA_SCAN[16] = {7, 8, 13, 14, 9, 10, 15, 16, 19, 20, 25, 26, 21, 22, 27, 28};
// Coding-order block -> raster position (y * 4 + x) of the 4x4 block (a
// constant the compiler folds into unrolled loops).
inline constexpr uint8_t BLK4x4_IDX_MAP[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

struct MbCache {
    int32_t neighbourType[4];  // top-left, top, top-right, left; -1 unavailable
    uint8_t nonZero[48];
    int8_t intraMode[30];
    int8_t ref[6];
    int16_t mv[12][2];
    int16_t mvd[12][2];
};

struct MbRowInfo {
    int8_t intraModes[16];  // raster order
    uint8_t chromaModeWritten;
    uint8_t lumaNonZero[16];  // raster order
    uint8_t chromaNonZero[8];  // Cb 2x2, Cr 2x2
    int16_t mv[4][2];
    int16_t mvd[4][2];
    int32_t type;
    uint16_t cbp;
    uint8_t qp;
    uint8_t transform8x8;
    uint8_t skip;
    int8_t ref;
};

// Per-picture macroblock arrays, written for reference frames.
struct MbPictureArrays {
    uint8_t *type;
    uint8_t *qp;
    uint8_t *transform8x8;
    uint8_t *neighbours;
    int8_t *ref;
    int16_t (*mv)[4][2];
    uint8_t (*nonZero)[16];  // raster order of the 4x4 blocks
    uint8_t *cbp;
};

// Coefficient store: levels after the zigzag scan as the writers read them.
struct CoeffStore {
    int16_t luma4x4[16][16];   // coding order
    int16_t chromaAc[8][16];   // Cb 0..3, Cr 4..7, AC from slot 0
    int16_t lumaDc[16];
    int16_t luma8x8[4][64];
    int16_t chromaDc[2][16];   // 4 values used each
};
static_assert(sizeof(CoeffStore) == 1376, "coefficient store layout");

// Reconstruction, levels and counts of an intra candidate kept while the
// other candidates are tried. The 4x4 candidate keeps the sixteen 4x4 blocks
// of levels and a mode per 4x4 block; the 8x8 candidate keeps the four 8x8
// blocks (the same bytes as CoeffStore::luma8x8) and its four modes in
// modes[0..3].
struct IntraBackup {
    uint8_t recon[16 * 16];
    int16_t levels[16][16];
    uint8_t nonZero[16];
    int32_t lumaCbp;
    int8_t modes[16];
};
static_assert(sizeof(IntraBackup::levels) == sizeof(CoeffStore::luma8x8), "an 8x8 candidate fits the backup");

// The buffers of one slice context, one allocation.
struct alignas(32) MbBuffers {
    uint8_t fenc[384];
    uint8_t fdec[864];
    int16_t dct[16][16];
    int16_t dc[16];
    CoeffStore store;
    IntraBackup backup4x4;
    IntraBackup backup8x8;
    MbCache cache;
};

// The state of the macroblock being coded and of the analysis.
struct MbState {
    int32_t address;
    int32_t x;
    int32_t y;
    int32_t lumaOffset;    // in the reconstructed luma plane
    int32_t chromaOffset;  // in the reconstructed chroma plane
    const uint8_t *srcY;
    const uint8_t *srcU;
    const uint8_t *srcV;
    int32_t prevType;
    int32_t prevQp;
    int32_t prevCbp;
    int32_t prevQpDelta;
    int32_t qpDelta;
    int32_t qp;
    int32_t chromaQp;
    uint8_t neighbours;
    uint8_t intraAvail;        // whole macroblock: top-right replaced by top
    uint8_t avail8x8[4];
    uint8_t avail4x4[16];
    int32_t lambda;
    int32_t type;
    // transform_size_8x8_flag: set for intra 8x8 macroblocks (written as
    // I_NxN, type 0, from the moment they are written) and for inter
    // macroblocks coded with the 8x8 transform. The four modes of an intra
    // 8x8 macroblock are in the intra-mode cache (each over its four 4x4
    // positions) and its levels in CoeffStore::luma8x8.
    int32_t transform8x8;
    int32_t lumaCbp;
    int32_t chromaCbp;
    int32_t cbp;
    int32_t i16Mode;
    int32_t chromaMode;
    int32_t cost16;
    int32_t cost8;
    int32_t cost4;
    int32_t chromaCost;
    int32_t chromaModeCosts[7];
    int32_t lumaDcNonZero;
    int32_t intraCount;        // intra macroblocks of the context's slices
    int32_t firstMbOfSlice;    // address of the slice's first macroblock
    MbBuffers *buf;
    MbRowInfo *rowCur;
    MbRowInfo *rowPrev;
};

}  // namespace dodada::h264

#endif
