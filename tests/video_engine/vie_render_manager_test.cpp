// The render manager and its renderers over a recording render module:
// module and stream limits, removal of busy streams, per-window render-lost
// notices, the renderer's copy, hooks and decimation, and a renderer whose
// provider (a real capturer fed with frames) goes away.
#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/fake_video_render.h"
#include "video_engine/capture_frame_sink.h"
#include "video_engine/core/vie_capturer.h"
#include "video_engine/core/vie_render_manager.h"
#include "video_engine/tick_clock_fixture.h"
#include "video_engine/trace_capture.h"

namespace vme_engine {
namespace {

using vme_test::FakeRenderStream;
using vme_test::FakeVideoRender;

// Windows are only told apart by address, so elements of a static array serve as distinct,
// non-null handles. The index must stay below 64.
void *Window(int index)
{
    static char windows[64];
    return &windows[index];
}

class CountingLost : public RenderLost {
public:
    void NotifyRenderLost() override { count.fetch_add(1); }
    std::atomic<int> count{0};
};

// Remembers the modules the factory made, by window.
std::vector<FakeVideoRender *> &Made()
{
    // The list does not own the modules, and an entry stays after its module was deleted. SetUp
    // and TearDown clear it so that no pointer reaches the next test.
    static std::vector<FakeVideoRender *> made;
    return made;
}

// A failed creation returns null and is not recorded, so the list has no null entries and MadeFor
// can use each one without a check.
VideoRender *CreateRecorded(int32_t id, void *window, int32_t flag)
{
    VideoRender *module = FakeVideoRender::Create(id, window, flag);
    if (module != nullptr) {
        Made().push_back(static_cast<FakeVideoRender *>(module));
    }
    return module;
}

// This calls into every recorded module up to the match, so use it only while the recorded modules
// are alive. It returns null when no module was made for the window.
FakeVideoRender *MadeFor(void *window)
{
    for (FakeVideoRender *module : Made()) {
        if (module->Window() == window) {
            return module;
        }
    }
    return nullptr;
}

class RenderManagerTest : public ::testing::Test {
protected:
    // The factory must be in place before the manager creates a module, or the tests would not get
    // recording modules.
    void SetUp() override
    {
        Made().clear();
        SetVideoRenderFactory(&CreateRecorded);
        manager_ = std::make_unique<ViERenderManager>(1);
    }
    // Destroying the manager must delete each module it still has. The live count is checked right
    // after that, so a module left behind by any test fails here.
    void TearDown() override
    {
        manager_.reset();
        SetVideoRenderFactory(nullptr);
        EXPECT_EQ(FakeVideoRender::Live().load(), 0);
        Made().clear();
    }
    // A window with a module, a renderer and the given render ids bound.
    ViERenderer *OpenWindow(int index, std::initializer_list<int32_t> ids)
    {
        // The order matters: the window needs its module before CreateRenderStream can return a
        // renderer, and ids are bound last. All ids of one window share one renderer, which each
        // AddRenderStream call must return.
        EXPECT_EQ(manager_->CreateRenderer(Window(index), 0), 0);
        ViERenderer *renderer = manager_->CreateRenderStream(Window(index));
        for (int32_t id : ids) {
            EXPECT_EQ(manager_->AddRenderStream(id, Window(index)), renderer);
        }
        return renderer;
    }

    // The trace capture is declared before the manager, so it is destroyed after it and outlives
    // whatever the manager still does on its way out.
    vme_test::TraceCapture trace_{4};
    std::unique_ptr<ViERenderManager> manager_;
};

TEST_F(RenderManagerTest, ModuleLimitsAndCreationErrors)
{
    // Windows 0 to 31 fill the table, and the 33rd window is refused.
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(manager_->CreateRenderer(Window(i), 0), 0) << i;
    }
    EXPECT_EQ(manager_->CreateRenderer(Window(32), 0), kViERenderChannelLimit);
    EXPECT_TRUE(trace_.WaitForText("Maximum supported number of render channel(32) already in use"));
    // The table is still full here, yet the answer is "window in use" and not "limit". The check
    // for a known window therefore has to come before the check for a free place.
    EXPECT_EQ(manager_->CreateRenderer(Window(3), 0), kViERenderWindowInUse);
    uint32_t count = 0;
    // The start value of 7 shows that the call really writes 0 and does not just leave the
    // variable alone.
    uint32_t second = 7;
    manager_->GetChannelNum(count, second);
    EXPECT_EQ(count, 32u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(manager_->DeleteRenderer(Window(3)), 0);
    EXPECT_EQ(manager_->DeleteRenderer(Window(3)), -1);
    // The failure applies to one creation only. The failed attempt must not keep window 3
    // registered, otherwise the retry would report the window as in use; the count is then back at
    // 32.
    FakeVideoRender::FailNext().store(true);
    EXPECT_EQ(manager_->CreateRenderer(Window(3), 0), kViERenderModuleFailed);
    EXPECT_EQ(manager_->CreateRenderer(Window(3), 0), 0);
    EXPECT_EQ(FakeVideoRender::Live().load(), 32);
}

TEST_F(RenderManagerTest, StreamsPerModuleUnknownIdsAndDeletionWithStreams)
{
    // Without a module for the window both calls return null, so neither creates the module on
    // demand.
    EXPECT_EQ(manager_->CreateRenderStream(Window(0)), nullptr);
    EXPECT_EQ(manager_->AddRenderStream(1, Window(0)), nullptr);
    ViERenderer *renderer = OpenWindow(0, {});
    ASSERT_NE(renderer, nullptr);
    FakeVideoRender *module = MadeFor(Window(0));
    // Each id replaces the renderer's stream of the one before, so the
    // module holds one stream per bound id.
    for (int32_t id = 0; id < 9; ++id) {
        // Ids 256 to 264 take all nine places. The stream count must grow by one each time,
        // because binding a new id may not remove the stream of the one before.
        ASSERT_EQ(manager_->AddRenderStream(256 + id, Window(0)), renderer) << id;
        ASSERT_EQ(module->GetNumIncomingRenderStreams(), static_cast<uint32_t>(id) + 1);
    }
    // The tenth id is refused and must leave no trace in the map, which still has nine entries
    // below.
    EXPECT_EQ(manager_->AddRenderStream(300, Window(0)), nullptr);
    EXPECT_TRUE(trace_.WaitForText("Dfx_1_Bs_Rnd  Maximum supported number of stream(9)"));
    ViERenderMap map;
    ASSERT_EQ(manager_->GetVieRenderMap(Window(0), map), 0);
    EXPECT_EQ(map.size(), 9u);

    // An unknown id on a known window is only traced and returns 0, while a window without a
    // module returns -1. Callers can therefore remove the same id twice without an error.
    EXPECT_EQ(manager_->RemoveRenderStream(77, Window(0)), 0);
    EXPECT_TRUE(trace_.WaitForText("No renderer for this stream found, channelId"));
    EXPECT_EQ(manager_->RemoveRenderStream(256, Window(1)), -1);

    // Deletion goes ahead although nine ids are still bound: it is traced, but the module is gone
    // and the window is unknown afterwards.
    EXPECT_EQ(manager_->DeleteRenderer(Window(0)), 0);
    EXPECT_TRUE(trace_.WaitForText("delete not complete"));
    EXPECT_EQ(FakeVideoRender::Live().load(), 0);
    EXPECT_FALSE(manager_->HasRenderModule(Window(0)));
    EXPECT_EQ(manager_->GetVieRenderMap(Window(0), map), -1);
}

TEST_F(RenderManagerTest, ForwardsWithoutAModuleFail)
{
    // The calls are collected as lambdas so that one loop checks them all. A new forwarding method
    // belongs in this list, and the index in the failure message tells which one failed.
    const std::vector<std::function<int32_t()>> forwards = {
        [&] { return manager_->DeregisterRenderLost(Window(5)); },
        [&] { return manager_->RegisterRenderHook(nullptr, Window(5), 0); },
        [&] { return manager_->DeregisterRenderHook(nullptr, Window(5)); },
        [&] { return manager_->SetRenderOutPreRecord(Window(5), nullptr); },
        [&] { return manager_->SetDisplayMode(1, Window(5), 0); },
        [&] { return manager_->SetNeedRemainFrame(1, Window(5), 0); },
        [&] { return manager_->SetDevOrientation(1, Window(5), 0); },
        [&] { return manager_->SetRegion(Window(5), 0, 0, 1, 1); },
        [&] { return manager_->GetRegion(Window(5), nullptr, nullptr, nullptr); },
        [&] { return manager_->SetRenderScaleRate(1, Window(5), 1.0f, 1.0f, 1.0f); },
        [&] { return manager_->SetLayer(Window(5), 2); },
        [&] { return manager_->RegisterRenderLost(Window(5), nullptr); },
        [&] { return manager_->MirrorRenderStream(1, Window(5), true, true, false); },
        [&] { return manager_->SetRoation(1, Window(5), 90); },
    };
    for (size_t i = 0; i < forwards.size(); ++i) {
        EXPECT_EQ(forwards[i](), -1) << i;
    }
    EXPECT_TRUE(trace_.WaitForText("Has not create render with window("));
    // With a module in place the same SetLayer call succeeds, and the value of 2 arrives at the
    // module. So the failures above come from the missing window and not from the arguments.
    OpenWindow(5, {});
    EXPECT_EQ(manager_->SetLayer(Window(5), 2), 0);
    EXPECT_EQ(MadeFor(Window(5))->lastLayer, 2);
}

TEST_F(RenderManagerTest, BusyStreamIsWaitedForThenRemoved)
{
    OpenWindow(0, {7});
    FakeRenderStream *stream = MadeFor(Window(0))->Stream(7);
    ASSERT_NE(stream, nullptr);
    stream->busy.store(true);
    // The stream becomes idle only after it was asked five times. Removal can finish properly only
    // by asking again and again, and the query count below proves that it did.
    std::thread render([&] {
        while (stream->busyQueries.load() < 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stream->busy.store(false);
    });
    EXPECT_EQ(manager_->RemoveRenderStream(7, Window(0)), 0);
    render.join();
    EXPECT_EQ(stream->removing.load(), 1);
    EXPECT_GE(stream->busyQueries.load(), 5);
    EXPECT_EQ(MadeFor(Window(0))->Stream(7), nullptr);

    // A stream that stays busy is removed after 200 looks.
    manager_->SetBusyWaitForTest([] {});
    // The empty wait set above makes the 200 looks pass without delay. Without it this part would
    // take as long as the real waits add up to.
    ASSERT_NE(manager_->AddRenderStream(8, Window(0)), nullptr);
    FakeRenderStream *stuck = MadeFor(Window(0))->Stream(8);
    // Nobody clears this flag, so RemoveRenderStream returns only because its looks are limited.
    // The traced counter is 201, one past the limit, and the stream is removed all the same.
    stuck->busy.store(true);
    EXPECT_EQ(manager_->RemoveRenderStream(8, Window(0)), 0);
    EXPECT_TRUE(trace_.WaitForText("FrameToRenderThread always Busy! iTempNum:201 StreamId:0x8"));
    EXPECT_EQ(MadeFor(Window(0))->Stream(8), nullptr);
}

TEST_F(RenderManagerTest, RenderLostNoticesReachEachWindowsOwnCallback)
{
    OpenWindow(0, {1});
    OpenWindow(1, {2});
    CountingLost first;
    CountingLost second;
    ASSERT_EQ(manager_->RegisterRenderLost(Window(0), &first), 0);
    ASSERT_EQ(manager_->RegisterRenderLost(Window(1), &second), 0);
    // Two notices for one window and one for the other make the counts differ, so swapped or
    // shared callbacks would be noticed.
    MadeFor(Window(0))->LoseRender();
    MadeFor(Window(0))->LoseRender();
    MadeFor(Window(1))->LoseRender();
    EXPECT_EQ(first.count.load(), 2);
    EXPECT_EQ(second.count.load(), 1);
}

// A hook that records what it saw and changes the picture as told.
class ShapingHook : public DataHook {
public:
    int32_t OutputHookData(DataHookFrame &frame) override
    {
        // The values are noted before any change, so they show what the hooks that ran earlier
        // left behind.
        seenWidth = frame.width;
        seenLength = frame.length;
        if (halveWidth) {
            frame.width /= 2;
            // Halving keeps width and length consistent: 64x48 becomes 32x48 with 32 * 48 * 3 / 2
            // = 2304 bytes.
            frame.length = frame.width * frame.height * 3 / 2;
        }
        if (claimWidth != 0) {
            // Only the width changes here and the length stays, which allows a claim that does not
            // match the data.
            frame.width = claimWidth;
        }
        return 0;
    }
    void SetHookValues(uint64_t, uint32_t) override {}
    bool halveWidth = false;
    uint32_t claimWidth = 0;
    uint32_t seenWidth = 0;
    uint32_t seenLength = 0;
};

// The decimator drops the second and third frame it sees while it warms
// up; this passes them (40 ms apart on the test clock) and forgets what the
// stream got.
void WarmUp(ViERenderer &renderer, FakeRenderStream &stream, vme_test::ManualTickClock &clock)
{
    VideoFrame frame;
    VideoFrame spare;
    // A 16-byte frame without a size is enough, since only the number of frames that get through
    // matters here. The renderer passes it on although the id 0 is not the stream's own.
    ASSERT_EQ(frame.VerifyAndAllocate(16), 0);
    frame.SetLength(16);
    for (int i = 0; i < 3; ++i) {
        renderer.DeliverFrame(0, frame, spare, 0, nullptr, nullptr);
        clock.AdvanceMs(40);
    }
    std::lock_guard<std::mutex> guard(stream.mutex);
    // Of the three frames only the first gets through. Clearing it lets the tests count from zero.
    ASSERT_EQ(stream.frames.size(), 1u);
    stream.frames.clear();
}

void FillFrame(VideoFrame &frame, uint32_t width, uint32_t height, uint8_t seed)
{
    const uint32_t bytes = width * height * 3 / 2;
    // The buffer must be allocated before it is written, and the length is set only once the bytes
    // are there. 64x48 needs 4608 bytes; the seed gives frames of the same size different
    // contents.
    ASSERT_EQ(frame.VerifyAndAllocate(bytes), 0);
    for (uint32_t i = 0; i < bytes; ++i) {
        frame.Buffer()[i] = static_cast<uint8_t>(seed + i * 7);
    }
    frame.SetLength(bytes);
    frame.SetWidth(width);
    frame.SetHeight(height);
}

TEST_F(RenderManagerTest, RendererCopiesIntoTheSpareFrameForHooksAndStream)
{
    vme_test::ManualTickClock clock;
    ViERenderer *renderer = OpenWindow(0, {3});
    FakeRenderStream *stream = MadeFor(Window(0))->Stream(3);
    WarmUp(*renderer, *stream, clock);
    ShapingHook data;
    ShapingHook input;
    ShapingHook record;
    data.halveWidth = true;
    record.claimWidth = 8;  // fits the length, but a recorder's change is not taken back
    renderer->RegisterRenderDataHook(&data);
    renderer->RegisterRenderInputDataHook(&input);
    renderer->SetRenderInPreRecord(&record);
    VideoFrame frame;
    VideoFrame spare;
    FillFrame(frame, 64, 48, 1);
    // A copy is kept because the test must later prove that the provider's frame did not change,
    // byte for byte.
    const std::vector<uint8_t> original(frame.Buffer(), frame.Buffer() + frame.Length());
    // The data hook runs first: the other two already see its width of 32. The recorder then
    // claims 8, but the stream below still gets 32, so its change does not reach the picture.
    renderer->DeliverFrame(3, frame, spare, 0, nullptr, nullptr);
    EXPECT_EQ(input.seenWidth, 32u);
    EXPECT_EQ(record.seenWidth, 32u);
    EXPECT_EQ(input.seenLength, 32u * 48u * 3u / 2u);
    {
        std::lock_guard<std::mutex> guard(stream->mutex);
        ASSERT_EQ(stream->frames.size(), 1u);
        EXPECT_EQ(stream->frames[0].width, 32u);
        EXPECT_EQ(stream->frames[0].height, 48u);
        EXPECT_EQ(stream->frames[0].bytes.size(), 32u * 48u * 3u / 2u);
    }
    // The hooks worked on the spare frame: the provider's frame, which other
    // sinks also get, is untouched.
    EXPECT_EQ(std::vector<uint8_t>(frame.Buffer(), frame.Buffer() + frame.Length()), original);
    EXPECT_EQ(frame.Width(), 64u);

    // A hook that claims a width its length cannot hold is not believed.
    renderer->SetRenderInPreRecord(nullptr);
    data.halveWidth = false;
    // A width of 4096 at height 48 would need 294912 bytes, and the frame has 4608. The renderer
    // falls back to the provider's size, so the stream gets 64 and the unchanged bytes.
    data.claimWidth = 4096;
    // The test clock must move on by a frame interval, or the decimator could take the second
    // frame as coming too fast and drop it.
    clock.AdvanceMs(40);
    renderer->DeliverFrame(3, frame, spare, 0, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> guard(stream->mutex);
        ASSERT_EQ(stream->frames.size(), 2u);
        EXPECT_EQ(stream->frames[1].width, 64u);
        EXPECT_EQ(stream->frames[1].bytes, original);
    }
    renderer->DeregisterRenderDataHook();
    renderer->RegisterRenderInputDataHook(nullptr);
    renderer->DeliverCodedFrame(3, nullptr, 0, nullptr);
    // The start value of 9 shows that the call writes 0 itself.
    int param = 9;
    EXPECT_EQ(renderer->GetCallbackParam(param), 0);
    EXPECT_EQ(param, 0);
    int w = 0;
    int h = 0;
    int fps = 0;
    EXPECT_EQ(renderer->GetPreferedFrameSettings(w, h, fps), -1);
}

// It holds the delivering thread inside the callback until `release` is set, which makes the
// moment of replacement repeatable. Both flags are atomic because two threads use them.
class BlockingHook : public DataHook {
public:
    int32_t OutputHookData(DataHookFrame &) override
    {
        inside.store(true);
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }
    void SetHookValues(uint64_t, uint32_t) override {}
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
};

// Once the setter has returned, the owner may destroy the old hook. That holds only if the setter
// waits for a callback that is still running.
TEST_F(RenderManagerTest, HookSetterReturnsOnlyOnceTheReplacedHookIsLeft)
{
    ViERenderer *renderer = OpenWindow(0, {5});
    BlockingHook hook;
    renderer->RegisterRenderDataHook(&hook);
    VideoFrame frame;
    VideoFrame spare;
    FillFrame(frame, 16, 16, 3);
    std::thread delivery([&] { renderer->DeliverFrame(5, frame, spare, 0, nullptr, nullptr); });
    // The setter may start only when the delivery is really inside the hook; otherwise there would
    // be nothing for it to wait for.
    while (!hook.inside.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<bool> replaced{false};
    std::thread setter([&] {
        renderer->DeregisterRenderDataHook();
        replaced.store(true);
    });
    // The 50 ms give the setter time to return too early, which the next check would catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(replaced.load());
    // The hook must be released before the joins: the setter waits for the delivery, and the
    // delivery waits for this flag.
    hook.release.store(true);
    setter.join();
    delivery.join();
    EXPECT_TRUE(replaced.load());
}

TEST_F(RenderManagerTest, DecimatorDropsBeforeTheCopy)
{
    vme_test::ManualTickClock clock;
    ViERenderer *renderer = OpenWindow(0, {4});
    FakeRenderStream *stream = MadeFor(Window(0))->Stream(4);
    WarmUp(*renderer, *stream, clock);
    // A target of 0 is accepted and does not mean "drop everything": the 60 frames that follow
    // must all arrive.
    EXPECT_EQ(renderer->SetTargetFrameRate(0), 0);
    VideoFrame frame;
    VideoFrame spare;
    // At 25 frames per second with the default target nothing is dropped.
    for (int i = 0; i < 60; ++i) {
        FillFrame(frame, 16, 16, static_cast<uint8_t>(i));
        renderer->DeliverFrame(4, frame, spare, 0, nullptr, nullptr);
        clock.AdvanceMs(40);
    }
    size_t before = 0;
    {
        std::lock_guard<std::mutex> guard(stream->mutex);
        before = stream->frames.size();
    }
    EXPECT_EQ(before, 60u);
    // Frames still come every 40 ms, which is 25 per second, so a target of 10 should drop about
    // 54 of 90. The limits below are wide, because the exact pattern is up to the decimator.
    ASSERT_EQ(renderer->SetTargetFrameRate(10), 0);
    int dropped = 0;
    for (int i = 0; i < 90; ++i) {
        // The spare frame is noted before each delivery. Every new frame has another seed, so a
        // copy made for a dropped frame would change these bytes.
        std::vector<uint8_t> spareBefore(spare.Buffer(), spare.Buffer() + spare.Length());
        FillFrame(frame, 16, 16, static_cast<uint8_t>(100 + i));
        renderer->DeliverFrame(4, frame, spare, 0, nullptr, nullptr);
        clock.AdvanceMs(40);
        std::lock_guard<std::mutex> guard(stream->mutex);
        // An unchanged stream size is the sign of a drop, which is why `before` is updated at the
        // end of every pass.
        if (stream->frames.size() == before) {
            ++dropped;
            // A dropped frame was never copied.
            EXPECT_EQ(std::vector<uint8_t>(spare.Buffer(), spare.Buffer() + spare.Length()), spareBefore);
        }
        before = stream->frames.size();
    }
    EXPECT_GT(dropped, 30);
    EXPECT_LT(dropped, 90);
}

TEST_F(RenderManagerTest, RendererOfADeletedProviderUnbindsItself)
{
    std::unique_ptr<ProcessThread> processThread(CreateProcessThread());
    // The capturer's id is the same 0x1001 that is bound as a render id below; this is how the
    // renderer finds the stream for its frames.
    auto *capturer = ViECapturer::CreateViECapture(0x1001, 1, nullptr, 0, *processThread, nullptr, 0, nullptr);
    ASSERT_NE(capturer, nullptr);
    ViERenderer *renderer = OpenWindow(0, {0x1001});
    vme_test::CaptureFrameSink sink;
    // The sink serves as the signal that the frame went through. The stream is checked right after
    // the sink has it, so the renderer has to be served before the sink.
    ASSERT_EQ(capturer->RegisterFrameCallback(1, renderer), 0);
    ASSERT_EQ(capturer->RegisterFrameCallback(2, &sink), 0);
    ASSERT_EQ(capturer->StartCapture(), 0);
    std::vector<uint8_t> picture(32 * 24 * 3 / 2);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<uint8_t>(i * 13);
    }
    ViEExternalFrameInfo info{};
    info.width = 32;
    info.height = 24;
    info.bufferLength = static_cast<uint32_t>(picture.size());
    ASSERT_EQ(capturer->ViECaptureIncomingFrame(picture.data(), info), 0);
    ASSERT_TRUE(sink.WaitFrames(1));
    FakeRenderStream *stream = MadeFor(Window(0))->Stream(0x1001);
    {
        std::lock_guard<std::mutex> guard(stream->mutex);
        ASSERT_EQ(stream->frames.size(), 1u);
        EXPECT_EQ(stream->frames[0].bytes, picture);
    }
    // The sink is taken out first, so the renderer is the only callback left when the capturer
    // goes away.
    ASSERT_EQ(capturer->DeregisterFrameCallback(&sink), 0);
    {
        // The scope ends before the capturer is deleted, because that deletion changes the very
        // maps the scope reads.
        ViERenderManagerReadScope scope(*manager_);
        EXPECT_EQ(scope.Renderer(0x1001), renderer);
        EXPECT_EQ(scope.FindModuleValue(Window(0)), renderer);
    }
    // Nobody calls RemoveRenderStream here. Deleting the provider alone must make the renderer
    // drop its id and its stream.
    delete capturer;
    ViERenderMap map;
    // The module itself stays: the window is still known and the call returns 0, but no id and no
    // stream are left.
    ASSERT_EQ(manager_->GetVieRenderMap(Window(0), map), 0);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(MadeFor(Window(0))->GetNumIncomingRenderStreams(), 0u);
    ViERenderManagerReadScope scope(*manager_);
    EXPECT_EQ(scope.Renderer(0x1001), nullptr);
}

}  // namespace
}  // namespace vme_engine
