// Recursive locks, auto-reset events and the atomic exchange.
#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>

#include "audio_engine/os/vme_os_internal.h"

namespace {

// Backs the engine's opaque lock and event handles with heap-allocated pthread objects. A lock is
// a recursive mutex; an event is a word of state bits guarded by its own mutex and paired with a
// condition variable. Setting an event adds bits and wakes a waiter, while a wait sleeps as long
// as the word equals the caller's not-signalled value, then hands the word out and resets it under
// the same mutex. Creation asks VmeOsRefused first and counts the resource once everything has
// succeeded; deletion takes it off the count again. Lock calls report success as 1, whereas the
// waits report a signal as 0.
struct VmeEvent {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    // Bits set and not yet taken by a wait; guarded by mutex once the handle has been given out.
    uint32_t state;
};

// Hands out the word and puts the not-signalled value back.
void TakeState(VmeEvent *event, uint32_t *state, uint32_t notSignalled)
{
    // A caller interested in the wake-up alone may pass null; the word is consumed all the same.
    if (state != nullptr) {
        *state = event->state;
    }
    // Resetting while the mutex is still held makes the event auto-reset: a second waiter finds
    // the not-signalled value and sleeps on. One waiter receives the accumulated bits together, so
    // sets of 1 and 4 arrive as 5.
    event->state = notSignalled;
}

}  // namespace

VME_OS_LOCK VME_OS_CriticalSection_Create(void)
{
    if (VmeOsRefused(VME_OS_RES_LOCK)) {
        return nullptr;
    }
    auto *mutex = new (std::nothrow) pthread_mutex_t;
    if (mutex == nullptr) {
        return nullptr;
    }
    pthread_mutexattr_t attr;
    bool ok = pthread_mutexattr_init(&attr) == 0;
    if (ok) {
        // With the recursive type the owning thread can lock again without blocking itself, but
        // has to unlock as often as it locked.
        ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 && pthread_mutex_init(mutex, &attr) == 0;
        (void)pthread_mutexattr_destroy(&attr);
    }
    if (!ok) {
        delete mutex;
        return nullptr;
    }
    VmeOsCountUp(VME_OS_RES_LOCK);
    return mutex;
}

int32_t VME_OS_CriticalSection_Delete(VME_OS_LOCK lock)
{
    auto *mutex = static_cast<pthread_mutex_t *>(lock);
    // When destroy reports an error, neither the memory nor the count is touched, so the handle
    // stays allocated.
    if (mutex == nullptr || pthread_mutex_destroy(mutex) != 0) {
        return 0;
    }
    delete mutex;
    VmeOsCountDown(VME_OS_RES_LOCK);
    return 1;
}

int32_t VME_OS_CriticalSection_Lock(VME_OS_LOCK lock)
{
    return lock != nullptr && pthread_mutex_lock(static_cast<pthread_mutex_t *>(lock)) == 0 ? 1 : 0;
}

int32_t VME_OS_CriticalSection_TryLock(VME_OS_LOCK lock)
{
    // A lock held by another thread gives 0 at once, the same result as a null handle.
    return lock != nullptr && pthread_mutex_trylock(static_cast<pthread_mutex_t *>(lock)) == 0 ? 1 : 0;
}

int32_t VME_OS_CriticalSection_Unlock(VME_OS_LOCK lock)
{
    return lock != nullptr && pthread_mutex_unlock(static_cast<pthread_mutex_t *>(lock)) == 0 ? 1 : 0;
}

int32_t VME_OS_InterlockedExchange(volatile int32_t *word, int32_t value)
{
    // Every thread may write the word (the last-error word among them):
    // one atomic exchange so that no update is lost or torn.
    return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST);
}

int32_t VME_OS_InterlockedRead(const volatile int32_t *word)
{
    return __atomic_load_n(word, __ATOMIC_SEQ_CST);
}

VME_OS_EVENT VME_OS_Event_Create(uint32_t initialState)
{
    if (VmeOsRefused(VME_OS_RES_EVENT)) {
        return nullptr;
    }
    auto *event = new (std::nothrow) VmeEvent;
    if (event == nullptr) {
        return nullptr;
    }
    // A value other than the waiter's not-signalled one creates the event already set, so the
    // first wait returns without sleeping.
    event->state = initialState;
    if (pthread_mutex_init(&event->mutex, nullptr) != 0) {
        delete event;
        return nullptr;
    }
    // Time-outs run on the monotonic clock: a step of the wall clock must
    // neither cut a wait short nor stretch it.
    pthread_condattr_t attr;
    bool ok = pthread_condattr_init(&attr) == 0;
    if (ok) {
        // This must stay the clock that VME_OS_Event_TimedWait reads for its deadline, because the
        // condition variable measures the deadline against it.
        ok = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(&event->cond, &attr) == 0;
        (void)pthread_condattr_destroy(&attr);
    }
    if (!ok) {
        (void)pthread_mutex_destroy(&event->mutex);
        delete event;
        return nullptr;
    }
    VmeOsCountUp(VME_OS_RES_EVENT);
    return event;
}

int32_t VME_OS_Event_Set(VME_OS_EVENT handle, uint32_t bits)
{
    auto *event = static_cast<VmeEvent *>(handle);
    if (event == nullptr || pthread_mutex_lock(&event->mutex) != 0) {
        return 0;
    }
    // Or-ing keeps bits that no wait has taken yet, so a set before the wait is not lost. Repeated
    // sets of the same bit merge into one signal.
    event->state |= bits;
    int ret = pthread_cond_signal(&event->cond);
    (void)pthread_mutex_unlock(&event->mutex);
    return ret == 0 ? 1 : 0;
}

int32_t VME_OS_Event_Wait(VME_OS_EVENT handle, uint32_t *state, uint32_t notSignalled)
{
    auto *event = static_cast<VmeEvent *>(handle);
    if (event == nullptr || pthread_mutex_lock(&event->mutex) != 0) {
        return 0;
    }
    int ret = 0;
    // The loop covers spurious wake-ups and the case where another waiter has already taken and
    // reset the word.
    while (event->state == notSignalled && ret == 0) {
        ret = pthread_cond_wait(&event->cond, &event->mutex);
    }
    TakeState(event, state, notSignalled);
    (void)pthread_mutex_unlock(&event->mutex);
    return ret == 0 ? 0 : -1;
}

int32_t VME_OS_Event_TimedWait(VME_OS_EVENT handle, uint32_t *state, uint32_t notSignalled, uint32_t ms)
{
    constexpr long kNsPerSecond = 1000000000L;
    auto *event = static_cast<VmeEvent *>(handle);
    struct timespec deadline {};
    if (event == nullptr || clock_gettime(CLOCK_MONOTONIC, &deadline) != 0 ||
        pthread_mutex_lock(&event->mutex) != 0) {
        return 0;
    }
    deadline.tv_sec += static_cast<time_t>(ms / 1000U);
    // Both parts are below one second, so one carry is enough: 2750 ms added to 10 s 400000000 ns
    // gives 12 s 1150000000 ns, which becomes 13 s 150000000 ns.
    deadline.tv_nsec += static_cast<long>(ms % 1000U) * 1000000L;
    if (deadline.tv_nsec >= kNsPerSecond) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= kNsPerSecond;
    }
    int ret = 0;
    while (event->state == notSignalled && ret == 0) {
        // The deadline is absolute, so waiting again after a spurious wake-up does not lengthen
        // the total time.
        ret = pthread_cond_timedwait(&event->cond, &event->mutex, &deadline);
    }
    if (event->state != notSignalled) {
        ret = 0;  // set just as the time ran out: a signal all the same
    }
    TakeState(event, state, notSignalled);
    (void)pthread_mutex_unlock(&event->mutex);
    if (ret == 0) {
        return 0;
    }
    // 1 means the time ran out with nothing set, -1 another failure of the wait.
    return ret == ETIMEDOUT ? 1 : -1;
}

int32_t VME_OS_Event_Delete(VME_OS_EVENT handle)
{
    auto *event = static_cast<VmeEvent *>(handle);
    if (event == nullptr || pthread_cond_destroy(&event->cond) != 0 || pthread_mutex_destroy(&event->mutex) != 0) {
        return 0;
    }
    delete event;
    VmeOsCountDown(VME_OS_RES_EVENT);
    return 1;
}
