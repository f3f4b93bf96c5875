// The slice thread pool and its synchronised lists.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "encoder_host.h"
#include "h264/encoder/encoder_context.h"
#include "h264/encoder/thread_pool.h"

namespace {

using namespace dodada::h264;
using h264_test::EncoderHost;

// Gives each test its own memory manager, which allocates through host_'s Malloc and Free
// callbacks. A block still listed in host_.live after teardown fails the test, so a leak in a list
// or a pool shows up here without a check in the test body.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { VL264E_InitMM(&mm_, &host_, EncoderHost::Malloc, EncoderHost::Free); }
    void TearDown() override
    {
        // The manager goes first, because the blocks it still holds would count as live in the
        // check below.
        VL264E_DestroyMM(&mm_);
        EXPECT_TRUE(host_.live.empty());
    }
    EncoderHost host_;
    MemoryManager mm_{};
};

// Bounded wait for a condition polled by the test thread.
bool WaitUntil(const std::function<bool()> &done)
{
    // At most 5000 sleeps of 1 ms, so at least five seconds pass before it gives up. The condition
    // is tested before each sleep, so one that already holds returns at once.
    for (int i = 0; i < 5000; i++) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(PoolTest, ListPopReturnsTheNewestItem)
{
    SyncFrameList list{};
    ASSERT_EQ(vl264_sync_frame_list_init(&mm_, &list, 3), 0);
    int a = 0;
    int b = 0;
    int c = 0;
    vl264_sync_frame_list_push(&list, &a);
    vl264_sync_frame_list_push(&list, &b);
    vl264_sync_frame_list_push(&list, &c);
    EXPECT_EQ(vl264_sync_frame_list_pop(&list), &c);
    EXPECT_EQ(vl264_sync_frame_list_pop(&list), &b);
    // Three pushes less two pops leave one item, a.
    EXPECT_EQ(list.count, 1);
    vl264_sync_frame_list_delete(&list);
    // A negative capacity is refused with -1.
    SyncFrameList refused{};
    EXPECT_EQ(vl264_sync_frame_list_init(&mm_, &refused, -1), -1);
}

TEST_F(PoolTest, AFullListBlocksThePusherUntilAPop)
{
    SyncFrameList list{};
    // With a capacity of 1 the first push fills the list, so the second has to wait.
    ASSERT_EQ(vl264_sync_frame_list_init(&mm_, &list, 1), 0);
    int a = 0;
    int b = 0;
    vl264_sync_frame_list_push(&list, &a);
    std::atomic<bool> pushed{false};
    std::thread pusher([&] {
        vl264_sync_frame_list_push(&list, &b);
        pushed = true;
    });
    // Gives the pusher time to reach its push. A thread that starts late leaves pushed false as
    // well, so a slow machine cannot fail the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pushed.load());
    // Must give a: the list had no room for b until this pop.
    EXPECT_EQ(vl264_sync_frame_list_pop(&list), &a);
    // After the join b is certain to be in the list, so the last pop cannot block.
    pusher.join();
    EXPECT_TRUE(pushed.load());
    EXPECT_EQ(vl264_sync_frame_list_pop(&list), &b);
    vl264_sync_frame_list_delete(&list);
}

// The argument of one job and also the key by which its result is collected. It lives on the
// test's stack, so the test has to wait for the job before the record leaves scope.
struct Job {
    std::atomic<bool> *gate;  // the job waits for it when set
    std::atomic<int> *finishedOrder;
    // Finishing rank, counted from 0; -1 until the job has run.
    int order = -1;
    int64_t value = 0;
};

int64_t RunJob(void *argument)
{
    auto *job = static_cast<Job *>(argument);
    if (job->gate != nullptr) {
        // The wait is bounded and its result ignored, so if a failed assertion leaves the gate
        // shut the worker still comes free after some seconds.
        WaitUntil([&] { return job->gate->load(); });
    }
    // Taken after the gate, so it ranks jobs by when they finish and not by when they were queued.
    job->order = (*job->finishedOrder)++;
    return job->value * 10;
}

// At namespace scope because the start callback is a plain function that ignores its argument. The
// tests that use it set it to 0 before they create their pool.
std::atomic<int> g_started{0};
void CountStart(void *)
{
    g_started++;
}

TEST_F(PoolTest, JobsAreCollectedByArgumentWhateverOrderTheyFinish)
{
    g_started = 0;
    ThreadPool *pool = nullptr;
    ASSERT_EQ(vl264_threadpool_init(&mm_, &pool, 4, CountStart, nullptr), 0);
    // Four threads means three workers, since the calling thread counts as one.
    ASSERT_TRUE(WaitUntil([] { return g_started.load() == 3; }));
    std::atomic<int> order{0};
    std::atomic<bool> releaseFirst{false};
    // This job holds one worker at the gate while the other two workers run the second and third
    // jobs.
    Job first{&releaseFirst, &order, -1, 1};
    Job second{nullptr, &order, -1, 2};
    Job third{nullptr, &order, -1, 3};
    // n - 1 jobs never block the caller, even while the workers are busy.
    EXPECT_EQ(vl264_threadpool_run(pool, RunJob, &first), 0);
    EXPECT_EQ(vl264_threadpool_run(pool, RunJob, &second), 0);
    EXPECT_EQ(vl264_threadpool_run(pool, RunJob, &third), 0);
    // Collected in another order than queued: each wait must return the result of its own
    // argument, here 3 * 10.
    EXPECT_EQ(vl264_threadpool_wait(pool, &third), 30);
    EXPECT_EQ(vl264_threadpool_wait(pool, &second), 20);
    // Opened only after the other two results are in, which makes the first job's rank certain to
    // be 2.
    releaseFirst = true;
    EXPECT_EQ(vl264_threadpool_wait(pool, &first), 10);
    EXPECT_EQ(first.order, 2);
    // Every record is back on the free list: another round works.
    for (int round = 0; round < 20; round++) {
        // Forty jobs in all pass through four records, so records that did not return to the free
        // list would run out.
        Job a{nullptr, &order, -1, round};
        Job b{nullptr, &order, -1, round + 1};
        vl264_threadpool_run(pool, RunJob, &a);
        vl264_threadpool_run(pool, RunJob, &b);
        EXPECT_EQ(vl264_threadpool_wait(pool, &a), round * 10);
        EXPECT_EQ(vl264_threadpool_wait(pool, &b), (round + 1) * 10);
    }
    EXPECT_EQ(pool->freeList.count, 4);
    vl264_threadpool_delete(pool);
}

TEST_F(PoolTest, DeleteWakesSleepingWorkersWithoutRunningAJob)
{
    g_started = 0;
    ThreadPool *pool = nullptr;
    ASSERT_EQ(vl264_threadpool_init(&mm_, &pool, 3, CountStart, nullptr), 0);
    ASSERT_TRUE(WaitUntil([] { return g_started.load() == 2; }));
    // Lets the workers go on from the start callback to sleeping on the empty queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto start = std::chrono::steady_clock::now();
    vl264_threadpool_delete(pool);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(pool->queue.count, 0);
    EXPECT_EQ(pool->finished.count, 0);
}

TEST_F(PoolTest, OneThreadStartsNoWorkerAndZeroIsRefused)
{
    g_started = 0;
    ThreadPool *pool = nullptr;
    ASSERT_EQ(vl264_threadpool_init(&mm_, &pool, 1, CountStart, nullptr), 0);
    // That nothing starts cannot be polled for, so a worker started by mistake gets this time to
    // be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_started.load(), 0);
    EXPECT_EQ(pool->startedWorkers, 0);
    vl264_threadpool_delete(pool);
    ThreadPool *none = nullptr;
    EXPECT_EQ(vl264_threadpool_init(&mm_, &none, 0, nullptr, nullptr), -1);
}

TEST(EncoderPool, OnlyInstancesWithSeveralThreadsHaveAPool)
{
    for (int threads = 1; threads <= 4; threads++) {
        // A new host for each thread count, so the live check at the end covers this encoder
        // alone.
        EncoderHost host;
        IVL264E_INIT_PARAM p = host.InitParam(320, 240, threads);
        IVL264E_HANDLE handle = nullptr;
        ASSERT_EQ(IVL264E_Create(&handle, &p), 0U);
        auto *ctx = static_cast<EncoderContext *>(handle);
        EXPECT_EQ(ctx->threadPool != nullptr, threads > 1);
        for (int k = 0; k < kMaxSliceContexts; k++) {
            EncoderContext *slice = ctx->sliceContexts[k];
            EXPECT_EQ(slice != nullptr, k < threads);
            if (slice != nullptr) {
                EXPECT_EQ(slice->contextNumber, k);
                // Each slice context sees the same table of contexts; the last one in use stands
                // for the table.
                EXPECT_EQ(slice->sliceContexts[threads - 1], ctx->sliceContexts[threads - 1]);
                // Each slice context owns its NAL buffers.
                EXPECT_TRUE(k == 0 || slice->nal.raw != ctx->nal.raw);
            }
        }
        EXPECT_EQ(IVL264E_Delete(handle), 0U);
        EXPECT_TRUE(host.live.empty());
    }
}

TEST_F(PoolTest, ProgressBroadcastStoresTheValue)
{
    SliceProgress progress{};
    ASSERT_EQ(vl264_threadslice_progress_init(&progress), 0);
    vl264_threadslice_cond_broadcast(&progress, 7);
    EXPECT_EQ(progress.value, 7);
    // Going from 7 back to 0 shows that the value is replaced, neither added to nor kept at its
    // maximum.
    vl264_threadslice_cond_broadcast(&progress, 0);
    EXPECT_EQ(progress.value, 0);
    vl264_threadslice_progress_delete(&progress);
}

// A block of the list helpers: its allocation address in the 8 bytes before.
void *HelperBlock(size_t size)
{
    // For size 32 this allocates 48 bytes, stores raw at raw + 8 and returns raw + 16, so the
    // pointer sits directly before the block.
    auto *raw = static_cast<uint8_t *>(std::malloc(size + 16));
    *reinterpret_cast<void **>(raw + 8) = raw;
    return raw + 16;
}

TEST(ListHelpers, PushPopShiftAndFree)
{
    int a = 0;
    int b = 0;
    int c = 0;
    // The list ends at its first null entry, so four places hold three items and the terminator.
    void *list[4] = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(vl264_frame_pop(list), nullptr);
    EXPECT_EQ(vl264_frame_shift(list), nullptr);
    vl264_frame_push(list, &a);
    vl264_frame_push(list, &b);
    vl264_frame_push(list, &c);
    EXPECT_EQ(vl264_frame_pop(list), &c);
    // Shift takes the oldest item and moves the rest down, so b lands at index 0 with the
    // terminator after it.
    EXPECT_EQ(vl264_frame_shift(list), &a);
    EXPECT_EQ(list[0], &b);
    EXPECT_EQ(list[1], nullptr);
    void *block = HelperBlock(32);
    vl264_Free(block);
    vl264_Free(nullptr);
}

}  // namespace
