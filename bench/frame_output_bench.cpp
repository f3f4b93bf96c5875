// Cost per video frame of the C++ interface's two raw-frame paths against
// one memcpy of the same 640x360 I420 frame ("ref", 345,600 bytes):
//  - frame_output: the engine's frame output hands a frame to the engine
//    handler's frame operation (release guard, handler lookup, conversion);
//  - raw_data: the media engine's raw-data callback hands a rendered frame
//    to two registered video observers (guard, fan-out under its lock).
// The engine runs over the real service.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "api/vrtc_engine_impl.h"
#include "api/vrtc_media_engine.h"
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

// The engine over the real service, or null (the case is skipped).
velora::rtc::IVRTCEngine *StartEngine(benchmark::State &state)
{
    velora::rtc::IVRTCEngine *engine = createVRtcEngine();
    velora::rtc::VRTCEngineConfig config;
    config.appId = "frame-output-bench";
    config.eventHandler = &g_sink;
    if (engine->initialize(&config) != 0) {
        state.SkipWithError("the engine did not start");
        return nullptr;
    }
    return engine;
}

void FrameOutputOurs(benchmark::State &state)
{
    velora::rtc::IVRTCEngine *engine = StartEngine(state);
    if (engine == nullptr) {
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

class Watcher : public velora::rtc::IVRTCVideoFrameObserver {
public:
    bool onVideoFrameCapture(const velora::rtc::VRTCExternalVideoFrame *frame) override
    {
        benchmark::DoNotOptimize(frame->data);
        return true;
    }
    bool onVideoFrameRender(const char *, const velora::rtc::VRTCExternalVideoFrame *frame) override
    {
        benchmark::DoNotOptimize(frame->data);
        return true;
    }
};

Watcher g_watchers[2];

void RawDataOurs(benchmark::State &state)
{
    velora::rtc::IVRTCEngine *engine = StartEngine(state);
    if (engine == nullptr) {
        return;
    }
    velora::rtc::IVRTCMediaEngine *media = engine->getMediaEngine();
    for (Watcher &w : g_watchers) {
        (void)media->setVideoFrameObserver(&w);
    }
    std::vector<uint8_t> pixels(kI420Len, 0x80);
    MediaCtrlRawDataFrame frame{};
    frame.video.mediaType = 1;
    frame.video.width = kWidth;
    frame.video.height = kHeight;
    frame.video.pcData = reinterpret_cast<uint64_t>(pixels.data());
    frame.video.uiDataLen = kI420Len;
    const auto room = static_cast<uint32_t>(static_cast<IVRTCEngineImpl *>(engine)->getHandle());
    for (auto _ : state) {
        benchmark::DoNotOptimize(VRTCRawDataCallback(room, "user", kVRTCRawRenderedVideo, &frame));
    }
    engine->release();
}

BENCHMARK(RawDataOurs)->Name("raw_data_360p/ours");
BENCHMARK(FrameOutputRef)->Name("raw_data_360p/ref");
BENCHMARK(FrameOutputOurs)->Name("frame_output_360p/ours");
BENCHMARK(FrameOutputRef)->Name("frame_output_360p/ref");

}  // namespace

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv);
}
