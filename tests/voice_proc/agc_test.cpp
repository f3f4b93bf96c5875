// Automatic gain control: lowering in the same frame, raising only after six
// qualifying speech frames, the reset on quiet speech, the slow return to
// 0 dB in silence and the switched-off gain.
#include "voice_proc/vpagc.h"

#include "voice_proc/vp_test_frames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dodada::voice_proc {
namespace {

// Each test drives one VPAGC through Frame(), which builds a synthetic frame, runs Process on it
// and leaves the result in the gain index and in the record's agcGain. The index and the speech
// count live on between frames, so the number and order of Frame() calls are part of what a test
// checks.
class GainControl : public ::testing::Test {
protected:
    void SetUp() override { Start(1); }

    void Start(int on)
    {
        std::vector<int> params = test::CaptureParams(16000);
        params[VP_PARAM_AGC_ON] = on;
        agc_.Initialize(params.data());
        // With a gain of 1 in each bin the speech test passes, except where a test overwrites
        // nsGain itself.
        std::fill(record_->nsGain, record_->nsGain + g_.bins, 1.0f);
    }

    // One frame whose central half peaks at `peak` (the edges are louder
    // but outside the measured part).
    void Frame(float peak, bool speech)
    {
        std::fill(y_.begin(), y_.end(), 0.0f);
        y_[0] = 30000.0f;
        y_[static_cast<size_t>(g_.fftSize) - 1] = 30000.0f;
        // The peak is negative, so it is found only if the level is taken from absolute values.
        y_[static_cast<size_t>(g_.fftSize / 2)] = -peak;
        record_->voiceActive = speech ? 1 : 0;
        agc_.Process(record_.get(), y_.data(), w_.data());
    }

    // This must stay the first member: agc_, record_ and the two buffers are built from it, and
    // members are initialised in declaration order.
    VPFrameGeometry g_ = VP_GeometryForRate(16000);
    VPAGC agc_{g_.sampleRate, g_.fftSize, g_.frameLen};
    std::unique_ptr<InterParameters> record_ = test::MakeRecord(g_.bins);
    std::vector<float> y_ = std::vector<float>(static_cast<size_t>(g_.fftSize));
    std::vector<float> w_ = std::vector<float>(static_cast<size_t>(g_.fftSize), 1.0f);
};

TEST_F(GainControl, GainTableSpansMinus40ToPlus12DbInTenthsOfADb)
{
    // Index i stands for (i - 400) / 10 dB, a factor of 10^((i - 400) / 200): index 500 is 10 dB
    // or 3.16228, and 520 is 12 dB.
    EXPECT_NEAR(VPAGC::GAIN_TABLE[0], 0.01f, 1e-6f);
    EXPECT_NEAR(VPAGC::GAIN_TABLE[400], 1.0f, 1e-6f);
    EXPECT_NEAR(VPAGC::GAIN_TABLE[500], 3.16228f, 1e-5f);
    EXPECT_NEAR(VPAGC::GAIN_TABLE[520], std::pow(10.0f, 0.6f), 1e-5f);
}

TEST_F(GainControl, LoudFrameLowersTheGainInTheSameFrame)
{
    const float peak = 30000.0f;
    Frame(peak, true);
    // The highest index whose gain keeps the peak below the target.
    int expected = 400;
    // For a peak of 30000 the walk ends at index 347: 10^(-53/200) is about 0.5433 and gives
    // 16298, while index 348 would give about 16486.
    while (peak * std::pow(10.0, (expected - 400) / 200.0) >= 16384.0) {
        --expected;
    }
    EXPECT_EQ(agc_.GainIndex(), expected);
    EXPECT_EQ(record_->agcGain, VPAGC::GAIN_TABLE[static_cast<size_t>(expected)]);
    EXPECT_LT(peak * record_->agcGain, 16384.0f);
    EXPECT_GT(peak * VPAGC::GAIN_TABLE[static_cast<size_t>(expected + 1)], 16384.0f);
}

TEST_F(GainControl, RaisesFromTheSixthQualifyingSpeechFrameOn)
{
    for (int frame = 1; frame <= 5; ++frame) {
        Frame(2000.0f, true);
        ASSERT_EQ(agc_.GainIndex(), 400) << "frame " << frame;
    }
    // A raise is two indices, or 0.2 dB. It does not restart the count, so the seventh frame
    // raises again at once.
    Frame(2000.0f, true);
    EXPECT_EQ(agc_.GainIndex(), 402);
    Frame(2000.0f, true);
    EXPECT_EQ(agc_.GainIndex(), 404);
    EXPECT_EQ(record_->agcGain, VPAGC::GAIN_TABLE[404]);
}

TEST_F(GainControl, QuietSpeechFrameResetsTheCount)
{
    for (int frame = 0; frame < 4; ++frame) {
        Frame(2000.0f, true);
    }
    // A speech peak of 500 is too quiet to qualify and clears the four frames counted so far, so
    // six new ones are needed.
    Frame(500.0f, true);
    EXPECT_EQ(agc_.VadCount(), 0);
    for (int frame = 0; frame < 5; ++frame) {
        Frame(2000.0f, true);
    }
    EXPECT_EQ(agc_.GainIndex(), 400);
    Frame(2000.0f, true);
    EXPECT_EQ(agc_.GainIndex(), 402);
}

TEST_F(GainControl, SpeechTestNeedsHalfOfTheSpeechBinsOpen)
{
    // 300..4000 Hz is bins 10..127 at 16 kHz: open fewer than half.
    std::fill(record_->nsGain, record_->nsGain + g_.bins, 0.1f);
    // The end is exclusive: bins 10 to 67 are 58 of the 118, one short of half.
    std::fill(record_->nsGain + 10, record_->nsGain + 68, 0.5f);
    for (int frame = 0; frame < 20; ++frame) {
        Frame(2000.0f, true);
    }
    EXPECT_EQ(agc_.GainIndex(), 400);
    std::fill(record_->nsGain + 68, record_->nsGain + 69, 0.5f);  // 59 of 118
    for (int frame = 0; frame < 6; ++frame) {
        Frame(2000.0f, true);
    }
    EXPECT_EQ(agc_.GainIndex(), 402);
}

TEST_F(GainControl, SilenceStepsBackTowardUnityOncePer101Frames)
{
    for (int frame = 0; frame < 6; ++frame) {
        Frame(2000.0f, true);
    }
    ASSERT_EQ(agc_.GainIndex(), 402);
    for (int frame = 1; frame <= 100; ++frame) {
        Frame(100.0f, false);
        ASSERT_EQ(agc_.GainIndex(), 402) << "frame " << frame;
    }
    Frame(100.0f, false);
    EXPECT_EQ(agc_.GainIndex(), 401);
    for (int frame = 0; frame < 101; ++frame) {
        Frame(100.0f, false);
    }
    EXPECT_EQ(agc_.GainIndex(), 400);
    // Three more full periods of 101 frames leave the index at 400, so the return stops at 0 dB
    // and does not run below it.
    for (int frame = 0; frame < 303; ++frame) {
        Frame(100.0f, false);
    }
    EXPECT_EQ(agc_.GainIndex(), 400);
}

TEST_F(GainControl, SwitchedOffGivesUnityGain)
{
    // SetUp has already started the object with the gain on, so this initialises it a second time.
    // A peak of 32000 would be lowered if the control were still running.
    Start(0);
    Frame(32000.0f, true);
    EXPECT_EQ(record_->agcGain, 1.0f);
    EXPECT_EQ(agc_.ProcessAGC(record_->nsGain, g_.bins, y_.data(), g_.fftSize), 1.0f);
}

TEST_F(GainControl, BlockControlUsesItsOwnLevelAndGainCurve)
{
    std::vector<float> block(160, 0.0f);
    block[10] = 1000.0f;  // not above 1000: no raise however long
    for (int frame = 0; frame < 10; ++frame) {
        EXPECT_EQ(agc_.ProcessAGC(record_->nsGain, g_.bins, block.data(), 160), 1.0f);
    }
    // The block is measured before the gain last returned was applied.
    block[10] = 1500.0f;
    float gain = 1.0f;
    for (int frame = 0; frame < 6; ++frame) {
        gain = agc_.ProcessAGC(record_->nsGain, g_.bins, block.data(), 160);
    }
    EXPECT_EQ(gain, VPAGC::GAIN_TABLE[402]);
    // Scaling by the last gain gives a block whose level before that gain was 40000. Index 402 is
    // a factor of about 1.0233, so the stored sample is about 40932, while the new gain is checked
    // against 40000.
    block[10] = 40000.0f * gain;
    gain = agc_.ProcessAGC(record_->nsGain, g_.bins, block.data(), 160);
    EXPECT_LT(40000.0f * gain, 16384.0f);
}

}  // namespace
}  // namespace dodada::voice_proc
