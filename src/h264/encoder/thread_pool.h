// The slice thread pool: n - 1 worker threads (the caller's thread is the
// n-th) over three blocking lists of job records, the free list, the queue
// and the finished list. Its memory comes from the owning context's memory
// manager; deleting it only stops the threads and destroys the
// synchronisation objects.
#ifndef DODADA_H264_ENCODER_THREAD_POOL_H
#define DODADA_H264_ENCODER_THREAD_POOL_H

#include <pthread.h>

#include <cstdint>

#include "h264/encoder/memory_manager.h"

namespace dodada::h264 {

using ThreadJobFxn = int64_t (*)(void *argument);
using ThreadStartFxn = void (*)(void *argument);

struct ThreadJob {
    ThreadJobFxn function;
    void *argument;
    int64_t result;
};

struct SyncFrameList {
    void **items;  // capacity + 1 slots
    int32_t capacity;
    int32_t count;
    pthread_mutex_t mutex;
    pthread_cond_t filled;   // an item was added
    pthread_cond_t emptied;  // an item was taken
    int32_t ready;           // the mutex and both conditions exist
};

struct ThreadPool {
    int32_t exitFlag;
    int32_t threadCount;
    pthread_t *threads;      // slot 0 unused: the caller's thread
    int32_t startedWorkers;  // workers to join at deletion
    ThreadStartFxn startFunction;
    void *startArgument;
    SyncFrameList freeList;
    SyncFrameList queue;
    SyncFrameList finished;
};

int32_t vl264_sync_frame_list_init(MemoryManager *mm, SyncFrameList *list, int32_t capacity);
void vl264_sync_frame_list_push(SyncFrameList *list, void *item);
// The most recently pushed item (waits while the list is empty).
void *vl264_sync_frame_list_pop(SyncFrameList *list);
void vl264_sync_frame_list_delete(SyncFrameList *list);

int32_t vl264_threadpool_init(MemoryManager *mm, ThreadPool **poolOut, int32_t threads, ThreadStartFxn start,
                              void *startArgument);
int32_t vl264_threadpool_run(ThreadPool *pool, ThreadJobFxn function, void *argument);
// The result of the finished job with this argument (waits until it is done).
int64_t vl264_threadpool_wait(ThreadPool *pool, void *argument);
void vl264_threadpool_delete(ThreadPool *pool);

// Per-context progress: a value with its own mutex and condition.
struct SliceProgress {
    int32_t value;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int32_t ready;
};
int32_t vl264_threadslice_progress_init(SliceProgress *progress);
void vl264_threadslice_progress_delete(SliceProgress *progress);
void vl264_threadslice_cond_broadcast(SliceProgress *progress, int32_t value);

// Helpers over null-terminated pointer arrays that the encoder does not use.
// A block carries its system-allocator address in the 8 bytes before it.
void vl264_frame_push(void **list, void *item);
void *vl264_frame_pop(void **list);
void *vl264_frame_shift(void **list);
void vl264_Free(void *block);
void vl264_frame_delete(void *frame);
void vl264_frame_delete_list(void **list);

}  // namespace dodada::h264

#endif
