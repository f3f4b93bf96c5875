// The slice thread pool and its synchronised lists (see thread_pool.h).
#include "h264/encoder/thread_pool.h"

#include <cstdlib>

namespace dodada::h264 {

// Prepares an empty list. The ready mark is cleared first and set last, so
// vl264_sync_frame_list_delete does nothing after a failed init; objects made before the failing
// step are destroyed here. The item array stays with the memory manager.
int32_t vl264_sync_frame_list_init(MemoryManager *mm, SyncFrameList *list, int32_t capacity)
{
    list->ready = 0;
    if (capacity < 0) {
        return -1;
    }
    list->capacity = capacity;
    list->count = 0;
    list->items = static_cast<void **>(
        VL264E_MmMalloc(mm, sizeof(void *) * static_cast<size_t>(capacity + 1), 16));
    if (list->items == nullptr) {
        return -1;
    }
    if (pthread_mutex_init(&list->mutex, nullptr) != 0) {
        return -1;
    }
    if (pthread_cond_init(&list->filled, nullptr) != 0) {
        pthread_mutex_destroy(&list->mutex);
        return -1;
    }
    if (pthread_cond_init(&list->emptied, nullptr) != 0) {
        pthread_cond_destroy(&list->filled);
        pthread_mutex_destroy(&list->mutex);
        return -1;
    }
    list->ready = 1;
    return 0;
}

// Appends at the end and blocks while the list is full, until a thread taking an item signals
// emptied.
void vl264_sync_frame_list_push(SyncFrameList *list, void *item)
{
    pthread_mutex_lock(&list->mutex);
    // A loop, not a single test: a wait can end spuriously, or another thread can fill the freed
    // slot first.
    while (list->count == list->capacity) {
        pthread_cond_wait(&list->emptied, &list->mutex);
    }
    list->items[list->count++] = item;
    pthread_mutex_unlock(&list->mutex);
    // Wakes all waiters, because threads in vl264_threadpool_wait look for different jobs; waking
    // a single one might pick a thread whose job this isn't.
    pthread_cond_broadcast(&list->filled);
}

// Takes from the end, so the list works as a stack. That suits the free list, whose records are
// interchangeable; the worker loop removes from the front instead.
void *vl264_sync_frame_list_pop(SyncFrameList *list)
{
    pthread_mutex_lock(&list->mutex);
    while (list->count == 0) {
        pthread_cond_wait(&list->filled, &list->mutex);
    }
    list->count--;
    void *item = list->items[list->count];
    list->items[list->count] = nullptr;
    pthread_cond_broadcast(&list->emptied);
    pthread_mutex_unlock(&list->mutex);
    return item;
}

// No thread may still use or wait on the list. The items are left alone, and clearing ready turns
// a second call into a no-op.
void vl264_sync_frame_list_delete(SyncFrameList *list)
{
    if (list->ready == 0) {
        return;
    }
    pthread_mutex_destroy(&list->mutex);
    pthread_cond_destroy(&list->filled);
    pthread_cond_destroy(&list->emptied);
    list->ready = 0;
}

namespace {

// Body of a worker thread: runs the optional start function once, then moves jobs from the queue
// to the finished list until exitFlag is set. It handles the queue directly instead of calling the
// pop function, since it must also wake for exit and take the oldest job.
void *Worker(void *argument)
{
    auto *pool = static_cast<ThreadPool *>(argument);
    if (pool->startFunction != nullptr) {
        pool->startFunction(pool->startArgument);
    }
    SyncFrameList *queue = &pool->queue;
    for (;;) {
        ThreadJob *job = nullptr;
        pthread_mutex_lock(&queue->mutex);
        while (pool->exitFlag == 0 && queue->count == 0) {
            pthread_cond_wait(&queue->filled, &queue->mutex);
        }
        if (queue->count > 0) {
            job = static_cast<ThreadJob *>(queue->items[0]);
            // Closes the gap at the front to keep submission order: [A, B, C] hands out A and
            // leaves [B, C, null]. No emptied signal is needed, because there are as many job
            // records as queue slots, so a record about to be pushed always finds room.
            for (int32_t i = 1; i < queue->count; i++) {
                queue->items[i - 1] = queue->items[i];
            }
            queue->count--;
            queue->items[queue->count] = nullptr;
        }
        // Read under the same mutex that guards its setting. A job taken in the pass that sees the
        // flag is not run, so callers should wait for their jobs before deleting the pool.
        const int32_t leaving = pool->exitFlag;
        pthread_mutex_unlock(&queue->mutex);
        if (leaving != 0) {
            break;
        }
        if (job != nullptr) {
            job->result = job->function(job->argument);
            // The result is stored before the push; the finished list's mutex then makes it
            // visible to the waiting thread. Afterwards the worker must not touch the record.
            vl264_sync_frame_list_push(&pool->finished, job);
        }
    }
    return nullptr;
}

}  // namespace

// Builds the pool in stages and returns -1 at the first failure without undoing the earlier ones.
// *poolOut is set as soon as the pool is allocated, so the caller can pass a partly built pool, or
// null, to vl264_threadpool_delete.
int32_t vl264_threadpool_init(MemoryManager *mm, ThreadPool **poolOut, int32_t threads, ThreadStartFxn start,
                              void *startArgument)
{
    if (threads <= 0) {
        return -1;
    }
    auto *pool = static_cast<ThreadPool *>(VL264E_MmMalloc(mm, sizeof(ThreadPool), 16));
    *poolOut = pool;
    if (pool == nullptr) {
        return -1;
    }
    pool->threadCount = threads;
    pool->startFunction = start;
    pool->startArgument = startArgument;
    pool->threads = static_cast<pthread_t *>(VL264E_MmMalloc(mm, sizeof(pthread_t) * static_cast<size_t>(threads), 16));
    if (pool->threads == nullptr || vl264_sync_frame_list_init(mm, &pool->freeList, threads) != 0 ||
        vl264_sync_frame_list_init(mm, &pool->queue, threads) != 0 ||
        vl264_sync_frame_list_init(mm, &pool->finished, threads) != 0) {
        return -1;
    }
    // One record per thread, the caller's included. This number limits how many jobs can be
    // outstanding at once.
    for (int32_t i = 0; i < threads; i++) {
        auto *job = static_cast<ThreadJob *>(VL264E_MmMalloc(mm, sizeof(ThreadJob), 16));
        if (job == nullptr) {
            return -1;
        }
        vl264_sync_frame_list_push(&pool->freeList, job);
    }
    // Starts at 1 because the caller counts as a thread: 4 threads means 3 workers. With 1 thread
    // no worker is started, and a queued job would stay in the queue.
    for (int32_t i = 1; i < threads; i++) {
        if (pthread_create(&pool->threads[i], nullptr, Worker, pool) != 0) {
            return -1;
        }
        // Updated after each successful start, so deletion joins just the threads that exist: if
        // starting worker 3 fails, the value stays 2.
        pool->startedWorkers = i;
    }
    return 0;
}

// Queues a job and returns without waiting for it. Records come back to the free list only through
// vl264_threadpool_wait, so each run needs a matching wait; with 4 records, a fifth run blocks
// until one of the earlier jobs is collected.
int32_t vl264_threadpool_run(ThreadPool *pool, ThreadJobFxn function, void *argument)
{
    auto *job = static_cast<ThreadJob *>(vl264_sync_frame_list_pop(&pool->freeList));
    // The record is filled before it is pushed, since a worker may start on it at once.
    job->function = function;
    job->argument = argument;
    job->result = 0;
    vl264_sync_frame_list_push(&pool->queue, job);
    return 0;
}

// Finds a finished job by its argument pointer and gives its record back for reuse. Arguments
// should differ among outstanding jobs, as the first match is taken; an argument that was never
// queued waits forever.
int64_t vl264_threadpool_wait(ThreadPool *pool, void *argument)
{
    SyncFrameList *finished = &pool->finished;
    pthread_mutex_lock(&finished->mutex);
    for (;;) {
        for (int32_t i = 0; i < finished->count; i++) {
            auto *job = static_cast<ThreadJob *>(finished->items[i]);
            if (job->argument == argument) {
                for (int32_t k = i + 1; k < finished->count; k++) {
                    finished->items[k - 1] = finished->items[k];
                }
                finished->count--;
                finished->items[finished->count] = nullptr;
                pthread_cond_broadcast(&finished->emptied);
                pthread_mutex_unlock(&finished->mutex);
                // Once off the list the record belongs to this thread, so the mutex isn't needed.
                // The result must be read before the push, because another run may then reuse the
                // record and reset it.
                const int64_t result = job->result;
                vl264_sync_frame_list_push(&pool->freeList, job);
                return result;
            }
        }
        // Releases the mutex while waiting; after waking, the whole list is scanned again, since
        // other waiters may have moved the entries.
        pthread_cond_wait(&finished->filled, &finished->mutex);
    }
}

// Stops and joins the workers, then destroys the lists. A null pool is accepted, and the ready
// marks let it handle a pool whose setup stopped halfway.
void vl264_threadpool_delete(ThreadPool *pool)
{
    if (pool == nullptr) {
        return;
    }
    if (pool->queue.ready != 0) {
        // The flag is set under the queue's mutex so that a worker can't test it, miss the
        // broadcast and then sleep for good.
        pthread_mutex_lock(&pool->queue.mutex);
        pool->exitFlag = 1;
        pthread_cond_broadcast(&pool->queue.filled);
        pthread_mutex_unlock(&pool->queue.mutex);
    }
    // Joining comes before the lists are destroyed, because a running worker may still lock the
    // queue or push to the finished list.
    for (int32_t i = 1; i <= pool->startedWorkers; i++) {
        pthread_join(pool->threads[i], nullptr);
    }
    pool->startedWorkers = 0;
    vl264_sync_frame_list_delete(&pool->freeList);
    vl264_sync_frame_list_delete(&pool->queue);
    vl264_sync_frame_list_delete(&pool->finished);
}

int32_t vl264_threadslice_progress_init(SliceProgress *progress)
{
    progress->value = 0;
    progress->ready = 0;
    if (pthread_mutex_init(&progress->mutex, nullptr) != 0) {
        return -1;
    }
    if (pthread_cond_init(&progress->cond, nullptr) != 0) {
        pthread_mutex_destroy(&progress->mutex);
        return -1;
    }
    progress->ready = 1;
    return 0;
}

void vl264_threadslice_progress_delete(SliceProgress *progress)
{
    if (progress->ready == 0) {
        return;
    }
    pthread_mutex_destroy(&progress->mutex);
    pthread_cond_destroy(&progress->cond);
    progress->ready = 0;
}

// Publishes a new progress value under the mutex. Zero or a negative value is stored without
// waking anyone, which suits a reset; a positive value wakes all waiters so that they can compare
// it with what they need.
void vl264_threadslice_cond_broadcast(SliceProgress *progress, int32_t value)
{
    pthread_mutex_lock(&progress->mutex);
    progress->value = value;
    if (value > 0) {
        pthread_cond_broadcast(&progress->cond);
    }
    pthread_mutex_unlock(&progress->mutex);
}

// Stores the item in the first null slot. The array's size isn't known here, so it must have room
// for the item and a null behind it.
void vl264_frame_push(void **list, void *item)
{
    int i = 0;
    while (list[i] != nullptr) {
        i++;
    }
    list[i] = item;
}

// Removes the last item, or returns null for an empty array. Clearing its slot moves the end mark
// forward.
void *vl264_frame_pop(void **list)
{
    if (list[0] == nullptr) {
        return nullptr;
    }
    int i = 1;
    while (list[i] != nullptr) {
        i++;
    }
    void *item = list[i - 1];
    list[i - 1] = nullptr;
    return item;
}

// Removes the first item and moves the rest down. The last copy moves the null as well: [A, B,
// null] becomes [B, null, null].
void *vl264_frame_shift(void **list)
{
    void *item = list[0];
    if (item == nullptr) {
        return nullptr;
    }
    int i = 0;
    for (; list[i] != nullptr; i++) {
        list[i] = list[i + 1];
    }
    return item;
}

// Accepts only blocks laid out with the allocation address in the pointer-sized slot before them;
// a pointer straight from malloc would make it read foreign memory. Null is ignored.
void vl264_Free(void *block)
{
    if (block == nullptr) {
        return;
    }
    // The slot lies inside the released block: cleared before the release.
    void **slot = static_cast<void **>(block) - 1;
    void *allocation = *slot;
    *slot = nullptr;
    std::free(allocation);
}

void vl264_frame_delete(void *frame)
{
    if (frame == nullptr) {
        return;
    }
    // The frame record keeps its mutex and condition after one 8-byte field.
    auto *bytes = static_cast<uint8_t *>(frame) + 8;
    auto *mutex = reinterpret_cast<pthread_mutex_t *>(bytes);
    auto *cond = reinterpret_cast<pthread_cond_t *>(bytes + sizeof(pthread_mutex_t));
    // The mutex must be unlocked and the condition without waiters. Both lie inside the frame's
    // block, so they are destroyed before it is released.
    pthread_mutex_destroy(mutex);
    pthread_cond_destroy(cond);
    vl264_Free(frame);
}

// Deletes the frames up to the first null, then the array itself, which must be a block that
// vl264_Free accepts.
void vl264_frame_delete_list(void **list)
{
    if (list == nullptr) {
        return;
    }
    for (int i = 0; list[i] != nullptr; i++) {
        vl264_frame_delete(list[i]);
    }
    vl264_Free(list);
}

}  // namespace dodada::h264
