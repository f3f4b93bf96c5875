// wav_compare puts the receiver's recording on the sender's time base from
// the two devices' first-buffer times (or the time the sender's cued input
// began), so the lag it finds is the whole mouth-to-ear delay, whichever
// device started first.
#include "wav_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "speech_fixture.h"

namespace {

constexpr int kRate = 44100;
constexpr unsigned long long kCaptureNs = 5000000000ULL;

struct Placement {
    const char *name;
    int renderAfterCaptureMs;  // receiver's first rendered buffer after the sender's first captured one
    int delayMs;               // what the path added
    int inputAfterCaptureMs = -1;  // the sender's input began this long after its capture (-1: with it)
};

class WavCompareDelay : public ::testing::TestWithParam<Placement> {};

TEST_P(WavCompareDelay, RecoversTheDelayOfAShiftedRecording)
{
    const Placement &p = GetParam();
    dodada_test::TempDir dir("wav_compare");
    std::vector<int16_t> sent = dodada_fixture::MakeSpeech(dir.Path(), "Seven silver swans swam south.", kRate);
    ASSERT_GT(sent.size(), static_cast<size_t>(kRate / 2)) << "espeak-ng and sox make the fixture";
    // A second of silence first, as in a call: nothing is said before the
    // later device starts.
    sent.insert(sent.begin(), kRate, 0);
    // The sample the receiver renders at time t was said at t - delay; the
    // sent file starts when the sender's input began.
    const int inputAfterMs = std::max(p.inputAfterCaptureMs, 0);
    // Long enough for all of it after a receiver that started early.
    std::vector<int16_t> played(sent.size() + 2 * kRate, 0);
    for (size_t k = 0; k < played.size(); ++k) {
        const long long said = static_cast<long long>(k) +
                               static_cast<long long>(p.renderAfterCaptureMs - inputAfterMs - p.delayMs) * kRate / 1000;
        if (said >= 0 && said < static_cast<long long>(sent.size())) {
            played[k] = sent[static_cast<size_t>(said)];
        }
    }
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(dir.Join("sent.wav"), sent, kRate));
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(dir.Join("played.wav"), played, kRate));
    const long long renderNs = static_cast<long long>(kCaptureNs) + p.renderAfterCaptureMs * 1000000LL;
    std::string senderTimes = "capture " + std::to_string(kCaptureNs) + "\n";
    if (p.inputAfterCaptureMs >= 0) {
        senderTimes += "input " + std::to_string(kCaptureNs + p.inputAfterCaptureMs * 1000000ULL) + "\n";
    }
    ASSERT_TRUE(dodada_test::WriteFileText(dir.Join("a.times"), senderTimes));
    ASSERT_TRUE(dodada_test::WriteFileText(dir.Join("b.times"), "render " + std::to_string(renderNs) + "\n"));

    const wav_compare::Comparison c =
        wav_compare::Compare(dir.Join("sent.wav"), dir.Join("played.wav"), dir.Join("a.times"), dir.Join("b.times"));
    ASSERT_TRUE(c.ok) << c.error;
    ASSERT_TRUE(c.haveDelay);
    // Compared at half the rate: one compared sample is 0.045 ms.
    EXPECT_NEAR(c.delayMs, p.delayMs, 0.1);
    // The same samples, only moved: near 1 (the edges of the segments
    // searched around the lag cost a little).
    EXPECT_GT(c.correlation, 0.95);
}

INSTANTIATE_TEST_SUITE_P(Placements, WavCompareDelay,
                         ::testing::Values(Placement {"ReceiverStartsLater", 300, 120},
                                           Placement {"ReceiverStartsEarlier", -200, 60},
                                           Placement {"ReceiverStartsLaterThanTheDelay", 700, 80},
                                           Placement {"SameStart", 0, 250},
                                           Placement {"InputCuedBeforeTheReceiverStarts", 3300, 90, 3000},
                                           Placement {"InputCuedAfterTheReceiverStarted", 1500, 70, 2500}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WavCompare, RefusesWhatItCannotPutOnOneTimeBase)
{
    dodada_test::TempDir dir("wav_compare");
    const std::vector<int16_t> tone(kRate, 1000);
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(dir.Join("a.wav"), tone, kRate));
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(dir.Join("b48.wav"), tone, 48000));
    ASSERT_TRUE(dodada_test::WriteFileText(dir.Join("render-only.times"), "render 5\n"));
    ASSERT_TRUE(dodada_test::WriteFileText(dir.Join("capture-only.times"), "capture 5\n"));
    ASSERT_TRUE(dodada_test::WriteFileText(dir.Join("not-a.wav"), "text"));

    EXPECT_FALSE(wav_compare::Compare(dir.Join("a.wav"), dir.Join("b48.wav")).ok) << "two rates";
    EXPECT_FALSE(wav_compare::Compare(dir.Join("a.wav"), dir.Join("not-a.wav")).ok) << "not a WAV";
    EXPECT_FALSE(wav_compare::Compare(dir.Join("a.wav"), dir.Join("missing.wav")).ok) << "no file";
    // The sender's file must hold its capture time and the receiver's its
    // render time.
    EXPECT_FALSE(wav_compare::Compare(dir.Join("a.wav"), dir.Join("a.wav"), dir.Join("render-only.times"),
                                      dir.Join("render-only.times"))
                     .ok);
    EXPECT_FALSE(wav_compare::Compare(dir.Join("a.wav"), dir.Join("a.wav"), dir.Join("capture-only.times"),
                                      dir.Join("missing.times"))
                     .ok);
    const wav_compare::Comparison plain = wav_compare::Compare(dir.Join("a.wav"), dir.Join("a.wav"));
    EXPECT_TRUE(plain.ok) << plain.error;
    EXPECT_FALSE(plain.haveDelay) << "no times: only a lag";
}

}  // namespace
