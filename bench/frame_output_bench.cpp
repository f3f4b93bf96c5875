// Cost of the engine's raw frame output per video frame against one memcpy
// of the same 640x360 I420 frame: "ours" hands a frame from the service to
// the application's frame operation (the release guard, the handler lookup
// and the conversion into the interface's frame record), "ref" copies the
// frame's 345,600 bytes once. The engine runs over the real service.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "api/vrtc_engine_impl.h"
#include "dodada/rtc/ivrtc_engine.h"
#include "ratio_report.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr uint32_t kI420Len = kWidth * kHeight * 3 / 2;

class FrameSink : public velora::rtc::IVRTCEngineEventHandler {
public:
    void onRenderExternalVideoFrame(const char *, int, const char *,
                                    const velora::rtc::VRTCExternalVideoFrame *frame) override
    {
        benchmark::DoNotOptimize(frame->data);
    }
};

FrameSink g_sink;

void FrameOutputOurs(benchmark::State &state)
{
    velora::rtc::IVRTCEngine *engine = createVRtcEngine();
    velora::rtc::VRTCEngineConfig config;
    config.appId = "frame-output-bench";
    config.eventHandler = &g_sink;
    if (engine->initialize(&config) != 0) {
        state.SkipWithError("the engine did not start");
        return;
    }
    std::vector<uint8_t> pixels(kI420Len, 0x80);
    RtcExtMediaFrame frame{};
    frame.mediaType = 1;
    frame.param.videoFrame.width = kWidth;
    frame.param.videoFrame.height = kHeight;
    frame.param.videoFrame.data = pixels.data();
    frame.param.videoFrame.dataLen = kI420Len;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VRTCExtMediaFrameOutput("room", "user", 1, &frame));
    }
    engine->release();
}

void FrameOutputRef(benchmark::State &state)
{
    std::vector<uint8_t> pixels(kI420Len, 0x80);
    std::vector<uint8_t> copy(kI420Len);
    for (auto _ : state) {
        std::memcpy(copy.data(), pixels.data(), kI420Len);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(FrameOutputOurs)->Name("frame_output_360p/ours");
BENCHMARK(FrameOutputRef)->Name("frame_output_360p/ref");

}  // namespace

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv);
}
