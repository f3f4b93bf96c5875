// The CABAC macroblock writer: mb_skip_flag and the macroblock layer of
// every macroblock the encoder makes (I_NxN with 4x4 or 8x8 prediction and
// transform, I_16x16, P_L0 16x16 / 16x8 / 8x16, P_8x8 with four P_L0_8x8
// sub-macroblocks), with the standard's binarisations and context
// selection (4:2:0, frame coding). Neighbour data comes from the neighbour
// cache and the row records of the macroblock state.
#ifndef DODADA_H264_ENCODER_CABAC_WRITER_H
#define DODADA_H264_ENCODER_CABAC_WRITER_H

#include <cstdint>

#include "h264/encoder/cabac_coder.h"
#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {

// Context offsets of the residual syntax by block category (0 luma DC,
// 1 luma AC, 2 luma 4x4, 3 chroma DC, 4 chroma AC, 5 luma 8x8).
extern const uint16_t SIGNIFICANT_COEFF_FLAG_OFFSET_TABLE[6];
extern const uint16_t LAST_COEFF_FLAG_OFFSET_TABLE[6];
extern const uint16_t COEFF_ABS_LEVEL_M1_OFFSET_TABLE[6];
// Context increments of the 8x8 significance map by scan position.
extern const uint8_t SIGNIFICANT_COEFF_FLAG_OFFSET_8x8_TABLE[64];
extern const uint8_t LAST_COEFF_FLAG_OFFSET_8x8_TABLE[64];

// Coded block pattern bits besides luma | chroma << 4 that neighbours read
// with CABAC: the luma DC of intra 16x16 and the Cb and Cr DC levels.
constexpr int32_t kCbpLumaDc = 1 << 8;
constexpr int32_t kCbpCbDc = 1 << 9;
constexpr int32_t kCbpCrDc = 1 << 10;

// mb_skip_flag of a P-slice macroblock.
void VL264E_CabacWriteMbSkip(EncoderContext *ctx, int32_t skip);
// One non-skipped macroblock. Sets the DC bits of the macroblock's coded
// block pattern and, for 8x8-transform macroblocks, the four nonzero
// flags of each 8x8 block, as the neighbours read them.
void VL264E_CabacWriteMB(EncoderContext *ctx, CabacCoder *cb);

// residual_block_cabac of one block of category cat with count levels in
// scan order; cbfInc is the coded_block_flag context increment (unused for
// category 5, which carries no flag). Returns whether any level is nonzero.
bool VL264E_CabacWriteResidualBlock(CabacCoder *cb, int32_t cat, const int16_t *levels, int32_t count,
                                    int32_t cbfInc);

// The value mb_qp_delta carries for a QP change d: the mapped value of d,
// wrapped into the coded range -26..25 (a change of 27 is written as 50).
int32_t VL264E_CabacQpDeltaCode(int32_t delta);

}  // namespace dodada::h264

#endif
