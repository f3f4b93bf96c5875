// The CAVLC code tables of H.264 (clause 9.2): each entry a code and its
// length in bits.
#ifndef DODADA_H264_ENCODER_CAVLC_TABLES_H
#define DODADA_H264_ENCODER_CAVLC_TABLES_H

#include <cstdint>

namespace dodada::h264 {

struct VlcCode {
    uint8_t code;
    uint8_t length;
};

// [table class 0..3, 4 chroma DC][TotalCoeff 0..16][TrailingOnes 0..3]
extern const VlcCode COEFF_TOKEN_TABLE[5][17][4];
// [TotalCoeff - 1][total_zeros]
extern const VlcCode TOTAL_ZEROS_TABLE[15][16];
extern const VlcCode TOTAL_ZEROS_DC_TABLE[3][4];
// [min(zerosLeft, 7) - 1][run_before]
extern const VlcCode RUN_BEFORE_TABLE[7][15];
// coded_block_pattern (luma | chroma << 4) -> codeNum
extern const uint8_t INTRA4x4_CBP_TO_GOLOMB_TABLE[48];
extern const uint8_t INTER_CBP_TO_GOLOMB_TABLE[48];
extern const uint8_t I4x4_PRED_MODE_TABLE[12];
extern const uint8_t I16x16_PRED_MODE_TABLE[7];
extern const uint8_t CHROMA_PRED_MODE_TABLE[7];

}  // namespace dodada::h264

#endif
