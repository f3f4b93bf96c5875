// The second thread of the parallel mode (eThreadType 1): it sleeps until
// the decoding thread hands it a job, runs it while the decoding thread runs
// its own half of the same job, and sleeps again.
#ifndef DODADA_H265_PICTURE_H265D_RECON_WORKER_H
#define DODADA_H265_PICTURE_H265D_RECON_WORKER_H

#include <cstdint>

#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

struct H265D_RECON_WORKER;

// A job run on the worker (half 1) and on the calling thread (half 0) with
// the same argument.
using WorkerJobFxn = void (*)(void *arg, int32_t half);

// Starts the worker thread; null when it cannot be had.
H265D_RECON_WORKER *CreateReconWorker(H265D_DECODER *dec);
// Stops and joins the worker (it is idle between calls).
void DeleteReconWorker(H265D_RECON_WORKER *worker);

// Runs job(arg, 1) on the worker and job(arg, 0) on the calling thread;
// returns when both have finished.
void RunOnBoth(H265D_RECON_WORKER *worker, WorkerJobFxn job, void *arg);

}  // namespace dodada::h265dec

#endif
