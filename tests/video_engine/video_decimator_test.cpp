/*
 * Checks frame dropping, flicker correction and two picture steps that leave the bytes alone, on
 * synthetic input whose results can be worked out by hand. The decimator tests move a manual
 * clock, record the arrival with UpdateIncomingFrameRate and then ask DropFrame or DropFrameNew
 * for a decision, where 0 keeps the frame. The deflickering tests shift the brightness of a fixed
 * scene, take statistics from the unprocessed frame and hand both to one VPMDeflickering, which
 * corrects the buffer in place. It judges a frame by those before it, so the spread is measured
 * only after a run-in.
 */
#include "video_engine/process/video_decimator.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "tick_clock_fixture.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/process/deflickering.h"
#include "video_engine/process/denoising.h"
#include "video_engine/process/video_processing_module.h"

namespace vme_engine {
namespace {

using vme_test::ManualTickClock;

// Pushes frames every periodUs through one decision and counts the kept
// ones among frames [from, to).
template <typename Decide>
int KeptFrames(ManualTickClock &clock, VPMVideoDecimator &decimator, int64_t periodUs, int from, int to,
               Decide decide)
{
    int kept = 0;
    for (int i = 0; i < to; ++i) {
        // The arrival is recorded before the decision, and frames below from go through both calls
        // too, so the rate has settled when counting starts.
        clock.AdvanceUs(periodUs);
        decimator.UpdateIncomingFrameRate();
        const int32_t drop = decide(decimator);
        if (i >= from && drop == 0) {
            ++kept;
        }
    }
    return kept;
}

// At 33333 us a frame, 30 frames last one second. Each count covers 60 frames, so halving 30 to 15
// per second keeps 30 of them, with one either way for where the window starts.
TEST(VideoDecimatorTest, ThirtyToFifteenWithBothDecisions)
{
    ManualTickClock clock;
    {
        // Starting from count 0 this decimator has to warm up first, so 60 frames pass before
        // counting; the one below starts at 4 and gets 30.
        VPMVideoDecimator decimator(0);
        ASSERT_EQ(decimator.SetTargetFrameRate(15), 0);
        const int kept =
            KeptFrames(clock, decimator, 33333, 60, 120, [](VPMVideoDecimator &d) { return d.DropFrame(); });
        EXPECT_NEAR(kept, 30, 1);
        EXPECT_EQ(decimator.GetIncomingFrameRate(), 30U);
        EXPECT_EQ(decimator.GetDecimatedFrameRate(), 15U);
    }
    {
        VPMVideoDecimator decimator(4);
        ASSERT_EQ(decimator.SetTargetFrameRate(15), 0);
        const int kept =
            KeptFrames(clock, decimator, 33333, 30, 90, [](VPMVideoDecimator &d) { return d.DropFrameNew(); });
        EXPECT_NEAR(kept, 30, 1);
    }
}

TEST(VideoDecimatorTest, WarmUpCountDecidesWhenArrivalsAreRecorded)
{
    ManualTickClock clock;
    VPMVideoDecimator cold(0);
    // Arrivals 1 to 3 only count; DropFrame drops after the 2nd and 3rd.
    const int32_t expectedDrops[3] = {0, 1, 1};
    for (int i = 0; i < 3; ++i) {
        clock.AdvanceMs(33);
        cold.UpdateIncomingFrameRate();
        EXPECT_EQ(cold.ArrivalTime(0), 0) << i;
        EXPECT_EQ(cold.DropFrame(), expectedDrops[i]) << i;
    }
    // Three arrivals with a DropFrame after each leave the count at 4. With DropFrameNew instead,
    // as in the reset test below, it stays at 3 even after ten arrivals.
    EXPECT_EQ(cold.GetInitNum(), 4);
    clock.AdvanceMs(33);
    cold.UpdateIncomingFrameRate();
    EXPECT_EQ(cold.ArrivalTime(0), clock.Ms());

    // A decimator started at 4 is past the warm-up, so its very first arrival lands in entry 0.
    // The clock has not moved since the last check, hence the same expected time.
    VPMVideoDecimator warm(4);
    warm.UpdateIncomingFrameRate();
    EXPECT_EQ(warm.ArrivalTime(0), clock.Ms());
}

// Reset puts both rates back to 30 and empties the arrival history, but the warm-up count and the
// next slot survive it. Code that reuses a decimator after Reset therefore gets no second warm-up.
TEST(VideoDecimatorTest, ResetKeepsWarmUpAndSlot)
{
    ManualTickClock clock;
    VPMVideoDecimator decimator(0);
    ASSERT_EQ(decimator.SetMaxFrameRate(20), 0);
    ASSERT_EQ(decimator.SetTargetFrameRate(10), 0);
    for (int i = 0; i < 10; ++i) {
        clock.AdvanceMs(50);
        decimator.UpdateIncomingFrameRate();
        (void)decimator.DropFrameNew();
    }
    const int64_t slot = decimator.ShouldArriveTime();
    // The slot must be non-zero here, or the comparison after Reset would also pass if Reset
    // cleared it.
    ASSERT_NE(slot, 0);
    decimator.Reset();
    EXPECT_EQ(decimator.GetTargetFrameRate(), 30U);
    EXPECT_EQ(decimator.GetMaxFrameRate(), 30U);
    for (int i = 0; i < kDecimatorHistorySize; ++i) {
        EXPECT_EQ(decimator.ArrivalTime(i), 0) << i;
    }
    EXPECT_EQ(decimator.GetInitNum(), 3);
    EXPECT_EQ(decimator.ShouldArriveTime(), slot);
    EXPECT_EQ(decimator.GetIncomingFrameRate(), 0U);
    // The ended warm-up stays ended: the next arrival is recorded.
    clock.AdvanceMs(50);
    decimator.UpdateIncomingFrameRate();
    EXPECT_EQ(decimator.ArrivalTime(0), clock.Ms());
}

TEST(VideoDecimatorTest, RateLimitsAndSlotAfterPause)
{
    ManualTickClock clock;
    VPMVideoDecimator decimator(4);
    EXPECT_EQ(decimator.SetMaxFrameRate(0), -3);
    EXPECT_EQ(decimator.SetTargetFrameRate(0), -3);
    ASSERT_EQ(decimator.SetTargetFrameRate(25), 0);
    ASSERT_EQ(decimator.SetMaxFrameRate(20), 0);
    // Lowering the maximum pulls an already set target of 25 down to 20. Asking for 25 again still
    // returns 0, so a caller learns of the limit only by reading the target back.
    EXPECT_EQ(decimator.GetTargetFrameRate(), 20U);
    ASSERT_EQ(decimator.SetTargetFrameRate(25), 0);
    EXPECT_EQ(decimator.GetTargetFrameRate(), 20U);

    VPMVideoDecimator paced(4);
    for (int i = 0; i < 10; ++i) {
        clock.AdvanceMs(33);
        paced.UpdateIncomingFrameRate();
        (void)paced.DropFrameNew();
    }
    // The pause leaves the old slot far in the past. The next frame is kept and the slot is set
    // from the current time, so the missed slots are not made up by a burst of kept frames.
    clock.AdvanceMs(5000);
    paced.UpdateIncomingFrameRate();
    EXPECT_EQ(paced.DropFrameNew(), 0);
    EXPECT_EQ(paced.ShouldArriveTime(), clock.Ms() + 13);
    // A frame before its slot is dropped, one at it kept.
    clock.AdvanceMs(5);
    paced.UpdateIncomingFrameRate();
    EXPECT_EQ(paced.DropFrameNew(), 1);
    // 5 + 8 = 13 ms, exactly the slot. The frame dropped at 5 ms did not push the slot back,
    // otherwise this one would be dropped as well.
    clock.AdvanceMs(8);
    paced.UpdateIncomingFrameRate();
    EXPECT_EQ(paced.DropFrameNew(), 0);
}

// Luma frames of a textured scene whose brightness is offset per frame.
class FlickerSequence {
public:
    static constexpr uint32_t kWidth = 160;
    static constexpr uint32_t kHeight = 120;

    static std::vector<uint8_t> Frame(int offset)
    {
        // One I420 picture of 160 * 120 * 3 / 2 = 28800 bytes. Only the luma part is overwritten
        // below; the chroma stays at the neutral 128.
        std::vector<uint8_t> frame(kWidth * kHeight * 3 / 2, 128);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                // The texture spans 60 to 179. The offsets used in these tests lie between -10 and
                // 20, so nothing is clamped and the mean moves by exactly the offset.
                const int value = 60 + static_cast<int>((x + 2 * y) % 120) + offset;
                frame[y * kWidth + x] = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
            }
        }
        return frame;
    }

    // Reads only the first 19200 bytes, the luma plane, so chroma does not dilute the mean.
    static double MeanLuma(const uint8_t *frame)
    {
        double sum = 0;
        for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
            sum += frame[i];
        }
        return sum / (kWidth * kHeight);
    }
};

// The two spreads cover only the frames after the run-in, while changedFrames counts over the
// whole run.
struct DeflickerRun {
    double spreadBefore;
    double spreadAfter;
    int changedFrames;
};

// Runs frames at the given 90 kHz tick step with a per-frame brightness
// offset through deflickering; the spread (max - min) of the frame means is
// measured over the frames after the first 40.
template <typename Offset>
DeflickerRun RunDeflicker(uint32_t ticksPerFrame, int frames, Offset offset)
{
    VPMDeflickering deflicker;
    DeflickerRun run{0, 0, 0};
    // The start values lie outside any luma mean, so the first measured frame replaces all four. A
    // run needs more than 40 frames for its spreads to mean anything.
    double minBefore = 1e9, maxBefore = -1e9, minAfter = 1e9, maxAfter = -1e9;
    for (int i = 0; i < frames; ++i) {
        // The original is kept apart from the frame because ProcessFrame writes into the buffer it
        // is given; both the byte comparison and the mean before correction need the untouched
        // copy.
        std::vector<uint8_t> original = FlickerSequence::Frame(offset(i));
        VideoFrame frame;
        frame.CopyBuffer(original.data(), static_cast<uint32_t>(original.size()));
        frame.SetWidth(FlickerSequence::kWidth);
        frame.SetHeight(FlickerSequence::kHeight);
        FrameStats stats{};
        // The statistics need the width and height set above and must describe the frame before
        // correction.
        EXPECT_EQ(VideoProcessingModule::GetFrameStats(stats, frame), 0);
        EXPECT_EQ(deflicker.ProcessFrame(frame.Buffer(), frame.Width(), frame.Height(),
                                         90000 + static_cast<uint32_t>(i) * ticksPerFrame, stats),
                  0);
        if (memcmp(frame.Buffer(), original.data(), original.size()) != 0) {
            ++run.changedFrames;
        }
        if (i >= 40) {
            const double before = FlickerSequence::MeanLuma(original.data());
            const double after = FlickerSequence::MeanLuma(frame.Buffer());
            minBefore = fmin(minBefore, before);
            maxBefore = fmax(maxBefore, before);
            minAfter = fmin(minAfter, after);
            maxAfter = fmax(maxAfter, after);
        }
    }
    run.spreadBefore = maxBefore - minBefore;
    run.spreadAfter = maxAfter - minAfter;
    return run;
}

// 100 Hz light seen at 30 frames per second: the brightness beats at 10 Hz.
int BeatOffset(int frame)
{
    // The cosine repeats every three frames: 20, -10, -10. That gives a spread of 30 luma levels
    // around a mean offset of 0.
    return static_cast<int>(lround(20.0 * cos(2.0 * M_PI * 10.0 * frame / 30.0)));
}

TEST(DeflickeringTest, TenHertzBeatAtThirtyFramesIsSteadied)
{
    const DeflickerRun run = RunDeflicker(3000, 90, BeatOffset);
    printf("spread of frame means: %.2f before, %.2f after\n", run.spreadBefore, run.spreadAfter);
    // The first frames pass unchanged while the beat is being detected, so the test asks for more
    // than 40 of the 90 rather than all.
    EXPECT_GT(run.changedFrames, 40);
    // Measured: the spread of the frame means falls from 30 to about 8 luma
    // levels; a correction must at least halve it.
    EXPECT_NEAR(run.spreadBefore, 30.0, 1.0);
    EXPECT_LT(run.spreadAfter, run.spreadBefore / 2);
}

TEST(DeflickeringTest, HighFrameRatesAndStaticScenesStayBitExact)
{
    // 32 frames per second (2812 ticks) is never judged, even with a beat.
    const DeflickerRun fast = RunDeflicker(2812, 70, BeatOffset);
    EXPECT_EQ(fast.changedFrames, 0);
    // A static scene whose means move by a few levels has no crossings.
    const DeflickerRun still = RunDeflicker(3000, 70, [](int frame) { return (frame % 3) * 2; });
    // The offsets 0, 2, 4 repeat every three frames just like the beat, so it is their small size
    // and not their rhythm that keeps the frames unchanged.
    EXPECT_EQ(still.changedFrames, 0);
}

TEST(DeflickeringTest, BadArgumentsAndTooLargeFrames)
{
    VPMDeflickering deflicker;
    FrameStats stats{};
    uint8_t luma[16] = {};
    EXPECT_EQ(deflicker.ProcessFrame(nullptr, 4, 4, 0, stats), -1);
    // Usable statistics with a mean of 160 / 16 = 10 go in first, so the next two refusals can
    // only come from the width of 0 and the height of 1.
    stats.numPixels = 16;
    stats.sum = 16 * 10;
    EXPECT_EQ(deflicker.ProcessFrame(luma, 0, 4, 0, stats), -1);
    EXPECT_EQ(deflicker.ProcessFrame(luma, 4, 1, 0, stats), -1);
    // Now the size is valid and the pixel count is 0, which would leave the mean undefined.
    stats.numPixels = 0;
    EXPECT_EQ(deflicker.ProcessFrame(luma, 4, 4, 0, stats), -1);
}

TEST(DeflickeringTest, SubsampledLimitIsCheckedBeforeCorrection)
{
    // 4096 x 4096 sub-samples to 4096 x 512 = 2 MiB bytes: refused with -1
    // and the frame untouched, once flicker is detected.
    constexpr uint32_t kWidth = 4096;
    constexpr uint32_t kHeight = 4096;
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight);
    VPMDeflickering deflicker;
    int32_t last = 0;
    uint8_t value = 0;
    for (int i = 0; i < 40; ++i) {
        value = static_cast<uint8_t>(100 + BeatOffset(i));
        memset(frame.data(), value, frame.size());
        FrameStats stats{};
        // The picture is one flat value, so a single pixel carries the same mean as all 16 million
        // and no full count is needed.
        stats.numPixels = 1;
        stats.sum = static_cast<uint32_t>(100 + BeatOffset(i));
        last = deflicker.ProcessFrame(frame.data(), kWidth, kHeight, 90000 + static_cast<uint32_t>(i) * 3000, stats);
        // Frames return 0 until flicker is detected. Stopping at the first refusal keeps value
        // equal to the fill of the refused frame, which the checks below compare with its first
        // and last byte.
        if (last != 0) {
            break;
        }
    }
    EXPECT_EQ(last, -1);
    EXPECT_EQ(frame[0], value);
    EXPECT_EQ(frame[frame.size() - 1], value);
}

TEST(DenoisingTest, DenoiserAndColourEnhancementChangeNothing)
{
    std::vector<uint8_t> original = FlickerSequence::Frame(3);
    VideoFrame frame;
    frame.CopyBuffer(original.data(), static_cast<uint32_t>(original.size()));
    frame.SetWidth(FlickerSequence::kWidth);
    frame.SetHeight(FlickerSequence::kHeight);
    VPMDenoising denoiser;
    EXPECT_EQ(denoiser.ProcessFrame(frame), 0);
    EXPECT_EQ(VideoProcessingModule::ColorEnhancement(frame.Buffer(), frame.Width(), frame.Height()), 0);
    // Both steps ran on the same buffer, so this one comparison, chroma included, covers them
    // together.
    EXPECT_EQ(memcmp(frame.Buffer(), original.data(), original.size()), 0);
    EXPECT_EQ(VideoProcessingModule::ColorEnhancement(nullptr, 4, 4), -1);
    EXPECT_EQ(VideoProcessingModule::ColorEnhancement(frame.Buffer(), 0, 4), -1);
    // Starting at 7 shows that GetStats really writes the zeros.
    uint32_t a = 7, b = 7;
    denoiser.GetStats(a, b);
    EXPECT_EQ(a, 0U);
    EXPECT_EQ(b, 0U);
}

}  // namespace
}  // namespace vme_engine
