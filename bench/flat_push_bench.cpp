// Cost of the flat frame pushes against a plain memcpy of the same frame:
//  - video_push: VL_RTC_PushExternalVideoFrame of an I420 frame (argument
//    is the frame height: 360p, 720p, 1080p) against copying its pixels;
//  - audio_push: VL_RTC_PushExternalAudioFrame of one 10 ms frame (argument
//    is the sample rate, 16-bit stereo) against copying its samples.
// External media is replaced by a sink that takes the frame and returns 0,
// so "ours" is the flat layer's own per-frame work: the length check of the
// frame and the hand-over, without time stamps, JSON or allocation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_media_hooks.h"
#include "ratio_report.h"

namespace {

uint32_t SinkVideo(const RtcVideoFrame *frame)
{
    benchmark::DoNotOptimize(frame);
    return 0;
}

uint32_t SinkAudio(const void *buffer, uint32_t)
{
    benchmark::DoNotOptimize(buffer);
    return 0;
}

uint32_t g_audioFrameLen = 0;

uint32_t AudioFrameLen(void)
{
    return g_audioFrameLen;
}

void InstallSink()
{
    RtcApiMediaHooks hooks{};
    hooks.extMediaPushVideoFrame = &SinkVideo;
    hooks.extMediaPushDataFrame = &SinkVideo;
    hooks.extMediaPushAudioFrame = &SinkAudio;
    hooks.extMediaGetAudioFrameLen = &AudioFrameLen;
    RtcApiSetMediaHooks(&hooks);
}

uint32_t I420Len(uint32_t height)
{
    const uint32_t width = height * 16 / 9;
    return width * height * 3 / 2;
}

void VideoPushOurs(benchmark::State &state)
{
    InstallSink();
    const auto height = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> pixels(I420Len(height), 0x80);
    RtcVideoFrame frame{};
    frame.format = 0;
    frame.width = height * 16 / 9;
    frame.height = height;
    frame.data = pixels.data();
    frame.dataLen = static_cast<uint32_t>(pixels.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(VL_RTC_PushExternalVideoFrame(&frame));
    }
    RtcApiSetMediaHooks(nullptr);
}

void VideoPushRef(benchmark::State &state)
{
    const auto height = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> pixels(I420Len(height), 0x80);
    std::vector<uint8_t> copy(pixels.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), pixels.data(), pixels.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

uint32_t AudioFrameBytes(uint32_t sampleRate)
{
    return sampleRate / 100 * 2 * 2;
}

void AudioPushOurs(benchmark::State &state)
{
    InstallSink();
    const auto rate = static_cast<uint32_t>(state.range(0));
    g_audioFrameLen = AudioFrameBytes(rate);
    std::vector<uint8_t> samples(g_audioFrameLen, 0x11);
    for (auto _ : state) {
        benchmark::DoNotOptimize(VL_RTC_PushExternalAudioFrame(samples.data(), g_audioFrameLen));
    }
    RtcApiSetMediaHooks(nullptr);
}

void AudioPushRef(benchmark::State &state)
{
    const auto rate = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> samples(AudioFrameBytes(rate), 0x11);
    std::vector<uint8_t> copy(samples.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), samples.data(), samples.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(VideoPushOurs)->Name("video_push/ours")->Arg(360)->Arg(720)->Arg(1080);
BENCHMARK(VideoPushRef)->Name("video_push/ref")->Arg(360)->Arg(720)->Arg(1080);
BENCHMARK(AudioPushOurs)->Name("audio_push/ours")->Arg(16000)->Arg(48000);
BENCHMARK(AudioPushRef)->Name("audio_push/ref")->Arg(16000)->Arg(48000);

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv);
}
