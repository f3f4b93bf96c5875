// The echo canceller: pass-through, delay range, silent reference, tie
// breaking, the coherence rule, convergence on delayed speech at every rate,
// and echo removal on a room-echo fixture.
#include "voice_proc/vpaec.h"

#include "scratch_dir.h"
#include "speech_fixture.h"
#include "voice_proc/vp_test_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

namespace dodada::voice_proc {
namespace {

using test::FrameAnalyzer;
using test::MakeRecord;

const char *const kFarText =
    "The quick brown fox jumps over the lazy dog. Bright vixens jump, dozy fowl quack. "
    "A wizard's job is to vex chumps quickly in fog. How vexingly quick daft zebras jump.";
const char *const kNearText = "Please call Stella and ask her to bring these things with her from the store.";

std::vector<int> Params(int rate, int aecOn, int delayRange)
{
    return {rate, aecOn, 1, 1, 0, 0, delayRange, 5, 0, 0};
}

std::vector<VLDSU_CPX> RandomSpectrum(int bins, std::mt19937 &rng, float scale)
{
    std::normal_distribution<float> dist(0.0f, scale);
    std::vector<VLDSU_CPX> s(static_cast<size_t>(bins));
    for (VLDSU_CPX &v : s) {
        v = VLDSU_CPX(dist(rng), dist(rng));
    }
    return s;
}

TEST(EchoCanceller, SwitchedOffPassesTheMicrophoneThroughInEveryBin)
{
    const VPFrameGeometry g = VP_GeometryForRate(16000);
    VPAEC aec(g.sampleRate, g.fftSize, g.frameLen);
    const std::vector<int> params = Params(16000, 0, 50);
    ASSERT_EQ(aec.Initialize(params.data()), 1);
    auto record = MakeRecord(g.bins);
    std::mt19937 rng(1);
    std::vector<VLDSU_CPX> out(static_cast<size_t>(g.bins));
    for (int frame = 0; frame < 5; ++frame) {
        const auto mic = RandomSpectrum(g.bins, rng, 1000.0f);
        const auto ref = RandomSpectrum(g.bins, rng, 1000.0f);
        aec.Process(record.get(), mic.data(), ref.data(), out.data());
        EXPECT_EQ(record->echoFreeState, 1);
        EXPECT_EQ(record->echoFreeFrame, 1);
        for (int k = 0; k < g.bins; ++k) {
            ASSERT_EQ(out[k].re(), mic[k].re()) << k;
            ASSERT_EQ(out[k].im(), mic[k].im()) << k;
            ASSERT_EQ(record->echoGain[k], 1.0f);
            ASSERT_EQ(record->echoResidual[k], 0.0f);
            ASSERT_FLOAT_EQ(record->errPower[k], VP_Abs2(mic[k]));
            ASSERT_FLOAT_EQ(record->micPower[k], VP_Abs2(mic[k]));
        }
        EXPECT_FLOAT_EQ(record->errPowerSmooth[5], 0.15f * record->errPower[3] + 0.2f * record->errPower[4] +
                                                      0.3f * record->errPower[5] + 0.2f * record->errPower[6] +
                                                      0.15f * record->errPower[7]);
    }
    aec.Release();
}

// An enabled canceller at 16 kHz with 50 candidate delays and its record.
class EchoCanceller16k : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<int> params = Params(16000, 1, 50);
        aec.Initialize(params.data());
    }
    void TearDown() override { aec.Release(); }

    const VPFrameGeometry g = VP_GeometryForRate(16000);
    VPAEC aec{g.sampleRate, g.fftSize, g.frameLen};
    std::unique_ptr<InterParameters> record = MakeRecord(g.bins);
    std::vector<VLDSU_CPX> out = std::vector<VLDSU_CPX>(static_cast<size_t>(g.bins));
};

struct DelayRangeCase {
    const char *name;
    int param;
    int delays;
};

class EchoCancellerDelayRange : public ::testing::TestWithParam<DelayRangeCase> {};

TEST_P(EchoCancellerDelayRange, ClampsTheSearchRange)
{
    const VPFrameGeometry g = VP_GeometryForRate(16000);
    VPAEC aec(g.sampleRate, g.fftSize, g.frameLen);
    const std::vector<int> params = Params(16000, 1, GetParam().param);
    aec.Initialize(params.data());
    EXPECT_EQ(aec.DelayCount(), GetParam().delays);
    aec.Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, EchoCancellerDelayRange,
                         ::testing::Values(DelayRangeCase{"BelowRangeRaisedTo15", 10, 15},
                                           DelayRangeCase{"EngineValueKept", 50, 50},
                                           DelayRangeCase{"AboveRangeLimitedTo100", 200, 100}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EchoCanceller16k, FilterBankAtFiftyDelaysHoldsAbout770KB)
{
    // Main filters alone: 50 delays x 3 taps x 257 bins x (8 + 8 + 4) bytes.
    // The histories and the search filters add about a third.
    EXPECT_GE(aec.AllocatedBytes(), 771000u);
    EXPECT_LT(aec.AllocatedBytes(), 1200000u);
}

// Speech fixtures shared by the tests below, made once per rate.
class SpeechFixtures {
public:
    static const std::vector<int16_t> &Far(int rate) { return Get(rate, kFarText, "en", far_); }
    static const std::vector<int16_t> &Near(int rate) { return Get(rate, kNearText, "en-us+f3", near_); }

private:
    static const std::vector<int16_t> &Get(int rate, const char *text, const char *voice,
                                           std::map<int, std::vector<int16_t>> &cache)
    {
        auto it = cache.find(rate);
        if (it == cache.end()) {
            dodada_scratch::ScratchDir dir("vp_speech");
            it = cache.emplace(rate, dodada_fixture::MakeSpeech(dir.Path(), text, rate, voice)).first;
        }
        return it->second;
    }
    static inline std::map<int, std::vector<int16_t>> far_;
    static inline std::map<int, std::vector<int16_t>> near_;
};

TEST(EchoCanceller, SilentReferenceAdaptsNothingAndTurnsEchoFree)
{
    const int rate = 16000;
    const auto &speech = SpeechFixtures::Far(rate);
    ASSERT_FALSE(speech.empty());
    FrameAnalyzer analyzer(rate);
    const VPFrameGeometry g = analyzer.Geometry();
    VPAEC aec(g.sampleRate, g.fftSize, g.frameLen);
    const std::vector<int> params = Params(rate, 1, 50);
    aec.Initialize(params.data());
    auto record = MakeRecord(g.bins);
    const std::vector<VLDSU_CPX> silent(static_cast<size_t>(g.bins));
    std::vector<VLDSU_CPX> out(static_cast<size_t>(g.bins));
    for (size_t frame = 0; frame < 60; ++frame) {
        const std::vector<VLDSU_CPX> mic = analyzer.Push(speech, frame + 50);
        aec.Process(record.get(), mic.data(), silent.data(), out.data());
        EXPECT_EQ(out[0].re(), 0.0f);
        for (int k = 1; k < g.bins; ++k) {
            ASSERT_EQ(out[k].re(), mic[k].re()) << "frame " << frame << " bin " << k;
            ASSERT_EQ(out[k].im(), mic[k].im()) << "frame " << frame << " bin " << k;
            ASSERT_EQ(aec.Coherence()[k], 0.0f);
        }
        // Echo present at start; 20 frames without echo turn the state.
        EXPECT_EQ(record->echoFreeState, frame >= 19 ? 1 : 0) << "frame " << frame;
    }
    for (int k = 1; k < g.bins; ++k) {
        ASSERT_EQ(aec.FilterWeight(0, k, 0).re(), 0.0f);
    }
    EXPECT_EQ(aec.SmoothDelay(), 0);
    EXPECT_EQ(aec.SearchDelay(), 0);
    aec.Release();
}

// A reference repeating every 5 frames matches the microphone equally well
// at delays 2, 7, 12...: the lowest one is taken.
TEST_F(EchoCanceller16k, EqualScoresPickTheLowestDelay)
{
    std::mt19937 rng(3);
    std::vector<std::vector<VLDSU_CPX>> pattern;
    for (int i = 0; i < 5; ++i) {
        pattern.push_back(RandomSpectrum(g.bins, rng, 3000.0f));
    }
    const int delay = 7;
    for (int frame = 0; frame < 80; ++frame) {
        const auto &ref = pattern[static_cast<size_t>(frame % 5)];
        const auto &mic = pattern[static_cast<size_t>(((frame - delay) % 5 + 5) % 5)];
        aec.Process(record.get(), mic.data(), ref.data(), out.data());
    }
    const float *current = aec.GetFeatureCurrent();
    EXPECT_FLOAT_EQ(current[2], 1.0f);
    EXPECT_FLOAT_EQ(current[7], 1.0f);
    EXPECT_FLOAT_EQ(current[aec.DelayCount()], 1.0f);
    EXPECT_EQ(current[aec.DelayCount() + 1], 2.0f);
    EXPECT_EQ(aec.SmoothDelay(), 2);
    EXPECT_EQ(aec.SearchDelay(), 2);
}

// A bin where the microphone holds more than 4000 times the aligned
// reference power has coherence 0 and its filter stays frozen.
TEST_F(EchoCanceller16k, MicrophoneFarAboveReferenceFreezesTheBin)
{
    std::mt19937 rng(5);
    const int loudBin = 40;
    for (int frame = 0; frame < 30; ++frame) {
        const auto ref = RandomSpectrum(g.bins, rng, 3000.0f);
        auto mic = ref;
        // A million times the power: above 4000 times the reference at
        // whatever delay the last coherence was measured.
        mic[loudBin] = VLDSU_CPX(ref[loudBin].re() * 1000.0f, ref[loudBin].im() * 1000.0f);
        aec.Process(record.get(), mic.data(), ref.data(), out.data());
        ASSERT_EQ(aec.Coherence()[loudBin], 0.0f) << "frame " << frame;
    }
    EXPECT_EQ(aec.SmoothDelay(), 0);
    EXPECT_EQ(aec.FilterWeight(0, loudBin, 0).re(), 0.0f);
    EXPECT_EQ(aec.FilterWeight(0, loudBin, 0).im(), 0.0f);
    EXPECT_NEAR(aec.FilterWeight(0, loudBin + 1, 0).re(), 1.0f, 0.2f);
}

class EchoCancellerRates : public ::testing::TestWithParam<int> {};

// The microphone is the reference delayed by whole frames: both delay
// estimates find it, the filters converge, the output is far below the
// microphone, never above it in any bin, and bin 0 is always cleared. At
// 11025 Hz the search band reaches the last bin.
TEST_P(EchoCancellerRates, FindsAWholeFrameDelayAndCancelsIt)
{
    const int rate = GetParam();
    const auto &speech = SpeechFixtures::Far(rate);
    ASSERT_FALSE(speech.empty());
    FrameAnalyzer micAnalyzer(rate);
    FrameAnalyzer refAnalyzer(rate);
    const VPFrameGeometry g = micAnalyzer.Geometry();
    VPAEC aec(g.sampleRate, g.fftSize, g.frameLen);
    const std::vector<int> params = Params(rate, 1, 50);
    aec.Initialize(params.data());
    auto record = MakeRecord(g.bins);
    const int delay = 9;
    const size_t frames = speech.size() / static_cast<size_t>(g.frameLen);
    std::vector<VLDSU_CPX> out(static_cast<size_t>(g.bins));
    double micLate = 0.0;
    double outLate = 0.0;
    float bestSimilarity = 0.0f;
    for (size_t frame = 0; frame < frames; ++frame) {
        const std::vector<VLDSU_CPX> ref = refAnalyzer.Push(speech, frame);
        const std::vector<VLDSU_CPX> mic =
            micAnalyzer.Push(speech, frame >= static_cast<size_t>(delay) ? frame - delay : frames + 100);
        aec.Process(record.get(), mic.data(), ref.data(), out.data());
        ASSERT_EQ(out[0].re(), 0.0f);
        for (int k = 1; k < g.bins; ++k) {
            ASSERT_LE(record->errPower[k], record->micPower[k]) << "frame " << frame << " bin " << k;
        }
        bestSimilarity = std::max(bestSimilarity, aec.GetFeatureCurrent()[delay]);
        if (frame >= frames / 2) {
            micLate += test::PowerAbove0(mic.data(), g.bins);
            outLate += test::PowerAbove0(out.data(), g.bins);
        }
    }
    EXPECT_GT(bestSimilarity, 0.9f);
    EXPECT_EQ(aec.SmoothDelay(), delay);
    EXPECT_EQ(aec.SearchDelay(), delay);
    const double erle = 10.0 * std::log10(micLate / std::max(outLate, 1e-9));
    // A pure whole-frame echo is cancelled all but exactly (the second half's
    // output measured at or near zero at every rate).
    EXPECT_GT(erle, 40.0) << "ERLE " << erle;
    aec.Release();
}

INSTANTIATE_TEST_SUITE_P(Rates, EchoCancellerRates, ::testing::Values(8000, 11025, 16000, 32000, 44100, 48000),
                         [](const auto &info) { return "Rate" + std::to_string(info.param); });

// Far-end speech through a room (a seeded, exponentially decaying response)
// delayed by whole frames, then near-end speech on top: the canceller finds
// the delay and removes the echo over the far-end-only stretch.
TEST(EchoCanceller, RemovesRoomEchoOfFarEndSpeech)
{
    const int rate = 16000;
    const auto &far = SpeechFixtures::Far(rate);
    const auto &near = SpeechFixtures::Near(rate);
    ASSERT_FALSE(far.empty());
    ASSERT_FALSE(near.empty());
    FrameAnalyzer micAnalyzer(rate);
    FrameAnalyzer refAnalyzer(rate);
    const VPFrameGeometry g = micAnalyzer.Geometry();
    const int delayFrames = 12;
    const std::vector<float> room = dodada_fixture::MakeRoomResponse(rate / 50, rate / 250.0f, 0.5f, 77);
    const std::vector<float> echo = dodada_fixture::MakeEcho(far, room, delayFrames * g.frameLen);
    // Near-end speech starts after the far-end-only stretch.
    const size_t nearStart = far.size() * 2 / 3;
    std::vector<float> mic = echo;
    for (size_t i = 0; i < near.size() && nearStart + i < mic.size(); ++i) {
        mic[nearStart + i] += 0.5f * static_cast<float>(near[i]);
    }

    VPAEC aec(g.sampleRate, g.fftSize, g.frameLen);
    const std::vector<int> params = Params(rate, 1, 50);
    aec.Initialize(params.data());
    auto record = MakeRecord(g.bins);
    std::vector<VLDSU_CPX> out(static_cast<size_t>(g.bins));
    const size_t frames = mic.size() / static_cast<size_t>(g.frameLen);
    const size_t nearFrame = nearStart / static_cast<size_t>(g.frameLen);
    double micEcho = 0.0;
    double outEcho = 0.0;
    double outSuppressed = 0.0;
    int flooredGains = 0;
    int smoothAtDelay = 0;
    int searchAtDelay = 0;
    int measured = 0;
    for (size_t frame = 0; frame < frames; ++frame) {
        const std::vector<VLDSU_CPX> ref = refAnalyzer.Push(far, frame);
        const std::vector<VLDSU_CPX> m = micAnalyzer.Push(mic, frame);
        aec.Process(record.get(), m.data(), ref.data(), out.data());
        // Far-end only, after a second and a half to converge.
        if (frame >= 150 && frame + 3 < nearFrame) {
            ++measured;
            smoothAtDelay += aec.SmoothDelay() == delayFrames ? 1 : 0;
            searchAtDelay += aec.SearchDelay() == delayFrames ? 1 : 0;
            micEcho += test::PowerAbove0(m.data(), g.bins);
            outEcho += test::PowerAbove0(out.data(), g.bins);
            for (int k = 1; k < g.bins; ++k) {
                outSuppressed += VP_Abs2(out[k]) * record->echoGain[k] * record->echoGain[k];
                // Where all that is left is echo, the gain sits at its floor.
                flooredGains += record->echoGain[k] == 0.001f / 1.001f ? 1 : 0;
            }
        }
    }
    // Both estimates hold the delay through the far-end-only stretch.
    EXPECT_EQ(smoothAtDelay, measured);
    EXPECT_EQ(searchAtDelay, measured);
    const double erle = 10.0 * std::log10(micEcho / outEcho);
    const double erleWithGains = 10.0 * std::log10(micEcho / std::max(outSuppressed, 1e-9));
    std::printf("ERLE over far-end-only frames: %.1f dB cancelled, %.1f dB with the suppression gains\n", erle,
                erleWithGains);
    // Measured 21.4 dB (cancellation) and 41.2 dB (with the gains);
    // thresholds 3.4 dB and 6.2 dB below.
    EXPECT_GT(erle, 18.0);
    EXPECT_GT(erleWithGains, 35.0);
    EXPECT_GT(flooredGains, 0);
    aec.Release();
}

}  // namespace
}  // namespace dodada::voice_proc
