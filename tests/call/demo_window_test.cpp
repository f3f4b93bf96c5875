// The demo host program shows the video it watches in a window of its own
// when it has an X display: on an X server without a screen (Xvfb) started
// by the test, A publishes its camera (a frame-numbered clip made here) and
// B, given the display, watches A's video. While the call runs the test
// finds B's window by its name, reads it back with XGetImage, reads the
// frame number drawn into the picture and compares the window's luma with
// the clip's picture of that number (PSNR at or above a threshold from
// measured runs). B must end as cleanly as without a window. The test
// fails, never skips, when Xvfb cannot start.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "audio_call.h"
#include "call_output.h"
#include "common/temp_dir.h"
#include "common/xvfb_server.h"
#include "speech_fixture.h"
#include "video_compare.h"
#include "video_engine/common/frame_number_code.h"

namespace {

constexpr int kRate = 44100;
constexpr uint32_t kWidth = 320;  // A's layer and B's window
constexpr uint32_t kHeight = 180;
constexpr uint32_t kFps = 30;
constexpr uint32_t kClipSeconds = 60;
constexpr uint32_t kStayBoundMs = 60000;
// How long the test looks for a window picture with a readable number once
// the call is up (A's next key frame comes within 5 s), and how many such
// pictures it scores.
constexpr int kLookMs = 20000;
constexpr int kLookEveryMs = 100;
constexpr size_t kPictures = 5;
constexpr char kWindowName[] = "dodadadirev-demo: call-alice";

// The least PSNR (dB) of the window's luma against the clip's picture of
// the number read from it (H.264 at the call's rate, then drawn 1:1 by the
// GPU into the window and read back as RGB). Measured (sanitizer build,
// llvmpipe on Xvfb, the machine loaded by other builds, four runs of five
// pictures): 40.9 to 46.0 dB; the threshold leaves 10.9 dB below the least.
constexpr double kMinPsnr = 30.0;

// The window named name among the root window's children, or 0.
Window FindWindow(Display *display, const char *name)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return 0;
    }
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char *title = nullptr;
        if (XFetchName(display, children[i], &title) != 0 && title != nullptr) {
            if (std::string(title) == name) {
                found = children[i];
            }
            XFree(title);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// The window's picture as video-range luma (BT.601), empty when it cannot
// be read at the expected size.
std::vector<uint8_t> WindowLuma(Display *display, Window window)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width != static_cast<int>(kWidth) ||
        attributes.height != static_cast<int>(kHeight)) {
        return {};
    }
    XImage *image = XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    std::vector<uint8_t> luma(static_cast<size_t>(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            const double r = static_cast<double>((pixel & image->red_mask) >> 16);
            const double g = static_cast<double>((pixel & image->green_mask) >> 8);
            const double b = static_cast<double>(pixel & image->blue_mask);
            const double value = 16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0;
            luma[static_cast<size_t>(y) * kWidth + x] =
                static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
        }
    }
    XDestroyImage(image);
    return luma;
}

// The rows the frame number takes: their luma was replaced in the clip
// under the picture's own colour, which makes those pixels colours no RGB
// window can show (the GPU clamps them), so only the rows below compare.
uint32_t CodeRows()
{
    return vme_engine::FrameNumberCodeHeight(kWidth, kHeight);
}

// Luma PSNR below the code rows of the window against the clip's picture.
double BelowCodePsnr(const std::vector<uint8_t> &window, const std::vector<uint8_t> &picture)
{
    const size_t from = static_cast<size_t>(CodeRows()) * kWidth;
    const size_t samples = static_cast<size_t>(kWidth) * kHeight - from;
    return dodada_video_compare::PlanePsnr(window.data() + from, picture.data() + from, samples);
}

// Whether the window shows a picture yet (it is black until the first one:
// a black window's blocks read as the number 0): at least a tenth of the
// rows below the code brighter than the code's black.
bool ShowsAPicture(const std::vector<uint8_t> &luma)
{
    if (luma.empty()) {
        return false;
    }
    const size_t from = static_cast<size_t>(CodeRows()) * kWidth;
    const auto bright = std::count_if(luma.begin() + static_cast<std::ptrdiff_t>(from), luma.end(),
                                      [](uint8_t y) { return y > vme_engine::kFrameNumberBlack + 24; });
    return static_cast<size_t>(bright) * 10 >= luma.size() - from;
}

using call_output::Has;

struct Scored {
    uint32_t number;
    double psnr;
};

TEST(DemoWindow, WatchedVideoIsShownInTheDemosOwnWindow)
{
    dodada_test::XvfbServer xvfb(640, 480);
    ASSERT_TRUE(xvfb.Ok()) << "Xvfb did not start:\n" << xvfb.Log();
    dodada_test::TempDir dir("demowindow");

    const std::string camera = dir.Join("camera.y4m");
    std::string error;
    ASSERT_TRUE(dodada_video_compare::MakeNumberedClip(dir.Path(), camera, kWidth, kHeight, kFps,
                                                       kFps * kClipSeconds, error))
        << error;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rateNum = 0;
    uint32_t rateDen = 0;
    std::vector<std::vector<uint8_t>> clip;
    ASSERT_TRUE(dodada_video_compare::ReadY4m(camera, width, height, rateNum, rateDen, clip, error)) << error;
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);

    // A's microphone: a second of silence (the call is scored on its video).
    const std::string speech = dir.Join("speech.wav");
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(speech, std::vector<int16_t>(kRate, 0), kRate));

    audio_call::Options options;
    options.server = CALL_SIGNAL_SERVER;
    options.demo = CALL_DEMO;
    options.work = dir.Path();
    options.speech = speech;
    options.rate = kRate;
    options.stayMs = kStayBoundMs;
    options.cued = true;
    options.speechMs = 1000;
    options.timeoutMs = 120000;
    options.video = true;
    options.videoSize = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    options.cameraY4m = camera;
    options.renderDir = dir.Join("render");
    options.display = xvfb.Display();

    bool windowFound = false;
    std::vector<Scored> scored;
    options.onCue = [&] {
        Display *display = XOpenDisplay(xvfb.Display().c_str());
        if (display == nullptr) {
            return;
        }
        for (int waited = 0; waited < kLookMs && scored.size() < kPictures; waited += kLookEveryMs) {
            const Window window = FindWindow(display, kWindowName);
            windowFound = windowFound || window != 0;
            const std::vector<uint8_t> luma = window != 0 ? WindowLuma(display, window) : std::vector<uint8_t>();
            uint32_t number = 0;
            if (ShowsAPicture(luma) &&
                vme_engine::ReadFrameNumber(luma.data(), kWidth, kWidth, kHeight, &number) == 0 &&
                number < clip.size() && (scored.empty() || scored.back().number != number)) {
                scored.push_back({number, BelowCodePsnr(luma, clip[number])});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kLookEveryMs));
        }
        XCloseDisplay(display);
    };
    const audio_call::Result call = audio_call::Run(options);
    ASSERT_TRUE(call.ok) << call.error << "\n" << call.serverOutput << "\n" << call.a.output << "\n" << call.b.output;
    for (const audio_call::Client *client : {&call.a, &call.b}) {
        SCOPED_TRACE(client->user);
        EXPECT_EQ(client->exitStatus, 0) << client->output;
    }
    EXPECT_TRUE(Has(call.b.output, "watching in window 0x")) << call.b.output;
    EXPECT_FALSE(Has(call.a.output, "watching in window")) << "A watches nobody";
    EXPECT_TRUE(windowFound) << "no window named \"" << kWindowName << "\" on " << xvfb.Display();
    ASSERT_EQ(scored.size(), kPictures) << "the window showed too few pictures with a readable number\n"
                                        << call.b.output;
    for (const Scored &s : scored) {
        std::printf("[ window ] picture %u: PSNR %.1f dB\n", s.number, s.psnr);
        EXPECT_GE(s.psnr, kMinPsnr) << "picture " << s.number;
    }
}

}  // namespace
