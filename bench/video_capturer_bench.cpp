// The capturer's frame paths and the renderer's copy on 1920x1080 I420:
// a pushed frame through ViECaptureIncomingFrame, the capture thread and
// three sinks against one memset and one libyuv I420Copy of the frame (the
// zeroing and conversion the push path does); a capture module's frame
// (buffer swaps only) through the same thread and sinks against the
// I420Copy; a renderer's delivery (one copy into the spare frame) against
// memcpy. Times are wall-clock: the capture path ends on another thread.
#include <benchmark/benchmark.h>
#include <libyuv/planar_functions.h>
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/fake_video_render.h"
#include "ratio_report.h"
#include "video_engine/common/tick_time.h"
#include "video_engine/core/vie_capturer.h"
#include "video_engine/core/vie_render_manager.h"

namespace {

using namespace vme_engine;

using dodada_bench::Pair;

constexpr uint32_t kW = 1920;
constexpr uint32_t kH = 1080;
constexpr uint32_t kBytes = kW * kH * 3 / 2;

std::vector<uint8_t> Pattern()
{
    std::vector<uint8_t> bytes(kBytes);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + i / kW) & 0xFF);
    }
    return bytes;
}

// The renderer's decimator reads the tick clock once per frame: 34 ms a
// read keeps it below its 30 frames per second, so no frame is dropped.
int64_t SteadyFrameClock()
{
    static std::atomic<int64_t> now{1'000'000'000};
    return now.fetch_add(34'000);
}

class CountingSink : public ViEFrameCallback {
public:
    void DeliverFrame(int, VideoFrame &frame, VideoFrame &, int, const uint32_t *, int *) override
    {
        bytes += frame.Length();
        frames.fetch_add(1, std::memory_order_release);
    }
    void DeliverTextureFrame(int, ViETextureFrame *, int, const uint32_t *, int *) override {}
    void DeliverPixelBufferFrame(int, ViEPixelBufferFrame *, int, const uint32_t *, int *) override {}
    void DeliverCodedFrame(int, ViECodedFrame *, int, const uint32_t *) override {}
    void OnProviderDelay(int, int) override {}
    int GetCallbackParam(int &param) override
    {
        param = 0;
        return 0;
    }
    int GetPreferedFrameSettings(int &, int &, int &) override { return -1; }
    void OnProviderDeleted(int) override {}
    std::atomic<uint64_t> frames{0};
    uint64_t bytes = 0;
};

struct Path {
    explicit Path(ViECapturer *made) : capturer(made) {}
    ViECapturer *capturer;
    CountingSink sinks[3];
    uint64_t expected = 0;

    void WaitDelivered()
    {
        ++expected;
        for (CountingSink &sink : sinks) {
            while (sink.frames.load(std::memory_order_acquire) < expected) {
                std::this_thread::yield();
            }
        }
    }
    void Connect()
    {
        for (int i = 0; i < 3; ++i) {
            capturer->RegisterFrameCallback(i, &sinks[i]);
        }
    }
};

// A capture module that only hands frames on.
class HandingModule : public VideoCaptureModule {
public:
    VideoCaptureDataCallback *callback = nullptr;
    int64_t TimeUntilNextProcess() override { return 1000; }
    int32_t Process() override { return 0; }
    int32_t RegisterCaptureDataCallback(VideoCaptureDataCallback *c) override
    {
        callback = c;
        return 0;
    }
    int32_t DeRegisterCaptureDataCallback() override
    {
        callback = nullptr;
        return 0;
    }
    int32_t RegisterCaptureFrameCallback(VideoCaptureDataCallback *, int32_t) override { return 0; }
    int32_t DeRegisterCaptureFrameCallback(int32_t) override { return 0; }
    int32_t RegisterCaptureCallback(VideoCaptureFeedBack *) override { return 0; }
    int32_t RegisterCaptureFailCallback(CapFailNotify *) override { return 0; }
    int32_t DeRegisterCaptureCallback() override { return 0; }
    int32_t DeRegisterCaptureFailCallback() override { return 0; }
    int32_t RegisterRestartCaptureCallback(RestartCaptureCallback *) override { return 0; }
    int32_t DeRegisterRestartCaptureCallback() override { return 0; }
    int32_t StartCapture(const VideoCaptureCapability &) override { return 0; }
    int32_t RestartCapture() override { return 0; }
    int32_t StopCapture() override { return 0; }
    int32_t SetDeviceImage(const VideoFrame &, int32_t) override { return 0; }
    int32_t SetCaptureSessionPreset(const VideoCaptureCapability &) override { return 0; }
    int32_t SetCapturePreviewDisplayMode(int32_t) override { return 0; }
    int32_t SetCapturePreview(void *) override { return 0; }
    int32_t DynamicSetCaptureParams(const VideoCaptureCapability &) override { return 0; }
    const char *CurrentDeviceName() const override { return "bench"; }
    VideoCaptureCapability CurrentCapability() override { return {}; }
    int32_t GetChrCapStatistics(CaptureStatistics *) override { return 0; }
    int32_t SetChrCapStatistics(const uint32_t *) override { return 0; }
    int32_t CaptureStarted() override { return 1; }
    int32_t CaptureSettings(VideoCaptureCapability &) override { return 0; }
    int32_t SetCaptureRotation(int32_t) override { return 0; }
    int32_t SetCaptureOrientation(int32_t, int32_t) override { return 0; }
    int32_t GetOrientedCapability(VideoCaptureCapability &) override { return 0; }
    int32_t EnableFrameRateCallback(bool) override { return 0; }
    int32_t EnableNoPictureAlarm(bool) override { return 0; }
    int32_t SetPreProcess(int32_t) override { return 0; }
    void CVS_SetFrameRate(int32_t, uint32_t) override {}
    int32_t Release() override { return 0; }
};

void Register()
{
    static const std::vector<uint8_t> picture = Pattern();
    static std::vector<uint8_t> target(kBytes);
    // The zeroing and conversion of the push path write into a frame
    // buffer from the engine's aligned allocator; the reference writes into
    // one as well. Where a buffer starts within its cache line changes
    // libyuv's copy by 15 to 20 % here (the allocator's buffers start 32
    // bytes into a line, a std::vector's 16), so the reference must not use
    // another kind of buffer than the frames.
    static VideoFrame referenceFrame;
    (void)referenceFrame.VerifyAndAllocate(kBytes);
    static uint8_t *const frameBuffer = referenceFrame.Buffer();
    static ProcessThread *processThread = CreateProcessThread();

    static Path push(ViECapturer::CreateViECapture(0x1001, 1, nullptr, 0, *processThread, nullptr, 0, nullptr));
    push.Connect();
    push.capturer->StartCapture();
    static ViEExternalFrameInfo info = [] {
        ViEExternalFrameInfo i{};
        i.width = kW;
        i.height = kH;
        i.bufferLength = kBytes;
        return i;
    }();
    auto copy = [] {
        const uint8_t *s = picture.data();
        uint8_t *d = frameBuffer;
        libyuv::I420Copy(s, kW, s + kW * kH, kW / 2, s + kW * kH * 5 / 4, kW / 2, d, kW, d + kW * kH, kW / 2,
                         d + kW * kH * 5 / 4, kW / 2, kW, kH);
        benchmark::DoNotOptimize(frameBuffer);
    };
    Pair(
        "push_1080p_three_sinks",
        [] {
            push.capturer->ViECaptureIncomingFrame(picture.data(), info);
            push.WaitDelivered();
        },
        [copy] {
            memset(frameBuffer, 0, kBytes);
            copy();
        });

    static HandingModule module;
    static Path modulePath(ViECapturer::CreateViECapture(0x1002, 1, &module, *processThread));
    modulePath.Connect();
    static VideoFrame frame;
    Pair(
        "module_1080p_three_sinks",
        [] {
            if (frame.Buffer() == nullptr) {
                frame.CopyBuffer(picture.data(), kBytes);
            }
            frame.SetLength(kBytes);
            frame.SetWidth(kW);
            frame.SetHeight(kH);
            module.callback->OnIncomingCapturedFrame(0, frame, kVideoCodecUnknown);
            modulePath.WaitDelivered();
        },
        copy);

    static ViERenderManager manager(1);
    static vme_test::FakeVideoRender render(nullptr);
    static ViERenderer renderer(1, render, manager);
    static VideoFrame source;
    static VideoFrame spare;
    source.CopyBuffer(picture.data(), kBytes);
    source.SetWidth(kW);
    source.SetHeight(kH);
    Pair(
        "renderer_copy_1080p",
        [] {
            renderer.DeliverFrame(0, source, spare, 0, nullptr, nullptr);
            benchmark::DoNotOptimize(spare.Buffer());
        },
        [] {
            memcpy(target.data(), picture.data(), kBytes);
            benchmark::DoNotOptimize(target.data());
        });
}

}  // namespace

int main(int argc, char **argv)
{
    SetTickTimeClockForTest(&SteadyFrameClock);
    Register();
    return dodada_bench::RunWithRatios(argc, argv, true);
}
