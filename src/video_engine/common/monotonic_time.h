// Deadlines of the engine's waits and timers. They are read from the
// monotonic clock, so a step of the time of day neither fires nor stalls a
// wait; condition variables that wait on them are set to that clock.
#ifndef DODADA_VIDEO_ENGINE_COMMON_MONOTONIC_TIME_H
#define DODADA_VIDEO_ENGINE_COMMON_MONOTONIC_TIME_H

#include <pthread.h>
#include <stdint.h>
#include <time.h>

namespace vme_engine {

inline timespec MonotonicNow()
{
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// base + ms, normalised (nanoseconds below one second).
inline timespec AddMilliseconds(timespec base, uint64_t ms)
{
    base.tv_sec += static_cast<time_t>(ms / 1000);
    base.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
    if (base.tv_nsec > 999999999) {
        base.tv_sec += 1;
        base.tv_nsec -= 1000000000;
    }
    return base;
}

inline int64_t MonotonicMilliseconds()
{
    const timespec now = MonotonicNow();
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Initialises a condition variable whose timed waits use the monotonic
// clock; the POSIX result.
inline int InitMonotonicCondition(pthread_cond_t *cond)
{
    pthread_condattr_t attr;
    int result = pthread_condattr_init(&attr);
    if (result != 0) {
        return result;
    }
    result = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    if (result == 0) {
        result = pthread_cond_init(cond, &attr);
    }
    (void)pthread_condattr_destroy(&attr);
    return result;
}

}  // namespace vme_engine

#endif
