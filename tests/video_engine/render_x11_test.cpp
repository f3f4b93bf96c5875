// The render module drawing into an application's X11 window (a view that
// names the window, dodada/rtc_x11_view.h) on an X server without a screen
// (Xvfb) started by the test: a known frame shows in the window as read
// back with XGetImage, turned, mirrored and placed as the frame and the
// display mode ask (PSNR against a CPU reference at or above a threshold
// from measured runs); the picture follows the window's size; a window
// destroyed while frames are drawn stops the drawing with the failed
// present's error and nothing else; a view record of a kind not known and
// a window that does not exist are refused. The tests fail, never skip,
// when Xvfb cannot start.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/mesa_driver_pin.h"
#include "common/xvfb_server.h"
#include "dodada/rtc_x11_view.h"
#include "render_picture.h"
#include "render_test_util.h"
#include "trace_capture.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/render/metal_channel.h"
#include "video_engine/render/opengles_channel.h"
#include "video_engine/render/render_main_queue.h"
#include "video_engine/render/video_render_impl.h"

// Mesa keeps driver state for the life of the process, as do the X client
// libraries it loads; those allocations are not counted as leaks.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:libgallium\nleak:libEGL_mesa\nleak:libLLVM\nleak:swrast_dri\nleak:libglapi\nleak:libdrm\n"
           "leak:libxcb\nleak:libX11\n";
}

using namespace vme_engine;
using vme_test::BlockPicture;
using vme_test::Rgb;

namespace {

[[maybe_unused]] const bool g_pinned = dodada_test::PinMesaDriver();

constexpr uint32_t kStream = 7;
constexpr uint32_t kRenderTypeMetalFirst = 40;

// The least PSNR (dB) of a window's picture against the CPU reference.
// Measured (sanitizer build, llvmpipe on Xvfb, the table below, five runs
// on the loaded machine; llvmpipe draws the same every run): 42.9 dB for
// the stretched cases, 43.2 crop, 46.6 and 52.8 fit, the differences all
// at the block edges, where the GPU filters linearly and the reference
// takes the nearest pixel; the same windows against the picture neither
// turned nor mirrored give 6.0 to 12.0 dB. The threshold leaves 7.9 dB
// below the least measured and 23 dB above a wrong turn or mirror.
constexpr double kMinPsnr = 35.0;

double Psnr(const std::vector<Rgb> &got, const std::vector<Rgb> &want)
{
    double sum = 0;
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
        const double dr = got[i].r - want[i].r;
        const double dg = got[i].g - want[i].g;
        const double db = got[i].b - want[i].b;
        sum += dr * dr + dg * dg + db * db;
    }
    const double mse = sum / (3.0 * static_cast<double>(want.size()));
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Where the picture lies in the window (from its top-left corner) and the
// share cut from each side along u and v.
struct Place {
    double x;
    double y;
    double width;
    double height;
    double cutU;
    double cutV;
};

// The window as the CPU draws the I420 picture (w x h) into it at place,
// nearest pixel, black around it.
std::vector<Rgb> Reference(const std::vector<uint8_t> &picture, uint32_t w, uint32_t h, uint32_t width,
                           uint32_t height, const Place &at)
{
    std::vector<Rgb> out(static_cast<size_t>(width) * height, Rgb{0, 0, 0});
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double fx = (x + 0.5 - at.x) / at.width;
            const double fy = (y + 0.5 - at.y) / at.height;
            if (fx < 0 || fx >= 1 || fy < 0 || fy >= 1) {
                continue;
            }
            const double u = at.cutU + fx * (1 - 2 * at.cutU);
            const double v = at.cutV + fy * (1 - 2 * at.cutV);
            const auto px = std::min(static_cast<uint32_t>(u * w), w - 1);
            const auto py = std::min(static_cast<uint32_t>(v * h), h - 1);
            out[static_cast<size_t>(y) * width + x] = vme_test::PictureColour(picture, w, h, px, py, false);
        }
    }
    return out;
}

class RenderX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb_.Ok()) << "Xvfb did not start:\n" << xvfb_.Log();
        display_ = XOpenDisplay(xvfb_.Display().c_str());
        ASSERT_NE(display_, nullptr);
        sysInfo_.reset(SysInfoGetWrapper::Create());
        sysInfo_->SetAppState(kAppActive);
    }
    void TearDown() override
    {
        Close();
        if (display_ != nullptr) {
            if (window_ != 0) {
                XDestroyWindow(display_, window_);
            }
            XCloseDisplay(display_);
        }
    }
    void MakeWindow(uint32_t width, uint32_t height)
    {
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, width, height, 0,
                                      WhitePixel(display_, screen), WhitePixel(display_, screen));
        XMapWindow(display_, window_);
        XSync(display_, False);
        view_ = RtcX11View{RTC_VIEW_KIND_X11, 0, nullptr, window_};
    }
    void Resize(uint32_t width, uint32_t height)
    {
        XResizeWindow(display_, window_, width, height);
        XSync(display_, False);
    }
    // A module on the window's view with one started stream.
    VideoRenderCallback *Open(int32_t displayMode)
    {
        module_ = static_cast<ModuleVideoRenderImpl *>(CreateVideoRender(1, &view_, kRenderTypeMetalFirst));
        EXPECT_NE(module_, nullptr);
        if (module_ == nullptr) {
            return nullptr;
        }
        VideoRenderCallback *stream = module_->AddIncomingRenderStream(kStream, 0, 0, 0, 1, 1);
        EXPECT_NE(stream, nullptr);
        if (stream == nullptr) {
            return nullptr;
        }
        EXPECT_EQ(module_->StartRender(kStream), 0);
        EXPECT_EQ(module_->SetDisplayMode(kStream, displayMode), 0);
        return stream;
    }
    void Close()
    {
        if (module_ != nullptr) {
            DestroyVideoRender(module_);
            module_ = nullptr;
        }
        EXPECT_TRUE(RenderMainQueue::Instance().Drain());
    }
    render_channel *Channel() { return dynamic_cast<render_channel *>(module_->PlatformRenderer()->Channel()); }
    // Hands the frame over until the channel presented it.
    bool Show(VideoRenderCallback *stream, const std::vector<uint8_t> &picture, uint32_t w, uint32_t h,
              uint16_t rotation = 0, uint8_t mirror = 0)
    {
        render_channel *channel = Channel();
        if (channel == nullptr) {
            ADD_FAILURE() << "not the OpenGL ES channel";
            return false;
        }
        const uint64_t before = channel->PresentCount();
        for (int attempt = 0; attempt < 3; ++attempt) {
            VideoFrame frame;
            vme_test::FillFrame(frame, picture, w, h);
            frame.orientation = rotation;
            frame.sideValue2 = mirror;
            EXPECT_EQ(stream->RenderFrame(kStream, frame), 0);
            EXPECT_TRUE(RenderMainQueue::Instance().Drain());
            if (channel->PresentCount() > before) {
                return true;
            }
        }
        return false;
    }
    // The window's pixels, top row first.
    std::vector<Rgb> ReadWindow(uint32_t width, uint32_t height)
    {
        std::vector<Rgb> out;
        XImage *image = XGetImage(display_, window_, 0, 0, width, height, AllPlanes, ZPixmap);
        if (image == nullptr) {
            ADD_FAILURE() << "XGetImage failed";
            return out;
        }
        out.reserve(static_cast<size_t>(width) * height);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const unsigned long p = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
                out.push_back(Rgb{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                                  static_cast<int>(p & 0xFF)});
            }
        }
        XDestroyImage(image);
        return out;
    }

    dodada_test::XvfbServer xvfb_;
    vme_test::TraceCapture trace_{4};
    Display *display_ = nullptr;
    Window window_ = 0;
    RtcX11View view_{};
    std::unique_ptr<SysInfoGetWrapper> sysInfo_;
    ModuleVideoRenderImpl *module_ = nullptr;
};

struct WindowCase {
    const char *name;
    uint16_t rotation;
    uint8_t mirror;
    int32_t mode;  // 1 fit, 2 crop, 3 stretch
    uint32_t width;
    uint32_t height;
};

class RenderX11Cases : public RenderX11Test, public ::testing::WithParamInterface<WindowCase> {};

// A 320x160 picture of 16 colour blocks, turned and mirrored by the frame
// (as libyuv turns and mirrors it on the CPU) and placed by the mode.
TEST_P(RenderX11Cases, KnownFrameShowsInTheWindow)
{
    const WindowCase &c = GetParam();
    MakeWindow(c.width, c.height);
    VideoRenderCallback *stream = Open(c.mode);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(Channel()->DrawsIntoWindow());
    // The stream mirrors left to right as asked (its axes follow a turned
    // frame: up and down before the turn) and turns by the frame.
    ASSERT_EQ(module_->MirrorRenderStream(kStream, c.mirror == 1, false, c.mirror == 1), 0);
    const std::vector<uint8_t> picture = BlockPicture(320, 160);
    ASSERT_TRUE(Show(stream, picture, 320, 160, c.rotation)) << "nothing was presented";
    uint32_t w = 320;
    uint32_t h = 160;
    const bool turned = c.rotation == 90 || c.rotation == 270;
    const std::vector<uint8_t> oriented =
        vme_test::YuvOracle(picture, w, h, c.mirror == 1 && turned, c.mirror == 1 && !turned, c.rotation);
    const double W = c.width;
    const double H = c.height;
    const double A = W / H;
    const double B = static_cast<double>(w) / h;
    Place at{0, 0, W, H, 0, 0};
    if (c.mode == 1 && A < B) {
        at.height = static_cast<int>(W / B);
        at.y = static_cast<int>((H - at.height) / 2);
    } else if (c.mode == 1) {
        at.width = static_cast<int>(B * H);
        at.x = static_cast<int>((W - at.width) / 2);
    } else if (c.mode == 2 && A < B) {
        at.cutU = (w - static_cast<int>(h * A)) / 2.0 / w;
    } else if (c.mode == 2) {
        at.cutV = (h - static_cast<int>(w / A)) / 2.0 / h;
    }
    const std::vector<Rgb> got = ReadWindow(c.width, c.height);
    const double psnr = Psnr(got, Reference(oriented, w, h, c.width, c.height, at));
    std::printf("[ render ] %s: PSNR %.1f dB\n", c.name, psnr);
    EXPECT_GE(psnr, kMinPsnr);
    if (c.rotation != 0 || c.mirror != 0) {
        // The picture as it came, neither turned nor mirrored, is far off:
        // the threshold tells a wrong turn or mirror.
        const double plain = Psnr(got, Reference(picture, 320, 160, c.width, c.height, at));
        std::printf("[ render ] %s: PSNR against the unturned picture %.1f dB\n", c.name, plain);
        EXPECT_LT(plain, kMinPsnr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RenderX11Cases,
    ::testing::Values(WindowCase{"Upright", 0, 0, 3, 320, 240}, WindowCase{"Turned90", 90, 0, 3, 240, 320},
                      WindowCase{"Turned180", 180, 0, 3, 320, 240}, WindowCase{"Turned270", 270, 0, 3, 240, 320},
                      WindowCase{"Mirrored", 0, 1, 3, 320, 240}, WindowCase{"Turned90Mirrored", 90, 1, 3, 240, 320},
                      WindowCase{"FitLetterboxed", 0, 0, 1, 320, 320}, WindowCase{"FitPillarboxed", 0, 0, 1, 320, 80},
                      WindowCase{"CropWide", 0, 0, 2, 160, 160}),
    [](const ::testing::TestParamInfo<WindowCase> &info) { return std::string(info.param.name); });

// The channel itself turns and mirrors by the frame's own rotation and
// mirror flag (vertex matrices), into the window as off-screen.
TEST_F(RenderX11Test, ChannelTurnsAndMirrorsByTheFrameIntoTheWindow)
{
    const struct {
        uint16_t rotation;
        uint8_t mirror;
        bool leftRight;
    } cases[] = {{0, 1, true}, {90, 0, false}, {180, 1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << " mirror " << int(c.mirror));
        MakeWindow(200, 200);
        render_channel channel(kStream);
        ASSERT_EQ(channel.InitWithView(&view_), 0);
        ASSERT_EQ(channel.set_image(kStream, 3, 0, 0, 1, 1), 0);
        channel.start();
        const std::vector<uint8_t> picture = BlockPicture(320, 160);
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            VideoFrame frame;
            vme_test::FillFrame(frame, picture, 320, 160);
            frame.orientation = c.rotation;
            frame.sideValue2 = c.mirror;
            EXPECT_EQ(channel.RenderFrame(kStream, frame), 0);
            EXPECT_TRUE(RenderMainQueue::Instance().Drain());
            shown = channel.PresentCount() > 0;
        }
        ASSERT_TRUE(shown);
        uint32_t w = 320;
        uint32_t h = 160;
        const std::vector<uint8_t> oriented = vme_test::YuvOracle(picture, w, h, false, c.leftRight, c.rotation);
        EXPECT_GE(Psnr(ReadWindow(200, 200), Reference(oriented, w, h, 200, 200, Place{0, 0, 200, 200, 0, 0})),
                  kMinPsnr);
        XDestroyWindow(display_, window_);
        XSync(display_, False);
        window_ = 0;
    }
    EXPECT_TRUE(RenderMainQueue::Instance().Drain());
}

// The picture follows the window: a larger and a smaller window are filled.
TEST_F(RenderX11Test, PictureFollowsTheWindowsSize)
{
    MakeWindow(160, 120);
    VideoRenderCallback *stream = Open(3);
    ASSERT_NE(stream, nullptr);
    const std::vector<uint8_t> picture = BlockPicture(320, 160);
    for (const auto &size : {std::pair<uint32_t, uint32_t>{160, 120}, {400, 200}, {96, 64}}) {
        SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
        Resize(size.first, size.second);
        ASSERT_TRUE(Show(stream, picture, 320, 160));
        const double psnr = Psnr(ReadWindow(size.first, size.second),
                                 Reference(picture, 320, 160, size.first, size.second,
                                           Place{0, 0, static_cast<double>(size.first),
                                                 static_cast<double>(size.second), 0, 0}));
        EXPECT_GE(psnr, kMinPsnr);
    }
}

// Frames keep coming from another thread while the application destroys
// the window: every hand-over is taken, the failed present is reported
// once and nothing more is drawn; the module closes cleanly afterwards.
TEST_F(RenderX11Test, WindowClosedWhileRenderingStopsTheDrawingWithTheError)
{
    MakeWindow(160, 80);
    VideoRenderCallback *stream = Open(3);
    ASSERT_NE(stream, nullptr);
    const std::vector<uint8_t> picture = BlockPicture(160, 80);
    ASSERT_TRUE(Show(stream, picture, 160, 80));
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::thread frames([&] {
        for (int i = 0; i < 2000 && !stop.load(); ++i) {
            VideoFrame frame;
            vme_test::FillFrame(frame, picture, 160, 80);
            if (stream->RenderFrame(kStream, frame) != 0) {
                refused.fetch_add(1);
            }
            std::this_thread::yield();
        }
    });
    // Destroyed while frames are queued and drawn.
    const uint64_t shown = Channel()->PresentCount();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Channel()->PresentCount() < shown + 3 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(Channel()->PresentCount(), shown + 3) << "the frames of the other thread were not drawn";
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    window_ = 0;
    ASSERT_TRUE(trace_.WaitFor([](const vme_test::CapturedLine &line) {
        return line.level == kTraceError && line.text.find("presentRenderbuffer failed!") != std::string::npos;
    })) << "no failed present reported";
    stop.store(true);
    frames.join();
    EXPECT_TRUE(RenderMainQueue::Instance().Drain());
    EXPECT_EQ(refused.load(), 0) << "the stream's hand-over does not fail with the window";
    const uint64_t presents = Channel()->PresentCount();
    VideoFrame frame;
    vme_test::FillFrame(frame, picture, 160, 80);
    EXPECT_EQ(stream->RenderFrame(kStream, frame), 0);
    EXPECT_TRUE(RenderMainQueue::Instance().Drain());
    EXPECT_EQ(Channel()->PresentCount(), presents) << "nothing is drawn after the window went";
    // An error line reaches the trace twice: at once and through its queue.
    ASSERT_TRUE(trace_.Flush());
    size_t queued = 0;
    for (const auto &line : trace_.Matching("presentRenderbuffer failed!")) {
        queued += line.queued != 0 ? 1 : 0;
    }
    EXPECT_EQ(queued, 1U) << "reported once";
    Close();
}

// A view record of a kind not known, and a window record naming no
// window: the first gives no stream (the channel refuses the view), the
// second a channel whose set-up fails with its trace and which draws
// nothing. The off-screen channel refuses a window view.
TEST_F(RenderX11Test, ViewsThatCannotBeDrawnIntoAreRefused)
{
    RtcX11View other{RTC_VIEW_KIND_PREFIX | 0x0013U, 0, nullptr, 1};
    ModuleVideoRenderImpl *module = static_cast<ModuleVideoRenderImpl *>(CreateVideoRender(2, &other, 40));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->AddIncomingRenderStream(kStream, 0, 0, 0, 1, 1), nullptr);
    EXPECT_FALSE(trace_.Matching("view of a kind not known").empty());
    DestroyVideoRender(module);

    view_ = RtcX11View{RTC_VIEW_KIND_X11, 0, nullptr, 0x00ABCDEFU};
    VideoRenderCallback *stream = Open(3);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(RenderMainQueue::Instance().Drain());
    EXPECT_FALSE(trace_.Matching("no such X window").empty());
    const std::vector<uint8_t> picture = BlockPicture(64, 64);
    VideoFrame frame;
    vme_test::FillFrame(frame, picture, 64, 64);
    EXPECT_EQ(stream->RenderFrame(kStream, frame), 0);
    EXPECT_TRUE(RenderMainQueue::Instance().Drain());
    EXPECT_EQ(Channel()->PresentCount(), 0U);
    Close();

    MakeWindow(64, 64);
    MetalRenderChannel metal(kStream);
    EXPECT_EQ(metal.InitWithView(&view_), -1);
}

}  // namespace
