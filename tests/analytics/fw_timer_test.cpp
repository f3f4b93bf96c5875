// Framework timers under the test clock: ids, one-shot and repeating
// timers, restarts, odd periods, an unknown engine and a timer destroyed
// while its callback waits on the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "analytics/framework/engine_mgr.h"
#include "analytics/framework/engine_sdk.h"
#include "analytics/framework/timer.h"
#include "analytics/framework/timer_impl.h"
#include "analytics/framework/timer_mgr.h"
#include "analytics_test_util.h"
#include "support/kavo_time.h"

namespace {

using framework::EngineMgr;
using framework::EngineSDK;
using framework::ITimer;
using framework::TimerImpl;

std::atomic<uint32_t> g_nowMs{5000};

uint32_t FakeUpMs()
{
    return g_nowMs.load();
}

class FwTimer : public ::testing::Test {
protected:
    void SetUp() override
    {
        KAVO_TimeSetTestHooks(nullptr, FakeUpMs);
        engine_.Start();
    }
    void TearDown() override { KAVO_TimeResetTestHooks(); }

    static framework::TimerMgr &Mgr() { return EngineMgr::GetInstance().GetTimerMgr(); }

    // Moves the test clock, lets the timer thread make two full passes and
    // the engine run what they queued.
    void Advance(uint32_t ms)
    {
        g_nowMs += ms;
        Settle();
    }
    void Settle()
    {
        const uint64_t start = Mgr().PassCount();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Mgr().PassCount() < start + 2 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        engine_.SynExecEx([] {});
    }

    // A callback that counts its runs and checks it runs on the engine.
    std::function<void()> Counter(std::atomic<int> *count)
    {
        return [this, count] {
            EXPECT_TRUE(engine_.OnEngineThread());
            ++*count;
        };
    }

    EngineSDK engine_{"timers"};
};

// Runs first in this program: the first timers of the process.
TEST_F(FwTimer, OneShotFiresOnceAfterItsPeriodAndCanStartAgain)
{
    analytics_test::LogTap tap;
    std::atomic<int> fired{0};
    std::shared_ptr<ITimer> timer = engine_.NewTimer(Counter(&fired), false, 100);
    std::shared_ptr<ITimer> other = std::make_shared<TimerImpl>("elsewhere", [] {}, true, 5);
    const int id = static_cast<TimerImpl *>(timer.get())->GetTimerId();
    EXPECT_EQ(id, 1000);
    EXPECT_EQ(static_cast<TimerImpl *>(other.get())->GetTimerId(), 1001);
    EXPECT_TRUE(tap.Contains("isRepeat:false timeElapse:100"));

    Advance(500);  // not started: nothing
    EXPECT_EQ(fired.load(), 0);
    timer->StartTimer();
    Advance(100);  // the period reached, not exceeded
    EXPECT_EQ(fired.load(), 0);
    Advance(1);
    EXPECT_EQ(fired.load(), 1);
    EXPECT_EQ(tap.Count("single timer is done id:1000"), 1U);
    EXPECT_FALSE(Mgr().IsRunning(id));
    Advance(1000);
    EXPECT_EQ(fired.load(), 1);

    timer->StartTimer();
    Advance(101);
    EXPECT_EQ(fired.load(), 2);
}

TEST_F(FwTimer, RepeatingTimerRunsUntilStoppedAndRestartPushesExpiryBack)
{
    std::atomic<int> fired{0};
    auto timer = engine_.NewTimer(Counter(&fired), true, 50);
    timer->StartTimer();
    for (int i = 1; i <= 3; ++i) {
        Advance(51);
        EXPECT_EQ(fired.load(), i);
    }
    timer->StopTimer();
    Advance(500);
    EXPECT_EQ(fired.load(), 3);

    timer->StartTimer();
    Advance(40);
    timer->StartTimer();  // a full period again from here
    Advance(40);
    EXPECT_EQ(fired.load(), 3);
    Advance(11);
    EXPECT_EQ(fired.load(), 4);
}

TEST_F(FwTimer, ZeroAndNegativePeriods)
{
    std::atomic<int> zero{0};
    std::atomic<int> negative{0};
    auto z = engine_.NewTimer(Counter(&zero), false, 0);
    auto n = engine_.NewTimer(Counter(&negative), false, -5);
    z->StartTimer();
    n->StartTimer();
    Settle();
    EXPECT_EQ(zero.load(), 0);     // no millisecond has passed
    EXPECT_EQ(negative.load(), 1); // due at the first pass
    Advance(1);
    EXPECT_EQ(zero.load(), 1);
    EXPECT_EQ(negative.load(), 1);
}

TEST_F(FwTimer, UnknownEngineStopsTheTimerWithOneError)
{
    analytics_test::LogTap tap;
    std::atomic<int> fired{0};
    TimerImpl timer("nobody", [&] { ++fired; }, true, 10);
    timer.StartTimer();
    Advance(11);
    Advance(11);
    Advance(11);
    EXPECT_EQ(fired.load(), 0);
    EXPECT_EQ(tap.Count("engine is nullptr:nobody id:" + std::to_string(timer.GetTimerId())), 1U);
    EXPECT_FALSE(Mgr().IsRunning(timer.GetTimerId()));
}

TEST_F(FwTimer, DestroyedTimersQueuedCallbackDoesNothing)
{
    std::mutex lock;
    std::condition_variable cond;
    bool open = false;
    std::atomic<bool> busy{false};
    engine_.AsynExec([&] {
        busy = true;
        std::unique_lock<std::mutex> g(lock);
        cond.wait(g, [&] { return open; });
    });
    while (!busy.load()) {
        std::this_thread::yield();
    }
    std::atomic<int> fired{0};
    auto timer = std::make_shared<TimerImpl>("timers", [&] { ++fired; }, false, 10);
    const int id = timer->GetTimerId();
    timer->StartTimer();
    g_nowMs += 11;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Mgr().IsRunning(id) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(Mgr().IsRunning(id));  // handed to the busy engine
    timer.reset();
    {
        std::lock_guard<std::mutex> g(lock);
        open = true;
    }
    cond.notify_all();
    Settle();
    EXPECT_EQ(fired.load(), 0);
    EXPECT_FALSE(Mgr().HasTimer(id));  // swept
}

}  // namespace
