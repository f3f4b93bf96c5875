// Events, event timers, the recursive lock, the condition variable and the
// reader/writer lock of the video engine runtime.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "video_engine/common/condition_variable_wrapper.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/event_linux.h"
#include "video_engine/common/rw_lock_wrapper.h"

namespace {

using vme_engine::EventWrapper;
using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// An event that records when its timer sets it, and can stall its timer
// thread for a while before a chosen step.
class RecordingEvent : public vme_engine::EventLinux {
public:
    bool Set() override
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            sets_.push_back(Clock::now());
        }
        return EventLinux::Set();
    }
    std::vector<Clock::time_point> Sets()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return sets_;
    }
    void StallBeforeStep(int step, int ms)
    {
        stallStep_ = step;
        stallMs_ = ms;
    }

protected:
    bool TimerStep() override
    {
        if (++steps_ == stallStep_) {
            usleep(static_cast<useconds_t>(stallMs_) * 1000);
        }
        return EventLinux::TimerStep();
    }

private:
    std::mutex mutex_;
    std::vector<Clock::time_point> sets_;
    std::atomic<int> steps_{0};
    std::atomic<int> stallStep_{0};
    std::atomic<int> stallMs_{0};
};

// Sets that happened up to ms after start.
size_t SetsWithin(const std::vector<Clock::time_point> &sets, Clock::time_point start, int ms)
{
    size_t count = 0;
    for (const auto &when : sets) {
        if (when - start <= std::chrono::milliseconds(ms)) {
            ++count;
        }
    }
    return count;
}

void SetBeforeWait()
{
    std::unique_ptr<EventWrapper> event(EventWrapper::Create());
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(event->Set());
    const auto start = Clock::now();
    EXPECT_EQ(event->Wait(1000), vme_engine::kEventSignaled);
    EXPECT_LT(MsSince(start), 500);
    EXPECT_EQ(event->Wait(0), vme_engine::kEventTimeout);
    // Reset takes a pending Set back.
    event->Set();
    event->Reset();
    EXPECT_EQ(event->Wait(0), vme_engine::kEventTimeout);
}

void TwoWaitersOneSet()
{
    std::unique_ptr<EventWrapper> event(EventWrapper::Create());
    ASSERT_NE(event, nullptr);
    std::atomic<int> results[2] = {{0}, {0}};
    std::vector<std::thread> waiters;
    for (auto &result : results) {
        waiters.emplace_back([&event, &result] { result = event->Wait(5000); });
    }
    usleep(200000);  // both are waiting by now
    const auto start = Clock::now();
    event->Set();
    for (auto &waiter : waiters) {
        waiter.join();
    }
    EXPECT_LT(MsSince(start), 2000);
    EXPECT_EQ(results[0].load(), vme_engine::kEventSignaled);
    EXPECT_EQ(results[1].load(), vme_engine::kEventSignaled);
    // A waiter that comes after the Set waits for the next one.
    EXPECT_EQ(event->Wait(0), vme_engine::kEventTimeout);
}

// A limited wait with no Set runs out, not before its time, and leaves the
// event not signalled.
void WaitWithoutSetTimesOut()
{
    std::unique_ptr<EventWrapper> event(EventWrapper::Create());
    ASSERT_NE(event, nullptr);
    const auto start = Clock::now();
    EXPECT_EQ(event->Wait(60), vme_engine::kEventTimeout);
    EXPECT_GE(MsSince(start), 59);
    event->Set();
    EXPECT_EQ(event->Wait(0), vme_engine::kEventSignaled);
}

// Two threads hand a turn back and forth through two events, so each Set
// meets its waiter anywhere between its look at the event and its sleep.
// A Set lost in that window leaves both threads waiting until the time-out.
void PingPongLosesNoSet()
{
    constexpr int kRounds = 20000;
    std::unique_ptr<EventWrapper> ping(EventWrapper::Create());
    std::unique_ptr<EventWrapper> pong(EventWrapper::Create());
    ASSERT_NE(ping, nullptr);
    ASSERT_NE(pong, nullptr);
    std::atomic<int> answered{0};
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (ping->Wait(5000) != vme_engine::kEventSignaled) {
                return;
            }
            answered.fetch_add(1);
            pong->Set();
        }
    });
    int returned = 0;
    for (int i = 0; i < kRounds; ++i) {
        ping->Set();
        if (pong->Wait(5000) != vme_engine::kEventSignaled) {
            break;
        }
        ++returned;
    }
    ping->Set();  // ends the other thread's wait if it is still in one
    other.join();
    EXPECT_EQ(returned, kRounds);
    EXPECT_EQ(answered.load(), kRounds);
}

// A waiter may delete the event as soon as its Wait returns, while the
// thread that set it is still inside Set (it wakes the waiters after
// releasing the event's lock). Set and Wait start together in every round
// so that the waiter often sees the state before Set is done; under ASan a
// Set that touched the event after its deletion would stop the test.
void WaiterDeletesEventDuringSet()
{
    constexpr int kRounds = 400;
    int signalled = 0;
    for (int round = 0; round < kRounds; ++round) {
        EventWrapper *event = EventWrapper::Create();
        ASSERT_NE(event, nullptr);
        std::atomic<int> ready{0};
        std::atomic<int> result{0};
        std::thread waiter([event, &ready, &result] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            // Without a limit: only the Set below can end this wait.
            result = event->Wait(vme_engine::kEventInfinite);
            delete event;
        });
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        EXPECT_TRUE(event->Set());
        waiter.join();
        signalled += result.load() == vme_engine::kEventSignaled ? 1 : 0;
    }
    EXPECT_EQ(signalled, kRounds);
}

void PeriodicTimer(int stallStep)
{
    RecordingEvent event;
    ASSERT_TRUE(event.Initialised());
    if (stallStep != 0) {
        event.StallBeforeStep(stallStep, 350);
    }
    const auto start = Clock::now();
    ASSERT_TRUE(event.StartTimer(true, 100));
    usleep(1080000);
    EXPECT_TRUE(event.StopTimer());
    const auto sets = event.Sets();
    // Expiries at 100, 200, ... 1000 ms of an absolute schedule: a stall of
    // the timer thread loses none of them.
    const size_t within = SetsWithin(sets, start, 1080);
    EXPECT_GE(within, 9u);
    EXPECT_LE(within, 10u);
    if (stallStep != 0 && sets.size() >= 5) {
        // The stall ended after the third expiry was due; it and the next
        // two (due at 400 and 500 ms) fire back to back.
        const auto spread = sets[4] - sets[2];
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(spread).count(), 60);
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(sets[2] - start).count(), 500);
    }
}

void OneShotTimer()
{
    RecordingEvent event;
    ASSERT_TRUE(event.Initialised());
    const auto start = Clock::now();
    ASSERT_TRUE(event.StartTimer(false, 200));
    usleep(600000);
    auto sets = event.Sets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(sets[0] - start).count(), 190);
    // Re-armed: fires once more, a period after this call.
    const auto rearm = Clock::now();
    EXPECT_TRUE(event.StartTimer(false, 200));
    usleep(600000);
    sets = event.Sets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(sets[1] - rearm).count(), 190);
    EXPECT_TRUE(event.StopTimer());
}

void StartTimerOnPeriodic()
{
    RecordingEvent event;
    ASSERT_TRUE(event.StartTimer(true, 100));
    EXPECT_FALSE(event.StartTimer(true, 50));
    EXPECT_FALSE(event.StartTimer(false, 50));
    EXPECT_TRUE(event.StopTimer());
    EXPECT_TRUE(event.StopTimer());  // without a timer
    // Stopped, a timer can start again.
    EXPECT_TRUE(event.StartTimer(false, 10));
    EXPECT_TRUE(event.StopTimer());
}

void InfiniteTimedWaitNeedsWake()
{
    std::unique_ptr<vme_engine::CriticalSectionWrapper> lock(
        vme_engine::CriticalSectionWrapper::CreateCriticalSection());
    std::unique_ptr<vme_engine::ConditionVariableWrapper> cond(
        vme_engine::ConditionVariableWrapper::CreateConditionVariable());
    bool waiting = false;
    std::atomic<bool> returned{false};
    std::atomic<bool> result{false};
    std::thread sleeper([&] {
        lock->Enter();
        waiting = true;
        result = cond->TimedWait(*lock, vme_engine::kWaitInfinite);
        returned = true;
        lock->Leave();
    });
    for (;;) {
        vme_engine::CriticalSectionScope scope(lock.get());
        if (waiting) {
            break;
        }
    }
    usleep(300000);
    EXPECT_FALSE(returned.load());
    {
        vme_engine::CriticalSectionScope scope(lock.get());
        cond->Wake();
    }
    sleeper.join();
    EXPECT_TRUE(result.load());
    // A limited wait without Wake runs out.
    lock->Enter();
    const auto start = Clock::now();
    EXPECT_FALSE(cond->TimedWait(*lock, 50));
    EXPECT_GE(MsSince(start), 45);
    lock->Leave();
}

void LockEnteredTwice()
{
    std::unique_ptr<vme_engine::CriticalSectionWrapper> lock(
        vme_engine::CriticalSectionWrapper::CreateCriticalSection());
    lock->Enter();
    lock->Enter();
    std::atomic<bool> got{false};
    std::thread other([&] {
        lock->Enter();
        got = true;
        lock->Leave();
    });
    lock->Leave();
    usleep(200000);
    EXPECT_FALSE(got.load());
    lock->Leave();
    other.join();
    EXPECT_TRUE(got.load());
}

void ReaderWriterLock()
{
    std::unique_ptr<vme_engine::RWLockWrapper> lock(vme_engine::RWLockWrapper::CreateRWLock());
    ASSERT_EQ(lock->AcquireLockShared(), 0);
    std::atomic<int> readerResult{-1};
    std::thread reader([&] {
        readerResult = lock->AcquireLockShared();  // readers share
        lock->ReleaseLockShared();
    });
    reader.join();
    EXPECT_EQ(readerResult.load(), 0);
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        lock->AcquireLockExclusive();
        writerIn = true;
        lock->ReleaseLockExclusive();
    });
    usleep(200000);
    EXPECT_FALSE(writerIn.load());
    EXPECT_EQ(lock->ReleaseLockShared(), 0);
    writer.join();
    EXPECT_TRUE(writerIn.load());
}

struct SyncCase {
    const char *name;
    std::function<void()> run;
};

class VideoSyncWrappers : public testing::TestWithParam<SyncCase> {};

TEST_P(VideoSyncWrappers, Behaves)
{
    GetParam().run();
}

INSTANTIATE_TEST_SUITE_P(
    Table, VideoSyncWrappers,
    testing::Values(SyncCase{"SetBeforeWaitThenWaitZeroTimesOut", SetBeforeWait},
                    SyncCase{"TwoWaitersOneSetBothSignalled", TwoWaitersOneSet},
                    SyncCase{"WaitWithoutSetTimesOut", WaitWithoutSetTimesOut},
                    SyncCase{"PingPongLosesNoSet", PingPongLosesNoSet},
                    SyncCase{"WaiterDeletesEventDuringSet", WaiterDeletesEventDuringSet},
                    SyncCase{"PeriodicTimerFiresTenPerSecond", [] { PeriodicTimer(0); }},
                    SyncCase{"PeriodicTimerCatchesUpAfterStall", [] { PeriodicTimer(3); }},
                    SyncCase{"OneShotFiresOnceAndRearmsFromCall", OneShotTimer},
                    SyncCase{"StartTimerOnPeriodicRefused", StartTimerOnPeriodic},
                    SyncCase{"InfiniteTimedWaitReturnsOnlyAfterWake", InfiniteTimedWaitNeedsWake},
                    SyncCase{"LockEnteredTwiceNeedsTwoLeaves", LockEnteredTwice},
                    SyncCase{"ReaderWriterLockSharesAndExcludes", ReaderWriterLock}),
    [](const testing::TestParamInfo<SyncCase> &info) { return std::string(info.param.name); });

}  // namespace
