// The module process thread "VMEV_MainProc" with scripted modules.
#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "trace_capture.h"
#include "video_engine/common/process_thread.h"
#include "video_engine/common/sys_info.h"

namespace {

using Clock = std::chrono::steady_clock;
using vme_engine::ProcessThread;

int64_t Ms(Clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// A module whose answers come from a function of its ask count; it records
// when it was asked and processed.
class ScriptedModule : public vme_engine::Module {
public:
    explicit ScriptedModule(std::function<int64_t(int ask, int processed)> answer) : answer_(std::move(answer)) {}

    int64_t TimeUntilNextProcess() override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        asks_.push_back(Clock::now());
        changed_.notify_all();
        return answer_(static_cast<int>(asks_.size()), static_cast<int>(processes_.size()));
    }
    int32_t Process() override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        processes_.push_back(Clock::now());
        changed_.notify_all();
        return 0;
    }
    std::vector<Clock::time_point> Asks()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return asks_;
    }
    std::vector<Clock::time_point> Processes()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return processes_;
    }
    bool WaitForAsks(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return asks_.size() >= count; });
    }
    bool WaitForProcesses(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return processes_.size() >= count; });
    }

private:
    std::function<int64_t(int, int)> answer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> asks_;
    std::vector<Clock::time_point> processes_;
};

struct ProcessThreadDeleter {
    void operator()(ProcessThread *thread) const
    {
        EXPECT_EQ(thread->Stop(), 0);
        vme_engine::DestroyProcessThread(thread);
    }
};
using ProcessThreadPtr = std::unique_ptr<ProcessThread, ProcessThreadDeleter>;

TEST(VideoProcessThread, ShortestAnswerSetsTheWaitAndOnlyDueModulesRun)
{
    ScriptedModule slow([](int, int) { return 30; });
    // 5 ms at every first ask of a step, due at the second.
    ScriptedModule fast([](int ask, int) { return ask % 2 == 1 ? 5 : 0; });
    ProcessThreadPtr thread(vme_engine::CreateProcessThread());
    ASSERT_EQ(thread->RegisterModule(&slow), 0);
    ASSERT_EQ(thread->RegisterModule(&fast), 0);
    ASSERT_EQ(thread->Start(), 0);
    ASSERT_TRUE(fast.WaitForProcesses(12));
    thread.reset();
    EXPECT_TRUE(slow.Processes().empty());
    // Pauses between the two asks of a step (the first steps may be cut short
    // by the registrations' wake-ups).
    const auto asks = fast.Asks();
    int64_t shortest = 1000;
    for (size_t i = 4; i + 1 < asks.size(); i += 2) {
        shortest = std::min(shortest, Ms(asks[i + 1] - asks[i]));
    }
    EXPECT_GE(shortest, 4);
    EXPECT_LT(shortest, 25);  // not the 30 ms of the slower module
}

TEST(VideoProcessThread, LongAnswerStillWakesEvery100Ms)
{
    ScriptedModule lazy([](int, int) { return 500; });
    ProcessThreadPtr thread(vme_engine::CreateProcessThread());
    ASSERT_EQ(thread->Start(), 0);
    ASSERT_EQ(thread->RegisterModule(&lazy), 0);
    ASSERT_TRUE(lazy.WaitForAsks(1));
    const auto start = Clock::now();
    usleep(1000000);
    const auto end = Clock::now();
    const auto asks = lazy.Asks();
    thread.reset();
    const auto within = std::count_if(asks.begin(), asks.end(),
                                      [&](const Clock::time_point &t) { return t > start && t <= end; });
    // Two asks per step, a step every 100 ms: about 20 in a second (4 if it
    // slept the 500 ms). A loaded machine may wake the test late, so the
    // upper bound counts the time that really passed (seen: 32 asks in a
    // sleep of about 1.6 s).
    const int64_t elapsedMs = Ms(end - start);
    EXPECT_GE(within, 14);
    EXPECT_LE(within, 2 * (elapsedMs / 100) + 4) << "in " << elapsedMs << " ms";
    EXPECT_TRUE(lazy.Processes().empty());
}

TEST(VideoProcessThread, DueModulesRunAtOnceTable)
{
    for (int64_t due : {int64_t{0}, int64_t{-5}}) {
        SCOPED_TRACE("answer " + std::to_string(due));
        // Due until processed three times, then not for a long while.
        ScriptedModule eager([due](int, int processed) { return processed < 3 ? due : 10000; });
        ProcessThreadPtr thread(vme_engine::CreateProcessThread());
        ASSERT_EQ(thread->RegisterModule(&eager), 0);
        ASSERT_EQ(thread->Start(), 0);
        ASSERT_TRUE(eager.WaitForProcesses(3));
        const auto processes = eager.Processes();
        // No 100 ms pauses between them: timed from the first process, not
        // from Start (a thread's start on two busy cores under the
        // sanitizers took up to 639 ms before its first step).
        EXPECT_LT(Ms(processes[2] - processes[0]), 150);
        usleep(150000);
        EXPECT_EQ(eager.Processes().size(), 3u);
    }
}

TEST(VideoProcessThread, RegistrationAndLifecycleResults)
{
    vme_test::TraceCapture capture(3);
    ScriptedModule module([](int, int) { return 1000; });
    ScriptedModule other([](int, int) { return 1000; });
    ProcessThread *thread = vme_engine::CreateProcessThread();
    EXPECT_EQ(thread->Stop(), 0);  // without Start
    EXPECT_EQ(thread->RegisterModule(&module), 0);
    EXPECT_EQ(thread->RegisterModule(&module), -1);
    EXPECT_EQ(thread->DeRegisterModule(&other), -1);
    EXPECT_EQ(thread->Start(), 0);
    EXPECT_EQ(thread->Start(), -1);
    EXPECT_EQ(thread->Stop(), 0);
    EXPECT_EQ(thread->Start(), 0);  // a stopped thread starts again
    EXPECT_EQ(thread->DeRegisterModule(&module), 0);
    EXPECT_EQ(thread->DeRegisterModule(&module), -1);
    EXPECT_EQ(thread->Stop(), 0);
    vme_engine::DestroyProcessThread(thread);
    ASSERT_TRUE(capture.Flush());
    EXPECT_EQ(capture.Matching("number of registered modules has increased to 1").size(), 1u);
    EXPECT_TRUE(capture.Matching("number of registered modules has increased to 2").empty());
    EXPECT_EQ(capture.Matching("number of registered modules has decreased to 0").size(), 1u);
    EXPECT_EQ(capture.Matching("RegisterModule(module:0x").size(), 2u + 3u);  // 2 registrations, 3 removals
    EXPECT_EQ(capture.Matching("CreateProcessThread()").size(), 1u);
    EXPECT_EQ(capture.Matching("DestroyProcessThread()").size(), 1u);
}

// A registration wakes a waiting step in the foreground.
TEST(VideoProcessThread, ForegroundWaitIsCutByRegistration)
{
    std::unique_ptr<vme_engine::SysInfoGetWrapper> info(vme_engine::SysInfoGetWrapper::Create());
    info->SetAppState(vme_engine::kAppActive);
    ScriptedModule waiting([](int, int) { return 1000; });
    ScriptedModule late([](int, int) { return 1000; });
    ProcessThreadPtr thread(vme_engine::CreateProcessThread());
    ASSERT_EQ(thread->RegisterModule(&waiting), 0);
    ASSERT_EQ(thread->Start(), 0);
    // The third ask is the first of the second step, just before its pause.
    ASSERT_TRUE(waiting.WaitForAsks(3));
    const auto registered = Clock::now();
    ASSERT_EQ(thread->RegisterModule(&late), 0);
    ASSERT_TRUE(late.WaitForAsks(1));
    EXPECT_LE(Ms(late.Asks()[0] - registered), 50);  // not the 100 ms pause
}

// Holds the process thread inside its background sleep until the test lets
// it go, so a registration provably lands in the middle of the sleep. Other
// threads sleep for real.
class HeldSleep {
public:
    HeldSleep()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            sleeping_ = false;
            released_ = false;
            sleeps_ = 0;
            requested_ = 0;
        }
        vme_engine::SetSleepHooksForTest(&Sleep, &Clock);
    }
    ~HeldSleep()
    {
        Release();
        vme_engine::SetSleepHooksForTest(nullptr, nullptr);
    }
    // Waits until the process thread sleeps; the microseconds it asked for.
    int64_t WaitUntilSleeping()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(5), [] { return sleeping_; })) {
            return -1;
        }
        return requested_;
    }
    bool Sleeping()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return sleeping_;
    }
    int Sleeps()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return sleeps_;
    }
    // Lets this and every later sleep pass at once.
    void Release()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    static void Sleep(uint32_t microseconds)
    {
        char name[16] = {};
        (void)pthread_getname_np(pthread_self(), name, sizeof(name));
        if (std::string(name) != "VMEV_MainProc") {
            (void)usleep(microseconds);
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        ++sleeps_;
        requested_ = microseconds;
        sleeping_ = true;
        changed_.notify_all();
        (void)changed_.wait_for(lock, std::chrono::seconds(10), [] { return released_; });
        sleeping_ = false;
    }
    // A clock that stands still: the held sleep is not reported as an overrun.
    static int64_t Clock() { return 0; }

    static inline std::mutex mutex_;
    static inline std::condition_variable changed_;
    static inline bool sleeping_ = false;
    static inline bool released_ = false;
    static inline int sleeps_ = 0;
    static inline int64_t requested_ = 0;
};

// In the background a step sleeps its whole time out first: a registration
// during the sleep neither ends it nor gets its module asked before it ends.
TEST(VideoProcessThread, BackgroundSleepIsNotCutByRegistration)
{
    std::unique_ptr<vme_engine::SysInfoGetWrapper> info(vme_engine::SysInfoGetWrapper::Create());
    info->SetAppState(vme_engine::kAppBackground);
    ScriptedModule waiting([](int, int) { return 1000; });
    ScriptedModule late([](int, int) { return 1000; });
    {
        // Declared after the thread, so the sleep is let go before a stop.
        ProcessThreadPtr thread(vme_engine::CreateProcessThread());
        HeldSleep held;
        ASSERT_EQ(thread->RegisterModule(&waiting), 0);
        ASSERT_EQ(thread->Start(), 0);
        // The first step asked once and sleeps the longest wait, not 1000 ms.
        EXPECT_EQ(held.WaitUntilSleeping(), 100 * 1000);
        EXPECT_EQ(waiting.Asks().size(), 1u);
        ASSERT_EQ(thread->RegisterModule(&late), 0);
        usleep(50000);
        EXPECT_TRUE(held.Sleeping());
        EXPECT_EQ(held.Sleeps(), 1);
        EXPECT_TRUE(late.Asks().empty());
        EXPECT_EQ(waiting.Asks().size(), 1u);
        // Once the sleep ends, the step goes on with the new module.
        held.Release();
        EXPECT_TRUE(late.WaitForAsks(1));
        thread.reset();
    }
    info->SetAppState(vme_engine::kAppActive);
}

// Nanoseconds the named thread of this process has run.
int64_t CpuNanoseconds(const std::string &name)
{
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return -1;
    }
    int64_t found = -1;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(base + "/comm"), comm);
        if (comm == name) {
            std::ifstream(base + "/schedstat") >> found;
        }
    }
    closedir(dir);
    return found;
}

TEST(VideoProcessThread, EmptyListDoesNotSpin)
{
    ProcessThreadPtr thread(vme_engine::CreateProcessThread());
    ASSERT_EQ(thread->Start(), 0);
    usleep(20000);
    const int64_t before = CpuNanoseconds("VMEV_MainProc");
    ASSERT_GE(before, 0);
    usleep(300000);
    const int64_t used = CpuNanoseconds("VMEV_MainProc") - before;
    EXPECT_LT(used, 30 * 1000000) << "the empty process thread ran " << used / 1000000 << " ms in 300 ms";
    // A registration still wakes it at once.
    ScriptedModule module([](int, int) { return 1000; });
    const auto registered = Clock::now();
    ASSERT_EQ(thread->RegisterModule(&module), 0);
    ASSERT_TRUE(module.WaitForAsks(1));
    EXPECT_LT(Ms(module.Asks()[0] - registered), 50);
}

}  // namespace
