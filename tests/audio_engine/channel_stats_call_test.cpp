// The channel statistics on a real call: one engine carries speech from
// channel A through the seeded impairment stage to channel B in real time,
// and the statistics query of both channels must agree with what the stage
// did: packets sent and received, the packets the network lost, the loss
// percentage and the receive jitter the network adaptation reacts to.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "engine_loopback.h"
#include "speech_fixture.h"

namespace {

constexpr int kRate = 44100;

// Speech made at test time (espeak-ng and sox) as the input of a looped
// call, and the call's input and output files; false when the fixture is
// shorter than minSamples or could not be written.
bool SpeechCall(const dodada_test::TempDir &dir, const char *text, size_t minSamples,
                engine_loopback::Options *options)
{
    const std::vector<int16_t> speech = dodada_fixture::MakeSpeech(dir.Path(), text, kRate);
    options->in = dir.Join("speech.wav");
    options->out = dir.Join("out.wav");
    return speech.size() > minSamples && dodada_fixture::WriteWavMono16(options->in, speech, kRate);
}

struct Condition {
    const char *name;
    double lossPercent;
    uint32_t jitterMs;
    uint32_t lossPercentLow;
    uint32_t lossPercentHigh;
    uint32_t jitterLow;
    uint32_t jitterHigh;
};

class ChannelStatsCallTest : public ::testing::TestWithParam<Condition> {};

TEST_P(ChannelStatsCallTest, CountsLossAndJitterMatchWhatTheNetworkDid)
{
    const Condition &c = GetParam();
    dodada_test::TempDir dir("chstats");
    engine_loopback::Options options;
    ASSERT_TRUE(SpeechCall(dir, "Counting packets on the way from one channel to the other.", kRate, &options));
    options.lossPercent = c.lossPercent;
    options.jitterMs = c.jitterMs;
    options.seed = 11;
    options.tailSeconds = 0.5;
    const engine_loopback::Report report = engine_loopback::Run(options);
    ASSERT_TRUE(report.ok) << report.error;
    ASSERT_TRUE(report.statsRead);
    std::printf("[ chstats ] %s: sent %u (stage %llu), received %u lost %u (stage %llu delivered %llu), loss %u %%, "
                "jitter %u ms; codec %u kbit/s %u ms, capture to encoder %u ms, encoder to network %u ms\n",
                c.name, report.sentPackets, static_cast<unsigned long long>(report.rtpSent), report.recvPackets,
                report.recvLost, static_cast<unsigned long long>(report.rtpSent - report.rtpDelivered),
                static_cast<unsigned long long>(report.rtpDelivered), report.recvLossPercent, report.recvJitterMs, report.sentRateKbps, report.sentPacketMs,
                report.captureToEncoderMaxMs, report.encoderToNetworkMaxMs);
    // The statistics are read while the call still runs: a few packets
    // may leave or arrive after the reading.
    constexpr uint32_t kInFlight = 8;
    EXPECT_LE(report.sentPackets, report.rtpSent);
    EXPECT_GE(report.sentPackets + kInFlight, report.rtpSent);
    EXPECT_LE(report.recvPackets, report.rtpDelivered);
    EXPECT_GE(report.recvPackets + kInFlight, report.rtpDelivered);
    EXPECT_LE(report.recvLost, report.rtpSent - report.rtpDelivered);
    EXPECT_GE(report.recvLost + kInFlight, report.rtpSent - report.rtpDelivered);
    // The percentage covers the last report's window only. A starved call
    // (79 packets sent instead of about 176 on two busy cores, 3 of them
    // lost) can leave that window without a loss, so the lower bound asks
    // for reported loss only when the stage lost as many as a normal run.
    constexpr uint64_t kLossesForAReportedShare = 8;
    if (report.rtpSent - report.rtpDelivered >= kLossesForAReportedShare) {
        EXPECT_GE(report.recvLossPercent, c.lossPercentLow);
    }
    EXPECT_LE(report.recvLossPercent, c.lossPercentHigh);
    EXPECT_GE(report.recvJitterMs, c.jitterLow);
    EXPECT_LE(report.recvJitterMs, c.jitterHigh);
    // The sender's codec and up-link delays: 20 ms packets, so a frame waits
    // up to 20 ms for the encoder; the send thread takes packets at once.
    EXPECT_GT(report.sentRateKbps, 0U);
    EXPECT_EQ(report.sentPacketMs, 20U);
    // The upper bounds only catch a figure that is no delay at all: two busy
    // cores stalled the capture for 860 ms once.
    EXPECT_GE(report.captureToEncoderMaxMs, 10U);
    EXPECT_LT(report.captureToEncoderMaxMs, 5000U);
    EXPECT_LT(report.encoderToNetworkMaxMs, 5000U);
    // The running counts of the same call: two 10 ms frames for each 20 ms
    // packet, each packet that left counted once, and means within the
    // maxima of the call (the statistics are read once, so the maxima are
    // the call's).
    ASSERT_GT(report.upFrames, 0U);
    ASSERT_GT(report.encSendPackets, 0U);
    std::printf("[ chstats ] %s: %u up-link frames (%u capture faults), means: capture to encoder %u ms, "
                "processing %u ms, encoder to network %u ms over %u packets; %u source changes\n",
                c.name, report.upFrames, report.captureFaults, report.upPreSendTotalMs / report.upFrames,
                report.upProcessTotalMs / report.upFrames, report.encSendTotalMs / report.encSendPackets,
                report.encSendPackets, report.sourceChanges);
    EXPECT_LE(report.encSendPackets, report.sentPackets);
    EXPECT_GE(report.encSendPackets + kInFlight, report.sentPackets);
    EXPECT_GE(report.upFrames + 2 * kInFlight, 2 * report.sentPackets);
    EXPECT_LE(report.upFrames, 2 * report.sentPackets + 2 * kInFlight);
    EXPECT_LE(report.upPreSendTotalMs / report.upFrames, report.captureToEncoderMaxMs);
    EXPECT_LE(report.encSendTotalMs / report.encSendPackets, report.encoderToNetworkMaxMs);
    EXPECT_EQ(report.sourceChanges, 0U) << "one sender, one SSRC";
    // The receiver's delay averages over every packet decoded so far: the
    // total holds the jitter buffer's wait on top of the network's delay.
    std::printf("[ chstats ] %s: %d packets decoded, network delay %d ms, total %d ms\n", c.name, report.adjustCount,
                report.adjustNetMs, report.adjustTotalMs);
    ASSERT_EQ(report.adjustResult, 0);
    EXPECT_GT(report.adjustCount, static_cast<int32_t>(report.recvPackets / 2));
    EXPECT_LE(report.adjustCount, static_cast<int32_t>(report.recvPackets));
    // The network figure is the estimator's, relative to its reference
    // arrival: with jitter it may be below 0 (measured -5 ms at 40 ms).
    EXPECT_GT(report.adjustNetMs, -200);
    // The total is that figure plus the jitter buffer's wait, so after a
    // stall it may follow the figure below 0 (measured -5 ms at 40 ms with
    // an 860 ms capture stall on two busy cores).
    EXPECT_GE(report.adjustTotalMs, report.adjustNetMs);
    EXPECT_GT(report.adjustTotalMs, -200);
    EXPECT_LT(report.adjustTotalMs, 1000);
}

INSTANTIATE_TEST_SUITE_P(Conditions, ChannelStatsCallTest,
                         // Measured (176 packets): the loss percent of the last
                         // report 5 and 7 with 15 packets lost, and 2 once on a
                         // loaded machine (the report's window then held fewer
                         // of the seeded losses: the bound asks only that loss
                         // is reported; the counts above check it whole); jitter 5-6 ms
                         // clean (the device's 23 ms buffers pace the sending)
                         // and 11-12 ms with 0..40 ms of added delay, whose
                         // reordering must not count as loss. The clean
                         // jitter is left unbounded: it follows the machine's
                         // load.
                         ::testing::Values(Condition {"Clean", 0.0, 0, 0, 1, 0, 1000},
                                           Condition {"TenPercentLoss", 10.0, 0, 1, 15, 0, 1000},
                                           Condition {"FortyMsJitter", 0.0, 40, 0, 1, 8, 1000}),
                         [](const auto &info) { return std::string(info.param.name); });

uint32_t Be(const std::vector<uint8_t> &record, size_t offset, size_t size)
{
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value = (value << 8) | record[offset + i];
    }
    return value;
}

// The call summaries the two channels leave at deletion: the sender's
// rates, packets, redundancy and the loss its peer reported, the
// receiver's packets, loss and jitter. The receiver's reports travel back
// (the adaptation's return path); being receiver reports they carry the
// loss fraction but no round trip.
TEST(CallSummaryTest, BothSidesOfALossyCallAreSummarised)
{
    dodada_test::TempDir dir("summary");
    engine_loopback::Options options;
    ASSERT_TRUE(SpeechCall(dir, "A longer sentence, so that the receiver reports back to the sender at least once.",
                           3 * kRate, &options));
    options.lossPercent = 10.0;
    options.adaptation = true;
    options.seed = 3;
    const engine_loopback::Report report = engine_loopback::Run(options);
    ASSERT_TRUE(report.ok) << report.error;
    ASSERT_EQ(report.senderSummary.size(), 72U);
    ASSERT_EQ(report.receiverSummary.size(), 72U);
    const std::vector<uint8_t> &a = report.senderSummary;
    const std::vector<uint8_t> &b = report.receiverSummary;
    std::printf("[ summary ] A: red %u peer loss %u%% rates %u..%u sent %u peer lost %u rtt %u/%u\n", Be(a, 2, 1),
                Be(a, 3, 1), Be(a, 6, 4), Be(a, 10, 4), Be(a, 18, 4), Be(a, 14, 4), Be(a, 40, 2), Be(a, 42, 2));
    std::printf("[ summary ] B: received %u lost %u jitter %u/%u jb depth %u/%u net loss max %u%% rtp loss max %u%%\n",
                Be(b, 60, 4), Be(b, 64, 4), Be(b, 36, 2), Be(b, 38, 2), Be(b, 44, 2), Be(b, 46, 2), Be(b, 32, 1),
                Be(b, 33, 1));
    EXPECT_EQ(Be(a, 0, 2), 0x201CU);
    EXPECT_GT(Be(a, 6, 4), 0U) << "lowest send rate";
    EXPECT_GE(Be(a, 10, 4), Be(a, 6, 4)) << "highest send rate";
    EXPECT_EQ(Be(a, 18, 4), report.rtpSent) << "packets sent";
    EXPECT_GT(Be(a, 3, 1), 0U) << "the peer reported loss";
    EXPECT_GE(Be(a, 2, 1), 1U) << "the adaptation sent redundancy";
    EXPECT_EQ(Be(b, 68, 4), Be(a, 26, 4)) << "B names A's SSRC";
    EXPECT_LE(Be(b, 60, 4), report.rtpDelivered);
    EXPECT_GT(Be(b, 64, 4), 0U) << "B counted loss";
    EXPECT_GT(Be(b, 38, 2), 0U) << "B measured jitter";
    EXPECT_GE(Be(b, 46, 2), Be(b, 44, 2)) << "jitter-buffer depth: maximum and mean";
    EXPECT_GT(Be(b, 32, 1), 0U) << "B's largest network loss";
}

// The delay monitor, switched on, follows marked frames through all twelve
// stages of a looped call and keeps the delay of each.
TEST(DelayMonitorCallTest, AMarkedFrameIsFollowedThroughTheTwelveStages)
{
    dodada_test::TempDir dir("delaymon");
    engine_loopback::Options options;
    ASSERT_TRUE(SpeechCall(dir, "Follow one frame from the microphone to the speaker.", kRate, &options));
    options.seed = 5;
    options.delayMonitor = true;
    const engine_loopback::Report report = engine_loopback::Run(options);
    ASSERT_TRUE(report.ok) << report.error;
    uint32_t total = 0;
    for (int stage = 1; stage <= 12; ++stage) {
        std::printf("[ delaymon ] stage %2d matched %u times, last %u ms\n", stage, report.delayMatches[stage],
                    report.stageDelays[stage - 1]);
        total += report.stageDelays[stage - 1];
    }
    std::printf("[ delaymon ] total %u ms\n", total);
    // A marked frame goes out about once a second; every stage must have
    // seen the frames that made it to the device.
    ASSERT_GE(report.delayMatches[12], 1U) << "no marked frame reached the device";
    for (int stage = 1; stage <= 12; ++stage) {
        EXPECT_GE(report.delayMatches[stage], report.delayMatches[12]) << "stage " << stage;
    }
    // Measured 71-72 ms on a clean call (the device's 23 ms buffers pace
    // the network and decoding stages); the bound leaves room for a loaded
    // machine.
    EXPECT_GT(total, 0U);
    EXPECT_LT(total, 500U);
}

}  // namespace
