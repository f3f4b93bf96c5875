// The report-driven bandwidth estimator on scripted report sequences (test
// clock): report acceptance and loss accumulation, estimation pacing and
// deferral, the decrease step and its spacing, the floor from the remote
// receive rate, the rate range and the ceiling's lower bound.
#include "video_engine/netate/netate_bandwidth_management.h"

#include <gtest/gtest.h>

namespace vme_v_netate {
namespace {

uint32_t g_now = 0;
uint32_t TestTick()
{
    return g_now;
}

class NetateBandwidthManagement : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 1000;
        bwe_.SetClock(&TestTick);
    }
    int32_t Rr(uint16_t seq, uint32_t cumLost, uint8_t fraction, uint32_t sendRate, uint32_t ts1 = 0,
               uint32_t ts2 = 0, bool first = false)
    {
        return bwe_.ReceiverReport(seq, cumLost, fraction, ts1, ts2, sendRate, 0, nullptr, first);
    }
    void Ext(uint32_t localSend, uint32_t remoteRecv)
    {
        BweExtendedCounts counts{1, 0, 0, 0, 1, remoteRecv};
        bwe_.ExtendedReport(localSend, counts);
    }
    uint32_t Step(int32_t *result = nullptr)
    {
        uint32_t rate = 0;
        BweEstimateOutputs out{};
        int32_t r = bwe_.Estimate(&rate, &out);
        if (result != nullptr) {
            *result = r;
        }
        return rate;
    }
    BandwidthManagement bwe_;
};

TEST_F(NetateBandwidthManagement, ReceiverReportsAccumulateTenPacketsAndThreeHundredMs)
{
    bwe_.SetSendBitrate(400, 32, 2000);
    EXPECT_EQ(Rr(100, 0, 0, 400000, 0, 0, true), 0);
    EXPECT_EQ(bwe_.ReceiverReportCount(), 1);
    g_now = 2000;
    EXPECT_EQ(Rr(105, 0, 0, 400000), -2);  // 5 packets
    EXPECT_EQ(bwe_.ReceiverReportCount(), 1);
    g_now = 2100;
    EXPECT_EQ(Rr(200, 0, 0, 400000), -2);  // 100 ms after the last accumulation
    g_now = 2401;
    EXPECT_EQ(Rr(300, 0, 0, 400000), 0);
    EXPECT_EQ(bwe_.ReceiverReportCount(), 2);
    // Out of order: the sequence number did not advance.
    EXPECT_EQ(Rr(250, 0, 0, 400000), -1);
    EXPECT_EQ(Rr(300, 0, 0, 400000), -1);
}

TEST_F(NetateBandwidthManagement, TwoFullLossReportsGiveFullLossAtOnce)
{
    bwe_.SetSendBitrate(400, 32, 2000);
    ASSERT_EQ(Rr(100, 0, 255, 400000, 0, 0, true), 0);
    g_now = 1050;
    EXPECT_EQ(Rr(101, 0, 255, 400000), 0);  // one packet, 50 ms: not accumulated
    uint32_t rate = 0;
    uint8_t fraction = 0;
    uint16_t delay = 0;
    ASSERT_EQ(bwe_.SetTmmbr(300, 0, &rate, &fraction, &delay), 0);
    EXPECT_EQ(rate, 300000u);
    EXPECT_EQ(fraction, 255);
    // A single 255 after a lower value is accumulated like any other.
    g_now = 1100;
    EXPECT_EQ(Rr(102, 0, 200, 400000), -2);
    EXPECT_EQ(bwe_.SetTmmbr(400, 0, &rate, &fraction, &delay), -1);  // not below the rate
}

TEST_F(NetateBandwidthManagement, EstimationIsPacedAndDefersOneThinStep)
{
    bwe_.SetSendBitrate(400, 32, 2000);
    ASSERT_EQ(Rr(20, 0, 0, 400000, 0, 0, true), 0);
    int32_t result = 7;
    EXPECT_EQ(Step(&result), 400000u);
    EXPECT_EQ(result, 0);  // 20 packets: deferred
    EXPECT_EQ(bwe_.LastState(), 1u);
    uint32_t rate = Step(&result);  // the second thin step runs
    EXPECT_EQ(result, 0);
    g_now += 499;
    EXPECT_EQ(Step(&result), rate);
    EXPECT_EQ(result, -2);
    g_now += 1;
    Step(&result);
    EXPECT_EQ(result, 0);
    bwe_.SetEnabled(false);
    g_now += 1000;
    EXPECT_EQ(Step(&result), bwe_.Bitrate());
    EXPECT_EQ(result, -1);
}

// A receiver-report delay that rises by far more than 150 per report: each
// applied step cuts rate / 5, at most 50000; the third cut waits (an estimate
// 100000 above the newest within the last four).
TEST_F(NetateBandwidthManagement, SteepDelayRiseCutsAFifthUpToFiftyThousand)
{
    struct Case {
        uint32_t start;
        uint32_t first;
        uint32_t second;
        uint32_t third;
    } cases[] = {
        {400, 350000, 300000, 300000},
        {200, 160000, 128000, 128000},
    };
    for (const Case &c : cases) {
        BandwidthManagement bwe;
        bwe.SetClock(&TestTick);
        g_now = 1000;
        bwe.SetSendBitrate(c.start, 32, 2000);
        uint32_t expected[3] = {c.first, c.second, c.third};
        for (uint32_t k = 1; k <= 4; ++k) {
            g_now += 1000;
            ASSERT_EQ(bwe.ReceiverReport(static_cast<uint16_t>(100 * k), 0, 0, 1000 * k, 0, c.start * 1000, 0,
                                         nullptr, k == 1),
                      0);
            if (k == 1) {
                continue;  // the smoothed delay needs a history
            }
            uint32_t rate = 0;
            ASSERT_EQ(bwe.Estimate(&rate, nullptr), 0);
            EXPECT_EQ(rate, expected[k - 2]) << c.start << " step " << k - 1;
        }
    }
}

TEST_F(NetateBandwidthManagement, CalmNetworkStaysAboveNinetyPercentOfTheRemoteRate)
{
    bwe_.SetSendBitrate(150, 32, 2000);
    for (int i = 0; i < 3; ++i) {
        Ext(190000, 200000);
    }
    ASSERT_EQ(bwe_.RemoteAverageRecvRate(), 200000u);
    uint16_t seq = 100;
    uint32_t lost = 0;
    for (int step = 0; step < 12; ++step) {
        g_now += 1000;
        Ext(190000, 200000);
        seq = static_cast<uint16_t>(seq + 100);
        lost += step == 6 ? 60 : 0;  // one heavy loss report
        ASSERT_EQ(Rr(seq, lost, 0, 190000, 0, 0, step == 0), 0);
        uint32_t rate = Step();
        EXPECT_GE(rate, 180000u) << step;
    }
}

TEST_F(NetateBandwidthManagement, RateRangeKeepsTheMinimumAtThirtyTwoThousand)
{
    struct Case {
        uint32_t minimum;
        uint32_t maximum;
        uint32_t minBitRate;
        uint32_t maxKbps;
    } cases[] = {
        {10, 3000, 32000, 3000},
        {32, 3000, 32000, 3000},
        {100, 3000, 100000, 3000},
        {10, 0, 32000, 1000000},  // no maximum: 10^9 bit/s
        {500, 400, 500000, 500},  // the maximum never under the minimum
    };
    for (const Case &c : cases) {
        BandwidthManagement bwe;
        EXPECT_EQ(bwe.SetSendBitrate(2000, c.minimum, c.maximum), 0);
        EXPECT_EQ(bwe.Bitrate(), 2000000u);
        EXPECT_EQ(bwe.MinBitrate(), c.minBitRate);
        uint32_t maximum = 0;
        ASSERT_EQ(bwe.GetMaxBitrate(&maximum), 0);
        EXPECT_EQ(maximum, c.maxKbps);
    }
}

// Ten quiet seconds at 100 kbit/s, then the sender reports 400 kbit/s sent
// while the remote still receives 100 kbit/s, with half the packets lost.
TEST_F(NetateBandwidthManagement, CeilingFromARapidFallNeverDropsUnder150000)
{
    bwe_.SetSendBitrate(100, 32, 2000);
    for (int i = 0; i < 3; ++i) {
        Ext(100000, 100000);
    }
    uint16_t seq = 100;
    uint32_t lost = 0;
    for (int step = 0; step < 12; ++step) {
        g_now += 1000;
        bool congested = step >= 7;
        Ext(congested ? 400000 : 100000, 100000);
        seq = static_cast<uint16_t>(seq + 100);
        lost += congested ? 50 : 0;
        ASSERT_EQ(Rr(seq, lost, 0, 100000, 0, 0, step == 0), 0);
        Step();
        // Rises at steps 3 and 4, falls at 7 and 8: at step 9 the fall after
        // the rise sets the ceiling to the remote rate / (1 - background
        // loss 20/256) = 108500, which is raised to 150000.
        EXPECT_EQ(bwe_.Ceiling(), step < 9 ? 1500000u : 150000u) << step;
    }
    EXPECT_EQ(bwe_.ConstantLoss(), 20);
    EXPECT_EQ(bwe_.Bitrate(), 90000u);  // 90 % of what the remote receives
}

// A cumulative lost count below the previous step's (duplicates counted by
// the remote) is no new loss: the smoothed loss decays (0.8 x 48 -> 38)
// instead of taking the heavy-loss branch ((48 + 76) / 2 = 62).
TEST_F(NetateBandwidthManagement, FallingLostCountIsNoNewLoss)
{
    bwe_.SetSendBitrate(400, 32, 2000);
    ASSERT_EQ(Rr(100, 50, 0, 400000, 0, 0, true), 0);
    g_now += 1000;
    Step();  // the first step takes the report's fraction (0): 60 -> 48
    ASSERT_EQ(bwe_.AverageLoss(), 48);
    g_now += 1000;
    ASSERT_EQ(Rr(200, 40, 0, 400000), 0);
    Step();
    EXPECT_EQ(bwe_.AverageLoss(), 38);
    uint16_t rtt = 0;
    uint8_t loss = 0;
    bwe_.GetLossAndRtt(&rtt, &loss);
    EXPECT_EQ(loss, 50 * 255 / 200);  // the fall adds nothing to the 50 counted first
}

// Jitter reports: class 30 (delay at its minimum) gives 0.8 x the rate, once
// per arming and not within 500 ms of the last change; reports closer than
// 300 ms are refused.
TEST_F(NetateBandwidthManagement, JitterReportChangesTheRateOncePerArming)
{
    bwe_.SetSendBitrate(500, 32, 2000);
    uint32_t out = 7;
    g_now = 2000;
    ASSERT_EQ(bwe_.JitterReport(0, 30, 0, 0, &out), 0);
    EXPECT_EQ(out, 400000u);
    EXPECT_EQ(bwe_.Bitrate(), 400000u);
    g_now = 2100;
    EXPECT_EQ(bwe_.JitterReport(0, 30, 0, 0, &out), -1);
    g_now = 2400;
    ASSERT_EQ(bwe_.JitterReport(0, 30, 0, 0, &out), 0);
    EXPECT_EQ(out, 0u);  // not armed
    EXPECT_EQ(bwe_.JitterReportCount(), 1u);
    bwe_.ArmJitterUpdate();
    g_now = 2500;
    ASSERT_EQ(bwe_.JitterReport(0, 30, 0, 0, &out), -1);  // 100 ms after the last report
    g_now = 2800;
    ASSERT_EQ(bwe_.JitterReport(0, 30, 0, 0, &out), 0);
    EXPECT_EQ(out, 320000u);
    bwe_.ArmJitterUpdate();
    g_now = 3400;
    ASSERT_EQ(bwe_.JitterReport(0, 120, 0, 0, &out), 0);
    EXPECT_EQ(out, 0u);  // 120 and above: no limit
    EXPECT_EQ(bwe_.Bitrate(), 320000u);
}

}  // namespace
}  // namespace vme_v_netate
