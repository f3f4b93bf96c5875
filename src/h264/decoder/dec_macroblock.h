// The macroblock layer with CAVLC: mb_type, intra prediction modes or the
// partitions' reference indices and vectors, coded_block_pattern,
// mb_qp_delta and the residual, then the reconstruction into the current
// picture (intra prediction from the neighbours of the same slice, or motion
// compensation; dequantisation, inverse transforms), the I_PCM copy and
// P_Skip.
#ifndef DODADA_H264_DECODER_DEC_MACROBLOCK_H
#define DODADA_H264_DECODER_DEC_MACROBLOCK_H

#include <cstdint>

#include "h264/decoder/dec_context.h"

namespace dodada::h264dec {

// Decodes the intra macroblock mbAddr whose mb_type (I-slice numbering,
// 0..25) was read; *qp carries QP_Y from macroblock to macroblock. Returns
// false on a syntax error. A prediction mode whose neighbours are missing
// sets dec->errorFlag and predicts from the 128 level instead.
bool decode_intra_mb_cavlc(dec_obj *dec, int32_t mbAddr, uint32_t mbType, int32_t *qp);

// Decodes the coded P macroblock mbAddr of P mb_type 0..4 (its mb_type
// read): partitions, reference indices and vectors, motion-compensated
// prediction from RefPicList0 and the inter residual. Returns false on a
// syntax error or a reference index outside the list.
bool DecodeInterMacroblock(dec_obj *dec, int32_t mbAddr, uint32_t mbType, int32_t *qp);

// Decodes macroblock mbAddr of a CABAC slice with the slice's engine
// dec->cabac: mb_skip_flag (P slices), mb_type and the macroblock, I_PCM
// included. Returns false on a syntax error (logged).
bool cabac_decode_mb(dec_obj *dec, int32_t mbAddr, int32_t *qp);

// Decodes the P_Skip macroblock mbAddr: the predicted vector, reference 0.
bool mc_skip(dec_obj *dec, int32_t mbAddr, int32_t *qp);

}  // namespace dodada::h264dec

#endif
