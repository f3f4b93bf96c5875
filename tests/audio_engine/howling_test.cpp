// Howling detection: its own FFT against a direct transform, and the
// per-direction decision with its notification, fed with a steady tone,
// silence and speech made at test time.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "audio_engine/howling/vme_howling.h"
#include "audio_engine/howling/vme_howling_fft.h"
#include "audio_engine/notify/vme_notify.h"
#include "common/speech_fixture.h"

namespace {

TEST(HowlingFftTest, MatchesADirectTransformBothWays)
{
    VME_HOWLING_FFT_STRU fft{};
    ASSERT_EQ(VME_HowlingFft_Init(&fft, 256), 0);
    std::vector<float> re(256);
    std::vector<float> im(256);
    for (int i = 0; i < 256; ++i) {
        re[i] = static_cast<float>(std::sin(0.3 * i) * 1000 + (i % 7) * 50);
        im[i] = static_cast<float>(std::cos(0.11 * i) * 300);
    }
    const std::vector<float> re0 = re;
    const std::vector<float> im0 = im;
    VME_HowlingFft_Run(&fft, re.data(), im.data(), 0);
    double worst = 0;
    for (int k = 0; k < 256; ++k) {
        std::complex<double> sum = 0;
        for (int n = 0; n < 256; ++n) {
            sum += std::complex<double>(re0[n], im0[n]) * std::polar(1.0, -2 * M_PI * k * n / 256);
        }
        worst = std::max(worst, std::abs(sum - std::complex<double>(re[k], im[k])));
    }
    // Float butterflies over 8 stages: measured below 0.05 on inputs of
    // this size (sums near 1e5); margin x 4.
    EXPECT_LT(worst, 0.2);
    VME_HowlingFft_Run(&fft, re.data(), im.data(), 1);
    for (int n = 0; n < 256; ++n) {
        EXPECT_NEAR(re[n], re0[n], 1e-2) << n;
        EXPECT_NEAR(im[n], im0[n], 1e-2) << n;
    }
    EXPECT_EQ(VME_HowlingFft_Init(&fft, 100), -1) << "not a power of two";
}

TEST(HowlingDetectorTest, ArgumentChecks)
{
    VME_HOWLING_DETECTOR_STRU *d = howling_create();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(howling_init(nullptr, 16000, 10), -3);
    EXPECT_EQ(howling_init(d, 44100, 10), -1);
    EXPECT_EQ(howling_init(d, 16000, 20), -2);
    EXPECT_EQ(howling_config(d, 16000, 10, 2), -4);
    EXPECT_EQ(howling_config(d, 48000, 8, 1), 1);
    EXPECT_EQ(howling_process(d, nullptr, nullptr), -3);
    howling_free(d);
}

uint32_t g_clock = 0;
int g_up = 0;
int g_down = 0;

class HowlingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_clock = 100000;
        g_up = 0;
        g_down = 0;
        VME_Howling_SetClock([] { return g_clock; });
        ASSERT_EQ(VME_Notify_SetCallBack([](const VME_NOTIFY_STRU *n) -> int32_t {
                      g_up += n->iNotifyId == VME_VQE_HOWL_UP_FLAG_NOTIFY ? 1 : 0;
                      g_down += n->iNotifyId == VME_VQE_HOWL_DOWN_FLAG_NOTIFY ? 1 : 0;
                      return 0;
                  }),
                  0U);
    }
    void TearDown() override
    {
        HowlingUninit();
        VME_Howling_Enable(1, 0);
        VME_Howling_Enable(0, 0);
        VME_Notify_ClearCallBack();
        VME_Howling_SetClock(nullptr);
    }
    // Frame by frame through the up-link detector, 10 ms of clock each.
    void Up(const std::vector<int16_t> &signal, int rate)
    {
        const size_t frame = static_cast<size_t>(rate / 100);
        for (size_t at = 0; at + frame <= signal.size(); at += frame) {
            EXPECT_EQ(HowlingUpDetect(signal.data() + at, static_cast<int32_t>(frame * 2)), 0);
            g_clock += 10;
        }
    }
};

struct RateCase {
    const char *name;
    int rate;
};

class HowlingRateTest : public HowlingTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(HowlingRateTest, SteadyToneNotifiesOnceAndAgainOnlyAfterFiveQuietSeconds)
{
    const int rate = GetParam().rate;
    ASSERT_EQ(HowlingInit(rate), 0);
    VME_Howling_Enable(1, 1);
    const std::vector<int16_t> tone = dodada_test::MakeSine(2000, 8000, rate, rate * 2);
    Up(tone, rate);
    EXPECT_EQ(g_up, 1);
    EXPECT_EQ(g_down, 0);
    // A short pause does not re-arm it.
    Up(std::vector<int16_t>(rate, 0), rate);
    Up(tone, rate);
    EXPECT_EQ(g_up, 1);
    Up(std::vector<int16_t>(static_cast<size_t>(rate) * 6, 0), rate);
    Up(tone, rate);
    EXPECT_EQ(g_up, 2);
}

INSTANTIATE_TEST_SUITE_P(Rates, HowlingRateTest,
                         ::testing::Values(RateCase{"rate_8k", 8000}, RateCase{"rate_16k", 16000},
                                           RateCase{"rate_32k", 32000}, RateCase{"rate_48k", 48000}),
                         [](const ::testing::TestParamInfo<RateCase> &info) { return info.param.name; });

TEST_F(HowlingTest, SilenceAndSpeechRaiseNothing)
{
    ASSERT_EQ(HowlingInit(16000), 0);
    VME_Howling_Enable(1, 1);
    Up(std::vector<int16_t>(32000, 0), 16000);
    const std::vector<int16_t> speech = dodada_test::MakeSpeech(
        "Feedback is a loud steady tone, and this sentence is nothing like it at all.", 16000);
    ASSERT_GT(speech.size(), 16000U) << "espeak-ng and sox make the fixture";
    Up(speech, 16000);
    EXPECT_EQ(g_up, 0);
}

TEST_F(HowlingTest, ToneUnderStrongLowFrequenciesIsNotHowling)
{
    ASSERT_EQ(HowlingInit(16000), 0);
    VME_Howling_Enable(1, 1);
    std::vector<int16_t> mix = dodada_test::MakeSine(2000, 6000, 16000, 32000);
    const std::vector<int16_t> low = dodada_test::MakeSine(150, 6000, 16000, 32000);
    for (size_t i = 0; i < mix.size(); ++i) {
        mix[i] = static_cast<int16_t>(mix[i] / 2 + low[i] / 2);
    }
    Up(mix, 16000);
    EXPECT_EQ(g_up, 0);
}

TEST_F(HowlingTest, DisabledOrUnsupportedRateDetectsNothing)
{
    const std::vector<int16_t> tone = dodada_test::MakeSine(2000, 8000, 16000, 32000);
    ASSERT_EQ(HowlingInit(16000), 0);
    Up(tone, 16000);
    EXPECT_EQ(g_up, 0) << "not enabled";
    VME_Howling_Enable(1, 1);
    EXPECT_EQ(HowlingInit(44100), 1);
    Up(tone, 16000);
    EXPECT_EQ(g_up, 0) << "no detectors after a failed init";
}

TEST_F(HowlingTest, DownLinkNotifiesWithItsOwnId)
{
    ASSERT_EQ(HowlingInit(16000), 0);
    VME_Howling_Enable(0, 1);
    const std::vector<int16_t> tone = dodada_test::MakeSine(2000, 8000, 16000, 32000);
    for (size_t at = 0; at + 160 <= tone.size(); at += 160) {
        EXPECT_EQ(HowlingDownDetect(tone.data() + at, 320), 0);
        g_clock += 10;
    }
    EXPECT_EQ(g_down, 1);
    EXPECT_EQ(g_up, 0);
}

}  // namespace
