// The worker pool of the parallel mode: jobs run on the pool's threads and
// their results come back by argument whatever order they finish in;
// records are reused over many jobs; deleting an idle pool joins every
// thread (each ran its start routine once).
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
    H265D_THREAD_POOL *pool = ThreadPoolInit(2, nullptr, nullptr);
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
    H265D_THREAD_POOL *pool = ThreadPoolInit(2, nullptr, nullptr);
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
    EXPECT_EQ(ThreadPoolInit(0, StartThread, &g_started), nullptr);
    EXPECT_EQ(ThreadPoolInit(-1, StartThread, &g_started), nullptr);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        g_started = 0;
        H265D_THREAD_POOL *pool = ThreadPoolInit(2, StartThread, &g_started);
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
