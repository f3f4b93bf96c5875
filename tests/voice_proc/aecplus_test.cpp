// The second echo canceller, whose reference is the microphone's own past:
// a signal repeating itself after 49 + d frames is found at d and removed;
// without repetition it hands the microphone back.
#include "voice_proc/vpaecplus.h"

#include "scratch_dir.h"
#include "speech_fixture.h"
#include "voice_proc/vp_test_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace dodada::voice_proc {
namespace {

using test::FrameAnalyzer;

const char *const kText = "Four hours of steady work faced us. A large size in stockings is hard to sell.";

std::vector<int16_t> Speech(int rate)
{
    dodada_scratch::ScratchDir dir("vp_plus");
    return dodada_fixture::MakeSpeech(dir.Path(), kText, rate);
}

std::vector<int> PlusParams(int rate, int plusOn)
{
    return {rate, 1, 1, 1, 0, 0, 50, 5, plusOn, 0};
}

TEST(SecondEchoCanceller, SwitchedOffWritesNothing)
{
    const VPFrameGeometry g = VP_GeometryForRate(16000);
    VPAECPLUS plus(g.sampleRate, g.fftSize, g.frameLen);
    const std::vector<int> params = PlusParams(16000, 2);
    plus.Initialize(params.data());
    EXPECT_FALSE(plus.Enabled());
    InterParameters record(g.bins);
    std::vector<VLDSU_CPX> mic(static_cast<size_t>(g.bins), VLDSU_CPX(5.0f, 1.0f));
    std::vector<VLDSU_CPX> out(static_cast<size_t>(g.bins), VLDSU_CPX(-7.0f));
    plus.Process(&record, mic.data(), out.data());
    for (const VLDSU_CPX &v : out) {
        ASSERT_EQ(v.re(), -7.0f);
    }
    plus.Release();
}

TEST(SecondEchoCanceller, StateBandEndsAtTheLastBinAt8kHz)
{
    for (const int rate : {8000, 16000, 44100}) {
        const VPFrameGeometry g = VP_GeometryForRate(rate);
        VPAECPLUS plus(g.sampleRate, g.fftSize, g.frameLen);
        const std::vector<int> params = PlusParams(rate, 1);
        plus.Initialize(params.data());
        EXPECT_EQ(plus.StateBandEnd(), rate == 8000 ? 128 : (rate == 16000 ? 240 : 174)) << rate;
        EXPECT_EQ(plus.DelayCount(), 50);
        plus.Release();
    }
}

// Without repetition the reference holds nothing to cancel: once the echo
// ratio has fallen below 0.2 the output is the microphone in bins 1 and up.
TEST(SecondEchoCanceller, WithoutRepetitionHandsTheMicrophoneBack)
{
    const int rate = 16000;
    const std::vector<int16_t> speech = Speech(rate);
    ASSERT_FALSE(speech.empty());
    FrameAnalyzer analyzer(rate);
    const VPFrameGeometry g = analyzer.Geometry();
    VPAECPLUS plus(g.sampleRate, g.fftSize, g.frameLen);
    const std::vector<int> params = PlusParams(rate, 1);
    plus.Initialize(params.data());
    InterParameters record(g.bins);
    std::vector<VLDSU_CPX> out(static_cast<size_t>(g.bins));
    int handedBack = 0;
    for (size_t frame = 0; frame < 49; ++frame) {
        const std::vector<VLDSU_CPX> mic = analyzer.Push(speech, frame);
        plus.Process(&record, mic.data(), out.data());
        ASSERT_EQ(out[0].re(), 0.0f);
        ASSERT_EQ(out[0].im(), 0.0f);
        if (plus.EchoRatio() < 0.2f) {
            ++handedBack;
            for (int k = 1; k < g.bins; ++k) {
                ASSERT_EQ(out[k].re(), mic[k].re()) << "frame " << frame << " bin " << k;
                ASSERT_EQ(out[k].im(), mic[k].im()) << "frame " << frame << " bin " << k;
            }
        }
    }
    EXPECT_GT(handedBack, 10);
    plus.Release();
}

class SecondEchoCancellerRepetition : public ::testing::TestWithParam<int> {};

TEST_P(SecondEchoCancellerRepetition, FindsTheLagAndCancelsTheRepeat)
{
    const int rate = 16000;
    const int d = GetParam();
    const std::vector<int16_t> speech = Speech(rate);
    ASSERT_FALSE(speech.empty());
    FrameAnalyzer analyzer(rate);
    const VPFrameGeometry g = analyzer.Geometry();
    // The first 49 + d frames of speech, then the same stretch over and
    // over, with a little noise that does not repeat.
    const size_t period = static_cast<size_t>((49 + d) * g.frameLen);
    const size_t offset = static_cast<size_t>(rate / 2);  // skip the leading silence
    ASSERT_GT(speech.size(), offset + period);
    std::mt19937 rng(static_cast<unsigned>(d));
    std::normal_distribution<float> noise(0.0f, 20.0f);
    std::vector<float> mic(std::max(period * 6, static_cast<size_t>(450 * g.frameLen)));
    for (size_t i = 0; i < mic.size(); ++i) {
        mic[i] = static_cast<float>(speech[offset + i % period]) + noise(rng);
    }
    VPAECPLUS plus(g.sampleRate, g.fftSize, g.frameLen);
    const std::vector<int> params = PlusParams(rate, 1);
    plus.Initialize(params.data());
    InterParameters record(g.bins);
    std::vector<VLDSU_CPX> out(static_cast<size_t>(g.bins));
    const size_t frames = mic.size() / static_cast<size_t>(g.frameLen);
    double micPower = 0.0;
    double outPower = 0.0;
    for (size_t frame = 0; frame < frames; ++frame) {
        const std::vector<VLDSU_CPX> spectrum = analyzer.Push(mic, frame);
        plus.Process(&record, spectrum.data(), out.data());
        ASSERT_EQ(out[0].re(), 0.0f);
        if (frame >= frames - frames / 3) {
            micPower += test::PowerAbove0(spectrum.data(), g.bins);
            outPower += test::PowerAbove0(out.data(), g.bins);
        }
    }
    EXPECT_EQ(plus.SmoothDelay(), d);
    EXPECT_EQ(plus.SearchDelay(), d);
    EXPECT_GT(plus.EchoRatio(), 0.5f);
    // Cancellation and the gain rule together: measured 68.7 to 70.2 dB.
    const double reduction = 10.0 * std::log10(micPower / outPower);
    EXPECT_GT(reduction, 55.0);
    plus.Release();
}

// Not 0: a stretch repeating every 49 frames also repeats after 98 = 49 + 49,
// and both lags are then right.
INSTANTIATE_TEST_SUITE_P(Lags, SecondEchoCancellerRepetition, ::testing::Values(1, 6, 31),
                         [](const auto &info) { return "Lag49Plus" + std::to_string(info.param); });

}  // namespace
}  // namespace dodada::voice_proc
