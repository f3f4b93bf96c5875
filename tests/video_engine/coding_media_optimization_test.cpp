// Media optimisation: incoming frame rate, sent bit rate, encoded counters,
// protection switches and the drop decisions.
#include <gtest/gtest.h>

#include <vector>

#include "coding_test_fixture.h"
#include "video_engine/coding/media_optimization.h"

using namespace vme_engine;

namespace {

// Drives VCMMediaOptimization frame by frame and reads back its rates, counters, protection
// requests and drop decisions. Frames enter through OnIncomingFrame and, once encoded, through
// OnEncodedFrame with their size in bytes, a type (3 for key, 4 for delta) and a marker. Rates
// depend on the fixture's clock, which stands still until a test advances it, so several frames
// can share one millisecond. Two recording callbacks capture what the object reports outwards:
// each protection request as a row of four numbers, and the encoder setting calls as a count.
class RecordingProtection : public VCMProtectionCallback {
public:
    int32_t ProtectionRequest(uint8_t delta, uint8_t nrd, uint8_t key, bool nack) override
    {
        requests.push_back({delta, nrd, key, nack ? 1 : 0});
        return 0;
    }
    int32_t ProtectionSpare1() override
    {
        return 0;
    }
    int32_t ProtectionSpare2() override
    {
        return 0;
    }
    int32_t ProtectionSpare3() override
    {
        return 0;
    }
    int32_t ProtectionSpare4() override
    {
        return 0;
    }
    std::vector<std::vector<int>> requests;
};

class RecordingEncoderSetting : public VCMEncoderSettingCallback {
public:
    // The only callback that is counted, so a count of zero says nothing about the other two.
    int32_t SetKeyFramePeriodAtLowBitrate(uint32_t) override
    {
        ++calls;
        return 0;
    }
    int32_t SetCodecHighQuality(uint32_t) override
    {
        return 0;
    }
    int32_t GetEncResizeResolution(uint32_t, uint32_t, uint32_t, uint32_t &, uint32_t &) override
    {
        return 0;
    }
    int calls = 0;
};

using MediaOptimizationTest = vme_test::CodingClockTest;

}  // namespace

TEST_F(MediaOptimizationTest, IncomingFrameRate)
{
    struct Case {
        std::vector<int64_t> gapsMs;  // before each frame after the first
        float want;
    };
    // The rate is the number of gaps divided by the time they span: four gaps of 40 ms give 4 *
    // 1000 / 160 = 25. In the last row the two gaps of 50 ms give 20, because the frame 3 s
    // earlier is left out.
    const std::vector<Case> cases = {
        {{}, 0.0f},                    // one frame
        {{2001}, 0.0f},                // the older one is outside 2 s
        {{0}, 1.0f},                   // two in one millisecond
        {{100}, 10.0f},
        {{40, 40, 40, 40}, 25.0f},
        {{3000, 50, 50}, 20.0f},       // the old frame ends the count
    };
    for (const Case &c : cases) {
        VCMMediaOptimization opt(1);
        float rate = opt.OnIncomingFrame();
        for (int64_t gap : c.gapsMs) {
            clock_.AdvanceMs(gap);
            rate = opt.OnIncomingFrame();
        }
        EXPECT_FLOAT_EQ(c.want, rate) << c.gapsMs.size();
    }
}

TEST_F(MediaOptimizationTest, IncomingRateStatisticsMoveOnlyOnTheTick)
{
    VCMMediaOptimization opt(1);
    for (int i = 0; i < 5; ++i) {
        opt.OnIncomingFrame();
        clock_.AdvanceMs(100);
    }
    // Five frames have arrived, but the minimum still holds its starting value of -1. The single
    // tick below then sets minimum, maximum and average to the same sample. It gives 8 and not 10
    // because the span runs to the time of the tick, 100 ms after the last frame.
    EXPECT_FLOAT_EQ(-1.0f, opt.MinIncomingFrameRate());
    opt.ComputeIncomingFrameRate(clock_.Ms(), true);  // 4 frames over 500 ms
    EXPECT_FLOAT_EQ(8.0f, opt.MaxIncomingFrameRate());
    EXPECT_FLOAT_EQ(8.0f, opt.MinIncomingFrameRate());
    EXPECT_FLOAT_EQ(8.0f, opt.AvgIncomingFrameRate());
    EXPECT_EQ(8u, opt.InputFrameRate());
}

TEST_F(MediaOptimizationTest, EncodingFpsAndRateGrowFromConstruction)
{
    VCMMediaOptimization opt(1);
    uint8_t fps = 0;
    uint16_t kbps = 0;
    EXPECT_EQ(-1, opt.GetEncodingFpsAndRate(0, fps, kbps));
    for (int i = 0; i < 10; ++i) {
        opt.OnIncomingFrame();
        opt.OnEncodedFrame(1250, 4, 6);
    }
    // The interval is passed in, so the clock need not move: 10 * 1250 bytes are 100000 bits, or
    // 100 kbit/s over 1000 ms. Each round makes both calls once per frame, so the frame rate
    // checked here does not show which of them is counted.
    ASSERT_EQ(0, opt.GetEncodingFpsAndRate(1000, fps, kbps));
    EXPECT_EQ(10, fps);
    EXPECT_EQ(100, kbps);
    opt.Reset();  // does not clear the counters
    for (int i = 0; i < 5; ++i) {
        opt.OnIncomingFrame();
        opt.OnEncodedFrame(1250, 4, 6);
    }
    ASSERT_EQ(0, opt.GetEncodingFpsAndRate(1000, fps, kbps));
    EXPECT_EQ(15, fps);
    EXPECT_EQ(150, kbps);
}

TEST_F(MediaOptimizationTest, EncodedFramesFeedCountersFiltersAndQualityMode)
{
    VCMMediaOptimization opt(1);
    ASSERT_EQ(0, opt.SetEncodingData(6, 1000, 15, 300, 640, 360, 0, 0));
    opt.OnEncodedFrame(1440, 3, 7);  // key: one packet
    opt.OnEncodedFrame(720, 4, 6);
    opt.OnEncodedFrame(0, 4, 9);     // nothing counted
    EXPECT_FLOAT_EQ(1.0f, opt.LossProtLogic()->PacketsPerKeyFrame());
    // A frame of 1440 bytes fills one packet, so 720 bytes count as half. The empty frame must not
    // pull this average down, nor replace the marker 6 with its own 9.
    EXPECT_FLOAT_EQ(0.5f, opt.LossProtLogic()->PacketsPerFrame());
    uint32_t key = 0;
    uint32_t delta = 0;
    opt.EncodedFrameCounts(key, delta);
    EXPECT_EQ(1u, key);
    EXPECT_EQ(1u, delta);
    uint32_t marker = 0;
    opt.LastFrameMarker(marker);
    EXPECT_EQ(6u, marker);
    EXPECT_EQ(2u, opt.QmResolution()->FrameCount());
    // Without a quality-mode settings callback the sizes stop there until
    // the next frame to encode turns the updates back on.
    opt.SetQMSettingsCallback(nullptr);
    opt.OnEncodedFrame(720, 4, 6);
    EXPECT_EQ(2u, opt.QmResolution()->FrameCount());
    opt.EnableQmUpdate();
    opt.OnEncodedFrame(720, 4, 6);
    EXPECT_EQ(3u, opt.QmResolution()->FrameCount());

    // The sent rate counts the last second.
    int64_t period = 0;
    // All four non-empty frames count, including the one the quality mode skipped: 3600 bytes are
    // 28.8 kbit/s. Exactly 1000 ms later they have left the window.
    EXPECT_FLOAT_EQ((1440 + 720 * 3) * 8 / 1000.0f, opt.SentBitRateKbps(0, period));
    EXPECT_EQ(1000, period);
    clock_.AdvanceMs(1000);
    EXPECT_FLOAT_EQ(0.0f, opt.SentBitRateKbps(0, period));
    // An unknown selector returns zero and leaves the period alone; 77 is preset to show that it
    // is not written.
    period = 77;
    EXPECT_FLOAT_EQ(0.0f, opt.SentBitRateKbps(9, period));
    EXPECT_EQ(77, period);
}

TEST_F(MediaOptimizationTest, SentBitRateStatisticsStartWithTheFirstNonZeroTick)
{
    VCMMediaOptimization opt(1);
    opt.UpdateSentBitrate(-2, clock_.Ms());  // zero rate: not started
    int64_t period = 0;
    EXPECT_FLOAT_EQ(0.0f, opt.SentBitRateKbps(1, period));
    opt.OnEncodedFrame(1000, 4, 6);
    opt.UpdateSentBitrate(-2, clock_.Ms());  // 8000 bit/s
    clock_.AdvanceMs(500);
    opt.OnEncodedFrame(2000, 4, 6);
    opt.UpdateSentBitrate(-2, clock_.Ms());  // 24000 bit/s
    // Selectors 2, 3 and 1 read minimum, maximum and average. The second sample covers both
    // frames, 3000 bytes or 24 kbit/s, so the average is (8 + 24) / 2 = 16. Had the first, zero
    // tick been counted, the minimum would be 0.
    EXPECT_FLOAT_EQ(8.0f, opt.SentBitRateKbps(2, period));
    EXPECT_FLOAT_EQ(24.0f, opt.SentBitRateKbps(3, period));
    EXPECT_FLOAT_EQ(16.0f, opt.SentBitRateKbps(1, period));
    EXPECT_EQ(500, period);
}

// A full history keeps the newest 60 frames.
TEST_F(MediaOptimizationTest, EncodedHistoryWrapsAfterSixtyFrames)
{
    VCMMediaOptimization opt(1);
    // All 70 frames share one millisecond, so the one-second window removes none and only the
    // history size limits the sum: 48 kbit/s instead of 56.
    for (int i = 0; i < 70; ++i) {
        opt.OnEncodedFrame(100, 4, 6);
    }
    int64_t period = 0;
    EXPECT_FLOAT_EQ(60 * 100 * 8 / 1000.0f, opt.SentBitRateKbps(0, period));
}

TEST_F(MediaOptimizationTest, DropFlagDropsOneLaterFrame)
{
    VCMMediaOptimization opt(1);
    EXPECT_FALSE(opt.DropNextFrame());
    opt.SetDropNextFrame(true);
    int dropped = 0;
    // The loop counts the drops without fixing which question gets the yes, since the flag need
    // not act on the very next one.
    for (int i = 0; i < 5; ++i) {
        if (opt.DropNextFrame()) {
            ++dropped;
            opt.SetDropNextFrame(false);  // the coding module clears it
        }
    }
    EXPECT_EQ(1, dropped);
}

TEST_F(MediaOptimizationTest, LeakAndCheckDropFollowsTheBucket)
{
    VCMMediaOptimization opt(1);
    ASSERT_EQ(0, opt.SetEncodingData(6, 1000, 10, 100, 640, 360, 0, 0));
    int dropped = 0;
    for (int i = 0; i < 200; ++i) {
        clock_.AdvanceMs(100);
        opt.OnIncomingFrame();
        if (opt.LeakAndCheckDrop()) {
            // A dropped frame is not reported as encoded, so the bucket only leaks in that round.
            // Frames of 20 kbit against a budget of 10 kbit balance at about one drop in two, or
            // 100 of 200; the wide bounds leave room for the start.
            ++dropped;
            continue;
        }
        opt.OnEncodedFrame(2500, 4, 6);  // twice the 10 kbit per frame
    }
    EXPECT_GT(dropped, 60);
    EXPECT_LT(dropped, 140);
}

TEST_F(MediaOptimizationTest, ProtectionSwitchesAndInitialLoss)
{
    VCMMediaOptimization opt(1);
    RecordingProtection protection;
    RecordingEncoderSetting setting;
    opt.RegisterProtectionCallback(&protection);

    opt.ApplyInitLossRate(31, 20, 5);  // no method: nothing reported
    EXPECT_TRUE(protection.requests.empty());

    opt.EnableNackProtection(true);
    ASSERT_NE(nullptr, opt.LossProtLogic()->SelectedMethod());
    // Registered only after the first enable, so the count covers just the refused second one.
    opt.SetEncoderSettingCallback(&setting);
    opt.EnableNackProtection(true);  // refused: no second method, no update
    EXPECT_EQ(1u, opt.LossProtLogic()->MethodCount());
    EXPECT_EQ(0, setting.calls);

    opt.EnableFecProtection(true);
    EXPECT_EQ(kFEC, opt.LossProtLogic()->SelectedMethod()->Type());
    opt.ApplyInitLossRate(31, 20, 5);
    ASSERT_EQ(1u, protection.requests.size());
    EXPECT_EQ((std::vector<int>{255, 255, 255, 0}), protection.requests[0]);

    // Removing the selected method must hand the selection back to the remaining NACK method
    // without a separate update. The next request then has zero FEC factors and the NACK flag set.
    opt.EnableFecProtection(false);
    opt.EnableFecProtection(false);  // nothing to remove
    EXPECT_EQ(kNACK, opt.LossProtLogic()->SelectedMethod()->Type());
    opt.ApplyInitLossRate(31, 20, 5);
    ASSERT_EQ(2u, protection.requests.size());
    EXPECT_EQ((std::vector<int>{0, 0, 0, 1}), protection.requests[1]);

    opt.EnableNackProtection(false);
    opt.ApplyInitLossRate(31, 20, 5);
    // With the last method gone, applying a loss again reports nothing, so the count stays at two.
    EXPECT_EQ(2u, protection.requests.size());

    EXPECT_EQ(0, opt.SetInitFecFactor(30, 20, 10));
    EXPECT_EQ(20, opt.LossProtLogic()->InitFecFactorDelta());
}

TEST_F(MediaOptimizationTest, CodecChangeAndReset)
{
    VCMMediaOptimization opt(1);
    EXPECT_EQ(100u, opt.TargetBitRate());
    ASSERT_EQ(0, opt.SetEncodingData(6, 1000, 15, 300, 640, 360, 0, 0));
    EXPECT_FLOAT_EQ(300.0f, opt.FrameDropper()->TargetBitRate());
    EXPECT_EQ(VCM_PARAMETER_ERROR, opt.SetEncodingData(6, 1000, 31, 500, 640, 360, 0, 0));
    // A refused call is therefore not free of effects: the target has already moved from 300 to
    // 500.
    EXPECT_EQ(500u, opt.TargetBitRate());  // stored before the refusal
    uint16_t w = 0;
    uint16_t h = 0;
    opt.GetCodecSize(w, h);
    EXPECT_EQ(640, w);

    opt.EnableNackProtection(true);
    opt.OnEncodedFrame(1000, 3, 7);
    opt.Reset();
    // Reset does not restore the constructed state: the target becomes 0, not the initial 100.
    EXPECT_EQ(0u, opt.TargetBitRate());
    EXPECT_EQ(0u, opt.LossProtLogic()->MethodCount());
    EXPECT_FLOAT_EQ(0.0f, opt.FrameDropper()->AccumulatorMax());
    // Preset to 9 so that the zero read back must have been written by the call.
    uint32_t key = 9;
    uint32_t delta = 9;
    opt.EncodedFrameCounts(key, delta);
    EXPECT_EQ(0u, key);
    uint32_t marker = 0;
    opt.LastFrameMarker(marker);
    EXPECT_EQ(23u, marker);
    opt.GetCodecSize(w, h);
    EXPECT_EQ(0, w);
}
