// The howling detector's own 256-point complex FFT against kissfft's
// 256-point complex transform on the same data (goal: ratio at most 1.5),
// and the detector's whole time per 10 ms frame of a howling tone at 16 and
// 48 kHz (the budget of a frame is 10 ms of audio).
#include <kiss_fft.h>

#include <cmath>
#include <vector>

#include "audio_engine/howling/vme_howling.h"
#include "audio_engine/howling/vme_howling_fft.h"
#include "ratio_report.h"

namespace {

// Times two 256-point transforms over the same signal and, on its own, the detector over whole 10
// ms frames. Signal makes the input for all three before their timed loops start, so sine
// generation is not counted. main registers the FFT pair as /ours and /ref under one prefix and
// runs the detector once per sample rate.
constexpr int kSize = 256;

// w is in radians per sample. The two sines add up to at most 8500 in magnitude, so DetectorFrame
// can narrow the values to int16_t without overflow.
std::vector<float> Signal(int n, double w)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        x[static_cast<size_t>(i)] = static_cast<float>(std::sin(w * i) * 8000.0 + std::sin(0.37 * i) * 500.0);
    }
    return x;
}

void OwnFft(benchmark::State &state)
{
    VME_HOWLING_FFT_STRU fft{};
    (void)VME_HowlingFft_Init(&fft, kSize);
    const std::vector<float> input = Signal(kSize, 0.8);
    std::vector<float> re(kSize);
    std::vector<float> im(kSize);
    for (auto _ : state) {
        // The transform works in place, so both arrays are refilled for each run; the reference
        // also loads its input inside the timed loop.
        re = input;
        std::fill(im.begin(), im.end(), 0.0F);
        VME_HowlingFft_Run(&fft, re.data(), im.data(), 0);
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
    }
}

void KissFft(benchmark::State &state)
{
    kiss_fft_cfg cfg = kiss_fft_alloc(kSize, 0, nullptr, nullptr);
    const std::vector<float> input = Signal(kSize, 0.8);
    std::vector<kiss_fft_cpx> in(kSize);
    std::vector<kiss_fft_cpx> out(kSize);
    for (auto _ : state) {
        for (int i = 0; i < kSize; ++i) {
            in[static_cast<size_t>(i)].r = input[static_cast<size_t>(i)];
            in[static_cast<size_t>(i)].i = 0.0F;
        }
        kiss_fft(cfg, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    kiss_fft_free(cfg);
}

void DetectorFrame(benchmark::State &state)
{
    const int rate = static_cast<int>(state.range(0));
    VME_HOWLING_DETECTOR_STRU *detector = howling_create();
    (void)howling_init(detector, rate, 10);
    const int frame = rate / 100;
    // Two seconds of a 2 kHz tone: at 16000 that is 32000 samples, or 200 frames of 160, with w
    // about 0.785.
    const std::vector<float> tone = Signal(rate * 2, 2 * M_PI * 2000.0 / rate);
    std::vector<int16_t> samples(tone.begin(), tone.end());
    size_t at = 0;
    for (auto _ : state) {
        // Starts over when no whole frame is left, without initialising the detector again.
        if (at + static_cast<size_t>(frame) > samples.size()) {
            at = 0;
        }
        benchmark::DoNotOptimize(howling_process(detector, samples.data() + at, nullptr));
        at += static_cast<size_t>(frame);
    }
    howling_free(detector);
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("howling_fft_256/ours", OwnFft);
    benchmark::RegisterBenchmark("howling_fft_256/ref", KissFft);
    benchmark::RegisterBenchmark("howling_detector_frame_10ms", DetectorFrame)
        ->Arg(16000)
        ->Arg(48000)
        ->Unit(benchmark::kMicrosecond);
    return dodada_bench::RunWithRatios(argc, argv);
}
