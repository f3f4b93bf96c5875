// The render path drawn on the headless GPU device (Mesa's llvmpipe) and
// read back from the view's surface: frames added to the render module
// reach the Metal-named channel (render type 40) or the OpenGL ES channel
// (41) and show, placed per display mode, turned and mirrored, in the
// colours of a CPU BT.601 reference. Without an EGL context these tests
// fail: the GPU path is what they test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render_picture.h"
#include "render_test_util.h"
#include "tick_clock_fixture.h"
#include "trace_capture.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/core/vie_render_manager.h"
#include "video_engine/core/vie_renderer.h"
#include "video_engine/render/metal_channel.h"
#include "video_engine/render/opengles_channel.h"
#include "video_engine/render/render_main_queue.h"
#include "video_engine/render/render_surface.h"
#include "video_engine/render/video_render_impl.h"

// Mesa keeps driver state (the compiler's caches, llvmpipe's threads and
// the loader's tables) for the life of the process; those allocations are
// not counted as leaks. Everything allocated by the engine stays checked.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:libgallium\nleak:libEGL_mesa\nleak:libLLVM\nleak:swrast_dri\nleak:libglapi\nleak:libdrm\n";
}

using namespace vme_engine;
using vme_test::BlockPicture;
using vme_test::ExpectShows;
using vme_test::Placement;

namespace {

constexpr uint32_t kStream = 5;

class RenderDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(MetalDevice::Instance().GetDevice(), nullptr) << "no headless EGL context";
        sysInfo_.reset(SysInfoGetWrapper::Create());
        sysInfo_->SetAppState(kAppActive);
        surface_ = RenderSurface::ForView(View());
    }
    void TearDown() override
    {
        Close();
        sysInfo_->SetAppState(kAppActive);
        surface_.reset();
        RenderSurface::ForgetView(View());
    }
    void *View() { return &viewTag_; }

    // A module for the view with one started stream.
    VideoRenderCallback *Open(uint32_t type, int32_t displayMode)
    {
        module_ = static_cast<ModuleVideoRenderImpl *>(CreateVideoRender(1, View(), static_cast<int32_t>(type)));
        EXPECT_NE(module_, nullptr);
        if (module_ == nullptr) {
            return nullptr;
        }
        VideoRenderCallback *stream = module_->AddIncomingRenderStream(kStream, 0, 0, 0, 1, 1);
        EXPECT_NE(stream, nullptr);
        EXPECT_EQ(module_->StartRender(kStream), 0);
        EXPECT_EQ(module_->SetDisplayMode(kStream, displayMode), 0);
        return stream;
    }
    void Close()
    {
        DestroyVideoRender(module_);
        module_ = nullptr;
        EXPECT_TRUE(RenderMainQueue::Instance().Drain());
    }
    // Delivers the picture until it shows (the first frame goes before the
    // layer is prepared on the main queue); the number of deliveries.
    int Show(VideoRenderCallback *stream, const std::vector<uint8_t> &picture, uint32_t w, uint32_t h,
             uint16_t rotation = 0, uint8_t mirror = 0)
    {
        const uint64_t before = surface_->PresentCount();
        for (int attempt = 1; attempt <= 3; ++attempt) {
            VideoFrame frame;
            vme_test::FillFrame(frame, picture, w, h);
            frame.orientation = rotation;
            frame.sideValue2 = mirror;
            EXPECT_EQ(stream->RenderFrame(kStream, frame), 0);
            EXPECT_TRUE(RenderMainQueue::Instance().Drain());
            if (surface_->PresentCount() > before) {
                return attempt;
            }
        }
        std::string lines;
        for (const auto &line : trace_.Lines()) {
            lines += line.text;
        }
        ADD_FAILURE() << "nothing was presented; trace:\n" << lines;
        return 0;
    }
    std::vector<uint8_t> Read(uint32_t &w, uint32_t &h)
    {
        std::vector<uint8_t> rgba;
        EXPECT_EQ(surface_->ReadPixels(rgba, w, h), 0);
        return rgba;
    }
    MetalRender *MetalRenderer()
    {
        auto *channel = dynamic_cast<MetalRenderChannel *>(module_->PlatformRenderer()->Channel());
        return channel == nullptr ? nullptr : channel->Renderer();
    }

    vme_test::TraceCapture trace_{4};
    int viewTag_ = 0;
    std::unique_ptr<SysInfoGetWrapper> sysInfo_;
    std::shared_ptr<RenderSurface> surface_;
    ModuleVideoRenderImpl *module_ = nullptr;
};

// Stretch, fit and crop of a landscape picture on a portrait surface by the
// Metal-named channel: the layout's viewport and texture coordinates and
// the drawn blocks.
TEST_F(RenderDrawTest, MetalChannelPlacesThePictureByDisplayMode)
{
    surface_->SetViewSize(720, 1280);
    const std::vector<uint8_t> picture = BlockPicture(1280, 720);
    struct Case {
        int32_t mode;
        Placement expected;
    };
    const double cut = 0.5 - 0.5 * (720.0 / 1280) / (1280.0 / 720);
    const Case cases[] = {
        {3, {0, 0, 720, 1280}},
        {1, {0, 437.5, 720, 405}},
        {2, {0, 0, 720, 1280, cut, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        VideoRenderCallback *stream = Open(kRenderTypeMetal, c.mode);
        ASSERT_NE(stream, nullptr);
        ASSERT_GT(Show(stream, picture, 1280, 720), 0);
        MetalRender *renderer = MetalRenderer();
        ASSERT_NE(renderer, nullptr);
        EXPECT_STREQ(renderer->Name(), "MetalI420Render");
        double viewport[4];
        renderer->GetViewport(viewport);
        // The fit works on float ratios.
        EXPECT_NEAR(viewport[0], c.expected.x, 1e-3);
        EXPECT_NEAR(viewport[1], c.expected.y, 1e-3);
        EXPECT_NEAR(viewport[2], c.expected.width, 1e-3);
        EXPECT_NEAR(viewport[3], c.expected.height, 1e-3);
        float coordinates[8];
        renderer->GetTextureCoordinates(coordinates);
        EXPECT_NEAR(coordinates[0], c.expected.cutU, 1e-6);
        EXPECT_NEAR(coordinates[2], 1 - c.expected.cutU, 1e-6);
        uint32_t w = 0;
        uint32_t h = 0;
        const std::vector<uint8_t> rgba = Read(w, h);
        ASSERT_EQ(w, 720U);
        ASSERT_EQ(h, 1280U);
        EXPECT_GT(ExpectShows(rgba, w, picture, 1280, 720, c.expected), 20);
        if (c.mode == 1) {
            EXPECT_TRUE(vme_test::IsBlack(rgba, w, 0, 0, w, 436));
            EXPECT_TRUE(vme_test::IsBlack(rgba, w, 0, 844, w, h));
        }
        Close();
    }
}

// The stream turns and mirrors on the CPU before the channel draws: the
// surface shows libyuv's result of the same passes.
TEST_F(RenderDrawTest, MetalChannelShowsTheStreamsTurnAndMirror)
{
    surface_->SetViewSize(160, 320);
    const std::vector<uint8_t> picture = BlockPicture(320, 160);
    VideoRenderCallback *stream = Open(kRenderTypeMetal, 3);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(module_->SetRotation(kStream, 90), 0);
    ASSERT_EQ(module_->MirrorRenderStream(kStream, true, false, true), 0);
    ASSERT_GT(Show(stream, picture, 320, 160), 0);
    uint32_t w = 320;
    uint32_t h = 160;
    const std::vector<uint8_t> expected = vme_test::YuvOracle(picture, w, h, false, true, 90);
    ASSERT_EQ(w, 160U);
    uint32_t sw = 0;
    uint32_t sh = 0;
    const std::vector<uint8_t> rgba = Read(sw, sh);
    EXPECT_GT(ExpectShows(rgba, sw, expected, w, h, {0, 0, 160, 320}), 20);
}

// NV12 pixel buffers draw from their own textures through the full-range
// matrix; the picture equals the full-range CPU reference.
TEST_F(RenderDrawTest, MetalChannelDrawsNV12PixelBuffers)
{
    surface_->SetViewSize(256, 128);
    const std::vector<uint8_t> picture = BlockPicture(256, 128);
    VideoRenderCallback *stream = Open(kRenderTypeMetal, 3);
    ASSERT_NE(stream, nullptr);
    PixelBufferFrame frame;
    ASSERT_EQ(frame.ConvertNormalBuffer2PixelBufferFrame(picture.data(), picture.size(), kPixelBufferI420, 256, 128,
                                                          kPixelBufferNV12),
              0);
    ASSERT_NE(frame.textures, nullptr);
    ViEPixelBufferFrame pixels{&frame};
    const uint64_t before = surface_->PresentCount();
    for (int attempt = 0; attempt < 3 && surface_->PresentCount() == before; ++attempt) {
        ASSERT_EQ(stream->RenderPixelBufferFrame(kStream, &pixels), 0);
        ASSERT_TRUE(RenderMainQueue::Instance().Drain());
    }
    ASSERT_GT(surface_->PresentCount(), before);
    ASSERT_NE(MetalRenderer(), nullptr);
    EXPECT_STREQ(MetalRenderer()->Name(), "MetalNV12Render");
    uint32_t w = 0;
    uint32_t h = 0;
    const std::vector<uint8_t> rgba = Read(w, h);
    EXPECT_GT(ExpectShows(rgba, w, picture, 256, 128, {0, 0, 256, 128}, true), 20);

    // A raw frame after it brings the I420 renderer back.
    ASSERT_GT(Show(stream, picture, 256, 128), 0);
    EXPECT_STREQ(MetalRenderer()->Name(), "MetalI420Render");
}

// An inactive application draws nothing; with need-remain-frame 1 the last
// picture stays when the stream goes, with 0 the layer is left black.
TEST_F(RenderDrawTest, MetalChannelInactiveAndRemainFrame)
{
    surface_->SetViewSize(128, 128);
    const std::vector<uint8_t> picture = BlockPicture(128, 128);
    for (int32_t remain : {1, 0}) {
        SCOPED_TRACE(remain);
        VideoRenderCallback *stream = Open(kRenderTypeMetal, 3);
        ASSERT_NE(stream, nullptr);
        ASSERT_GT(Show(stream, picture, 128, 128), 0);
        sysInfo_->SetAppState(kAppBackground);
        const uint64_t shown = surface_->PresentCount();
        VideoFrame frame;
        vme_test::FillFrame(frame, picture, 128, 128);
        EXPECT_EQ(stream->RenderFrame(kStream, frame), 0);
        EXPECT_EQ(surface_->PresentCount(), shown);
        sysInfo_->SetAppState(kAppActive);
        ASSERT_EQ(module_->SetNeedRemainFrame(kStream, remain), 0);
        ASSERT_EQ(module_->DeleteIncomingRenderStream(kStream), 0);
        uint32_t w = 0;
        uint32_t h = 0;
        const std::vector<uint8_t> rgba = Read(w, h);
        if (remain == 1) {
            EXPECT_GT(ExpectShows(rgba, w, picture, 128, 128, {0, 0, 128, 128}), 20);
        } else {
            EXPECT_TRUE(vme_test::IsBlack(rgba, w, 0, 0, w, h));
        }
        Close();
    }
}

// The layer hands a new drawable size to the renderer once per change; the
// next draw fills the new size.
TEST_F(RenderDrawTest, LayerSizeReachesTheRenderer)
{
    surface_->SetViewSize(64, 64);
    const std::vector<uint8_t> picture = BlockPicture(64, 64);
    VideoRenderCallback *stream = Open(kRenderTypeMetal, 3);
    ASSERT_NE(stream, nullptr);
    ASSERT_GT(Show(stream, picture, 64, 64), 0);
    LayerSizeRecord *record = surface_->renderPtr();
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->sizeChanged.load());
    surface_->setFrame(64, 64);  // equal: nothing
    EXPECT_FALSE(record->sizeChanged.load());
    surface_->SetViewSize(96, 48, 2.0);
    EXPECT_TRUE(record->sizeChanged.load());
    EXPECT_EQ(record->drawableWidth, 192);
    EXPECT_EQ(record->drawableHeight, 96);
    record->sizeChanged.store(false);
    surface_->layoutSublayers();  // same drawable size: no change raised
    EXPECT_FALSE(record->sizeChanged.load());
    record->sizeChanged.store(true);
    ASSERT_GT(Show(stream, picture, 64, 64), 0);
    EXPECT_FALSE(record->sizeChanged.load());
    uint32_t w = 0;
    uint32_t h = 0;
    const std::vector<uint8_t> rgba = Read(w, h);
    ASSERT_EQ(w, 192U);
    ASSERT_EQ(h, 96U);
    EXPECT_GT(ExpectShows(rgba, w, picture, 64, 64, {0, 0, 192, 96}), 20);
    Close();
    EXPECT_EQ(surface_->renderPtr(), nullptr);
}

// The OpenGL ES channel fits 640x480 into a 1080x1920 backing store at
// (0, 555, 1080, 810), stretches and crops, in its shader's colours.
TEST_F(RenderDrawTest, OpenGlesChannelPlacesThePicture)
{
    surface_->SetViewSize(1080, 1920);
    const std::vector<uint8_t> picture = BlockPicture(640, 480);
    struct Case {
        int32_t mode;
        int32_t viewport[4];
        Placement placement;
    };
    const double cut = (640.0 - static_cast<int>(480 * (1080.0 / 1920))) / 2 / 640;
    const Case cases[] = {
        {1, {0, 555, 1080, 810}, {0, 555, 1080, 810}},
        {3, {0, 0, 1080, 1920}, {0, 0, 1080, 1920}},
        {2, {0, 0, 1080, 1920}, {0, 0, 1080, 1920, cut, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        VideoRenderCallback *stream = Open(kRenderTypeOpenGles, c.mode);
        ASSERT_NE(stream, nullptr);
        auto *channel = dynamic_cast<render_channel *>(module_->PlatformRenderer()->Channel());
        ASSERT_NE(channel, nullptr);
        ASSERT_GT(Show(stream, picture, 640, 480), 0);
        EXPECT_TRUE(channel->ContextReady());
        int32_t viewport[4];
        channel->LastViewport(viewport);
        EXPECT_EQ(std::vector<int32_t>(viewport, viewport + 4), std::vector<int32_t>(c.viewport, c.viewport + 4));
        uint32_t w = 0;
        uint32_t h = 0;
        const std::vector<uint8_t> rgba = Read(w, h);
        ASSERT_EQ(w, 1080U);
        ASSERT_EQ(h, 1920U);
        EXPECT_GT(ExpectShows(rgba, w, picture, 640, 480, c.placement), 20);
        if (c.mode == 1) {
            EXPECT_TRUE(vme_test::IsBlack(rgba, w, 0, 0, w, 554));
            EXPECT_TRUE(vme_test::IsBlack(rgba, w, 0, 1366, w, h));
        }
        Close();
    }
}

// The channel turns and mirrors by the frame's own rotation and mirror
// flag (vertex matrices); a turned frame's aspect decides the fit.
TEST_F(RenderDrawTest, OpenGlesChannelTurnsAndMirrorsByTheFrame)
{
    surface_->SetViewSize(400, 400);
    const std::vector<uint8_t> picture = BlockPicture(320, 160);
    struct Case {
        uint16_t rotation;
        uint8_t mirror;
        Placement placement;
        bool leftRight;
        int degrees;
    };
    const Case cases[] = {
        {0, 0, {0, 100, 400, 200}, false, 0},
        {90, 0, {100, 0, 200, 400}, false, 90},
        {0, 1, {0, 100, 400, 200}, true, 0},
        {270, 0, {100, 0, 200, 400}, false, 270},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << " mirror " << int(c.mirror));
        auto channel = std::make_unique<render_channel>(kStream);
        ASSERT_EQ(channel->InitWithView(View()), 0);
        ASSERT_EQ(channel->set_image(kStream, 1, 0, 0, 1, 1), 0);
        EXPECT_EQ(surface_->BackgroundColour(), 0x000000FFU);
        channel->start();
        ASSERT_GT(Show(channel.get(), picture, 320, 160, c.rotation, c.mirror), 0);
        uint32_t w = 320;
        uint32_t h = 160;
        const std::vector<uint8_t> expected = vme_test::YuvOracle(picture, w, h, false, c.leftRight, c.degrees);
        uint32_t sw = 0;
        uint32_t sh = 0;
        const std::vector<uint8_t> rgba = Read(sw, sh);
        EXPECT_GT(ExpectShows(rgba, sw, expected, w, h, c.placement), 20);
        channel.reset();
        ASSERT_TRUE(RenderMainQueue::Instance().Drain());
        // Need-remain-frame 0: the channel's end clears the layer.
        const std::vector<uint8_t> cleared = Read(sw, sh);
        EXPECT_TRUE(vme_test::IsBlack(cleared, sw, 0, 0, sw, sh));
    }
}

TEST_F(RenderDrawTest, OpenGlesChannelSkipsDrawingInTheBackground)
{
    surface_->SetViewSize(64, 64);
    const std::vector<uint8_t> picture = BlockPicture(64, 64);
    render_channel channel(kStream);
    VideoFrame frame;
    vme_test::FillFrame(frame, picture, 64, 64);
    EXPECT_EQ(channel.RenderFrame(kStream, frame), -1);  // not started
    ASSERT_EQ(channel.InitWithView(View()), 0);
    channel.start();
    sysInfo_->SetAppState(kAppBackground);
    const uint64_t before = surface_->PresentCount();
    EXPECT_EQ(channel.RenderFrame(kStream, frame), 0);
    ASSERT_TRUE(RenderMainQueue::Instance().Drain());
    EXPECT_EQ(surface_->PresentCount(), before);
    sysInfo_->SetAppState(kAppActive);
    channel.SetNeedRemainFrame(1);
    ASSERT_GT(Show(&channel, picture, 64, 64), 0);
}

// A new frame size rebuilds the channel's textures; a new view size gives a
// new backing store the channel attaches again.
TEST_F(RenderDrawTest, OpenGlesChannelFollowsFrameAndViewSizeChanges)
{
    surface_->SetViewSize(64, 64);
    render_channel channel(kStream);
    ASSERT_EQ(channel.InitWithView(View()), 0);
    channel.SetDisplayMode(3);
    channel.start();
    const struct {
        uint32_t viewW;
        uint32_t viewH;
        uint32_t w;
        uint32_t h;
    } steps[] = {{64, 64, 64, 64}, {64, 64, 128, 64}, {96, 48, 128, 64}, {96, 48, 64, 64}, {64, 64, 64, 64}};
    for (const auto &step : steps) {
        SCOPED_TRACE(testing::Message() << step.viewW << "x" << step.viewH << " frame " << step.w << "x" << step.h);
        surface_->SetViewSize(step.viewW, step.viewH);
        const std::vector<uint8_t> picture = BlockPicture(step.w, step.h);
        ASSERT_GT(Show(&channel, picture, step.w, step.h), 0);
        uint32_t w = 0;
        uint32_t h = 0;
        const std::vector<uint8_t> rgba = Read(w, h);
        ASSERT_EQ(w, step.viewW);
        ASSERT_EQ(h, step.viewH);
        EXPECT_GT(ExpectShows(rgba, w, picture, step.w, step.h,
                              {0, 0, static_cast<double>(step.viewW), static_cast<double>(step.viewH)}),
                  20);
    }
}

// Where only OpenGL ES 1 can be had, the channel shows the luma plane in
// grey (R = G = B = Y), placed by the display mode.
TEST_F(RenderDrawTest, OpenGlesOneDrawsLumaAsGrey)
{
    struct Es1Only {
        Es1Only() { SetOpenGlesContextVersionForTest(1); }
        ~Es1Only() { SetOpenGlesContextVersionForTest(0); }
    } es1Only;
    surface_->SetViewSize(128, 128);
    const std::vector<uint8_t> picture = BlockPicture(128, 64);
    render_channel channel(kStream);
    ASSERT_EQ(channel.InitWithView(View()), 0);
    ASSERT_EQ(channel.set_image(kStream, 1, 0, 0, 1, 1), 0);
    channel.start();
    ASSERT_GT(Show(&channel, picture, 128, 64), 0);
    EXPECT_TRUE(channel.ContextReady());
    EXPECT_TRUE(trace_.WaitForText("Support OpenGLES1.0"));
    int32_t viewport[4];
    channel.LastViewport(viewport);
    EXPECT_EQ(std::vector<int32_t>(viewport, viewport + 4), std::vector<int32_t>({0, 32, 128, 64}));
    uint32_t w = 0;
    uint32_t h = 0;
    const std::vector<uint8_t> rgba = Read(w, h);
    EXPECT_TRUE(vme_test::IsBlack(rgba, w, 0, 0, w, 31));
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            uint8_t y, u, v;
            vme_test::BlockColour(row, col, y, u, v);
            const vme_test::Rgb got = vme_test::Pixel(rgba, w, static_cast<uint32_t>(16 + 32 * col),
                                                      static_cast<uint32_t>(32 + 8 + 16 * row));
            EXPECT_NEAR(got.r, y, 1) << row << "," << col;
            EXPECT_NEAR(got.g, y, 1) << row << "," << col;
            EXPECT_NEAR(got.b, y, 1) << row << "," << col;
        }
    }
}

// The engine's own road: the render manager makes the platform module for
// the window, and frames delivered to its renderer show in the surface.
TEST_F(RenderDrawTest, EngineRendererFramesShowInTheWindow)
{
    surface_->SetViewSize(128, 96);
    const std::vector<uint8_t> picture = BlockPicture(256, 192);
    auto manager = std::make_unique<ViERenderManager>(1);
    ASSERT_EQ(manager->CreateRenderer(View(), static_cast<int32_t>(kRenderTypeMetal)), 0);
    ASSERT_NE(manager->CreateRenderStream(View()), nullptr);
    ViERenderer *renderer = manager->AddRenderStream(7, View());
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->StartRender(), 0);
    // The renderer's decimator drops the first frames and measures the rate
    // on the tick clock: frames come 40 ms apart on a test clock.
    vme_test::ManualTickClock clock;
    const uint64_t before = surface_->PresentCount();
    for (int attempt = 0; attempt < 10 && surface_->PresentCount() == before; ++attempt) {
        clock.AdvanceMs(40);
        VideoFrame frame;
        vme_test::FillFrame(frame, picture, 256, 192);
        VideoFrame spare;
        renderer->DeliverFrame(7, frame, spare, 0, nullptr, nullptr);
        ASSERT_TRUE(RenderMainQueue::Instance().Drain());
    }
    ASSERT_GT(surface_->PresentCount(), before);
    uint32_t w = 0;
    uint32_t h = 0;
    const std::vector<uint8_t> rgba = Read(w, h);
    ASSERT_EQ(w, 128U);
    EXPECT_GT(ExpectShows(rgba, w, picture, 256, 192, {0, 0, 128, 96}), 20);
    EXPECT_EQ(manager->RemoveRenderStream(7, View()), 0);
    EXPECT_EQ(manager->DeleteRenderer(View()), 0);
}

}  // namespace
