// The render path's main queue ends its thread with the engine's global
// release, after running every block queued before it, and starts a new
// thread for the next block; a block cannot stop its own queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/process_threads.h"
#include "common/process_threads.h"
#include "video_engine/core/video_engine.h"
#include "video_engine/render/render_main_queue.h"

namespace {

using vme_engine::RenderMainQueue;

TEST(RenderMainQueue, EngineReleaseRunsTheQueuedBlocksAndEndsTheThread)
{
    RenderMainQueue &queue = RenderMainQueue::Instance();
    ASSERT_TRUE(queue.Stop());
    const int before = dodada_test::ThreadCount();

    std::atomic<int> ran{0};
    std::atomic<bool> onQueue{false};
    queue.Async([&] {
        onQueue = queue.IsMainThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++ran;
    });
    queue.Async([&] { ++ran; });
    EXPECT_EQ(dodada_test::WaitThreadsNamed("render queue", 1), 1);

    // The release waits for both blocks, then leaves no thread behind.
    EXPECT_EQ(vme_engine::VideoEngineGlobalRelease(), 0);
    EXPECT_EQ(ran.load(), 2);
    EXPECT_TRUE(onQueue.load());
    EXPECT_EQ(dodada_test::ThreadCountAtMost(before), before) << "the queue's thread outlived the engine";
    EXPECT_EQ(dodada_test::ThreadsNamedAfterWait("render queue"), 0);

    // The next block starts the queue again; a block cannot stop its own
    // queue (it would wait for itself).
    std::atomic<int> stoppedInside{-1};
    queue.Async([&] { stoppedInside = queue.Stop() ? 1 : 0; });
    EXPECT_TRUE(queue.Drain());
    EXPECT_EQ(stoppedInside.load(), 0);
    EXPECT_TRUE(queue.Stop());
    EXPECT_EQ(dodada_test::ThreadCountAtMost(before), before);
    EXPECT_TRUE(queue.Stop()) << "nothing left to stop";
}

}  // namespace
