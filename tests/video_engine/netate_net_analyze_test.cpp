// The network adaptation's receive-side network analysis: receiver-report
// values against an RFC 3550 reference (appendix A.3 and A.8) computed here
// on seeded impaired streams, empty reports, the delay-trend classes and the
// forced jitter report, precise-mode recovery by retransmission, the bound
// on lost-list entries per jump, and STG-mode loss counting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "impairment.h"
#include "video_engine/netate/netate_net_analyze.h"
#include "video_engine/netate/netate_rtcp_utility.h"

namespace {

using namespace vme_v_netate;

// The clock behind every analyzer here. It moves only when a test sets it and keeps its value
// between tests, so a test that depends on it sets it first.
uint32_t g_now = 0;
uint32_t TestClock()
{
    return g_now;
}

struct Report {
    uint8_t fraction = 0;
    uint32_t cumulative = 0;
    uint32_t extended = 0;
    uint32_t jitter = 0;
};

// Asking for a report also closes the interval, so a second call without new packets describes an
// empty one. Call it once per interval and keep the result. Protection type 20 selects the
// ordinary modes, 12 the STG counts.
Report GetReport(NetAnalyze &analyze, int32_t protectType = 20)
{
    Report r;
    uint8_t copy = 0;
    EXPECT_EQ(analyze.GetRtcpStatistics(&r.fraction, &copy, &r.cumulative, &r.extended, &r.jitter, protectType), 0);
    EXPECT_EQ(copy, r.fraction);
    return r;
}

// RFC 3550 appendix A.3 (loss) and A.8 (jitter), in floating point.
class Rfc3550Reference {
public:
    void Receive(uint16_t seq, uint32_t timestamp, uint32_t arrivalMs)
    {
        // Transit time in 90 kHz ticks. One millisecond of change between packets is a difference
        // of 90 and moves the jitter by a sixteenth of its distance to that.
        const double transit = arrivalMs * 90.0 - timestamp;
        if (received_ == 0) {
            baseSeq_ = seq;
            maxSeq_ = seq;
        } else {
            const double d = std::fabs(transit - transit_);
            jitter_ += (d - jitter_) / 16.0;
            // A step below half the number space counts as forward: 65535 to 2 is a step of 3, and
            // the smaller number then marks a wrap. A late packet leaves the maximum alone but is
            // still counted as received.
            if (static_cast<uint16_t>(seq - maxSeq_) < 32768) {
                if (seq < maxSeq_) {
                    cycles_ += 65536;
                }
                maxSeq_ = seq;
            }
        }
        transit_ = transit;
        ++received_;
    }
    // Fraction (256 scale), lost in the interval, expected in the interval.
    void Interval(int32_t *lostInterval, int32_t *expectedInterval)
    {
        // Both ends count, so base 64500 and extended maximum 65600 give 1101 expected. Storing
        // the totals afterwards makes the next call cover only what follows. The interval loss can
        // be negative when late packets arrive.
        const int64_t expected = ExtendedMax() - baseSeq_ + 1;
        *expectedInterval = static_cast<int32_t>(expected - expectedPrior_);
        *lostInterval = *expectedInterval - static_cast<int32_t>(received_ - receivedPrior_);
        expectedPrior_ = expected;
        receivedPrior_ = received_;
    }
    int64_t CumulativeLost() const { return ExtendedMax() - baseSeq_ + 1 - static_cast<int64_t>(received_); }
    uint32_t ExtendedMax() const { return cycles_ + maxSeq_; }
    double Jitter() const { return jitter_; }

private:
    uint32_t baseSeq_ = 0;
    uint16_t maxSeq_ = 0;
    uint32_t cycles_ = 0;
    uint64_t received_ = 0;
    int64_t expectedPrior_ = 0;
    uint64_t receivedPrior_ = 0;
    double transit_ = 0;
    double jitter_ = 0;
};

TEST(NetAnalyzeTest, ReceiverReportValuesMatchTheRfcReference)
{
    const struct {
        uint64_t seed;
        double loss;
        double burstStart;
        uint32_t jitterMs;
    } streams[] = {{1, 0.05, 0.0, 20}, {7, 0.02, 0.01, 30}, {42, 0.0, 0.03, 5}, {99, 0.0, 0.0, 25}};
    for (const auto &stream : streams) {
        impairment::Settings settings;
        settings.lossRate = stream.loss;
        settings.burstStartRate = stream.burstStart;
        settings.burstMeanLength = 4;
        settings.delayMs = 40;
        settings.jitterMs = stream.jitterMs;
        impairment::Stage stage(settings, stream.seed);
        NetAnalyze analyze;
        analyze.Init(&TestClock);
        Rfc3550Reference reference;
        // Number 65535 is reached at i = 1035, so the wrap falls about a third of the way into the
        // 3000 packets.
        const uint16_t firstSeq = 64500;  // the stream wraps
        analyze.ResetRtcpStatistics(firstSeq);
        uint32_t reports = 0;
        for (uint32_t i = 0; i < 3000; ++i) {
            const auto seq = static_cast<uint16_t>(firstSeq + i);
            // 3000 ticks at 90 kHz are 33.333 ms, the same spacing as the send times, so only the
            // impairment changes the transit time.
            const uint32_t timestamp = 1000000 + i * 3000;
            const uint64_t sentUs = 5000000ull + i * 33333ull;
            // The first packet always arrives: it is the base.
            const impairment::Decision fate = stage.Offer(1000, sentUs);
            if (i == 0 || fate.fate == impairment::Fate::kDeliver) {
                // Packet 0 takes its send time as arrival, without the stage's delay. Packets are
                // fed in send order whatever their release time, to both sides alike.
                const auto arrival = static_cast<uint32_t>((i == 0 ? sentUs : fate.releaseUs) / 1000);
                analyze.AnalysePacket(seq, 1000, timestamp, arrival);
                reference.Receive(seq, timestamp, arrival);
            }
            if (i % 50 == 49) {
                const Report ours = GetReport(analyze);
                int32_t lostInterval = 0;
                int32_t expectedInterval = 0;
                reference.Interval(&lostInterval, &expectedInterval);
                // Only the expected count is lowered; the interval loss was worked out before and
                // stays as it is.
                if (reports++ == 0) {
                    expectedInterval -= 1;  // the first report does not count the base packet
                }
                // The RFC scales by 256, the analyzer by 255. With 25 of 50 lost that is 128
                // against 127; the gap is at most the loss ratio itself, hence the tolerance of 1
                // below.
                const int32_t rfcFraction =
                    expectedInterval == 0 || lostInterval <= 0 ? 0 : (lostInterval << 8) / expectedInterval;
                const int32_t ourScale = expectedInterval == 0 || lostInterval <= 0
                                             ? 0
                                             : lostInterval * 255 / expectedInterval;
                EXPECT_EQ(ours.fraction, ourScale) << stream.seed << " report " << reports;
                EXPECT_LE(std::abs(ours.fraction - rfcFraction), 1) << stream.seed << " report " << reports;
                EXPECT_EQ(ours.cumulative, reference.CumulativeLost()) << stream.seed << " report " << reports;
                EXPECT_EQ(ours.extended, reference.ExtendedMax()) << stream.seed << " report " << reports;
                const double rfcJitter = reference.Jitter();
                // The reference is floating point and the report a whole number, so they may
                // differ by 2 ticks plus a tenth: a jitter of 900 allows 92.
                EXPECT_NEAR(ours.jitter, rfcJitter, 2.0 + 0.1 * rfcJitter) << stream.seed << " report " << reports;
            }
        }
        EXPECT_GT(reference.ExtendedMax(), 65536u) << "the stream wrapped";
        // 90 ticks are 1 ms. This guards the comparison above against passing on a stream that
        // hardly varied.
        if (stream.jitterMs >= 20) {
            EXPECT_GT(reference.Jitter(), 90.0) << "the stream had jitter";
        }
    }
}

TEST(NetAnalyzeTest, EmptyReports)
{
    for (uint32_t dataChannel : {0u, 1u}) {
        NetAnalyze analyze;
        analyze.Init(&TestClock);
        analyze.SetDataChannel(dataChannel);
        analyze.ResetRtcpStatistics(10);
        for (uint16_t seq = 10; seq < 20; ++seq) {
            analyze.AnalysePacket(seq, 100, seq * 3000u, 1000u + seq * 33u);
        }
        EXPECT_EQ(GetReport(analyze).fraction, 0);
        EXPECT_EQ(GetReport(analyze).fraction, 0) << "first empty report";
        // Two empty intervals in a row are reported as total loss, 255, except on a data channel,
        // where the fraction stays 0.
        EXPECT_EQ(GetReport(analyze).fraction, dataChannel != 0 ? 0 : 255) << "second empty report";
        analyze.AnalysePacket(20, 100, 60000, 2000);
        EXPECT_EQ(GetReport(analyze).fraction, 0) << "packets again";
    }
}

// Frames 100 ms apart whose one-way delay grows by step ms per frame.
int32_t ClassAfterRamp(uint32_t step, uint32_t frames)
{
    NetAnalyze analyze;
    analyze.Init(&TestClock);
    analyze.ResetRtcpStatistics(0);
    for (uint32_t i = 0; i < frames; ++i) {
        // Timestamps advance 100 ms per frame and arrivals 100 + step, so the delay builds up.
        // With a step of 20, frame 59 is 1180 ms later than a steady stream would have it.
        analyze.AnalysePacket(static_cast<uint16_t>(i), 100, i * 9000u, 10000u + i * (100u + step));
    }
    return analyze.CongestionValue();
}

TEST(NetAnalyzeTest, DelayTrendClasses)
{
    const struct {
        uint32_t step;
        int32_t value;
    } table[] = {{20, -30}, {50, -50}, {100, -70}};
    // The faster the delay grows, the lower the class. Sixty frames are fed so that the class is
    // read well into the ramp.
    for (const auto &row : table) {
        EXPECT_EQ(ClassAfterRamp(row.step, 60), row.value) << row.step;
    }
    // Steady delay: 30 after each packet but every third frame within 1079
    // ms forces a -10 report.
    NetAnalyze analyze;
    analyze.Init(&TestClock);
    analyze.ResetRtcpStatistics(0);
    uint32_t pending = 0;
    uint16_t value = 0;
    std::vector<uint16_t> values;
    for (uint16_t i = 0; i < 8; ++i) {
        analyze.AnalysePacket(i, 100, i * 9000u, 10000u + i * 100u);
        analyze.JitterReport(&pending, &value);
        // The value is kept only when a report is pending. 65526 is -10 in 16 unsigned bits.
        values.push_back(pending != 0 ? value : 0);
        // Clearing the flag after each packet keeps a forced report from showing up again at the
        // next one.
        analyze.ClearReportFlag(0);
    }
    EXPECT_EQ(values, (std::vector<uint16_t>{0, 0, 0, 0, 65526, 0, 0, 65526}));
    // A gap longer than 1079 ms restarts the count.
    analyze.AnalysePacket(8, 100, (1780u) * 90u, 10000u + 1780u);
    // Frame 8 came at 1780 ms and frame 7 at 700, a gap of 1080, just over the limit. Its
    // timestamp moved by the same amount, so the delay itself is still steady.
    analyze.AnalysePacket(9, 100, (1880u) * 90u, 10000u + 1880u);
    analyze.JitterReport(&pending, &value);
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(value, 30);
}

TEST(NetAnalyzeTest, RepeatedTimestampChangesNeitherJitterNorDelay)
{
    NetAnalyze plain;
    NetAnalyze repeated;
    for (NetAnalyze *a : {&plain, &repeated}) {
        a->Init(&TestClock);
        a->ResetRtcpStatistics(0);
    }
    // The second stream has its own sequence counter, so the extra packets leave no gaps and the
    // two analyzers differ only in the repeated timestamps.
    uint16_t seqRepeated = 0;
    for (uint16_t i = 0; i < 40; ++i) {
        const uint32_t arrival = 5000u + i * 33u + (i % 3) * 7u;
        plain.AnalysePacket(i, 100, i * 3000u, arrival);
        repeated.AnalysePacket(seqRepeated++, 100, i * 3000u, arrival);
        if (i % 5 == 2) {  // a second packet of the frame, much later
            // If this packet were used for jitter, its 400 ms would be a difference of 36000 ticks
            // and add up to 2250 at once.
            repeated.AnalysePacket(seqRepeated++, 100, i * 3000u, arrival + 400);
        }
    }
    EXPECT_EQ(plain.CongestionValue(), repeated.CongestionValue());
    EXPECT_EQ(GetReport(plain).jitter, GetReport(repeated).jitter);
}

TEST(NetAnalyzeTest, PreciseModeRetransmissionIsRecovered)
{
    NetAnalyze analyze;
    analyze.Init(&TestClock);
    g_now = 20000;
    for (uint16_t seq = 0; seq < 200; ++seq) {
        g_now += 10;
        if (seq == 130 || seq == 150 || seq == 170) {
            continue;  // lost
        }
        // Each packet arrives 30 ms after it was sent, so number n has send time 20000 + 10 * (n +
        // 1) - 30. The two special packets below stand out against this pattern.
        analyze.AnalyseNetATEPacket(g_now, seq, g_now - 30);
        if (seq == 140) {
            // The original 130 would carry send time 21280; this one says 21405, later than its
            // neighbours, and so counts as a retransmission. It stays in the lost list as
            // recovered.
            analyze.AnalyseNetATEPacket(g_now, 130, g_now - 5);  // retransmission: later send time
        }
        if (seq == 175) {
            // Send time 21679 lies between those of 169 (21670) and 171 (21690), so this is the
            // original arriving late, and its entry leaves the list.
            analyze.AnalyseNetATEPacket(g_now, 170, 20000 + 171 * 10 - 31);  // the late original
        }
    }
    EXPECT_EQ(analyze.LostListSize(), 2u) << "130 (recovered) and 150; 170 came after all";
    EXPECT_EQ(analyze.LongestLostRun(), 1u);
    const Report r = GetReport(analyze);
    EXPECT_EQ(r.cumulative, 1u) << "only 150 is counted";
    EXPECT_GT(r.fraction, 0);
    // The analyzer keeps this jitter in milliseconds, while the report carries 90 kHz ticks.
    EXPECT_EQ(r.jitter, analyze.JitterUsed() * 90);
    // Nothing received any more: empty reports.
    g_now += 5000;
    EXPECT_EQ(GetReport(analyze).fraction, 0);
    EXPECT_EQ(GetReport(analyze).fraction, 255);
}

TEST(NetAnalyzeTest, JumpEntersAtMostAThousandNumbers)
{
    NetAnalyze analyze;
    analyze.Init(&TestClock);
    g_now = 1000;
    analyze.AnalyseNetATEPacket(g_now, 100, 1000);
    // The jump skips 29999 numbers, but only the first thousand or so allowed by the limit may
    // enter the list, which keeps one odd packet from filling it.
    analyze.AnalyseNetATEPacket(g_now + 1, 30100, 1001);
    EXPECT_EQ(analyze.LostListSize(), kNetAnalyzeMaxGapEntries);
    EXPECT_EQ(analyze.LongestLostRun(), kNetAnalyzeMaxGapEntries);
    analyze.ResetLongestLostRun();
    EXPECT_EQ(analyze.LongestLostRun(), 0u);
    // Each jump enters its own thousand.
    for (uint32_t i = 1; i <= 10; ++i) {
        // A step of 1001 leaves exactly 1000 numbers missing. The received packet between two
        // jumps splits the runs, so the list grows to eleven times the limit while the longest run
        // stays at one. All of this happens within a few milliseconds.
        analyze.AnalyseNetATEPacket(g_now + 1 + i, static_cast<uint16_t>(30100 + i * 1001), 1001 + i);
    }
    EXPECT_EQ(analyze.LostListSize(), 11u * kNetAnalyzeMaxGapEntries);
    EXPECT_EQ(analyze.LongestLostRun(), kNetAnalyzeMaxGapEntries);
}

TEST(NetAnalyzeTest, StgModeCountsLossesAfterAHundredMs)
{
    NetAnalyze analyze;
    analyze.Init(&TestClock);
    analyze.SetStgMode(1);
    g_now = 1000;
    NetATERtpHeader header{};
    auto packet = [&](uint16_t seq) {
        header.sequenceNumber = seq;
        analyze.AnalyseStgPacket(header, 500, 12);
    };
    for (uint16_t seq = 0; seq < 100; ++seq) {
        g_now += 10;
        if (seq % 10 == 5) {
            continue;  // ten lost
        }
        packet(seq);
        if (seq == 16) {
            packet(15);  // 15 comes late: not lost
        }
    }
    // The gap at 95 shows when 96 arrives at 1970, only 30 ms before the loop ends at 2000. The
    // pause takes it past the 100 ms wait, so packet 100 finds all nine losses due.
    g_now += 200;
    packet(100);
    EXPECT_EQ(analyze.StgOutOfOrderCount(), 1u);
    EXPECT_EQ(analyze.StgLostCount(), 9u);
    const Report r = GetReport(analyze, 12);
    // In numbers, 2295 / 101 gives 22. The received count is the 90 packets of the loop, the late
    // 15 and packet 100.
    EXPECT_EQ(r.fraction, 9u * 255u / (9u + 92u)) << "91 packets and the one after the pause";
    EXPECT_EQ(r.cumulative, 9u);
    // Entries older than a second are dropped; the protection type decides
    // the mode.
    g_now += 1200;
    packet(101);
    EXPECT_EQ(analyze.LostListSize(), 0u);
    // From 101 to 200 would enter 98 numbers if either call were processed, so the empty list
    // shows that both are ignored.
    header.sequenceNumber = 200;
    analyze.AnalyseStgPacket(header, 500, 20);  // NACK protection: not STG
    analyze.AnalyseStgPacket(header, 0, 12);    // no payload
    EXPECT_EQ(analyze.LostListSize(), 0u);
}

}  // namespace

namespace {

// Values a network can send, at random: no undefined behaviour (the tests
// run under UBSan) and a lost list that stays bounded.
TEST(NetAnalyzeTest, RandomPacketsStayBounded)
{
    // The fixed seed makes a failing sequence repeatable.
    impairment::Random random(2026);
    NetAnalyze analyze;
    analyze.Init(&TestClock);
    analyze.SetStgMode(1);
    g_now = 0x7FFFFF00u;  // the clock passes the top bit
    NetATERtpHeader header{};
    for (uint32_t i = 0; i < 600; ++i) {
        const uint64_t r = random.Next();
        // One 64-bit draw supplies everything: the low 16 bits the sequence number, the next 32
        // the timestamp, the top 16 the clock step of 0 to 49 ms.
        const auto seq = static_cast<uint16_t>(r);
        const auto timestamp = static_cast<uint32_t>(r >> 16);
        g_now += static_cast<uint32_t>(r >> 48) % 50;
        // Bit 32 decides whether the arrival follows the clock or is an arbitrary value, so time
        // also jumps backwards and far ahead.
        const uint32_t arrival = (r & 0x100000000ull) != 0 ? g_now : static_cast<uint32_t>(r >> 20);
        analyze.AnalysePacket(seq, 1000, timestamp, arrival);
        // The three entry points feed one analyzer with different numbers from the same draw, so
        // their effects on shared state mix.
        analyze.AnalyseNetATEPacket(arrival, static_cast<uint16_t>(seq ^ 0x5A5A), timestamp);
        header.sequenceNumber = static_cast<uint16_t>(seq + 7);
        // The size is 1 to 1499, never 0, so the empty-payload exit is not taken here. The
        // protection type runs from 0 to 39 and so switches modes between packets.
        analyze.AnalyseStgPacket(header, 1 + static_cast<uint32_t>(r % 1499), static_cast<int32_t>(r % 40));
        if (i % 37 == 0) {
            GetReport(analyze, static_cast<int32_t>(r % 40));
        }
    }
    // There are only 65536 different 16-bit sequence numbers, which sets the bound for the list.
    EXPECT_LE(analyze.LostListSize(), 65536u);
    EXPECT_LE(analyze.JitterUsed(), 5000u);
}

}  // namespace
