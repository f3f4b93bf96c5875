// The stream estimator's packet intake, window statistics, slope routine
// and post-reduction hold, on scripted packet sequences and a test clock.
#include <gtest/gtest.h>

#include <stdio.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "module_trace_lines.h"
#include "video_engine/coding/bwe/bwe_stream_estimator.h"

namespace vme_engine {
namespace {

using vme_test::ModuleTraceLines;

uint32_t g_now = 0;
uint32_t TestClock()
{
    return g_now;
}

bool Traced(const std::string &needle)
{
    return !ModuleTraceLines::With(needle).empty();
}

class BweStreamEstimatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 10000;
        ModuleTraceLines::Clear();
        est_.Init(&TestClock, &ModuleTraceLines::Capture);
    }
    void TearDown() override { ModuleTraceLines::Clear(); }

    void Packet(uint32_t arrival, uint16_t seq, uint32_t sendTime, bool ext = false, uint32_t bytes = 0)
    {
        BwePacketInfo info{0x1234, seq, seq, sendTime, bytes};
        est_.incomingPacket(arrival, 1000, info, ext);
    }

    BweStreamEstimator est_;
};

TEST_F(BweStreamEstimatorTest, FirstPacketOnlySeeds)
{
    Packet(1000, 100, 5000);
    EXPECT_EQ(est_.windowReceiveCount(), 0);
    EXPECT_EQ(est_.windowBits(), 0);
    EXPECT_TRUE(Traced("Receive first packet, maxRecBitRate_:50000"));
    Packet(1010, 101, 5010);
    EXPECT_EQ(est_.windowReceiveCount(), 1);
    EXPECT_EQ(est_.windowBits(), 8000);
}

TEST_F(BweStreamEstimatorTest, AbnormalPacketsAreNotCountedAndSixInARowFlag)
{
    struct Case {
        const char *name;
        uint16_t seqStep;
        uint32_t sendStep;
    };
    const Case cases[] = {{"sequence jump over 64", 65, 10}, {"send interval over 5000", 1, 5001}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        est_.Init(&TestClock, &ModuleTraceLines::Capture);
        uint16_t seq = 100;
        uint32_t send = 5000;
        uint32_t arrival = 1000;
        Packet(arrival, seq, send);
        for (int k = 1; k <= 6; ++k) {
            seq = static_cast<uint16_t>(seq + c.seqStep);
            send += c.sendStep;
            arrival += 10;
            Packet(arrival, seq, send);
            EXPECT_EQ(est_.windowReceiveCount(), 0);
            EXPECT_EQ(est_.abnormalInit(), k >= 6) << k;
        }
        // A normal packet ends the run.
        Packet(arrival + 10, static_cast<uint16_t>(seq + 1), send + 10);
        EXPECT_EQ(est_.windowReceiveCount(), 1);
        EXPECT_EQ(est_.abnormalCount(), 0);
    }
}

TEST_F(BweStreamEstimatorTest, GapAcrossTheWrapListsEveryMissingNumber)
{
    Packet(1000, 65534, 5000);
    Packet(1010, 2, 5010);
    EXPECT_EQ(est_.windowLostCount(), 3u);
    uint16_t keys[8];
    ASSERT_EQ(est_.lostListKeys(keys, 8), 3);
    EXPECT_EQ(keys[0], 1);
    EXPECT_EQ(keys[1], 0);
    EXPECT_EQ(keys[2], 65535);
    EXPECT_TRUE(Traced("lost packet list  beginSN:2, ,lastArrivalSN:65534, lostSize:3 !"));
}

TEST_F(BweStreamEstimatorTest, ForgedJumpListsAtMostAThousandNumbers)
{
    Packet(1000, 100, 5000);
    // A 30000-number jump: counted as lost in full, listed only for the
    // 1000 numbers before the new packet.
    Packet(1010, 30100, 5010);
    EXPECT_EQ(est_.windowLostCount(), 29999u);
    EXPECT_EQ(est_.lostListSize(), 1000u);
    EXPECT_TRUE(est_.lostListHas(30099));
    EXPECT_TRUE(est_.lostListHas(29100));
    EXPECT_FALSE(est_.lostListHas(29099));
}

TEST_F(BweStreamEstimatorTest, EqualSequenceIsTracedAndCounted)
{
    Packet(1000, 100, 5000);
    Packet(1010, 100, 5010);
    EXPECT_TRUE(Traced("sequenceNumber_interval == 0 packetNetSn:100,netSN_interval:0"));
    EXPECT_EQ(est_.windowReceiveCount(), 1);
}

TEST_F(BweStreamEstimatorTest, RetransmissionAgainstLateOriginal)
{
    struct Case {
        const char *name;
        bool ext;
        uint32_t sendTime;  // of the out-of-order packet 101
        bool resent;
    };
    const Case cases[] = {
        // Without the element: a send interval (against the last packet's
        // 1060) below jitterB (0 on this even trace) is a retransmission.
        {"no element, earlier send time", false, 1020, true},
        {"no element, later send time", false, 1065, false},
        // With it: later than the revealing packet's 1060 is a resend.
        {"element, later than the revealing packet", true, 1100, true},
        {"element, first transmission late", true, 1020, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        est_.Init(&TestClock, &ModuleTraceLines::Capture);
        ModuleTraceLines::Clear();
        Packet(1000, 100, 1000, c.ext, 1000);
        Packet(1060, 103, 1060, c.ext, 4000);
        ASSERT_EQ(est_.windowLostCount(), 2u);
        Packet(1070, 101, c.sendTime, c.ext, 2000);
        EXPECT_EQ(est_.lostListHas(101), c.resent);
        EXPECT_EQ(est_.windowLostCount(), c.resent ? 2u : 1u);
        EXPECT_EQ(Traced("NACK packetSN:101"), c.resent);
        EXPECT_TRUE(est_.lostListHas(102));
    }
}

TEST(BweCalcSlopeTest, Table)
{
    struct Case {
        const char *name;
        std::vector<int32_t> values;
        bool normalise;
        bool ok;
        float slope;
    };
    const Case cases[] = {
        {"flat series fails", {5, 5, 5}, false, false, 0.0f},
        {"single entry fails", {7}, false, false, 0.0f},
        {"rising over time (index 0 newest)", {3, 2, 1}, false, true, 1.0f},
        // Mean 2 < 1200: per mille deviations 500, 0, -500.
        {"normalised", {3, 2, 1}, true, true, 500.0f},
        // Mean 2000 >= 1200: left as is.
        {"large mean not normalised", {2100, 2000, 1900}, true, true, 100.0f},
        {"falling", {0, 10, 20, 30}, false, true, -10.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float slope = -99.0f;
        EXPECT_EQ(BweCalcSlope(c.values.data(), static_cast<int>(c.values.size()), c.normalise, &slope), c.ok);
        if (c.ok) {
            EXPECT_NEAR(slope, c.slope, 1e-4);
        } else {
            EXPECT_EQ(slope, -99.0f);
        }
    }
    int32_t many[25] = {};
    many[0] = 1;
    float slope = 0.0f;
    EXPECT_FALSE(BweCalcSlope(many, 25, false, &slope));
    EXPECT_FALSE(BweCalcSlope(many, 0, false, &slope));
}

TEST_F(BweStreamEstimatorTest, FlatSlopeKeepsThePreviousEntry)
{
    BweWindowLists &l = est_.mutableLists();
    l.receive[0] = 10;
    l.delaySlope6[0] = 3.5f;
    for (int k = 0; k < kBweListSize; ++k) {
        l.aveDelay[k] = 5;
    }
    // No bucket holds a packet: the average delay keeps 5 and the series is
    // flat, so the shifted slope stands.
    est_.updateWindowStatistical();
    EXPECT_EQ(est_.lists().aveDelay[0], 5);
    EXPECT_FLOAT_EQ(est_.lists().delaySlope6[0], 3.5f);
}

TEST_F(BweStreamEstimatorTest, LongTermLossRateIsRoundedMeanOfSixSmallest)
{
    struct Case {
        const char *name;
        std::vector<int32_t> newestTwelve;
        int32_t expected;
    };
    const Case cases[] = {
        {"six newest 0, next six 30", {0, 0, 0, 0, 0, 0, 30, 30, 30, 30, 30, 30}, 0},
        {"eleven 0 then 30", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30}, 0},
        {"all 31", {31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31}, 31},
        {"seven sixths round up", {1, 1, 1, 1, 1, 2, 50, 50, 50, 50, 50, 50}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        est_.Init(&TestClock, &ModuleTraceLines::Capture);
        BweWindowLists &l = est_.mutableLists();
        l.receive[0] = 10;
        // Without packets in the buckets the new entry 0 repeats entry 1:
        // lay out the series so that both hold the newest value.
        for (int k = 1; k < 12; ++k) {
            l.lostRate[k - 1] = c.newestTwelve[k];
        }
        ASSERT_EQ(c.newestTwelve[0], c.newestTwelve[1]);
        est_.updateWindowStatistical();
        for (int k = 0; k < 12; ++k) {
            ASSERT_EQ(est_.lists().lostRate[k], c.newestTwelve[k]) << k;
        }
        EXPECT_EQ(est_.lists().longTermLostRate[0], c.expected);
    }
}

TEST_F(BweStreamEstimatorTest, ReceiveRateChange)
{
    BweWindowLists &l = est_.mutableLists();
    const int32_t small[4] = {20, 20, 20, 7};  // sum 67
    for (int k = 0; k < 4; ++k) {
        l.recvBR[k] = small[k];
    }
    for (int k = 4; k < 12; ++k) {
        l.recvBR[k] = 1000;
    }
    EXPECT_EQ(est_.recvBRChange(), 100);
    l.recvBR[3] = 8;  // sum 68: (68 / 4) x 100 / (8000 / 8) - 100, unsigned
    EXPECT_EQ(est_.recvBRChange(), static_cast<int32_t>(17u * 100u / 1000u - 100u));
    for (int k = 0; k < 4; ++k) {
        l.recvBR[k] = 1500;
    }
    EXPECT_EQ(est_.recvBRChange(), 50);
}

// A steady trace of 100 packets a second with reports every 500 ms: the
// first window resets the history to itself; twelve clean windows give 1.
TEST_F(BweStreamEstimatorTest, SteadyTraceReportsClean)
{
    uint16_t seq = 100;
    std::vector<int> states;
    for (uint32_t t = 1000; t <= 8000; t += 10) {
        g_now = t;
        Packet(t, seq++, t + 50000, true, (t - 1000) * 125);
        if (t % 500 == 0 && est_.hasNewState(t)) {
            BweNetStateReport r{};
            est_.getCurrentNetState(&r);
            states.push_back(r.netState);
            EXPECT_EQ(r.lostRate, 0);
            // 1000 bytes every 10 ms = 800 kbit/s.
            EXPECT_NEAR(r.recvBR, 800, 20);
        }
    }
    ASSERT_GE(states.size(), 12u);
    for (int s : states) {
        EXPECT_EQ(s, 1);
    }
}

}  // namespace
}  // namespace vme_engine

namespace vme_engine {
namespace {

// The hold after a loss reduction at T = 20000 (wait 4000): loss 10 at the
// reduction, average loss 10 and receive rate 800 then.
TEST_F(BweStreamEstimatorTest, HoldAfterLossReduction)
{
    struct Case {
        const char *name;
        uint32_t at;
        int32_t loss0, loss1, recv0, recv1;
        int expected;
        bool cacheAfter;
    };
    const Case cases[] = {
        {"within the wait", 24000, 5, 5, 800, 800, 2, true},
        {"clean after the wait clears the cache", 24001, 10, 10, 800, 800, 2, false},
        {"not clean, not yet 1.2 x wait", 24800, 18, 18, 800, 800, 2, true},
        // Loss 8 above the average at the reduction, receive rate within
        // 20 %: a further reduction of 10.
        {"loss stuck with an unmoved rate", 24801, 18, 18, 700, 700, 10, true},
        {"loss stuck but the rate moved", 24801, 18, 18, 600, 600, 2, true},
        {"not clean past 1.5 x wait clears", 26001, 18, 18, 600, 600, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        est_.Init(&TestClock, &ModuleTraceLines::Capture);
        est_.setCacheForTest(1, 20000, 0, 10, 10, 800);
        BweWindowLists &l = est_.mutableLists();
        l.lostRate[0] = c.loss0;
        l.lostRate[1] = c.loss1;
        l.recvBR[0] = c.recv0;
        l.recvBR[1] = c.recv1;
        g_now = c.at;
        EXPECT_EQ(est_.WetherCacheIsEmpty(0), c.expected);
        EXPECT_EQ(est_.cacheFlag(), c.cacheAfter);
        // A clean report (1) is held the same way.
        if (c.expected == 2 && c.cacheAfter) {
            EXPECT_EQ(est_.WetherCacheIsEmpty(1), 2);
        }
    }
}

TEST_F(BweStreamEstimatorTest, HoldAfterDelayReductionWaitsThreeSeconds)
{
    est_.setCacheForTest(2, 20000, 30, 0, 0, 0);
    BweWindowLists &l = est_.mutableLists();
    l.aveDelay[0] = 30;
    g_now = 23000;
    EXPECT_EQ(est_.WetherCacheIsEmpty(1), 2);
    EXPECT_TRUE(est_.cacheFlag());
    g_now = 23001;
    EXPECT_EQ(est_.WetherCacheIsEmpty(1), 2);
    EXPECT_FALSE(est_.cacheFlag());
    // Without a cache the result passes.
    EXPECT_EQ(est_.WetherCacheIsEmpty(1), 1);
    EXPECT_EQ(est_.WetherCacheIsEmpty(15), 15);
}

struct RampResult {
    int reduceReports = 0;
    int netState = -1;
    int stateType = -1;
};

// Steady 800 kbit/s for 8 s, then each packet queued 4 ms longer than the
// one before; returns the first report that traced a delay rule.
RampResult RunDelayRamp(BweStreamEstimator &est)
{
    RampResult result;
    uint16_t seq = 100;
    uint32_t extra = 0;
    for (uint32_t t = 1000; t <= 14000; t += 10) {
        g_now = t;
        if (t > 9000) {
            extra += 4;
        }
        BwePacketInfo info{1, seq, seq, t + 50000 - extra, (t - 1000) * 125};
        ++seq;
        est.incomingPacket(t, 1000, info, true);
        if (t % 500 == 0 && est.hasNewState(t)) {
            ModuleTraceLines::Clear();
            BweNetStateReport r{};
            est.getCurrentNetState(&r);
            const bool delayRule = Traced("Reduce <= delay");
            if (delayRule && result.reduceReports++ == 0) {
                result.netState = r.netState;
                result.stateType = r.stateType;
            }
        }
    }
    return result;
}

TEST_F(BweStreamEstimatorTest, DelayRuleReducesOrHoldsInConnectModeOne)
{
    const RampResult normal = RunDelayRamp(est_);
    ASSERT_GE(normal.reduceReports, 1);
    EXPECT_TRUE(normal.netState == 15 || normal.netState == 20) << normal.netState;
    EXPECT_EQ(normal.stateType, 2);

    BweStreamEstimator held;
    held.Init(&TestClock, &ModuleTraceLines::Capture);
    held.SetConnectMode(1);
    const RampResult mode1 = RunDelayRamp(held);
    ASSERT_GE(mode1.reduceReports, 1);
    // The rule still sets the hold; the report itself is 0, held as 2.
    EXPECT_EQ(mode1.netState, 2);
    EXPECT_EQ(mode1.stateType, 2);
    EXPECT_TRUE(held.cacheFlag());
}

TEST_F(BweStreamEstimatorTest, TwoPercentLossBreaksTheCleanRun)
{
    uint16_t seq = 100;
    std::vector<std::pair<int, int>> reports;  // loss, net state
    for (uint32_t t = 1000; t <= 16000; t += 10) {
        g_now = t;
        const bool dropped = t >= 9000 && t < 9030;  // three packets in a row
        if (!dropped) {
            BwePacketInfo info{1, seq, seq, t + 50000, (t - 1000) * 125};
            est_.incomingPacket(t, 1000, info, true);
        }
        ++seq;
        if (t % 500 == 0 && est_.hasNewState(t)) {
            BweNetStateReport r{};
            est_.getCurrentNetState(&r);
            reports.emplace_back(r.lostRate, r.netState);
        }
    }
    bool sawLoss = false;
    for (const auto &[loss, state] : reports) {
        if (loss >= 2) {
            sawLoss = true;
            EXPECT_EQ(state, 0);
        }
    }
    EXPECT_TRUE(sawLoss);
    EXPECT_EQ(reports.front().second, 1);
}

}  // namespace
}  // namespace vme_engine

namespace vme_engine {
namespace {

void Fill(int32_t *list, std::initializer_list<int32_t> values)
{
    int k = 0;
    for (int32_t v : values) {
        list[k++] = v;
    }
}

void Fill(float *list, std::initializer_list<float> values)
{
    int k = 0;
    for (float v : values) {
        list[k++] = v;
    }
}

// Receive rates whose last four windows average `recent` and the eight
// before `older`.
void ReceiveRates(BweWindowLists &l, int32_t recent, int32_t older)
{
    for (int k = 0; k < 12; ++k) {
        l.recvBR[k] = k < 4 ? recent : older;
    }
}

// Rates set by the controller, newest first; the counter of reports since
// the last one.
void SetRates(BweStreamEstimator &est, std::initializer_list<uint32_t> newestFirst, int reportsSince)
{
    std::vector<uint32_t> rates(newestFirst);
    for (auto it = rates.rbegin(); it != rates.rend(); ++it) {
        est.SetCurrentBitrate(*it);
    }
    est.setCountLastSetCurBitForTest(reportsSince);
}

struct DelayRuleCase {
    const char *name;
    void (*setUp)(BweStreamEstimator &);
    int expected;
    const char *trace;  // nullptr: no rule traced
    bool flagAfter;     // the last-reduce-by-delay flag
};

// Delay rules, one decision each with minAveDelay 50 and minJitter 10
// (base 60) and the reduce counter at the spacing of 4.
TEST_F(BweStreamEstimatorTest, DelayRuleTable)
{
    const DelayRuleCase cases[] = {
        // Short slopes: delay 150 > 120 > 110 > 100, send 9, 9, 9 above 8,
        // receive all below -100; receive change 100 x 100 / 300 - 100 = -67.
        {"rule 1: short slopes with the receive rate falling",
         [](BweStreamEstimator &e) {
             BweWindowLists &l = e.mutableLists();
             Fill(l.delaySlope6, {150, 120, 110});
             Fill(l.sendBRSlope6, {9, 9, 9});
             Fill(l.recvBRSlope6, {-150, -150, -150});
             ReceiveRates(l, 100, 300);
         },
         20, "delay 1 continue rising up", true},
        // The same with the receive rate down only 40 %: 180 x 100 / 300 - 100.
        {"rule 1 needs a fall of 41 %",
         [](BweStreamEstimator &e) {
             BweWindowLists &l = e.mutableLists();
             Fill(l.delaySlope6, {150, 120, 110});
             Fill(l.sendBRSlope6, {9, 9, 9});
             Fill(l.recvBRSlope6, {-150, -150, -150});
             ReceiveRates(l, 180, 300);
         },
         0, nullptr, false},
        // Long slopes: delay all above 66.67, send rising 9 < 10 < 11 < 13,
        // receive -300 < -200 < -150; change 600 x 100 / 1200 - 100 = -50;
        // receive rate 600 >= 512 gives 15.
        {"rule 2: long slopes",
         [](BweStreamEstimator &e) {
             BweWindowLists &l = e.mutableLists();
             Fill(l.delaySlope12, {70, 70, 70});
             Fill(l.sendBRSlope12, {13, 11, 10, 9});
             Fill(l.recvBRSlope12, {-300, -200, -150});
             ReceiveRates(l, 600, 1200);
         },
         15, "delay 2 continue rising up", true},
        {"rule 2 with a receive slope not falling fast enough",
         [](BweStreamEstimator &e) {
             BweWindowLists &l = e.mutableLists();
             Fill(l.delaySlope12, {70, 70, 70});
             Fill(l.sendBRSlope12, {13, 11, 10, 9});
             Fill(l.recvBRSlope12, {-300, -200, -90});
             ReceiveRates(l, 600, 1200);
         },
         0, nullptr, false},
        // Three delays above base + 500 = 560, the newest 600 > 580 + 17;
        // rule 4 fails on D[3] = 0 <= D[5] + 10.
        {"rule 5: delay above the peak after a delay reduction",
         [](BweStreamEstimator &e) {
             Fill(e.mutableLists().aveDelay, {600, 590, 580});
             e.setLastReduceByDelayForTest(true);
         },
         20, "delay 5 continue exceeding", true},
        // 600 + 40 < 650: the delay falling fast counts too.
        {"rule 5: delay falling fast",
         [](BweStreamEstimator &e) {
             Fill(e.mutableLists().aveDelay, {600, 620, 650});
             e.setLastReduceByDelayForTest(true);
         },
         20, "delay 5 continue exceeding", true},
        {"rule 5 needs the earlier delay reduction",
         [](BweStreamEstimator &e) { Fill(e.mutableLists().aveDelay, {600, 590, 580}); }, 0, nullptr, false},
        // 600 is neither above 585 + 17 nor 600 + 40 below 585; the flag
        // stays until the counter passes the spacing.
        {"rule 5 with a steady delay",
         [](BweStreamEstimator &e) {
             Fill(e.mutableLists().aveDelay, {600, 590, 585});
             e.setLastReduceByDelayForTest(true);
         },
         0, nullptr, true},
        // Rates 400, 500, 600, 700 (normalised slope 199 > 10); delay
        // 400, 300, 200, 100: mean 250 gives the set-delay slope 0.3 x 250
        // = 75 > 20, short slope 100 > 20; D[1] 300 > base + 45, rising,
        // current delays >= 1. Rule 6 leaves the flag clear.
        {"rule 6: raising the rate raised the delay",
         [](BweStreamEstimator &e) {
             SetRates(e, {700, 600, 500, 400}, 4);
             BweWindowLists &l = e.mutableLists();
             Fill(l.aveDelay, {400, 300, 200, 100});
             Fill(l.curDelay, {1, 1});
         },
         20, "delay 6 continue exceeding", false},
        {"rule 6 with the rate flat",
         [](BweStreamEstimator &e) {
             SetRates(e, {500, 500, 500, 500}, 4);
             BweWindowLists &l = e.mutableLists();
             Fill(l.aveDelay, {400, 300, 200, 100});
             Fill(l.curDelay, {1, 1});
         },
         0, nullptr, false},
        {"rule 6 under four reports since the rate was set",
         [](BweStreamEstimator &e) {
             SetRates(e, {700, 600, 500, 400}, 3);
             BweWindowLists &l = e.mutableLists();
             Fill(l.aveDelay, {400, 300, 200, 100});
             Fill(l.curDelay, {1, 1});
         },
         0, nullptr, false},
    };
    for (const DelayRuleCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto est = std::make_unique<BweStreamEstimator>();
        est->Init(&TestClock, &ModuleTraceLines::Capture);
        est->setMinDelayForTest(50, 10);
        est->setReduceCountersForTest(3, 0);
        c.setUp(*est);
        ModuleTraceLines::Clear();
        EXPECT_EQ(est->estimatorByDelayForTest(), c.expected);
        EXPECT_EQ(Traced("<= delay "), c.trace != nullptr);
        if (c.trace != nullptr) {
            EXPECT_TRUE(Traced(c.trace));
            // A reduction widens the spacing and restarts both counters.
            EXPECT_EQ(est->criticalCount(), 8);
        } else {
            EXPECT_EQ(est->criticalCount(), 4);
        }
        EXPECT_EQ(est->lastReduceByDelay(), c.flagAfter);
    }
}

// Too early: the rule 1 lists, with the reduce counter one short.
TEST_F(BweStreamEstimatorTest, DelayRulesWaitForTheSpacing)
{
    auto est = std::make_unique<BweStreamEstimator>();
    est->Init(&TestClock, &ModuleTraceLines::Capture);
    est->setReduceCountersForTest(2, 0);
    BweWindowLists &l = est->mutableLists();
    Fill(l.delaySlope6, {150, 120, 110});
    Fill(l.sendBRSlope6, {9, 9, 9});
    Fill(l.recvBRSlope6, {-150, -150, -150});
    ReceiveRates(l, 100, 300);
    EXPECT_EQ(est->estimatorByDelayForTest(), 0);
    EXPECT_EQ(est->estimatorByDelayForTest(), 20);
}

struct LossRuleCase {
    const char *name;
    void (*setUp)(BweStreamEstimator &);
    int lostCounter;  // reports since the last reduction before this one
    int expected;
    const char *trace;
};

// Loss rules, one decision each: 50 packets in each of the last six
// windows of 500 ms, long-term loss 0 (F = 0, spacing 4), minAveDelay and
// minJitter 0.
TEST_F(BweStreamEstimatorTest, LossRuleTable)
{
    const LossRuleCase cases[] = {
        // Delay slopes all above 6.67; loss 20, 20, 10, 10 >= F + 20, + 20,
        // + 10, + 10; receive rate 100 < 256 gives 15.
        {"rule 1: delay rising with loss",
         [](BweStreamEstimator &e) {
             Fill(e.mutableLists().delaySlope12, {7, 7, 7});
             Fill(e.mutableLists().lostRate, {20, 20, 10, 10});
             e.mutableLists().recvBR[0] = 100;
         },
         3, 15, "Reduce <= 1 delay rise"},
        {"rule 1 at 256 kbit/s gives 10",
         [](BweStreamEstimator &e) {
             Fill(e.mutableLists().delaySlope12, {7, 7, 7});
             Fill(e.mutableLists().lostRate, {20, 20, 10, 10});
             e.mutableLists().recvBR[0] = 256;
         },
         3, 10, "Reduce <= 1 delay rise"},
        {"rule 1 with the fourth loss 9",
         [](BweStreamEstimator &e) {
             Fill(e.mutableLists().delaySlope12, {7, 7, 7});
             Fill(e.mutableLists().lostRate, {20, 20, 10, 9});
             e.mutableLists().recvBR[0] = 100;
         },
         3, 0, nullptr},
        // All long-term losses 5: F = 5, spacing 4 + 2; the counter reaches
        // only 5.
        {"rule 1 waits two more reports on a lossy link",
         [](BweStreamEstimator &e) {
             Fill(e.mutableLists().delaySlope12, {7, 7, 7});
             Fill(e.mutableLists().lostRate, {25, 25, 15, 15});
             for (int k = 0; k < 12; ++k) {
                 e.mutableLists().longTermLostRate[k] = 5;
             }
         },
         4, 0, nullptr},
        {"rule 1 on a lossy link after six reports",
         [](BweStreamEstimator &e) {
             Fill(e.mutableLists().delaySlope12, {7, 7, 7});
             Fill(e.mutableLists().lostRate, {25, 25, 15, 15});
             for (int k = 0; k < 12; ++k) {
                 e.mutableLists().longTermLostRate[k] = 5;
             }
         },
         5, 15, "Reduce <= 1 delay rise"},
        // Loss slopes 1.2, 1.5, 2 (all above 1.12, rising); loss 40, 40,
        // 30, 30.
        {"rule 2: loss rising steeply",
         [](BweStreamEstimator &e) {
             Fill(e.mutableLists().lostSlope12, {2.0f, 1.5f, 1.2f});
             Fill(e.mutableLists().lostRate, {40, 40, 30, 30});
             e.mutableLists().recvBR[0] = 100;
         },
         3, 15, "Reduce <= 2 LostRate"},
        {"rule 2 with the second loss 39",
         [](BweStreamEstimator &e) {
             Fill(e.mutableLists().lostSlope12, {2.0f, 1.5f, 1.2f});
             Fill(e.mutableLists().lostRate, {40, 39, 30, 30});
             e.mutableLists().recvBR[0] = 100;
         },
         3, 0, nullptr},
        // Both slopes and a delay of 401 > 400: 20 below 256 kbit/s.
        {"rule 3: loss and delay rising, delay over 400",
         [](BweStreamEstimator &e) {
             Fill(e.mutableLists().delaySlope12, {7, 7, 7});
             Fill(e.mutableLists().lostSlope12, {2.0f, 1.5f, 1.2f});
             e.mutableLists().aveDelay[0] = 401;
             e.mutableLists().recvBR[0] = 100;
         },
         3, 20, "Reduce <= 3 ShortLost"},
        {"rule 3 with the delay at 400",
         [](BweStreamEstimator &e) {
             Fill(e.mutableLists().delaySlope12, {7, 7, 7});
             Fill(e.mutableLists().lostSlope12, {2.0f, 1.5f, 1.2f});
             e.mutableLists().aveDelay[0] = 400;
         },
         3, 0, nullptr},
        {"rule 3 one report early",
         [](BweStreamEstimator &e) {
             Fill(e.mutableLists().delaySlope12, {7, 7, 7});
             Fill(e.mutableLists().lostSlope12, {2.0f, 1.5f, 1.2f});
             e.mutableLists().aveDelay[0] = 401;
         },
         2, 0, nullptr},
        // Rates 400..700 (slope 199 > 10); loss 20 in the last four: the
        // set-loss slope 0.3 x 20 = 6 > 3 is not steady; receive rate 500
        // flat (slope fails, 0 < 15, sum 6000 > 11) is stable: 15 at 500.
        {"rule 4: raising the rate raised the loss",
         [](BweStreamEstimator &e) {
             SetRates(e, {700, 600, 500, 400}, 4);
             Fill(e.mutableLists().lostRate, {20, 20, 20, 20});
             for (int k = 0; k < 12; ++k) {
                 e.mutableLists().recvBR[k] = 500;
             }
         },
         3, 15, "Reduce <= 4 net constraned"},
        {"rule 4 with the rate flat",
         [](BweStreamEstimator &e) {
             SetRates(e, {500, 500, 500, 500}, 4);
             Fill(e.mutableLists().lostRate, {20, 20, 20, 20});
             for (int k = 0; k < 12; ++k) {
                 e.mutableLists().recvBR[k] = 500;
             }
         },
         3, 0, nullptr},
        // Loss 10: the largest is below 11.
        {"rule 4 needs a loss of 11",
         [](BweStreamEstimator &e) {
             SetRates(e, {700, 600, 500, 400}, 4);
             Fill(e.mutableLists().lostRate, {10, 10, 10, 10});
             for (int k = 0; k < 12; ++k) {
                 e.mutableLists().recvBR[k] = 500;
             }
         },
         3, 0, nullptr},
        // No receive rate (sum 0): unstable, and the long-term slope 0 <=
        // 0.8.
        {"rule 4 with an unstable receive rate and flat long-term loss",
         [](BweStreamEstimator &e) {
             SetRates(e, {700, 600, 500, 400}, 4);
             Fill(e.mutableLists().lostRate, {20, 20, 20, 20});
         },
         3, 0, nullptr},
    };
    for (const LossRuleCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto est = std::make_unique<BweStreamEstimator>();
        est->Init(&TestClock, &ModuleTraceLines::Capture);
        est->setMinDelayForTest(0, 0);
        est->setReduceCountersForTest(0, c.lostCounter);
        BweWindowLists &l = est->mutableLists();
        for (int k = 0; k < 6; ++k) {
            l.receive[k] = 50;
            l.interval[k] = 500;
        }
        c.setUp(*est);
        ModuleTraceLines::Clear();
        EXPECT_EQ(est->estimatorByLostForTest(), c.expected);
        EXPECT_EQ(Traced("Reduce <= "), c.trace != nullptr);
        if (c.trace != nullptr) {
            EXPECT_TRUE(Traced(c.trace));
            EXPECT_EQ(est->criticalCount(), 8);
        }
    }
}

// No packets in the last six windows: no decision and no counting.
TEST_F(BweStreamEstimatorTest, LossRulesNeedPacketsInTheLastThreeSeconds)
{
    auto est = std::make_unique<BweStreamEstimator>();
    est->Init(&TestClock, &ModuleTraceLines::Capture);
    est->setReduceCountersForTest(0, 3);
    Fill(est->mutableLists().delaySlope12, {7, 7, 7});
    Fill(est->mutableLists().lostRate, {20, 20, 10, 10});
    EXPECT_EQ(est->estimatorByLostForTest(), 0);
    EXPECT_TRUE(Traced("nTotalReceive==0 or nTotalInterval==0"));
    est->mutableLists().receive[5] = 1;
    est->mutableLists().interval[5] = 500;
    // The counter was not advanced by the empty call: 3 + 1 reaches 4 now.
    EXPECT_EQ(est->estimatorByLostForTest(), 0);  // receive[0] is still 0
    est->mutableLists().receive[0] = 1;
    EXPECT_EQ(est->estimatorByLostForTest(), 15);
}

}  // namespace
}  // namespace vme_engine
