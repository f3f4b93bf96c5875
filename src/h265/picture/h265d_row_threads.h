// The row runs of the parallel mode (eThreadType 1): the CTUs of a range
// (the picture from a slice segment on, or a tile) cut into runs of one
// CTB row inside one tile go to the worker pool's two threads in turn, each
// run parsed once the run before it is parsed and reconstructed two CTUs
// behind the run above; a run whose parse fails stops the run below at its
// next wait. The dispatchers of h265d_row_dispatch choose the ranges.
#ifndef DODADA_H265_PICTURE_H265D_ROW_THREADS_H
#define DODADA_H265_PICTURE_H265D_ROW_THREADS_H

#include <cstdint>

#include "h265/syntax/h265d_ctu_records.h"
#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// The pool exists and the fallbacks leave a worker.
bool RowThreadsApply(const H265D_DECODER *dec);

// How a call of the row runs ended.
enum class RowsEnd {
    kRangeDone,     // the range is parsed and reconstructed, its slice segment goes on after it
    kSegmentEnded,  // the slice segment ended at the CTU reached; the next collected unit is not looked at
    kSegmentsOver,  // the segments followed ended there: the next collected unit does not go on with them
    kFailed,
};
// The CTUs from *ts up to endTs (tile scan; a range inside one tile when
// the picture has tiles) on the pool; *ts becomes the next CTU to decode.
// With followSegments a slice segment that ends inside the range is
// followed by the next collected one that goes on with the picture there
// (its header read by the thread whose turn it is to parse); without, and
// at the range end, the call ends with the segment. 0 or the error of the
// run that stopped the picture. The parse state goes back to the
// instance's context at the end.
uint32_t RunRowsInPool(H265D_DECODER *dec, int32_t *ts, int32_t endTs, bool followSegments, RowsEnd *end);
// The next collected unit, when it is a slice segment of the picture, has
// its header read into the instance; it must start at ts (else
// kH265BadSliceData) and is started in ctx. *taken false when there is
// none.
uint32_t TakeSegmentAt(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, int32_t ts, bool *taken);
// The worker contexts and the pool of two threads; null on failure.
H265D_THREAD_POOL *CreateLcuRowThreadInFrameThreads(H265D_DECODER *dec);

}  // namespace dodada::h265dec

#endif
