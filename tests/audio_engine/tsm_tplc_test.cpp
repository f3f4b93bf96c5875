/*
 * Tests time-scale modification and the packet loss concealment that works on a history of pending
 * audio. Most signals come from Voiced, a tone of exactly 100 samples per period: adding or
 * removing whole periods leaves its phase unchanged, so output can be compared with the same
 * formula at a computed offset. The Tplc fixture feeds good and lost frames through one state, and
 * its tests also read and set fields of that state, so they depend on its layout and on how many
 * calls came before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audio_engine/signal/basic_ops.h"
#include "audio_engine/signal/tplc.h"
#include "audio_engine/signal/tsm.h"
#include "common/speech_fixture.h"

namespace {

using Pcm = std::vector<int16_t>;

constexpr int kRate = 16000;
constexpr int kPeriod = 100;  // 160 Hz voice

// A voiced fixture of known pitch: harmonics of 160 Hz, exactly periodic.
Pcm Voiced(int count, int offset = 0)
{
    // offset is the position in an endless signal, so Voiced(320, 320) continues Voiced(320, 0)
    // without a break. The amplitudes 3000 / h add up to 7350 at most, well within 16 bits.
    Pcm out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        double v = 0;
        for (int h = 1; h <= 6; ++h) {
            v += 3000.0 / h * std::sin(2 * M_PI * h * (i + offset) / kPeriod + h);
        }
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v));
    }
    return out;
}

TEST(BasicOpsInvSqrt, MatchesTheRealRoot)
{
    for (int32_t v : {0x40000000, 0x10000000, 0x7FFFFFFF, 12345678, 1000}) {
        // The argument is a plain integer and the result is in Q30: for 0x10000000 the root is
        // 16384 and the result 65536.
        const double expected = (1 << 30) / std::sqrt(static_cast<double>(v));  // 1 / sqrt(v) in Q30
        EXPECT_NEAR(vme_ops::Inv_sqrt(v) / expected, 1.0, 0.002) << v;
    }
    // Zero has no finite inverse root; the expected value is one below 1.0 in Q30.
    EXPECT_EQ(vme_ops::Inv_sqrt(0), 0x3FFFFFFF);
}

TEST(TsmBestMatch, FindsAKnownShift)
{
    // A fixed seed, so each run searches the same noise.
    std::mt19937 rng(5);
    std::normal_distribution<double> n(0, 4000);
    // Low-pass noise, as speech is: the coarse pass looks at every second
    // sample.
    Pcm noise(400);
    double smooth = 0;
    for (auto &s : noise) {
        // The filter cuts the spread from 4000 to about 1333, and the factor 4 below brings it to
        // about 5333, so six deviations still fit in 16 bits.
        smooth = 0.8 * smooth + 0.2 * n(rng);
        s = static_cast<int16_t>(4 * smooth);
    }
    // The reference is the candidates from sample 37 on.
    int32_t score = 0;
    // At lag 37 the candidate is the reference itself, sample for sample, so no other lag can
    // match better.
    EXPECT_EQ(VME_Tsm_BestMatch(noise.data() + 37, noise.data(), 120, 80, &score), 37);
    EXPECT_GT(score, 0);
    Pcm silence(400, 0);
    EXPECT_EQ(VME_Tsm_BestMatch(noise.data(), silence.data(), 120, 80, &score), 0) << "no energy, lag 0";
}

TEST(TsmCrossFade, FadesFromOneIntoTheOther)
{
    const Pcm a(100, 10000);
    const Pcm b(100, -10000);
    Pcm out(100);
    VME_Tsm_CrossFade(a.data(), b.data(), 100, out.data());
    EXPECT_NEAR(out.front(), 10000, 2);
    // The fade falls by 20000 / 100 = 200 per sample, so the last sample is near -9800, one step
    // short of the second signal; the tolerance is two steps.
    EXPECT_NEAR(out.back(), -10000 + 2 * 10000 / 100, 400);
    EXPECT_NEAR(out[50], 0, 400);
}

// startPhase is the position in the fixture at which out should begin. A wrong cut or a bad joint
// shifts the phase and lowers the result sharply.
double ContinuitySnr(const Pcm &out, int startPhase)
{
    const Pcm expected = Voiced(static_cast<int>(out.size()), startPhase);
    return dodada_test::SnrDb(expected, out);
}

TEST(Tsm, CompressRemovesWholePeriodsAndStaysContinuous)
{
    // 40 ms: the first 320 samples are history, and the last 320 are the segment to be changed.
    const Pcm window = Voiced(40 * 16);
    Pcm out(800);
    int32_t made = 0;
    ASSERT_EQ(VME_Tsm_Run(window.data(), out.data(), 640, &made, -40, kRate, 800), VME_TSM_OK);
    // The request is for 40 samples less, but part of a period cannot go without a break, so with
    // this voice made is 220 or less.
    EXPECT_LT(made, 320);
    EXPECT_EQ((320 - made) % kPeriod, 0) << "a whole number of periods removed";
    out.resize(static_cast<size_t>(made));
    // The shortened segment still continues the history seamlessly.
    EXPECT_GT(ContinuitySnr(out, 320), 30.0);
}

TEST(Tsm, StretchAddsWholePeriods)
{
    const Pcm window = Voiced(40 * 16);
    Pcm out(1200);
    int32_t made = 0;
    ASSERT_EQ(VME_Tsm_Run(window.data(), out.data(), 640, &made, 60, kRate, 1200), VME_TSM_OK);
    // At least 60 samples more were asked for; with whole periods of 100 that makes 420 or more.
    EXPECT_GT(made, 320 + 59);
    EXPECT_EQ((made - 320) % kPeriod, 0);
    out.resize(static_cast<size_t>(made));
    EXPECT_GT(ContinuitySnr(out, 320), 30.0);
}

struct TsmRefusal {
    const char *name;
    int32_t count;
    int32_t shift;
    int32_t rate;
    int32_t expected;
};

TEST(Tsm, Refusals)
{
    // Long enough for the largest count below, 1920 samples at 48 kHz.
    const Pcm window = Voiced(40 * 48);
    Pcm out(4000);
    int32_t made = 0;
    // At 16 kHz the stretch limits are 40 and 120 samples, so 39 and 121 lie just outside. At 48
    // kHz 60 samples are 1.25 ms, below the same 2.5 ms minimum.
    for (const TsmRefusal &c : {TsmRefusal{"rate", 640, -40, 7999, VME_TSM_ERR_RATE},
                                TsmRefusal{"count", 600, -40, kRate, VME_TSM_ERR_COUNT},
                                TsmRefusal{"zero shift", 640, 0, kRate, VME_TSM_ERR_SHIFT},
                                TsmRefusal{"stretch below 2.5 ms", 640, 39, kRate, VME_TSM_ERR_SHIFT},
                                TsmRefusal{"stretch above 7.5 ms", 640, 121, kRate, VME_TSM_ERR_SHIFT},
                                TsmRefusal{"compress other than 2.5 ms", 640, -41, kRate, VME_TSM_ERR_SHIFT},
                                TsmRefusal{"60 samples at 48 kHz", 1920, 60, 48000, VME_TSM_ERR_SHIFT}}) {
        EXPECT_EQ(VME_Tsm_Run(window.data(), out.data(), c.count, &made, c.shift, c.rate, 4000), c.expected)
            << c.name;
    }
    EXPECT_EQ(VME_Tsm_Run(nullptr, out.data(), 640, &made, -40, kRate, 4000), VME_TSM_ERR_NULL);
}

class Tplc : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(VME_Tplc_Init(&st_, kRate), VME_TPLC_OK); }
    // Feeds good 20 ms frames of the voiced fixture; returns what came out.
    Pcm Good(int frames)
    {
        Pcm all;
        for (int f = 0; f < frames; ++f) {
            // fed_ moves on with each frame, so the voice stays continuous over several calls of
            // Good.
            const Pcm frame = Voiced(320, fed_);
            fed_ += 320;
            Pcm out(320);
            int32_t made = 0;
            EXPECT_EQ(VME_Tplc_Process(&st_, frame.data(), out.data(), 320, &made, VME_TPLC_GOOD, 0, 320),
                      VME_TPLC_OK);
            all.insert(all.end(), out.begin(), out.begin() + made);
        }
        return all;
    }
    // Each call asks for 5 ms, a quarter of a frame, and passes no input. fed_ is not advanced, so
    // a test that goes on with good audio must add the lost time itself.
    Pcm Lost(int calls)
    {
        Pcm all;
        for (int c = 0; c < calls; ++c) {
            Pcm out(80);
            int32_t made = 0;
            EXPECT_EQ(VME_Tplc_Process(&st_, nullptr, out.data(), 320, &made, VME_TPLC_LOST, 0, 80), VME_TPLC_OK);
            EXPECT_EQ(made, 80);
            all.insert(all.end(), out.begin(), out.begin() + made);
        }
        return all;
    }
    VME_TPLC_STRU st_{};
    int fed_ = 0;
};

TEST_F(Tplc, StartsWith35MsPendingSilence)
{
    EXPECT_STREQ(VME_Tplc_Version(), "VME TPLC version 1.0.0");
    EXPECT_EQ(st_.pending, 35 * 16);
    const Pcm out = Good(1);
    // The new frame joins the end of the history while the oldest 320 of the 560 pending samples,
    // all silence, go out.
    EXPECT_EQ(out, Pcm(320, 0));
}

TEST_F(Tplc, FirstLossRepeatsThePeriodThenFades)
{
    const Pcm played = Good(20);
    // The pending 35 ms (real audio now) play out first.
    const Pcm lost = Lost(30);
    // If the 20 good calls hand out 320 samples each, 6400 were played, the first 560 of them
    // silence, so the voice stopped at position 5840.
    const int pendingAudio = 35 * 16;
    // Everything out continues the fixture where the played audio stopped.
    const int phase = static_cast<int>(played.size()) - pendingAudio;
    // The last 200 pending samples are left out, as concealment may already have cross-faded into
    // them.
    EXPECT_GT(dodada_test::SnrDb(Voiced(pendingAudio - 200, phase), Pcm(lost.begin(), lost.begin() + pendingAudio - 200)),
              40.0);
    // Concealed audio: the period repeated with a gain falling by 30 per
    // sample; from the sixth repetition the period slowly lengthens, never
    // beyond 17.5 ms.
    EXPECT_GE(st_.pitchPeriod, kPeriod);
    EXPECT_LE(st_.pitchPeriod, 280);
    Pcm expected = Voiced(static_cast<int>(lost.size()), phase);
    // 30 calls give 2400 samples, 560 of them real. The tail starts 1360 samples into the
    // concealment, beyond the 1092 that the ramp needs to reach zero.
    const size_t tailStart = lost.size() - 480;  // the last 30 ms
    double energyLost = 0;
    double energyExpected = 0;
    for (size_t i = tailStart; i < lost.size(); ++i) {
        energyLost += static_cast<double>(lost[i]) * lost[i];
        energyExpected += static_cast<double>(expected[i]) * expected[i];
    }
    EXPECT_LT(energyLost, energyExpected * 0.5) << "faded";
    // After 32767 / 30 samples of concealment the output is silent.
    const Pcm later = Lost(20);
    EXPECT_EQ(Pcm(later.end() - 80, later.end()), Pcm(80, 0));
}

TEST_F(Tplc, ConcealedSamplesFollowTheGainRamp)
{
    Good(20);
    Lost(5);  // 35 ms -> 10 ms pending: the next call appends periods
    // Without this the next call would just play pending audio and append nothing to check.
    ASSERT_LT(st_.pending, 12.5 * 16);
    const int32_t before = st_.writePosition;
    Lost(1);
    // Six lost calls, yet the count is 1: the five served from pending audio did not count.
    ASSERT_EQ(st_.lostFrames, 1);
    const int32_t p = st_.pitchPeriod;
    ASSERT_EQ(p, kPeriod);
    // The appended period (now 5 ms further back after the output) equals
    // the period before it times a gain falling by 30 per sample, except the
    // cross-faded joint at its end.
    const int16_t *appended = st_.history + before - 80;
    const int16_t *source = appended - p;
    // With p = 100 the joint is max(25, 80) = 80 samples, so the loop checks the first 20, with
    // the gain going from 32767 to 32197.
    const int v = std::max(p / 4, 5 * 16);
    for (int i = 0; i < p - v; ++i) {
        const int16_t gain = static_cast<int16_t>(32767 - 30 * i);
        EXPECT_NEAR(appended[i], vme_ops::mult_r(source[i], gain), 1) << i;
    }
}

TEST_F(Tplc, GoodFrameAfterLossSplicesWithinFiveMs)
{
    Good(20);
    Lost(7);
    const int16_t pendingBefore = st_.pending;
    const int32_t w = std::min<int32_t>(pendingBefore, 40);
    // Time went on during the seven lost calls, so the frame starts 560 samples after the last one
    // fed.
    const Pcm frame = Voiced(320, fed_ + 7 * 80);
    Pcm out(320);
    int32_t made = 0;
    ASSERT_EQ(VME_Tplc_Process(&st_, frame.data(), out.data(), 320, &made, VME_TPLC_GOOD, 0, 320), VME_TPLC_OK);
    EXPECT_EQ(st_.lostFrames, 0);
    // pending changed by n - w - o with the splice offset o within 5 ms.
    const int32_t grown = st_.pending + made - pendingBefore;
    // The splice formula solved for the offset: with w = 40 and a growth of 270 it is 320 - 40 -
    // 270 = 10.
    const int32_t offset = 320 - w - grown;
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset, 5 * 16);
}

TEST_F(Tplc, StretchesWhilePendingIsBelowTheMergeLimit)
{
    Good(5);
    // 640 samples, above the 560 normally pending, so the next good frame is stretched. The five
    // frames before it replace the initial silence with voice that has a pitch to find.
    st_.mergeLimit = static_cast<int16_t>(40 * 16);
    const int16_t before = st_.pending;
    Good(1);
    EXPECT_GE(st_.pending - before, 60);
    EXPECT_EQ((st_.pending - before) % kPeriod, 0);
}

TEST(TplcWide, FrameKeptWhenTheStretchDoesNotFitTheRate)
{
    VME_TPLC_STRU st{};
    ASSERT_EQ(VME_Tplc_Init(&st, 48000), VME_TPLC_OK);
    // 1920 samples against 1680 pending, so a stretch is wanted here too.
    st.mergeLimit = static_cast<int16_t>(40 * 48);
    const int16_t before = st.pending;
    const Pcm frame = dodada_test::MakeSine(300, 8000, 48000, 960);
    Pcm out(960);
    int32_t made = 0;
    ASSERT_EQ(VME_Tplc_Process(&st, frame.data(), out.data(), 960, &made, VME_TPLC_GOOD, 0, 960), VME_TPLC_OK);
    EXPECT_EQ(made, 960);
    EXPECT_EQ(st.pending, before) << "the frame went in whole although 60 samples cannot stretch at 48 kHz";
    // The newest 960 samples of the history must be the frame, unaltered.
    EXPECT_EQ(std::equal(frame.begin(), frame.end(), st.history + st.writePosition - 960), true);
}

TEST(TplcArguments, Refused)
{
    VME_TPLC_STRU st{};
    EXPECT_EQ(VME_Tplc_Init(&st, 7999), VME_TPLC_ERR_RATE);
    EXPECT_EQ(VME_Tplc_Init(nullptr, 16000), VME_TPLC_ERR_NULL);
    ASSERT_EQ(VME_Tplc_Init(&st, 16000), VME_TPLC_OK);
    Pcm frame(320);
    Pcm out(320);
    int32_t made = 0;
    // Each call from here on breaks one argument of an otherwise valid call; 300 samples are not
    // the 20 ms frame of 320.
    EXPECT_EQ(VME_Tplc_Process(&st, frame.data(), out.data(), 300, &made, VME_TPLC_GOOD, 0, 320), VME_TPLC_ERR_COUNT);
    EXPECT_EQ(VME_Tplc_Process(&st, frame.data(), out.data(), 320, &made, 2, 0, 320), VME_TPLC_ERR_TYPE);
    EXPECT_EQ(VME_Tplc_Process(&st, frame.data(), out.data(), 320, &made, VME_TPLC_GOOD, 2, 320), VME_TPLC_ERR_GAP);
    // A null frame is refused for a good packet, while Lost passes null and succeeds.
    EXPECT_EQ(VME_Tplc_Process(&st, nullptr, out.data(), 320, &made, VME_TPLC_GOOD, 0, 320), VME_TPLC_ERR_NULL);
}

}  // namespace
