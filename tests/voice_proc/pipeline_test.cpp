// The frame pipeline and its entry points: delay, pre-gain and low cut with
// every module off, saturation, the geometry per rate, the equaliser, the
// entry points' life cycle, the down direction's shared buffer, and echo
// removal with the capture settings.
#include "voice_proc/voice_processor.h"

#include "scratch_dir.h"
#include "speech_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace dodada::voice_proc {
namespace {

// Tones at 500, 1100 and 2300 Hz plus a DC offset, all scaled by amplitude.
std::vector<int16_t> TonesWithOffset(int rate, size_t samples, float amplitude, float offset)
{
    std::vector<int16_t> x(samples);
    for (size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double v = amplitude * (std::sin(2 * M_PI * 500 * t) + std::sin(2 * M_PI * 1100 * t + 1.0) +
                                      std::sin(2 * M_PI * 2300 * t + 2.0)) +
                         offset;
        x[i] = static_cast<int16_t>(std::lround(v));
    }
    return x;
}

std::vector<int> AllOff(int rate, int preGain)
{
    return {rate, 0, 0, 0, 0, 0, 50, preGain, 0, 0};
}

// Runs a processor over the whole input, frame by frame, ref = silence.
std::vector<int16_t> RunAll(VoiceProcessor &vp, const std::vector<int16_t> &in)
{
    const size_t l = static_cast<size_t>(vp.FrameLen());
    std::vector<int16_t> out(in.size(), 0);
    const std::vector<int16_t> silent(l, 0);
    for (size_t at = 0; at + l <= in.size(); at += l) {
        vp.Process(&in[at], silent.data(), &out[at]);
    }
    return out;
}

struct PassCase {
    const char *name;
    int rate;
    int preGainParam;
    float gain;
    int fftSize;
    int frameLen;
    int lowCutBins;
    double minSnrDb;  // measured value less 4 dB
};

class PipelinePassThrough : public ::testing::TestWithParam<PassCase> {};

// With every module off the output is the input delayed by N - L samples and
// scaled by the pre-gain; the low cut removes the DC offset and leaves the
// tones above it.
TEST_P(PipelinePassThrough, DelaysScalesAndCutsTheLowEnd)
{
    const PassCase c = GetParam();
    const VPFrameGeometry g = VP_GeometryForRate(c.rate);
    ASSERT_EQ(g.fftSize, c.fftSize);
    ASSERT_EQ(g.frameLen, c.frameLen);
    VoiceProcessor vp(g.sampleRate, g.fftSize, g.frameLen);
    const std::vector<int> params = AllOff(c.rate, c.preGainParam);
    ASSERT_EQ(vp.Initialize(params.data()), 1);
    EXPECT_EQ(vp.PreGain(), c.gain);
    EXPECT_EQ(vp.LowCutBins(), c.lowCutBins);
    const float amplitude = 2000.0f / c.gain;
    const float offset = 1500.0f / c.gain;
    const std::vector<int16_t> in = TonesWithOffset(c.rate, static_cast<size_t>(g.frameLen) * 100, amplitude, offset);
    const std::vector<int16_t> withoutOffset = TonesWithOffset(c.rate, in.size(), amplitude, 0.0f);
    const std::vector<int16_t> out = RunAll(vp, in);
    const size_t delay = static_cast<size_t>(g.fftSize - g.frameLen);
    const size_t from = static_cast<size_t>(g.fftSize) * 2;
    double mean = 0.0;
    for (size_t i = from; i < out.size(); ++i) {
        mean += out[i];
    }
    mean /= static_cast<double>(out.size() - from);
    double signal = 0.0;
    double error = 0.0;
    for (size_t i = from; i < out.size(); ++i) {
        const double expected = c.gain * static_cast<double>(withoutOffset[i - delay]);
        signal += expected * expected;
        error += (out[i] - mean - expected) * (out[i] - mean - expected);
    }
    const double snr = 10.0 * std::log10(signal / error);
    // The tones come through (truncation to integers and the cut's leakage,
    // which at 44.1 kHz ripples with the frame rate, limit the match).
    EXPECT_GT(snr, c.minSnrDb) << "SNR " << snr;
    // The offset of 1500 (after the pre-gain) is cut by more than 20 dB:
    // measured 4.6 to 10.9, and 80 at 44.1 kHz, where the ramp spans 3 bins
    // and the window's leakage of DC reaches past it.
    EXPECT_LT(std::fabs(mean), 150.0) << "mean " << mean;
    vp.Release();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PipelinePassThrough,
    ::testing::Values(PassCase{"Rate16000PreGain5", 16000, 5, 5.0f, 512, 160, 5, 41.8},
                      PassCase{"PreGain11ActsAs10", 16000, 11, 10.0f, 512, 160, 5, 41.8},
                      PassCase{"PreGainMinus3ActsAs1", 16000, -3, 1.0f, 512, 160, 5, 41.8},
                      PassCase{"PreGain0ActsAs1", 16000, 0, 1.0f, 512, 160, 5, 41.8},
                      PassCase{"Rate8000", 8000, 1, 1.0f, 256, 80, 5, 41.8},
                      PassCase{"Rate11025FallsTo512", 11025, 1, 1.0f, 512, 110, 7, 57.3},
                      PassCase{"Rate32000", 32000, 2, 2.0f, 1024, 320, 5, 41.8},
                      PassCase{"Rate44100", 44100, 1, 1.0f, 1024, 441, 3, 29.1},
                      PassCase{"Rate48000", 48000, 3, 3.0f, 1536, 480, 5, 41.8}),
    [](const auto &info) { return std::string(info.param.name); });

// An overload clips at the 16-bit limits instead of wrapping round to the
// opposite sign.
TEST(Pipeline, OverloadSaturates)
{
    const VPFrameGeometry g = VP_GeometryForRate(16000);
    VoiceProcessor vp(g.sampleRate, g.fftSize, g.frameLen);
    const std::vector<int> params = AllOff(16000, 10);
    vp.Initialize(params.data());
    const std::vector<int16_t> in = TonesWithOffset(16000, 16000, 6000.0f, 0.0f);
    const std::vector<int16_t> out = RunAll(vp, in);
    const size_t delay = static_cast<size_t>(g.fftSize - g.frameLen);
    int clippedHigh = 0;
    int clippedLow = 0;
    for (size_t i = 2048; i < out.size(); ++i) {
        const double expected = 10.0 * in[i - delay];
        if (expected > 33000.0) {
            ASSERT_EQ(out[i], 32767) << i;
            ++clippedHigh;
        } else if (expected < -33000.0) {
            ASSERT_EQ(out[i], -32768) << i;
            ++clippedLow;
        }
    }
    EXPECT_GT(clippedHigh, 100);
    EXPECT_GT(clippedLow, 100);
    vp.Release();
}

TEST(Pipeline, EqualiserMapsBinsToTheNearestBand)
{
    const VPFrameGeometry g = VP_GeometryForRate(16000);
    VoiceProcessor vp(g.sampleRate, g.fftSize, g.frameLen);
    std::vector<int> params = AllOff(16000, 1);
    params[VP_PARAM_EQ_ON] = 1;
    vp.Initialize(params.data());
    EXPECT_FLOAT_EQ(vp.Params().eqGain[1], std::pow(10.0f, -18.0f / 20.0f));    // 31 Hz: band 0
    EXPECT_FLOAT_EQ(vp.Params().eqGain[128], std::pow(10.0f, 7.0f / 20.0f));    // 4000 Hz: band 21
    EXPECT_FLOAT_EQ(vp.Params().eqGain[32], 1.0f);                              // 1000 Hz: band 15, 0 dB
    vp.Release();
    VoiceProcessor flat(g.sampleRate, g.fftSize, g.frameLen);
    params[VP_PARAM_EQ_ON] = 0;
    flat.Initialize(params.data());
    for (int k = 0; k < g.bins; ++k) {
        ASSERT_EQ(flat.Params().eqGain[k], 1.0f);
    }
    flat.Release();
}

TEST(Pipeline, NeuralSwitchStaysOffAwayFrom16kHz)
{
    const VPFrameGeometry g = VP_GeometryForRate(48000);
    VoiceProcessor vp(g.sampleRate, g.fftSize, g.frameLen);
    std::vector<int> params = AllOff(48000, 1);
    params[VP_PARAM_NN_ON] = 1;
    vp.Initialize(params.data());
    EXPECT_FALSE(vp.NnEnabled());
    const std::vector<int16_t> in = TonesWithOffset(48000, 4800, 1000.0f, 0.0f);
    RunAll(vp, in);
    for (int k = 0; k < g.bins; ++k) {
        ASSERT_EQ(vp.Params().nnGain[k], 1.0f);
    }
    vp.Release();
}

TEST(Pipeline, NeuralSwitchAt16kHzPutsTheMaskIntoTheRecord)
{
    VoiceProcessor vp(16000, 512, 160);
    std::vector<int> params = AllOff(16000, 1);
    params[VP_PARAM_NN_ON] = 1;
    vp.Initialize(params.data());
    EXPECT_TRUE(vp.NnEnabled());
    const std::vector<int16_t> in = TonesWithOffset(16000, 160 * 6, 3000.0f, 0.0f);
    const std::vector<int16_t> silent(160, 0);
    std::vector<int16_t> out(160);
    for (int frame = 0; frame < 6; ++frame) {
        vp.Process(&in[static_cast<size_t>(frame) * 160], silent.data(), out.data());
        int unity = 0;
        for (int k = 0; k < 257; ++k) {
            unity += vp.Params().nnGain[k] == 1.0f ? 1 : 0;
        }
        // The first three frames run the encoder only: the mask stays 1.0.
        if (frame < 3) {
            EXPECT_EQ(unity, 257) << frame;
        } else {
            EXPECT_LT(unity, 10) << frame;
        }
    }
    vp.Release();
}

TEST(Pipeline, NullBufferSkipsTheFrame)
{
    const VPFrameGeometry g = VP_GeometryForRate(16000);
    VoiceProcessor vp(g.sampleRate, g.fftSize, g.frameLen);
    const std::vector<int> params = AllOff(16000, 1);
    vp.Initialize(params.data());
    std::vector<int16_t> buffer(160, 5);
    vp.Process(nullptr, buffer.data(), buffer.data());
    vp.Process(buffer.data(), nullptr, buffer.data());
    vp.Process(buffer.data(), buffer.data(), nullptr);
    EXPECT_EQ(vp.FrameCount(), 0);
    EXPECT_EQ(buffer[0], 5);
    vp.Release();
}

// The entry points keep their state in process-wide instances; each test
// leaves them released.
class EntryPoints : public ::testing::Test {
protected:
    void TearDown() override
    {
        Release();
        ReleaseDown();
    }
};

TEST_F(EntryPoints, ProcessBeforeInitializeWritesNothing)
{
    std::vector<short> mic(160, 100);
    std::vector<short> ref(160, 0);
    std::vector<short> out(160, 1234);
    Process(mic.data(), ref.data(), out.data());
    ProcessDown(mic.data(), ref.data(), out.data());
    EXPECT_EQ(out, std::vector<short>(160, 1234));
    EXPECT_EQ(InitFlag, 0);
    EXPECT_EQ(vp_, nullptr);
}

// A missing parameter array is refused instead of read.
TEST_F(EntryPoints, NullParametersAreRefused)
{
    EXPECT_EQ(Initialize(nullptr), 0);
    EXPECT_EQ(InitFlag, 0);
    EXPECT_EQ(InitializeDown(nullptr), 0);
    EXPECT_EQ(InitFlagDown, 0);
}

TEST_F(EntryPoints, SecondInitializeKeepsTheRunningInstance)
{
    std::vector<int> first = AllOff(16000, 2);
    std::vector<int> second = AllOff(32000, 7);
    ASSERT_EQ(Initialize(first.data()), 1);
    VoiceProcessor *running = vp_;
    EXPECT_EQ(Initialize(second.data()), 1);
    EXPECT_EQ(vp_, running);
    EXPECT_EQ(vp_->PreGain(), 2.0f);
    EXPECT_EQ(vp_->FftSize(), 512);
    Release();
    EXPECT_EQ(InitFlag, 0);
    EXPECT_EQ(vp_, nullptr);
    // Released: frames are ignored again, and a new start takes new values.
    std::vector<short> buffer(160, 9);
    Process(buffer.data(), buffer.data(), buffer.data());
    EXPECT_EQ(buffer[0], 9);
    ASSERT_EQ(Initialize(second.data()), 1);
    EXPECT_EQ(vp_->PreGain(), 7.0f);
    EXPECT_EQ(vp_->FftSize(), 1024);
}

TEST_F(EntryPoints, DownDirectionWorksInItsSharedZeroedBuffer)
{
    std::vector<int> down = {16000, 0, 1, 1, 0, 0, 50, 0, 0, 0};
    ASSERT_EQ(InitializeDown(down.data()), 1);
    EXPECT_EQ(InitFlag, 0);  // the up direction is untouched
    VoiceProcessor reference(16000, 512, 160);
    reference.Initialize(down.data());
    dodada_scratch::ScratchDir dir("vp_down");
    const std::vector<int16_t> speech =
        dodada_fixture::MakeSpeech(dir.Path(), "The stale smell of old beer lingers.", 16000);
    ASSERT_GT(speech.size(), 160u * 80);
    const std::vector<int16_t> silent(160, 0);
    std::vector<int16_t> expected(160);
    int audible = 0;
    for (size_t at = 0; at + 160 <= speech.size(); at += 160) {
        std::vector<short> shared(160, 0);
        ProcessDown(const_cast<short *>(&speech[at]), shared.data(), shared.data());
        reference.Process(&speech[at], silent.data(), expected.data());
        ASSERT_EQ(0, std::memcmp(shared.data(), expected.data(), 320)) << "sample " << at;
        for (short v : shared) {
            audible += std::abs(v) > 100 ? 1 : 0;
        }
    }
    EXPECT_GT(audible, 1000);
    reference.Release();
}

TEST_F(EntryPoints, VersionText)
{
    EXPECT_STREQ(GetSDKVersion(), "DSU_VP_2_0_2020_08_25");
}

// Capture settings (echo canceller and gain control on, pre-gain 5) with the
// noise suppressor off, so that what comes out is what the canceller and its
// suppression gains leave: far-end speech through a room response, then
// near-end speech alone. The echo falls far below the pre-gained microphone
// while the near-end speech comes through.
TEST(Pipeline, CaptureSettingsRemoveRoomEchoAndKeepNearSpeech)
{
    const int rate = 16000;
    dodada_scratch::ScratchDir dir("vp_pipe");
    const std::vector<int16_t> far = dodada_fixture::MakeSpeech(
        dir.Path(),
        "The quick brown fox jumps over the lazy dog. Bright vixens jump, dozy fowl quack. "
        "A wizard's job is to vex chumps quickly in fog.",
        rate);
    const std::vector<int16_t> near =
        dodada_fixture::MakeSpeech(dir.Path(), "Please call Stella and ask her to bring these things.", rate, "en-us+f3");
    ASSERT_FALSE(far.empty());
    ASSERT_FALSE(near.empty());
    const int delayFrames = 8;
    const std::vector<float> room = dodada_fixture::MakeRoomResponse(rate / 50, rate / 250.0f, 0.3f, 11);
    const std::vector<float> echo = dodada_fixture::MakeEcho(far, room, delayFrames * 160);
    const size_t nearStart = far.size() + static_cast<size_t>(rate / 2);
    const size_t total = nearStart + near.size();
    std::vector<int16_t> farPadded(far);
    farPadded.resize(total, 0);
    std::vector<int16_t> mic(total, 0);
    for (size_t i = 0; i < total; ++i) {
        const float e = i < echo.size() ? echo[i] : 0.0f;
        const float n = i >= nearStart ? 0.2f * near[i - nearStart] : 0.0f;
        mic[i] = static_cast<int16_t>(std::lround(e + n));
    }
    VoiceProcessor vp(rate, 512, 160);
    const std::vector<int> params = {rate, 1, 0, 1, 0, 0, 50, 5, 0, 0};
    vp.Initialize(params.data());
    std::vector<int16_t> out(total, 0);
    for (size_t at = 0; at + 160 <= total; at += 160) {
        vp.Process(&mic[at], &farPadded[at], &out[at]);
    }
    auto energy = [](const std::vector<int16_t> &v, size_t from, size_t to, double scale) {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i) {
            sum += scale * v[i] * v[i];
        }
        return sum;
    };
    const size_t delay = 512 - 160;
    const size_t echoFrom = 150 * 160;
    const double echoReduction =
        10.0 * std::log10(energy(mic, echoFrom, far.size(), 25.0) / energy(out, echoFrom + delay, far.size() + delay, 1.0));
    const double nearChange = 10.0 * std::log10(energy(out, nearStart + delay, total, 1.0) /
                                                energy(mic, nearStart, total - delay, 25.0));
    EXPECT_EQ(vp.Aec().SmoothDelay(), delayFrames);
    // Measured 42.8 dB of echo reduction and -0.5 dB on the near-end speech.
    EXPECT_GT(echoReduction, 35.0);
    EXPECT_GT(nearChange, -3.0);
    vp.Release();
}

}  // namespace
}  // namespace dodada::voice_proc
