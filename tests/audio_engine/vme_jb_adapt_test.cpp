// Jitter-buffer delay estimation and adaptation on seeded packet traces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_engine/jb/vme_jb_algorithm.h"

namespace {

constexpr uint32_t kRate = 16000;
constexpr uint32_t kPacketSamples = 320;  // 20 ms

class EstimateTest : public ::testing::Test {
protected:
    void SetUp() override { VME_JB_DelayEstimate_Reset(&e_); }
    void Packet(uint16_t seq, int32_t netDelay, int32_t iatMs)
    {
        VME_JB_DelayEstimate_SetIat(&e_, iatMs);
        VME_JB_DelayEstimate_Update(&e_, netDelay, seq, kPacketSamples * seq, kRate);
    }
    // A spike: the delay climbs to height in four packets, then falls.
    void Spike(uint16_t &seq, int32_t height)
    {
        for (int32_t step = 1; step <= 4; ++step) {
            Packet(seq++, height * step / 4, 20);
        }
        Packet(seq++, 0, 20);
    }
    VME_JB_DELAY_ESTIMATE_STRU e_ {};
};

TEST_F(EstimateTest, EvenSpacingDrivesTheTargetLevelToOne)
{
    EXPECT_EQ(e_.lTargetLevel, 2);
    for (uint16_t seq = 0; seq < 40; ++seq) {
        Packet(seq, 0, 20);
    }
    EXPECT_EQ(e_.lTargetLevel, 1);
    EXPECT_EQ(e_.lPacketLength, 20);
    EXPECT_GT(e_.alHistogram[1], (1 << 30) - (1 << 24));
}

// A timestamp leap between neighbours makes a packet length of about two
// billion milliseconds; the peak rule's target (length x level) must not
// overflow when the delay then falls.
TEST_F(EstimateTest, TimestampLeapGivesAHugePacketLengthWithoutOverflow)
{
    constexpr uint32_t kMillisecondRate = 1000;
    VME_JB_DelayEstimate_Update(&e_, 100, 0, 0, kMillisecondRate);
    VME_JB_DelayEstimate_Update(&e_, 200, 1, 0x7FFFFFF0U, kMillisecondRate);
    EXPECT_GT(e_.lPacketLength, 1000000000);
    VME_JB_DelayEstimate_Update(&e_, 300, 2, 0x7FFFFFF0U, kMillisecondRate);
    VME_JB_DelayEstimate_Update(&e_, 50, 3, 0x7FFFFFF0U, kMillisecondRate);
    int32_t found = -1;
    int32_t height = 0;
    int32_t jitter = 0;
    int32_t peakDelay = 0;
    (void)VME_JB_DelayEstimate_Query(&e_, &found, &height, &jitter, &peakDelay);
    EXPECT_EQ(found, 0) << "a rise far below the target is no peak";
}

TEST_F(EstimateTest, ReorderRaisesTheInterArrivalTimeAndAGapLowersIt)
{
    for (uint16_t seq = 0; seq < 40; ++seq) {
        Packet(seq, 0, 20);
    }
    const int32_t binThree = e_.alHistogram[3];
    Packet(43, 0, 60);  // three packet times for three packets: one lost pair, iat 1
    EXPECT_EQ(e_.alHistogram[3], binThree);
    EXPECT_EQ(e_.lTargetLevel, 1);
    const int32_t binFour = e_.alHistogram[4];
    Packet(41, 0, 20);  // two behind the last: 1 + 3
    EXPECT_GT(e_.alHistogram[4], binFour);
}

TEST_F(EstimateTest, PeakIsStoredOnlyWhenTheDelayFallsAndTwoMakeItFound)
{
    uint16_t seq = 0;
    for (; seq < 40; ++seq) {
        Packet(seq, 0, 20);
    }
    auto spike = [&](int32_t height) {
        const int32_t rising = e_.stShort.lCount;
        for (int32_t step = 1; step <= 4; ++step) {
            Packet(seq++, height * step / 4, 20);
            EXPECT_EQ(e_.stShort.lCount, rising);  // nothing while the delay climbs
        }
        const int32_t before = e_.stShort.lCount;
        Packet(seq++, 0, 20);  // the fall
        return e_.stShort.lCount - before;
    };
    const int32_t countBefore = e_.stShort.lCount;
    Packet(seq++, 30, 20);
    Packet(seq++, 0, 20);
    EXPECT_EQ(e_.stShort.lCount, countBefore);  // 30 is below twice the 20 ms target
    EXPECT_EQ(spike(120), 1);
    EXPECT_EQ(e_.stShort.iPeakFound, 0);
    for (int i = 0; i < 200; ++i) {
        VME_JB_DelayEstimate_Tick(&e_, 5);  // one second later
    }
    EXPECT_EQ(spike(150), 1);
    EXPECT_EQ(e_.stShort.iPeakFound, 1);
    int32_t found = 0;
    int32_t height = 0;
    int32_t jitter = 0;
    int32_t maxPeakDelay = 0;
    ASSERT_EQ(VME_JB_DelayEstimate_Query(&e_, &found, &height, &jitter, &maxPeakDelay), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(height, 150);  // 150 and 120 differ by less than 100
    EXPECT_EQ(maxPeakDelay, 150);
    EXPECT_GE(jitter, 150);
    EXPECT_EQ(VME_JB_DelayEstimate_Query(&e_, nullptr, &height, &jitter, &maxPeakDelay), -2);
}

// Spikes of a queue that come back every 15 s (a sender probing the link
// now and then) are peaks of the long layer, found while they recur; but
// only the tops of the last 8 s hold the target up, so one high spike does
// not set the playout delay for the rest of the call.
TEST_F(EstimateTest, OnlyRecentPeaksHoldTheTargetUp)
{
    uint16_t seq = 0;
    for (; seq < 40; ++seq) {
        Packet(seq, 0, 20);
    }
    auto seconds = [&](int n) {
        for (int i = 0; i < n * 200; ++i) {
            VME_JB_DelayEstimate_Tick(&e_, 5);
        }
    };
    struct Step {
        int waitS;    // before the spike (0: no spike, only the wait after it)
        int32_t height;
        int32_t found;
        int32_t maxPeakDelay;
    };
    int32_t found = 0;
    int32_t height = 0;
    int32_t jitter = 0;
    int32_t maxPeakDelay = 0;
    Spike(seq, 180);
    for (const Step &s : {Step{15, 150, 1, 150}, Step{15, 80, 1, 80}, Step{9, 0, 0, 0}}) {
        seconds(s.waitS);
        if (s.height > 0) {
            Spike(seq, s.height);
        }
        EXPECT_EQ(e_.stLong.iPeakFound, 1) << s.height;  // the peaks still recur
        ASSERT_EQ(VME_JB_DelayEstimate_Query(&e_, &found, &height, &jitter, &maxPeakDelay), 0);
        EXPECT_EQ(found, s.found) << s.height;
        if (s.found != 0) {
            // The 180 of 30 s ago no longer counts.
            EXPECT_EQ(maxPeakDelay, s.maxPeakDelay) << s.height;
        }
    }
}

class AlgorithmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VME_JB_Configure_Reset(&config_, kRate);
        config_.lFrameLength = kPacketSamples;
        VME_JB_Algm_Reset(&algm_, &config_, 0);
    }
    // Packet seq arriving at the given ms; the play timestamp sits
    // behindMs before it, so bufdelay is about behindMs - 20.
    VME_JB_DELAYS_STRU Packet(uint16_t seq, uint32_t arrival, uint32_t mode, int32_t behindMs = 60)
    {
        const uint32_t ts = kPacketSamples * seq;
        config_.ulPlayTs = ts - static_cast<uint32_t>(behindMs * 16);
        VME_JB_Algm_SetPacketInfo(&algm_, seq, 3);
        VME_JB_DELAYS_STRU delays {};
        VME_JB_Algm_Update(&algm_, arrival, ts, 0, mode, &decision_, &delays);
        return delays;
    }

    VME_JB_CONFIGURE_STRU config_ {};
    VME_JB_ALGM_STRU algm_ {};
    uint16_t decision_ = 0;
};

TEST_F(AlgorithmTest, FirstPacketGivesTargetZeroAndSmoothedDelayZero)
{
    VME_JB_DELAYS_STRU delays = Packet(1, 1000, 1);
    EXPECT_EQ(delays.lEstTotalDelay, 0);
    EXPECT_EQ(delays.lNetDelay, 0);
    EXPECT_EQ(algm_.dSmoothedDelay, 0.0);
}

TEST_F(AlgorithmTest, NetworkDelayFollowsArrivalAgainstTimestamp)
{
    Packet(0, 1000, 1);
    EXPECT_EQ(Packet(1, 1020, 1).lNetDelay, 0);
    EXPECT_EQ(Packet(2, 1070, 1).lNetDelay, 30);  // 50 ms gap for 20 ms of audio
    EXPECT_EQ(Packet(3, 1080, 1).lNetDelay, 20);
    EXPECT_EQ(algm_.alDeviationClass[0], 3);
}

TEST_F(AlgorithmTest, BlockIsReleasedAsPacketsCatchUpThenTheTargetDecaysOneMillisecondPerPacket)
{
    // One packet 150 ms late; the seven behind it arrive with it, then the
    // stream runs on time again.
    uint32_t arrival = 0;
    std::vector<int32_t> targets;
    for (uint16_t seq = 0; seq < 160; ++seq) {
        uint32_t nominal = 1000 + 20U * seq + (seq == 30 ? 150 : 0);
        arrival = nominal > arrival ? nominal : arrival;
        targets.push_back(Packet(seq, arrival, 0, 400).lEstTotalDelay);
    }
    EXPECT_GE(targets[30], 150);
    EXPECT_LE(targets[31], targets[30] - 20);  // caught up: released by the packet time
    // While the spike is still in the jitter memory (its ranges stay for
    // about 100 packets) the target comes down by at most 1 ms a packet.
    int32_t falls = 0;
    for (size_t seq = 40; seq <= 130; ++seq) {
        EXPECT_GE(targets[seq], targets[seq - 1] - 1) << seq;
        falls += targets[seq] < targets[seq - 1] ? 1 : 0;
    }
    EXPECT_GE(falls, 5);
    EXPECT_LT(targets.back(), 10);  // forgotten: the jitter cap brings it down
}

// The first delay after the start opens a block over "no target yet"; a
// packet arriving with the one before it must not weigh the target against
// that marker (the subtraction overflowed).
TEST_F(AlgorithmTest, PacketsTogetherRightAfterTheStartLeaveTheBlockRuleAlone)
{
    Packet(0, 1000, 1);
    const VME_JB_DELAYS_STRU late = Packet(1, 1100, 1);
    ASSERT_EQ(late.lNetDelay, 80);
    ASSERT_EQ(late.lEstTotalDelay, 80);
    ASSERT_EQ(algm_.lBlockFlag, 1);
    const VME_JB_DELAYS_STRU together = Packet(2, 1100, 1);
    EXPECT_EQ(together.lNetDelay, 60);
    EXPECT_EQ(algm_.lBlockFlag, 0);
    EXPECT_GE(together.lEstTotalDelay, 60);
}

struct CompressCase {
    const char *name;
    uint32_t mode;
    int32_t behindMs;
    uint16_t decision;
    uint16_t tsmLevel;
};

class CompressTest : public AlgorithmTest, public ::testing::WithParamInterface<CompressCase> {};

TEST_P(CompressTest, CompressOnlyInAdaptiveModeAfterTheStartPhase)
{
    const CompressCase &c = GetParam();
    uint32_t at = 1000;
    bool decidedDuringStart = false;
    for (uint16_t seq = 0; seq < 200; ++seq, at += 20) {
        Packet(seq, at, c.mode, c.behindMs);
        if (seq * 20 <= 300 && decision_ != 0) {
            decidedDuringStart = true;
        }
    }
    EXPECT_FALSE(decidedDuringStart);
    EXPECT_EQ(algm_.lStartPhase, 0);
    EXPECT_EQ(decision_, c.decision);
    EXPECT_EQ(config_.usTsmLevel, c.tsmLevel);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, CompressTest,
    ::testing::Values(CompressCase {"StaticModeNeverDecides", 0, 300, VME_JB_DECISION_NONE, 10},
                      CompressCase {"SmallBufferLevel10", 1, 100, VME_JB_DECISION_COMPRESS, 10},
                      CompressCase {"MiddleBufferLevel12", 1, 150, VME_JB_DECISION_COMPRESS, 12},
                      CompressCase {"LargeBufferLevel15", 1, 300, VME_JB_DECISION_COMPRESS, 15},
                      CompressCase {"WithinTargetNoDecision", 1, 20, VME_JB_DECISION_NONE, 10},
                      // 15 ms over the target: within the old 20 ms band,
                      // over the 10 ms one.
                      CompressCase {"FifteenOverTargetCompresses", 1, 35, VME_JB_DECISION_COMPRESS, 10}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
