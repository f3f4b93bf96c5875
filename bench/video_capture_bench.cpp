// The capture module's frame path and the spatial resampler against libyuv
// called directly on the same frames: an NV12 640x360 camera frame rotated
// by 90 degrees into I420, and 1280x720 to 640x360 through the cheap path
// (box resampling) and the general scaler, both against libyuv's box filter.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <vector>

#include <libyuv/convert.h>
#include <libyuv/scale.h>

#include "ratio_report.h"
#include "video_engine/capture/video_capture_impl.h"
#include "video_engine/common/video_types.h"
#include "video_engine/process/spatial_resampler.h"
#include "video_engine/process/video_decimator.h"

namespace {

using namespace vme_engine;

using dodada_bench::Pair;

// Fills the buffer with a repeatable byte pattern that climbs by 7 per byte and gains one more at
// each multiple of 640, so neighbouring 640-byte rows differ: byte 0 is 0, and byte 640 is (4480 +
// 1) & 0xFF = 129.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 640) & 0xFF);
    }
    return bytes;
}

// Counts what reaches the capturer so the frame path cannot be skipped.
class CountingCapturer : public VideoCaptureDataCallback {
public:
    void OnIncomingCapturedFrame(int32_t, VideoFrame &frame, int32_t) override
    {
        bytes += frame.Length();
    }
    void OnIncomingCapturedTextureFrame(int32_t, VideoCaptureTextureRecord *) override {}
    void OnIncomingCapturedPixelBufferFrame(PixelBufferFrame *) override {}
    void OnIncomingCapturedCodedFrame(int32_t, VideoCaptureCodedFrame *) override {}
    int32_t GetConsumerMaxValue(int32_t *) override
    {
        return 0;
    }
    uint64_t bytes = 0;
};

void RegisterCapture()
{
    constexpr uint32_t kW = 640;
    constexpr uint32_t kH = 360;
    // The benchmark lambdas below capture nothing, so the frame, the output and the module have
    // static storage and outlive this function. The size is 640 * 360 * 3 / 2 = 345600 bytes.
    static const std::vector<uint8_t> nv12 = Pattern(kW * kH * 3 / 2);
    static std::vector<uint8_t> i420(kW * kH * 3 / 2);
    static CountingCapturer capturer;
    static VideoCaptureImpl *capture = [] {
        auto *module = new VideoCaptureImpl(1);
        module->RegisterCaptureDataCallback(&capturer);
        module->SetCaptureRotation(15);  // 90 degrees
        // Temporal decimation would drop some frames before the rotation and make those iterations
        // cheaper than the reference, which converts each one.
        module->Decimator()->EnableTemporalDecimation(0);
        return module;
    }();
    static VideoCaptureCapability info = [] {
        VideoCaptureCapability c;
        c.width = kW;
        c.height = kH;
        c.rawType = kVideoRawNV12;
        return c;
    }();
    Pair(
        "nv12_rotate90_640x360",
        [] {
            // A driver capture time: the same-millisecond check does not
            // drop frames of a tight loop.
            benchmark::DoNotOptimize(
                capture->IncomingFrame(nv12.data(), static_cast<uint32_t>(nv12.size()), info, 0, 1));
        },
        [] {
            uint8_t *y = i420.data();
            // The interleaved chroma starts at 640 * 360 = 230400 and keeps the 640-byte stride.
            // The rotated picture is 360 wide and 640 high, so the output strides are 360 for luma
            // and 180 for chroma, with U at 230400 and V at 288000. The width and height passed
            // are those of the source.
            benchmark::DoNotOptimize(libyuv::NV12ToI420Rotate(nv12.data(), kW, nv12.data() + kW * kH, kW, y, kH,
                                                              y + kW * kH, kH / 2, y + kW * kH * 5 / 4, kH / 2,
                                                              kW, kH, libyuv::kRotate90));
        });
}

void RegisterResample(const char *name, int32_t resamplerMode)
{
    constexpr uint32_t kIw = 1280, kIh = 720, kTw = 640, kTh = 360;
    // The lambdas copy these raw pointers, so the objects are kept on the heap for the rest of the
    // process; locals would be gone when the benchmarks run.
    auto *in = new VideoFrame();
    const std::vector<uint8_t> bytes = Pattern(kIw * kIh * 3 / 2);
    in->CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in->SetWidth(kIw);
    in->SetHeight(kIh);
    auto *out = new VideoFrame();
    auto *resampler = new VPMSimpleSpatialResampler();
    resampler->SetImageScaleType(resamplerMode);
    (void)resampler->SetTargetFrameSize(kTw, kTh);
    auto *reference = new std::vector<uint8_t>(kTw * kTh * 3 / 2);
    // Both sides read the same input frame but write to separate outputs, so neither one disturbs
    // the other.
    Pair(
        name, [=] { benchmark::DoNotOptimize(resampler->ResampleFrame(*in, *out, 1)); },
        [=] {
            const uint8_t *s = in->Buffer();
            uint8_t *d = reference->data();
            // The source planes start at 0, 921600 and 1152000, the target planes at 0, 230400 and
            // 288000. Both dimensions shrink by exactly 2.
            benchmark::DoNotOptimize(libyuv::I420Scale(s, kIw, s + kIw * kIh, kIw / 2, s + kIw * kIh * 5 / 4, kIw / 2,
                                                       kIw, kIh, d, kTw, d + kTw * kTh, kTw / 2,
                                                       d + kTw * kTh * 5 / 4, kTw / 2, kTw, kTh, libyuv::kFilterBox));
        });
}

}  // namespace

int main(int argc, char **argv)
{
    RegisterCapture();
    // Each call builds its own frames and resampler, so the two modes share no state.
    RegisterResample("resample_cheap_1280x720_to_640x360", kResamplerModeCheap);
    RegisterResample("resample_general_1280x720_to_640x360", kResamplerModeDefault);
    return dodada_bench::RunWithRatios(argc, argv);
}
