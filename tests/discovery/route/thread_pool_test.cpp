// The on-demand worker pool and its blocking queue: workers start with work
// and leave after the idle time-out, tasks' exceptions are logged and the
// worker goes on, futures carry values and exceptions, the pool goes with its
// last holder, and no task is left queued without a worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "discovery/route/blocking_queue.h"
#include "discovery/route/thread_pool.h"

namespace netcradle {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Polls until the condition holds or the bound passes; true when it held.
template <typename Condition>
bool WaitUntil(Condition condition, milliseconds bound = milliseconds(5000))
{
    const auto deadline = Clock::now() + bound;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

long ElapsedMs(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - since).count());
}

// A gate the tasks wait at until the test opens it.
class Gate {
public:
    void Wait() { opened_.wait(); }
    void Open() { promise_.set_value(); }

private:
    std::promise<void> promise_;
    std::shared_future<void> opened_ = promise_.get_future().share();
};

// Records the thread each task ran on.
class ThreadLog {
public:
    void Note()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ids_.push_back(std::this_thread::get_id());
    }
    std::vector<std::thread::id> Ids() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ids_;
    }
    size_t Count() const { return Ids().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::thread::id> ids_;
};

TEST(ThreadPoolTest, WorkersStartWithWorkUpToTheLimitAndTheRestWaits)
{
    auto pool = std::make_shared<ThreadPool>("krsThreadPool", 6, static_cast<uint64_t>(-1));
    EXPECT_EQ(pool->WorkerCount(), 0U);
    Gate gate;
    ThreadLog started;
    ThreadLog finished;
    auto task = [&] {
        started.Note();
        gate.Wait();
        finished.Note();
    };
    ASSERT_TRUE(pool->AddTask(task));
    EXPECT_EQ(pool->WorkerCount(), 1U);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(pool->AddTask(task));
    }
    EXPECT_EQ(pool->WorkerCount(), 6U);
    ASSERT_TRUE(WaitUntil([&] { return started.Count() == 6; }));
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(started.Count(), 6U);  // the seventh waits in the queue
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return finished.Count() == 7; }));
    const std::vector<std::thread::id> ids = started.Ids();
    EXPECT_EQ(std::set<std::thread::id>(ids.begin(), ids.end()).size(), 6U);
    EXPECT_EQ(pool->WorkerCount(), 6U);
}

TEST(ThreadPoolTest, IdleWorkerLeavesAfterAboutOneSecondAndTheNextTaskStartsAnother)
{
    auto pool = std::make_shared<ThreadPool>("krsThreadPool", 6, static_cast<uint64_t>(-1));
    std::promise<void> ran;
    ASSERT_TRUE(pool->AddTask([&] { ran.set_value(); }));
    ran.get_future().wait();
    const auto idleSince = Clock::now();
    ASSERT_TRUE(WaitUntil([&] { return pool->WorkerCount() == 0; }));
    // The worker's wait began a little before idleSince (the test thread
    // wakes after the task's promise).
    const long idleMs = ElapsedMs(idleSince);
    EXPECT_GE(idleMs, 700);
    EXPECT_LT(idleMs, 4000);

    std::promise<void> again;
    ASSERT_TRUE(pool->AddTask([&] { again.set_value(); }));
    EXPECT_EQ(pool->WorkerCount(), 1U);
    EXPECT_EQ(again.get_future().wait_for(milliseconds(5000)), std::future_status::ready);
}

TEST(ThreadPoolTest, TaskExceptionsAreLoggedAndTheSameWorkerRunsTheNextTask)
{
    auto pool = std::make_shared<ThreadPool>("krsThreadPool", 1, static_cast<uint64_t>(-1));
    ThreadLog log;
    std::promise<void> done;
    dodada_test::LogCapture capture;
    ::testing::internal::CaptureStdout();
    pool->AddTask([&] {
        log.Note();
        throw std::runtime_error("route server gone");
    });
    pool->AddTask([&] {
        log.Note();
        throw 42;  // outside the standard family
    });
    pool->AddTask([&] {
        log.Note();
        done.set_value();
    });
    const bool finished = done.get_future().wait_for(milliseconds(5000)) == std::future_status::ready;
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(finished);
    const std::vector<std::thread::id> ids = log.Ids();
    ASSERT_EQ(ids.size(), 3U);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[1], ids[2]);
    // In the service log, not on the standard output.
    EXPECT_EQ(out, "");
    EXPECT_EQ(capture.Count("[FATAL][thread_pool.cpp:"), 2U);
    EXPECT_TRUE(capture.Contains("] task exception: route server gone"));
    EXPECT_TRUE(capture.Contains("] task exception: unknown exception"));
}

TEST(ThreadPoolTest, SubmitFutureCarriesTheValueOrTheException)
{
    auto pool = std::make_shared<ThreadPool>("krsThreadPool", 6, static_cast<uint64_t>(-1));
    ::testing::internal::CaptureStdout();
    std::future<int> sum = pool->Submit([](int a, int b) { return a + b; }, 2, 40);
    std::string text = "route";
    std::future<std::string> copied = pool->Submit([](std::string t) { return t + "-1"; }, text);
    text = "changed";  // the arguments were copied
    std::future<void> failing = pool->Submit([] { throw std::invalid_argument("bad url"); });
    EXPECT_EQ(sum.get(), 42);
    EXPECT_EQ(copied.get(), "route-1");
    try {
        failing.get();
        FAIL() << "no exception";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "bad url");
    }
    // The exception went to the future, never to the worker's log.
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find("task exception"), std::string::npos);
}

// Notes the thread that destroyed it.
class ObservedPool : public ThreadPool {
public:
    ObservedPool(int idleMs, std::promise<std::thread::id> *destroyedOn)
        : ThreadPool("krsThreadPool", 6, static_cast<uint64_t>(-1), idleMs), destroyedOn_(destroyedOn)
    {
    }
    ~ObservedPool() override { destroyedOn_->set_value(std::this_thread::get_id()); }

private:
    std::promise<std::thread::id> *destroyedOn_;
};

TEST(ThreadPoolLifetimeTest, LastOwnerDestroysAnIdlePoolAtOnce)
{
    std::promise<std::thread::id> destroyedOn;
    auto pool = std::make_shared<ObservedPool>(20, &destroyedOn);
    std::promise<void> ran;
    pool->AddTask([&] { ran.set_value(); });
    ran.get_future().wait();
    ASSERT_TRUE(WaitUntil([&] { return pool->WorkerCount() == 0; }));
    ASSERT_TRUE(WaitUntil([&] { return pool.use_count() == 1; }));  // the worker let go of the pool
    pool.reset();
    std::future<std::thread::id> destroyed = destroyedOn.get_future();
    ASSERT_EQ(destroyed.wait_for(milliseconds(0)), std::future_status::ready);
    EXPECT_EQ(destroyed.get(), std::this_thread::get_id());
}

TEST(ThreadPoolLifetimeTest, BusyPoolGoesWithItsLastWorkerAfterRunningWhatWasQueued)
{
    std::promise<std::thread::id> destroyedOn;
    std::future<std::thread::id> destroyed = destroyedOn.get_future();
    auto pool = std::make_shared<ObservedPool>(50, &destroyedOn);
    std::weak_ptr<ThreadPool> watch = pool;
    Gate gate;
    ThreadLog log;
    std::promise<void> started;
    pool->AddTask([&] {
        started.set_value();
        gate.Wait();
        log.Note();
    });
    started.get_future().wait();  // the worker holds the pool now
    pool->AddTask([&] { log.Note(); });
    pool.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(destroyed.wait_for(milliseconds(50)), std::future_status::timeout);
    gate.Open();
    ASSERT_EQ(destroyed.wait_for(milliseconds(5000)), std::future_status::ready);
    EXPECT_TRUE(watch.expired());
    const std::vector<std::thread::id> ids = log.Ids();
    ASSERT_EQ(ids.size(), 2U);  // the task queued behind ran too
    const std::thread::id on = destroyed.get();
    EXPECT_NE(on, std::this_thread::get_id());  // on the last worker's thread
    EXPECT_TRUE(on == ids[0] || on == ids[1]);
}

TEST(ThreadPoolLifetimeTest, ReleasedRightAfterQueuingNeverHangs)
{
    // The owner lets go while the new worker may not yet have taken hold of
    // the pool: the destruction must not wait for that worker.
    const auto start = Clock::now();
    for (int i = 0; i < 200; ++i) {
        auto pool = std::make_shared<ThreadPool>("krsThreadPool", 6, static_cast<uint64_t>(-1), 5);
        pool->AddTask([] {});
        pool.reset();
    }
    EXPECT_LT(ElapsedMs(start), 60000);
}

TEST(ThreadPoolLifetimeTest, TaskQueuedAsTheLastWorkerLeavesStillRuns)
{
    // A short idle time-out makes every queuing land close to a worker
    // giving up; each task must run without waiting for a later task.
    auto pool = std::make_shared<ThreadPool>("krsThreadPool", 1, static_cast<uint64_t>(-1), 1);
    for (int i = 0; i < 1500; ++i) {
        auto ran = std::make_shared<std::promise<void>>();
        std::future<void> future = ran->get_future();
        ASSERT_TRUE(pool->AddTask([ran] { ran->set_value(); }));
        ASSERT_EQ(future.wait_for(milliseconds(3000)), std::future_status::ready) << "task " << i << " stranded";
        std::this_thread::sleep_for(std::chrono::microseconds(700 + (i % 7) * 100));
    }
}

TEST(BlockingQueueTest, PushWithoutLimitOnAFullQueueReturnsAfterAPop)
{
    BlockingQueue<int> queue(1);
    ASSERT_TRUE(queue.Push(1, 0));
    std::atomic<bool> pushed{false};
    std::thread pusher([&] {
        EXPECT_TRUE(queue.Push(2, 0));
        pushed = true;
    });
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_FALSE(pushed.load());
    int value = 0;
    ASSERT_TRUE(queue.Pop(value, 1000));
    EXPECT_EQ(value, 1);
    pusher.join();
    EXPECT_TRUE(pushed.load());
    ASSERT_TRUE(queue.Pop(value, 1000));
    EXPECT_EQ(value, 2);

    // With a time-out on a full queue: false when it ends, and nothing on
    // standard output (the WARN line is below the threshold).
    ASSERT_TRUE(queue.Push(3, 0));
    ::testing::internal::CaptureStdout();
    const auto start = Clock::now();
    EXPECT_FALSE(queue.Push(4, 100));
    EXPECT_GE(ElapsedMs(start), 95);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(queue.Size(), 1U);
}

TEST(BlockingQueueTest, PopWithOneSecondOnAnEmptyQueueFailsAfterAboutOneSecond)
{
    BlockingQueue<int> queue(static_cast<uint64_t>(-1));
    int value = 7;
    const auto start = Clock::now();
    EXPECT_FALSE(queue.Pop(value, 1000));
    const long waited = ElapsedMs(start);
    EXPECT_GE(waited, 995);
    EXPECT_LT(waited, 3000);
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(queue.Pop(value, -1));  // a negative time-out does not wait
}

TEST(BlockingQueueTest, ShutdownDestroysQueuedTasksUnrunAndEndsWaits)
{
    BlockingQueue<Task> queue(static_cast<uint64_t>(-1));
    auto token = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(queue.Push([token, &ran] { ran++; }, 0));
    }
    EXPECT_EQ(token.use_count(), 4);

    BlockingQueue<int> empty(static_cast<uint64_t>(-1));
    std::promise<bool> waitingPop;
    std::promise<long> timedEmptyPop;
    std::thread unlimited([&] {
        int value = 0;
        waitingPop.set_value(empty.Pop(value, 0));
    });
    std::thread limited([&] {
        int value = 0;
        const auto start = Clock::now();
        timedEmptyPop.set_value(empty.Pop(value, 400) ? -1 : ElapsedMs(start));
    });
    BlockingQueue<int> full(1);
    ASSERT_TRUE(full.Push(1, 0));
    std::promise<bool> waitingPush;
    std::thread pusher([&] { waitingPush.set_value(full.Push(2, 0)); });
    std::this_thread::sleep_for(milliseconds(50));
    full.Shutdown();
    pusher.join();
    EXPECT_FALSE(waitingPush.get_future().get());  // a Push without limit ends too
    empty.Shutdown();
    queue.Shutdown();
    EXPECT_EQ(token.use_count(), 1);  // the queued tasks are gone
    EXPECT_EQ(ran.load(), 0);
    unlimited.join();
    limited.join();
    EXPECT_FALSE(waitingPop.get_future().get());    // a wait without limit ends at once
    EXPECT_GE(timedEmptyPop.get_future().get(), 395);  // a timed wait ends with its time-out
    EXPECT_FALSE(empty.Push(1, 0));                  // a stopped queue takes nothing
    EXPECT_FALSE(queue.Push([] {}, 0));
    EXPECT_EQ(queue.Size(), 0U);
}

}  // namespace
}  // namespace netcradle
