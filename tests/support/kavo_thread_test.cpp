/*
 * Checks the thread wrappers of kavo_thread.h: start, join, detach, names, thread-local values,
 * sleep and the fallback when real-time scheduling is refused. Thread bodies are plain functions
 * or lambdas without captures, so they exchange data with the test through the argument, the
 * return value or static variables. The fallback test runs in a helper thread that gives up its
 * scheduling right, tries a plain start and then the wrapper, and leaves the results in a
 * FallbackOutcome that the test reads after the join.
 */
#include "support/kavo_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/capability.h>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/log_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Carries an integer in the pointer itself, with nothing to allocate: 41 goes in and 42 comes back
// through the join.
void *ReturnArgPlusOne(void *arg)
{
    return reinterpret_cast<void *>(reinterpret_cast<intptr_t>(arg) + 1);
}

TEST(KavoThread, StartJoinAndRefusedArguments)
{
    pthread_t thread{};
    EXPECT_EQ(KAVO_PthreadCreate(nullptr, nullptr, ReturnArgPlusOne, nullptr), -1);
    EXPECT_EQ(KAVO_PthreadCreate(&thread, nullptr, nullptr, nullptr), -1);

    ASSERT_EQ(KAVO_PthreadCreate(&thread, nullptr, ReturnArgPlusOne, reinterpret_cast<void *>(41)), 0);
    void *result = nullptr;
    ASSERT_EQ(KAVO_PthreadJoin(thread, &result), 0);
    EXPECT_EQ(reinterpret_cast<intptr_t>(result), 42);

    // Static, because the lambda captures nothing and a detached thread may outlive this
    // function's frame. The reset below keeps a repeated run from seeing an old true.
    static std::atomic<bool> ran{false};
    ran = false;
    ASSERT_EQ(KAVO_PthreadCreate(&thread, nullptr,
                                 [](void *) -> void * {
                                     ran = true;
                                     return nullptr;
                                 },
                                 nullptr),
              0);
    ASSERT_EQ(KAVO_PthreadDetach(thread), 0);
    auto start = Clock::now();
    // A detached thread cannot be joined, so its flag is polled, for at most five seconds.
    while (!ran && Clock::now() - start < std::chrono::seconds(5)) {
        KAVO_SleepMs(1);
    }
    EXPECT_TRUE(ran);
}

TEST(KavoThread, SelfIdAndName)
{
    pthread_t out{};
    EXPECT_TRUE(pthread_equal(KAVO_GetThreadId(&out), pthread_self()));
    EXPECT_TRUE(pthread_equal(out, pthread_self()));
    EXPECT_TRUE(pthread_equal(KAVO_GetThreadId(nullptr), KAVO_PthreadSelf()));
    EXPECT_GT(KAVO_GetPid(), 0);

    // Names longer than the platform's 15 bytes are cut, not refused.
    pthread_t thread{};
    ASSERT_EQ(KAVO_PthreadCreate(&thread, nullptr,
                                 [](void *) -> void * {
                                     // Static, so that the returned pointer is still valid when
                                     // the joining thread reads it after this thread has ended.
                                     static char name[32];
                                     if (KAVO_PthreadSetName("RtcServiceMainRunProcess") != 0 ||
                                         pthread_getname_np(pthread_self(), name, sizeof(name)) != 0) {
                                         return nullptr;
                                     }
                                     return name;
                                 },
                                 nullptr),
              0);
    void *result = nullptr;
    ASSERT_EQ(KAVO_PthreadJoin(thread, &result), 0);
    ASSERT_NE(result, nullptr);
    // The first 15 characters of the 24 passed in; the sixteenth byte of the platform's limit
    // holds the terminator.
    EXPECT_STREQ(static_cast<char *>(result), "RtcServiceMainR");
}

// Counts destructor calls. It is global because the destructor is a lambda without captures, and
// atomic because the call comes from the ending thread.
std::atomic<int> g_destroyed{0};

TEST(KavoThread, ThreadLocalValuesAreSeparateAndDestroyed)
{
    pthread_key_t key{};
    ASSERT_EQ(KAVO_PthreadKeyCreate(&key, [](void *) { g_destroyed++; }), 0);
    int mine = 1;
    ASSERT_EQ(KAVO_PthreadKeySet(key, &mine), 0);
    g_destroyed = 0;
    pthread_t thread{};
    ASSERT_EQ(KAVO_PthreadCreate(&thread, nullptr,
                                 [](void *arg) -> void * {
                                     auto key = *static_cast<pthread_key_t *>(arg);
                                     // Read before the set: null here shows that the value stored
                                     // by the main thread is not visible in this one.
                                     void *before = KAVO_PthreadKeyGet(key);
                                     static int theirs = 2;
                                     (void)KAVO_PthreadKeySet(key, &theirs);
                                     return before;
                                 },
                                 &key),
              0);
    // Starts as a non-null pointer, so the null checked below must come from the join.
    void *seenByOther = reinterpret_cast<void *>(1);
    ASSERT_EQ(KAVO_PthreadJoin(thread, &seenByOther), 0);
    EXPECT_EQ(seenByOther, nullptr);
    // One call, for the value of the thread that ended. The main thread is still running, so its
    // own value stays in place.
    EXPECT_EQ(g_destroyed.load(), 1);
    EXPECT_EQ(KAVO_PthreadKeyGet(key), &mine);
    // Cleared because mine is a local variable, and deleting a key does not run its destructor.
    ASSERT_EQ(KAVO_PthreadKeySet(key, nullptr), 0);
    EXPECT_EQ(KAVO_PthreadKeyDelete(key), 0);
}

TEST(KavoThread, SleepLastsAtLeastTheTime)
{
    auto start = Clock::now();
    EXPECT_EQ(KAVO_SleepMs(30), 0);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(waited, 30);
    EXPECT_LT(waited, 2000);
    EXPECT_EQ(KAVO_SleepMs(0), 0);
}

// Drops the calling thread's right to raise scheduling (capabilities are per
// thread), so that a real-time policy is refused to it.
bool DropSchedulingRight()
{
    // A zeroed header names the calling thread as the target. Reading the sets first lets the
    // write below change one bit and keep the others.
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    // Capabilities are spread over 32-bit words: CAP_SYS_NICE is 23, so this clears bit 23 of word
    // 0. The effective set is the one the kernel checks.
    data[CAP_SYS_NICE / 32].effective &= ~(1U << (CAP_SYS_NICE % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

// Filled in by the helper and by the thread it starts. The initial values mark steps that did not
// run, so an untouched field cannot pass for success.
struct FallbackOutcome {
    int direct = -1;   // plain platform start with the same attributes
    int wrapped = -1;  // KAVO_PthreadCreate
    bool ran = false;
    int policy = -1;
};

// Body of the thread started through the wrapper. It asks the system for the policy it really runs
// with, since the attributes tell only what was requested.
void *RecordPolicy(void *arg)
{
    auto *outcome = static_cast<FallbackOutcome *>(arg);
    sched_param param{};
    (void)pthread_getschedparam(pthread_self(), &outcome->policy, &param);
    outcome->ran = true;
    return nullptr;
}

void *TryRealTimeStart(void *arg)
{
    auto *outcome = static_cast<FallbackOutcome *>(arg);
    (void)DropSchedulingRight();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Without this the new thread would inherit its creator's scheduling and the policy set below
    // would be ignored.
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
    sched_param param{};
    param.sched_priority = 10;
    pthread_attr_setschedparam(&attr, &param);

    pthread_t thread{};
    // The plain start shows whether the system refuses these attributes. The wrapper is tried only
    // after a refusal, because otherwise there is nothing to fall back from.
    outcome->direct = pthread_create(&thread, &attr, [](void *) -> void * { return nullptr; }, nullptr);
    if (outcome->direct == 0) {
        pthread_join(thread, nullptr);
    } else {
        outcome->wrapped = KAVO_PthreadCreate(&thread, &attr, RecordPolicy, outcome);
        if (outcome->wrapped == 0) {
            pthread_join(thread, nullptr);
        }
    }
    pthread_attr_destroy(&attr);
    return nullptr;
}

TEST(KavoThread, RealTimeSchedulingNotPermittedFallsBackToNormal)
{
    dodada_test::LogCapture log;
    FallbackOutcome outcome;
    pthread_t helper{};
    // A separate thread loses the right, so the test's own thread keeps its capabilities for later
    // tests.
    ASSERT_EQ(pthread_create(&helper, nullptr, TryRealTimeStart, &outcome), 0);
    ASSERT_EQ(pthread_join(helper, nullptr), 0);
    // Any result but EPERM, for example 0 where resource limits still permit real-time priority,
    // means the fallback's condition never arose.
    if (outcome.direct != EPERM) {
        GTEST_SKIP() << "real-time scheduling could not be withheld here (" << outcome.direct << ")";
    }
    EXPECT_EQ(outcome.wrapped, 0);
    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.policy, SCHED_OTHER);
    EXPECT_TRUE(log.Contains("thread started with normal scheduling"));
}

}  // namespace
