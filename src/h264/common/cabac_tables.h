// The standard's CABAC tables of H.264: the probability tables shared with
// H.265 (h26x_syntax/h26x_cabac_tables.h), from which the encoder's coder
// and the decoder's engine lay out their own per-state tables, and the
// context state machine of the coefficient levels.
#ifndef DODADA_H264_CABAC_TABLES_H
#define DODADA_H264_CABAC_TABLES_H

#include <cstdint>

#include "h26x_syntax/h26x_cabac_tables.h"

namespace dodada::h264 {

using dodada::h26x::kCabacRangeLps;
using dodada::h26x::kCabacTransLps;

// The context state machine of coeff_abs_level_minus1 in a block (4:2:0,
// where the chroma DC blocks' lower cap never binds): state 0 before the
// block's first level (its last in scan order); the ctxIdxInc of a level's
// first bin and of its further bins in each state; the next state after a
// level of magnitude 1 (row 0) or above 1 (row 1).
inline constexpr uint8_t kCabacLevelFirstInc[8] = {1, 2, 3, 4, 0, 0, 0, 0};
inline constexpr uint8_t kCabacLevelRestInc[8] = {5, 5, 5, 5, 6, 7, 8, 9};
inline constexpr uint8_t kCabacLevelNext[2][8] = {{1, 2, 3, 3, 4, 5, 6, 7}, {4, 4, 4, 4, 5, 6, 7, 7}};

}  // namespace dodada::h264

#endif
