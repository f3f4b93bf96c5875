// The engine's render and image-process interfaces over the real render
// manager, channels and capturers (a recording render module below them):
// render ids split between channels (below 256) and capture providers, the
// per-window stream limit and its codes by source kind, removal and
// deletion unbinding renderers from their sources, the frame-rate setter,
// the window operations (found by the window, taking off what they put
// on), the application's frame callback as the render data hook, pictures
// pushed for display, and the filter switches' codes for a missing capture.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "common/fake_video_render.h"
#include "engine_fixture.h"
#include "render_test_util.h"
#include "tick_clock_fixture.h"
#include "video_engine/core/vie_capturer.h"
#include "video_engine/core/vie_render_manager.h"
#include "video_engine/core/vie_renderer.h"

namespace {

void *Window(int index)
{
    static char windows[8];
    return &windows[index];
}

// The fake modules made for each window, to look at what they were handed.
std::map<void *, vme_test::FakeVideoRender *> &Modules()
{
    static std::map<void *, vme_test::FakeVideoRender *> modules;
    return modules;
}

vme_engine::VideoRender *MakeModule(int32_t id, void *window, int32_t flag)
{
    vme_engine::VideoRender *module = vme_test::FakeVideoRender::Create(id, window, flag);
    Modules()[window] = static_cast<vme_test::FakeVideoRender *>(module);
    return module;
}

vme_test::FakeVideoRender *ModuleOf(void *window)
{
    auto found = Modules().find(window);
    return found != Modules().end() ? found->second : nullptr;
}

struct RenderFactory {
    RenderFactory()
    {
        Modules().clear();
        vme_engine::SetVideoRenderFactory(&MakeModule);
    }
    ~RenderFactory() { vme_engine::SetVideoRenderFactory(nullptr); }
};

class RecordingHook : public vme_engine::DataHook {
public:
    int32_t OutputHookData(vme_engine::DataHookFrame &) override { return 0; }
    void SetHookValues(uint64_t, uint32_t) override {}
};

class Rdr : public vme_engine::RenderRdrCallback {
public:
    void RenderSizeChange(uint32_t, uint32_t) override {}
};

class FrameCallback : public vme_engine::RenderCallback {
public:
    struct Seen {
        uint32_t rawType;
        uint32_t width;
        uint32_t height;
        std::vector<uint8_t> bytes;
    };
    int32_t OutputRenderCallback(const vme_engine::RenderFrame &frame) override
    {
        frames.push_back({frame.rawType, frame.width, frame.height,
                          std::vector<uint8_t>(frame.data, frame.data + frame.length)});
        return 0;
    }
    std::vector<Seen> frames;
};

class RenderTest : public vme_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        render_ = vme_engine::ViERender::GetInterface(engine_);
        capture_ = vme_engine::ViECapture::GetInterface(engine_);
        image_ = vme_engine::ViEImageProcess::GetInterface(engine_);
        ASSERT_NE(render_, nullptr);
    }
    void TearDown() override
    {
        if (render_ != nullptr) {
            EXPECT_EQ(render_->Release(), 0);
            EXPECT_EQ(capture_->Release(), 0);
            EXPECT_EQ(image_->Release(), 0);
        }
        EngineTest::TearDown();
    }
    int32_t ExternalCapture(int32_t id)
    {
        void *external = nullptr;
        EXPECT_EQ(capture_->AllocateExternalCaptureDevice(id, external), 0);
        return id;
    }
    bool Bound(int32_t renderId, void *renderer)
    {
        auto *sink = static_cast<vme_engine::ViERenderer *>(renderer);
        if (renderId >= 256) {
            vme_engine::ViEInputManagerReadScope scope(*Shared().input_manager());
            vme_engine::ViEFrameProviderBase *provider = scope.FrameProvider(renderId);
            return provider != nullptr && provider->IsFrameCallbackRegistered(sink);
        }
        vme_engine::ViEChannel *channel = ChannelOf(renderId);
        return channel != nullptr && channel->IsFrameCallbackRegistered(sink);
    }

    RenderFactory factory_;
    vme_engine::ViERender *render_ = nullptr;
    vme_engine::ViECapture *capture_ = nullptr;
    vme_engine::ViEImageProcess *image_ = nullptr;
};

TEST_F(RenderTest, RenderIdsAndTheStreamLimit)
{
    EXPECT_EQ(render_->AddRenderer(0x1001, Window(0)), -1);
    EXPECT_EQ(base_->LastError(), 12000u);
    ASSERT_EQ(base_->Init(), 0);
    void *renderer = render_->CreateRenderer(Window(0), 0);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(render_->HasRenderModule(Window(0)), 1);
    EXPECT_EQ(render_->HasRenderModule(Window(1)), 0);
    // 255 is a channel id, 256 a provider id: neither exists.
    for (uint32_t id : {255u, 256u}) {
        Shared().SetLastError(0);
        EXPECT_EQ(render_->AddRenderer(id, Window(0)), -1) << id;
        EXPECT_EQ(base_->LastError(), 12200u) << id;
    }
    // Nine streams on one module; the tenth is refused with the code of its
    // source kind.
    const int32_t decoder = Decoder();
    ASSERT_EQ(render_->AddRenderer(static_cast<uint32_t>(decoder), Window(0)), 0);
    EXPECT_TRUE(Bound(decoder, renderer));
    for (int32_t id = 0x1001; id < 0x1001 + 8; ++id) {
        ASSERT_EQ(render_->AddRenderer(static_cast<uint32_t>(ExternalCapture(id)), Window(0)), 0) << id;
        EXPECT_TRUE(Bound(id, renderer)) << id;
    }
    ExternalCapture(0x1009);
    EXPECT_EQ(render_->AddRenderer(0x1009, Window(0)), -1);
    EXPECT_EQ(base_->LastError(), 12212u);
    EXPECT_FALSE(Bound(0x1009, renderer));
    const int32_t other = Decoder();
    EXPECT_EQ(render_->AddRenderer(static_cast<uint32_t>(other), Window(0)), -1);
    EXPECT_EQ(base_->LastError(), 12211u);

    // Removal unbinds the renderer from its source; after it a tenth source
    // fits again.
    ASSERT_EQ(render_->RemoveRenderer(0x1001, Window(0)), 0);
    EXPECT_FALSE(Bound(0x1001, renderer));
    EXPECT_EQ(render_->AddRenderer(0x1009, Window(0)), 0);
    // A source that exists but is not bound to the window: its removal has
    // no effect on the streams that are.
    EXPECT_EQ(render_->RemoveRenderer(static_cast<uint32_t>(other), Window(0)), 0);
    EXPECT_TRUE(Bound(decoder, renderer));
    EXPECT_TRUE(Bound(0x1009, renderer));
    EXPECT_EQ(render_->RemoveRenderer(0x1001, Window(1)), -1);
    EXPECT_EQ(base_->LastError(), 12200u);

    EXPECT_EQ(render_->SetRenderFrameRate(Window(0), 0), 0);
    EXPECT_EQ(render_->SetRenderFrameRate(Window(0), 10), 0);
    EXPECT_EQ(render_->SetRenderFrameRate(Window(3), 10), 0);

    // Deleting the window's renderer unbinds every render id it carried.
    ASSERT_EQ(render_->DeleteRenderer(Window(0)), 0);
    EXPECT_FALSE(Bound(decoder, renderer));
    for (int32_t id = 0x1002; id <= 0x1009; ++id) {
        vme_engine::ViEInputManagerReadScope scope(*Shared().input_manager());
        EXPECT_EQ(scope.FrameProvider(id)->NumberOfFrameCallbacks(), 0) << id;
    }
    EXPECT_EQ(render_->HasRenderModule(Window(0)), 0);
    EXPECT_EQ(render_->DeleteRenderer(Window(0)), -1);
    EXPECT_EQ(base_->LastError(), 12200u);
    for (int32_t id = 0x1001; id <= 0x1009; ++id) {
        EXPECT_EQ(capture_->ReleaseCaptureDevice(id), 0);
    }
}

// The window operations find the renderer by the window: the render id
// the caller gives (the API passes its own render object id) only names the
// stream in traces, while the renderer works on the stream it shows.
TEST_F(RenderTest, WindowOperationsFindTheRendererByItsWindow)
{
    ASSERT_EQ(base_->Init(), 0);
    constexpr uint32_t kApiRenderId = 0x3000;
    EXPECT_EQ(render_->StartRender(kApiRenderId, Window(1)), -1);
    EXPECT_EQ(base_->LastError(), 12200u);
    ASSERT_NE(render_->CreateRenderer(Window(1), 0), nullptr);
    vme_test::FakeVideoRender *module = ModuleOf(Window(1));
    ASSERT_NE(module, nullptr);
    const int32_t decoder = Decoder();
    ASSERT_EQ(render_->AddRenderer(static_cast<uint32_t>(decoder), Window(1)), 0);
    EXPECT_EQ(render_->StartRender(kApiRenderId, Window(1)), 0);
    EXPECT_EQ(module->started, std::vector<uint32_t>{static_cast<uint32_t>(decoder)});
    EXPECT_EQ(render_->StopRender(kApiRenderId, Window(1)), 0);

    // What was registered is what is taken off, though the removals do not
    // name it.
    RecordingHook hook;
    Rdr rdr;
    ASSERT_EQ(render_->RegisterRenderHook(static_cast<uint32_t>(decoder), Window(1), &hook), 0);
    ASSERT_EQ(render_->RegisterRenderRdrInfoCB(static_cast<uint32_t>(decoder), Window(1), &rdr), 0);
    EXPECT_EQ(render_->DeregisterRenderHook(static_cast<uint32_t>(decoder), Window(1)), 0);
    EXPECT_EQ(render_->DeRegisterRenderRdrInfoCB(kApiRenderId, Window(1)), 0);
    EXPECT_EQ(module->hooksRegistered, std::vector<vme_engine::DataHook *>{&hook});
    EXPECT_EQ(module->hooksDeregistered, std::vector<vme_engine::DataHook *>{&hook});
    using RdrPair = std::pair<uint32_t, vme_engine::RenderRdrCallback *>;
    EXPECT_EQ(module->rdrRegistered, std::vector<RdrPair>{RdrPair(static_cast<uint32_t>(decoder), &rdr)});
    EXPECT_EQ(module->rdrDeregistered, std::vector<RdrPair>{RdrPair(static_cast<uint32_t>(decoder), &rdr)});
    // Once taken off, a second removal has nothing to name.
    EXPECT_EQ(render_->DeregisterRenderHook(static_cast<uint32_t>(decoder), Window(1)), 0);
    EXPECT_EQ(render_->DeRegisterRenderRdrInfoCB(kApiRenderId, Window(1)), 0);
    EXPECT_EQ(module->hooksDeregistered.back(), nullptr);
    EXPECT_EQ(module->rdrDeregistered.back().second, nullptr);

    // A window without a renderer: 12200 for each of them.
    Shared().SetLastError(0);
    EXPECT_EQ(render_->RegisterRenderRdrInfoCB(1, Window(2), &rdr), -1);
    EXPECT_EQ(base_->LastError(), 12200u);
    Shared().SetLastError(0);
    EXPECT_EQ(render_->DeRegisterRenderRdrInfoCB(1, Window(2)), -1);
    EXPECT_EQ(base_->LastError(), 12200u);
    EXPECT_EQ(render_->DeregisterRenderHook(1, Window(2)), -1);

    EXPECT_EQ(render_->RemoveRenderer(static_cast<uint32_t>(decoder), Window(1)), 0);
    EXPECT_EQ(render_->DeleteRenderer(Window(1)), 0);
}

// The application's frame callback registered as the render data hook is
// handed every frame the renderer shows (I420, the renderer's own copy),
// the stream still gets it; a null callback takes it off.
TEST_F(RenderTest, RenderDataCallbackSeesEveryShownFrame)
{
    ASSERT_EQ(base_->Init(), 0);
    auto *renderer = static_cast<vme_engine::ViERenderer *>(render_->CreateRenderer(Window(4), 0));
    ASSERT_NE(renderer, nullptr);
    const int32_t decoder = Decoder();
    ASSERT_EQ(render_->AddRenderer(static_cast<uint32_t>(decoder), Window(4)), 0);
    vme_test::FakeRenderStream *stream = ModuleOf(Window(4))->Stream(static_cast<uint32_t>(decoder));
    ASSERT_NE(stream, nullptr);
    FrameCallback callback;
    EXPECT_EQ(render_->RegisterRenderDataHook(1, Window(5), &callback), -1);
    EXPECT_EQ(base_->LastError(), 12200u);
    ASSERT_EQ(render_->RegisterRenderDataHook(0x3000, Window(4), &callback), 0);

    vme_engine::VideoFrame frame;
    vme_engine::VideoFrame spare;
    vme_test::MakeFrame(frame, 32, 16, 5);
    const std::vector<uint8_t> picture(frame.Buffer(), frame.Buffer() + frame.Length());
    // The decimator lets the first frame and every one after its warm-up
    // through (frames 40 ms apart on the test clock, which the engine's
    // threads see only while frames are delivered).
    auto deliver = [&](int count, int64_t startUs) {
        vme_test::ManualTickClock clock(startUs);
        for (int i = 0; i < count; ++i) {
            renderer->DeliverFrame(decoder, frame, spare, 0, nullptr, nullptr);
            clock.AdvanceMs(40);
        }
    };
    deliver(6, 1000000000);
    size_t shown = 0;
    {
        std::lock_guard<std::mutex> guard(stream->mutex);
        shown = stream->frames.size();
        ASSERT_GE(shown, 2u);
        for (const vme_test::RenderedFrame &f : stream->frames) {
            EXPECT_EQ(f.bytes, picture);
        }
    }
    ASSERT_EQ(callback.frames.size(), shown);
    for (const FrameCallback::Seen &seen : callback.frames) {
        EXPECT_EQ(seen.rawType, vme_engine::kViERawI420);
        EXPECT_EQ(seen.width, 32u);
        EXPECT_EQ(seen.height, 16u);
        EXPECT_EQ(seen.bytes, picture);
    }

    ASSERT_EQ(render_->RegisterRenderDataHook(0x3000, Window(4), nullptr), 0);
    deliver(3, 1000000000 + 240000);
    EXPECT_EQ(callback.frames.size(), shown);
    {
        std::lock_guard<std::mutex> guard(stream->mutex);
        EXPECT_GT(stream->frames.size(), shown);
    }
    EXPECT_EQ(render_->RemoveRenderer(static_cast<uint32_t>(decoder), Window(4)), 0);
    EXPECT_EQ(render_->DeleteRenderer(Window(4)), 0);
}

// Pictures pushed for display reach the window's module with the stream the
// renderer shows and the caller's own bytes; a window without a renderer
// answers -1 without a last error, a refusing module 12405.
TEST_F(RenderTest, PushedImagesReachTheWindowsModule)
{
    ASSERT_EQ(base_->Init(), 0);
    vme_engine::ViEFile *file = vme_engine::ViEFile::GetInterface(engine_);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(render_->CreateRenderer(Window(6), 0), nullptr);
    vme_test::FakeVideoRender *module = ModuleOf(Window(6));
    const int32_t decoder = Decoder();
    ASSERT_EQ(render_->AddRenderer(static_cast<uint32_t>(decoder), Window(6)), 0);
    const std::vector<uint8_t> argb(16 * 8 * 4, 1);
    const std::vector<uint8_t> i420(16 * 8 * 3 / 2, 2);
    EXPECT_EQ(file->DisplayImage(Window(6), argb.data(), 16, 8), 0);
    EXPECT_EQ(file->DisplayYuvImage(Window(6), i420.data(), 16, 8), 0);
    ASSERT_EQ(module->displayed.size(), 2u);
    const auto &first = module->displayed[0];
    const auto &second = module->displayed[1];
    EXPECT_TRUE(first.argb);
    EXPECT_FALSE(second.argb);
    EXPECT_EQ(first.streamId, static_cast<uint32_t>(decoder));
    EXPECT_EQ(second.streamId, static_cast<uint32_t>(decoder));
    EXPECT_EQ(first.picture, argb.data());
    EXPECT_EQ(second.picture, i420.data());
    EXPECT_EQ(first.width, 16u);
    EXPECT_EQ(second.height, 8u);

    Shared().SetLastError(0);
    EXPECT_EQ(file->DisplayYuvImage(Window(7), i420.data(), 16, 8), -1);
    EXPECT_EQ(base_->LastError(), 0u);
    EXPECT_EQ(Lines("the relation between  window="), 1u);
    module->displayResult = -1;
    for (bool yuv : {false, true}) {
        Shared().SetLastError(0);
        EXPECT_EQ(yuv ? file->DisplayYuvImage(Window(6), i420.data(), 16, 8)
                      : file->DisplayImage(Window(6), argb.data(), 16, 8),
                  -1);
        EXPECT_EQ(base_->LastError(), 12405u);
    }
    EXPECT_EQ(file->Release(), 0);
    EXPECT_EQ(render_->RemoveRenderer(static_cast<uint32_t>(decoder), Window(6)), 0);
    EXPECT_EQ(render_->DeleteRenderer(Window(6)), 0);
}

TEST_F(RenderTest, ImageFiltersOfAMissingCapture)
{
    ASSERT_EQ(base_->Init(), 0);
    EXPECT_EQ(image_->EnableDeflickering(0x1001, 1), -1);
    EXPECT_EQ(base_->LastError(), 12800u);
    EXPECT_EQ(image_->EnableDenoising(0x1001, 1), -1);
    EXPECT_EQ(base_->LastError(), 12801u);
    EXPECT_EQ(Lines(" Capture device 4097 doesn't exist"), 2u);
}

}  // namespace
