#include "support/kavo_timer.h"

#include <gtest/gtest.h>

#include "common/case_name.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/kavo_timer_internal.h"

namespace {

// ---- clocks ---------------------------------------------------------------

// Fake uptime, starting just below the u32 wrap so that every fake-clock
// test also crosses it.
constexpr uint32_t kFakeUpStart = 0xFFFFFF00U;
std::atomic<uint32_t> g_fakeUp{kFakeUpStart};
std::atomic<uint32_t> g_fakeUpReads{0};
uint32_t FakeUpTime()
{
    g_fakeUpReads.fetch_add(1);
    return g_fakeUp.load();
}

std::atomic<uint64_t> g_fakeWallMs{0};
uint64_t FakeWall()
{
    return g_fakeWallMs.load();
}

std::atomic<int64_t> g_wallOffsetMs{0};
uint64_t ShiftedWall()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() +
                                 g_wallOffsetMs.load());
}

// ---- what the timer task did --------------------------------------------

struct Fire {
    uint64_t param;
    uint32_t tick;
    uint32_t upMs;
};

std::mutex g_recordMutex;
std::vector<Fire> g_fires;
std::vector<std::string> g_prints;
std::atomic<int> g_doneCalls{0};
std::atomic<bool> g_doneOnTimerTask{false};

void RecordFire(uint64_t param)
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    g_fires.push_back({param, TimerRelTickCount(), KAVO_GetUpTimeMs()});
}

std::vector<Fire> FiresOf(uint64_t param)
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    std::vector<Fire> out;
    for (const Fire &fire : g_fires) {
        if (fire.param == param) {
            out.push_back(fire);
        }
    }
    return out;
}

std::vector<uint64_t> FireOrder()
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    std::vector<uint64_t> out;
    for (const Fire &fire : g_fires) {
        out.push_back(fire.param);
    }
    return out;
}

void CapturePrint(const char *text)
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    g_prints.emplace_back(text);
}

std::vector<std::string> Prints()
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    return g_prints;
}

int PrintsContaining(const std::string &piece)
{
    int n = 0;
    for (const std::string &text : Prints()) {
        n += text.find(piece) != std::string::npos ? 1 : 0;
    }
    return n;
}

pthread_t g_timerThread;

void StopDone(void *arg)
{
    g_doneCalls.fetch_add(1);
    g_doneOnTimerTask.store(pthread_equal(pthread_self(), g_timerThread) != 0 &&
                            arg == static_cast<void *>(&g_doneCalls));
}

template <typename Pred>
bool WaitFor(Pred pred, int timeoutMs = 3000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::lock_guard<std::mutex> lock(g_recordMutex);
        g_fires.clear();
        g_prints.clear();
        g_doneCalls = 0;
        g_doneOnTimerTask = false;
    }

    void TearDown() override
    {
        (void)KAVO_StopTimerTask();
        KAVO_TimeResetTestHooks();
        KAVO_SetTimerPrintHook(nullptr);
    }
};

// The task runs on a fake uptime clock that only moves when the test moves
// it, so each step of N x 10 ms is counted as exactly N ticks.
class FakeClockTimerTest : public TimerTest {
protected:
    void SetUp() override
    {
        TimerTest::SetUp();
        g_fakeUp = kFakeUpStart;
        g_fakeUpReads = 0;
        KAVO_TimeSetTestHooks(nullptr, FakeUpTime);
        ASSERT_EQ(KAVO_StartTimerTask(&g_timerThread, nullptr), 0);
        // Its first clock reading must come before the test moves the clock:
        // wait for the start of the second pass.
        ASSERT_TRUE(WaitFor([] { return g_fakeUpReads.load() >= 4; }));
    }

    // Waits until the wheel has counted up to target ticks.
    static testing::AssertionResult WaitTicks(uint32_t target)
    {
        if (WaitFor([target] { return static_cast<int32_t>(TimerRelTickCount() - target) >= 0; })) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "tick count stuck at " << TimerRelTickCount() << ", wanted "
                                           << target;
    }

    // Moves the fake clock ms (a multiple of 10) forward in steps of at most
    // maxStepMs, letting the task count each step before the next.
    static testing::AssertionResult Advance(uint32_t ms, uint32_t maxStepMs = 1000)
    {
        while (ms > 0) {
            uint32_t step = ms < maxStepMs ? ms : maxStepMs;
            uint32_t target = TimerRelTickCount() + step / 10;
            g_fakeUp += step;
            testing::AssertionResult reached = WaitTicks(target);
            if (!reached) {
                return reached;
            }
            ms -= step;
        }
        return testing::AssertionSuccess();
    }
};

// ---- lifecycle and handles --------------------------------------------------

TEST_F(TimerTest, TaskStartStopAndHandleChecks)
{
    EXPECT_EQ(KAVO_InitTimerTask(), 0);
    EXPECT_EQ(KAVO_StopTimerTask(), -1);
    KAVO_SetTimerPrintHook(CapturePrint);
    pthread_t thread;
    ASSERT_EQ(KAVO_StartTimerTask(&thread, nullptr), 0);
    EXPECT_EQ(KAVO_StartTimerTask(nullptr, nullptr), 0);
    ASSERT_EQ(Prints().size(), 1u);
    EXPECT_EQ(Prints()[0], "Timer initialize success.\n");

    EXPECT_EQ(KAVO_CREATE_REL_TIMER(nullptr, KAVO_TIMER_ONESHOT), nullptr);
    EXPECT_EQ(KAVO_StartRelTimer(nullptr, 10, 0), KAVO_TIMER_ERR_INVALID);
    KAVO_TimerSlot notAHandle{};
    EXPECT_EQ(KAVO_StartRelTimer(&notAHandle, 10, 0), KAVO_TIMER_ERR_INVALID);

    KAVO_RelTimer timer = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(KAVO_StartRelTimer(timer, 1000, 5), 0);
    EXPECT_EQ(KAVO_FreeRelTimer(timer), 0);
    // Freed: refused at once, for every operation.
    EXPECT_EQ(KAVO_StartRelTimer(timer, 10, 0), KAVO_TIMER_ERR_INVALID);
    EXPECT_EQ(KAVO_StopRelTimer(timer, nullptr, nullptr), KAVO_TIMER_ERR_INVALID);
    EXPECT_EQ(KAVO_FreeRelTimer(timer), KAVO_TIMER_ERR_INVALID);

    KAVO_RelTimer kept = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_PERIODIC);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(KAVO_StartRelTimer(kept, 20, 1), 0);
    EXPECT_EQ(KAVO_StopTimerTask(), 0);
    EXPECT_EQ(KAVO_StopTimerTask(), -1);
    // Every timer went with the task.
    EXPECT_EQ(KAVO_StartRelTimer(kept, 10, 0), KAVO_TIMER_ERR_INVALID);
    EXPECT_EQ(KAVO_UninitTimerTask(), 0);

    // Creating a timer starts the task again by itself.
    KAVO_RelTimer again = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(KAVO_StartRelTimer(again, 10, 9), 0);
    EXPECT_TRUE(WaitFor([] { return FiresOf(9).size() == 1; }));
}

TEST_F(TimerTest, AtMostTwoThousandRelativeTimersExist)
{
    std::vector<KAVO_RelTimer> timers;
    for (uint32_t i = 0; i < KAVO_TIMER_MAX_COUNT; i++) {
        KAVO_RelTimer timer = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT);
        ASSERT_NE(timer, nullptr) << i;
        timers.push_back(timer);
    }
    EXPECT_EQ(KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT), nullptr);
    ASSERT_EQ(KAVO_FreeRelTimer(timers[7]), 0);
    KAVO_RelTimer reused = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT);
    EXPECT_NE(reused, nullptr);
    EXPECT_EQ(KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT), nullptr);
}

// ---- the wheel --------------------------------------------------------------

struct RoundingCase {
    uint32_t periodMs;
    uint32_t ticks;
};

void PrintTo(const RoundingCase &c, std::ostream *os)
{
    *os << c.periodMs << " ms";
}

class TickRoundingTest : public FakeClockTimerTest, public testing::WithParamInterface<RoundingCase> {};

TEST_P(TickRoundingTest, OneShotFiresAfterItsRoundedTicks)
{
    const RoundingCase &c = GetParam();
    KAVO_RelTimer timer = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT);
    ASSERT_NE(timer, nullptr);
    uint32_t armedAt = TimerRelTickCount();
    ASSERT_EQ(KAVO_StartRelTimer(timer, c.periodMs, 7), 0);
    ASSERT_TRUE(Advance((c.ticks + 1) * 10));
    std::vector<Fire> fires = FiresOf(7);
    ASSERT_EQ(fires.size(), 1u);
    EXPECT_EQ(fires[0].tick, armedAt + c.ticks);
}

// 10235 ms and more lie beyond one revolution of the wheel and wait in the
// far lists; a near-list mistake would fire them 1024 ticks early.
INSTANTIATE_TEST_SUITE_P(Periods, TickRoundingTest,
                         testing::Values(RoundingCase{0, 1}, RoundingCase{4, 1}, RoundingCase{5, 1},
                                         RoundingCase{14, 1}, RoundingCase{15, 2}, RoundingCase{500, 50},
                                         RoundingCase{10225, 1023}, RoundingCase{10235, 1024},
                                         RoundingCase{20000, 2000}, RoundingCase{25000, 2500}),
    [](const ::testing::TestParamInfo<RoundingCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(c.periodMs, "ms");
    });

TEST_F(FakeClockTimerTest, PeriodicTimerGainsOneTickPerPeriod)
{
    KAVO_RelTimer slow = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_PERIODIC);
    KAVO_RelTimer fast = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_PERIODIC);
    ASSERT_NE(slow, nullptr);
    ASSERT_NE(fast, nullptr);
    uint32_t armedAt = TimerRelTickCount();
    ASSERT_EQ(KAVO_StartRelTimer(slow, 500, 1), 0);
    ASSERT_EQ(KAVO_StartRelTimer(fast, 50, 2), 0);
    // One tick per pass, as on an idle system.
    for (int i = 0; i < 200 && FiresOf(1).size() < 3; i++) {
        ASSERT_TRUE(Advance(10));
    }
    std::vector<Fire> slowFires = FiresOf(1);
    ASSERT_EQ(slowFires.size(), 3u);
    EXPECT_EQ(slowFires[0].tick, armedAt + 50);
    EXPECT_EQ(slowFires[1].tick, armedAt + 50 + 51);
    EXPECT_EQ(slowFires[2].tick, armedAt + 50 + 102);
    EXPECT_EQ(slowFires[1].upMs - slowFires[0].upMs, 510u);
    EXPECT_EQ(slowFires[2].upMs - slowFires[1].upMs, 510u);

    std::vector<Fire> fastFires = FiresOf(2);
    ASSERT_GE(fastFires.size(), 20u);
    EXPECT_EQ(fastFires[0].tick, armedAt + 5);
    for (size_t i = 1; i < fastFires.size(); i++) {
        EXPECT_EQ(fastFires[i].tick - fastFires[i - 1].tick, 6u) << i;
    }
}

TEST_F(FakeClockTimerTest, EqualExpiriesFireInStartOrder)
{
    KAVO_RelTimer timers[4];
    for (KAVO_RelTimer &timer : timers) {
        timer = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT);
        ASSERT_NE(timer, nullptr);
    }
    ASSERT_EQ(KAVO_StartRelTimer(timers[0], 50, 1), 0);
    ASSERT_EQ(KAVO_StartRelTimer(timers[1], 50, 2), 0);
    ASSERT_EQ(KAVO_StartRelTimer(timers[2], 10235, 3), 0);
    ASSERT_EQ(KAVO_StartRelTimer(timers[3], 10235, 4), 0);
    ASSERT_TRUE(Advance(11000));
    EXPECT_EQ(FireOrder(), (std::vector<uint64_t>{1, 2, 3, 4}));
}

TEST_F(FakeClockTimerTest, StoppingAFarTimerKeepsTheOthersOfItsSlotOnTime)
{
    KAVO_RelTimer first = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT);
    KAVO_RelTimer second = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT);
    KAVO_RelTimer third = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT);
    ASSERT_TRUE(first != nullptr && second != nullptr && third != nullptr);
    uint32_t base = TimerRelTickCount();
    // 2024 ticks from base, then 2000 and 3024 ticks from base + 24: all
    // three share one slot's far list, in that order.
    ASSERT_EQ(KAVO_StartRelTimer(first, 20235, 1), 0);
    ASSERT_TRUE(Advance(240));
    ASSERT_EQ(TimerRelTickCount(), base + 24);
    ASSERT_EQ(KAVO_StartRelTimer(second, 20000, 2), 0);
    ASSERT_EQ(KAVO_StartRelTimer(third, 30235, 3), 0);
    uint64_t param = 0;
    ASSERT_EQ(KAVO_StopRelTimerEx(first, StopDone, &g_doneCalls, &param), 0);
    EXPECT_EQ(param, 1u);
    ASSERT_TRUE(Advance(30500));

    EXPECT_TRUE(FiresOf(1).empty());
    std::vector<Fire> secondFires = FiresOf(2);
    std::vector<Fire> thirdFires = FiresOf(3);
    ASSERT_EQ(secondFires.size(), 1u);
    ASSERT_EQ(thirdFires.size(), 1u);
    EXPECT_EQ(secondFires[0].tick, base + 24 + 2000);
    EXPECT_EQ(thirdFires[0].tick, base + 24 + 3024);
    EXPECT_EQ(g_doneCalls.load(), 1);
    EXPECT_TRUE(g_doneOnTimerTask.load());
}

TEST_F(FakeClockTimerTest, StartingARunningTimerRestartsIt)
{
    KAVO_RelTimer timer = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT);
    ASSERT_NE(timer, nullptr);
    ASSERT_EQ(KAVO_StartRelTimer(timer, 100, 1), 0);
    ASSERT_TRUE(Advance(50));
    uint32_t restartedAt = TimerRelTickCount();
    ASSERT_EQ(KAVO_StartRelTimer(timer, 100, 2), 0);
    ASSERT_TRUE(Advance(300));
    EXPECT_TRUE(FiresOf(1).empty());
    std::vector<Fire> fires = FiresOf(2);
    ASSERT_EQ(fires.size(), 1u);
    EXPECT_EQ(fires[0].tick, restartedAt + 10);

    // A one-shot timer stays created and can run again.
    ASSERT_EQ(KAVO_StartRelTimer(timer, 20, 3), 0);
    ASSERT_TRUE(Advance(50));
    EXPECT_EQ(FiresOf(3).size(), 1u);
}

TEST_F(FakeClockTimerTest, StoppedTimerDoesNotFire)
{
    KAVO_RelTimer timer = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_PERIODIC);
    ASSERT_NE(timer, nullptr);
    ASSERT_EQ(KAVO_StartRelTimer(timer, 30, 1), 0);
    ASSERT_TRUE(Advance(100, 10));
    size_t firedBefore = FiresOf(1).size();
    EXPECT_GE(firedBefore, 2u);
    ASSERT_EQ(KAVO_StopRelTimer(timer, StopDone, &g_doneCalls), 0);
    ASSERT_TRUE(Advance(200, 10));
    EXPECT_EQ(FiresOf(1).size(), firedBefore);
    EXPECT_EQ(g_doneCalls.load(), 1);
}

TEST_F(FakeClockTimerTest, OneShotFreeTimerReleasesItselfAfterFiring)
{
    std::vector<KAVO_RelTimer> others;
    for (uint32_t i = 0; i + 1 < KAVO_TIMER_MAX_COUNT; i++) {
        others.push_back(KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT));
        ASSERT_NE(others.back(), nullptr);
    }
    KAVO_RelTimer timer = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT_FREE);
    ASSERT_NE(timer, nullptr);
    ASSERT_EQ(KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT), nullptr);
    ASSERT_EQ(KAVO_StartRelTimer(timer, 20, 1), 0);
    ASSERT_TRUE(Advance(100));
    EXPECT_EQ(FiresOf(1).size(), 1u);
    EXPECT_EQ(KAVO_StartRelTimer(timer, 20, 1), KAVO_TIMER_ERR_INVALID);
    EXPECT_NE(KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT), nullptr);
}

KAVO_RelTimer g_selfFreeing = nullptr;
void FreeSelf(uint64_t param)
{
    RecordFire(param);
    (void)KAVO_FreeRelTimer(g_selfFreeing);
}

TEST_F(FakeClockTimerTest, PeriodicTimerFreedInItsCallbackStops)
{
    g_selfFreeing = KAVO_CREATE_REL_TIMER(FreeSelf, KAVO_TIMER_PERIODIC);
    ASSERT_NE(g_selfFreeing, nullptr);
    ASSERT_EQ(KAVO_StartRelTimer(g_selfFreeing, 10, 1), 0);
    ASSERT_TRUE(Advance(200, 10));
    EXPECT_EQ(FiresOf(1).size(), 1u);
    EXPECT_EQ(KAVO_StartRelTimer(g_selfFreeing, 10, 1), KAVO_TIMER_ERR_INVALID);
}

// ---- falling behind and catching up ----------------------------------------

void SlowOnFakeClock(uint64_t param)
{
    RecordFire(param);
    g_fakeUp += 150; // the callback "takes" 150 ms
}

TEST_F(FakeClockTimerTest, SlowCallbackIsReportedAndTheNextPassCatchesUp)
{
    KAVO_SetTimerPrintHook(CapturePrint);
    KAVO_RelTimer slow = KAVO_CREATE_REL_TIMER(SlowOnFakeClock, KAVO_TIMER_ONESHOT);
    KAVO_RelTimer due = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT);
    ASSERT_TRUE(slow != nullptr && due != nullptr);
    uint32_t base = TimerRelTickCount();
    ASSERT_EQ(KAVO_StartRelTimer(slow, 10, 1), 0);
    ASSERT_EQ(KAVO_StartRelTimer(due, 100, 2), 0);
    ASSERT_TRUE(Advance(20, 10)); // the slow timer fires in the second tick
    // No further step: the 15 ticks spent in the callback are counted by
    // the task itself, and the timer due meanwhile fires on its tick.
    ASSERT_TRUE(WaitTicks(base + 2 + 15));
    std::vector<Fire> dueFires = FiresOf(2);
    ASSERT_EQ(dueFires.size(), 1u);
    EXPECT_EQ(dueFires[0].tick, base + 10);
    EXPECT_EQ(PrintsContaining("warning: timer_timeout_proc execution time is too long! timer["), 1);
    EXPECT_EQ(PrintsContaining("kavo_timer_test.cpp:"), 1);
    EXPECT_EQ(PrintsContaining("] takes time 150\n"), 1);
}

void SlowOnRealClock(uint64_t param)
{
    RecordFire(param);
    (void)KAVO_SleepMs(150);
}

// The one check on the real clock, coarse on purpose (sanitizers, loaded
// machines): a timer fires, not before its time and within seconds, and a
// slow callback is reported. The exact tick arithmetic, the catching up
// after a slow callback and the indifference to wall-clock jumps are
// checked on the fake clock.
TEST_F(TimerTest, RealClockSmoke)
{
    KAVO_SetTimerPrintHook(CapturePrint);
    ASSERT_EQ(KAVO_StartTimerTask(nullptr, nullptr), 0);
    KAVO_RelTimer slow = KAVO_CREATE_REL_TIMER(SlowOnRealClock, KAVO_TIMER_ONESHOT);
    KAVO_RelTimer oneShot = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT);
    ASSERT_TRUE(slow != nullptr && oneShot != nullptr);
    const uint32_t startUp = KAVO_GetUpTimeMs();
    ASSERT_EQ(KAVO_StartRelTimer(oneShot, 300, 1), 0);
    ASSERT_EQ(KAVO_StartRelTimer(slow, 10, 2), 0);
    ASSERT_TRUE(WaitFor([] { return FiresOf(1).size() == 1; }, 5000));
    EXPECT_GE(FiresOf(1)[0].upMs - startUp, 290u) << "not before its time";
    EXPECT_EQ(FiresOf(2).size(), 1u);
    EXPECT_EQ(PrintsContaining("execution time is too long"), 1);
}

// The task and its timers run on the monotonic uptime clock: jumps of the
// wall clock, a day back and an hour ahead, neither stall nor fire them.
TEST_F(FakeClockTimerTest, WallClockJumpsDoNotDisturbTimers)
{
    g_wallOffsetMs = 0;
    KAVO_TimeSetTestHooks(ShiftedWall, FakeUpTime);
    KAVO_RelTimer oneShot = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_ONESHOT);
    KAVO_RelTimer periodic = KAVO_CREATE_REL_TIMER(RecordFire, KAVO_TIMER_PERIODIC);
    ASSERT_TRUE(oneShot != nullptr && periodic != nullptr);
    const uint64_t wallBefore = KAVO_GetTimeMs();
    const uint32_t armedAt = TimerRelTickCount();
    ASSERT_EQ(KAVO_StartRelTimer(oneShot, 300, 1), 0);
    ASSERT_EQ(KAVO_StartRelTimer(periodic, 20, 2), 0);
    ASSERT_TRUE(Advance(60, 10));
    g_wallOffsetMs = -24LL * 3600 * 1000;
    EXPECT_LT(KAVO_GetTimeMs(), wallBefore);
    ASSERT_TRUE(Advance(60, 10));
    g_wallOffsetMs = 3600LL * 1000;
    EXPECT_GT(KAVO_GetTimeMs(), wallBefore + 3000000);
    ASSERT_TRUE(Advance(190, 10));  // 31 ticks in all
    const std::vector<Fire> oneShotFires = FiresOf(1);
    ASSERT_EQ(oneShotFires.size(), 1u);
    EXPECT_EQ(oneShotFires[0].tick, armedAt + 30);
    // The 20 ms periodic timer (three ticks a period) kept its pace
    // throughout: ticks 2, 5, ... 29.
    const std::vector<Fire> periodicFires = FiresOf(2);
    ASSERT_EQ(periodicFires.size(), 10u);
    EXPECT_EQ(periodicFires[0].tick, armedAt + 2);
    for (size_t i = 1; i < periodicFires.size(); i++) {
        EXPECT_EQ(periodicFires[i].tick - periodicFires[i - 1].tick, 3u) << i;
    }
    g_wallOffsetMs = 0;
}

// ---- absolute timers ----------------------------------------------------------

TEST_F(FakeClockTimerTest, AbsoluteTimersMatchLocalSecondsAndCatchUpAtMostAMinute)
{
    // A wall time whose second is 50 (local and UTC seconds agree in every
    // zone with a whole-minute offset).
    const int64_t w0 = 1700000000LL - 1700000000LL % 60 + 50;
    g_fakeWallMs = static_cast<uint64_t>(w0) * 1000;
    KAVO_TimeSetTestHooks(FakeWall, FakeUpTime);

    struct tm atSecondZero;
    std::memset(&atSecondZero, 0xFF, sizeof(atSecondZero)); // every field -1
    atSecondZero.tm_sec = 0;
    struct tm everySecond;
    std::memset(&everySecond, 0xFF, sizeof(everySecond));

    KAVO_AbsTimer minutely = KAVO_CreateAbsTimer(RecordFire, KAVO_TIMER_PERIODIC);
    KAVO_AbsTimer secondly = KAVO_CreateAbsTimer(RecordFire, KAVO_TIMER_PERIODIC);
    KAVO_AbsTimer once = KAVO_CreateAbsTimer(RecordFire, KAVO_TIMER_ONESHOT);
    KAVO_AbsTimer onceFreed = KAVO_CreateAbsTimer(RecordFire, KAVO_TIMER_ONESHOT_FREE);
    ASSERT_TRUE(minutely && secondly && once && onceFreed);
    EXPECT_EQ(KAVO_SetAbsTimer(minutely, nullptr, 1), KAVO_TIMER_ERR_INVALID);
    ASSERT_EQ(KAVO_SetAbsTimer(minutely, &atSecondZero, 1), 0);
    ASSERT_EQ(KAVO_SetAbsTimer(secondly, &everySecond, 2), 0);
    ASSERT_EQ(KAVO_SetAbsTimer(once, &everySecond, 3), 0);
    ASSERT_EQ(KAVO_SetAbsTimer(onceFreed, &everySecond, 4), 0);

    struct Step {
        int64_t wallOffset; // seconds after w0
        size_t minutelyTotal;
        size_t secondlyTotal;
    };
    const Step steps[] = {
        {0, 0, 1},        // first check: only the current second
        {15, 1, 16},      // w0+1 .. w0+15 holds second 0
        {30, 1, 31},
        {75, 2, 76},      // 45 s caught up, including w0+70
        {40, 2, 77},      // clock went back: only the current second
        {3615, 2, 78},    // an hour ahead: no catching up, only the current second
        {3675, 3, 138},   // exactly one minute is caught up, including w0+3670
    };
    for (const Step &step : steps) {
        g_fakeWallMs = static_cast<uint64_t>(w0 + step.wallOffset) * 1000;
        ASSERT_TRUE(Advance(1000)); // 100 ticks: one absolute pass
        // The absolute pass runs after the relative one; wait until it is done.
        EXPECT_TRUE(WaitFor([&step] {
            return FiresOf(2).size() >= step.secondlyTotal && FiresOf(1).size() >= step.minutelyTotal;
        }));
        EXPECT_EQ(FiresOf(1).size(), step.minutelyTotal) << step.wallOffset;
        EXPECT_EQ(FiresOf(2).size(), step.secondlyTotal) << step.wallOffset;
    }
    EXPECT_EQ(FiresOf(3).size(), 1u);
    EXPECT_EQ(FiresOf(4).size(), 1u);
    // The one-shot timer stays created; the freeing one is gone.
    EXPECT_EQ(KAVO_SetAbsTimer(once, &everySecond, 3), 0);
    EXPECT_EQ(KAVO_StopAbsTimer(onceFreed, nullptr, nullptr), KAVO_TIMER_ERR_INVALID);

    uint64_t param = 0;
    ASSERT_EQ(KAVO_StopAbsTimerEx(secondly, StopDone, &g_doneCalls, &param), 0);
    EXPECT_EQ(param, 2u);
    ASSERT_EQ(KAVO_FreeAbsTimer(minutely), 0);
    EXPECT_EQ(KAVO_FreeAbsTimer(minutely), KAVO_TIMER_ERR_INVALID);
    g_fakeWallMs += 30000;
    ASSERT_TRUE(Advance(1000));
    EXPECT_TRUE(WaitFor([] { return FiresOf(3).size() == 2; }));
    EXPECT_EQ(FiresOf(2).size(), 138u);
    EXPECT_EQ(FiresOf(1).size(), 3u);
    EXPECT_EQ(g_doneCalls.load(), 1);
}

struct DaysCase {
    int32_t year;
    int32_t month;
    int32_t days;
};

void PrintTo(const DaysCase &c, std::ostream *os)
{
    *os << c.year << "-" << c.month;
}

class DaysInMonthTest : public testing::TestWithParam<DaysCase> {};

TEST_P(DaysInMonthTest, Days)
{
    EXPECT_EQ(KAVO_DaysInMonth(GetParam().year, GetParam().month), GetParam().days);
}

INSTANTIATE_TEST_SUITE_P(Calendar, DaysInMonthTest,
                         testing::Values(DaysCase{2023, 2, 28}, DaysCase{2024, 2, 29}, DaysCase{1900, 2, 28},
                                         DaysCase{2000, 2, 29}, DaysCase{-1, 2, 29}, DaysCase{2023, 4, 30},
                                         DaysCase{2023, 6, 30}, DaysCase{2023, 9, 30}, DaysCase{2023, 11, 30},
                                         DaysCase{2023, 1, 31}, DaysCase{2023, 12, 31}),
    [](const ::testing::TestParamInfo<DaysCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(c.year, "Month", c.month);
    });

}  // namespace
