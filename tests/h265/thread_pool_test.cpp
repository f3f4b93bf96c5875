// The worker pool of the parallel mode: jobs run on the pool's threads and
// their results come back by argument whatever order they finish in;
// records are reused over many jobs; jobs beyond the threads are queued
// and start oldest first; deleting an idle pool joins every thread (each
// ran its start routine once).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "h265/picture/h265d_thread_pool.h"

namespace {

using namespace dodada::h265dec;
using namespace std::chrono_literals;

// A one-shot gate with a bounded wait.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void Open()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return opened.wait_for(lock, 10s, [this] { return open; });
    }
};

struct OrderJob {
    Gate *waitFor = nullptr;  // the job waits for this gate first
    Gate *opens = nullptr;    // and opens this one when done
    int32_t result = 0;
    std::thread::id ranOn;
};

int32_t RunOrderJob(void *arg)
{
    auto *job = static_cast<OrderJob *>(arg);
    job->ranOn = std::this_thread::get_id();
    if (job->waitFor != nullptr && !job->waitFor->Wait()) {
        return -100;
    }
    if (job->opens != nullptr) {
        job->opens->Open();
    }
    return job->result;
}

TEST(H265ThreadPool, ResultsComeBackByArgumentWhateverOrderJobsFinishIn)
{
    H265D_THREAD_POOL *pool = ThreadPoolInit(2, 2, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    // The first job finishes only after the second: waiting for the first
    // passes over the second's record on the done list.
    Gate secondDone;
    OrderJob first{&secondDone, nullptr, 7, {}};
    OrderJob second{nullptr, &secondDone, -1, {}};
    ThreadPoolRun(pool, RunOrderJob, &first);
    ThreadPoolRun(pool, RunOrderJob, &second);
    EXPECT_EQ(ThreadPoolWait(pool, &first), 7);
    EXPECT_EQ(ThreadPoolWait(pool, &second), -1);
    EXPECT_NE(first.ranOn, std::this_thread::get_id());
    EXPECT_NE(second.ranOn, std::this_thread::get_id());
    EXPECT_NE(first.ranOn, second.ranOn);  // both ran at once
    ThreadPoolDelete(pool);
}

struct CountJob {
    int32_t runs = 0;  // written by the job, read after its wait
};

int32_t RunCountJob(void *arg)
{
    auto *job = static_cast<CountJob *>(arg);
    return ++job->runs;
}

TEST(H265ThreadPool, RecordsAreReusedOverManyJobs)
{
    H265D_THREAD_POOL *pool = ThreadPoolInit(2, 2, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    // Two jobs always in flight, as the row runs are: each argument's job
    // is waited for before it is submitted again.
    CountJob jobs[2];
    constexpr int32_t kRounds = 500;
    for (int32_t i = 0; i < 2 * kRounds; ++i) {
        CountJob &job = jobs[i % 2];
        if (i >= 2) {
            ASSERT_EQ(ThreadPoolWait(pool, &job), i / 2);
        }
        ThreadPoolRun(pool, RunCountJob, &job);
    }
    EXPECT_EQ(ThreadPoolWait(pool, &jobs[1]), kRounds);
    EXPECT_EQ(ThreadPoolWait(pool, &jobs[0]), kRounds);
    ThreadPoolDelete(pool);
}

struct QueuedJob {
    Gate *waitFor = nullptr;
    Gate *opens = nullptr;
    std::atomic<int> *starts = nullptr;  // shared start counter
    int32_t startedAs = -1;              // this job's place among the starts
};

int32_t RunQueuedJob(void *arg)
{
    auto *job = static_cast<QueuedJob *>(arg);
    job->startedAs = job->starts->fetch_add(1);
    if (job->waitFor != nullptr && !job->waitFor->Wait()) {
        return -100;
    }
    if (job->opens != nullptr) {
        job->opens->Open();
    }
    return job->startedAs;
}

// With more job records than threads, every job of a batch is handed over
// at once (no submission waits for a collection) and the jobs start oldest
// first, which the row runs rely on (a run waits on the run before it).
// The first job holds one thread until the last has run, so the other
// thread starts the rest one after another, in the order it takes them.
TEST(H265ThreadPool, JobsBeyondTheThreadsWaitAndStartOldestFirst)
{
    constexpr int32_t kJobs = 6;
    H265D_THREAD_POOL *pool = ThreadPoolInit(2, kJobs, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    std::atomic<int> starts{0};
    Gate lastRan;
    QueuedJob jobs[kJobs];
    for (int32_t i = 0; i < kJobs; ++i) {
        jobs[i].starts = &starts;
    }
    jobs[0].waitFor = &lastRan;
    jobs[kJobs - 1].opens = &lastRan;
    for (QueuedJob &job : jobs) {
        ThreadPoolRun(pool, RunQueuedJob, &job);
    }
    // The newest first, as the row runs are collected. The first job's own
    // place says nothing: its thread may count its start late.
    EXPECT_GE(ThreadPoolWait(pool, &jobs[kJobs - 1]), 0);
    EXPECT_GE(ThreadPoolWait(pool, &jobs[0]), 0);
    int32_t previous = -1;
    for (int32_t i = 1; i + 1 < kJobs; ++i) {
        SCOPED_TRACE(i);
        const int32_t started = ThreadPoolWait(pool, &jobs[i]);
        EXPECT_GT(started, previous);
        previous = started;
    }
    EXPECT_GT(jobs[kJobs - 1].startedAs, previous);
    ThreadPoolDelete(pool);
}

std::atomic<int> g_started{0};
std::atomic<int> g_alive{0};

// Lives as long as the pool thread that made it.
struct ThreadLife {
    ThreadLife() { g_alive.fetch_add(1); }
    ~ThreadLife() { g_alive.fetch_sub(1); }
};

void StartThread(void *arg)
{
    thread_local ThreadLife life;
    static_cast<std::atomic<int> *>(arg)->fetch_add(1);
}

TEST(H265ThreadPool, DeletingAnIdlePoolJoinsEveryThread)
{
    EXPECT_EQ(ThreadPoolInit(0, 2, StartThread, &g_started), nullptr);
    EXPECT_EQ(ThreadPoolInit(-1, 2, StartThread, &g_started), nullptr);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        g_started = 0;
        H265D_THREAD_POOL *pool = ThreadPoolInit(2, 2, StartThread, &g_started);
        ASSERT_NE(pool, nullptr);
        // Some rounds delete the pool before its threads got going.
        if (round % 2 == 0) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (g_started.load() < 2 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
            EXPECT_EQ(g_alive.load(), 2);
        }
        ThreadPoolDelete(pool);
        // Joined: both ran their start routine and have ended.
        EXPECT_EQ(g_started.load(), 2);
        EXPECT_EQ(g_alive.load(), 0);
    }
    ThreadPoolDelete(nullptr);
}

}  // namespace
