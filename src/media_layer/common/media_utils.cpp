// Locks, the guarded counter and the monotonic clock of the media layer.
#include "media_layer/common/media_utils.h"

#include <atomic>
#include <ctime>
#include <new>

// Wraps a recursive mutex, its scoped guard and a replaceable monotonic clock. A failed allocation
// or init leaves mutex_ null, and Lock and Unlock then return without doing anything. MediaNowMs
// calls whichever function the atomic g_clock holds, so the clock can be swapped while other
// threads read it.
MediaMutex::MediaMutex() : mutex_(new (std::nothrow) KAVO_Mutex{})
{
    if (mutex_ != nullptr && KAVO_MutexInitRecursive(mutex_, nullptr) != 0) {
        delete mutex_;
        mutex_ = nullptr;
    }
}

MediaMutex::~MediaMutex()
{
    if (mutex_ == nullptr) {
        return;
    }
    // Waits for a current holder before the mutex goes.
    (void)KAVO_MutexLock(mutex_);
    (void)KAVO_MutexUnlock(mutex_);
    (void)KAVO_MutexDestroy(mutex_);
    delete mutex_;
    mutex_ = nullptr;
}

void MediaMutex::Lock()
{
    if (mutex_ != nullptr) {
        (void)KAVO_MutexLock(mutex_);
    }
}

void MediaMutex::Unlock()
{
    if (mutex_ != nullptr) {
        (void)KAVO_MutexUnlock(mutex_);
    }
}

MediaLockGuard::MediaLockGuard(MediaMutex *mutex) : mutex_(mutex)
{
    if (mutex_ != nullptr) {
        mutex_->Lock();
    }
}

MediaLockGuard::~MediaLockGuard()
{
    if (mutex_ != nullptr) {
        mutex_->Unlock();
    }
}

namespace {

int64_t SystemMonotonicMs()
{
    struct timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 345678901 ns give 2000 + 345 = 2345; the fraction is cut, not rounded. The cast
    // comes first so that the product is 64 bits wide.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::atomic<MediaClockFunc> g_clock{&SystemMonotonicMs};

}  // namespace

int64_t MediaNowMs(void)
{
    return g_clock.load()();
}

void MediaSetClockForTest(MediaClockFunc clock)
{
    g_clock.store(clock != nullptr ? clock : &SystemMonotonicMs);
}
