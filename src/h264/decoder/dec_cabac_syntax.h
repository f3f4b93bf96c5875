// CABAC syntax elements above the arithmetic engine: the slice start
// (engine on the slice data, the 460 context variables from the shared
// initialisation values), the binarizations of mb_type, sub_mb_type, the
// intra prediction modes and the residual blocks (coded_block_flag,
// significance map, levels), and the context increments that depend only
// on the neighbouring macroblock records.
#ifndef DODADA_H264_DECODER_DEC_CABAC_SYNTAX_H
#define DODADA_H264_DECODER_DEC_CABAC_SYNTAX_H

#include <cstdint>

#include "h264/decoder/dec_cabac_engine.h"
#include "h264/decoder/dec_context.h"

namespace dodada::h264dec {

// Starts the engine on [data, end) and initialises every context variable
// for an I slice (iSlice) or a P slice of cabac_init_idc idc at SliceQPY qp.
void start_decoding_cabac_slice(CabacEngine *e, const uint8_t *data, const uint8_t *end, bool iSlice, int32_t idc,
                     int32_t qp);

// The residual block categories (ctxBlockCat).
constexpr int32_t kCatLumaDc = 0;
constexpr int32_t kCatLumaAc = 1;
constexpr int32_t kCatLuma4x4 = 2;
constexpr int32_t kCatChromaDc = 3;
constexpr int32_t kCatChromaAc = 4;
constexpr int32_t kCatLuma8x8 = 5;

// ctxIdx of mb_skip_flag with the left (a) and upper (b) macroblocks of the
// slice (null when not available).
int32_t CabacSkipFlagCtx(const mb_info *a, const mb_info *b);
// ctxIdxInc of bin 0 of an I-slice mb_type.
int32_t CabacIntraMbTypeInc(const mb_info *a, const mb_info *b);
// ctxIdx of transform_size_8x8_flag.
int32_t CabacTransform8x8Ctx(const mb_info *a, const mb_info *b);
// ctxIdxInc of bin 0 of intra_chroma_pred_mode.
int32_t CabacChromaPredModeInc(const mb_info *a, const mb_info *b);

// I mb_type (0..25, 25 I_PCM) with ctxIdxOffset 3 (I slices; inc0 the
// increment of bin 0) or 17 (the suffix in P slices).
int32_t decode_cabac_intra_mb_type(CabacEngine *e, int32_t ctxOffset, int32_t inc0);
// P mb_type: 0..3 (P_L0_16x16, P_L0_L0_16x8, P_L0_L0_8x16, P_8x8), or 4 when
// the prefix announces an intra macroblock.
int32_t CabacDecodePMbType(CabacEngine *e);
// P sub_mb_type 0..3.
int32_t CabacDecodeSubMbType(CabacEngine *e);
// One prev_intra_pred_mode_flag / rem_intra_pred_mode pair: the mode.
int32_t cabac_decode_intra_pred_mode(CabacEngine *e, int32_t predicted);
// intra_chroma_pred_mode 0..3.
int32_t cabac_decode_intra_chroma_pred_mode(CabacEngine *e, int32_t inc0);

// The significance map and levels of a coded block of category cat (16
// coefficients in luma DC and 4x4 blocks, 15 in AC blocks, 4 in chroma DC
// blocks, 64 in 8x8 blocks) in compact form: returns the count n of
// significant coefficients (at least 1); positions[0..n) receives their
// scanning positions in increasing order and levels[0..n) their levels
// (both arrays need room for all of the block's coefficients). In the
// overrun state the level loop stops, leaving the levels not yet read 0.
int32_t cabac_residual_block(CabacEngine *e, int32_t cat, int32_t *levels, uint8_t *positions);
// coded_block_flag (ctxIdxInc inc) of a block of category cat other than
// 8x8 and, when it is set, the block as above: returns 0 for a block not
// coded, else the count of its significant coefficients.
int32_t CabacDecodeCodedBlock(CabacEngine *e, int32_t cat, int32_t inc, int32_t *levels, uint8_t *positions);

}  // namespace dodada::h264dec

#endif
