// Request threads and recursive mutexes of the transport.
#include <pthread.h>
#include <stdlib.h>

#include "http/http_common.h"
#include "http/http_trans_log.h"
#include "support/kavo_mem.h"

// Wraps pthreads for the transport: a start function and its argument travel to the new thread in
// a heap record, and recursive mutexes are handed out as pointers to this struct. Each
// HTTP_MutexLock that returns 0 needs one HTTP_MutexUnlock by the same thread.
struct HTTP_Mutex {
    pthread_mutex_t mutex;
};

namespace {

struct ThreadStart {
    HTTP_ThreadFunc func;
    void *arg;
};

// Copies the fields out and frees the record before calling func, so it is gone even if func never
// returns.
void *http_thread_create_func(void *arg)
{
    ThreadStart *start = static_cast<ThreadStart *>(arg);
    HTTP_ThreadFunc func = start->func;
    void *funcArg = start->arg;
    free(start);
    func(funcArg);
    return nullptr;
}

}  // namespace

extern "C" {

// Returns 0 on failure. After success the new thread owns the record, so it must not be touched
// here. HTTP_ThreadCloseHandle detaches the thread, so that its resources go when it ends.
uint64_t HTTP_ThreadCreate(HTTP_ThreadFunc func, void *arg)
{
    ThreadStart *start = static_cast<ThreadStart *>(KAVO_MALLOC_ZERO(sizeof(ThreadStart)));
    if (start == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "malloc fail !");
        return 0;
    }
    start->func = func;
    start->arg = arg;
    pthread_t thread;
    if (func == nullptr || pthread_create(&thread, nullptr, http_thread_create_func, start) != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "thread create fail!");
        free(start);
        return 0;
    }
    return (uint64_t)thread;
}

void HTTP_ThreadCloseHandle(const uint64_t *thread)
{
    if (thread != nullptr) {
        pthread_detach((pthread_t)*thread);
    }
}

HTTP_Mutex *HTTP_MutexCreate(void)
{
    HTTP_Mutex *m = static_cast<HTTP_Mutex *>(malloc(sizeof(HTTP_Mutex)));
    if (m == nullptr) {
        return nullptr;
    }
    pthread_mutexattr_t attr;
    bool ok = pthread_mutexattr_init(&attr) == 0;
    // Recursive, so a thread that holds the lock can take it again; with a default mutex it could
    // deadlock.
    ok = ok && pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0;
    ok = ok && pthread_mutex_init(&m->mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    if (!ok) {
        free(m);
        return nullptr;
    }
    return m;
}

void HTTP_MutexDestroy(HTTP_Mutex *mutex)
{
    // Destroying a locked mutex can fail, and the memory is then kept because a thread may still
    // use it.
    if (mutex != nullptr && pthread_mutex_destroy(&mutex->mutex) == 0) {
        free(mutex);
    }
}

uint32_t HTTP_MutexLock(HTTP_Mutex *mutex)
{
    if (mutex == nullptr || pthread_mutex_lock(&mutex->mutex) != 0) {
        return 17;
    }
    return 0;
}

uint32_t HTTP_MutexUnlock(HTTP_Mutex *mutex)
{
    if (mutex == nullptr || pthread_mutex_unlock(&mutex->mutex) != 0) {
        return 18;
    }
    return 0;
}

}  // extern "C"
