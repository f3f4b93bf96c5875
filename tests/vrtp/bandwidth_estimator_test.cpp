// The connection's bandwidth estimator: packets in as datagrams with the
// bandwidth-estimation element stamped as the pacer does, arrivals and
// process steps on the test clock; what is reported for each estimation
// type, the auxiliary stream, the reduction gate, empty periods; and the
// estimate following a capacity cap of the seeded impairment stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bwe_trace.h"
#include "impairment.h"
#include "vrtp/rate/bandwidth_estimator.h"
#include "vrtp/rate/net_analysis.h"
#include "vrtp_test_log.h"

namespace {

using bwe_test::g_nowMs;
using bwe_test::SentPacket;
using bwe_test::Stamper;

class Recorder : public vrtp::BweChangedCallback {
public:
    void OnReceivedTMMBRChanged(uint32_t kbps) override { reports.push_back(kbps); }
    void OnRlBweParamPrepared(vrtp::NetRecvStateForRl &state) override { records.push_back(state); }
    std::vector<uint32_t> reports;
    std::vector<vrtp::NetRecvStateForRl> records;
};

size_t CountLines(const std::string &piece)
{
    size_t n = 0;
    for (const std::string &line : vrtp_test::TestLog::Get().Lines()) {
        if (line.find(piece) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

class BandwidthEstimatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vrtp_test::TestLog::Install(VRTP_LOG_DEBUG);
        bwe.RegisterBWEChangedCallback(&recorder);
    }
    void TearDown() override { vrtp_test::TestLog::Install(VRTP_LOG_NONE); }

    void SetParams(uint32_t curBw, uint32_t type)
    {
        VrtpBweParams params{curBw, 100, 3000, type, bwe_test::kBweExtId};
        bwe.SetParams(params);
    }
    int32_t Deliver(const SentPacket &p, uint32_t arrivalMs, bool aux = false)
    {
        std::vector<uint8_t> d = bwe_test::Datagram(p);
        VrtpPacketInfo info{d.data(), static_cast<uint32_t>(d.size()), static_cast<uint32_t>(d.size()), 0, 0, 0};
        return bwe.IncomingPacket(info, 0, arrivalMs, aux);
    }
    // 1000-byte packets every 10 ms (800 kbit/s) on the main stream, and on
    // the auxiliary one when aux is set, with a process step every ms.
    // Returns the periods the main receiver closed.
    int Run(uint32_t durationMs, bool aux = false)
    {
        int closed = 0;
        const auto end = static_cast<uint32_t>(g_nowMs) + durationMs;
        for (auto t = static_cast<uint32_t>(g_nowMs); t < end; ++t) {
            g_nowMs = t;
            if (t % 10 == 0) {
                EXPECT_EQ(Deliver(stamper.Next(t, 1000), t + 20), 0);
                if (aux) {
                    EXPECT_EQ(Deliver(auxStamper.Next(t, 500), t + 20, true), 0);
                }
            }
            const uint32_t before = bwe.MainReceiver().GetUpdateWindowTime();
            bwe.Process(t);
            if (bwe.MainReceiver().GetUpdateWindowTime() != before) {
                ++closed;
            }
        }
        return closed;
    }

    // A sender restart: six packets that do not advance the sequence, sent
    // more than 5000 ms after the last one, make an abnormal period.
    void Restart()
    {
        const uint16_t seq = stamper.LastBweSeq();
        const auto t = static_cast<uint32_t>(g_nowMs);
        for (int i = 0; i < 6; ++i) {
            SentPacket p{};
            p.rtpSeq = 1;
            p.timestamp = 0;
            p.bweSeq = static_cast<uint16_t>(seq - 1);
            p.sendMs = t + 6000;
            p.size = 1000;
            p.hasExt = true;
            EXPECT_EQ(Deliver(p, t), 0);
        }
        bwe.Process(t);
    }

    bwe_test::ClockScope clock{10000};
    vrtp::BandwidthEstimator bwe{3};
    Recorder recorder;
    Stamper stamper{100};
    Stamper auxStamper{5000};
};

TEST_F(BandwidthEstimatorTest, AnUnparsablePacketIsRefused)
{
    uint8_t shortPacket[5] = {0x80, 96, 0, 1, 0};
    VrtpPacketInfo info{shortPacket, sizeof(shortPacket), sizeof(shortPacket), 0, 0, 0};
    EXPECT_EQ(bwe.IncomingPacket(info, 0, 10000, false), -1);
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("ParseRtpHeader failed."));
}

TEST_F(BandwidthEstimatorTest, AFixedTypeReportsTheConfiguredBandwidthOncePerSetParams)
{
    SetParams(800, 3);
    EXPECT_GT(Run(5000), 5);
    EXPECT_EQ(recorder.reports, std::vector<uint32_t>{800});
    SetParams(800, 3);
    Run(2000);
    EXPECT_EQ(recorder.reports, (std::vector<uint32_t>{800, 800}));
    VrtpConnectionRecvStatistic stat{};
    bwe.GetRecvStatistics(stat);
    EXPECT_EQ(stat.estimatedBandwidth, 800U);
    EXPECT_NEAR(stat.recvBitrate, 800, 20);
}

TEST_F(BandwidthEstimatorTest, LearnedTypesYieldOneRecordPerPeriodAndNoReport)
{
    for (uint32_t type : {1U, 2U}) {
        SCOPED_TRACE(type);
        recorder.records.clear();
        SetParams(800, type);
        const int closed = Run(5000);
        EXPECT_GT(closed, 5);
        EXPECT_EQ(recorder.records.size(), static_cast<size_t>(closed));
        EXPECT_TRUE(recorder.reports.empty());
        ASSERT_FALSE(recorder.records.empty());
        EXPECT_NEAR(recorder.records.back().recvBR, 800, 20);
        EXPECT_NEAR(recorder.records.back().sendBR, 800, 20);
        EXPECT_EQ(recorder.records.back().lostRate, 0);
    }
}

TEST_F(BandwidthEstimatorTest, TheAuxiliaryStreamStopsFeedingTheEstimateBack)
{
    SetParams(800, 3);
    Run(2000);
    ASSERT_EQ(recorder.reports, std::vector<uint32_t>{800});
    EXPECT_EQ(bwe.MainReceiver().EstimateRate(0), 800);
    EXPECT_FALSE(bwe.Controller().DataChannelStarted());

    EXPECT_EQ(Deliver(auxStamper.Next(static_cast<uint32_t>(g_nowMs), 500), static_cast<uint32_t>(g_nowMs), true), 0);
    EXPECT_TRUE(bwe.DataChannelStarted());
    bwe.Process(static_cast<uint64_t>(g_nowMs));
    EXPECT_TRUE(bwe.Controller().DataChannelStarted());

    SetParams(900, 3);
    Run(2000, true);
    EXPECT_EQ(recorder.reports, (std::vector<uint32_t>{800, 900}));
    EXPECT_EQ(bwe.MainReceiver().EstimateRate(0), 800);  // not told of 900
}

TEST_F(BandwidthEstimatorTest, AnEmptyPeriodHoldsAndResetsTheReceiver)
{
    SetParams(1000, 0);
    Run(3000);
    // Silence: the period of the last packets closes after 1000 ms (it may
    // still rise), the empty one 1000 ms later.
    for (int i = 0; i < 1100; ++i) {
        ++g_nowMs;
        bwe.Process(static_cast<uint64_t>(g_nowMs));
    }
    const uint32_t rate = bwe.Estimate();
    for (int i = 0; i < 1400; ++i) {
        ++g_nowMs;
        bwe.Process(static_cast<uint64_t>(g_nowMs));
    }
    VrtpConnectionRecvStatistic stat{};
    bwe.GetRecvStatistics(stat);
    EXPECT_EQ(stat.netState, vrtp::NET_STATE_HOLD);
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("netState: 2, stateType:4"));
    EXPECT_EQ(bwe.Estimate(), rate);
    EXPECT_EQ(CountLines("Receive first packet"), 1U);
    Run(100);
    EXPECT_EQ(CountLines("Receive first packet"), 2U);
}

TEST_F(BandwidthEstimatorTest, ReductionsCloserThan2000MsAreNotPassedOn)
{
    SetParams(1000, 0);
    Run(3000);
    Restart();
    Run(1500);
    Restart();
    Run(1000);
    EXPECT_EQ(CountLines("abnormal 1,"), 2U);
    EXPECT_EQ(CountLines("netState:10, stateType:3"), 1U);  // the second reaches the controller as 0/0
    EXPECT_EQ(CountLines("Reduce!"), 1U);
    // Good periods raised the estimate before; the one reduction takes it to
    // the measured 800 kbit/s times 92 %.
    int decreases = 0;
    for (size_t i = 1; i < recorder.reports.size(); ++i) {
        if (recorder.reports[i] < recorder.reports[i - 1]) {
            ++decreases;
            EXPECT_NEAR(recorder.reports[i], 736, 8);
        }
    }
    EXPECT_EQ(decreases, 1);
}

// The receiver's own process stopped for 5 s (not the network): its
// thread ran no step, and the packets sent meanwhile waited in its socket
// and are read at once when it runs again, followed by the packets of the
// next second, which the backlog delays as it is read. Their delay is the
// stall's, not a queue on the path: the estimate holds.
TEST_F(BandwidthEstimatorTest, AStallOfTheReceiverItselfIsNoQueue)
{
    SetParams(1000, 0);
    Run(6000);
    const uint32_t before = bwe.Estimate();
    const size_t reported = recorder.reports.size();
    const auto stopped = static_cast<uint32_t>(g_nowMs);
    constexpr uint32_t kStallMs = 5000;
    std::vector<SentPacket> backlog;
    for (uint32_t t = stopped; t < stopped + kStallMs; t += 10) {
        backlog.push_back(stamper.Next(t, 1000));
    }
    g_nowMs = stopped + kStallMs;
    // The backlog is read over 1.5 s (a busy receiver), the newer packets
    // behind it: a packet sent at t is read at the resume plus the share of
    // the backlog before it.
    const auto resumed = static_cast<uint32_t>(g_nowMs);
    size_t next = 0;
    for (uint32_t t = resumed; t < resumed + 4000; ++t) {
        g_nowMs = t;
        if (t % 10 == 0) {
            backlog.push_back(stamper.Next(t, 1000));
        }
        const size_t due = std::min(backlog.size(), static_cast<size_t>((t - resumed) * backlog.size() / 1500 + 1));
        for (; next < due; ++next) {
            EXPECT_EQ(Deliver(backlog[next], t), 0);
        }
        bwe.Process(t);
    }
    Run(4000);
    uint32_t lowest = bwe.Estimate();
    for (size_t i = reported; i < recorder.reports.size(); ++i) {
        lowest = std::min(lowest, recorder.reports[i]);
    }
    printf("estimate before the stall %u, lowest after it %u, at the end %u\n", before, lowest, bwe.Estimate());
    // Measured: 1750 before, 1875 at the lowest after (100 when the
    // backlog's delay was taken for a queue of seconds, drained at a tenth
    // of the rate).
    EXPECT_GE(lowest, before * 4 / 5);
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("the receiver itself stalled"));
}

// The estimator is made before the media start: the first reduction is not
// held back by the time since then (a start-up queue's reduction held back
// kept the receiver's rules waiting while the queue grew).
TEST_F(BandwidthEstimatorTest, TheFirstReductionPassesAtOnce)
{
    SetParams(1000, 0);
    Run(1000);
    Restart();
    Run(500);
    EXPECT_EQ(CountLines("netState:10, stateType:3"), 1U);
    EXPECT_EQ(CountLines("Reduce!"), 1U);
}

// The receive thread and the process thread at once, on the steady clock:
// packets (one in seven missing) into the estimator and a stream's
// statistics while periods close, reports are computed and NACKs filtered.
TEST(BandwidthEstimatorThreadsTest, ReceiveAndProcessThreadsTogether)
{
    vrtp_test::TestLog::Install(VRTP_LOG_ERROR);
    vrtp::SetClockForTest(nullptr);
    vrtp::BandwidthEstimator bwe(6);
    VrtpBweParams params{800, 100, 3000, 0, bwe_test::kBweExtId};
    bwe.SetParams(params);
    vrtp::NetAnalysis stream(VrtpPacketId{6, 1});
    std::atomic<bool> done{false};
    std::thread receiver([&]() {
        Stamper stamper(1);
        const int64_t end = vrtp::NowMs() + 1500;
        while (vrtp::NowMs() < end) {
            const auto now = static_cast<uint32_t>(vrtp::NowMs());
            for (int i = 0; i < 4; ++i) {
                const SentPacket p = stamper.Next(now, 1000);
                if (p.bweSeq % 7 == 0) {
                    continue;
                }
                std::vector<uint8_t> d = bwe_test::Datagram(p);
                VrtpPacketInfo info{d.data(), static_cast<uint32_t>(d.size()), static_cast<uint32_t>(d.size()), 0, 0, 0};
                EXPECT_EQ(bwe.IncomingPacket(info, 0, now, i == 3), 0);
                stream.IncomingPacket(now, bwe_test::Header(p));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });
    int requested = 0;
    while (!done) {
        bwe.Process(static_cast<uint64_t>(vrtp::NowMs()));
        stream.ProcessEvent();
        std::vector<uint16_t> wanted;
        for (uint16_t s = 1; s < 2000; s = static_cast<uint16_t>(s + 7)) {
            wanted.push_back(s);
        }
        std::vector<uint16_t> out;
        stream.GetNackSeqNum(wanted, out);
        requested += static_cast<int>(out.size());
        uint8_t fraction = 0;
        uint32_t cumulative = 0;
        uint32_t extended = 0;
        uint32_t jitter = 0;
        stream.GetRtcpStatistics(fraction, cumulative, extended, jitter);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    receiver.join();
    EXPECT_GT(requested, 0);
    EXPECT_GT(stream.LostMapSize(), 0U);
    EXPECT_NE(stream.GetUpdateWindowTime(), 0U);
    vrtp_test::TestLog::Install(VRTP_LOG_NONE);
}

// Exposes the receive-rate history of a receiver.
class RateProbe : public vrtp::ReceiverEstimator {
public:
    RateProbe() : ReceiverEstimator(1) {}
    void SetRates(int32_t newest, int32_t previous)
    {
        m_recvBR[0] = newest;
        m_recvBR[1] = previous;
    }
};

TEST(ReceiverEstimatorTest, ReceiveRateChange)
{
    struct Case {
        int32_t newest;
        int32_t previous;
        int32_t change;
    };
    const std::vector<Case> cases = {
        {100, 100, 0}, {130, 100, 30}, {80, 100, -20}, {64, 100, 100}, {100, 64, 100}, {65, 65, 0}, {0, 0, 100},
    };
    RateProbe probe;
    for (const Case &c : cases) {
        probe.SetRates(c.newest, c.previous);
        EXPECT_EQ(probe.RecvBRChange(), c.change) << c.newest << " after " << c.previous;
    }
}

// A bottleneck link of the call's bench (150,000 bytes of queue, 20 ms)
// whose rate follows the segments.
impairment::Settings BenchLink(const std::vector<impairment::RateSegment> &segments)
{
    impairment::Settings link;
    link.link.trace = std::make_shared<impairment::LinkTrace>(impairment::TraceFromRates(segments));
    link.link.bufferBytes = 150000;
    link.link.baseDelayMs = 20;
    return link;
}

// A closed loop: a sender that follows the reported estimate, through the
// seeded impairment stage, into the estimator.
class Loop {
public:
    Loop(uint32_t startKbps, uint64_t seed, uint32_t minKbps = 100)
        : m_seed(seed), m_rateKbps(startKbps), m_startMs(static_cast<uint32_t>(g_nowMs))
    {
        bwe.RegisterBWEChangedCallback(&recorder);
        VrtpBweParams params{startKbps, minKbps, 3000, 0, bwe_test::kBweExtId};
        bwe.SetParams(params);
    }
    void SetLink(const impairment::Settings &link) { m_stage = std::make_unique<impairment::Stage>(link, m_seed++); }
    // Runs durationMs; returns the periods the main receiver closed.
    int Run(uint32_t durationMs)
    {
        int closed = 0;
        const auto end = static_cast<uint32_t>(g_nowMs) + durationMs;
        for (auto t = static_cast<uint32_t>(g_nowMs); t < end; ++t) {
            g_nowMs = t;
            m_budgetBits += m_rateKbps;  // kbit/s = bits per ms
            m_unseenBits += unseenKbps;
            while (m_unseenBits >= kUnseenBytes * 8) {
                m_unseenBits -= kUnseenBytes * 8;
                (void)m_stage->Offer(kUnseenBytes, static_cast<uint64_t>(t) * 1000);
            }
            while (m_budgetBits >= kPacketBytes * 8) {
                m_budgetBits -= kPacketBytes * 8;
                const SentPacket p = m_stamper.Next(t, kPacketBytes);
                const impairment::Decision d = m_stage->Offer(p.size, static_cast<uint64_t>(t) * 1000);
                if (d.fate == impairment::Fate::kDeliver) {
                    m_queue.Push(d.releaseUs, p);
                    // The time in the link beyond its base delay, by the
                    // second the packet was sent in.
                    const uint64_t sojournMs = (d.releaseUs - static_cast<uint64_t>(t) * 1000) / 1000;
                    const size_t second = (t - m_startMs) / 1000;
                    if (queueMsBySecond.size() <= second) {
                        queueMsBySecond.resize(second + 1, 0);
                    }
                    const uint64_t base = m_stage->Config().link.baseDelayMs;
                    queueMsBySecond[second] =
                        std::max<uint64_t>(queueMsBySecond[second], sojournMs > base ? sojournMs - base : 0);
                }
            }
            for (const SentPacket &p : m_queue.PopDue(static_cast<uint64_t>(t) * 1000)) {
                if (t < m_stallEndMs) {
                    // The receiver is stopped: the packet waits in its
                    // socket, or is dropped when the socket is full.
                    if ((m_socket.size() + 1) * kPacketBytes <= kSocketBytes) {
                        m_socket.push_back(p);
                    }
                    continue;
                }
                Take(p, t);
            }
            if (t < m_stallEndMs) {
                continue;
            }
            // Running again: the socket's backlog is read at once.
            for (const SentPacket &p : m_socket) {
                Take(p, t);
            }
            m_socket.clear();
            const uint32_t before = bwe.MainReceiver().GetUpdateWindowTime();
            bwe.Process(t);
            if (bwe.MainReceiver().GetUpdateWindowTime() != before) {
                ++closed;
                if (follow && !recorder.reports.empty()) {
                    m_rateKbps = recorder.reports.back() * followPercent / 100;
                }
                lowest = std::min(lowest, bwe.Estimate());
                highest = std::max(highest, bwe.Estimate());
                sum += bwe.Estimate();
                ++count;
            }
        }
        return closed;
    }
    void SetRate(uint32_t kbps) { m_rateKbps = kbps; }
    // The receiver's process stops for durationMs from now: no process
    // step, the packets that arrive meanwhile wait in its socket.
    void StallReceiver(uint32_t durationMs) { m_stallEndMs = static_cast<uint32_t>(g_nowMs) + durationMs; }
    void ResetRange()
    {
        lowest = bwe.Estimate();
        highest = bwe.Estimate();
        sum = 0;
        count = 0;
    }
    uint32_t Mean() const { return count > 0 ? static_cast<uint32_t>(sum / count) : 0; }

    static constexpr uint32_t kPacketBytes = 1200;
    // Traffic that shares the link but not the estimator (the call's audio).
    static constexpr uint32_t kUnseenBytes = 160;
    uint32_t unseenKbps = 0;
    vrtp::BandwidthEstimator bwe{9};
    Recorder recorder;
    uint32_t lowest = 0xFFFFFFFFU;
    uint32_t highest = 0;
    uint64_t sum = 0;
    uint64_t count = 0;
    bool follow = true;  // the sender takes each reported estimate
    uint32_t followPercent = 100;  // of which it sends this share
    std::vector<uint64_t> queueMsBySecond;  // the longest time a packet sent in each second queued

private:
    void Take(const SentPacket &p, uint32_t t)
    {
        std::vector<uint8_t> datagram = bwe_test::Datagram(p);
        VrtpPacketInfo info{datagram.data(), static_cast<uint32_t>(datagram.size()),
                            static_cast<uint32_t>(datagram.size()), 0, 0, 0};
        EXPECT_EQ(bwe.IncomingPacket(info, 0, t, false), 0);
    }

    // A receive socket's buffer: what a stopped receiver keeps.
    static constexpr uint32_t kSocketBytes = 212992;
    uint64_t m_seed;
    uint32_t m_rateKbps;
    uint32_t m_startMs;
    uint64_t m_budgetBits = 0;
    uint64_t m_unseenBits = 0;
    Stamper m_stamper{1};
    std::unique_ptr<impairment::Stage> m_stage;
    impairment::DelayQueue<SentPacket> m_queue;
    uint32_t m_stallEndMs = 0;
    std::vector<SentPacket> m_socket;
};

TEST_F(BandwidthEstimatorTest, TheEstimateFollowsACapacityCap)
{
    for (uint64_t seed : {3u, 11u}) {
        SCOPED_TRACE(seed);
        vrtp_test::TestLog::Install(VRTP_LOG_WARNING);
        Loop loop(1500, seed);
        impairment::Settings capped;
        capped.delayMs = 20;
        capped.jitterMs = 2;
        capped.bandwidthBps = 1000000;
        loop.SetLink(capped);
        int periods = 0;
        while (loop.bwe.Estimate() >= 1000 && periods < 200) {
            periods += loop.Run(100);
        }
        printf("seed %llu: below 1000 kbit/s after %d periods (%u)\n", static_cast<unsigned long long>(seed),
               periods, loop.bwe.Estimate());
        EXPECT_LE(periods, 10);  // measured: 5
        // Under the cap the estimate probes a little above it and falls back.
        loop.ResetRange();
        loop.Run(20000);
        const uint32_t underCap = loop.Mean();
        printf("seed %llu: under the cap mean %u, range %u..%u\n", static_cast<unsigned long long>(seed), underCap,
               loop.lowest, loop.highest);
        EXPECT_LT(underCap, 1000U);  // measured: 985 for both seeds
        EXPECT_LT(loop.highest, 1150U);  // measured: 1076
        impairment::Settings free;
        free.delayMs = 20;
        free.jitterMs = 2;
        loop.SetLink(free);
        loop.ResetRange();
        loop.Run(60000);
        printf("seed %llu: after the cap %u, range %u..%u\n", static_cast<unsigned long long>(seed),
               loop.bwe.Estimate(), loop.lowest, loop.highest);
        EXPECT_GT(loop.highest, underCap * 2);  // measured: up to the 3000 maximum
    }
}

// A sender that starts far above a narrow link with a deep buffer (600
// kbit/s, 150,000 bytes: two seconds) fills its queue before the first
// report. The reductions decided by delay must drain that queue, not hold
// it: the queue the link's own floor would have kept, since the delay
// floor of the history follows a queue that stands long enough.
TEST_F(BandwidthEstimatorTest, AStandingQueueIsDrainedNotKept)
{
    vrtp_test::TestLog::Install(VRTP_LOG_WARNING);
    Loop loop(1500, 5);
    impairment::Settings narrow;
    narrow.link.rateBps = 600000;
    narrow.link.bufferBytes = 150000;
    narrow.link.baseDelayMs = 20;
    loop.SetLink(narrow);
    loop.Run(40000);
    const std::vector<uint64_t> &q = loop.queueMsBySecond;
    ASSERT_GE(q.size(), 39u);
    std::string seconds;
    for (uint64_t v : q) {
        seconds += " " + std::to_string(v);
    }
    printf("queue ms by second:%s\n", seconds.c_str());
    size_t drainedAt = q.size();
    for (size_t i = 0; i < q.size(); ++i) {
        if (q[i] < 200 && i > 2) {
            drainedAt = i;
            break;
        }
    }
    std::vector<uint64_t> later(q.begin() + 10, q.end());
    std::sort(later.begin(), later.end());
    const uint64_t laterMedian = later[later.size() / 2];
    printf("under 200 ms from second %zu, median from second 10 on %llu ms\n", drainedAt,
           static_cast<unsigned long long>(laterMedian));
    EXPECT_GT(q[2], 1000u);  // the start overfilled it
    // Measured: under 200 ms from second 5 and a median of 16 ms from
    // second 10 on (under 200 ms from second 17 and a median of 133 ms
    // while the floor followed the queue).
    EXPECT_LE(drainedAt, 10u);
    EXPECT_LT(laterMedian, 80u);
    // The drained rate comes back: the link stays in use.
    EXPECT_GT(loop.bwe.Estimate(), 400u);
}

// A narrow link that the estimate's stream shares with traffic it does not
// see (the call's audio, a fifth of the link): the estimate starts at the
// link's rate, so the queue grows slowly from the first packet on. A
// standing queue must still be found and drained, and not fed: the floor
// is the delay of the first packets, which met no queue, the margin is the
// path's own spread, not the spread the growing queue itself makes, and
// the rate does not rise over a queue.
TEST_F(BandwidthEstimatorTest, AQueueThatGrowsSlowlyFromTheStartIsDrained)
{
    vrtp_test::TestLog::Install(VRTP_LOG_WARNING);
    for (uint64_t seed : {5u, 17u}) {
        SCOPED_TRACE(seed);
        Loop loop(300, seed);
        loop.unseenKbps = 60;
        impairment::Settings narrow;
        narrow.link.rateBps = 300000;
        narrow.link.bufferBytes = 150000;
        narrow.link.baseDelayMs = 20;
        narrow.jitterMs = 5;
        loop.SetLink(narrow);
        loop.Run(60000);
        const std::vector<uint64_t> &q = loop.queueMsBySecond;
        ASSERT_GE(q.size(), 59u);
        std::string seconds;
        for (uint64_t v : q) {
            seconds += " " + std::to_string(v);
        }
        std::vector<uint64_t> later(q.begin() + 10, q.end());
        std::sort(later.begin(), later.end());
        const uint64_t p90 = later[later.size() * 9 / 10];
        printf("seed %llu: queue ms by second:%s; p90 from second 10 on %llu ms, estimate %u\n",
               static_cast<unsigned long long>(seed), seconds.c_str(), static_cast<unsigned long long>(p90),
               loop.bwe.Estimate());
        // Measured: a p90 of 125 and 123 ms, the first 5 s at most 446 ms
        // (212 and 228 ms, and 547 ms, with the floor creeping 1 ms a
        // period, a standing queue of 100 ms, six periods for the floor to
        // settle and rises while the delay grows; 322 and 318 ms, and 845
        // ms, with the floor at the first period's mean, the margin at the
        // newest spread and rises over a queue).
        EXPECT_LT(p90, 170u);
        EXPECT_LT(*std::max_element(q.begin(), q.begin() + 5), 500u);
        // The link stays in use.
        EXPECT_GT(loop.Mean(), 150u);
    }
}

// A dip: 1000 kbit/s, 10 s at 50, then 1000 again. The reductions in the
// dip teach ceilings of its rate; after it the estimate climbs back to the
// rate the link carried before within seconds, not in steps of 15 kbit/s,
// and past each ceiling at once.
TEST_F(BandwidthEstimatorTest, TheEstimateComesBackAfterADip)
{
    vrtp_test::TestLog::Install(VRTP_LOG_WARNING);
    Loop loop(600, 3);
    loop.SetLink(BenchLink({{1000, 20000}, {50, 10000}, {1000, 60000}}));
    loop.Run(20000);
    const uint32_t beforeDip = loop.bwe.Estimate();
    loop.Run(10000);
    const uint32_t inDip = loop.bwe.Estimate();
    // Seconds after the dip until the estimate is back to 80 % of before.
    int backAfter = -1;
    for (int second = 1; second <= 40 && backAfter < 0; ++second) {
        loop.Run(1000);
        if (loop.bwe.Estimate() * 10 >= beforeDip * 8) {
            backAfter = second;
        }
    }
    printf("estimate before the dip %u, in it %u, back to 80 %% after %d s\n", beforeDip, inDip, backAfter);
    EXPECT_LT(inDip, beforeDip / 4);
    // Measured: back after 3 s (7 s before the climb back began as soon as
    // the dip's queue had gone; 13 s before that, 16 s while each rise the
    // dip's ceilings held waited for the ceiling's count before the climb
    // back went on; 36 s while the rises climbed from those ceilings in
    // steps of 15 kbit/s).
    ASSERT_GT(backAfter, 0);
    EXPECT_LE(backAfter, 6);
}

// A call's dip: 1200 kbit/s with 20 kbit/s of audio beside the video
// (which the estimator does not see), 10 s at 50, then 1200 again; the
// minimum is 64. At the minimum the video and the audio overfill the dip
// and its queue never drains: the drain of its seconds-long queue goes
// below it. After the dip the climb back begins as soon as the queue has
// gone, not after the holds and counts of the dip's reductions.
TEST_F(BandwidthEstimatorTest, ADipIsSentAtItsRateAndLeftOnceItsQueueHasGone)
{
    for (uint64_t seed : {3u, 19u}) {
        SCOPED_TRACE(seed);
        vrtp_test::TestLog::Install(VRTP_LOG_WARNING);
        Loop loop(1200, seed, 64);
        loop.unseenKbps = 20;
        loop.SetLink(BenchLink({{1200, 20000}, {50, 10000}, {1200, 40000}}));
        loop.Run(22000);  // to the dip's third second
        loop.ResetRange();
        loop.Run(8000);
        const uint32_t inDip = loop.Mean();
        // Time after the dip until the estimate is 300 kbit/s again.
        int leftAfterMs = -1;
        for (int ms = 100; ms <= 20000 && leftAfterMs < 0; ms += 100) {
            loop.Run(100);
            if (loop.bwe.Estimate() >= 300) {
                leftAfterMs = ms;
            }
        }
        printf("seed %llu: mean estimate in the dip from its third second %u, 300 kbit/s %d ms after it\n",
               static_cast<unsigned long long>(seed), inDip, leftAfterMs);
        // Measured (both seeds): 36 kbit/s and 2.2 s; 95 kbit/s and 5.8 s
        // with the drain at the minimum and the holds and counts of the
        // reductions in the dip.
        EXPECT_LE(inDip + loop.unseenKbps, 60u);
        ASSERT_GT(leftAfterMs, 0);
        EXPECT_LE(leftAfterMs, 3000);
    }
}

// A sender that sends less than its estimate (an encoder at its best
// quality for a small picture, whose larger picture waits for a higher
// estimate), on a link that widens from 300 to 2000 kbit/s: once the queue
// of the narrow part has gone the estimate must still climb, though the
// rises are capped near what the receiver measures.
TEST_F(BandwidthEstimatorTest, ASenderBelowItsEstimateStillFindsAWiderLink)
{
    vrtp_test::TestLog::Install(VRTP_LOG_WARNING);
    Loop loop(300, 7);
    loop.followPercent = 70;
    loop.SetLink(BenchLink({{300, 20000}, {2000, 60000}}));
    loop.Run(20000);
    const uint32_t narrow = loop.bwe.Estimate();
    loop.Run(30000);
    const uint32_t wide = loop.bwe.Estimate();
    printf("estimate on the narrow link %u, 30 s after it widened %u\n", narrow, wide);
    // Measured: 364 then 1927 (317 then 317 with the rises capped at 1.3
    // times the measured rate whatever the queue).
    EXPECT_GT(wide, 900u);
}

TEST_F(BandwidthEstimatorTest, LossThatKeepsGrowingAfterAReductionReducesAgain)
{
    // A sender that does not follow the estimate: 1800 kbit/s into a
    // 1000 kbit/s link, then 2500 kbit/s while the first reduction is judged.
    // The link drops with almost no queue, so that loss decides (a queue
    // that stands would be a reduction by delay first).
    Loop loop(1800, 23);
    loop.follow = false;
    impairment::Settings capped;
    capped.delayMs = 20;
    capped.bandwidthBps = 1000000;
    capped.queueLimitMs = 20;
    loop.SetLink(capped);
    vrtp_test::TestLog::Install(VRTP_LOG_INFO);
    loop.Run(4000);
    ASSERT_EQ(CountLines("Reduce!"), 1U);
    EXPECT_EQ(CountLines("Cache is not empty reduce"), 0U);
    loop.SetRate(2500);
    loop.Run(4000);
    EXPECT_EQ(CountLines("Cache is not empty reduce netState= 10;"), 1U);
    EXPECT_EQ(CountLines("Reduce!"), 2U);
}

TEST_F(BandwidthEstimatorTest, RandomLossWithoutCongestionKeepsTheEstimate)
{
    for (uint64_t seed : {5u, 17u}) {
        SCOPED_TRACE(seed);
        vrtp_test::TestLog::Install(VRTP_LOG_WARNING);
        Loop loop(1000, seed);
        impairment::Settings lossy;
        lossy.lossRate = 0.05;
        lossy.delayMs = 30;
        lossy.jitterMs = 5;
        loop.SetLink(lossy);
        loop.ResetRange();
        loop.Run(60000);
        printf("seed %llu: 5 %% loss: range %u..%u, last %u\n", static_cast<unsigned long long>(seed), loop.lowest,
               loop.highest, loop.bwe.Estimate());
        EXPECT_GE(loop.lowest, 900U);  // measured: never below the start, 1000
    }
}

// The receiver's own process stopped for 5 s in a call at 10 % random loss
// on a jittery path while the estimate still climbs: the packets of the
// stall wait in its socket (most are dropped when it is full) and are read
// at once. Neither the stall nor the loss is congestion: the estimate does
// not fall after it, as it does not in the same call without the stall.
// The cases are those where it fell once when the stall's restart began the
// loss history from zero and from the socket's overflow (to 1255, 2154 and
// 2527 kbit/s, against 3000 at the end of the call without the stall).
TEST_F(BandwidthEstimatorTest, AStallAtRandomLossTeachesNoLossTrend)
{
    struct Case {
        uint32_t startKbps;
        uint32_t stallAtMs;
        uint64_t seed;
    };
    for (const Case &c : {Case{300, 10000, 5}, Case{300, 20000, 17}, Case{200, 30000, 5}, Case{200, 20000, 29}}) {
        SCOPED_TRACE(testing::Message() << c.startKbps << " kbit/s, stalled at " << c.stallAtMs << " ms, seed "
                                        << c.seed);
        uint32_t falls[2] = {};
        for (int stall = 0; stall < 2; ++stall) {
            vrtp_test::TestLog::Install(VRTP_LOG_WARNING);
            g_nowMs = 10000;
            Loop loop(c.startKbps, c.seed);
            impairment::Settings lossy;
            lossy.lossRate = 0.10;
            lossy.delayMs = 20;
            lossy.jitterMs = 20;
            loop.SetLink(lossy);
            loop.Run(c.stallAtMs);
            if (stall != 0) {
                loop.StallReceiver(5000);
            }
            loop.Run(5000);
            const size_t reported = loop.recorder.reports.size();
            loop.Run(30000);
            for (size_t k = std::max<size_t>(reported, 1); k < loop.recorder.reports.size(); ++k) {
                falls[stall] += loop.recorder.reports[k] < loop.recorder.reports[k - 1] ? 1 : 0;
            }
            printf("%s: %u falls in the 30 s after, last %u\n", stall != 0 ? "stalled" : "control", falls[stall],
                   loop.bwe.Estimate());
        }
        EXPECT_EQ(falls[0], 0U);
        EXPECT_EQ(falls[1], 0U);
    }
}

}  // namespace

namespace {

// A queue that builds at 50 ms a second without loss: the delay rules decide
// a reduction; the judged hold that follows ends once the delay is back at
// its floor.
TEST(ReceiverEstimatorDecisionTest, AGrowingQueueIsADelayReductionThenAHold)
{
    vrtp_test::TestLog::Install(VRTP_LOG_INFO);
    bwe_test::ClockScope clock(20000);
    vrtp::ReceiverEstimator receiver(8);
    Stamper stamper(1);
    std::vector<vrtp::RecvNetState> states;
    std::vector<uint32_t> times;
    for (uint32_t t = 20000; t < 40000; ++t) {
        g_nowMs = t;
        if (t % 10 == 0) {
            // Queueing delay: none for 5 s, growing for 4 s, then drained.
            uint32_t queue = 0;
            if (t >= 25000 && t < 29000) {
                queue = (t - 25000) / 20;
            }
            receiver.IncomingPacket(t + 20 + queue, bwe_test::Header(stamper.Next(t, 1000)));
        }
        if (receiver.ProcessNetState()) {
            vrtp::RecvNetState state{};
            receiver.GetCurrentNetState(state);
            states.push_back(state);
            times.push_back(t);
        }
    }
    size_t first = states.size();
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].netState >= vrtp::kReduceNetState) {
            first = i;
            break;
        }
    }
    ASSERT_LT(first, states.size());
    EXPECT_EQ(states[first].stateType, vrtp::NET_STATE_TYPE_DELAY);
    EXPECT_EQ(states[first].netState, vrtp::NET_STATE_REDUCE_15);  // 800 kbit/s: at least 512
    EXPECT_GE(times[first], 25000U);
    // Decided before the queue drains, once the delay is more than 100 ms
    // above its floor and rising (measured: 28517).
    EXPECT_LT(times[first], 29000U);
    // Held (2) while the reduction is judged, at least its 3000 ms.
    size_t i = first + 1;
    while (i < states.size() && states[i].netState == vrtp::NET_STATE_HOLD) {
        ++i;
    }
    ASSERT_LT(i, states.size());
    EXPECT_GE(times[i - 1] - times[first], 3000U);
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("can rise bitrate timeDelay="));
    for (size_t k = 0; k < states.size(); ++k) {
        EXPECT_EQ(states[k].lostRate, 0) << k;
    }
    vrtp_test::TestLog::Install(VRTP_LOG_NONE);
}

}  // namespace
