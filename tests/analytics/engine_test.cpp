// The engine framework core: the message thread's order, synchronous
// calls, start and stop, queued items across a stop, and the engine
// manager's hand-over by name.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "analytics/framework/engine_mgr.h"
#include "analytics/framework/engine_sdk.h"
#include "analytics_test_util.h"

namespace {

using framework::EngineMgr;
using framework::EngineSDK;

// A gate the test opens; work waiting on it keeps the engine busy.
class Gate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> g(lock_);
        open_ = true;
        cond_.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> g(lock_);
        cond_.wait(g, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable cond_;
    bool open_ = false;
};

template <typename Pred>
bool WaitUntil(Pred pred, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(Engine, AsynExecRunsInOrderOnTheEngineThread)
{
    EngineSDK engine("order");
    engine.Start();
    std::mutex lock;
    std::vector<int> seen;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 50; ++i) {
        engine.AsynExec([&, i] {
            std::lock_guard<std::mutex> g(lock);
            seen.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    engine.AsynExec(nullptr);  // an empty callable runs nothing
    engine.SynExecEx([] {});
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(seen.size(), 50U);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(seen[i], i);
        EXPECT_EQ(threads[i], threads[0]);
    }
    EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST(Engine, SynExecReturnsTheEngineThreadsValue)
{
    EngineSDK engine("syn");
    engine.Start();
    std::thread::id ran;
    EXPECT_EQ(engine.SynExec([&] {
        ran = std::this_thread::get_id();
        return 4711;
    }),
              4711);
    EXPECT_NE(ran, std::this_thread::get_id());
    EXPECT_EQ(engine.SynExec(nullptr), 0);
    bool done = false;
    engine.SynExecEx([&] { done = true; });
    EXPECT_TRUE(done);
    // Called on the engine's own thread it would wait for itself: refused.
    EXPECT_EQ(engine.SynExec([&] { return engine.SynExec([] { return 5; }); }), -1);
}

TEST(Engine, StartTwiceMakesOneThreadAndRestartRunsQueuedItems)
{
    analytics_test::LogTap tap;
    EngineSDK engine("restart");
    engine.Start();
    engine.Start();
    std::thread::id first;
    engine.SynExecEx([&] { first = std::this_thread::get_id(); });
    EXPECT_EQ(tap.Count("thread enter"), 1U);
    engine.Stop();
    engine.Stop();
    EXPECT_EQ(tap.Count("thread level"), 1U);

    std::atomic<int> ran{0};
    engine.AsynExec([&] { ran = 1; });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ran.load(), 0);  // stopped: it waits in the queue
    engine.Start();
    EXPECT_TRUE(WaitUntil([&] { return ran.load() == 1; }));
    std::thread::id second;
    engine.SynExecEx([&] { second = std::this_thread::get_id(); });
    EXPECT_EQ(tap.Count("thread enter"), 2U);
}

TEST(Engine, StopDiscardsQueuedItemsAndReleasesWaitingCallers)
{
    EngineSDK engine("stop");
    engine.Start();
    Gate gate;
    std::atomic<bool> busy{false};
    engine.AsynExec([&] {
        busy = true;
        gate.Wait();
    });
    ASSERT_TRUE(WaitUntil([&] { return busy.load(); }));
    std::atomic<int> asynRan{0};
    std::atomic<bool> synRan{false};
    std::atomic<int> synResult{99};
    std::atomic<bool> exReturned{false};
    engine.AsynExec([&] { asynRan++; });
    std::thread syn([&] { synResult = engine.SynExec([&] {
                              synRan = true;
                              return 1;
                          }); });
    std::thread synEx([&] {
        engine.SynExecEx([&] { synRan = true; });
        exReturned = true;
    });
    // Both callers wait behind the busy item (a caller that came after the
    // stop would wait for the next start).
    ASSERT_TRUE(WaitUntil([&] { return engine.QueuedCount() == 3U; }));
    std::thread stopper([&] { engine.Stop(); });
    // Stop releases the waiting callers before it joins the busy thread.
    EXPECT_TRUE(WaitUntil([&] { return synResult.load() == -1 && exReturned.load(); }));
    gate.Open();
    stopper.join();
    syn.join();
    synEx.join();
    EXPECT_EQ(synResult.load(), -1);
    EXPECT_FALSE(synRan.load());
    EXPECT_EQ(asynRan.load(), 0);
    engine.Start();
    engine.SynExecEx([] {});
    EXPECT_EQ(asynRan.load(), 0);  // discarded, not kept for the next start
}

TEST(EngineMgr, HandsWorkToRegisteredEnginesOnly)
{
    analytics_test::LogTap tap;
    EngineSDK engine("named");
    engine.Start();
    std::atomic<bool> ran{false};
    std::thread::id where;
    EXPECT_TRUE(EngineMgr::GetInstance().OnThreadSwitch("named", [&] {
        where = std::this_thread::get_id();
        ran = true;
    }));
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
    EXPECT_NE(where, std::this_thread::get_id());

    std::atomic<bool> lost{false};
    EXPECT_FALSE(EngineMgr::GetInstance().OnThreadSwitch("nobody", [&] { lost = true; }));
    EXPECT_EQ(tap.Count("can not get engine name:nobody"), 1U);

    // A second engine of a taken name is not registered: the first keeps it.
    {
        EngineSDK twin("named");
        twin.Start();
        std::thread::id target;
        ASSERT_TRUE(EngineMgr::GetInstance().OnThreadSwitch("named", [&] { target = std::this_thread::get_id(); }));
        engine.SynExecEx([] {});
        EXPECT_EQ(target, where);
    }
    // The refused twin's end leaves the first engine registered.
    std::atomic<bool> still{false};
    EXPECT_TRUE(EngineMgr::GetInstance().OnThreadSwitch("named", [&] { still = true; }));
    engine.SynExecEx([] {});
    EXPECT_TRUE(still.load());
    EXPECT_FALSE(lost.load());
}

TEST(Engine, BaseEngineAndTheSdkSingleton)
{
    struct Bare : framework::Engine {
        Bare() : Engine("bare") {}
        void Start() override {}
        void Stop() override {}
    } bare;
    EXPECT_EQ(bare.SynExec([] { return 3; }), 0);
    EXPECT_EQ(bare.NewHttp(), nullptr);
    EXPECT_EQ(bare.NewTimer([] {}, false, 1), nullptr);
    EXPECT_EQ(bare.NewWebSocket("ws://127.0.0.1:1", nullptr), nullptr);

    EngineSDK &sdk = EngineSDK::GetInstance();
    EXPECT_EQ(&sdk, &EngineSDK::GetInstance());
    EXPECT_EQ(sdk.GetName(), "SDK");
    sdk.Start();
    EXPECT_EQ(sdk.SynExec([] { return 7; }), 7);
    sdk.Stop();
}

}  // namespace
