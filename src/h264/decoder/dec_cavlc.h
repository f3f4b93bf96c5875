// CAVLC residual blocks (clause 9.2): coeff_token, the levels, total_zeros
// and the runs, giving the block's coefficient levels in scan order.
#ifndef DODADA_H264_DECODER_DEC_CAVLC_H
#define DODADA_H264_DECODER_DEC_CAVLC_H

#include <cstdint>

#include "h264/decoder/dec_bitstream.h"

namespace dodada::h264dec {

// Reads one residual block of up to maxCoeff coefficients with the table
// chosen by nC (-1: chroma DC). levels[0..maxCoeff) receives the levels in
// scan order (zeros included). Returns TotalCoeff, or -1 when the block is
// malformed (no code word matches, or the runs place a coefficient past the
// block's end). When positions is given it receives the indices of the
// TotalCoeff non-zero levels in levels (in no particular order).
int32_t residual_block_cavlc_full(DecBitstream *bs, int32_t nC, int32_t maxCoeff, int32_t *levels,
                               uint8_t *positions = nullptr);
// The same block in compact form: the result n as above (-1 on an error),
// levels[0..n) the levels and positions[0..n) their scan positions (both
// arrays need room for maxCoeff entries).
int32_t residual_block_cavlc(DecBitstream *bs, int32_t nC, int32_t maxCoeff, int32_t *levels,
                                      uint8_t *positions);

}  // namespace dodada::h264dec

#endif
