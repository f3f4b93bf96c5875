// Network statistics of a receiving stream: the loss map (duplicates, gaps,
// retransmissions against late first transmissions, the NACK filter, the
// 15-second prune), the period close with its empty-period reset, rates
// and delay from seeded traces, and the RFC 3550 report numbers checked
// against an independent calculation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "bwe_trace.h"
#include "impairment.h"
#include "vrtp/rate/net_analysis.h"
#include "vrtp_test_log.h"

namespace {

using bwe_test::g_nowMs;
using bwe_test::Header;
using bwe_test::SentPacket;
using bwe_test::Stamper;

// Reads the state the tests check.
class Probe : public vrtp::NetAnalysis {
public:
    Probe() : NetAnalysis(VrtpPacketId{1, 2}) {}
    int32_t WindowLost() const { return m_windowLost; }
    int32_t LostList0() const { return m_lostList[0]; }
    void SetLostList0(int32_t v) { m_lostList[0] = v; }
    void SetNetJitter(uint32_t v) { m_netJitter = v; }
    void SetLostRate0(int32_t v) { m_lostRate[0] = v; }
    bool Started() const { return m_started; }
    uint32_t Smooth() const { return m_smooth; }
    void SetWindowLost(int32_t v) { m_windowLost = v; }
    int32_t AveDelay(int i) const { return m_aveDelay[i]; }
    // (recovered) of every map entry, by number.
    std::vector<std::pair<uint16_t, bool>> Map()
    {
        std::vector<std::pair<uint16_t, bool>> out;
        vrtp::CriticalSectionScoped hold(m_lostLock);
        for (const auto &e : m_lostPacketMap) {
            out.emplace_back(e.first, e.second.recovered);
        }
        return out;
    }
    uint16_t NackCount(uint16_t seq)
    {
        vrtp::CriticalSectionScoped hold(m_lostLock);
        auto it = m_lostPacketMap.find(seq);
        return it == m_lostPacketMap.end() ? 0xFFFF : it->second.nackCount;
    }
};

class NetStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override { vrtp_test::TestLog::Install(VRTP_LOG_DEBUG); }
    void TearDown() override { vrtp_test::TestLog::Install(VRTP_LOG_NONE); }

    // One packet arriving now.
    void Arrive(Probe &probe, const SentPacket &p, uint32_t arrivalMs)
    {
        g_nowMs = arrivalMs;
        probe.IncomingPacket(arrivalMs, Header(p));
    }

    bwe_test::ClockScope clock{1000};
};

// A packet of the trace: RTP sequence offset from 10, send and arrival time.
struct Step {
    uint16_t seq;
    uint32_t sendMs;
    uint32_t arrivalMs;
};

struct MapCase {
    const char *name;
    std::vector<Step> steps;
    int32_t windowLost;
    std::vector<std::pair<uint16_t, bool>> map;  // number, recovered
    const char *logPiece;
};

TEST_F(NetStatisticsTest, LossMapCases)
{
    const std::vector<MapCase> cases = {
        {"duplicate", {{10, 1000, 1020}, {11, 1010, 1030}, {11, 1010, 1031}}, 0, {}, "Ops! The interval of seq is 0"},
        // 12..14 missing when 15 arrives (sent at 1030); 13 comes again sent
        // at 1100, after the gap was seen: a retransmission.
        {"retransmission after the gap",
         {{10, 1000, 1020}, {11, 1010, 1030}, {15, 1030, 1050}, {13, 1100, 1120}},
         3,
         {{12, false}, {13, true}, {14, false}},
         "NACK packetSN:13"},
        // 13 sent at 1020, before the gap was seen: a late first
        // transmission, no longer missing.
        {"reordered first transmission",
         {{10, 1000, 1020}, {11, 1010, 1030}, {15, 1030, 1050}, {13, 1020, 1060}},
         2,
         {{12, false}, {14, false}},
         nullptr},
    };
    for (const MapCase &c : cases) {
        SCOPED_TRACE(c.name);
        vrtp_test::TestLog::Get().Clear();
        Probe probe;
        for (const Step &s : c.steps) {
            SentPacket p{s.seq, s.sendMs * 90, s.seq, s.sendMs, s.sendMs, 1000, true};
            Arrive(probe, p, s.arrivalMs);
        }
        EXPECT_EQ(probe.WindowLost(), c.windowLost);
        EXPECT_EQ(probe.Map(), c.map);
        if (c.logPiece != nullptr) {
            EXPECT_TRUE(vrtp_test::TestLog::Get().Contains(c.logPiece));
        }
    }
}

TEST_F(NetStatisticsTest, LateFirstTransmissionAfterThePeriodClosedTakesFromTheHistory)
{
    Probe probe;
    Stamper stamper(100);
    uint32_t t = 1000;
    Arrive(probe, stamper.Next(t, 1000), t);
    SentPacket lostOne{};
    for (int i = 0; i < 60; ++i) {
        t += 10;
        SentPacket p = stamper.Next(t, 1000);
        if (i == 30) {
            lostOne = p;  // held back: it arrives after the period closed
            continue;
        }
        Arrive(probe, p, t);
    }
    g_nowMs = t + 1;
    ASSERT_TRUE(probe.ProcessNetState());
    EXPECT_EQ(probe.LostList0(), 1);
    EXPECT_EQ(probe.WindowLost(), 0);
    Arrive(probe, lostOne, t + 5);
    EXPECT_EQ(probe.LostList0(), 0);
    EXPECT_TRUE(probe.Map().empty());
}

TEST_F(NetStatisticsTest, SilenceClosesAnEmptyPeriodAndResets)
{
    Probe probe;
    Stamper stamper;
    uint32_t t = 1000;
    for (int i = 0; i < 70; ++i, t += 10) {
        // The delay grows by 1 ms a packet, so the delay history is not 0.
        Arrive(probe, stamper.Next(t, 1000), t + static_cast<uint32_t>(i));
        probe.ProcessEvent();
    }
    t += 70;
    EXPECT_GT(probe.History(0).receive, 0);
    EXPECT_TRUE(probe.Started());
    // Nothing for more than 1000 ms: the test closes the period of the last
    // packets, then, 1000 ms on, the empty one, which resets.
    g_nowMs = t + 1100;
    EXPECT_TRUE(probe.ProcessNetState());
    EXPECT_TRUE(probe.Started());
    EXPECT_GT(probe.History(0).receive, 0);
    g_nowMs = t + 2000;
    EXPECT_FALSE(probe.ProcessNetState());
    g_nowMs = t + 2101;
    vrtp_test::TestLog::Get().Clear();
    EXPECT_TRUE(probe.ProcessNetState());
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("abnormal 0, time 1001"));
    EXPECT_FALSE(probe.Started());
    EXPECT_EQ(probe.History(0).receive, 0);  // the lists are cleared ...
    EXPECT_NE(probe.AveDelay(0), 0);         // ... but the delay history
    g_nowMs = t + 5000;
    EXPECT_FALSE(probe.ProcessNetState());  // nothing closes until a packet comes
    // The next packet starts afresh.
    Arrive(probe, stamper.Next(t + 5000, 1000), t + 5000);
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("Receive first packet"));
    EXPECT_TRUE(probe.Started());
}

TEST_F(NetStatisticsTest, FullLossWithoutTheExtensionIsCountedAs95)
{
    Probe probe;
    Stamper stamper;
    uint32_t t = 1000;
    for (int i = 0; i < 55; ++i, t += 10) {
        Arrive(probe, stamper.Next(t, 1000, false), t);
    }
    g_nowMs = t;
    ASSERT_TRUE(probe.ProcessNetState());
    // The loss rate of the previous period was 100 and no packet of this one
    // is old enough for the jitter window: the rate repeats, lowered to 95.
    probe.SetLostRate0(100);
    for (int i = 0; i < 55; ++i, t += 10) {
        Arrive(probe, stamper.Next(t, 1000, false), t);
    }
    probe.SetNetJitter(5000);
    g_nowMs = t;
    ASSERT_TRUE(probe.ProcessNetState());
    const auto h = probe.History(0);
    EXPECT_EQ(h.lostRate, 95);
    ASSERT_GT(h.recvBR, 0);
    EXPECT_EQ(h.sendBR, h.recvBR * 20);
}

TEST_F(NetStatisticsTest, NackCandidatesAreHeldBackOnceWhileYoung)
{
    Probe probe;
    Stamper stamper(10);
    // 10, 11, then 15: 12..14 missing, found at the arrival of 11 (1010).
    Arrive(probe, stamper.Next(1000, 1000), 1000);
    Arrive(probe, stamper.Next(1010, 1000), 1010);
    stamper.Next(1020, 1000);
    stamper.Next(1030, 1000);
    stamper.Next(1040, 1000);
    Arrive(probe, stamper.Next(1050, 1000), 1050);
    probe.SetNetJitter(100);

    struct Ask {
        int64_t now;
        std::vector<uint16_t> wanted;
        std::vector<uint16_t> passed;
    };
    const std::vector<Ask> asks = {
        {1060, {12, 99, 13}, {99}},       // young: held; 99 is not in the map
        {1110, {12, 13}, {}},             // 100 ms old: still held
        {1111, {13, 12}, {13, 12}},       // older than the jitter: passed, in order
        {1112, {12}, {12}},               // handed out before: passed at once
    };
    for (const Ask &a : asks) {
        g_nowMs = a.now;
        std::vector<uint16_t> out;
        probe.GetNackSeqNum(a.wanted, out);
        EXPECT_EQ(out, a.passed) << "at " << a.now;
    }
    EXPECT_EQ(probe.NackCount(12), 2);
    EXPECT_EQ(probe.NackCount(13), 1);
    EXPECT_EQ(probe.NackCount(14), 0);

    // A jitter above 300 ms is capped for the filter.
    probe.SetNetJitter(1000);
    g_nowMs = 1010 + 300;
    std::vector<uint16_t> out;
    probe.GetNackSeqNum({14}, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(probe.NetJitter(), 300U);
    g_nowMs = 1010 + 301;
    probe.GetNackSeqNum({14}, out);
    EXPECT_EQ(out, std::vector<uint16_t>{14});
}

// A link that reorders: a first transmission that comes 45 ms after the
// packet before its gap teaches the filter to hold a missing packet as long
// before asking for it, whatever the jitter figure says; after 2 s without
// such a packet the hold shrinks by an eighth.
TEST_F(NetStatisticsTest, NackCandidatesWaitAsLongAsReorderedPacketsCameLate)
{
    Probe probe;
    Stamper stamper(10);
    Arrive(probe, stamper.Next(1000, 1000), 1000);  // 10
    Arrive(probe, stamper.Next(1010, 1000), 1010);  // 11
    const SentPacket late = stamper.Next(1020, 1000);  // 12, overtaken
    Arrive(probe, stamper.Next(1030, 1000), 1030);  // 13
    Arrive(probe, late, 1055);                      // 45 ms after 11
    EXPECT_TRUE(probe.Map().empty()) << "a late first transmission is no loss";
    Arrive(probe, stamper.Next(1040, 1000), 1060);  // 14
    stamper.Next(1050, 1000);                       // 15, lost
    Arrive(probe, stamper.Next(1060, 1000), 1080);  // 16: 15 missing since 1060

    struct Ask {
        int64_t now;
        std::vector<uint16_t> passed;
    };
    const Ask asks[] = {
        {1090, {}},    // 30 ms: held although the jitter figure is 0
        {1105, {}},    // 45 ms: still held
        {1106, {15}},  // 46 ms: asked for
    };
    for (const Ask &a : asks) {
        probe.SetNetJitter(0);
        g_nowMs = a.now;
        std::vector<uint16_t> out;
        probe.GetNackSeqNum({15}, out);
        EXPECT_EQ(out, a.passed) << "at " << a.now;
    }

    // Long after: the hold is 45 - 6 = 39 ms.
    uint32_t t = 4000;
    for (; t < 4100; t += 10) {
        Arrive(probe, stamper.Next(t, 1000), t);
    }
    stamper.Next(t, 1000);  // lost
    Arrive(probe, stamper.Next(t + 10, 1000), t + 10);
    const uint16_t missing = static_cast<uint16_t>(late.rtpSeq + 4 + 11);
    ASSERT_EQ(probe.NackCount(missing), 0) << "the gap is in the map";
    probe.SetNetJitter(0);
    g_nowMs = t - 10 + 39;
    std::vector<uint16_t> out;
    probe.GetNackSeqNum({missing}, out);
    EXPECT_TRUE(out.empty());
    g_nowMs = t - 10 + 40;
    probe.GetNackSeqNum({missing}, out);
    EXPECT_EQ(out, std::vector<uint16_t>{missing});
}

TEST_F(NetStatisticsTest, MissingPacketsArePrunedAfter15SecondsEachByItsOwnAge)
{
    Probe probe;
    Stamper stamper(10);
    uint32_t t = 1000;
    bool newGapMade = false;
    for (int i = 0; i < 1700; ++i, t += 10) {
        SentPacket p = stamper.Next(t, 500);
        // An early gap (12, 13) and, 14 s later, one at higher numbers.
        if (p.rtpSeq == 12 || p.rtpSeq == 13 || (p.rtpSeq == 1412)) {
            newGapMade = newGapMade || p.rtpSeq == 1412;
            continue;
        }
        Arrive(probe, p, t);
        probe.ProcessEvent();
    }
    ASSERT_TRUE(newGapMade);
    // 17 s on: the early entries went once they were 15 s old; the later
    // one, younger, is kept although its number comes after them.
    EXPECT_EQ(probe.Map(), (std::vector<std::pair<uint16_t, bool>>{{1412, false}}));
}

TEST_F(NetStatisticsTest, RatesAndDelayOfASteadyTrace)
{
    Probe probe;
    Stamper stamper;
    uint32_t t = 1000;
    // 1000 bytes every 10 ms: 800 kbit/s; the one-way delay steps up by
    // 100 ms after 4 s.
    for (int i = 0; i < 800; ++i, t += 10) {
        const uint32_t delay = i < 400 ? 20 : 120;
        Arrive(probe, stamper.Next(t, 1000), t + delay);
        probe.ProcessEvent();
        if (i == 399) {
            const auto h = probe.History(0);
            EXPECT_NEAR(h.recvBR, 800, 16);
            EXPECT_NEAR(h.sendBR, 800, 16);
            EXPECT_EQ(h.lostRate, 0);
            EXPECT_NEAR(h.aveDelay, 0, 2);
        }
    }
    const auto h = probe.History(0);
    EXPECT_NEAR(h.recvBR, 800, 16);
    EXPECT_NEAR(h.sendBR, 800, 16);
    EXPECT_NEAR(h.aveDelay, 100, 2);
    VrtpReceiveStatistic stat{};
    probe.GetRecvStatistics(stat);
    EXPECT_EQ(stat.totalPacketNum, 800U);
    EXPECT_EQ(stat.totalBits, 800U * 8000U);
    EXPECT_EQ(stat.recvBitrate, static_cast<uint32_t>(h.recvBR));
    EXPECT_EQ(stat.lostTotal, 0U);
}

// A stream at its lowest rate (1000 bytes every 200 ms, 40 kbit/s) whose
// packets queue ever longer for 4 s, to 2 s, as in a link's dip; then the
// link empties its queue at once (the backlog arrives with packet 49) and
// the packets cross on time again. The period's mean delay follows the
// queue as it grows and is the path's own 2.2 s after it has gone
// (measured: 1850 and 0 ms; 700 and 850 ms while the mean waited for 30
// packets, 6 s of this stream, and three times the queue's jitter).
TEST_F(NetStatisticsTest, TheDelayOfASlowStreamFollowsADrainedQueueWithinASecond)
{
    Probe probe;
    Stamper stamper;
    uint32_t t = 1000;
    uint32_t last = 0;
    for (int i = 0; i < 80; ++i, t += 200) {
        const uint32_t queue = i >= 20 && i < 40 ? static_cast<uint32_t>(i - 19) * 100 : 0;
        last = std::max(last, t + 20 + queue);
        Arrive(probe, stamper.Next(t, 1000), last);
        probe.ProcessEvent();
        if (i == 39) {
            EXPECT_GT(probe.History(0).aveDelay, 1000);
        }
        if (i == 60) {
            EXPECT_NEAR(probe.History(0).aveDelay, 0, 30);
        }
    }
}

// A sender's send times are outside input: steps of about 2^31 ms, which a
// 32-bit difference reads as far ahead or far behind, leave the relative
// delay and the delay figures of every closed period within their limit
// (+-2^24 ms; the spread twice that), and the jitter smoothing never wraps
// (it only grows while the largest ranges stay).
TEST_F(NetStatisticsTest, HostileSendTimesKeepTheDelayFiguresBounded)
{
    constexpr int32_t kLimit = 1 << 24;
    struct Case {
        const char *name;
        uint32_t oddStep;   // send-time step before packets 1, 3, 5 ...
        uint32_t evenStep;  // ... and before packets 2, 4, 6 ...
    };
    const Case cases[] = {
        {"2^31 - 1 ahead every packet", 0x7FFFFFFFU, 0x7FFFFFFFU},
        {"2^31 - 1 behind every packet", 0x80000001U, 0x80000001U},
        {"2^31 then 10", 0x80000000U, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Probe probe;
        uint32_t arrival = 1000;
        uint32_t send = 5000;
        uint32_t lastSmooth = 0;
        int closed = 0;
        for (uint16_t i = 0; i < 400; ++i, arrival += 10) {
            if (i != 0) {
                send += i % 2 == 1 ? c.oddStep : c.evenStep;
            }
            SentPacket p{static_cast<uint16_t>(100 + i), send * 90, static_cast<uint16_t>(100 + i), send, 1000U * i,
                         1000, true};
            Arrive(probe, p, arrival);
            EXPECT_GE(probe.Smooth(), lastSmooth) << i;
            lastSmooth = probe.Smooth();
            if (probe.ProcessNetState()) {
                ++closed;
                const auto h = probe.History(0);
                EXPECT_LE(std::abs(h.aveDelay), kLimit) << i;
                EXPECT_GE(h.jitter, 0) << i;
                EXPECT_LE(h.jitter, 2 * kLimit) << i;
            }
        }
        EXPECT_GE(closed, 3);
    }
}

// Every packet may announce a gap of up to 32767 missing packets: the
// period's count stops at the largest value instead of wrapping.
TEST_F(NetStatisticsTest, TheMissingCountOfAPeriodStopsAtItsLargestValue)
{
    Probe probe;
    Stamper stamper(100);
    Arrive(probe, stamper.Next(1000, 1000), 1010);
    Arrive(probe, stamper.Next(1010, 1000), 1020);
    probe.SetWindowLost(std::numeric_limits<int32_t>::max() - 5);
    SentPacket gap = stamper.Next(1020, 1000);
    gap.rtpSeq = static_cast<uint16_t>(gap.rtpSeq + 100);
    Arrive(probe, gap, 1030);
    EXPECT_EQ(probe.WindowLost(), std::numeric_limits<int32_t>::max());
}

// The sender's byte counter is outside input too: a jump of nearly 2^32
// bytes within a millisecond of send time gives the largest send rate the
// histories hold, not a wrapped or negative one.
TEST_F(NetStatisticsTest, AHostileByteCounterGivesTheLargestSendRate)
{
    Probe probe;
    uint32_t arrival = 1000;
    for (uint16_t i = 0; i < 60; ++i, arrival += 10) {
        const uint32_t send = i == 0 ? 5000 : 5001;
        const uint32_t counter = i == 0 ? 0 : 0xFFFFFFF0U;
        SentPacket p{static_cast<uint16_t>(100 + i), send * 90, static_cast<uint16_t>(100 + i), send, counter, 1000,
                     true};
        Arrive(probe, p, arrival);
    }
    g_nowMs = arrival + 500;
    ASSERT_TRUE(probe.ProcessNetState());
    EXPECT_EQ(probe.History(0).sendBR, std::numeric_limits<int32_t>::max());
}

TEST_F(NetStatisticsTest, OrderTest)
{
    struct Case {
        uint16_t highest;
        uint16_t seq;
        bool inOrder;
    };
    const std::vector<Case> cases = {
        {1000, 1001, true},   {1000, 1000, false}, {1000, 990, false},  {1000, 700, true},  // 300 behind: restart
        {65535, 0, true},     {65300, 5, true},    {10, 65300, false},  {254, 65281, false},
        {255, 65281, true},   {1000, 743, true},   {1000, 744, false},
    };
    for (const Case &c : cases) {
        Probe probe;
        Arrive(probe, SentPacket{c.highest, 0, c.highest, 1000, 0, 100, false}, 1000);
        EXPECT_EQ(probe.InOrderPacket(c.seq), c.inOrder) << c.highest << " then " << c.seq;
    }
}

// RFC 3550 (appendix A.3 and A.8) computed independently: extended highest
// sequence number, expected and received per interval, and the jitter over
// consecutive packets in floating point.
struct Rfc3550 {
    bool first = true;
    uint32_t cycles = 0;
    uint16_t maxSeq = 0;
    uint32_t baseExt = 0;
    uint32_t received = 0;
    uint32_t expectedPrior = 0;
    uint32_t receivedPrior = 0;
    double jitter = 0;  // ticks
    double prevTransit = 0;
    uint32_t ExtendedMax() const { return cycles + maxSeq; }
    void Packet(uint16_t seq, uint32_t arrivalMs, uint32_t timestamp)
    {
        const double transit = static_cast<double>(arrivalMs) * 90.0 - static_cast<double>(timestamp);
        if (first) {
            first = false;
            maxSeq = seq;
            baseExt = seq;
            received = 1;
            prevTransit = transit;
            return;
        }
        if (static_cast<uint16_t>(seq - maxSeq) < 0x8000) {
            if (seq < maxSeq) {
                cycles += 65536;
            }
            maxSeq = seq;
        }
        ++received;
        jitter += (std::fabs(transit - prevTransit) - jitter) / 16.0;
        prevTransit = transit;
    }
    // Lost and expected in the interval since the previous report.
    void Interval(uint32_t &lost, uint32_t &expected, uint32_t &cumulative)
    {
        const uint32_t expectedTotal = ExtendedMax() - baseExt + 1;
        expected = expectedTotal - expectedPrior;
        const uint32_t receivedInterval = received - receivedPrior;
        expectedPrior = expectedTotal;
        receivedPrior = received;
        lost = expected - receivedInterval;
        cumulative = expectedTotal - received;
    }
};

TEST_F(NetStatisticsTest, ReportNumbersFollowRfc3550OnSeededTraces)
{
    for (uint64_t seed : {1u, 7u, 42u}) {
        SCOPED_TRACE(seed);
        Probe probe;
        Rfc3550 oracle;
        impairment::Settings link;
        link.lossRate = 0.05;
        link.burstStartRate = 0.01;
        link.burstMeanLength = 3;
        link.delayMs = 40;
        link.jitterMs = 8;  // below the 10 ms spacing: the order is kept
        impairment::Stage stage(link, seed);
        // One packet per frame every 10 ms, 900 ticks apart, numbers crossing
        // the wrap; no extension, so the report counts by sequence.
        Stamper stamper(64000);
        impairment::DelayQueue<SentPacket> queue;
        uint32_t reports = 0;
        int64_t lastReport = 0;
        for (uint32_t t = 1000; t < 31000; ++t) {
            g_nowMs = t;
            if (t % 10 == 0) {
                const SentPacket p = stamper.Next(t, 1000, false);
                const impairment::Decision d = stage.Offer(p.size, static_cast<uint64_t>(t) * 1000);
                if (d.fate == impairment::Fate::kDeliver) {
                    queue.Push(d.releaseUs, p);
                }
            }
            for (const SentPacket &p : queue.PopDue(static_cast<uint64_t>(t) * 1000)) {
                probe.IncomingPacket(t, Header(p));
                oracle.Packet(p.rtpSeq, t, p.timestamp);
            }
            probe.ProcessEvent();
            uint8_t fraction = 0;
            uint32_t cumulative = 0;
            uint32_t extended = 0;
            uint32_t jitterMs = 0;
            probe.GetRtcpStatistics(fraction, cumulative, extended, jitterMs);
            if (extended != 0 && (lastReport == 0 || t - lastReport >= 1001)) {
                lastReport = t;
                ++reports;
                uint32_t lost = 0;
                uint32_t expected = 0;
                uint32_t cumulativeOracle = 0;
                oracle.Interval(lost, expected, cumulativeOracle);
                EXPECT_EQ(extended, oracle.ExtendedMax()) << "at " << t;
                EXPECT_EQ(cumulative, cumulativeOracle) << "at " << t;
                const double share = expected > 0 ? static_cast<double>(lost) / expected : 0.0;
                // Percent rounded up, sent as 1/255: within a point and a step.
                EXPECT_NEAR(fraction / 255.0, share, 0.01 + 1.0 / 255) << "at " << t;
                EXPECT_NEAR(static_cast<double>(jitterMs), oracle.jitter / 90.0, 1.0) << "at " << t;
            }
        }
        EXPECT_GE(reports, 25U);
        EXPECT_GT(oracle.cycles, 0U);  // the trace wrapped
        EXPECT_GT(oracle.jitter / 90.0, 1.0);
    }
}

}  // namespace
