// POSIX implementation of the condition variable on the monotonic clock,
// sleeping on the mutex of the engine's recursive lock.
#include <errno.h>
#include <pthread.h>

#include "video_engine/common/condition_variable_wrapper.h"
#include "video_engine/common/critical_section_linux.h"
#include "video_engine/common/monotonic_time.h"

namespace vme_engine {

// A thread enters Wait or TimedWait holding the lock; pthread gives up the mutex while it sleeps
// and takes it back before returning. The lock should be held just once, since the wait undoes a
// single level of a recursive mutex. Wake-ups can be spurious, so callers test their condition
// again after each return.
class ConditionVariableLinux : public ConditionVariableWrapper {
public:
    ConditionVariableLinux()
    {
        (void)InitMonotonicCondition(&cond_);
    }
    ~ConditionVariableLinux() override
    {
        (void)pthread_cond_destroy(&cond_);
    }
    void Wait(CriticalSectionWrapper &lock) override
    {
        auto &linuxLock = static_cast<CriticalSectionLinux &>(lock);
        (void)pthread_cond_wait(&cond_, &linuxLock.mutex_);
    }
    bool TimedWait(CriticalSectionWrapper &lock, uint32_t ms) override
    {
        auto &linuxLock = static_cast<CriticalSectionLinux &>(lock);
        if (ms == kWaitInfinite) {
            (void)pthread_cond_wait(&cond_, &linuxLock.mutex_);
            return true;
        }
        // The deadline is an absolute time on the clock cond_ was set up with, so a wall-clock
        // change doesn't stretch or cut the wait.
        const timespec deadline = AddMilliseconds(MonotonicNow(), ms);
        return pthread_cond_timedwait(&cond_, &linuxLock.mutex_, &deadline) != ETIMEDOUT;
    }
    void Wake() override
    {
        (void)pthread_cond_signal(&cond_);
    }
    void WakeAll() override
    {
        (void)pthread_cond_broadcast(&cond_);
    }

private:
    pthread_cond_t cond_;
};

ConditionVariableWrapper *ConditionVariableWrapper::CreateConditionVariable()
{
    return new ConditionVariableLinux();
}

}  // namespace vme_engine
