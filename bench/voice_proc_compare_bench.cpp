// The voice processor side by side with webrtc-audio-processing (echo
// cancellation with the fixture's delay hint, noise suppression, adaptive
// digital gain control) and speexdsp (echo cancellation, then the
// preprocessor with denoise and gain control) on the same mix made at run
// time: at 16 and 48 kHz, one second of noise, far-end speech through a room
// response with noise, the near-end talker joining for the second half of
// the far-end speech (double talk), then the near-end talker alone.
// Prints, for each processor:
// - the time per 10 ms frame and the ratio of ours to webrtc-audio-
//   processing's (goal: at most 1), medians of repeated passes;
// - the echo reduction over the far-end-only stretch, over all of it and
//   over only the frames the processor let through (not all zero), with
//   the share of frames it shut: a noise gate that outputs zeros gives a
//   huge reduction that says nothing about echo removal;
// - the noise reduction over the noise-only stretch with its shut share;
// - during double talk, what a listener gets of the near-end talker: the
//   best correlation of the output with the clean near-end speech in the
//   mix over output delays of up to 20 ms, and the output's level against
//   it (dB; 0 keeps the talker's level).
#include "scratch_dir.h"
#include "speech_fixture.h"
#include "voice_proc/voice_processor.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Fixture {
    int rate = 0;
    int frameLen = 0;
    int delayFrames = 8;
    std::vector<int16_t> far;  // played out, same length as mic
    std::vector<int16_t> mic;
    std::vector<float> nearClean;  // the near-end talker's share of mic
    size_t farStart = 0;
    size_t talkStart = 0;  // double talk: near-end speech over far-end
    size_t talkEnd = 0;
    size_t nearStart = 0;
};

Fixture MakeFixture(int rate)
{
    Fixture f;
    f.rate = rate;
    f.frameLen = rate / 100;
    dodada_scratch::ScratchDir dir("vp_compare");
    const std::vector<int16_t> farSpeech = dodada_fixture::MakeSpeech(
        dir.Path(),
        "The quick brown fox jumps over the lazy dog. Bright vixens jump, dozy fowl quack. "
        "A wizard's job is to vex chumps quickly in fog. How vexingly quick daft zebras jump.",
        rate);
    const std::vector<int16_t> nearSpeech =
        dodada_fixture::MakeSpeech(dir.Path(), "Please call Stella and ask her to bring these things with her.", rate,
                                "en-us+f3");
    f.farStart = static_cast<size_t>(rate);
    const size_t farEnd = f.farStart + farSpeech.size();
    f.talkStart = f.farStart + farSpeech.size() / 2;
    f.talkEnd = std::min(farEnd, f.talkStart + nearSpeech.size());
    f.nearStart = farEnd + static_cast<size_t>(rate / 2);
    const size_t total = f.nearStart + nearSpeech.size();
    const std::vector<int16_t> noise =
        dodada_fixture::MakeNoise(dir.Path(), "pinknoise", rate, static_cast<double>(total) / rate + 0.1, 0.01);
    f.far.assign(total, 0);
    std::copy(farSpeech.begin(), farSpeech.end(), f.far.begin() + static_cast<std::ptrdiff_t>(f.farStart));
    const std::vector<float> room = dodada_fixture::MakeRoomResponse(rate / 50, rate / 250.0f, 0.4f, 5);
    const std::vector<float> echo = dodada_fixture::MakeEcho(f.far, room, f.delayFrames * f.frameLen);
    f.mic.assign(total, 0);
    f.nearClean.assign(total, 0.0f);
    for (size_t i = f.talkStart; i < f.talkEnd; ++i) {
        f.nearClean[i] = 0.5f * nearSpeech[i - f.talkStart];
    }
    for (size_t i = f.nearStart; i < total; ++i) {
        f.nearClean[i] = 0.5f * nearSpeech[i - f.nearStart];
    }
    for (size_t i = 0; i < total; ++i) {
        float v = echo[i] + (i < noise.size() ? noise[i] : 0.0f) + f.nearClean[i];
        f.mic[i] = static_cast<int16_t>(std::lround(std::max(-32768.0f, std::min(32767.0f, v))));
    }
    return f;
}

struct Result {
    double msPerFrame = 0.0;
    double echoReductionDb = 0.0;
    double echoReductionOpenDb = 0.0;  // over the frames let through only
    double echoShutShare = 0.0;        // frames of all zeros, 0..1
    double noiseReductionDb = 0.0;
    double noiseShutShare = 0.0;
    double talkCorrelation = 0.0;  // output against the clean near-end speech
    double talkLevelDb = 0.0;      // output energy against the near-end's
};

double Energy(const std::vector<int16_t> &v, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to && i < v.size(); ++i) {
        sum += static_cast<double>(v[i]) * v[i];
    }
    return sum;
}

// The input and output energy over the whole frames of [from, to) whose
// output is not all zeros, and the share of frames that are.
struct Gated {
    double micEnergy = 0.0;
    double outEnergy = 0.0;
    double shutShare = 0.0;
};

Gated OpenFrames(const Fixture &f, const std::vector<int16_t> &out, size_t lag, size_t from, size_t to)
{
    const size_t l = static_cast<size_t>(f.frameLen);
    Gated g;
    size_t frames = 0;
    size_t shut = 0;
    for (size_t at = from; at + l <= to && at + lag + l <= out.size(); at += l, ++frames) {
        const double outFrame = Energy(out, at + lag, at + lag + l);
        if (outFrame == 0.0) {
            ++shut;
            continue;
        }
        g.micEnergy += Energy(f.mic, at, at + l);
        g.outEnergy += outFrame;
    }
    g.shutShare = frames > 0 ? static_cast<double>(shut) / static_cast<double>(frames) : 0.0;
    return g;
}

// Runs one processor (a per-frame function) over the fixture; `lag` is its
// output delay in samples.
Result Measure(const Fixture &f, size_t lag, const std::function<void(const int16_t *, const int16_t *, int16_t *)> &frame)
{
    const size_t l = static_cast<size_t>(f.frameLen);
    std::vector<int16_t> out(f.mic.size(), 0);
    const auto start = std::chrono::steady_clock::now();
    size_t frames = 0;
    for (size_t at = 0; at + l <= f.mic.size(); at += l, ++frames) {
        frame(&f.mic[at], &f.far[at], &out[at]);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Result r;
    r.msPerFrame = 1000.0 * seconds / static_cast<double>(frames);
    // Far end only, after 1.5 s to converge, up to the double talk; noise
    // only, after 0.5 s.
    const size_t echoFrom = f.farStart + static_cast<size_t>(f.rate * 3 / 2);
    const size_t echoTo = f.talkStart;
    r.echoReductionDb = 10.0 * std::log10(Energy(f.mic, echoFrom, echoTo) /
                                          std::max(1.0, Energy(out, echoFrom + lag, echoTo + lag)));
    const Gated echo = OpenFrames(f, out, lag, echoFrom, echoTo);
    r.echoReductionOpenDb = 10.0 * std::log10(echo.micEnergy / std::max(1.0, echo.outEnergy));
    r.echoShutShare = echo.shutShare;
    const size_t noiseFrom = static_cast<size_t>(f.rate / 2);
    r.noiseReductionDb = 10.0 * std::log10(Energy(f.mic, noiseFrom, f.farStart) /
                                           std::max(1.0, Energy(out, noiseFrom + lag, f.farStart + lag)));
    r.noiseShutShare = OpenFrames(f, out, lag, noiseFrom, f.farStart).shutShare;
    // Double talk, after 0.5 s of it: the best correlation over output
    // delays of up to 20 ms beyond the stated one (a processor may delay
    // its output by part of a frame), and the level at that delay.
    const size_t talkFrom = f.talkStart + static_cast<size_t>(f.rate / 2);
    r.talkCorrelation = -1.0;
    for (size_t extra = 0; extra <= static_cast<size_t>(f.rate / 50); ++extra) {
        double cross = 0.0;
        double outEnergy = 0.0;
        double nearEnergy = 0.0;
        for (size_t i = talkFrom; i < f.talkEnd && i + lag + extra < out.size(); ++i) {
            const double o = out[i + lag + extra];
            cross += o * f.nearClean[i];
            outEnergy += o * o;
            nearEnergy += static_cast<double>(f.nearClean[i]) * f.nearClean[i];
        }
        const double correlation = cross / std::max(1.0, std::sqrt(outEnergy * nearEnergy));
        if (correlation > r.talkCorrelation) {
            r.talkCorrelation = correlation;
            r.talkLevelDb = 10.0 * std::log10(std::max(1.0, outEnergy) / std::max(1.0, nearEnergy));
        }
    }
    return r;
}

Result Ours(const Fixture &f)
{
    const dodada::voice_proc::VPFrameGeometry g = dodada::voice_proc::VP_GeometryForRate(f.rate);
    dodada::voice_proc::VoiceProcessor vp(g.sampleRate, g.fftSize, g.frameLen);
    // The capture settings with a pre-gain of 1, as the others get none.
    const int params[10] = {f.rate, 1, 1, 1, 0, 0, 50, 1, 0, 0};
    vp.Initialize(params);
    const Result r = Measure(f, static_cast<size_t>(g.fftSize - g.frameLen),
                             [&vp](const int16_t *mic, const int16_t *far, int16_t *out) { vp.Process(mic, far, out); });
    vp.Release();
    return r;
}

Result Webrtc(const Fixture &f)
{
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    apm->echo_cancellation()->enable_drift_compensation(false);
    apm->echo_cancellation()->Enable(true);
    apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    apm->noise_suppression()->Enable(true);
    apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
    apm->gain_control()->Enable(true);
    webrtc::AudioFrame capture;
    webrtc::AudioFrame render;
    const int delayMs = f.delayFrames * 10;
    return Measure(f, 0, [&](const int16_t *mic, const int16_t *far, int16_t *out) {
        render.UpdateFrame(0, 0, far, static_cast<size_t>(f.frameLen), f.rate, webrtc::AudioFrame::kNormalSpeech,
                           webrtc::AudioFrame::kVadUnknown, 1);
        apm->ProcessReverseStream(&render);
        capture.UpdateFrame(0, 0, mic, static_cast<size_t>(f.frameLen), f.rate, webrtc::AudioFrame::kNormalSpeech,
                            webrtc::AudioFrame::kVadUnknown, 1);
        apm->set_stream_delay_ms(delayMs);
        apm->ProcessStream(&capture);
        std::copy(capture.data_, capture.data_ + f.frameLen, out);
    });
}

Result Speex(const Fixture &f)
{
    SpeexEchoState *echo = speex_echo_state_init(f.frameLen, f.rate / 5);  // 200 ms tail
    int rate = f.rate;
    speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    SpeexPreprocessState *pre = speex_preprocess_state_init(f.frameLen, f.rate);
    int on = 1;
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_AGC, &on);
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
    const Result r = Measure(f, 0, [&](const int16_t *mic, const int16_t *far, int16_t *out) {
        speex_echo_cancellation(echo, mic, far, out);
        speex_preprocess_run(pre, out);
    });
    speex_preprocess_state_destroy(pre);
    speex_echo_state_destroy(echo);
    return r;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

// Each rate runs ours and webrtc-audio-processing alternately, kRounds
// passes each over the whole fixture, so a drift in the machine's speed
// falls on both; the time per frame is the median of the passes and the
// ratio that of the medians, printed with the range of the per-pass ratios
// and the machine's load. speexdsp runs once, for its figures.
int main()
{
    constexpr int kRounds = 9;
    std::printf("%-24s %9s %9s %9s %7s %9s %7s %8s %8s\n", "pipeline", "ms/frame", "echo dB", "open dB", "shut",
                "noise dB", "shut", "DT corr", "DT dB");
    for (const int rate : {16000, 48000}) {
        const Fixture f = MakeFixture(rate);
        if (f.mic.empty()) {
            std::printf("no fixture at %d Hz (espeak-ng and sox needed)\n", rate);
            return 1;
        }
        Result ours;
        Result web;
        std::vector<double> oursMs;
        std::vector<double> webMs;
        std::vector<double> ratios;
        for (int round = 0; round < kRounds; ++round) {
            ours = Ours(f);
            web = Webrtc(f);
            oursMs.push_back(ours.msPerFrame);
            webMs.push_back(web.msPerFrame);
            ratios.push_back(ours.msPerFrame / web.msPerFrame);
        }
        ours.msPerFrame = Median(oursMs);
        web.msPerFrame = Median(webMs);
        const Result spx = Speex(f);
        const std::string hz = std::to_string(rate / 1000) + " kHz";
        const auto row = [](const std::string &name, const Result &r) {
            // With every frame shut there is no open reduction to state.
            char open[16] = "n/a";
            if (r.echoShutShare < 1.0) {
                std::snprintf(open, sizeof(open), "%.1f", r.echoReductionOpenDb);
            }
            std::printf("%-24s %9.4f %9.1f %9s %6.0f%% %9.1f %6.0f%% %8.3f %8.1f\n", name.c_str(), r.msPerFrame,
                        r.echoReductionDb, open, 100.0 * r.echoShutShare, r.noiseReductionDb,
                        100.0 * r.noiseShutShare, r.talkCorrelation, r.talkLevelDb);
        };
        row("ours " + hz, ours);
        row("webrtc-audio-proc " + hz, web);
        row("speexdsp " + hz, spx);
        double load[3] = {0.0, 0.0, 0.0};
        (void)getloadavg(load, 3);
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("%-24s %9.3f (time ours / webrtc-audio-processing, medians of %d passes; per pass %.3f-%.3f; "
                    "load %.2f %.2f %.2f)\n\n",
                    ("ratio " + hz).c_str(), ours.msPerFrame / web.msPerFrame, kRounds, *low, *high, load[0], load[1],
                    load[2]);
    }
    return 0;
}
