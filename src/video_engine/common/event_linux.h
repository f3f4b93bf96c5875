// Linux implementation of the event and its timer thread
// ("VME_event_timer_thread"). The event is one futex word: Set and a Wait
// that finds the event signalled take no lock and make no system call, and
// Set calls the kernel only when a thread waits on the event. Deadlines come
// from the monotonic clock and the timer keeps an absolute schedule: late
// expiries do not shift later ones.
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

    // False when the timer schedule's mutex could not be made.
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
    // Waits until the absolute monotonic deadline (none: without limit)
    // unless already signalled; leaves the event not signalled in any case.
    EventTypeWrapper WaitUntil(const timespec *deadline);

    // The futex word, through std::atomic_ref: bit 0 is the signalled
    // state, the bits above count Set calls. A waiter returns signalled when
    // the count changed while it slept, so every thread waiting at a Set
    // wakes with kEventSignaled even after the first of them reset the
    // state, and a spurious wake-up of the futex does not count.
    std::atomic_ref<uint32_t> Word()
    {
        return std::atomic_ref<uint32_t>(word_);
    }

    alignas(std::atomic_ref<uint32_t>::required_alignment) uint32_t word_ = 0;
    // Threads between their first look at the word and their last; Set
    // calls the kernel only when some are.
    std::atomic<uint32_t> waiters_{0};
    pthread_mutex_t mutex_;
    bool initialised_ = false;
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
    // Set calls between their first step and their wake-up of the waiters.
    std::atomic<uint32_t> settersInFlight_{0};
};

}  // namespace vme_engine

#endif
