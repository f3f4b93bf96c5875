/*
 * Drives the mutex and semaphore wrappers of kavo_sync.h with GoogleTest, from null arguments and
 * return codes to behaviour under several threads. The tests built on KavoSemTest share one
 * semaphore that starts each test at zero, and they use WaitWaiters to know that a thread is
 * queued before they post or destroy. The mutex race test lines its threads up with two barriers,
 * so that the main thread can renew the mutex between rounds. The last two tests work on
 * system-wide objects, a named semaphore and a System V set, and remove them at the end.
 */
#include "support/kavo_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/kavo_time.h"

namespace {

using Clock = std::chrono::steady_clock;

// Truncates to whole milliseconds, so a wait of 119.9 ms reads as 119. The steady clock keeps the
// result independent of the fake wall clock that one test installs.
int64_t ElapsedMs(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Not passed to KAVO_MutexInit here, because the test needs a first lock that starts from the
// static initialiser alone.
KAVO_Mutex g_staticMutex = KAVO_MUTEX_STATIC_INIT;

TEST(KavoMutex, StaticMutexLocksWithoutInitAndClearsMarkersOnce)
{
    EXPECT_EQ(g_staticMutex.markerFirst, KAVO_MUTEX_MARKER_FIRST);
    EXPECT_EQ(g_staticMutex.markerSecond, KAVO_MUTEX_MARKER_SECOND);
    ASSERT_EQ(KAVO_MutexLock(&g_staticMutex), 0);
    EXPECT_EQ(g_staticMutex.markerFirst, KAVO_MUTEX_MARKER_DONE);
    EXPECT_EQ(g_staticMutex.markerSecond, KAVO_MUTEX_MARKER_DONE);
    // Held: a second locker must not get in (a re-initialisation would let it).
    EXPECT_EQ(pthread_mutex_trylock(&g_staticMutex.mutex), EBUSY);
    ASSERT_EQ(KAVO_MutexUnlock(&g_staticMutex), 0);
    // The second round runs with the markers already cleared and shows that the mutex still
    // excludes after a full lock and unlock.
    ASSERT_EQ(KAVO_MutexLock(&g_staticMutex), 0);
    EXPECT_EQ(pthread_mutex_trylock(&g_staticMutex.mutex), EBUSY);
    ASSERT_EQ(KAVO_MutexUnlock(&g_staticMutex), 0);
}

TEST(KavoMutex, NullArgumentsAndInitialisedKinds)
{
    EXPECT_EQ(KAVO_MutexInit(nullptr, nullptr), -1);
    EXPECT_EQ(KAVO_MutexInitRecursive(nullptr, nullptr), -1);
    EXPECT_EQ(KAVO_MutexDestroy(nullptr), -1);
    EXPECT_EQ(KAVO_MutexLock(nullptr), -1);
    EXPECT_EQ(KAVO_MutexUnlock(nullptr), -1);

    // Starting from the static markers gives the check after the init its meaning: a zero there
    // must come from KAVO_MutexInit.
    KAVO_Mutex plain = KAVO_MUTEX_STATIC_INIT;
    ASSERT_EQ(KAVO_MutexInit(&plain, nullptr), 0);
    EXPECT_EQ(plain.markerFirst, 0U);
    ASSERT_EQ(KAVO_MutexLock(&plain), 0);
    EXPECT_EQ(plain.markerFirst, 0U); // an initialised mutex is never re-initialised
    // The trylock comes from the thread that holds the mutex, so EBUSY also shows that this kind
    // is not recursive; a recursive mutex would return 0.
    EXPECT_EQ(pthread_mutex_trylock(&plain.mutex), EBUSY);
    ASSERT_EQ(KAVO_MutexUnlock(&plain), 0);
    EXPECT_EQ(KAVO_MutexDestroy(&plain), 0);

    KAVO_Mutex recursive;
    ASSERT_EQ(KAVO_MutexInitRecursive(&recursive, nullptr), 0);
    ASSERT_EQ(KAVO_MutexLock(&recursive), 0);
    // A normal mutex would block its own holder here. Each of the two locks needs its own unlock
    // before the destroy.
    ASSERT_EQ(KAVO_MutexLock(&recursive), 0);
    EXPECT_EQ(KAVO_MutexUnlock(&recursive), 0);
    EXPECT_EQ(KAVO_MutexUnlock(&recursive), 0);
    EXPECT_EQ(KAVO_MutexDestroy(&recursive), 0);
}

// Rounds of threads that all lock a fresh statically initialised mutex for
// the first time at the same moment: no two of them may ever be inside it
// together (a second initialisation of a held mutex would let one in).
TEST(KavoMutex, FirstLockOfStaticMutexIsSafeUnderRace)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    KAVO_Mutex mutex = KAVO_MUTEX_STATIC_INIT;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> failures{0};
    // The extra place is for the main thread. It releases the workers through start and learns
    // from finish that they have left the mutex.
    std::barrier start(kThreads + 1);
    std::barrier finish(kThreads + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; round++) {
                start.arrive_and_wait();
                if (KAVO_MutexLock(&mutex) != 0) {
                    failures.fetch_add(1);
                } else {
                    // The old value is 0 when the thread is alone inside; a 1 means that another
                    // holder has not left yet.
                    if (inside.fetch_add(1) != 0) {
                        overlaps.fetch_add(1);
                    }
                    // The fence emits no hardware barrier but keeps the compiler from dropping the
                    // empty loop, so the mutex stays held long enough for an overlap to show.
                    for (int spin = 0; spin < 200; spin++) {
                        std::atomic_signal_fence(std::memory_order_seq_cst);
                    }
                    // Must come before the unlock: otherwise the next holder could still read 1
                    // and count an overlap that never happened.
                    inside.fetch_sub(1);
                    (void)KAVO_MutexUnlock(&mutex);
                }
                finish.arrive_and_wait();
            }
        });
    }
    int badRounds = 0;
    for (int round = 0; round < kRounds; round++) {
        start.arrive_and_wait();
        finish.arrive_and_wait();
        // The markers can be read without the lock, because the workers are past finish and wait
        // at start until the next round. The same gap allows the destroy and the reassignment
        // below.
        if (mutex.markerFirst != KAVO_MUTEX_MARKER_DONE || mutex.markerSecond != KAVO_MUTEX_MARKER_DONE) {
            badRounds++;
        }
        (void)KAVO_MutexDestroy(&mutex);
        mutex = KAVO_MUTEX_STATIC_INIT;
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(badRounds, 0);
}

// Gives each test a fresh semaphore with count 0. TearDown also runs after a failed assertion, so
// fake clocks do not leak into the next test, and its destroy expects that no thread is still
// waiting.
class KavoSemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(KAVO_SemInit(&sem_, 0, 0), 0); }
    void TearDown() override
    {
        KAVO_TimeResetTestHooks();
        EXPECT_EQ(KAVO_SemDestroy(&sem_), 0);
    }
    // Waits (bounded) until at least count threads wait on the semaphore.
    bool WaitWaiters(int32_t count)
    {
        // The limit turns a waiter that never arrives into a failed assertion instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (KAVO_SemWaiterCount(&sem_) < count) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }
    KAVO_Sem sem_{};
};

TEST_F(KavoSemTest, CountsArePostedAndTaken)
{
    EXPECT_EQ(sem_.state, KAVO_SEM_STATE_CREATED);
    // A timeout of 0 polls: it takes a count if there is one and otherwise reports the timeout at
    // once.
    EXPECT_EQ(KAVO_SemTimedWait(&sem_, 0), KAVO_SEM_TIMEDOUT);
    ASSERT_EQ(KAVO_SemPostCount(&sem_, 3), 0);
    ASSERT_EQ(KAVO_SemPost(&sem_), 0);
    // Three counts from KAVO_SemPostCount and one from KAVO_SemPost make four takes; the fifth
    // must time out.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(KAVO_SemTimedWait(&sem_, 0), 0) << i;
    }
    EXPECT_EQ(KAVO_SemTimedWait(&sem_, 0), KAVO_SEM_TIMEDOUT);
    ASSERT_EQ(KAVO_SemPost(&sem_), 0);
    EXPECT_EQ(KAVO_SemWait(&sem_), 0);

    KAVO_Sem preset{};
    ASSERT_EQ(KAVO_SemInit(&preset, 1, 2), 0);
    EXPECT_EQ(KAVO_SemTimedWait(&preset, 0), 0);
    EXPECT_EQ(KAVO_SemTimedWait(&preset, 0), 0);
    EXPECT_EQ(KAVO_SemTimedWait(&preset, 0), KAVO_SEM_TIMEDOUT);
    EXPECT_EQ(KAVO_SemDestroy(&preset), 0);
    EXPECT_EQ(preset.state, KAVO_SEM_STATE_DESTROYED);
    // The first destroy changed the state, and a second one is refused.
    EXPECT_EQ(KAVO_SemDestroy(&preset), -1);
}

TEST_F(KavoSemTest, NullArguments)
{
    timespec deadline{};
    EXPECT_EQ(KAVO_SemInit(nullptr, 0, 0), -1);
    EXPECT_EQ(KAVO_SemCreate(nullptr, 0, 0, 1), -1);
    EXPECT_EQ(KAVO_SemDestroy(nullptr), -1);
    EXPECT_EQ(KAVO_SemWait(nullptr), -1);
    EXPECT_EQ(KAVO_SemPost(nullptr), -1);
    EXPECT_EQ(KAVO_SemPostCount(nullptr, 2), -1);
    EXPECT_EQ(KAVO_SemTimedWait(nullptr, 10), -1);
    EXPECT_EQ(KAVO_SemWaiterCount(nullptr), -1);
    EXPECT_EQ(KAVO_SemTimedWaitUntil(nullptr, &deadline), -1);
    EXPECT_EQ(KAVO_SemTimedWaitUntil(&sem_, nullptr), -1);
}

TEST_F(KavoSemTest, TimedWaitTimesOutThenTakesAPostedCount)
{
    auto start = Clock::now();
    EXPECT_EQ(KAVO_SemTimedWait(&sem_, 120), KAVO_SEM_TIMEDOUT);
    int64_t waited = ElapsedMs(start);
    // The lower bound leaves 5 ms of slack for rounding and clock granularity; the upper one is
    // wide to tolerate a loaded machine.
    EXPECT_GE(waited, 115);
    EXPECT_LT(waited, 2000);

    // The post comes once the waiter below is queued.
    std::thread poster([this] {
        ASSERT_TRUE(WaitWaiters(1));
        (void)KAVO_SemPost(&sem_);
    });
    start = Clock::now();
    EXPECT_EQ(KAVO_SemTimedWait(&sem_, 5000), 0);
    // Finishing well below the 5000 ms timeout shows that the post ended the wait.
    EXPECT_LT(ElapsedMs(start), 4000);
    poster.join();
    // The count went to the waiter and nowhere else.
    EXPECT_EQ(KAVO_SemTimedWait(&sem_, 0), KAVO_SEM_TIMEDOUT);
}

TEST_F(KavoSemTest, TimedOutWaiterLeavesLaterCountForOthers)
{
    std::thread waiter([this] { EXPECT_EQ(KAVO_SemTimedWait(&sem_, 30), KAVO_SEM_TIMEDOUT); });
    // Joining first makes sure the waiter has given up before the post. If it had stayed queued,
    // the count could go to it and the poll below would find nothing.
    waiter.join();
    ASSERT_EQ(KAVO_SemPost(&sem_), 0);
    EXPECT_EQ(KAVO_SemTimedWait(&sem_, 0), 0);
}

TEST_F(KavoSemTest, DestroyIsRefusedWhileAThreadWaits)
{
    // Starts at a value that is neither success (0) nor refusal (-1), so an unwritten result
    // cannot pass.
    std::atomic<int> result{-2};
    std::thread waiter([&] { result = KAVO_SemTimedWait(&sem_, 5000); });
    ASSERT_TRUE(WaitWaiters(1));
    EXPECT_EQ(KAVO_SemDestroy(&sem_), -1);
    // The refused destroy must leave the semaphore usable, since the post below still has to
    // release the waiter.
    EXPECT_EQ(sem_.state, KAVO_SEM_STATE_CREATED);
    ASSERT_EQ(KAVO_SemPost(&sem_), 0);
    waiter.join();
    EXPECT_EQ(KAVO_SemWaiterCount(&sem_), 0) << "the served waiter left the queue";
    EXPECT_EQ(result.load(), 0);
}

TEST_F(KavoSemTest, WaitersAreWokenInArrivalOrder)
{
    constexpr int kWaiters = 4;
    std::mutex orderLock;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; i++) {
        // The index is captured by value because the loop changes i while the thread runs.
        threads.emplace_back([&, i] {
            if (KAVO_SemWait(&sem_) == 0) {
                std::lock_guard<std::mutex> guard(orderLock);
                order.push_back(i);
            }
        });
        // Waiter i is queued before waiter i + 1 arrives.
        ASSERT_TRUE(WaitWaiters(i + 1));
    }
    for (int i = 0; i < kWaiters; i++) {
        ASSERT_EQ(KAVO_SemPost(&sem_), 0);
        // The woken waiter has recorded itself before the next post.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        // Without this wait two woken threads could race for orderLock and be recorded in the
        // wrong order, even though the semaphore woke them correctly. For i = 0 it waits until
        // order holds one entry.
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(orderLock);
                if (order.size() == static_cast<size_t>(i + 1)) {
                    break;
                }
            }
            ASSERT_LT(Clock::now(), deadline);
            std::this_thread::yield();
        }
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

uint64_t g_fakeWallMs = 0;
uint64_t FakeWallMs()
{
    return g_fakeWallMs;
}

TEST_F(KavoSemTest, WaitUntilRefusesPastDeadlinesAndWaitsTheRemainder)
{
    // The fake clock stands still, so what remains of a deadline depends on the deadline alone.
    g_fakeWallMs = 1000900; // 1000 s + 900 ms
    KAVO_TimeSetTestHooks(FakeWallMs, nullptr);

    timespec past{999, 900000000};
    auto start = Clock::now();
    EXPECT_EQ(KAVO_SemTimedWaitUntil(&sem_, &past), -1);
    // One nanosecond before the current time in the same second, so the seconds alone cannot
    // decide; the nanoseconds must be compared too.
    timespec sameSecondEarlier{1000, 899999999};
    EXPECT_EQ(KAVO_SemTimedWaitUntil(&sem_, &sameSecondEarlier), -1);
    EXPECT_LT(ElapsedMs(start), 100);

    // Nanoseconds below the current ones but a later second: 200 ms remain.
    timespec ahead{1001, 100000000};
    start = Clock::now();
    // 1001.100 s minus 1000.900 s is 200 ms: one second ahead, less 800 ms from the nanosecond
    // parts.
    EXPECT_EQ(KAVO_SemTimedWaitUntil(&sem_, &ahead), KAVO_SEM_TIMEDOUT);
    int64_t waited = ElapsedMs(start);
    EXPECT_GE(waited, 195);
    EXPECT_LT(waited, 1000);

    ASSERT_EQ(KAVO_SemPost(&sem_), 0);
    // The frozen clock keeps the same deadline in the future, so the posted count is taken instead
    // of the call being refused.
    EXPECT_EQ(KAVO_SemTimedWaitUntil(&sem_, &ahead), 0);
}

TEST(KavoNamedSem, OpenCloseUnlink)
{
    std::string name = "/kavo_sync_test_" + std::to_string(getpid());
    (void)KAVO_SemUnlink(name.c_str());
    EXPECT_EQ(KAVO_NamedSemOpen(name.c_str(), 0, 0600, 0), nullptr); // does not exist yet
    // O_EXCL makes the open fail if the name exists, which is why a leftover is unlinked first.
    // The process id keeps parallel runs apart.
    KAVO_NamedSem *sem = KAVO_NamedSemOpen(name.c_str(), O_CREAT | O_EXCL, 0600, 1);
    ASSERT_NE(sem, nullptr);
    EXPECT_EQ(sem->state, KAVO_NAMED_SEM_STATE);
    EXPECT_EQ(KAVO_SemClose(sem), 0);
    EXPECT_EQ(KAVO_SemUnlink(name.c_str()), 0);
    // The name is already gone, so a second unlink must report failure.
    EXPECT_NE(KAVO_SemUnlink(name.c_str()), 0);
    EXPECT_EQ(KAVO_SemUnlink(""), -1);
    EXPECT_EQ(KAVO_SemUnlink(nullptr), -1);
    EXPECT_EQ(KAVO_SemClose(nullptr), -1);
    // The state is right but the handle is null, which singles out the handle check.
    KAVO_NamedSem noHandle{KAVO_NAMED_SEM_STATE, nullptr};
    EXPECT_EQ(KAVO_SemClose(&noHandle), -1);
    EXPECT_EQ(KAVO_SemOp(0, nullptr, 1), -1);
}

TEST(KavoSysVSem, GetOpCtl)
{
    // IPC_PRIVATE creates a new set, so no key can clash with another process.
    int id = KAVO_SemGet(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    if (id < 0) {
        GTEST_SKIP() << "System V semaphores not available";
    }
    KAVO_SemUn arg{};
    arg.val = 2;
    EXPECT_EQ(KAVO_SemCtl(id, 0, SETVAL, arg), 0);
    // Takes one from the value 2, leaving the 1 read back below. IPC_NOWAIT makes the operation
    // fail rather than block if the value were too low.
    sembuf take{0, -1, IPC_NOWAIT};
    EXPECT_EQ(KAVO_SemOp(id, &take, 1), 0);
    EXPECT_EQ(KAVO_SemCtl(id, 0, GETVAL, KAVO_SemUn{}), 1);
    // A System V set outlives the process, so it has to be removed explicitly.
    EXPECT_EQ(KAVO_SemCtl(id, 0, IPC_RMID, KAVO_SemUn{}), 0);
}

}  // namespace
