// The bottleneck link on a test clock: constant-rate and trace service, the
// byte-limited drop-tail queue, the base delay, trace replay, schedules,
// link descriptions and the per-second figures; and the link inside an
// impairment stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bottleneck_link.h"
#include "impairment.h"

namespace {

using impairment::BottleneckLink;
using impairment::LinkSettings;
using impairment::LinkTrace;

constexpr uint64_t kMs = 1000;

std::shared_ptr<const LinkTrace> Trace(const std::string &text)
{
    auto trace = std::make_shared<LinkTrace>();
    std::string error;
    EXPECT_TRUE(impairment::ParseLinkTrace(text, trace.get(), &error)) << error;
    return trace;
}

struct Offer {
    uint64_t atMs;
    size_t bytes;
    std::optional<uint64_t> leavesMs;  // none: dropped
};

struct ServiceCase {
    const char *name;
    LinkSettings settings;
    std::vector<Offer> offers;
};

LinkSettings Constant(uint64_t bps, uint64_t buffer, uint32_t delayMs)
{
    LinkSettings s;
    s.rateBps = bps;
    s.bufferBytes = buffer;
    s.baseDelayMs = delayMs;
    return s;
}

LinkSettings FromTrace(const std::string &text, uint64_t buffer, uint32_t delayMs)
{
    LinkSettings s;
    s.trace = Trace(text);
    s.bufferBytes = buffer;
    s.baseDelayMs = delayMs;
    return s;
}

TEST(BottleneckLink, ServesAndDropsAsTheLinkWould)
{
    const std::vector<ServiceCase> cases = {
        // 1000 bytes take 10 ms at 800 kbit/s; the base delay comes after.
        {"constant rate queues back to back",
         Constant(800000, 150000, 20),
         {{0, 1000, 30}, {0, 1000, 40}, {0, 1000, 50}, {100, 1000, 130}}},
        // Room for 2500 bytes: the third packet at once finds 2000 queued;
        // once the first has left there is room again, up to the limit.
        {"drop-tail by bytes",
         Constant(800000, 2500, 0),
         {{0, 1000, 10}, {0, 1000, 20}, {0, 1000, std::nullopt}, {10, 1000, 30}, {10, 500, 35}, {10, 1, std::nullopt},
          {20, 500, 40}}},
        // Opportunities at 1, 1, 5 and 10 ms, repeating every 10 ms.
        {"trace opportunities and replay",
         FromTrace("1\n1\n5\n10\n", 150000, 0),
         {{0, 1500, 1}, {0, 1500, 1}, {0, 1500, 5}, {0, 1500, 10}, {0, 1500, 11}, {0, 1500, 11}, {0, 1500, 15}}},
        // Two small packets share one opportunity; a larger one spans two.
        {"opportunities carry bytes, not packets",
         FromTrace("1\n2\n3\n4\n", 150000, 5),
         {{0, 750, 6}, {0, 750, 6}, {0, 2000, 8}, {0, 500, 8}, {0, 600, 9}}},
        // An empty queue wastes the opportunities it misses: what is left of
        // the one at 1 ms is gone for a packet at 2 ms, and one at 25 ms
        // waits for the next period's third (at 40 ms).
        {"missed opportunities are gone",
         FromTrace("1\n3\n20\n", 150000, 0),
         {{0, 100, 1}, {2, 1500, 3}, {4, 1500, 20}, {25, 1500, 40}}},
        // The trace plays from the link's first packet, whenever it comes.
        {"the trace starts with the first packet",
         FromTrace("1\n3\n20\n", 150000, 0),
         {{5000, 1500, 5001}, {5000, 1500, 5003}, {5000, 1500, 5020}, {5000, 1500, 5021}}},
        // A trace with a long gap holds the queue for its whole length.
        {"a dip holds the queue",
         FromTrace("1\n1000\n", 3000, 0),
         {{0, 1500, 1}, {2, 1500, 1000}, {3, 1500, 1001}, {4, 1500, std::nullopt}}},
    };
    for (const ServiceCase &c : cases) {
        BottleneckLink link(c.settings);
        for (size_t i = 0; i < c.offers.size(); ++i) {
            const Offer &o = c.offers[i];
            const std::optional<uint64_t> leaves = link.Offer(o.bytes, o.atMs * kMs);
            if (o.leavesMs) {
                ASSERT_TRUE(leaves.has_value()) << c.name << ", packet " << i;
                EXPECT_EQ(*leaves, *o.leavesMs * kMs) << c.name << ", packet " << i;
            } else {
                EXPECT_FALSE(leaves.has_value()) << c.name << ", packet " << i;
            }
        }
    }
}

TEST(BottleneckLink, SecondsShowCapacityOfferedDroppedAndQueueDelay)
{
    // 100 opportunities a second (1.2 Mbit/s), at 10, 20, ... 1000 ms: the
    // one at 1000 ms belongs to the second second, so the first has 99.
    std::string text;
    for (int ms = 10; ms <= 1000; ms += 10) {
        text += std::to_string(ms) + "\n";
    }
    BottleneckLink link(FromTrace(text, 15000, 20));
    // First second: 200 packets of 1500 bytes offered at 5 ms apart, twice
    // what the link carries; the queue fills to 10 packets and drops.
    for (uint64_t i = 0; i < 200; ++i) {
        (void)link.Offer(1500, i * 5 * kMs);
    }
    // Second second: one packet every 20 ms from 1100 ms on, half the
    // capacity.
    for (uint64_t i = 0; i < 45; ++i) {
        (void)link.Offer(1500, 1000 * kMs + 100 * kMs + i * 20 * kMs);
    }
    const std::vector<impairment::LinkSecond> seconds = link.Seconds(2500 * kMs);
    ASSERT_EQ(seconds.size(), 3u);
    EXPECT_EQ(seconds[0].capacityBytes, 148500u);
    EXPECT_EQ(seconds[0].offeredBytes, 300000u);
    EXPECT_GT(seconds[0].droppedBytes, 100000u);
    EXPECT_EQ(seconds[0].offeredBytes, seconds[0].deliveredBytes + seconds[0].droppedBytes);
    // A full queue of 10 packets at 10 ms each: about 100 ms.
    EXPECT_GE(seconds[0].queueP95Ms, 85u);
    EXPECT_LE(seconds[0].queueMaxMs, 101u);
    EXPECT_EQ(seconds[1].droppedBytes, 0u);
    EXPECT_EQ(seconds[1].capacityBytes, 150000u);
    // The queue left from the first second drains early in the second; by
    // its middle each packet waits only for its own opportunity.
    EXPECT_LE(seconds[1].queueP50Ms, 10u);
    EXPECT_EQ(seconds[2].offeredBytes, 0u);
    // The open half second so far.
    EXPECT_EQ(seconds[2].capacityBytes, 75000u);
}

// The audio packets' own queue delay: a voice packet every 20 ms beside a
// 6,000-byte picture every 100 ms on a 600 kbit/s link (a picture takes
// 80 ms to cross it). An audio packet waits for what is left of the
// picture ahead of it: about 70, 50, 30, 10 and 0 ms at 10, 30, 50, 70
// and 90 ms after the picture.
TEST(BottleneckLink, SecondsShowTheAudioPacketsOwnQueueDelay)
{
    impairment::LinkSettings settings;
    settings.rateBps = 600000;
    BottleneckLink link(settings);
    for (uint64_t ms = 0; ms < 1000; ms += 10) {
        if (ms % 100 == 0) {
            for (int p = 0; p < 4; ++p) {
                (void)link.Offer(1500, ms * kMs);
            }
        }
        if (ms % 20 == 10) {
            (void)link.Offer(100, ms * kMs, true);
        }
    }
    // A second with no audio reports none.
    for (uint64_t ms = 1000; ms < 2000; ms += 100) {
        (void)link.Offer(1500, ms * kMs);
    }
    const std::vector<impairment::LinkSecond> seconds = link.Seconds(2000 * kMs);
    ASSERT_GE(seconds.size(), 2u);
    EXPECT_EQ(seconds[0].audioPackets, 50u);
    EXPECT_EQ(seconds[0].packets, 90u);
    EXPECT_GE(seconds[0].audioQueueP50Ms, 25u);
    EXPECT_LE(seconds[0].audioQueueP50Ms, 35u);
    EXPECT_GE(seconds[0].audioQueueP95Ms, 65u);
    EXPECT_LE(seconds[0].audioQueueP95Ms, 75u);
    // A picture's last packet waits for all four.
    EXPECT_GE(seconds[0].queueMaxMs, 79u);
    EXPECT_EQ(seconds[1].audioPackets, 0u);
    EXPECT_EQ(seconds[1].audioQueueP50Ms, 0u);
}

TEST(BottleneckLink, SchedulesBecomeTracesOfTheirRate)
{
    const LinkTrace trace = impairment::TraceFromRates({{1200, 1000}, {60, 2000}, {0, 1000}});
    // 1200 kbit/s for a second: 100 opportunities; 60 kbit/s for two: 10;
    // a silent last second is marked by one opportunity at its end.
    size_t first = 0;
    size_t dip = 0;
    for (uint32_t ms : trace.opportunityMs) {
        (ms <= 1000 ? first : dip) += 1;
    }
    EXPECT_EQ(first, 100u);
    EXPECT_EQ(dip, 11u);
    EXPECT_EQ(trace.PeriodMs(), 4000u);
    // It reads back as written.
    LinkTrace again;
    std::string error;
    ASSERT_TRUE(impairment::ParseLinkTrace(impairment::FormatLinkTrace(trace), &again, &error)) << error;
    EXPECT_EQ(again.opportunityMs, trace.opportunityMs);
}

TEST(BottleneckLink, LinkDescriptions)
{
    const std::string path = testing::TempDir() + "/bottleneck_link_test.trace";
    {
        std::ofstream out(path);
        out << "# a comment\n5\n5\n10\n";
    }
    struct Case {
        std::string text;
        bool ok;
        uint64_t rateBps;
        size_t opportunities;
        uint64_t buffer;
        uint32_t delayMs;
    };
    const std::vector<Case> cases = {
        {"const:600", true, 600000, 0, 150000, 20},
        {"const:0.5,buffer=3000,delay=0", true, 500, 0, 3000, 0},
        {"rates:1200@1,120@0.5", true, 0, 105, 150000, 20},
        {"rates:1200@1,delay=40", true, 0, 100, 150000, 40},
        {path + ",buffer=20000", true, 0, 3, 20000, 20},
        {"", false, 0, 0, 0, 0},
        {"const:", false, 0, 0, 0, 0},
        {"const:0", false, 0, 0, 0, 0},
        {"const:-5", false, 0, 0, 0, 0},
        {"const:abc", false, 0, 0, 0, 0},
        {"const:600,buffer=100", false, 0, 0, 0, 0},
        {"const:600,delay=x", false, 0, 0, 0, 0},
        {"const:600,colour=red", false, 0, 0, 0, 0},
        {"rates:", false, 0, 0, 0, 0},
        {"rates:0@5", false, 0, 0, 0, 0},
        {"rates:600", false, 0, 0, 0, 0},
        {"rates:600@0", false, 0, 0, 0, 0},
        {"/no/such/trace", false, 0, 0, 0, 0},
        {"sawtooth:1000-100@10", false, 0, 0, 0, 0},
        {"sawtooth:100-1000@0.5", false, 0, 0, 0, 0},
        {"walk:50-2000", false, 0, 0, 0, 0},
        {"walk:abc-2000@1", false, 0, 0, 0, 0},
        {"sawtooth:100-1000@10,120@5", false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        LinkSettings settings;
        std::string error;
        const bool ok = impairment::ParseLinkDescription(c.text, &settings, &error);
        EXPECT_EQ(ok, c.ok) << c.text << ": " << error;
        if (!ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_TRUE(settings.Active()) << c.text;
        EXPECT_EQ(settings.rateBps, c.rateBps) << c.text;
        EXPECT_EQ(settings.trace ? settings.trace->opportunityMs.size() : 0u, c.opportunities) << c.text;
        EXPECT_EQ(settings.bufferBytes, c.buffer) << c.text;
        EXPECT_EQ(settings.baseDelayMs, c.delayMs) << c.text;
    }
    std::remove(path.c_str());
}

TEST(BottleneckLink, SawtoothAndRandomWalkSchedules)
{
    // A 2 s sawtooth from 100 to 1000 kbit/s in 500 ms steps: 100, 400,
    // 700, 1000, then again.
    const std::vector<impairment::RateSegment> saw = impairment::SawtoothRates(100, 1000, 2000, 500, 5000);
    ASSERT_EQ(saw.size(), 10u);
    const double expected[] = {100, 400, 700, 1000, 100, 400, 700, 1000, 100, 400};
    for (size_t i = 0; i < saw.size(); ++i) {
        EXPECT_DOUBLE_EQ(saw[i].kbps, expected[i]) << i;
        EXPECT_EQ(saw[i].durationMs, 500u) << i;
    }
    // The walk stays in its range, moves, and one seed gives one walk.
    const auto walk = impairment::RandomWalkRates(7, 50, 2000, 500, 600000);
    ASSERT_EQ(walk.size(), 1200u);
    double low = 1e9;
    double high = 0;
    for (const impairment::RateSegment &segment : walk) {
        low = std::min(low, segment.kbps);
        high = std::max(high, segment.kbps);
        ASSERT_GE(segment.kbps, 50.0);
        ASSERT_LE(segment.kbps, 2000.0);
    }
    EXPECT_LT(low, 500.0);
    EXPECT_GT(high, 1500.0);
    const auto again = impairment::RandomWalkRates(7, 50, 2000, 500, 600000);
    const auto other = impairment::RandomWalkRates(8, 50, 2000, 500, 600000);
    EXPECT_EQ(again[600].kbps, walk[600].kbps);
    EXPECT_NE(other[600].kbps, walk[600].kbps);
    // Both as link descriptions.
    for (const char *text : {"sawtooth:100-1000@10", "walk:50-2000@7,buffer=30000"}) {
        LinkSettings settings;
        std::string error;
        ASSERT_TRUE(impairment::ParseLinkDescription(text, &settings, &error)) << text << ": " << error;
        ASSERT_TRUE(settings.trace) << text;
        EXPECT_GT(settings.trace->opportunityMs.size(), 100u) << text;
    }
}

TEST(BottleneckLink, BadTracesAreRefusedWithTheirLine)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"5\nx\n", "line 2"},
        {"5\n3\n", "line 2"},
        {"0\n0\n", "no opportunity"},
        {"", "no opportunity"},
        {"-1\n", "line 1"},
    };
    for (const auto &[text, reason] : cases) {
        LinkTrace trace;
        std::string error;
        EXPECT_FALSE(impairment::ParseLinkTrace(text, &trace, &error)) << text;
        EXPECT_NE(error.find(reason), std::string::npos) << text << ": " << error;
    }
}

TEST(BottleneckLink, StageCarriesTheLinkUnderItsLoss)
{
    impairment::Settings settings;
    settings.link = Constant(800000, 2500, 20);
    settings.lossRate = 0.5;
    ASSERT_TRUE(settings.Active());
    impairment::Stage stage(settings, 7);
    uint64_t delivered = 0;
    uint64_t lastRelease = 0;
    for (uint64_t i = 0; i < 400; ++i) {
        const impairment::Decision d = stage.Offer(1000, i * 20 * kMs);
        if (d.fate == impairment::Fate::kDeliver) {
            ++delivered;
            // One packet per 20 ms never queues: 10 ms of service and the
            // base delay.
            EXPECT_EQ(d.releaseUs, i * 20 * kMs + 30 * kMs);
            lastRelease = d.releaseUs;
        }
    }
    EXPECT_GT(delivered, 150u);
    EXPECT_LT(delivered, 250u);
    EXPECT_GT(lastRelease, 0u);
    EXPECT_EQ(stage.Count().lost + delivered, 400u);
    // The link saw only what the loss let through.
    const std::vector<impairment::LinkSecond> seconds = stage.LinkSeconds(8000 * kMs);
    uint64_t offered = 0;
    for (const impairment::LinkSecond &s : seconds) {
        offered += s.offeredBytes;
    }
    EXPECT_EQ(offered, delivered * 1000u);
    // Back to back at once, the queue's byte limit drops.
    impairment::Settings tight;
    tight.link = Constant(800000, 2500, 0);
    impairment::Stage burst(tight, 1);
    int dropped = 0;
    for (int i = 0; i < 5; ++i) {
        dropped += burst.Offer(1000, 0).fate == impairment::Fate::kQueueFull ? 1 : 0;
    }
    EXPECT_EQ(dropped, 3);
    EXPECT_EQ(burst.Count().queueDropped, 3u);
}

}  // namespace
