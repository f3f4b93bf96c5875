// The worker threads of the parallel mode (eThreadType 1): a pool of
// threads fed through three blocking lists of job records. The caller takes
// a free record, fills it and pushes it onto the pending list; an idle pool
// thread takes the oldest pending job, runs it and pushes the record onto
// the done list, where the caller waits for it by its argument and returns
// it to the free list. The pool keeps a fixed number of records (at least
// one per thread), so at most that many jobs are in flight and a
// submission blocks until one is collected; jobs beyond the threads wait
// on the pending list and are taken oldest first.
#ifndef DODADA_H265_PICTURE_H265D_THREAD_POOL_H
#define DODADA_H265_PICTURE_H265D_THREAD_POOL_H

#include <cstdint>

namespace dodada::h265dec {

struct H265D_THREAD_POOL;

// A job: its result is handed back by ThreadPoolWait.
using H265D_JOB_FXN = int32_t (*)(void *arg);
// Run once by each pool thread when it starts.
using H265D_THREAD_START_FXN = void (*)(void *arg);

// Starts a pool of `threads` threads, each running start(startArg) first,
// with `jobs` job records (as many as threads when fewer); null when the
// thread count is not positive or a thread or block cannot be had.
H265D_THREAD_POOL *ThreadPoolInit(int32_t threads, int32_t jobs, H265D_THREAD_START_FXN start, void *startArg);
// Hands job(arg) to the pool (blocking while every record is in use).
void ThreadPoolRun(H265D_THREAD_POOL *pool, H265D_JOB_FXN job, void *arg);
// Waits until the job submitted with arg has finished and returns its
// result. Each submission is waited for exactly once. The waiter is woken
// by the end of its own job only, not by every job that ends meanwhile.
int32_t ThreadPoolWait(H265D_THREAD_POOL *pool, const void *arg);
// Stops and joins the threads (no job may be outstanding) and frees the
// pool; null is accepted.
void ThreadPoolDelete(H265D_THREAD_POOL *pool);

}  // namespace dodada::h265dec

#endif
