// The stream estimator's packet intake, window statistics, slope routine
// and post-reduction hold, on scripted packet sequences and a test clock.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "video_engine/coding/bwe/bwe_stream_estimator.h"

namespace vme_engine {
namespace {

uint32_t g_now = 0;
std::vector<std::string> g_traces;

uint32_t TestClock()
{
    return g_now;
}

void CaptureTrace(const char *, int, const char *, int, int, int, const char *format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    g_traces.emplace_back(line);
}

bool Traced(const std::string &needle)
{
    for (const std::string &line : g_traces) {
        if (line.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class BweStreamEstimatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 10000;
        g_traces.clear();
        est_.Init(&TestClock, &CaptureTrace);
    }
    void TearDown() override { g_traces.clear(); }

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
        est_.Init(&TestClock, &CaptureTrace);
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
        est_.Init(&TestClock, &CaptureTrace);
        g_traces.clear();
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
        est_.Init(&TestClock, &CaptureTrace);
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
        est_.Init(&TestClock, &CaptureTrace);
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
            g_traces.clear();
            BweNetStateReport r{};
            est.getCurrentNetState(&r);
            bool delayRule = false;
            for (const std::string &line : g_traces) {
                delayRule = delayRule || line.find("Reduce <= delay") != std::string::npos;
            }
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
    held.Init(&TestClock, &CaptureTrace);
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
