#include "support/kavo_sync.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <sched.h>
#include <semaphore.h>

#include "support/kavo_mem.h"
#include "support/kavo_time.h"

namespace {

// Serialises the first-lock initialisation of statically defined mutexes so
// that two threads locking one for the first time cannot both initialise it
// (one of them possibly while the other already holds it).
pthread_mutex_t g_lazyInitLock = PTHREAD_MUTEX_INITIALIZER;

uint32_t LoadMarker(uint32_t *marker, std::memory_order order)
{
    return std::atomic_ref<uint32_t>(*marker).load(order);
}

void StoreMarker(uint32_t *marker, uint32_t value, std::memory_order order)
{
    std::atomic_ref<uint32_t>(*marker).store(value, order);
}

int32_t InitStaticMutexOnce(KAVO_Mutex *mutex)
{
    int32_t ret = 0;
    (void)pthread_mutex_lock(&g_lazyInitLock);
    if (LoadMarker(&mutex->markerFirst, std::memory_order_relaxed) == KAVO_MUTEX_MARKER_FIRST &&
        LoadMarker(&mutex->markerSecond, std::memory_order_relaxed) == KAVO_MUTEX_MARKER_SECOND) {
        if (pthread_mutex_init(&mutex->mutex, nullptr) != 0) {
            ret = -1;
        } else {
            // The first marker is published last: a thread that reads it as
            // done also sees the initialised mutex.
            StoreMarker(&mutex->markerSecond, KAVO_MUTEX_MARKER_DONE, std::memory_order_relaxed);
            StoreMarker(&mutex->markerFirst, KAVO_MUTEX_MARKER_DONE, std::memory_order_release);
        }
    }
    (void)pthread_mutex_unlock(&g_lazyInitLock);
    return ret;
}

}  // namespace

// Counting semaphore with first-come first-served hand-over: a post gives its
// count straight to the longest-waiting thread, so a later arrival can never
// overtake a waiter, and a waiter that times out has taken nothing.
struct KAVO_SemCore {
    // A post marks the waiter granted under the lock and signals it after
    // unlocking, so the woken thread does not run into the held lock. The
    // waiter is the waiting thread's own, kept for the thread's life, so a
    // signal that lands after the wait has ended finds a live condition (and
    // a later wait of the thread takes it as a spurious wake-up); the thread
    // ends only once no post is still signalling it (posting).
    struct Waiter {
        Waiter *next;
        bool granted;
        pthread_cond_t cond;
        std::atomic<uint32_t> posting;
    };

    pthread_mutex_t lock;
    pthread_condattr_t condAttr; // monotonic clock for every waiter's condition
    uint64_t count;
    Waiter *head;
    Waiter *tail;
};

namespace {

using Waiter = KAVO_SemCore::Waiter;

// The calling thread's waiter, its condition on the monotonic clock.
struct ThreadWaiter {
    Waiter waiter{};
    int32_t initError = 0;
    ThreadWaiter()
    {
        pthread_condattr_t attr;
        initError = pthread_condattr_init(&attr);
        if (initError != 0) {
            return;
        }
        initError = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        if (initError == 0) {
            initError = pthread_cond_init(&waiter.cond, &attr);
        }
        (void)pthread_condattr_destroy(&attr);
    }
    ~ThreadWaiter()
    {
        if (initError != 0) {
            return;
        }
        while (waiter.posting.load(std::memory_order_acquire) != 0) {
            (void)sched_yield();
        }
        (void)pthread_cond_destroy(&waiter.cond);
    }
    ThreadWaiter(const ThreadWaiter &) = delete;
    ThreadWaiter &operator=(const ThreadWaiter &) = delete;
};

thread_local ThreadWaiter t_semWaiter;

void RemoveWaiter(KAVO_SemCore *core, Waiter *waiter)
{
    Waiter *prev = nullptr;
    for (Waiter *it = core->head; it != nullptr; prev = it, it = it->next) {
        if (it != waiter) {
            continue;
        }
        if (prev == nullptr) {
            core->head = it->next;
        } else {
            prev->next = it->next;
        }
        if (core->tail == it) {
            core->tail = prev;
        }
        return;
    }
}

// Deadline on the monotonic clock nsFromNow nanoseconds ahead.
struct timespec MonotonicDeadline(uint64_t nsFromNow)
{
    struct timespec now {};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t nsec = static_cast<uint64_t>(now.tv_nsec) + nsFromNow % 1000000000U;
    struct timespec deadline {};
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(nsFromNow / 1000000000U + nsec / 1000000000U);
    deadline.tv_nsec = static_cast<long>(nsec % 1000000000U);
    return deadline;
}

// Takes one count, waiting at most timeoutNs nanoseconds (forever when
// timeoutNs is null). 0 when a count was taken, else KAVO_SEM_TIMEDOUT or the
// platform's code.
int32_t SemTake(KAVO_SemCore *core, const uint64_t *timeoutNs)
{
    struct timespec deadline {};
    if (timeoutNs != nullptr) {
        deadline = MonotonicDeadline(*timeoutNs);
    }
    int32_t ret = pthread_mutex_lock(&core->lock);
    if (ret != 0) {
        return ret;
    }
    if (core->count > 0) {
        core->count--;
        (void)pthread_mutex_unlock(&core->lock);
        return 0;
    }
    if (timeoutNs != nullptr && *timeoutNs == 0) {
        (void)pthread_mutex_unlock(&core->lock);
        return KAVO_SEM_TIMEDOUT;
    }
    if (t_semWaiter.initError != 0) {
        (void)pthread_mutex_unlock(&core->lock);
        return t_semWaiter.initError;
    }
    Waiter &waiter = t_semWaiter.waiter;
    waiter.next = nullptr;
    waiter.granted = false;
    if (core->tail == nullptr) {
        core->head = &waiter;
    } else {
        core->tail->next = &waiter;
    }
    core->tail = &waiter;
    while (!waiter.granted) {
        int rc = (timeoutNs == nullptr) ? pthread_cond_wait(&waiter.cond, &core->lock)
                                        : pthread_cond_timedwait(&waiter.cond, &core->lock, &deadline);
        if (rc != 0 && !waiter.granted) {
            RemoveWaiter(core, &waiter);
            ret = (rc == ETIMEDOUT) ? KAVO_SEM_TIMEDOUT : rc;
            break;
        }
    }
    (void)pthread_mutex_unlock(&core->lock);
    return ret;
}

}  // namespace

extern "C" {

int32_t KAVO_MutexInit(KAVO_Mutex *mutex, const pthread_mutexattr_t *attr)
{
    if (mutex == nullptr) {
        return -1;
    }
    mutex->markerFirst = 0;
    mutex->markerSecond = 0;
    return pthread_mutex_init(&mutex->mutex, attr);
}

int32_t KAVO_MutexInitRecursive(KAVO_Mutex *mutex, const pthread_mutexattr_t * /*unused*/)
{
    if (mutex == nullptr) {
        return -1;
    }
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
        return -1;
    }
    if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) != 0) {
        (void)pthread_mutexattr_destroy(&attr);
        return -1;
    }
    int32_t ret = KAVO_MutexInit(mutex, &attr);
    (void)pthread_mutexattr_destroy(&attr);
    return ret;
}

int32_t KAVO_MutexDestroy(KAVO_Mutex *mutex)
{
    if (mutex == nullptr) {
        return -1;
    }
    return pthread_mutex_destroy(&mutex->mutex) == 0 ? 0 : -1;
}

int32_t KAVO_MutexLock(KAVO_Mutex *mutex)
{
    if (mutex == nullptr) {
        return -1;
    }
    if (LoadMarker(&mutex->markerFirst, std::memory_order_acquire) == KAVO_MUTEX_MARKER_FIRST &&
        InitStaticMutexOnce(mutex) != 0) {
        return -1;
    }
    return pthread_mutex_lock(&mutex->mutex);
}

int32_t KAVO_MutexUnlock(KAVO_Mutex *mutex)
{
    if (mutex == nullptr) {
        return -1;
    }
    return pthread_mutex_unlock(&mutex->mutex);
}

int32_t KAVO_SemInit(KAVO_Sem *sem, int32_t shared, uint32_t initial)
{
    return KAVO_SemCreate(sem, shared, initial, 0x7FFFFFFFU);
}

int32_t KAVO_SemCreate(KAVO_Sem *sem, int32_t /*shared*/, uint32_t initial, uint32_t /*maximum*/)
{
    if (sem == nullptr) {
        return -1;
    }
    sem->state = KAVO_SEM_STATE_CREATED;
    sem->handle = nullptr;
    void *block = KAVO_MALLOC(sizeof(KAVO_SemCore));
    if (block == nullptr) {
        return ENOMEM;
    }
    auto *core = new (block) KAVO_SemCore{};
    int32_t ret = pthread_condattr_init(&core->condAttr);
    if (ret == 0) {
        ret = pthread_condattr_setclock(&core->condAttr, CLOCK_MONOTONIC);
        if (ret == 0) {
            ret = pthread_mutex_init(&core->lock, nullptr);
        }
        if (ret != 0) {
            (void)pthread_condattr_destroy(&core->condAttr);
        }
    }
    if (ret != 0) {
        KAVO_FREE(block);
        return ret;
    }
    core->count = initial;
    sem->handle = core;
    return 0;
}

int32_t KAVO_SemDestroy(KAVO_Sem *sem)
{
    if (sem == nullptr || sem->handle == nullptr) {
        return -1;
    }
    KAVO_SemCore *core = sem->handle;
    (void)pthread_mutex_lock(&core->lock);
    bool busy = core->head != nullptr;
    (void)pthread_mutex_unlock(&core->lock);
    if (busy) {
        return -1; // threads still wait on it
    }
    (void)pthread_mutex_destroy(&core->lock);
    (void)pthread_condattr_destroy(&core->condAttr);
    core->~KAVO_SemCore();
    KAVO_FREE(core);
    sem->handle = nullptr;
    sem->state = KAVO_SEM_STATE_DESTROYED;
    return 0;
}

int32_t KAVO_SemWait(KAVO_Sem *sem)
{
    if (sem == nullptr || sem->handle == nullptr) {
        return -1;
    }
    return SemTake(sem->handle, nullptr);
}

int32_t KAVO_SemPost(KAVO_Sem *sem)
{
    return KAVO_SemPostCount(sem, 1);
}

int32_t KAVO_SemPostCount(KAVO_Sem *sem, uint32_t count)
{
    if (sem == nullptr || sem->handle == nullptr) {
        return -1;
    }
    KAVO_SemCore *core = sem->handle;
    int32_t ret = pthread_mutex_lock(&core->lock);
    if (ret != 0) {
        return ret;
    }
    // Signalled after unlocking, the first few; a post that grants more
    // signals the rest under the lock.
    constexpr uint32_t kLateSignals = 16;
    KAVO_SemCore::Waiter *woken[kLateSignals];
    uint32_t late = 0;
    while (count > 0 && core->head != nullptr) {
        KAVO_SemCore::Waiter *first = core->head;
        core->head = first->next;
        if (core->head == nullptr) {
            core->tail = nullptr;
        }
        first->granted = true;
        if (late < kLateSignals) {
            first->posting.fetch_add(1, std::memory_order_relaxed);
            woken[late++] = first;
        } else {
            (void)pthread_cond_signal(&first->cond);
        }
        count--;
    }
    core->count += count;
    (void)pthread_mutex_unlock(&core->lock);
    for (uint32_t i = 0; i < late; ++i) {
        (void)pthread_cond_signal(&woken[i]->cond);
        woken[i]->posting.fetch_sub(1, std::memory_order_release);
    }
    return 0;
}

int32_t KAVO_SemWaiterCount(KAVO_Sem *sem)
{
    if (sem == nullptr || sem->handle == nullptr) {
        return -1;
    }
    KAVO_SemCore *core = sem->handle;
    if (pthread_mutex_lock(&core->lock) != 0) {
        return -1;
    }
    int32_t waiters = 0;
    for (const Waiter *it = core->head; it != nullptr; it = it->next) {
        ++waiters;
    }
    (void)pthread_mutex_unlock(&core->lock);
    return waiters;
}

int32_t KAVO_SemTimedWait(KAVO_Sem *sem, uint32_t ms)
{
    if (sem == nullptr || sem->handle == nullptr) {
        return -1;
    }
    uint64_t ns = static_cast<uint64_t>(ms) * 1000000U;
    return SemTake(sem->handle, &ns);
}

int32_t KAVO_SemTimedWaitUntil(KAVO_Sem *sem, const struct timespec *deadline)
{
    if (sem == nullptr || sem->handle == nullptr || deadline == nullptr || deadline->tv_nsec < 0 ||
        deadline->tv_nsec >= 1000000000L) {
        return -1;
    }
    int64_t nowUs = KAVO_GetTimeUs();
    int64_t nowSec = nowUs / 1000000;
    int64_t nowNs = (nowUs % 1000000) * 1000;
    int64_t deadlineSec = static_cast<int64_t>(deadline->tv_sec);
    if (nowSec > deadlineSec || (nowSec == deadlineSec && nowNs > deadline->tv_nsec)) {
        return -1;
    }
    // The remaining wall-clock time is waited on the monotonic clock.
    uint64_t remainingNs = static_cast<uint64_t>(deadlineSec - nowSec) * 1000000000U +
                           static_cast<uint64_t>(deadline->tv_nsec) - static_cast<uint64_t>(nowNs);
    return SemTake(sem->handle, &remainingNs);
}

KAVO_NamedSem *KAVO_SemOpen(const char *name, int32_t flags, uint32_t mode, uint32_t initial,
                            uint32_t /*maximum*/, uint32_t /*reserved*/)
{
    if (name == nullptr) {
        return nullptr;
    }
    auto *record = static_cast<KAVO_NamedSem *>(KAVO_MALLOC_ZERO(sizeof(KAVO_NamedSem)));
    if (record == nullptr) {
        return nullptr;
    }
    sem_t *handle = sem_open(name, flags, static_cast<mode_t>(mode), initial);
    if (handle == SEM_FAILED) {
        KAVO_FREE(record);
        return nullptr;
    }
    record->state = KAVO_NAMED_SEM_STATE;
    record->handle = handle;
    return record;
}

KAVO_NamedSem *KAVO_NamedSemOpen(const char *name, int32_t flags, uint32_t mode, uint32_t initial)
{
    return KAVO_SemOpen(name, flags, mode, initial, 0x7FFFFFFFU, 0);
}

int32_t KAVO_SemClose(KAVO_NamedSem *sem)
{
    if (sem == nullptr || sem->handle == nullptr) {
        return -1;
    }
    if (sem_close(static_cast<sem_t *>(sem->handle)) != 0) {
        return -1;
    }
    KAVO_FREE(sem);
    return 0;
}

int32_t KAVO_SemUnlink(const char *name)
{
    if (name == nullptr || name[0] == '\0') {
        return -1;
    }
    return sem_unlink(name);
}

int32_t KAVO_SemCtl(int32_t semId, int32_t semNum, int32_t cmd, KAVO_SemUn arg)
{
    return semctl(semId, semNum, cmd, arg);
}

int32_t KAVO_SemGet(key_t key, int32_t count, int32_t flags)
{
    return semget(key, count, flags);
}

int32_t KAVO_SemOp(int32_t semId, struct sembuf *ops, size_t count)
{
    if (ops == nullptr) {
        return -1;
    }
    return semop(semId, ops, count);
}

}  // extern "C"
