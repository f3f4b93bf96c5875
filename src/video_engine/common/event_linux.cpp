// Linux implementation of the event and its timer thread
// ("VME_event_timer_thread").
#include "video_engine/common/event_linux.h"

#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "video_engine/common/monotonic_time.h"
#include "video_engine/common/thread_wrapper.h"

namespace vme_engine {

namespace {

constexpr uint32_t kSignalled = 1;
// What one Set adds to the word's count of Set calls (the bits above bit 0).
constexpr uint32_t kSetStep = 2;

// A private futex operation on word; FUTEX_WAIT_BITSET takes an absolute
// deadline (null: none) on the monotonic clock.
long Futex(uint32_t *word, int op, uint32_t value, const timespec *deadline)
{
    return syscall(SYS_futex, word, op | FUTEX_PRIVATE_FLAG, value, deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
}

}  // namespace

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
    initialised_ = pthread_mutex_init(&mutex_, nullptr) == 0;
}

EventLinux::~EventLinux()
{
    (void)StopTimer();
    while (settersInFlight_.load(std::memory_order_acquire) != 0) {
        sched_yield();
    }
    if (initialised_) {
        (void)pthread_mutex_destroy(&mutex_);
    }
}

bool EventLinux::Set()
{
    // Counted before the word changes: a waiter that sees the change may
    // delete this event at once, and the destructor waits for the wake-up
    // below to be done with the word.
    settersInFlight_.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_ref<uint32_t> word = Word();
    uint32_t old = word.load(std::memory_order_relaxed);
    while (!word.compare_exchange_weak(old, (old | kSignalled) + kSetStep, std::memory_order_seq_cst,
                                       std::memory_order_relaxed)) {
    }
    // Sequentially consistent on both sides: either this load sees a
    // waiter that registered, or that waiter's look at the word after
    // registering sees this Set and does not sleep. A waiter registered but
    // not yet asleep makes the kernel's compare fail, so it does not sleep
    // either.
    if (waiters_.load(std::memory_order_seq_cst) != 0) {
        (void)Futex(&word_, FUTEX_WAKE, INT_MAX, nullptr);
    }
    settersInFlight_.fetch_sub(1, std::memory_order_acq_rel);
    return true;
}

bool EventLinux::Reset()
{
    (void)Word().fetch_and(~kSignalled, std::memory_order_acq_rel);
    return true;
}

EventTypeWrapper EventLinux::Wait(uint32_t ms)
{
    if (ms == kEventInfinite) {
        return WaitUntil(nullptr);
    }
    const timespec deadline = AddMilliseconds(MonotonicNow(), ms);
    return WaitUntil(&deadline);
}

EventTypeWrapper EventLinux::WaitUntil(const timespec *deadline)
{
    std::atomic_ref<uint32_t> word = Word();
    const uint32_t first = word.load(std::memory_order_acquire);
    EventTypeWrapper outcome = kEventSignaled;
    if ((first & kSignalled) == 0) {
        waiters_.fetch_add(1, std::memory_order_seq_cst);
        bool timedOut = false;
        for (;;) {
            // Only a Set changes a word whose state is not set (a Reset or
            // another waiter clears a state that is clear already, or the
            // state of a later Set): any change is a Set, whether or not
            // another waiter has reset its state since.
            const uint32_t seen = word.load(std::memory_order_seq_cst);
            if (seen != first) {
                break;
            }
            // A Set at the deadline still counts: the word is read once more
            // after the time-out.
            if (timedOut) {
                outcome = kEventTimeout;
                break;
            }
            // The kernel sleeps only while the word still holds what was
            // seen; the deadline is absolute, on the monotonic clock.
            if (Futex(&word_, FUTEX_WAIT_BITSET, seen, deadline) != 0) {
                const int error = errno;
                if (error == ETIMEDOUT) {
                    timedOut = true;
                } else if (error != EAGAIN && error != EINTR) {
                    outcome = kEventError;
                    break;
                }
            }
        }
        waiters_.fetch_sub(1, std::memory_order_acq_rel);
    }
    (void)word.fetch_and(~kSignalled, std::memory_order_acq_rel);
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

    switch (timerEvent_->WaitUntil(&deadline)) {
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
