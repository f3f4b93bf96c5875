// The voice processor's transforms against FFTW3 (single-precision r2c and
// c2r), each run a forward and an inverse real FFT per iteration: the own
// radix-8/16 FFT and the kissfft wrapper both against FFTW, and the own FFT
// against the kissfft wrapper (goal: ratio at most 1). Then the echo
// canceller's time per 10 ms frame at 16 kHz with 50 candidate delays, and
// the neural noise suppressor's time per 10 ms step.
#include "ratio_report.h"

#include "voice_proc/ainr.h"
#include "voice_proc/inter_parameters.h"
#include "voice_proc/own_fft.h"
#include "voice_proc/vp_real_fft.h"
#include "voice_proc/vpaec.h"

#include <fftw3.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using dodada::voice_proc::VLDSU_CPX;

// The generator is local and its seed fixed, so every call starts the same sequence: two
// transforms compared at the same n get identical samples, and a shorter signal is a prefix of a
// longer one. Values stay within ±30000, inside the 16-bit range.
std::vector<float> Signal(int n)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> dist(-30000.0f, 30000.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float &v : x) {
        v = dist(rng);
    }
    return x;
}

void OwnFft(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> x = Signal(n);
    // Handed to the init call only, while the transforms get just st and work. Keep this vector
    // alive and unresized as long as st is in use.
    std::vector<uint8_t> tables(dodada::voice_proc::AudioVqeVoiceFloatFftWorkBytes(n));
    std::vector<uint8_t> work(dodada::voice_proc::AudioVqeVoiceFloatFftWorkBytes(n));
    dodada::voice_proc::AudioVqeVoiceFloatFftState st{};
    dodada::voice_proc::AudioVqeVoiceFloatFftInitFloat32(n, &st, tables.data());
    // A real signal's spectrum is conjugate symmetric, so n / 2 + 1 bins hold all of it: 129 for n
    // = 256.
    std::vector<VLDSU_CPX> spectrum(static_cast<size_t>(n / 2 + 1));
    std::vector<float> back(static_cast<size_t>(n));
    for (auto _ : state) {
        // The input is never overwritten by the inverse's result, so each iteration transforms the
        // same samples and values can't grow from one round to the next, whatever scaling the
        // inverse applies.
        dodada::voice_proc::AudioVqeVoiceFloatFftR2cFloat32Neon(x.data(), spectrum.data(), &st, work.data());
        dodada::voice_proc::AudioVqeVoiceFloatFftC2rFloat32Neon(spectrum.data(), back.data(), &st, work.data());
        benchmark::DoNotOptimize(back.data());
    }
}

void KissFft(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> x = Signal(n);
    dodada::voice_proc::VPRealFft fft;
    // Setup for this size stays outside the loop, so only the two transforms are timed.
    fft.Create(n);
    std::vector<VLDSU_CPX> spectrum(static_cast<size_t>(n / 2 + 1));
    std::vector<float> back(static_cast<size_t>(n));
    for (auto _ : state) {
        fft.Forward(x.data(), spectrum.data());
        fft.Inverse(spectrum.data(), back.data());
        benchmark::DoNotOptimize(back.data());
    }
}

void Fftw(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<float> x = Signal(n);
    float *in = fftwf_alloc_real(static_cast<size_t>(n));
    float *back = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex *spectrum = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    // Both plans are tied to these buffers, which fftwf_execute then uses without being told, so
    // none may be freed or replaced before the loop ends.
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, in, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, spectrum, back, FFTW_MEASURE);
    // Must follow the planning: FFTW_MEASURE runs trial transforms that overwrite the arrays, so
    // samples copied in earlier would be lost.
    std::copy(x.begin(), x.end(), in);
    for (auto _ : state) {
        fftwf_execute(forward);
        // A c2r transform may destroy its input. That does no harm here, because the forward
        // transform refills spectrum on the next iteration.
        fftwf_execute(inverse);
        benchmark::DoNotOptimize(back);
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(in);
    fftwf_free(back);
    fftwf_free(spectrum);
}

// One 10 ms frame of the echo canceller at 16 kHz, D = 50: microphone =
// the reference of 12 frames earlier plus a little noise, so that the
// delay search and both filter paths are busy.
void EchoCancellerFrame(benchmark::State &state)
{
    const int rate = 16000;
    const int n = 512;
    const int bins = n / 2 + 1;
    // The canceller and the record below live across iterations, so each timed frame continues
    // from the state the previous ones left. 160 samples are 10 ms at this rate.
    dodada::voice_proc::VPAEC aec(rate, n, 160);
    const int params[10] = {rate, 1, 1, 1, 0, 0, 50, 5, 0, 0};
    aec.Initialize(params);
    dodada::voice_proc::InterParameters record(bins);
    std::mt19937 rng(7);
    std::normal_distribution<float> dist(0.0f, 3000.0f);
    // The references repeat after 64 frames, more than the 50 candidate delays. An echo 12 frames
    // old next matches at 76, out of the search's reach.
    const int frames = 64;
    std::vector<std::vector<VLDSU_CPX>> refs(frames, std::vector<VLDSU_CPX>(static_cast<size_t>(bins)));
    for (auto &frame : refs) {
        for (VLDSU_CPX &v : frame) {
            v = VLDSU_CPX(dist(rng), dist(rng));
        }
    }
    std::vector<VLDSU_CPX> mic(static_cast<size_t>(bins));
    std::vector<VLDSU_CPX> out(static_cast<size_t>(bins));
    int frame = 0;
    for (auto _ : state) {
        const auto &ref = refs[static_cast<size_t>(frame % frames)];
        // Adding frames before the modulo keeps the index non-negative during the first 12
        // iterations: frame 0 reads slot 52, and frame 12 reads slot 0, the reference played at
        // frame 0.
        const auto &echo = refs[static_cast<size_t>((frame + frames - 12) % frames)];
        for (int k = 0; k < bins; ++k) {
            // The echo has a deviation of 1500 per component and the noise 30, about 34 dB lower.
            mic[k] = VLDSU_CPX(0.5f * echo[k].re() + 0.01f * dist(rng), 0.5f * echo[k].im() + 0.01f * dist(rng));
        }
        aec.Process(&record, mic.data(), ref.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        ++frame;
    }
    aec.Release();
}

// One step of the neural noise suppressor (16 kHz, 10 ms of audio); the
// time per iteration over 10 ms is its real-time factor.
void NeuralStep(benchmark::State &state)
{
    std::vector<uint8_t> handle(static_cast<size_t>(dodada::voice_proc::AudioVoiceVqeAinrGetSize(1)));
    // Allocated as floats, so the byte count is divided by the element size.
    std::vector<float> scratch(dodada::voice_proc::kAinrScratchBytes / sizeof(float));
    // The handle was sized for the argument 1, so the same value has to be passed here.
    dodada::voice_proc::AudioVoiceVqeAinrInit(handle.data(), 1);
    const std::vector<float> input = Signal(dodada::voice_proc::kAinrSpectrumFloats);
    std::vector<float> spectrum(input.size());
    std::vector<float> mask(dodada::voice_proc::kAinrBins);
    for (auto _ : state) {
        for (size_t i = 0; i < input.size(); ++i) {
            // Refilled on every pass because the call below takes a writable pointer, so each step
            // starts from the same values. Dividing by 32768 brings ±30000 to about ±0.92.
            spectrum[i] = input[i] / 32768.0f;
        }
        dodada::voice_proc::AudioVoiceVqeAinrApply(handle.data(), spectrum.data(), mask.data(), scratch.data());
        benchmark::DoNotOptimize(mask.data());
    }
}

}  // namespace

int main(int argc, char **argv)
{
    for (const int n : {256, 512, 1024, 2048}) {
        const std::string size = std::to_string(n);
        // The names in a pair differ only in ours and ref, and the size passed through Arg comes
        // back as state.range(0). OwnFft is registered under two groups, so each ratio has its own
        // measurement.
        benchmark::RegisterBenchmark(("real_fft_own_vs_fftw/ours/" + size).c_str(), OwnFft)->Arg(n);
        benchmark::RegisterBenchmark(("real_fft_own_vs_fftw/ref/" + size).c_str(), Fftw)->Arg(n);
        benchmark::RegisterBenchmark(("real_fft_own_vs_kissfft/ours/" + size).c_str(), OwnFft)->Arg(n);
        benchmark::RegisterBenchmark(("real_fft_own_vs_kissfft/ref/" + size).c_str(), KissFft)->Arg(n);
    }
    // 1536 is 3 * 512, the one size here that is not a power of two, and it is run for the kissfft
    // wrapper and FFTW only.
    for (const int n : {256, 512, 1024, 1536, 2048}) {
        const std::string size = std::to_string(n);
        benchmark::RegisterBenchmark(("real_fft_kissfft_vs_fftw/ours/" + size).c_str(), KissFft)->Arg(n);
        benchmark::RegisterBenchmark(("real_fft_kissfft_vs_fftw/ref/" + size).c_str(), Fftw)->Arg(n);
    }
    // These last two have no ref partner, so they give times and no ratio.
    benchmark::RegisterBenchmark("echo_canceller_frame_16k_d50", EchoCancellerFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("neural_step_16k", NeuralStep)->Unit(benchmark::kMicrosecond);
    return dodada_bench::RunWithRatios(argc, argv);
}
