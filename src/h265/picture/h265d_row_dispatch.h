// The dispatcher of the parallel mode (eThreadType 1): which pictures the
// row threads take at all (the fallbacks that last for the instance), and,
// by the layout of a picture's slice segments and tiles, which of the four
// threaded decoders takes its CTUs: one slice segment without tiles; several
// slice segments without tiles; one tile whose CTUs lie in one slice
// segment; one tile of a tile row with slice segments changing inside it.
// All four hand row runs to the pool (h265d_row_threads).
#ifndef DODADA_H265_PICTURE_H265D_ROW_DISPATCH_H
#define DODADA_H265_PICTURE_H265D_ROW_DISPATCH_H

#include <cstdint>

#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// The fallbacks a picture's first slice segment applies for the life of
// the instance: no threads for a picture at most 3 CTBs wide, or one with
// tiles in several tile rows and several slice segments; one worker for a
// picture of one CTB row.
void ApplyThreadFallbacks(H265D_DECODER *dec);
// The CTUs from *ts on (the slice segment whose header was just read, and
// the collected ones that go on with the picture) on the pool; *ts becomes
// the next CTU to decode. 0 or the error that stopped the picture.
uint32_t DecodeRowsInPool(H265D_DECODER *dec, int32_t *ts, int32_t total);

}  // namespace dodada::h265dec

#endif
