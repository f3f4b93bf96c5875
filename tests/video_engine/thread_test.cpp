// Threads of the video engine runtime: the run loop, start failures, names,
// stop with a bounded wait and cancellation, the stop line and scheduling.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "common/process_threads.h"
#include "trace_capture.h"
#include "video_engine/common/thread_wrapper.h"

namespace {

using vme_engine::ThreadWrapper;
using Clock = std::chrono::steady_clock;

bool ReturnFalse(void *calls)
{
    ++*static_cast<std::atomic<int> *>(calls);
    return false;
}

bool BlockLong(void *entered)
{
    static_cast<std::atomic<bool> *>(entered)->store(true);
    sleep(15);
    return true;
}

struct SchedulingSeen {
    std::atomic<int> policy{-1};
    std::atomic<bool> read{false};
};

bool ReadOwnPolicy(void *seen)
{
    auto *record = static_cast<SchedulingSeen *>(seen);
    int policy = -1;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0) {
        record->policy = policy;
    }
    record->read = true;
    return false;
}

// Takes the right to change scheduling (CAP_SYS_NICE) out of the calling
// thread's effective capabilities; the rest of the process keeps it.
bool DropOwnSchedulingRight()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
    return syscall(SYS_capset, &header, data) == 0;
}

// Whether the system refuses the calling thread a new thread with explicit
// normal scheduling (EPERM), as it does to an idle-class thread that may
// not leave its class.
bool ExplicitNormalSchedulingRefused()
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return false;
    }
    sched_param param{};
    (void)pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    (void)pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
    (void)pthread_attr_setschedparam(&attr, &param);
    pthread_t thread{};
    const int created = pthread_create(&thread, &attr, [](void *) -> void * { return nullptr; }, nullptr);
    (void)pthread_attr_destroy(&attr);
    if (created == 0) {
        (void)pthread_join(thread, nullptr);
    }
    return created == EPERM;
}

// Restores the default stop wait after a test shortened it.
struct ShortStopWait {
    explicit ShortStopWait(uint32_t polls)
    {
        vme_engine::SetThreadStopPollsForTest(polls);
    }
    ~ShortStopWait()
    {
        vme_engine::SetThreadStopPollsForTest(0);
    }
};

TEST(VideoThread, RunFunctionReturningFalseEndsAndStopIsImmediate)
{
    std::atomic<int> calls{0};
    std::unique_ptr<ThreadWrapper> thread(ThreadWrapper::CreateThread(&ReturnFalse, &calls, 3, "EndsAtOnce"));
    ASSERT_NE(thread, nullptr);
    unsigned int id = 12345;
    ASSERT_TRUE(thread->Start(id));
    EXPECT_EQ(id, 12345u);  // left unchanged
    usleep(100000);
    const auto start = Clock::now();
    EXPECT_TRUE(thread->Stop());
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(calls.load(), 1);
}

bool SpinBriefly(void *)
{
    usleep(1000);
    return true;
}

// A Stop that returns true has joined the thread: it is gone from the
// process at once, also for a wrapper started a second time.
TEST(VideoThread, StoppedThreadIsGoneFromTheProcess)
{
    std::unique_ptr<ThreadWrapper> thread(ThreadWrapper::CreateThread(&SpinBriefly, nullptr, 2, "JoinedOnStop"));
    ASSERT_NE(thread, nullptr);
    for (int round = 0; round < 2; ++round) {
        unsigned int id = 0;
        ASSERT_TRUE(thread->Start(id));
        EXPECT_EQ(dodada_test::ThreadsNamed("JoinedOnStop"), 1) << "round " << round;
        ASSERT_TRUE(thread->Stop());
        EXPECT_EQ(dodada_test::ThreadsNamed("JoinedOnStop"), 0) << "round " << round;
        EXPECT_TRUE(thread->Stop()) << "a second Stop finds nothing to wait for";
    }
}

TEST(VideoThread, NullRunFunctionDoesNotStart)
{
    std::unique_ptr<ThreadWrapper> thread(ThreadWrapper::CreateThread(nullptr, nullptr, 3, "NoRun"));
    ASSERT_NE(thread, nullptr);
    unsigned int id = 0;
    EXPECT_FALSE(thread->Start(id));
    EXPECT_TRUE(thread->Stop());  // nothing runs
    EXPECT_FALSE(thread->SetAffinity(nullptr, 0));
}

TEST(VideoThread, BlockingRunMakesStopFailThenShutdownCancels)
{
    ShortStopWait shortWait(25);  // 50 ms instead of 10 s
    std::atomic<bool> entered{false};
    std::unique_ptr<ThreadWrapper> thread(ThreadWrapper::CreateThread(&BlockLong, &entered, 4, "Blocks"));
    ASSERT_NE(thread, nullptr);
    unsigned int id = 0;
    ASSERT_TRUE(thread->Start(id));
    while (!entered.load()) {
        usleep(1000);
    }
    thread->SetNotAlive();
    EXPECT_FALSE(thread->Stop());
    EXPECT_TRUE(thread->Shutdown());
    // The cancelled thread marks itself ended: a later Stop succeeds and the
    // wrapper may go.
    bool stopped = false;
    for (int i = 0; i < 100 && !stopped; ++i) {
        stopped = thread->Stop();
    }
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(thread->Shutdown());  // nothing left to cancel
}

TEST(VideoThread, LongNameIsCutTo63AndTraceThreadWritesNoStopLine)
{
    vme_test::TraceCapture capture(3);
    const std::string longName(80, 'n');
    std::atomic<int> calls{0};
    for (const char *name : {longName.c_str(), "Trace", "Other"}) {
        std::unique_ptr<ThreadWrapper> thread(ThreadWrapper::CreateThread(&ReturnFalse, &calls, 4, name));
        ASSERT_NE(thread, nullptr);
        unsigned int id = 0;
        ASSERT_TRUE(thread->Start(id));
        ASSERT_TRUE(thread->Stop());
    }
    ASSERT_TRUE(capture.Flush());
    const std::string cut(63, 'n');
    EXPECT_EQ(capture.Matching("THREAD:Thread with name:" + cut + " started").size(), 1u);
    EXPECT_TRUE(capture.Matching(cut + "n").empty());
    EXPECT_EQ(capture.Matching("THREAD:Thread with name:" + cut + " stopped").size(), 1u);
    EXPECT_EQ(capture.Matching("THREAD:Thread with name:Trace started").size(), 1u);
    EXPECT_TRUE(capture.Matching("THREAD:Thread with name:Trace stopped").empty());
    EXPECT_EQ(capture.Matching("THREAD:Thread with name:Other stopped").size(), 1u);
    // The start traces the scheduling it applied.
    EXPECT_FALSE(capture.Matching("Thread info: name=Other policy=0 ").empty());
    EXPECT_TRUE(capture.Matching("setThreadPriority policy failed!").empty());
}

TEST(VideoThread, PriorityOutsideRangeIsTracedAndStillStarts)
{
    vme_test::TraceCapture capture(3);
    std::atomic<int> calls{0};
    std::unique_ptr<ThreadWrapper> thread(ThreadWrapper::CreateThread(&ReturnFalse, &calls, 9, "OddPriority"));
    ASSERT_NE(thread, nullptr);
    unsigned int id = 0;
    EXPECT_TRUE(thread->Start(id));
    EXPECT_TRUE(thread->Stop());
    ASSERT_TRUE(capture.Flush());
    // An error line: once at once (kind 2), once from the queue (kind 4).
    const auto lines = capture.Matching("setThreadPriority policy failed!");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].kind + lines[1].kind, 2 + 4);
}

// Made by a real-time thread (where the process may use one: as root with
// the right to change scheduling), an engine thread still runs with the
// normal time-sharing policy. Without that right both rounds check the
// normal case.
TEST(VideoThread, PolicyReadBackIsNormalEvenFromRealTimeCreator)
{
    for (bool realTimeCreator : {false, true}) {
        SCOPED_TRACE(realTimeCreator ? "real-time creator" : "normal creator");
        SchedulingSeen seen;
        std::atomic<bool> creatorRealTime{false};
        std::atomic<bool> started{false};
        std::thread creator([&] {
            if (realTimeCreator) {
                sched_param param{};
                param.sched_priority = 1;
                creatorRealTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
            }
            std::unique_ptr<ThreadWrapper> thread(ThreadWrapper::CreateThread(&ReadOwnPolicy, &seen, 5, "Policy"));
            unsigned int id = 0;
            started = thread != nullptr && thread->Start(id);
            if (started) {
                (void)thread->Stop();
            }
        });
        creator.join();
        ASSERT_TRUE(started.load());
        ASSERT_TRUE(seen.read.load());
        EXPECT_EQ(seen.policy.load(), SCHED_OTHER) << (creatorRealTime.load() ? "creator ran SCHED_FIFO" : "");
    }
}

// An idle-class creator that may not leave its class (no CAP_SYS_NICE, no
// room under RLIMIT_NICE) is refused the normal policy it would ask for:
// the engine's thread still starts, in its creator's class.
TEST(VideoThread, IdleCreatorThatMayNotLeaveItsClassStillStartsAThread)
{
    SchedulingSeen seen;
    std::atomic<bool> refused{false};
    std::atomic<bool> started{false};
    // The nice limit is the process's: no room under it while the creator
    // runs, the old limit back after.
    rlimit niceLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_NICE, &niceLimit), 0);
    rlimit noRoom = niceLimit;
    noRoom.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NICE, &noRoom), 0);
    std::thread creator([&] {
        sched_param param{};
        if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) != 0 || !DropOwnSchedulingRight()) {
            return;
        }
        refused = ExplicitNormalSchedulingRefused();
        std::unique_ptr<ThreadWrapper> thread(ThreadWrapper::CreateThread(&ReadOwnPolicy, &seen, 3, "IdleMade"));
        unsigned int id = 0;
        started = thread != nullptr && thread->Start(id);
        if (started) {
            (void)thread->Stop();
        }
    });
    creator.join();
    EXPECT_EQ(setrlimit(RLIMIT_NICE, &niceLimit), 0);
    ASSERT_TRUE(refused.load()) << "the system let an idle-class thread without CAP_SYS_NICE ask for the normal policy";
    ASSERT_TRUE(started.load()) << "the engine's thread did not start";
    ASSERT_TRUE(seen.read.load());
    EXPECT_EQ(seen.policy.load(), SCHED_IDLE);
}

}  // namespace
