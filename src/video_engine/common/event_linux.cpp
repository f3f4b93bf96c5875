#include "video_engine/common/event_linux.h"

#include <errno.h>
#include <sched.h>

#include "video_engine/common/monotonic_time.h"
#include "video_engine/common/thread_wrapper.h"

namespace vme_engine {

EventWrapper *EventWrapper::Create()
{
    auto *event = new EventLinux();
    if (!event->Initialised()) {
        delete event;
        return nullptr;
    }
    return event;
}

EventLinux::EventLinux()
{
    condReady_ = InitMonotonicCondition(&cond_) == 0;
    mutexReady_ = pthread_mutex_init(&mutex_, nullptr) == 0;
    initialised_ = condReady_ && mutexReady_;
}

EventLinux::~EventLinux()
{
    (void)StopTimer();
    while (settersInFlight_.load(std::memory_order_acquire) != 0) {
        sched_yield();
    }
    if (condReady_) {
        (void)pthread_cond_destroy(&cond_);
    }
    if (mutexReady_) {
        (void)pthread_mutex_destroy(&mutex_);
    }
}

bool EventLinux::Set()
{
    // Counted before the state changes: a waiter that sees the state may
    // delete this event at once, and the destructor waits for the wake-up
    // below to be done with the condition.
    settersInFlight_.fetch_add(1, std::memory_order_acq_rel);
    if (pthread_mutex_lock(&mutex_) != 0) {
        settersInFlight_.fetch_sub(1, std::memory_order_acq_rel);
        return false;
    }
    state_ = 1;
    ++setCount_;
    (void)pthread_mutex_unlock(&mutex_);
    // Woken after the unlock: a waiter woken while the mutex is still held
    // takes it back first thing, finds it taken and sleeps again until the
    // unlock wakes it a second time.
    (void)pthread_cond_broadcast(&cond_);
    settersInFlight_.fetch_sub(1, std::memory_order_acq_rel);
    return true;
}

bool EventLinux::Reset()
{
    if (pthread_mutex_lock(&mutex_) != 0) {
        return false;
    }
    state_ = 2;
    (void)pthread_mutex_unlock(&mutex_);
    return true;
}

EventTypeWrapper EventLinux::Wait(uint32_t ms)
{
    if (ms == kEventInfinite) {
        if (pthread_mutex_lock(&mutex_) != 0) {
            return kEventError;
        }
        const uint64_t seen = setCount_;
        int result = 0;
        while (state_ != 1 && setCount_ == seen && result == 0) {
            result = pthread_cond_wait(&cond_, &mutex_);
        }
        state_ = 2;
        (void)pthread_mutex_unlock(&mutex_);
        return result == 0 ? kEventSignaled : kEventError;
    }
    return WaitUntil(AddMilliseconds(MonotonicNow(), ms));
}

EventTypeWrapper EventLinux::WaitUntil(const timespec &deadline)
{
    if (pthread_mutex_lock(&mutex_) != 0) {
        return kEventError;
    }
    const uint64_t seen = setCount_;
    int result = 0;
    while (state_ != 1 && setCount_ == seen && result == 0) {
        result = pthread_cond_timedwait(&cond_, &mutex_, &deadline);
    }
    EventTypeWrapper outcome = kEventSignaled;
    if (state_ != 1 && setCount_ == seen) {
        outcome = result == ETIMEDOUT ? kEventTimeout : kEventError;
    }
    state_ = 2;
    (void)pthread_mutex_unlock(&mutex_);
    return outcome;
}

bool EventLinux::StartTimer(bool periodic, uint32_t ms)
{
    if (timerThread_ != nullptr) {
        if (pthread_mutex_lock(&mutex_) != 0) {
            return false;
        }
        const bool runningPeriodic = periodic_;
        if (!runningPeriodic) {
            // Re-arm the one-shot timer from now; the flag stays. The timer
            // thread is woken under the lock, so it either restarts after
            // this wake-up was posted (and drops it) or is woken out of the
            // old schedule and restarts then: the re-armed expiry is never
            // taken for the old one's wake-up.
            periodMs_ = ms;
            timerStarted_ = false;
            (void)timerEvent_->Set();
        }
        (void)pthread_mutex_unlock(&mutex_);
        return !runningPeriodic;
    }
    timerEvent_ = static_cast<EventLinux *>(EventWrapper::Create());
    if (timerEvent_ == nullptr) {
        return false;
    }
    timerThread_ = ThreadWrapper::CreateThread(&EventLinux::TimerThreadRun, this, 5, "VME_event_timer_thread");
    if (timerThread_ == nullptr) {
        delete timerEvent_;
        timerEvent_ = nullptr;
        return false;
    }
    (void)pthread_mutex_lock(&mutex_);
    periodic_ = periodic;
    periodMs_ = ms;
    timerStarted_ = false;
    tickCount_ = 0;
    (void)pthread_mutex_unlock(&mutex_);
    unsigned int threadId = 0;
    if (!timerThread_->Start(threadId)) {
        // Nothing was created: the timer stays absent.
        delete timerThread_;
        timerThread_ = nullptr;
        delete timerEvent_;
        timerEvent_ = nullptr;
        return false;
    }
    return true;
}

bool EventLinux::StopTimer()
{
    if (timerThread_ != nullptr) {
        timerThread_->SetNotAlive();
    }
    if (timerEvent_ != nullptr) {
        (void)timerEvent_->Set();
    }
    if (timerThread_ != nullptr) {
        if (!timerThread_->Stop()) {
            return false;
        }
        delete timerThread_;
        timerThread_ = nullptr;
    }
    delete timerEvent_;
    timerEvent_ = nullptr;
    (void)pthread_mutex_lock(&mutex_);
    timerStarted_ = false;
    tickCount_ = 0;
    (void)pthread_mutex_unlock(&mutex_);
    return true;
}

bool EventLinux::TimerThreadRun(void *event)
{
    return static_cast<EventLinux *>(event)->TimerStep();
}

bool EventLinux::TimerStep()
{
    (void)pthread_mutex_lock(&mutex_);
    if (!timerStarted_) {
        // A re-arm's wake-up still pending belongs to this restart.
        (void)timerEvent_->Reset();
        timerStart_ = MonotonicNow();
        timerStarted_ = true;
        tickCount_ = 0;
    }
    ++tickCount_;
    const uint64_t tick = tickCount_;
    const bool periodic = periodic_;
    const timespec deadline = AddMilliseconds(timerStart_, static_cast<uint64_t>(periodMs_) * tick);
    (void)pthread_mutex_unlock(&mutex_);

    switch (timerEvent_->WaitUntil(deadline)) {
    case kEventError:
        return false;
    case kEventSignaled:
        return true;
    case kEventTimeout:
        if (periodic || tick == 1) {
            (void)Set();
        }
        return true;
    }
    return true;
}

}  // namespace vme_engine
