// The engine's render and image-process interfaces over the real render
// manager, channels and capturers (a recording render module below them):
// render ids split between channels (below 256) and capture providers, the
// per-window stream limit and its codes by source kind, removal and
// deletion unbinding renderers from their sources, the frame-rate setter,
// and the filter switches' codes for a missing capture.
#include <gtest/gtest.h>

#include <vector>

#include "common/fake_video_render.h"
#include "engine_fixture.h"
#include "video_engine/core/vie_capturer.h"
#include "video_engine/core/vie_render_manager.h"
#include "video_engine/core/vie_renderer.h"

namespace {

void *Window(int index)
{
    static char windows[8];
    return &windows[index];
}

struct RenderFactory {
    RenderFactory() { vme_engine::SetVideoRenderFactory(&vme_test::FakeVideoRender::Create); }
    ~RenderFactory() { vme_engine::SetVideoRenderFactory(nullptr); }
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

TEST_F(RenderTest, StartAndStopByRenderId)
{
    ASSERT_EQ(base_->Init(), 0);
    ASSERT_NE(render_->CreateRenderer(Window(1), 0), nullptr);
    const int32_t decoder = Decoder();
    EXPECT_EQ(render_->StartRender(static_cast<uint32_t>(decoder), Window(1)), -1);
    EXPECT_EQ(base_->LastError(), 12200u);
    ASSERT_EQ(render_->AddRenderer(static_cast<uint32_t>(decoder), Window(1)), 0);
    EXPECT_EQ(render_->StartRender(static_cast<uint32_t>(decoder), Window(1)), 0);
    EXPECT_EQ(render_->StopRender(static_cast<uint32_t>(decoder), Window(1)), 0);
    EXPECT_EQ(render_->RemoveRenderer(static_cast<uint32_t>(decoder), Window(1)), 0);
    EXPECT_EQ(render_->DeleteRenderer(Window(1)), 0);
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
