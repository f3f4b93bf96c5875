// Acceptance of the whole engine path: speech made at test time goes
// through the WAV device, channel A (Opus 16 kHz, SRTP), the seeded
// impairment stage, channel B's receive stream and jitter buffer and the
// WAV device again, in real time. The output is aligned to the input by
// cross-correlation (global lag, then per second for the buffer's drift)
// after both were band limited to 8 kHz; the normalised correlation must
// stay above a threshold per condition and the delay is reported.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio_align.h"
#include "common/temp_dir.h"
#include "engine_loopback.h"
#include "speech_fixture.h"

namespace {

constexpr int kRate = 44100;

struct Condition {
    const char *name;
    double lossPercent;
    uint32_t jitterMs;
    // Mean correlation over the speech seconds must stay above this.
    double threshold;
};

class EngineLoopbackTest : public ::testing::TestWithParam<Condition> {};

TEST_P(EngineLoopbackTest, SpeechArrivesWellCorrelatedAndTheDelayIsReported)
{
    const Condition &c = GetParam();
    dodada_test::TempDir dir("loopback");
    const std::vector<int16_t> speech = dodada_fixture::MakeSpeech(
        dir.Path(), "The quick brown fox jumps over the lazy dog, then runs home before the rain.", kRate);
    ASSERT_GT(speech.size(), static_cast<size_t>(kRate)) << "espeak-ng and sox make the fixture";
    const std::string in = dir.Join("speech.wav");
    const std::string out = dir.Join("out.wav");
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(in, speech, kRate));

    engine_loopback::Options options;
    options.in = in;
    options.out = out;
    options.lossPercent = c.lossPercent;
    options.jitterMs = c.jitterMs;
    options.seed = 7;
    const engine_loopback::Report report = engine_loopback::Run(options);
    ASSERT_TRUE(report.ok) << report.error;
    EXPECT_GT(report.rtpDelivered, 0U);

    const std::vector<int16_t> played = dodada_fixture::ReadWavMono16(out);
    ASSERT_GT(played.size(), speech.size());
    const audio_align::SpeechAlignment alignment = audio_align::AlignSpeech(speech, played, kRate);
    const audio_align::Result &result = alignment.result;
    const double delayMs = alignment.delayMs;
    std::printf("[ loopback ] %s: delay %.1f ms, mean correlation %.3f, rtp sent %llu delivered %llu\n", c.name,
                delayMs, result.meanCorrelation, static_cast<unsigned long long>(report.rtpSent),
                static_cast<unsigned long long>(report.rtpDelivered));
    audio_align::PrintSegments("[ loopback ]", alignment);
    EXPECT_GT(result.meanCorrelation, c.threshold);
    EXPECT_GT(delayMs, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Conditions, EngineLoopbackTest,
                         // Measured: 0.957 without loss, 0.880 at 5 % loss (delay
                         // 81.8 ms both); thresholds keep a margin of about 0.1.
                         ::testing::Values(Condition {"NoLoss", 0.0, 30, 0.85},
                                           Condition {"FivePercentLoss", 5.0, 30, 0.77}),
                         [](const auto &info) { return std::string(info.param.name); });

// The program itself, run as a user would, on a short sentence in real time:
// it exits 0 and its output carries the speech. There is no faster pace:
// the receiver's jitter buffer measures arrivals on the wall clock, so a
// device running ahead of it only conceals.
TEST(EngineLoopbackProgram, RunsInRealTimeAndRefusesAFastPace)
{
    dodada_test::TempDir dir("loopback-program");
    const std::vector<int16_t> speech = dodada_fixture::MakeSpeech(dir.Path(), "Seven green boats sail home.", kRate);
    ASSERT_GT(speech.size(), static_cast<size_t>(kRate / 2)) << "espeak-ng and sox make the fixture";
    const std::string in = dir.Join("speech.wav");
    const std::string out = dir.Join("out.wav");
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(in, speech, kRate));

    const std::string program = ENGINE_LOOPBACK_BIN;
    const std::string refused = program + " --in " + in + " --out " + out + " --fast 2>" + dir.Join("err.txt");
    const int fastStatus = std::system(refused.c_str());
    ASSERT_TRUE(WIFEXITED(fastStatus));
    EXPECT_EQ(WEXITSTATUS(fastStatus), 2) << "--fast is refused as a bad option";
    EXPECT_NE(dodada_test::ReadFileText(dir.Join("err.txt")).find("--fast"), std::string::npos);

    const std::string run = program + " --in " + in + " --out " + out + " --seed 3 >" + dir.Join("run.txt");
    const int status = std::system(run.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << dodada_test::ReadFileText(dir.Join("run.txt"));
    const std::vector<int16_t> played = dodada_fixture::ReadWavMono16(out);
    ASSERT_GT(played.size(), speech.size());
    const audio_align::SpeechAlignment alignment = audio_align::AlignSpeech(speech, played, kRate);
    std::printf("[ loopback ] program: delay %.1f ms, mean correlation %.3f\n", alignment.delayMs,
                alignment.result.meanCorrelation);
    // Same margin as the library's run without loss (measured 0.957).
    EXPECT_GT(alignment.result.meanCorrelation, 0.85);
}

}  // namespace
