// The receive-side network estimator on scripted arrival traces (test clock):
// report cadence, the fixed reports of empty windows and abnormal runs,
// blocking, the lost map under reordering, retransmission and long jumps,
// delay-ramp and loss-burst reductions, their spacing and the hold after
// them, and the loss-pattern figures.
#include "video_engine/netate/netate_receiver_bitrate_estimator.h"

#include <gtest/gtest.h>

#include "netate_rate_trace.h"

namespace vme_v_netate {
namespace {

using netate_test::FakeNow;
using netate_test::RunTrace;
using netate_test::TraceBuilder;
using netate_test::TracePacket;
using netate_test::TraceReport;

class NetateReceiverEstimator : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeNow() = 0;
        estimator_.SetClock(&netate_test::FakeTick);
    }
    void Feed(const TracePacket &p, bool extension = true)
    {
        FakeNow() = p.arrival;
        ReceivedPacketInfo info{p.sequence, p.sendTime, p.byteCounter, p.sendTime * 90, 0x1234};
        estimator_.incomingPacket(p.arrival, p.size, info, p.retransmission, extension);
    }
    void FeedAll(const std::vector<TracePacket> &packets)
    {
        for (const TracePacket &p : packets) {
            Feed(p);
        }
    }
    NetStateReport Report(int32_t connectMode = 0)
    {
        NetStateReport r{};
        estimator_.getCurrentNetState(&r, connectMode);
        return r;
    }
    ReceiverBitrateEstimator estimator_;
};

int FirstReduction(const std::vector<TraceReport> &reports, size_t from = 0)
{
    for (size_t i = from; i < reports.size(); ++i) {
        if (reports[i].report.netState >= 5) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TEST_F(NetateReceiverEstimator, ReportsFollowTheWindowAndTheOneSecondLimit)
{
    EXPECT_EQ(estimator_.hasNewState(5000), 0);  // nothing received yet
    // 100 packets/s from 1050 on: the first window closes at the first poll
    // 501 ms or more after the first packet, then every 510 ms (polls at
    // packet arrivals, 10 ms apart).
    std::vector<TraceReport> reports = RunTrace(estimator_, TraceBuilder(1000, 1).Steady(300, 10, 1000, 50).Build(), 3900);
    ASSERT_GE(reports.size(), 5u);
    EXPECT_EQ(reports[0].time, 1560u);
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(reports[i].time - reports[i - 1].time, 510u);
    }
    // A steady stream without loss or delay growth is a good network.
    EXPECT_EQ(reports[4].report.netState, 1);
    EXPECT_EQ(reports[4].report.stateType, 0);
    EXPECT_EQ(reports[4].report.recvBR, 800);  // 1000 bytes every 10 ms
    EXPECT_EQ(reports[4].report.lostRate, 0);
    EXPECT_EQ(estimator_.Jitter(), 0);  // constant transit time

    // A thin window (2 packets after a window of 51) waits for the second.
    ReceiverBitrateEstimator e;
    for (uint16_t i = 0; i < 52; ++i) {
        ReceivedPacketInfo info{i, 1000u + 10u * i, 0, 0, 1};
        e.incomingPacket(1050 + 10u * i, 1000, info, false, true);
    }
    ASSERT_EQ(e.hasNewState(1560), 1);
    NetStateReport r{};
    e.getCurrentNetState(&r, 0);
    ASSERT_EQ(e.WindowReceiveCount(), 0);
    for (uint16_t i = 52; i < 54; ++i) {
        ReceivedPacketInfo info{i, 1000u + 100u * i, 0, 0, 1};
        e.incomingPacket(1600 + 100u * (i - 52), 1000, info, false, true);
    }
    EXPECT_EQ(e.hasNewState(2160), 0);
    EXPECT_EQ(e.hasNewState(2560), 0);
    EXPECT_EQ(e.hasNewState(2561), 1);
}

TEST_F(NetateReceiverEstimator, SilentWindowReportsZeroWithTypeFourUnlessDataChannel)
{
    for (bool dataChannel : {false, true}) {
        ReceiverBitrateEstimator e;
        e.SetClock(&netate_test::FakeTick);
        e.SetDataChannel(dataChannel);
        std::vector<TraceReport> reports = RunTrace(e, TraceBuilder(1000, 1).Steady(100, 10, 1000, 50).Build(), 4200);
        // Reports at 1560 and 2070 (packets up to 2040), then silence: a
        // report at every 1001 ms without packets.
        ASSERT_GE(reports.size(), 4u) << dataChannel;
        const TraceReport &silent = reports[3];
        EXPECT_EQ(silent.time - reports[2].time, 1010u);
        if (!dataChannel) {
            EXPECT_EQ(silent.report.netState, 0);
            EXPECT_EQ(silent.report.stateType, 4);
            EXPECT_EQ(silent.report.recvBR, 0);  // no rates for an empty window
            EXPECT_EQ(silent.report.sendBR, 0);
        } else {
            EXPECT_NE(silent.report.stateType, 4);
        }
    }
}

TEST_F(NetateReceiverEstimator, SixAbnormalPacketsInARowReportTen)
{
    struct Case {
        const char *name;
        uint32_t sendStep;
        uint16_t seqStep;
        int abnormal;
        int32_t connectMode;
        int expectedState;  // -1: no report due
    } cases[] = {
        {"send interval 5001", 5001, 1, 6, 0, 10},
        {"sequence jump 65", 10, 65, 6, 0, 10},
        {"connect mode 1", 5001, 1, 6, 1, 0},
        {"five only", 5001, 1, 5, 0, -1},
        {"send interval 5000", 5000, 1, 6, 0, -1},
        {"sequence jump 64", 10, 64, 6, 0, -1},
    };
    for (const Case &c : cases) {
        ReceiverBitrateEstimator e;
        e.SetClock(&netate_test::FakeTick);
        uint32_t send = 1000;
        uint16_t seq = 1;
        uint32_t arrival = 1050;
        auto feed = [&](uint32_t size) {
            ReceivedPacketInfo info{seq, send, 0, send * 90, 1};
            e.incomingPacket(arrival, size, info, false, true);
        };
        for (int i = 0; i < 20; ++i, send += 10, ++seq, arrival += 10) {
            feed(1000);
        }
        for (int i = 0; i < c.abnormal; ++i) {
            send += c.sendStep;
            seq = static_cast<uint16_t>(seq + c.seqStep);
            arrival += 10;
            feed(1000);
        }
        // Within 500 ms of the window start: only the abnormal run is due.
        int32_t due = e.hasNewState(arrival);
        if (c.expectedState < 0) {
            EXPECT_EQ(due, 0) << c.name;
            continue;
        }
        ASSERT_EQ(due, 1) << c.name;
        NetStateReport r{};
        e.getCurrentNetState(&r, c.connectMode);
        EXPECT_EQ(r.netState, c.expectedState) << c.name;
        EXPECT_EQ(r.stateType, 3) << c.name;
    }
}

TEST_F(NetateReceiverEstimator, LongSendOrArrivalGapsMarkBlocking)
{
    struct Case {
        uint32_t sendGap;
        uint32_t arrivalGap;
        bool blocking;
    } cases[] = {
        {10, 10, false},
        {351, 351, true},   // send blocking
        {350, 350, false},
        {10, 211, true},    // arrival more than 200 ms after the send step
        {10, 210, false},
    };
    for (const Case &c : cases) {
        ReceiverBitrateEstimator e;
        ReceivedPacketInfo first{1, 1000, 0, 0, 1};
        e.incomingPacket(1050, 1000, first, false, true);
        ReceivedPacketInfo second{2, 1000 + c.sendGap, 0, 0, 1};
        e.incomingPacket(1050 + c.arrivalGap, 1000, second, false, true);
        EXPECT_EQ(e.Blocking(), c.blocking) << c.sendGap << "/" << c.arrivalGap;
    }
}

TEST_F(NetateReceiverEstimator, ReorderedOriginalLeavesTheMapAndRetransmissionIsNotCounted)
{
    FeedAll(TraceBuilder(1000, 1).Steady(10, 10, 1000, 50).Build());  // 1..10
    Feed(TracePacket{1160, 12, 1110, 0, 1000});
    ASSERT_EQ(estimator_.WindowLostCount(), 1);
    ASSERT_EQ(estimator_.LostMap()->count(11), 1u);
    EXPECT_EQ(estimator_.LostMap()->at(11).previousSequence, 10);
    EXPECT_EQ(estimator_.LostMap()->at(11).lossTime, 1140);
    int32_t received = estimator_.WindowReceiveCount();
    // 11 sent before 12 (the packet that revealed the gap): the original.
    Feed(TracePacket{1165, 11, 1100, 0, 1000});
    EXPECT_EQ(estimator_.WindowLostCount(), 0);
    EXPECT_EQ(estimator_.LostMap()->count(11), 0u);
    EXPECT_EQ(estimator_.WindowReceiveCount(), received + 1);

    Feed(TracePacket{1180, 14, 1130, 0, 1000});  // 13 missing
    ASSERT_EQ(estimator_.WindowLostCount(), 1);
    received = estimator_.WindowReceiveCount();
    // 13 again with a send time after 14's: resent on request.
    Feed(TracePacket{1250, 13, 1200, 0, 1000});
    EXPECT_EQ(estimator_.WindowLostCount(), 1);
    EXPECT_EQ(estimator_.LostMap()->count(13), 1u);
    EXPECT_EQ(estimator_.WindowReceiveCount(), received);
    // The retransmission flag alone has the same effect.
    Feed(TracePacket{1190, 16, 1150, 0, 1000});  // 15 missing
    TracePacket resent{1260, 15, 1140, 0, 1000, true};
    Feed(resent);
    EXPECT_EQ(estimator_.LostMap()->count(15), 1u);
    EXPECT_EQ(estimator_.WindowLostCount(), 2);
    // A flagged packet ahead of the newest enters its gap once.
    Feed(TracePacket{1270, 18, 1170, 0, 1000, true});  // 17 missing
    Feed(TracePacket{1280, 19, 1180, 0, 1000});
    EXPECT_EQ(estimator_.WindowLostCount(), 3);
    EXPECT_EQ(estimator_.LostMap()->count(17), 1u);
}

TEST_F(NetateReceiverEstimator, LongJumpEntersOnlyTheLastThousandNumbers)
{
    FeedAll(TraceBuilder(1000, 1).Steady(10, 10, 1000, 50).Build());  // 1..10
    Feed(TracePacket{1160, 32010, 1110, 0, 1000});                   // 31999 missing
    EXPECT_EQ(estimator_.WindowLostCount(), 31999);
    const NetATELostMap &map = *estimator_.LostMap();
    ASSERT_EQ(map.size(), 1000u);
    EXPECT_EQ(map.begin()->first, 32009);
    EXPECT_EQ(map.rbegin()->first, 31010);
    // Across the wrap as well.
    ReceiverBitrateEstimator e;
    ReceivedPacketInfo a{65000, 1000, 0, 0, 1};
    e.incomingPacket(1050, 100, a, false, true);
    ReceivedPacketInfo b{2000, 1010, 0, 0, 1};  // 2535 later
    e.incomingPacket(1060, 100, b, false, true);
    EXPECT_EQ(e.WindowLostCount(), 2535);
    ASSERT_EQ(e.LostMap()->size(), 1000u);
    EXPECT_EQ(e.LostMap()->begin()->first, 1999);
    EXPECT_EQ(e.LostMap()->rbegin()->first, 1000);
}

// Delay grows by 2 ms per 10 ms packet from 3 s on. With a flat history
// minAveDelay is 0 and minJitter 40, so rule 4 (every step of the average
// delay above minJitter, the newest above 540) reduces at the first report
// whose average delay exceeds 540: 15 above 511 kbit/s received, else 20.
TEST_F(NetateReceiverEstimator, DelayRampAtConstantRateReducesByFifteenOrTwenty)
{
    struct Case {
        uint32_t size;
        int expected;
    } cases[] = {{1000, 15}, {500, 20}};
    for (const Case &c : cases) {
        ReceiverBitrateEstimator e;
        e.SetClock(&netate_test::FakeTick);
        std::vector<TracePacket> trace = TraceBuilder(1000, 100)
                                             .Steady(300, 10, c.size, 50)
                                             .Segment(500, 10, c.size, [](int i) { return 50 + 2 * i; })
                                             .Build();
        std::vector<TraceReport> reports = RunTrace(e, trace, 9000);
        int first = FirstReduction(reports);
        ASSERT_GT(first, 0) << c.size;
        const NetStateReport &r = reports[first].report;
        EXPECT_EQ(r.netState, c.expected) << c.size;
        EXPECT_EQ(r.stateType, 2);
        EXPECT_GT(r.aveDelay, 540u);
        EXPECT_LE(reports[first - 1].report.aveDelay, 540u);
        EXPECT_EQ(c.expected == 15, r.recvBR > 511) << r.recvBR;
        for (int i = 0; i < first; ++i) {
            EXPECT_LE(reports[i].report.netState, 1) << i;
        }
        // Connect mode 1 suppresses the delay reduction; the hold it starts
        // stays.
        ReceiverBitrateEstimator quiet;
        quiet.SetClock(&netate_test::FakeTick);
        std::vector<TraceReport> calm = RunTrace(quiet, trace, 9000, nullptr, 1);
        EXPECT_EQ(FirstReduction(calm), -1);
        ASSERT_GT(calm.size(), static_cast<size_t>(first));
        EXPECT_EQ(calm[first].report.stateType, 2);
        EXPECT_EQ(calm[first].report.netState, 2);
    }
}

// A ramp that keeps steepening (the delay rule keeps holding): reductions
// come 8, 12, 16, 16 reports apart (the guard grows by 4 per reduction and
// stops at 16) and the state holds at 2 between them.
TEST_F(NetateReceiverEstimator, ReductionsAreSpacedByTheGuardWhichStopsAtSixteen)
{
    std::vector<TracePacket> trace = TraceBuilder(1000, 100)
                                         .Steady(300, 10, 1000, 50)
                                         .Segment(3500, 10, 1000, [](int i) { return 50 + 2 * i + i * i / 300; })
                                         .Build();
    std::vector<int32_t> guard;
    std::vector<TraceReport> reports =
        RunTrace(estimator_, trace, 38000, [&](const TraceReport &) { guard.push_back(estimator_.CriticalCount()); });
    std::vector<int> at;
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_LE(guard[i], 16) << i;
        if (reports[i].report.netState >= 5) {
            at.push_back(static_cast<int>(i));
        }
    }
    ASSERT_GE(at.size(), 5u);
    const int expected[4] = {8, 12, 16, 16};
    for (size_t k = 1; k < 5; ++k) {
        EXPECT_GE(at[k] - at[k - 1], guard[at[k - 1]]);
        EXPECT_EQ(at[k] - at[k - 1], expected[k - 1]) << k;
        for (int i = at[k - 1] + 1; i < at[k]; ++i) {
            EXPECT_EQ(reports[i].report.netState, 2) << i;  // held between them
        }
    }
}

// After a delay reduction the state holds at 2: while the delay stays up,
// through the first report more than 3 x 3000 ms after the reduction; when
// the queue drains, through the first report more than 3000 ms after it whose
// average delay is back at the stored minimum (0 here). The next report is
// free again.
TEST_F(NetateReceiverEstimator, DelayReductionHoldsUntilDrainedOrNineSeconds)
{
    // The ramp is cut at its first reduction (found in a first run).
    std::vector<TracePacket> probe = TraceBuilder(1000, 100)
                                         .Steady(300, 10, 1000, 50)
                                         .Segment(500, 10, 1000, [](int i) { return 50 + 2 * i; })
                                         .Build();
    ReceiverBitrateEstimator first;
    first.SetClock(&netate_test::FakeTick);
    std::vector<TraceReport> firstRun = RunTrace(first, probe, 9000);
    int red = FirstReduction(firstRun);
    ASSERT_GT(red, 0);
    int rampPackets = static_cast<int>((firstRun[red].time - 4050) / 12);  // arrivals 12 ms apart
    uint32_t top = 50 + 2 * static_cast<uint32_t>(rampPackets);

    for (bool drain : {false, true}) {
        ReceiverBitrateEstimator e;
        e.SetClock(&netate_test::FakeTick);
        TraceBuilder builder(1000, 100);
        builder.Steady(300, 10, 1000, 50).Segment(rampPackets, 10, 1000, [](int i) { return 50 + 2 * i; });
        if (drain) {
            // The backlog drains at 8 ms per packet, then the path is quiet.
            builder.Segment(static_cast<int>((top - 50) / 8), 10, 1000,
                            [top](int i) { return top - 8 * static_cast<uint32_t>(i); });
            builder.Steady(1500, 10, 1000, 50);
        } else {
            builder.Steady(1500, 10, 1000, top);
        }
        std::vector<TraceReport> reports = RunTrace(e, builder.Build(), 20000);
        int at = FirstReduction(reports);
        ASSERT_GT(at, 0) << drain;
        uint32_t t0 = reports[at].time;
        auto released = [&](const TraceReport &r) {
            uint32_t elapsed = r.time - t0;
            return drain ? (elapsed > 3000 && r.report.aveDelay == 0) || elapsed > 9000 : elapsed > 9000;
        };
        int k = at + 1;
        while (k < static_cast<int>(reports.size()) && !released(reports[k])) {
            EXPECT_EQ(reports[k].report.netState, 2) << drain << " " << k;
            ++k;
        }
        ASSERT_LT(k + 1, static_cast<int>(reports.size())) << drain;
        EXPECT_EQ(reports[k].report.netState, 2) << drain;
        EXPECT_LE(reports[k + 1].report.netState, 1) << drain;
        if (drain) {
            EXPECT_LT(reports[k].time - t0, 4000u);  // drained well before 9 s
        } else {
            EXPECT_LT(reports[k].time - t0, 9600u);
        }
    }
}

// Half the packets lost from 3 s to 9 s: the loss rule cuts 10 % (receive
// rate above 255) at the first report whose four newest loss rates reach
// 40, 40, 30, 30 above the former long-term rate (0 here); then the state
// holds at 2 until a report more than 4000 ms later finds no loss.
TEST_F(NetateReceiverEstimator, LossBurstReducesThenHoldsUntilRecovered)
{
    std::vector<TracePacket> trace = TraceBuilder(1000, 100)
                                         .Steady(300, 10, 1000, 50)
                                         .Segment(600, 10, 1000, [](int) { return 50u; },
                                                  [](int i) { return i % 2 == 0; })
                                         .Steady(800, 10, 1000, 50)
                                         .Build();
    std::vector<TraceReport> reports = RunTrace(estimator_, trace, 17000);
    int at = FirstReduction(reports);
    ASSERT_GE(at, 3);
    auto loss = [&](int i) { return reports[i].report.lostRate; };
    EXPECT_EQ(reports[at].report.netState, 10);
    EXPECT_EQ(reports[at].report.stateType, 1);
    EXPECT_TRUE(loss(at) >= 40 && loss(at - 1) >= 40 && loss(at - 2) >= 30 && loss(at - 3) >= 30);
    EXPECT_FALSE(loss(at - 1) >= 40 && loss(at - 2) >= 40 && loss(at - 3) >= 30 && loss(at - 4) >= 30);
    EXPECT_EQ(loss(at), 50);
    int k = at + 1;
    while (k < static_cast<int>(reports.size()) &&
           !(loss(k) == 0 && reports[k].time - reports[at].time > 4000)) {
        EXPECT_EQ(reports[k].report.netState, 2) << k;
        ++k;
    }
    ASSERT_LT(k + 1, static_cast<int>(reports.size()));
    EXPECT_EQ(reports[k].report.netState, 2);  // the report that finds it drained
    EXPECT_LE(reports[k + 1].report.netState, 1);
    for (size_t i = static_cast<size_t>(k) + 1; i < reports.size(); ++i) {
        EXPECT_LE(reports[i].report.netState, 1) << i;
    }
}

// With FEC protection (types 12 and 33) losses are judged by direction:
// loss rising while the receive rate falls and the send rate holds cuts 10 %
// (ceiling type 5) on the third such report in a row while the long-term loss
// is under 10, and on every such report once it is 10 or more.
TEST_F(NetateReceiverEstimator, SecLossRuleCutsOnRisingLossAndFallingReceiveRate)
{
    for (int32_t protect : {12, 33}) {
        ReceiverBitrateEstimator e;
        e.SetClock(&netate_test::FakeTick);
        e.SetProtectType(protect);
        std::vector<TracePacket> trace = TraceBuilder(1000, 100)
                                             .Steady(700, 10, 1000, 50)
                                             .Segment(500, 10, 1000, [](int) { return 50u; },
                                                      [](int i) { return i % 4 < 2; })
                                             .Steady(800, 10, 1000, 50)
                                             .Build();
        std::vector<TraceReport> reports = RunTrace(e, trace, 21000);
        int r = FirstReduction(reports);
        ASSERT_GE(r, 3) << protect;
        EXPECT_EQ(reports[r].report.netState, 10);
        EXPECT_EQ(reports[r].report.stateType, 5);
        EXPECT_LT(reports[r].report.longTermLR, 10);
        for (int k = r - 2; k < r; ++k) {
            EXPECT_LT(reports[k].report.netState, 5) << k;
            EXPECT_GE(reports[k].report.lostRate, 40) << k;
            EXPECT_LT(reports[k].report.recvBR, reports[k - 1].report.recvBR + 1) << k;
        }
        // The next report restarts the count (long-term loss 5): hold.
        EXPECT_EQ(reports[r + 1].report.netState, 2);
        int repeated = 0;
        for (size_t k = static_cast<size_t>(r) + 1; k < reports.size(); ++k) {
            if (reports[k].report.netState >= 5) {
                EXPECT_EQ(reports[k].report.netState, 10) << k;
                EXPECT_EQ(reports[k].report.stateType, 5) << k;
                EXPECT_GE(reports[k].report.longTermLR, 10) << k;
                ++repeated;
            }
        }
        EXPECT_GE(repeated, 2) << protect;
        EXPECT_LE(reports.back().report.netState, 1);
    }
}

TEST_F(NetateReceiverEstimator, SeededRandomLossIsMeasuredWithoutReduction)
{
    impairment::Settings settings;
    settings.lossRate = 0.1;
    settings.jitterMs = 4;
    std::vector<TracePacket> trace =
        TraceBuilder(1000, 100).Steady(200, 10, 1000, 50).Impaired(1000, 10, 1000, 50, settings, 7).Build();
    std::vector<TraceReport> reports = RunTrace(estimator_, trace, 12000);
    ASSERT_GT(reports.size(), 15u);
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_LT(reports[i].report.netState, 5) << i;
    }
    // 0..4 ms of extra delay per packet: a jitter of a few ms.
    EXPECT_GT(estimator_.Jitter(), 0);
    EXPECT_LE(estimator_.Jitter(), 8);
    // Late reports see about the drawn 10 % (over 1 s spans).
    for (size_t i = reports.size() - 8; i < reports.size() - 2; ++i) {
        EXPECT_GE(reports[i].report.lostRate, 3) << i;
        EXPECT_LE(reports[i].report.lostRate, 20) << i;
        EXPECT_GE(reports[i].report.lostTimes, 1) << i;
    }
}

// Bursts of three losses every 600 ms: every burst is its own event and
// every group has three numbers.
TEST_F(NetateReceiverEstimator, LossAnalysisCountsEventsAndGroupSize)
{
    std::vector<TracePacket> trace =
        TraceBuilder(1000, 100)
            .Segment(600, 10, 1000, [](int) { return 50u; }, [](int i) { return i % 60 >= 30 && i % 60 < 33; })
            .Build();
    std::vector<TraceReport> reports = RunTrace(estimator_, trace, 6900);
    ASSERT_GE(reports.size(), 10u);
    for (const TraceReport &r : reports) {
        // Burst b is revealed by send index 60b + 33, arriving at 1083 + 600b.
        uint32_t bursts = r.time >= 1380 ? (r.time - 1380) / 600 + 1 : 0;
        EXPECT_EQ(r.report.lostTimes, bursts) << r.time;
        EXPECT_EQ(r.report.lostSize, bursts >= 3 ? 3 : 0) << r.time;
    }
}

}  // namespace
}  // namespace vme_v_netate
