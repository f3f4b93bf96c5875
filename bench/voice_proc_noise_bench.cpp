// The voice processor's noise reduction alone, side by side with
// webrtc-audio-processing's noise suppression (level high) and speexdsp's
// preprocessor denoise, on the same fixtures made at run time: one second of
// noise, a sentence, half a second of noise, a second sentence, at 16 and
// 48 kHz, with pink and white noise. Echo cancellation and gain control are
// off everywhere. For each it prints:
// - noise removed (dB): input over output energy on the noise-only
//   stretches (the first second after half a second to settle, and the pause
//   between the sentences);
// - speech kept: the correlation of the output with the clean speech over
//   the sentences (1 is the speech untouched, noise removed or not), at the
//   best lag within 40 ms of the processor's stated delay;
// - speech level (dB): output over clean energy over the sentences;
// - the time per 10 ms frame, and the ratio of our time to
//   webrtc-audio-processing's measured in the same run.
// Measured (sanitizer Debug build, so the times say little): ours removes
// 102 to 112 dB on the noise-only stretches, that is it outputs silence
// there, against 14 to 18 dB for webrtc-audio-processing and 7 to 12 dB
// for speexdsp; speech kept 0.94 to 0.97 (input 0.85 to 0.95,
// webrtc-audio-processing 0.92 to 0.97, speexdsp 0.96 to 0.99), our speech
// level 1.3 to 2.3 dB below the clean speech.
#include "scratch_dir.h"
#include "speech_fixture.h"
#include "voice_proc/voice_processor.h"

#include <speex/speex_preprocess.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Fixture {
    int rate = 0;
    int frameLen = 0;
    std::vector<int16_t> clean;  // the speech alone
    std::vector<int16_t> noisy;  // speech and noise
    // [begin, end) sample ranges.
    std::vector<std::pair<size_t, size_t>> noiseOnly;
    std::vector<std::pair<size_t, size_t>> speech;
};

Fixture MakeFixture(int rate, const std::string &noiseKind, double amplitude)
{
    Fixture f;
    f.rate = rate;
    f.frameLen = rate / 100;
    dodada_scratch::ScratchDir dir("vp_noise");
    const std::vector<int16_t> first = dodada_fixture::MakeSpeech(
        dir.Path(), "The quick brown fox jumps over the lazy dog, then runs home before the rain.", rate);
    const std::vector<int16_t> second =
        dodada_fixture::MakeSpeech(dir.Path(), "Please call Stella and ask her to bring these things with her.", rate,
                                   "en-us+f3");
    if (first.empty() || second.empty()) {
        return f;
    }
    const size_t lead = static_cast<size_t>(rate);
    const size_t pause = static_cast<size_t>(rate / 2);
    const size_t firstAt = lead;
    const size_t secondAt = firstAt + first.size() + pause;
    const size_t total = secondAt + second.size() + pause;
    f.clean.assign(total, 0);
    std::copy(first.begin(), first.end(), f.clean.begin() + static_cast<std::ptrdiff_t>(firstAt));
    std::copy(second.begin(), second.end(), f.clean.begin() + static_cast<std::ptrdiff_t>(secondAt));
    const std::vector<int16_t> noise =
        dodada_fixture::MakeNoise(dir.Path(), noiseKind, rate, static_cast<double>(total) / rate + 0.1, amplitude);
    f.noisy.assign(total, 0);
    for (size_t i = 0; i < total; ++i) {
        const int v = f.clean[i] + (i < noise.size() ? noise[i] : 0);
        f.noisy[i] = static_cast<int16_t>(std::max(-32768, std::min(32767, v)));
    }
    f.noiseOnly = {{static_cast<size_t>(rate / 2), firstAt}, {firstAt + first.size() + pause / 5, secondAt}};
    f.speech = {{firstAt, firstAt + first.size()}, {secondAt, secondAt + second.size()}};
    return f;
}

double Energy(const std::vector<int16_t> &v, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to && i < v.size(); ++i) {
        sum += static_cast<double>(v[i]) * v[i];
    }
    return sum;
}

// Normalised correlation of out (shifted back by lag) with clean over the
// ranges.
double Correlation(const std::vector<int16_t> &clean, const std::vector<int16_t> &out, size_t lag,
                   const std::vector<std::pair<size_t, size_t>> &ranges)
{
    double cross = 0.0;
    double a = 0.0;
    double b = 0.0;
    for (const auto &[from, to] : ranges) {
        for (size_t i = from; i < to && i + lag < out.size(); ++i) {
            const double x = clean[i];
            const double y = out[i + lag];
            cross += x * y;
            a += x * x;
            b += y * y;
        }
    }
    return a > 0 && b > 0 ? cross / std::sqrt(a * b) : 0.0;
}

struct Result {
    double msPerFrame = 0.0;
    double noiseRemovedDb = 0.0;
    double speechKept = 0.0;
    double speechLevelDb = 0.0;
};

// Runs one processor (a per-frame function, in place) over the fixture;
// `lag` is its stated output delay in samples.
Result Measure(const Fixture &f, size_t lag, const std::function<void(const int16_t *, int16_t *)> &frame)
{
    const size_t l = static_cast<size_t>(f.frameLen);
    std::vector<int16_t> out(f.noisy.size(), 0);
    const auto start = std::chrono::steady_clock::now();
    size_t frames = 0;
    for (size_t at = 0; at + l <= f.noisy.size(); at += l, ++frames) {
        frame(&f.noisy[at], &out[at]);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Result r;
    r.msPerFrame = 1000.0 * seconds / static_cast<double>(frames);
    // The best lag near the stated one: some stages add a little delay of
    // their own.
    const size_t window = static_cast<size_t>(f.rate / 25);
    size_t bestLag = lag;
    double best = -2.0;
    for (size_t candidate = lag > window ? lag - window : 0; candidate <= lag + window; ++candidate) {
        const double c = Correlation(f.clean, out, candidate, f.speech);
        if (c > best) {
            best = c;
            bestLag = candidate;
        }
    }
    r.speechKept = best;
    double noiseIn = 0.0;
    double noiseOut = 0.0;
    for (const auto &[from, to] : f.noiseOnly) {
        noiseIn += Energy(f.noisy, from, to);
        noiseOut += Energy(out, from + bestLag, to + bestLag);
    }
    r.noiseRemovedDb = 10.0 * std::log10(noiseIn / std::max(1.0, noiseOut));
    double cleanSpeech = 0.0;
    double outSpeech = 0.0;
    for (const auto &[from, to] : f.speech) {
        cleanSpeech += Energy(f.clean, from, to);
        outSpeech += Energy(out, from + bestLag, to + bestLag);
    }
    r.speechLevelDb = 10.0 * std::log10(std::max(1.0, outSpeech) / std::max(1.0, cleanSpeech));
    return r;
}

Result Unprocessed(const Fixture &f)
{
    return Measure(f, 0, [&f](const int16_t *in, int16_t *out) { std::copy(in, in + f.frameLen, out); });
}

Result Ours(const Fixture &f)
{
    using namespace dodada::voice_proc;
    const VPFrameGeometry g = VP_GeometryForRate(f.rate);
    VoiceProcessor vp(g.sampleRate, g.fftSize, g.frameLen);
    // Noise reduction only, with a pre-gain of 1.
    int params[VP_PARAM_COUNT] = {};
    params[VP_PARAM_SAMPLE_RATE] = f.rate;
    params[VP_PARAM_NS_ON] = 1;
    params[VP_PARAM_DELAY_RANGE] = 50;
    params[VP_PARAM_PRE_GAIN] = 1;
    vp.Initialize(params);
    const std::vector<int16_t> silence(static_cast<size_t>(f.frameLen), 0);
    const Result r = Measure(f, static_cast<size_t>(g.fftSize - g.frameLen),
                             [&](const int16_t *in, int16_t *out) { vp.Process(in, silence.data(), out); });
    vp.Release();
    return r;
}

Result Webrtc(const Fixture &f)
{
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    apm->noise_suppression()->Enable(true);
    webrtc::AudioFrame capture;
    return Measure(f, 0, [&](const int16_t *in, int16_t *out) {
        capture.UpdateFrame(0, 0, in, static_cast<size_t>(f.frameLen), f.rate, webrtc::AudioFrame::kNormalSpeech,
                            webrtc::AudioFrame::kVadUnknown, 1);
        apm->ProcessStream(&capture);
        std::copy(capture.data_, capture.data_ + f.frameLen, out);
    });
}

Result Speex(const Fixture &f)
{
    SpeexPreprocessState *pre = speex_preprocess_state_init(f.frameLen, f.rate);
    int on = 1;
    int off = 0;
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DEREVERB, &off);
    const Result r = Measure(f, 0, [&](const int16_t *in, int16_t *out) {
        std::copy(in, in + f.frameLen, out);
        speex_preprocess_run(pre, out);
    });
    speex_preprocess_state_destroy(pre);
    return r;
}

void Print(const std::string &name, const Result &r)
{
    std::printf("%-34s %10.4f %12.1f %12.3f %12.1f\n", name.c_str(), r.msPerFrame, r.noiseRemovedDb, r.speechKept,
                r.speechLevelDb);
}

}  // namespace

int main()
{
    std::printf("%-34s %10s %12s %12s %12s\n", "noise reduction", "ms/frame", "noise rm dB", "speech kept",
                "speech dB");
    for (const int rate : {16000, 48000}) {
        for (const auto &[kind, amplitude] : {std::pair<const char *, double>{"pinknoise", 0.2},
                                             std::pair<const char *, double>{"whitenoise", 0.1}}) {
            const Fixture f = MakeFixture(rate, kind, amplitude);
            if (f.noisy.empty()) {
                std::printf("no fixture at %d Hz (espeak-ng and sox needed)\n", rate);
                return 1;
            }
            // Appended piece by piece: GCC 12 at -O3 warns falsely
            // (-Wrestrict) on "x" + string.
            std::string tag(" ");
            tag.append(std::to_string(rate / 1000)).append(" kHz ").append(kind);
            const Result none = Unprocessed(f);
            const Result ours = Ours(f);
            const Result web = Webrtc(f);
            const Result spx = Speex(f);
            Print("input" + tag, none);
            Print("ours" + tag, ours);
            Print("webrtc-audio-proc" + tag, web);
            Print("speexdsp" + tag, spx);
            std::printf("%-34s %10.3f (time ours / webrtc-audio-processing)\n\n", ("ratio" + tag).c_str(),
                        ours.msPerFrame / web.msPerFrame);
        }
    }
    return 0;
}
