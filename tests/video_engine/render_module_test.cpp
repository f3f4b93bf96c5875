// The render module and the platform renderer: per-stream outcomes for
// known and unknown ids, start and stop, the channel chosen by render type
// and device, the display mode kept for the next channel, a second stream
// replacing the only channel (the first is detached and drops its frames),
// a window change keeping the old renderer for its stream, and the render
// type reaching the capture flow's setting.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render_picture.h"
#include "render_test_util.h"
#include "trace_capture.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/platform_version.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/render/metal_channel.h"
#include "video_engine/render/opengles_channel.h"
#include "video_engine/render/render_main_queue.h"
#include "video_engine/render/render_surface.h"
#include "video_engine/render/video_render_impl.h"

// LeakSanitizer's runtime looks this function up by name. C linkage, default visibility and the
// used attribute keep the symbol unmangled and present even though nothing here calls it.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    // Each leak: entry hides any leak whose allocation stack has a matching function, file or
    // module name. That includes memory our own code allocates inside a callback from one of these
    // libraries, so keep the patterns narrow.
    return "leak:libgallium\nleak:libEGL_mesa\nleak:libLLVM\nleak:swrast_dri\nleak:libglapi\nleak:libdrm\n";
}

using namespace vme_engine;

namespace {

// Installed as the render device probe to act as a machine without a device. Passing a null probe
// instead restores the normal answer.
bool NoDevice()
{
    return false;
}

class RenderModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sysInfo_.reset(SysInfoGetWrapper::Create());
        sysInfo_->SetAppState(kAppActive);
    }
    // The order matters: the module goes first so it queues no more work, the drain then runs what
    // it left on the main queue, and only after that are the surfaces forgotten.
    void TearDown() override
    {
        module_.reset();
        EXPECT_TRUE(RenderMainQueue::Instance().Drain());
        // Surfaces are looked up by view address. A later fixture may be allocated at the same
        // address and would otherwise find this test's surface with its old size and present
        // count.
        RenderSurface::ForgetView(&views_[0]);
        RenderSurface::ForgetView(&views_[1]);
        // The probe, the platform version and the tuning value outlive the fixture, so each is put
        // back here for the next test.
        SetRenderDeviceProbeForTest(nullptr);
        SetPlatformMajorVersion(kDefaultPlatformVersion);
        MetalDevice::Instance().SetTuningValue(40);
    }
    // Builds a module with id 9 on the first view. The reference is valid until module_ is reset
    // or Make runs again.
    ModuleVideoRenderImpl &Make(uint32_t type)
    {
        // The new module is created before reset destroys the previous one, so a test that must
        // not have two alive at once resets module_ itself first.
        module_.reset(static_cast<ModuleVideoRenderImpl *>(CreateVideoRender(9, &views_[0], static_cast<int32_t>(type))));
        EXPECT_NE(module_, nullptr);
        return *module_;
    }
    // Flushes first so that queued lines have arrived, then counts only the queued copy, because
    // an error line is also delivered directly and would count twice. The total runs from the
    // start of the test, so repeated checks see it grow.
    size_t Count(const std::string &text)
    {
        EXPECT_TRUE(trace_.Flush());
        size_t count = 0;
        for (const auto &line : trace_.Matching(text)) {
            count += line.queued == 1 ? 1 : 0;
        }
        return count;
    }
    // Delivers a frame and waits for the main queue; whether the view's
    // surface presented something new.
    bool Presents(VideoRenderCallback *stream, uint32_t id, void *view)
    {
        std::shared_ptr<RenderSurface> surface = RenderSurface::ForView(view);
        const uint64_t before = surface->PresentCount();
        // One delivery need not lead to a present, so up to three are tried, and the first that
        // raises the count ends the loop.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // The frame is rebuilt on every attempt because RenderFrame may hand the caller's
            // frame back with other contents, even empty.
            VideoFrame frame;
            vme_test::MakeFrame(frame, 32, 32, 3);
            stream->RenderFrame(id, frame);
            EXPECT_TRUE(RenderMainQueue::Instance().Drain());
            if (surface->PresentCount() > before) {
                return true;
            }
        }
        return false;
    }

    vme_test::TraceCapture trace_{4};
    std::unique_ptr<SysInfoGetWrapper> sysInfo_;
    // Only the addresses are used, as two distinct window handles; the int values don't matter.
    int views_[2] = {0, 0};
    // Declared last so that it is destroyed first, while the trace capture and the system
    // information object still exist.
    std::unique_ptr<ModuleVideoRenderImpl> module_;
};

TEST_F(RenderModuleTest, StreamTableOutcomes)
{
    ModuleVideoRenderImpl &module = Make(kRenderTypeMetal);
    EXPECT_EQ(module.TimeUntilNextProcess(), 50);
    EXPECT_EQ(module.Process(), 0);
    EXPECT_EQ(module.ReservedOperation(), -1);
    EXPECT_EQ(module.GetWindow(), &views_[0]);
    EXPECT_EQ(module.Id(), 9);
    EXPECT_EQ(module.ResetRender(), 0);
    EXPECT_EQ(module.SetRenderScaleRate(1, 1, 1, 1), -1);
    EXPECT_EQ(Count("not Android platform"), 1U);

    ASSERT_NE(module.AddIncomingRenderStream(1, 0, 0, 0, 1, 1), nullptr);
    // A duplicate id returns null and leaves the existing stream in place, so the count below
    // stays at 1.
    EXPECT_EQ(module.AddIncomingRenderStream(1, 0, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(Count("stream already exists"), 1U);
    EXPECT_EQ(module.GetNumIncomingRenderStreams(), 1U);
    ASSERT_NE(module.AddIncomingRenderStream(2, 0, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(module.GetNumIncomingRenderStreams(), 2U);
    EXPECT_EQ(module.HasIncomingRenderStream(2), 1);
    EXPECT_EQ(module.DeleteIncomingRenderStream(2), 0);
    EXPECT_EQ(module.DeleteIncomingRenderStream(2), -1);
    EXPECT_EQ(module.GetNumIncomingRenderStreams(), 1U);
    EXPECT_EQ(module.HasIncomingRenderStream(2), 0);

    // Unknown stream: each operation's fixed answer.
    VideoFrame image;
    vme_test::MakeFrame(image, 16, 16, 1);
    struct Row {
        const char *name;
        int32_t result;
        int32_t expected;
    };
    uint32_t timeStamp = 0;
    // The calls run in order while this table is being built, before the loop compares anything. A
    // wrong answer therefore doesn't stop the later calls, and each failure is reported by name.
    const Row rows[] = {
        {"IncomingFrameRate", static_cast<int32_t>(module.IncomingFrameRate(77)), 0},
        {"IncomingRenderTime", static_cast<int32_t>(module.IncomingRenderTime(77)), 0},
        {"AddExternalRenderCallback", module.AddExternalRenderCallback(77, nullptr), -1},
        {"GetLastRenderedFrame", module.GetLastRenderedFrame(77, image), 0},
        {"SetStartImage", module.SetStartImage(77, image), -1},
        {"SetTimeoutImage", module.SetTimeoutImage(77, image, 10), -1},
        {"DisplayImage", module.DisplayImage(77, nullptr, 2, 3), -1},
        {"DisplayYuvImage", module.DisplayYuvImage(77, nullptr, 2, 3), -1},
        {"RegisterRenderRdrCB", module.RegisterRenderRdrCB(77, nullptr), -1},
        {"DeRegisterRenderRdrCB", module.DeRegisterRenderRdrCB(77, nullptr), -1},
        {"MirrorRenderStream", module.MirrorRenderStream(77, true, true, false), 0},
        {"SetRotation", module.SetRotation(77, 90), 0},
        {"GetCurFrameTS", module.GetCurFrameTS(77, &timeStamp), 0},
        {"SetDisplayMode", module.SetDisplayMode(77, 1), 0},
        {"SetDevOrientation", module.SetDevOrientation(77, 1), 0},
        {"GetRenderData", module.GetRenderData(77, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0},
        {"GetRenderData known", module.GetRenderData(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1},
        {"StartRender", module.StartRender(77), -1},
        {"StopRender", module.StopRender(77), -1},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.result, row.expected) << row.name;
    }
    VideoRenderChrStatics figures;
    // A marker value: for an unknown id the caller's structure must come back untouched, not
    // zeroed.
    figures.frames = 1234;
    module.GetRenderChrStatics(77, &figures);
    EXPECT_EQ(figures.frames, 1234U);

    // Stop before start fails with its trace; start, stop, stop again.
    EXPECT_EQ(module.StopRender(1), -1);
    EXPECT_EQ(Count("Could not Stop stream 1"), 1U);
    EXPECT_EQ(module.StartRender(1), 0);
    EXPECT_EQ(module.StopRender(1), 0);
    EXPECT_EQ(module.StopRender(1), -1);
    // The count is cumulative: one trace from the stop before start, one from the second stop
    // after it.
    EXPECT_EQ(Count("Could not Stop stream 1"), 2U);
    // Destroying null has no result to check; the line passes if it returns.
    DestroyVideoRender(nullptr);
}

TEST_F(RenderModuleTest, ChannelByRenderTypeAndDevice)
{
    struct Case {
        uint32_t type;
        bool device;
        int32_t release;
        bool metal;
    };
    const Case cases[] = {
        {kRenderTypeMetal, true, 11, true},
        {kRenderTypeOpenGles, true, 11, false},
        {kRenderTypeMetal, false, 11, false},
        {kRenderTypeMetal, true, 7, false},
        {0, true, 11, true},  // any type but 41 prefers the Metal-named channel
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " device " << c.device << " release " << c.release);
        SetRenderDeviceProbeForTest(c.device ? nullptr : &NoDevice);
        SetPlatformMajorVersion(c.release);
        // Taken before the module is made, since traces add up over the cases: the third case
        // moves the count from 0 to 1 and the fourth from 1 to 2.
        const size_t fallbacks = Count("Transfer to OpenGL");
        ModuleVideoRenderImpl &module = Make(c.type);
        EXPECT_EQ(MetalDevice::Instance().GetTuningValue(), c.type);
        EXPECT_EQ(MetalDevice::Instance().CaptureUsesGpuFlow(), c.type != kRenderTypeOpenGles);
        ASSERT_NE(module.AddIncomingRenderStream(1, 0, 0, 0, 1, 1), nullptr);
        VideoRenderChannel *channel = module.PlatformRenderer()->Channel();
        EXPECT_EQ(dynamic_cast<MetalRenderChannel *>(channel) != nullptr, c.metal);
        // Together with the line above, this requires exactly one of the two channel classes.
        EXPECT_EQ(dynamic_cast<render_channel *>(channel) != nullptr, !c.metal);
        // A fallback means the type asked for Metal but got the other channel. Asking for OpenGL
        // ES outright is no fallback and must leave no trace.
        const bool fellBack = c.type != kRenderTypeOpenGles && !c.metal;
        EXPECT_EQ(Count("Transfer to OpenGL"), fallbacks + (fellBack ? 1 : 0));
        module_.reset();  // the platform renderer goes with the module for every type
    }
}

TEST_F(RenderModuleTest, PlatformRendererKeepsTheDisplayModeForTheNextChannel)
{
    // Used directly, without a module, so the renderer's own rules show: it holds one channel and
    // keeps settings made before that channel exists.
    VideoRenderIPhoneImpl renderer(3, kRenderTypeMetal, &views_[0], 0);
    EXPECT_EQ(renderer.Init(), 0);
    EXPECT_EQ(renderer.StartRender(), 0);  // no channel: nothing to do
    EXPECT_EQ(renderer.StopRender(), 0);
    EXPECT_EQ(renderer.SetDisplayMode(1), 0);
    EXPECT_EQ(renderer.SetNeedRemainFrame(1), 0);
    EXPECT_EQ(Count("No renderer"), 2U);
    auto *first = dynamic_cast<MetalRenderChannel *>(renderer.AddIncomingRenderStream(4, 0, 0, 0, 1, 1));
    ASSERT_NE(first, nullptr);
    // Mode 1 was set while there was no channel, so it must have been stored and applied when this
    // one was created.
    EXPECT_EQ(first->DisplayModeValue(), 1);
    EXPECT_EQ(renderer.SetDisplayMode(3), 0);
    EXPECT_EQ(first->DisplayModeValue(), 3);
    // The -1 doesn't mean the change was refused: the next line shows the new window in place.
    EXPECT_EQ(renderer.ChangeWindow(&views_[1]), -1);
    EXPECT_EQ(renderer.Window(), &views_[1]);
    // This replaces the channel behind first, so first isn't used from here on. Mode 3, set on the
    // old channel, carries over to the new one.
    auto *second = dynamic_cast<MetalRenderChannel *>(renderer.AddIncomingRenderStream(5, 0, 0, 0, 1, 1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->DisplayModeValue(), 3);
    // Id 99 was never added, yet the call succeeds and removes the channel of stream 5.
    EXPECT_EQ(renderer.DeleteIncomingRenderStream(99), 0);  // whatever the id
    EXPECT_EQ(renderer.Channel(), nullptr);
    EXPECT_EQ(renderer.SetLayer(), -1);
    EXPECT_EQ(renderer.GetRenderType(), kRenderTypeMetal);
}

// A second stream takes the window's only channel: the first stream is
// detached (its frames are dropped with a trace) and deleting it leaves the
// second stream's channel drawing.
TEST_F(RenderModuleTest, SecondStreamDetachesTheFirst)
{
    ASSERT_NE(MetalDevice::Instance().GetDevice(), nullptr);
    RenderSurface::ForView(&views_[0])->SetViewSize(32, 32);
    ModuleVideoRenderImpl &module = Make(kRenderTypeMetal);
    VideoRenderCallback *first = module.AddIncomingRenderStream(1, 0, 0, 0, 1, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(module.StartRender(1), 0);
    // Shows that the first stream really drew before it lost the channel, so the drop below comes
    // from the second stream's arrival.
    EXPECT_TRUE(Presents(first, 1, &views_[0]));
    VideoRenderCallback *second = module.AddIncomingRenderStream(2, 0, 0, 0, 1, 1);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(module.StartRender(2), 0);
    EXPECT_TRUE(module.Stream(1)->Detached());
    EXPECT_EQ(module.Stream(1)->RenderCallback(), nullptr);
    VideoFrame frame;
    vme_test::MakeFrame(frame, 32, 32, 4);
    // Called directly rather than through Presents because the return value matters here: a
    // detached stream reports -1 to its sender.
    EXPECT_EQ(first->RenderFrame(1, frame), -1);
    EXPECT_EQ(Count("has no channel, frame dropped"), 1U);
    EXPECT_EQ(module.DeleteIncomingRenderStream(1), 0);
    // The platform renderer drops its channel for any id, so the module must not pass on the
    // delete of a detached stream, or stream 2 would lose its channel.
    EXPECT_NE(module.PlatformRenderer()->Channel(), nullptr);
    EXPECT_TRUE(Presents(second, 2, &views_[0]));
}

// After a window change the stream keeps drawing into the old view through
// the old platform renderer, which goes when the stream is deleted; a new
// stream draws into the new view.
TEST_F(RenderModuleTest, WindowChangeKeepsTheOldRendererForItsStream)
{
    ASSERT_NE(MetalDevice::Instance().GetDevice(), nullptr);
    RenderSurface::ForView(&views_[0])->SetViewSize(32, 32);
    RenderSurface::ForView(&views_[1])->SetViewSize(32, 32);
    ModuleVideoRenderImpl &module = Make(kRenderTypeOpenGles);
    VideoRenderCallback *old = module.AddIncomingRenderStream(1, 0, 0, 0, 1, 1);
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(module.StartRender(1), 0);
    // Kept for comparing addresses only. The old renderer stays alive for stream 1, so the new one
    // can't reuse its address and the inequality below is reliable.
    VideoRenderIPhoneImpl *oldRenderer = module.PlatformRenderer();
    EXPECT_EQ(module.ChangeWindow(&views_[1]), -1);
    EXPECT_NE(module.PlatformRenderer(), oldRenderer);
    EXPECT_EQ(module.GetWindow(), &views_[0]);  // the module's window stays
    EXPECT_TRUE(Presents(old, 1, &views_[0]));
    VideoRenderCallback *fresh = module.AddIncomingRenderStream(2, 0, 0, 0, 1, 1);
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(module.StartRender(2), 0);
    // Unlike two streams on one window, these have separate platform renderers, so adding stream 2
    // takes nothing from stream 1.
    EXPECT_FALSE(module.Stream(1)->Detached());  // another renderer's channel
    EXPECT_TRUE(Presents(fresh, 2, &views_[1]));
    // Repeated after the new stream has drawn, to show that both views stay live side by side.
    EXPECT_TRUE(Presents(old, 1, &views_[0]));
    EXPECT_EQ(module.StopRender(1), 0);
    EXPECT_EQ(module.DeleteIncomingRenderStream(1), 0);
    // Deleting stream 1 releases the old renderer, and the new stream's drawing must not depend on
    // it.
    EXPECT_TRUE(Presents(fresh, 2, &views_[1]));
}

}  // namespace
