// Resolution and frame-rate choice: the frame rate a bit rate buys at a size
// (worked from the reference tables), the seven-report hysteresis of size
// steps, the forced step up, the rate-range rule and the motion probe.
#include "video_engine/netate/netate_qm_select.h"

#include <gtest/gtest.h>

namespace vme_v_netate {
namespace {

// 160x120, 320x240, 640x480, 1280x720 with frame rates 10..30.
QmScope FourSizes()
{
    QmScope scope{};
    const uint16_t w[4] = {160, 320, 640, 1280};
    const uint16_t h[4] = {120, 240, 480, 720};
    scope.listSize = 4;
    for (int i = 0; i < 4; ++i) {
        scope.widthList[i] = w[i];
        scope.heigthList[i] = h[i];
        scope.minFrameRate[i] = 10;
        scope.maxFrameRate[i] = 30;
    }
    return scope;
}

TEST(NetateQmSelect, FrameRateOfASizeFollowsTheBudgetSteps)
{
    // 640x480 is class 3 with exactly the reference pixel count: 810 kbit/s at
    // 30 fps in row 0, a = 27 kbit per frame.
    EXPECT_EQ(QmSelect_FrameBudget(640, 480, 0), 27);
    struct Case {
        double rate;
        uint32_t fps;
    } cases[] = {
        {500, 16},          // 18a < 500 <= 22a: 500 / (1.15 * 27) = 16.1
        {26 * 27, 26},      // above 25a: c / a
        {10 * 27, 7},       // 7a < c <= 13a: 10 / 1.35 = 7.4
        {23 * 27, 22},      // 22a < c <= 25a: 23 / 1.05 = 21.9
        {15 * 27, 12},      // 13a < c <= 18a: 15 / 1.25
        {5 * 27, 4},        // 5 / 1.4 = 3.57
        {0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QmSelect_SizeFrameRate(640, 480, 0, c.rate), c.fps) << c.rate;
    }
    // 1280x720 (921600 pixels) is class 6 at its reference: 2400 / 30 = 80;
    // H.265 row 3: 1440 / 30 = 48; stream-mode row 2: 1500 / 30 = 50.
    EXPECT_EQ(QmSelect_FrameBudget(1280, 720, 0), 80);
    EXPECT_EQ(QmSelect_FrameBudget(1280, 720, 3), 48);
    EXPECT_EQ(QmSelect_FrameBudget(1280, 720, 2), 50);
    // 320x200 = 64000 pixels, class 0: x = 64000 / 56300 = 1.137 > 1.1 gives
    // 0.9x = 1.023, R = trunc(345 * 1.0231) = 352, a = 11.
    EXPECT_EQ(QmSelect_FrameBudget(320, 200, 0), 11);
    // 160x120 = 19200, x = 0.341 < 0.8: max(1.2x, 0.5) = 0.5, R = 172, a = 5.
    EXPECT_EQ(QmSelect_FrameBudget(160, 120, 0), 5);
}

// The four sizes, capture 1280x720, first selection at 500 kbit/s
// (640x480, index 2).
QmSelect StartedAt500()
{
    QmSelect qm;
    qm.SetScope(FourSizes(), false);
    qm.SetResolution(1280, 720);
    uint32_t w = 0, h = 0, fps = 0;
    EXPECT_EQ(qm.SelectResolution(500, &w, &h, &fps, false), 0);
    EXPECT_EQ(qm.CurrentIndex(), 2u);
    return qm;
}

TEST(NetateQmSelect, StartIndexIsTheLargestSizeAboveItsMinimumRate)
{
    QmSelect qm;
    qm.SetScope(FourSizes(), false);
    qm.SetResolution(1280, 720);
    uint32_t w = 0, h = 0, fps = 0;
    // 500 kbit/s: 640x480 gives 16 > 10; 1280x720 (a = 80) gives
    // 500 / (1.4 * 80) = 4.5 -> 4 < 10.
    ASSERT_EQ(qm.SelectResolution(500, &w, &h, &fps, false), 0);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    EXPECT_EQ(fps, 16u);
    QmResolution last{};
    ASSERT_EQ(qm.GetSelectResolution(&last), 0);
    EXPECT_EQ(last.width, 640u);
    EXPECT_EQ(last.frameRate, 16u);
    EXPECT_EQ(qm.GetSelectResolution(nullptr), 1);
    EXPECT_EQ(qm.SelectResolution(500, nullptr, &h, &fps, false), 1);
}

TEST(NetateQmSelect, StepsDownOnlyAfterSevenFailingReports)
{
    QmSelect qm = StartedAt500();
    uint32_t w = 0, h = 0, fps = 0;
    // 150 kbit/s: 640x480 at 1.1 x 150 = 165 gives 165 / (1.4 * 27) = 4.4
    // -> 4 < 10; 320x240 (76800 px, class 0, x = 1.364 -> 1.228, R = 423,
    // a = 14) at 165 gives 165 / (1.35 * 14) = 8.7 -> 9 < 10, so the walk goes
    // on down to 160x120 (a = 5: 165 > 25a -> 33).
    for (int report = 1; report <= 6; ++report) {
        ASSERT_EQ(qm.SelectResolution(150, &w, &h, &fps, false), 0);
        EXPECT_EQ(qm.CurrentIndex(), 2u) << report;
        EXPECT_EQ(w, 640u);
        EXPECT_EQ(fps, 10u);  // held at the entry's minimum
    }
    ASSERT_EQ(qm.SelectResolution(150, &w, &h, &fps, false), 0);
    EXPECT_EQ(qm.CurrentIndex(), 0u);
    EXPECT_EQ(w, 160u);
    EXPECT_EQ(h, 120u);
    EXPECT_EQ(fps, 30u);  // 150 / 5 = 30
}

TEST(NetateQmSelect, ForcedAdjustStepsUpAtOnceWhenNinetyPercentSuffices)
{
    QmSelect qm = StartedAt500();
    uint32_t w = 0, h = 0, fps = 0;
    // 1600 kbit/s: 1280x720 at 0.9 x 1600 = 1440 gives 1440 / (1.25 * 80) =
    // 14.4 -> 14 > 10. Without force the step waits for seven reports.
    ASSERT_EQ(qm.SelectResolution(1600, &w, &h, &fps, false), 0);
    EXPECT_EQ(qm.CurrentIndex(), 2u);
    ASSERT_EQ(qm.SelectResolution(1600, &w, &h, &fps, true), 0);
    EXPECT_EQ(qm.CurrentIndex(), 3u);
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(fps, 17u);  // 18a < 1600 <= 22a: 1600 / (1.15 * 80) = 17.4

    // A forced step needs the next size to pass at 90 %: at 800 kbit/s
    // 1280x720 gives 720 / (1.35 * 80) = 6.7 -> 7 and nothing moves.
    QmSelect other = StartedAt500();
    ASSERT_EQ(other.SelectResolution(800, &w, &h, &fps, true), 0);
    EXPECT_EQ(other.CurrentIndex(), 2u);
}

TEST(NetateQmSelect, SevenRisingReportsStepUpOneSize)
{
    QmSelect qm = StartedAt500();
    uint32_t w = 0, h = 0, fps = 0;
    for (int report = 1; report <= 6; ++report) {
        ASSERT_EQ(qm.SelectResolution(1600, &w, &h, &fps, false), 0);
        EXPECT_EQ(qm.CurrentIndex(), 2u) << report;
    }
    ASSERT_EQ(qm.SelectResolution(1600, &w, &h, &fps, false), 0);
    EXPECT_EQ(qm.CurrentIndex(), 3u);
}

TEST(NetateQmSelect, RateRangesGiveTheFrameRate)
{
    QmScope scope{};
    scope.listSize = 1;
    scope.widthList[0] = 640;
    scope.heigthList[0] = 480;
    scope.minFrameRate[0] = 10;
    scope.maxFrameRate[0] = 30;
    scope.minQmRate[0] = 200;
    scope.maxQmRate[0] = 600;
    QmSelect qm;
    qm.SetScope(scope, true);
    qm.SetResolution(640, 480);
    struct Case {
        int32_t rate;
        uint32_t fps;
    } cases[] = {
        {100, 10},  // below: 100 / (200 / 10) = 5, held at the minimum 10
        {400, 20},  // step 400 / 20 = 20 kbit per frame: (400 - 200) / 20 + 10
        {205, 11},  // l = 10.25 truncates to 10, not above the minimum: minFR + 1
        {900, 30},  // above: 900 / 20 = 45, held at the maximum
    };
    for (const Case &c : cases) {
        uint32_t w = 0, h = 0, fps = 0;
        ASSERT_EQ(qm.SelectResolution(c.rate, &w, &h, &fps, false), 0);
        EXPECT_EQ(fps, c.fps) << c.rate;
    }
}

TEST(NetateQmSelect, PredictedFrameSizeUsesTheChosenFrameRate)
{
    QmSelect qm;
    qm.SetScope(FourSizes(), false);
    qm.SetResolution(1280, 720);
    // Start index at 500 kbit/s is 640x480 at 16 fps: 500 * 125 / 16 bytes.
    EXPECT_EQ(qm.PredictFrameSize(500), 500u * 125 / 16);
    // A dry run: the index is still to be chosen.
    EXPECT_EQ(qm.CurrentIndex(), 4u);
}

TEST(NetateQmSelect, StillPicturesProbeALargerSizeAfterFiveEvaluations)
{
    QmSelect qm;
    qm.SetScope(FourSizes(), false);
    qm.SetCodecAndMotion(1, true);
    qm.SetResolution(1280, 720);
    uint32_t w = 0, h = 0, fps = 0;
    // No motion evaluated yet: raiseFactor 0, the probe is the basic choice.
    ASSERT_EQ(qm.SelectResolution(500, &w, &h, &fps, false), 0);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(fps, 16u);
    uint32_t probeSteps = 0;
    for (int round = 0; round < 12; ++round) {
        for (int i = 0; i < 16; ++i) {
            qm.AddMotionSample(0);  // a still picture
        }
        ASSERT_EQ(qm.SelectResolution(500, &w, &h, &fps, false), 0);
        if (w == 1280u && probeSteps == 0) {
            probeSteps = static_cast<uint32_t>(round + 1);
        }
    }
    // raiseFactor grows by 0.4 per evaluation. 1280x720 reaches the basic 16
    // fps once D = (raiseFactor + 1) x 500 exceeds 18a = 1440 (D / 92 >=
    // 15.65): at the fifth evaluation (raiseFactor 2.0, D = 1500). That is
    // the first of five consecutive allowing evaluations: proposed at the 9th.
    EXPECT_EQ(probeSteps, 9u);
    EXPECT_FLOAT_EQ(qm.RaiseFactor(), 4.0f);
    EXPECT_EQ(qm.CurrentIndex(), 2u);
}

}  // namespace
}  // namespace vme_v_netate
