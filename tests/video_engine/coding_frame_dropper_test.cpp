// Frame dropper, exponential filter and frame-rate statistics of the coding
// layer's media optimisation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video_engine/coding/vcm_exp_filter.h"
#include "video_engine/coding/vcm_frame_dropper.h"
#include "video_engine/coding/vcm_frame_rate_stats.h"

using vme_engine::VCMExpFilter;
using vme_engine::VCMFrameDropper;
using vme_engine::VCMFrameRateStats;

TEST(VCMExpFilterTest, FirstSampleBlendExponentAndCap)
{
    VCMExpFilter f(0.9f);
    EXPECT_FLOAT_EQ(VCMExpFilter::kUnset, f.Value());
    EXPECT_FLOAT_EQ(10.0f, f.Apply(1.0f, 10.0f));
    EXPECT_FLOAT_EQ(0.9f * 10.0f + 0.1f * 20.0f, f.Apply(1.0f, 20.0f));
    // Exponent 2 blends with alpha squared.
    float before = f.Value();
    EXPECT_NEAR(0.81f * before + 0.19f * 0.0f, f.Apply(2.0f, 0.0f), 1e-5f);

    VCMExpFilter capped(0.5f, 0.99f);
    capped.Apply(1.0f, 5.0f);
    EXPECT_FLOAT_EQ(0.99f, capped.Value());
    // Reset keeps the cap and unsets the value.
    capped.Reset(0.0f);
    EXPECT_FLOAT_EQ(VCMExpFilter::kUnset, capped.Value());
    EXPECT_FLOAT_EQ(0.99f, capped.Apply(1.0f, 3.0f));
}

TEST(VCMFrameRateStatsTest, FactorFollowsRate)
{
    VCMFrameRateStats stats;
    EXPECT_FLOAT_EQ(1.0f / 150.0f, stats.Factor());
    stats.SetFrameRate(0);
    EXPECT_FLOAT_EQ(1.0f, stats.Factor());
    stats.SetFrameRate(20);
    EXPECT_FLOAT_EQ(1000.0f / 100000.0f, stats.Factor());
    stats.Reset();
    EXPECT_EQ(0u, stats.FrameRate());
}

// The drop/keep pattern that a fixed drop ratio produces.
TEST(VCMFrameDropperTest, PatternFromRatio)
{
    struct Case {
        float ratio;
        std::string pattern;  // D = dropped, K = kept
    };
    const std::vector<Case> cases = {
        {0.5f, "DKDKDKDK"},
        {0.25f, "DKKKDKKKDKKK"},
        {0.0f, "KKKKKK"},
        {0.75f, "DDDKDDDK"},
        {0.1f, "DKKKKKKKKKDKKKKKKKKK"},
    };
    for (const Case &c : cases) {
        VCMFrameDropper dropper;
        dropper.SetDropRatioForTest(c.ratio);
        std::string got;
        for (size_t i = 0; i < c.pattern.size(); ++i) {
            got += dropper.DropFrame() ? 'D' : 'K';
        }
        EXPECT_EQ(c.pattern, got) << "ratio " << c.ratio;
    }
}

TEST(VCMFrameDropperTest, LeakAtRateZeroChangesNothing)
{
    VCMFrameDropper dropper;
    dropper.Fill(12500, true);  // 100 kbit
    dropper.Leak(0);
    EXPECT_FLOAT_EQ(100.0f, dropper.Accumulator());
    EXPECT_FLOAT_EQ(0.0f, dropper.DropRatio());
    EXPECT_FALSE(dropper.DropFrame());
}

TEST(VCMFrameDropperTest, ZeroRatesMakeTheFirstFrameOverflow)
{
    VCMFrameDropper normal;
    normal.Fill(100, true);
    normal.Leak(15);
    EXPECT_FALSE(normal.DropFrame());

    VCMFrameDropper zero;
    zero.SetRates(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(0.0f, zero.AccumulatorMax());
    zero.Fill(100, true);
    zero.Leak(15);
    EXPECT_GT(zero.DropRatio(), 0.0f);
    EXPECT_TRUE(zero.DropFrame());
}

TEST(VCMFrameDropperTest, KeyFrameEntersOnlyItsExcessAndIsSpread)
{
    VCMFrameDropper dropper;
    dropper.Fill(10000, false);  // 80 kbit: the average itself, no excess
    EXPECT_FLOAT_EQ(0.0f, dropper.Accumulator());
    EXPECT_FLOAT_EQ(80.0f, dropper.KeyFrameSizeAvgKbits());
    EXPECT_EQ(8, dropper.KeyFrameCount());  // 7.5 frames rounded half up

    dropper.Fill(12500, true);  // 100 kbit delta frame
    dropper.Leak(30);           // 300/30 = 10 kbit less the key share 80/15
    EXPECT_NEAR(100.0f - (10.0f - 80.0f / 15.0f), dropper.Accumulator(), 1e-3f);
    EXPECT_EQ(7, dropper.KeyFrameCount());

    dropper.Fill(20000, false);  // 160 kbit; average becomes 88
    EXPECT_NEAR(88.0f, dropper.KeyFrameSizeAvgKbits(), 1e-3f);
    EXPECT_NEAR(100.0f - (10.0f - 80.0f / 15.0f) + 72.0f, dropper.Accumulator(), 1e-3f);
}

TEST(VCMFrameDropperTest, LowerRateScalesAnOverfullBucket)
{
    VCMFrameDropper dropper;
    dropper.Fill(12500, true);  // 100 kbit
    dropper.SetRates(50.0f, 15.0f);
    EXPECT_NEAR(100.0f * 50.0f / 300.0f, dropper.Accumulator(), 1e-3f);
    EXPECT_FLOAT_EQ(7.5f, dropper.KeyFrameSpreadFrames());
    // A higher rate leaves the bucket alone.
    dropper.SetRates(400.0f, 0.0f);
    EXPECT_NEAR(100.0f * 50.0f / 300.0f, dropper.Accumulator(), 1e-3f);
    EXPECT_FLOAT_EQ(7.5f, dropper.KeyFrameSpreadFrames());
}

// Frames at twice the target rate: the dropper settles at dropping about
// half of them, and frames within the rate are never dropped.
TEST(VCMFrameDropperTest, DropsTheShareAboveTheTarget)
{
    struct Case {
        uint32_t frameBytes;
        double minDropped;
        double maxDropped;
    };
    const Case cases[] = {{2500, 0.35, 0.65}, {1000, 0.0, 0.0}};
    for (const Case &c : cases) {
        VCMFrameDropper dropper;
        dropper.SetRates(100.0f, 10.0f);  // 10 kbit per frame
        int dropped = 0;
        const int frames = 400;
        for (int i = 0; i < frames; ++i) {
            dropper.Leak(10);
            if (dropper.DropFrame()) {
                ++dropped;
                continue;
            }
            dropper.Fill(c.frameBytes, true);
        }
        double share = static_cast<double>(dropped) / frames;
        EXPECT_GE(share, c.minDropped) << c.frameBytes;
        EXPECT_LE(share, c.maxDropped) << c.frameBytes;
    }
}
