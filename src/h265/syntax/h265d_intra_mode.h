// The luma intra prediction mode of a prediction block from the intra mode
// map (one byte per 4x4 block, 255 where no intra mode is known): the left
// and above candidates (DC when unavailable, not intra, or above the CTB
// row), the most probable modes, and the map written over the block.
#ifndef DODADA_H265_SYNTAX_H265D_INTRA_MODE_H
#define DODADA_H265_SYNTAX_H265D_INTRA_MODE_H

#include <cstdint>

#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// availableA/B: the left/above neighbour lies in the CTB or in an available
// neighbouring CTB (the coding-tree parser decides).
int32_t luma_intra_pred_mode(H265D_DECODER *dec, int32_t xPb, int32_t yPb, int32_t log2PbSize, int32_t availableA,
                             int32_t availableB, int32_t mpmIdx, int32_t rem, int32_t prevFlag);

}  // namespace dodada::h265dec

#endif
