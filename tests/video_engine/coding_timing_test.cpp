// Decode timing: the codec timer's three-second maximum, the timing object's
// delays and the shared extrapolator.
#include <gtest/gtest.h>

#include "tick_clock_fixture.h"
#include "video_engine/coding/vcm_timing.h"

using namespace vme_engine;

TEST(VCMTimingTest, MaximumDecodeTimeOverThreeSeconds)
{
    VCMTiming timing(1, 1);
    struct Step {
        int64_t nowMs;
        int32_t durationMs;
        int32_t wantMax;
    };
    const Step steps[] = {
        {0, 99, 0},      // first decode: ignored
        {10, 5, 5},      {20, 40, 40},   {30, 7, 40},
        {1500, 7, 40},   // new bucket carries 40
        {2500, 7, 40},   {4400, 7, 40},  // the 40 bucket is 2900 ms old
        {4600, 7, 7},    // now 3100 ms old: only the recent buckets count
    };
    for (const Step &s : steps) {
        EXPECT_EQ(0, timing.StopDecodeTimer(0, s.nowMs - s.durationMs, s.nowMs));
        EXPECT_EQ(s.wantMax, timing.MaxDecodeTimeMs()) << "at " << s.nowMs;
    }
    timing.ResetDecodeTime();
    EXPECT_EQ(0, timing.MaxDecodeTimeMs());
    EXPECT_EQ(0, timing.StopDecodeTimer(0, 4700, 4800));  // ignored again
    EXPECT_EQ(0, timing.MaxDecodeTimeMs());
}

TEST(VCMTimingTest, DecodeEndingBeforeItStarts)
{
    VCMTiming timing(1, 1);
    EXPECT_EQ(0, timing.StopDecodeTimer(0, 0, 10));
    EXPECT_EQ(-10, timing.StopDecodeTimer(0, 110, 100));
    EXPECT_EQ(0, timing.MaxDecodeTimeMs());
    // The next decode lands in the bucket the negative one opened.
    EXPECT_EQ(0, timing.StopDecodeTimer(0, 120, 150));
    EXPECT_EQ(30, timing.MaxDecodeTimeMs());
}

TEST(VCMTimingTest, ResetAndSharedExtrapolator)
{
    vme_test::ManualTickClock clock;
    VCMTiming master(3, 1);
    VCMTiming second(3, 2, &master);
    EXPECT_TRUE(master.IsMaster());
    EXPECT_FALSE(second.IsMaster());
    EXPECT_EQ(master.Extrapolator(), second.Extrapolator());
    EXPECT_EQ(clock.Ms(), master.Extrapolator()->StartMs());

    master.SetRenderDelay(40);
    EXPECT_EQ(40u, master.RenderDelayMs());
    master.StopDecodeTimer(0, 0, 1);
    master.StopDecodeTimer(0, 0, 25);
    ASSERT_EQ(25, master.MaxDecodeTimeMs());

    clock.AdvanceMs(5000);
    second.Reset();  // resets the shared extrapolator too
    EXPECT_EQ(clock.Ms(), master.Extrapolator()->StartMs());
    master.Reset();
    EXPECT_EQ(10u, master.RenderDelayMs());
    EXPECT_EQ(0, master.MaxDecodeTimeMs());
    const VCMTimestampExtrapolator *e = master.Extrapolator();
    EXPECT_DOUBLE_EQ(90.0, e->Slope());
    EXPECT_DOUBLE_EQ(0.0, e->Offset());
    EXPECT_DOUBLE_EQ(1.0, e->P(0, 0));
    EXPECT_DOUBLE_EQ(1e10, e->P(1, 1));
    EXPECT_EQ(0u, e->PacketCount());
}
