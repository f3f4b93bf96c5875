// POSIX implementation of the event and its timer thread
// ("VME_event_timer_thread"). Deadlines come from the monotonic clock and the
// timer keeps an absolute schedule: late expiries do not shift later ones.
#ifndef DODADA_VIDEO_ENGINE_COMMON_EVENT_LINUX_H
#define DODADA_VIDEO_ENGINE_COMMON_EVENT_LINUX_H

#include <pthread.h>
#include <stdint.h>
#include <time.h>

#include <atomic>

#include "video_engine/common/event_wrapper.h"

namespace vme_engine {

class ThreadWrapper;

class EventLinux : public EventWrapper {
public:
    EventLinux();
    ~EventLinux() override;

    // False when the mutex or the condition variable could not be made.
    bool Initialised() const
    {
        return initialised_;
    }

    bool Set() override;
    bool Reset() override;
    EventTypeWrapper Wait(uint32_t ms) override;
    bool StartTimer(bool periodic, uint32_t ms) override;
    bool StopTimer() override;

protected:
    // One step of the timer thread: waits for the next expiry of the
    // schedule and sets this event. False ends the timer thread. Virtual so
    // that a test can stall the timer thread around it.
    virtual bool TimerStep();

private:
    static bool TimerThreadRun(void *event);
    // Waits until the absolute monotonic deadline unless already signalled;
    // leaves the event not signalled in either case.
    EventTypeWrapper WaitUntil(const timespec &deadline);

    pthread_cond_t cond_;
    pthread_mutex_t mutex_;
    bool initialised_ = false;
    bool condReady_ = false;
    bool mutexReady_ = false;
    ThreadWrapper *timerThread_ = nullptr;
    EventLinux *timerEvent_ = nullptr;
    // Timer schedule, guarded by mutex_: the start (taken by the timer step
    // when timerStarted_ is false), the flag, the period and the expiries
    // scheduled so far.
    timespec timerStart_{};
    bool timerStarted_ = false;
    bool periodic_ = false;
    uint32_t periodMs_ = 0;
    uint64_t tickCount_ = 0;
    int state_ = 2;  // 1 signalled, 2 not signalled
    // Counts Set calls; a waiter returns signalled when it changed while it
    // slept, so every thread waiting at a Set wakes with 1 and a spurious
    // wake-up of the condition does not count.
    uint64_t setCount_ = 0;
    // Set calls between their first step and their wake-up of the waiters.
    std::atomic<uint32_t> settersInFlight_{0};
};

}  // namespace vme_engine

#endif
