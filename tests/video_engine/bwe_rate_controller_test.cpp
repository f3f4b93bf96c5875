// The bandwidth estimator's rate controller on reports worked by hand.
#include <gtest/gtest.h>

#include "video_engine/coding/bwe/bwe_rate_controller.h"

namespace vme_engine {
namespace {

BweReport Report(int32_t netState, int32_t stateType, int32_t recvBR, int32_t sendBR, int32_t maxRecvBR = 50000)
{
    BweReport r{};
    r.netState = netState;
    r.stateType = stateType;
    r.recvBR = recvBR;
    r.peakRate = recvBR;
    r.sendBR = sendBR;
    r.maxRecvBR = maxRecvBR;
    return r;
}

struct ReduceCase {
    const char *name;
    int32_t saved, minimum, netState, recvBR, sendBR;
    int32_t expected;
    int32_t ceiling;
};

TEST(BweRateControllerTest, ReduceTable)
{
    const ReduceCase cases[] = {
        // D = max(min(1000, 40), 50) = 50 <= 100: (100 - 15) x 1000 / 100.
        {"small D uses the net state", 1000, 64, 15, 50, 40, 850, 850},
        // 92 % of 800.
        {"ratio of the capped receive rate", 1000, 64, 10, 800, 1000, 736, 800},
        // 90 % of 200 = 180, below half of 1000.
        {"never below half", 1000, 64, 20, 200, 1000, 500, 500},
        // Half is 500, below the minimum of 600.
        {"never below the minimum", 1000, 600, 20, 200, 1000, 600, 600},
        // 85 % of 80 = 68 (v <= 100).
        {"lowest band", 120, 10, 20, 80, 120, 68, 80},
    };
    for (const ReduceCase &c : cases) {
        SCOPED_TRACE(c.name);
        BweRateController controller;
        controller.Init(nullptr, nullptr);
        controller.SetSendBitrate(c.saved, c.minimum, 5000);
        controller.ReceiveNetState(Report(c.netState, 1, c.recvBR, c.sendBR));
        EXPECT_EQ(controller.GetCurBitrate(), c.expected);
        EXPECT_EQ(controller.riseCount(), 10);
        // The loss sample (the capped receive rate, at least the minimum)
        // becomes the ceiling; a ceiling below the new rate is lifted to it.
        EXPECT_EQ(controller.ceilingMaxBitrate(), c.ceiling);
    }
}

TEST(BweRateControllerTest, DelayReductionCeilingUsesReducedSample)
{
    BweRateController controller;
    controller.Init(nullptr, nullptr);
    controller.SetSendBitrate(3000, 64, 5000);
    // Delay reduction: v = 2000, sample 95 % = 1900; new rate 95 % of 2000.
    controller.ReceiveNetState(Report(15, 2, 2000, 3000));
    EXPECT_EQ(controller.GetCurBitrate(), 1900);
    EXPECT_EQ(controller.ceilingMaxBitrate(), 1900);
    // Three equal samples are not yet there (two are 5000): a delay type
    // with a steep slope counts 20 reports at the ceiling.
    EXPECT_EQ(controller.ceilingMaxBitrateCount(), 20);
}

struct RiseCase {
    const char *name;
    int32_t saved, ceiling, netState, recvBR, maxRecvBR;
    bool notClean;
    int32_t expected, riseCount;
};

TEST(BweRateControllerTest, RiseTable)
{
    const RiseCase cases[] = {
        // 115 % of 1000 capped at +100.
        {"normal rise", 1000, 5000, 0, 900, 5000, false, 1100, 4},
        // 1100 > 1.3 x 700 = 910 and 1100 - 700 >= 101: cut to 910, then
        // restored to the previous 1000.
        {"link bound keeps the old rate", 1000, 5000, 0, 900, 700, false, 1000, 4},
        // Rapid: maximum receive rate at the maximum and a clean report;
        // 120 % of 300 = 360.
        {"rapid rise", 300, 5000, 1, 900, 5000, false, 360, 4},
        // Slow on a not-clean report: 110 % capped at +75; a real rise on a
        // slow step waits 6 reports.
        {"slow rise", 1000, 5000, 0, 900, 5000, true, 1075, 6},
        // Only the ceiling takes a rise below the old rate...
        {"ceiling below the old rate", 1000, 800, 0, 900, 5000, false, 800, 4},
        // ...and never below half of it.
        {"ceiling floor at half", 1000, 300, 0, 900, 5000, false, 500, 4},
    };
    for (const RiseCase &c : cases) {
        SCOPED_TRACE(c.name);
        BweRateController controller;
        controller.Init(nullptr, nullptr);
        controller.SetSendBitrate(c.saved, 64, 5000);
        controller.setCeilingForTest(c.ceiling);
        controller.setRiseCountForTest(c.netState == 1 ? 2 : 1);
        BweReport r = Report(c.netState, 0, c.recvBR, c.recvBR, c.maxRecvBR);
        r.notClean = c.notClean;
        controller.ReceiveNetState(r);
        EXPECT_EQ(controller.GetCurBitrate(), c.expected);
        EXPECT_EQ(controller.riseCount(), c.riseCount);
    }
}

TEST(BweRateControllerTest, RiseWaitsForItsCount)
{
    BweRateController controller;
    controller.Init(nullptr, nullptr);
    controller.SetSendBitrate(1000, 64, 5000);
    // riseCount starts at 4; position 0 (v well under 85 % of the ceiling
    // samples) on neutral reports takes one per report.
    for (int k = 0; k < 3; ++k) {
        controller.ReceiveNetState(Report(0, 0, 900, 900, 5000));
        EXPECT_EQ(controller.GetCurBitrate(), 1000) << k;
    }
    controller.ReceiveNetState(Report(0, 0, 900, 900, 5000));
    EXPECT_EQ(controller.GetCurBitrate(), 1100);
}

TEST(BweRateControllerTest, HoldKeepsRateAndResetsWait)
{
    BweRateController controller;
    controller.Init(nullptr, nullptr);
    controller.SetSendBitrate(1000, 64, 5000);
    controller.setRiseCountForTest(9);
    controller.ReceiveNetState(Report(2, 4, 700, 0));
    EXPECT_EQ(controller.GetCurBitrate(), 1000);
    EXPECT_EQ(controller.riseCount(), 4);
    EXPECT_EQ(controller.netStates()[0], 2);
    EXPECT_EQ(controller.recvRates()[0], 700);
}

TEST(BweRateControllerTest, HighLongTermLossBoundsTheRise)
{
    BweRateController controller;
    controller.Init(nullptr, nullptr);
    controller.SetSendBitrate(1000, 64, 5000);
    // 24 reports of 20 % loss: the high level is valid at 20. Holds do not
    // move the rate.
    for (int k = 0; k < 24; ++k) {
        BweReport r = Report(2, 0, 900, 900, 700);
        r.lostRate = 20;
        controller.ReceiveNetState(r);
    }
    controller.setRiseCountForTest(1);
    BweReport r = Report(0, 0, 900, 900, 700);
    r.lostRate = 20;
    controller.ReceiveNetState(r);
    // U = 700 x 40 / 100 + 700 x 100 / 80 = 280 + 875 = 1155 > 1100: no cut.
    EXPECT_EQ(controller.GetCurBitrate(), 1100);
}

}  // namespace
}  // namespace vme_engine

namespace vme_engine {
namespace {

// A hold report (the rate stays) carrying a receive and peak rate and an
// average delay.
BweReport Hold(int32_t rate, int32_t aveDelay)
{
    BweReport r = Report(2, 0, rate, rate, rate);
    r.aveDelay = aveDelay;
    return r;
}

// The capacity estimate over hold reports, the delay rising 10 ms a report
// (slope 10 > 8: congestion on every report the counter lets through).
TEST(BweRateControllerTest, CapacityEstimateTable)
{
    struct Case {
        const char *name;
        int32_t peaks[3];  // peak rate in the run up to each congested report
        int32_t capacity;  // avgnetRecvBRmax_ after the third
        bool valid;
    };
    const Case cases[] = {
        // Samples 850 x 3, d = 850, 92 % = 782; flat samples are steady.
        {"steady peaks", {1000, 1000, 1000}, 782, true},
        // Samples 850, 765, 680 (newest last): d = 2295 / 3 = 765, 92 % =
        // 703; slope of 680, 765, 850 (newest first) is -85: |g| >= 70.
        {"falling peaks", {1000, 900, 800}, 703, false},
        // Samples 1275, 1190, 1105: d = 1190, 95 % = 1130; |g| = 85.
        {"high falling peaks", {1500, 1400, 1300}, 1130, false},
        // Samples 1275, 1232, 1190 (85 % of 1500, 1450, 1400): d = 1232,
        // 95 % = 1170; |g| = 42.5 < 70 with sample 1190 >= 1001.
        {"high peaks falling gently", {1500, 1450, 1400}, 1170, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BweRateController controller;
        controller.Init(nullptr, nullptr);
        controller.SetSendBitrate(1000, 64, 5000);
        EXPECT_EQ(controller.avgnetRecvBRmax(), 5000);
        int32_t delay = 0;
        for (int round = 0; round < 3; ++round) {
            // Six reports the counter skips, then the congested one.
            for (int k = 0; k < 7; ++k) {
                delay += 10;
                controller.ReceiveNetState(Hold(c.peaks[round], delay));
                if (round == 0 && k < 6) {
                    EXPECT_EQ(controller.avgnetRecvBRmax(), 5000) << "report " << k;
                }
            }
            if (round == 0) {
                // One sample of 85 % of the peak, 92 % or 95 % of it.
                const int32_t s = c.peaks[0] * 85 / 100;
                EXPECT_EQ(controller.avgnetRecvBRmax(), s * (s <= 1000 ? 92 : 95) / 100);
            }
            // Validity is judged only once three samples exist.
            if (round < 2) {
                EXPECT_FALSE(controller.capacityValid());
            }
        }
        EXPECT_EQ(controller.avgnetRecvBRmax(), c.capacity);
        EXPECT_EQ(controller.capacityValid(), c.valid);
        // Holds throughout: the rate never moved.
        EXPECT_EQ(controller.GetCurBitrate(), 1000);
    }
}

// After a steady estimate (samples 850, d = 850) the delay stops rising:
// with peaks of 1000 (above 92 % of 850, below 1.2 x 850 / 0.92 = 1108) the
// over-capacity counter grows from the seventh quiet report on and the
// estimate turns invalid at the 61st; a peak of 1200 drops it at once.
TEST(BweRateControllerTest, CapacityEstimateExpires)
{
    for (const int32_t peak : {1000, 1200}) {
        SCOPED_TRACE(peak);
        BweRateController controller;
        controller.Init(nullptr, nullptr);
        controller.SetSendBitrate(1000, 64, 5000);
        int32_t delay = 0;
        for (int k = 0; k < 21; ++k) {
            delay += 10;
            controller.ReceiveNetState(Hold(1000, delay));
        }
        ASSERT_TRUE(controller.capacityValid());
        for (int k = 1; k <= 6; ++k) {
            controller.ReceiveNetState(Hold(peak, delay));
            EXPECT_EQ(controller.avgnetRecvBRmax(), 782);
        }
        // The mean of the samples, no longer reduced.
        const int expires = peak == 1000 ? 61 : 1;
        for (int k = 1; k <= expires; ++k) {
            ASSERT_TRUE(controller.capacityValid()) << "quiet report " << k;
            controller.ReceiveNetState(Hold(peak, delay));
            EXPECT_EQ(controller.avgnetRecvBRmax(), 850);
        }
        EXPECT_FALSE(controller.capacityValid());
    }
}

// With a valid estimate of 782 the data-channel rise is capped: a normal
// rise from 1000 (108 % under the cap, 1080) exceeds it and falls back to
// 1000 unless in STG mode; without the data channel it is 115 % capped at
// +100.
TEST(BweRateControllerTest, CapacityBoundsTheDataChannelRise)
{
    struct Case {
        const char *name;
        bool dataChannel;
        bool stg;
        int32_t expected;
    };
    const Case cases[] = {
        {"video only", false, false, 1100},
        {"data channel", true, false, 1000},
        {"data channel in STG mode", true, true, 1080},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BweRateController controller;
        controller.Init(nullptr, nullptr);
        controller.SetSendBitrate(1000, 64, 5000);
        controller.SetDataChannel(c.dataChannel);
        controller.SetSTGMode(c.stg);
        int32_t delay = 0;
        for (int k = 0; k < 21; ++k) {
            delay += 10;
            controller.ReceiveNetState(Hold(1000, delay));
        }
        ASSERT_TRUE(controller.capacityValid());
        ASSERT_EQ(controller.avgnetRecvBRmax(), 782);
        controller.setRiseCountForTest(1);
        BweReport rise = Hold(1000, delay);
        rise.netState = 0;
        controller.ReceiveNetState(rise);
        EXPECT_EQ(controller.GetCurBitrate(), c.expected);
    }
}

}  // namespace
}  // namespace vme_engine
