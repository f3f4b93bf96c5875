// The macroblock layer of intra macroblocks with CAVLC: mb_type, prediction
// modes, coded_block_pattern, mb_qp_delta and the residual, then the
// reconstruction into the current picture (intra prediction from the
// neighbours of the same slice, dequantisation, inverse transforms) and the
// I_PCM copy.
#ifndef DODADA_H264_DECODER_DEC_MACROBLOCK_H
#define DODADA_H264_DECODER_DEC_MACROBLOCK_H

#include <cstdint>

#include "h264/decoder/dec_context.h"

namespace dodada::h264dec {

// Decodes the intra macroblock mbAddr whose mb_type (I-slice numbering,
// 0..25) was read; *qp carries QP_Y from macroblock to macroblock. Returns
// false on a syntax error. A prediction mode whose neighbours are missing
// sets dec->errorFlag and predicts from the 128 level instead.
bool DecodeIntraMacroblock(DecObj *dec, int32_t mbAddr, uint32_t mbType, int32_t *qp);

}  // namespace dodada::h264dec

#endif
