// Luma QP derivation of the H.265 slice data (SetQpY): the previous QP of
// the quantisation group (the slice QP for the first group of a slice,
// tile or wavefront row; the last coding block before the group in z-scan,
// or the previous CTB's last one), the left and above groups' QPs from the
// QP map (one byte per minimum coding block) inside the CTB, their rounded
// mean and the coded delta.
#ifndef DODADA_H265_SYNTAX_H265D_QP_H
#define DODADA_H265_SYNTAX_H265D_QP_H

#include <cstdint>

#include "h265/syntax/h265d_cabac_engine.h"
#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// QpY of the coding block at (xCb, yCb), kept in the engine.
int32_t SetQpY(H265D_DECODER *dec, H265D_CABAC *cabac, int32_t xCb, int32_t yCb, int32_t log2CbSize,
               int32_t cuQpDeltaVal, int32_t deltaCoded);

}  // namespace dodada::h265dec

#endif
