#include "impairment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using impairment::Decision;
using impairment::Fate;
using impairment::Settings;
using impairment::Stage;

constexpr uint64_t kStartUs = 1000000;

// Fates and release times of n packets of `bytes`, one every gapUs.
std::vector<Decision> Offered(const Settings &settings, uint64_t seed, int n, uint64_t gapUs = 1000, size_t bytes = 200)
{
    Stage stage(settings, seed);
    std::vector<Decision> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(stage.Offer(bytes, kStartUs + static_cast<uint64_t>(i) * gapUs));
    }
    return out;
}

bool SamePattern(const std::vector<Decision> &a, const std::vector<Decision> &b)
{
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].fate != b[i].fate || a[i].releaseUs != b[i].releaseUs) {
            return false;
        }
    }
    return a.size() == b.size();
}

Settings Everything()
{
    Settings s;
    s.lossRate = 0.05;
    s.burstStartRate = 0.01;
    s.burstMeanLength = 4;
    s.delayMs = 30;
    s.jitterMs = 20;
    s.reorderRate = 0.02;
    s.bandwidthBps = 2000000;
    return s;
}

TEST(ImpairmentStage, OneSeedGivesOnePattern)
{
    EXPECT_TRUE(SamePattern(Offered(Everything(), 42, 5000), Offered(Everything(), 42, 5000)));
    EXPECT_FALSE(SamePattern(Offered(Everything(), 42, 5000), Offered(Everything(), 43, 5000)));
}

double LostShare(const std::vector<Decision> &decisions)
{
    size_t lost = 0;
    for (const Decision &d : decisions) {
        lost += d.fate != Fate::kDeliver ? 1 : 0;
    }
    return static_cast<double>(lost) / static_cast<double>(decisions.size());
}

TEST(ImpairmentStage, LossRateWithinTolerance)
{
    // 20000 packets: the standard deviation of the measured share is about
    // 0.002 at 10 %; 0.01 is five of them, across several seeds.
    Settings s;
    s.lossRate = 0.10;
    for (uint64_t seed : {1u, 2u, 3u, 99u}) {
        EXPECT_NEAR(LostShare(Offered(s, seed, 20000)), 0.10, 0.01) << "seed " << seed;
    }
}

TEST(ImpairmentStage, BurstsHaveTheirMeanLength)
{
    Settings s;
    s.burstStartRate = 0.02;
    s.burstMeanLength = 5;
    const std::vector<Decision> d = Offered(s, 7, 50000);
    size_t bursts = 0, lost = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        if (d[i].fate == Fate::kBurstLost) {
            ++lost;
            bursts += (i == 0 || d[i - 1].fate != Fate::kBurstLost) ? 1 : 0;
        }
    }
    ASSERT_GT(bursts, 100u);
    // Mean of some 900 geometric lengths with mean 5: standard error about
    // 0.15; back-to-back bursts merge, which lengthens the measured mean a
    // little. 0.8 covers both.
    EXPECT_NEAR(static_cast<double>(lost) / static_cast<double>(bursts), 5.0, 0.8);
}

TEST(ImpairmentStage, DelayAndJitterBoundTheReleaseTime)
{
    Settings s;
    s.delayMs = 40;
    s.jitterMs = 10;
    uint64_t minExtra = UINT64_MAX, maxExtra = 0;
    const std::vector<Decision> d = Offered(s, 5, 2000);
    for (size_t i = 0; i < d.size(); ++i) {
        ASSERT_EQ(d[i].fate, Fate::kDeliver);
        const uint64_t extra = d[i].releaseUs - (kStartUs + i * 1000);
        minExtra = std::min(minExtra, extra);
        maxExtra = std::max(maxExtra, extra);
    }
    EXPECT_GE(minExtra, 40000u);
    EXPECT_LT(maxExtra, 50000u);
    EXPECT_GT(maxExtra - minExtra, 8000u) << "jitter must spread the release times";
}

TEST(ImpairmentStage, ReorderHoldsPacketsBack)
{
    Settings s;
    s.reorderRate = 0.1;
    s.reorderGapMs = 5;
    const std::vector<Decision> d = Offered(s, 11, 10000);
    size_t overtaken = 0;
    for (size_t i = 1; i < d.size(); ++i) {
        overtaken += d[i].releaseUs < d[i - 1].releaseUs ? 1 : 0;
    }
    // About one packet in ten is held 5 ms and overtaken by its successor
    // (a held one followed by another held one is not).
    EXPECT_NEAR(static_cast<double>(overtaken) / 10000.0, 0.09, 0.015);
}

TEST(ImpairmentStage, BandwidthCapLimitsTheDeliveredRate)
{
    // 1000-byte packets offered at 4 Mbit/s into a 2 Mbit/s link for 10 s:
    // the link drains 2 Mbit/s and the queue limit drops the rest.
    Settings s;
    s.bandwidthBps = 2000000;
    s.queueLimitMs = 100;
    const std::vector<Decision> d = Offered(s, 3, 5000, 2000, 1000);
    uint64_t deliveredBytes = 0, lastRelease = 0;
    for (const Decision &decision : d) {
        if (decision.fate == Fate::kDeliver) {
            deliveredBytes += 1000;
            EXPECT_GE(decision.releaseUs, lastRelease) << "a capped link keeps order";
            lastRelease = decision.releaseUs;
        } else {
            EXPECT_EQ(decision.fate, Fate::kQueueFull);
        }
    }
    const double seconds = static_cast<double>(lastRelease - kStartUs) / 1e6;
    const double rate = static_cast<double>(deliveredBytes) * 8.0 / seconds;
    // Exact arithmetic gives 2 Mbit/s; 1 % covers the first packet and the
    // integer microseconds.
    EXPECT_NEAR(rate, 2000000.0, 20000.0);
    EXPECT_NEAR(LostShare(d), 0.5, 0.02);
}

// A capped link holds a buffer of bytes: offered twice its rate, its delay
// grows to the buffer's drain time (longer on a slower link) before the
// first packet is dropped, and never beyond it.
struct LinkCase {
    uint64_t bandwidthBps;
    uint32_t drainMs;  // kLinkBufferBytes at that rate
};

class CappedLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(CappedLink, DelayGrowsToTheBufferBeforeLoss)
{
    const LinkCase &c = GetParam();
    const Settings s = impairment::CappedLink(c.bandwidthBps);
    EXPECT_EQ(s.bandwidthBps, c.bandwidthBps);
    EXPECT_EQ(s.queueLimitMs, c.drainMs);
    EXPECT_TRUE(s.Active());
    // 1000-byte packets at twice the link's rate, for four drain times.
    constexpr size_t kBytes = 1000;
    const uint64_t gapUs = kBytes * 8u * 1000000u / (2 * c.bandwidthBps);
    const uint64_t packetUs = 2 * gapUs;  // one packet's time on the link
    const int n = static_cast<int>(4u * c.drainMs * 1000u / gapUs);
    const std::vector<Decision> d = Offered(s, 5, n, gapUs, kBytes);
    uint64_t lastDelayUs = 0;
    uint64_t delayAtFirstDropUs = 0;
    bool dropped = false;
    for (int i = 0; i < n; ++i) {
        const uint64_t offeredUs = kStartUs + static_cast<uint64_t>(i) * gapUs;
        if (d[i].fate != Fate::kDeliver) {
            EXPECT_EQ(d[i].fate, Fate::kQueueFull);
            if (!dropped) {
                dropped = true;
                delayAtFirstDropUs = lastDelayUs;
            }
            continue;
        }
        const uint64_t delayUs = d[i].releaseUs - offeredUs;
        if (!dropped) {
            EXPECT_GE(delayUs, lastDelayUs) << "the queue only grows before the first drop";
        }
        EXPECT_LE(delayUs, c.drainMs * 1000u + packetUs);
        lastDelayUs = delayUs;
    }
    ASSERT_TRUE(dropped) << "twice the rate overflows the buffer";
    EXPECT_GE(delayAtFirstDropUs, c.drainMs * 1000u - packetUs);
}

INSTANTIATE_TEST_SUITE_P(Rates, CappedLink,
                         ::testing::Values(LinkCase{200000, 800}, LinkCase{300000, 534}, LinkCase{2000000, 80},
                                           LinkCase{10000000, 16}),
                         [](const auto &info) { return std::to_string(info.param.bandwidthBps / 1000) + "kbps"; });

TEST(ImpairmentStage, SettingsOutOfRangeAreRefused)
{
    Settings s;
    EXPECT_TRUE(impairment::Valid(s));
    s.lossRate = 1.5;
    EXPECT_FALSE(impairment::Valid(s));
    s = Settings{};
    s.burstStartRate = 0.1;
    s.burstMeanLength = 0.5;
    EXPECT_FALSE(impairment::Valid(s));
    s = Settings{};
    EXPECT_FALSE(s.Active());
    s.delayMs = 1;
    EXPECT_TRUE(s.Active());
}

TEST(DelayQueue, ReleasesInTimeOrderAndKeepsTiesInArrivalOrder)
{
    impairment::DelayQueue<int> queue;
    queue.Push(30, 1);
    queue.Push(10, 2);
    queue.Push(30, 3);
    queue.Push(20, 4);
    EXPECT_EQ(queue.NextReleaseUs(), 10u);
    EXPECT_EQ(queue.PopDue(5), std::vector<int>{});
    EXPECT_EQ(queue.PopDue(20), (std::vector<int>{2, 4}));
    EXPECT_EQ(queue.PopDue(100), (std::vector<int>{1, 3}));
    EXPECT_FALSE(queue.NextReleaseUs());
}

}  // namespace
