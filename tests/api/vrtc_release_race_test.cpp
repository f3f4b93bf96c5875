// Release against callbacks in flight: notify and frame callbacks that run
// while the engine is released never use what release destroys (checked by
// AddressSanitizer over repeated cycles), and release waits for a callback
// that is running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "api_fixture.h"

namespace {

using namespace api_test;

// Threads of the tests call the notify and frame entry points directly while the test thread
// creates, initialises and releases the engine. The first test lets them race freely over many
// cycles, sharing nothing but atomics and one constant frame record. The second holds a single
// callback inside its handler with a mutex and a condition variable, so that release can be
// watched while it waits.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

class CountingHandler : public IVRTCEngineEventHandler {
public:
    // Atomic because two notify threads and two frame threads may be in the handler at once.
    std::atomic<int> events{0};
    std::atomic<int> frames{0};
    void onScreenShareStarted() override { ++events; }
    void onConnectionChangedNotify(int, int, const char *) override { ++events; }
    void onRenderExternalVideoFrame(const char *, int, const char *, const VRTCExternalVideoFrame *) override
    {
        ++frames;
    }
};

TEST_F(EngineTest, CallbacksDuringReleaseNeverUseADestroyedEngine)
{
    CountingHandler handler;
    std::atomic<bool> stop{false};
    // Between a release and the next initialize this still holds the released engine's handle, so
    // stale handles are notified as well.
    std::atomic<RtcRoomHandle> defaultHandle{RTC_ROOM_HANDLE_NONE};
    RtcExtMediaFrame frame{};
    frame.mediaType = 1;

    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                (void)RtcNotifyEntry(RTC_NOTIFY_SCREENSHARE_STARTED, 0, RTC_ROOM_HANDLE_NONE, nullptr);
                (void)RtcNotifyEntry(RTC_NOTIFY_CONNECTION_LOST, 0, defaultHandle.load(), nullptr);
            }
        });
        threads.emplace_back([&] {
            while (!stop.load()) {
                (void)VRTCExtMediaFrameOutput("room", "user", 1, &frame);
            }
        });
    }
    constexpr int kCycles = 20;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        IVRTCEngine *engine = createVRtcEngine();
        VRTCEngineConfig config;
        config.appId = "api-test-app";
        config.eventHandler = &handler;
        ASSERT_EQ(engine->initialize(&config), 0U);
        // Taken once initialize has succeeded, for the notify threads to pick up on their next
        // round.
        defaultHandle = DefaultHandle();
        engine->release();
        ASSERT_EQ(getVRtcEngine(), nullptr);
    }
    // Must come before the joins, as the threads loop until they see it.
    stop = true;
    for (std::thread &t : threads) {
        t.join();
    }
    // Keeps the test from passing when no callback got through; which kind did is up to
    // scheduling.
    EXPECT_GT(handler.events.load() + handler.frames.load(), 0) << "callbacks ran while engines existed";
}

// Blocks in its event until told to go on.
class BlockingHandler : public IVRTCEngineEventHandler {
public:
    void onScreenShareStarted() override
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        // The wait gives up the mutex, so the test can read entered and set go meanwhile.
        changed.wait(lock, [this] { return go; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool go = false;
};

TEST_F(EngineTest, ReleaseWaitsForARunningCallback)
{
    BlockingHandler handler;
    IVRTCEngine *engine = createVRtcEngine();
    VRTCEngineConfig config;
    config.appId = "api-test-app";
    config.eventHandler = &handler;
    ASSERT_EQ(engine->initialize(&config), 0U);

    std::thread notify([] { (void)RtcNotifyEntry(RTC_NOTIFY_SCREENSHARE_STARTED, 0, RTC_ROOM_HANDLE_NONE, nullptr); });
    {
        std::unique_lock<std::mutex> lock(handler.mutex);
        // Release may start only once the callback is known to be running.
        ASSERT_TRUE(handler.changed.wait_for(lock, std::chrono::seconds(5), [&] { return handler.entered; }));
    }
    // With a deferred launch release would not run until the result was asked for, and wait_for
    // would not report a timeout.
    auto released = std::async(std::launch::async, [engine] { engine->release(); });
    EXPECT_EQ(released.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "release returned while the handler still ran";
    EXPECT_EQ(getVRtcEngine(), nullptr) << "no new callback finds the engine";
    {
        std::lock_guard<std::mutex> lock(handler.mutex);
        handler.go = true;
        handler.changed.notify_all();
    }
    // The handler is a local, so its callback has to end before the test does.
    notify.join();
    EXPECT_EQ(released.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
