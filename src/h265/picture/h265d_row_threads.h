// The row runs of the parallel mode (eThreadType 1): the CTUs of a picture
// from the current slice segment on, cut into runs of one CTB row inside
// one tile, go to the worker pool's two threads in turn, each run parsed
// once the run before it is parsed and reconstructed two CTUs behind the
// run above; a run whose parse fails stops the run below at its next wait.
#ifndef DODADA_H265_PICTURE_H265D_ROW_THREADS_H
#define DODADA_H265_PICTURE_H265D_ROW_THREADS_H

#include <cstdint>

#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// The fallbacks a picture's first slice segment applies for the life of
// the instance: no threads for a picture at most 3 CTBs wide, or one with
// tiles in several tile rows and several slice segments; one worker for a
// picture of one CTB row.
void ApplyThreadFallbacks(H265D_DECODER *dec);
// The pool exists and the fallbacks leave a worker.
bool RowThreadsApply(const H265D_DECODER *dec);
// The CTUs from *ts on (the slice segment whose header was just read, and
// the collected ones that go on with the picture) on the pool; *ts becomes
// the next CTU to decode. 0 or the parse error of the run that stopped the
// picture.
uint32_t DecodeRowsInPool(H265D_DECODER *dec, int32_t *ts, int32_t total);
// The worker contexts and the pool of two threads; null on failure.
H265D_THREAD_POOL *CreateSliceWorkers(H265D_DECODER *dec);

}  // namespace dodada::h265dec

#endif
