// wav_compare puts the receiver's recording on the sender's time base from
// the two devices' first-buffer times (or the time the sender's cued input
// began), so the lag it finds is the whole mouth-to-ear delay, whichever
// device started first.
#include "wav_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "audio_align.h"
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

// A jitter buffer moves its play-out in frame steps: a concealed frame
// put in where a packet came late shifts all that follows by 20 ms. The
// comparison aligns each quarter second by itself, so such a step costs
// about one segment's edge, not the half of a second that is then out of
// place; speech played against other speech still scores low.
TEST(WavCompare, ScoresPlayOutStepsAsTheSpeechTheyKeepAndOtherSpeechLow)
{
    dodada_test::TempDir dir("wav_compare");
    std::vector<int16_t> sent =
        dodada_fixture::MakeSpeech(dir.Path(), "Seven silver swans swam slowly south along the river.", kRate);
    ASSERT_GT(sent.size(), static_cast<size_t>(2 * kRate)) << "espeak-ng and sox make the fixture";
    sent.insert(sent.begin(), kRate / 2, 0);
    const size_t frame = kRate / 50;
    // Played 60 ms late, with two 20 ms steps (concealment-like noise at a
    // tenth of full scale) inside speech.
    std::vector<int16_t> stepped(3 * frame, 0);
    uint32_t noise = 12345;
    for (size_t k = 0; k < sent.size(); ++k) {
        if (k == kRate + kRate / 2 || k == 2 * kRate + kRate / 3) {
            for (size_t i = 0; i < frame; ++i) {
                noise = noise * 1664525u + 1013904223u;
                stepped.push_back(static_cast<int16_t>(static_cast<int32_t>(noise >> 16) % 3277));
            }
        }
        stepped.push_back(sent[k]);
    }
    const std::vector<int16_t> other =
        dodada_fixture::MakeSpeech(dir.Path(), "A large cup of tea and a slice of lemon cake, please.", kRate, "en-gb");
    ASSERT_GT(other.size(), static_cast<size_t>(kRate));
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(dir.Join("sent.wav"), sent, kRate));
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(dir.Join("stepped.wav"), stepped, kRate));
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(dir.Join("other.wav"), other, kRate));

    const wav_compare::Comparison steps = wav_compare::Compare(dir.Join("sent.wav"), dir.Join("stepped.wav"));
    ASSERT_TRUE(steps.ok) << steps.error;
    // Somewhere between the first stretch's lag and the last one's.
    EXPECT_GE(steps.lagMs, 59.0);
    EXPECT_LE(steps.lagMs, 101.0);
    EXPECT_GT(steps.correlation, 0.9);
    const wav_compare::Comparison unrelated = wav_compare::Compare(dir.Join("sent.wav"), dir.Join("other.wav"));
    ASSERT_TRUE(unrelated.ok) << unrelated.error;
    EXPECT_LT(unrelated.correlation, 0.4);
    std::printf("[ wav_compare ] two play-out steps: %.3f; other speech: %.3f\n", steps.correlation,
                unrelated.correlation);
}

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

// A call's play-out delay wanders: here most of the recording lies 100 to
// 210 ms behind in 2 s steps, each delay held 2 s, and one stretch
// of 6 s lies 500 ms behind, so the whole recording's lag is that
// stretch's. Every segment that lies whole inside one step is still found
// at its own delay: 400 ms off the whole recording's lag, outside the
// search around it.
TEST(AudioAlign, FollowsADelayThatWandersFarFromTheWholeRecordingsLag)
{
    constexpr int kAlignRate = 4000;
    constexpr size_t kBlock = 2 * kAlignRate;
    const std::vector<int> blockLagMs = {100, 120, 140, 160, 180, 200, 500, 500, 500, 210, 190, 170, 150, 130, 110};
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0F, 3000.0F);
    std::vector<float> reference(kBlock * blockLagMs.size());
    for (float &sample : reference) {
        sample = noise(random);
    }
    std::vector<float> played(reference.size() + kAlignRate, 0.0F);
    for (size_t t = 0; t < reference.size(); ++t) {
        const size_t lag = static_cast<size_t>(blockLagMs[t / kBlock]) * kAlignRate / 1000;
        played[t] = t >= lag ? reference[t - lag] : 0.0F;
    }
    const size_t segment = kAlignRate / 4;
    const audio_align::Result result =
        audio_align::Align(reference, played, kAlignRate, segment, kAlignRate * 150 / 1000);
    EXPECT_EQ(result.globalLag, 500 * kAlignRate / 1000);
    size_t checked = 0;
    for (const audio_align::Segment &s : result.segments) {
        // The lags at which the segment was played whole inside one block
        // (two near a block's edge, when both blocks hold all of it).
        std::vector<int> truths;
        for (size_t b = 0; b < blockLagMs.size(); ++b) {
            const size_t lag = static_cast<size_t>(blockLagMs[b]) * kAlignRate / 1000;
            const size_t start = s.from + lag;
            if (start >= b * kBlock && start + segment <= (b + 1) * kBlock) {
                truths.push_back(static_cast<int>(lag));
            }
        }
        if (truths.empty()) {
            continue;
        }
        ++checked;
        EXPECT_NE(std::find(truths.begin(), truths.end(), s.lag), truths.end())
            << "segment at " << s.from << ": lag " << s.lag << ", played at " << truths.front();
        EXPECT_GT(s.correlation, 0.99) << "segment at " << s.from;
    }
    EXPECT_GT(checked, result.segments.size() * 3 / 4);
}

}  // namespace
