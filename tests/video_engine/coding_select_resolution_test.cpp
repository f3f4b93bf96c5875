// Encoding-level selection: reference frame rates, the start level, the
// up/down hysteresis and the coding module's stored level list.
#include <gtest/gtest.h>

#include "tick_clock_fixture.h"
#include "video_engine/coding/select_resolution.h"

using namespace vme_engine;

namespace {

ResolutionLevelScope ThreeLevels()
{
    ResolutionLevelScope s{};
    s.listSize = 3;
    const uint32_t rows[3][6] = {
        {320, 180, 5, 15, 100, 300},
        {640, 360, 10, 20, 300, 800},
        {1280, 720, 15, 30, 800, 2000},
    };
    for (int i = 0; i < 3; ++i) {
        s.widthList[i] = rows[i][0];
        s.heigthList[i] = rows[i][1];
        s.minFrameRate[i] = rows[i][2];
        s.maxFrameRate[i] = rows[i][3];
        s.minBitRate[i] = rows[i][4];
        s.maxBitRate[i] = rows[i][5];
    }
    return s;
}

struct Result {
    uint32_t kbps;
    uint32_t width;
    uint32_t height;
    uint32_t fps;
};

Result Evaluate(ResolutionLevelSelector &selector, uint32_t kbps)
{
    Result r{kbps, 0, 0, 0};
    selector.SetBitrate(r.kbps, r.width, r.height, r.fps, 0);
    return r;
}

// The three levels, started at the lowest one by a low first rate.
void StartAtLowest(ResolutionLevelSelector &selector)
{
    selector.SetScope(ThreeLevels(), 1280, 720);
    Evaluate(selector, 200);
    ASSERT_EQ(0u, selector.CurrentLevel());
}

}  // namespace

TEST(ResolutionLevelSelectorTest, ReferenceFrameRates)
{
    struct Case {
        uint32_t mode;
        uint32_t width;
        uint32_t height;
        uint32_t kbps;
        uint32_t reference;
        uint32_t fps;
    };
    const Case cases[] = {
        {0, 640, 480, 1000, 900, 33},   // per 30: 1000 / 30
        {0, 640, 480, 700, 900, 22},    // per x 1.1 x 20 < 700: 700 / 31.5
        {0, 640, 480, 100, 900, 2},     // 100 / 42
        {1, 1280, 720, 1000, 1180, 26}, // H.265 column; per 39: 1000 / 39
        {0, 1920, 1080, 3000, 3200, 28},
        {0, 160, 90, 100, 210, 11},     // x at least 0.5: 420 x 0.5; per 7 -> 100 / 8.75
    };
    for (const Case &c : cases) {
        ResolutionLevelSelector s;
        s.SetSendCodecMode(c.mode);
        EXPECT_EQ(c.reference, s.ReferenceBitrate(c.width, c.height)) << c.width << "x" << c.height;
        EXPECT_EQ(c.fps, s.FrameRateForResolution(c.width, c.height, c.kbps)) << c.width << "x" << c.height;
    }
}

TEST(ResolutionLevelSelectorTest, FrameRateFromBitRateList)
{
    ResolutionLevelSelector s;
    ResolutionLevelScope scope = ThreeLevels();
    scope.minFrameRate[0] = scope.maxFrameRate[0] = 12;
    scope.minBitRate[2] = scope.maxBitRate[2] = 0;  // a broken level divides by nothing
    s.SetScope(scope, 1280, 720);
    const uint32_t cases[][3] = {
        {1, 150, 5},   // below the range: 150 x 10 / 300
        {1, 1600, 40}, // above: 1600 x 20 / 800
        {1, 550, 15},  // 10 + 250 / 50
        {1, 300, 11},  // at the bottom: raised to 10 + 1
        {0, 200, 24},  // fixed rate: 200 x 12 / 100
        {2, 500, 30},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c[2], s.FrameRateFromBitRateList(c[0], c[1])) << c[0] << " " << c[1];
    }
}

TEST(ResolutionLevelSelectorTest, StartLevelFollowsTheRate)
{
    const uint32_t cases[][4] = {{1000, 2, 17, 1000}, {500, 1, 14, 500}, {200, 0, 10, 200}, {5000, 2, 30, 2000}};
    for (const auto &c : cases) {
        vme_test::ManualTickClock clock;
        ResolutionLevelSelector s;
        s.SetScope(ThreeLevels(), 1280, 720);
        Result r = Evaluate(s, c[0]);
        EXPECT_EQ(c[1], s.CurrentLevel()) << c[0];
        EXPECT_EQ(c[2], r.fps) << c[0];
        EXPECT_EQ(c[3], r.kbps) << c[0];
        EXPECT_EQ(ThreeLevels().widthList[c[1]], r.width);
    }
    // Without the input size the selector starts at the lowest level.
    vme_test::ManualTickClock clock;
    ResolutionLevelSelector s;
    s.SetScope(ThreeLevels(), 0, 0);
    Evaluate(s, 1000);
    EXPECT_EQ(0u, s.CurrentLevel());
}

TEST(ResolutionLevelSelectorTest, RepeatedRateNeverStepsUpWithinSixSeconds)
{
    vme_test::ManualTickClock clock;
    ResolutionLevelSelector s;
    StartAtLowest(s);
    for (int i = 0; i < 30; ++i) {
        clock.AdvanceMs(150);
        Evaluate(s, 1000);
    }
    EXPECT_EQ(0u, s.CurrentLevel());
    EXPECT_GT(s.UpCount(), 6u);
    clock.AdvanceMs(6000);
    Evaluate(s, 1000);
    EXPECT_EQ(1u, s.CurrentLevel());
    EXPECT_EQ(0u, s.UpCount());
}

// A step up wants a tenth more than the rate at which the next level's
// frame rate passes its minimum (350 for the middle level: 11 frames a
// second): a rate at the edge of it keeps the level however long it is
// held, one past the margin steps up.
TEST(ResolutionLevelSelectorTest, StepUpWantsAMarginOverTheNextLevel)
{
    const struct {
        uint32_t kbps;
        uint32_t level;
    } cases[] = {{340, 0}, {360, 0}, {380, 0}, {400, 1}, {600, 1}};
    for (const auto &c : cases) {
        vme_test::ManualTickClock clock;
        ResolutionLevelSelector s;
        StartAtLowest(s);
        for (uint32_t i = 0; i < 20; ++i) {
            clock.AdvanceMs(1000);
            // Each a little different, so that none is held as a repeat.
            Evaluate(s, c.kbps + i % 2);
        }
        EXPECT_EQ(c.level, s.CurrentLevel()) << c.kbps;
    }
}

// A rate that also clears the level after the next one steps up after
// three favourable evaluations a level; one that clears only the next level
// waits for seven.
TEST(ResolutionLevelSelectorTest, ARateFarAboveTheLevelStepsUpSooner)
{
    const struct {
        uint32_t kbps;
        uint32_t toMiddle;  // evaluations until the middle level
        uint32_t toTop;     // until the top level (0: never within 30)
    } cases[] = {{1000, 3, 10}, {2000, 3, 10}, {600, 7, 0}};
    for (const auto &c : cases) {
        vme_test::ManualTickClock clock;
        ResolutionLevelSelector s;
        StartAtLowest(s);
        uint32_t toMiddle = 0;
        uint32_t toTop = 0;
        for (uint32_t i = 1; i <= 30 && toTop == 0; ++i) {
            clock.AdvanceMs(1000);
            Evaluate(s, c.kbps + i % 2);
            if (toMiddle == 0 && s.CurrentLevel() >= 1) {
                toMiddle = i;
            }
            if (s.CurrentLevel() == 2) {
                toTop = i;
            }
        }
        EXPECT_EQ(c.toMiddle, toMiddle) << c.kbps;
        EXPECT_EQ(c.toTop, toTop) << c.kbps;
    }
}

TEST(ResolutionLevelSelectorTest, StepsDownAreNotHeld)
{
    vme_test::ManualTickClock clock;
    ResolutionLevelSelector s;
    s.SetScope(ThreeLevels(), 1280, 720);
    Evaluate(s, 1000);
    ASSERT_EQ(2u, s.CurrentLevel());
    for (int i = 0; i < 6; ++i) {
        clock.AdvanceMs(100);
        Evaluate(s, 100);
        EXPECT_EQ(2u, s.CurrentLevel()) << i;
    }
    clock.AdvanceMs(100);
    Result r = Evaluate(s, 100);  // seventh low evaluation
    EXPECT_EQ(0u, s.CurrentLevel());
    EXPECT_EQ(320u, r.width);
    EXPECT_EQ(6u, r.fps);  // 5 + 0 raised to 6
}

TEST(ResolutionLevelSelectorTest, ForceUpAndSingleLevel)
{
    vme_test::ManualTickClock clock;
    ResolutionLevelSelector s;
    s.SetScope(ThreeLevels(), 1280, 720);
    Evaluate(s, 200);
    Result r{1000, 0, 0, 0};
    s.SetBitrate(r.kbps, r.width, r.height, r.fps, 1);
    EXPECT_EQ(1u, s.CurrentLevel());

    ResolutionLevelScope one = ThreeLevels();
    one.listSize = 1;
    ResolutionLevelSelector single;
    single.SetScope(one, 1280, 720);
    for (uint32_t kbps : {10u, 200u, 5000u, 200u}) {
        clock.AdvanceMs(7000);
        Result x = Evaluate(single, kbps);
        EXPECT_EQ(0u, single.CurrentLevel());
        EXPECT_EQ(320u, x.width);
        EXPECT_GE(x.fps, 5u);
        EXPECT_LE(x.fps, 15u);
        EXPECT_LE(x.kbps, 300u);
    }

    // No list: nothing is chosen.
    ResolutionLevelSelector empty;
    Result none{700, 1, 2, 3};
    empty.SetBitrate(none.kbps, none.width, none.height, none.fps, 0);
    EXPECT_EQ(700u, none.kbps);
    EXPECT_EQ(1u, none.width);
}

// Levels given only as sizes and frame rates (no bit-rate columns, as when
// the quality-mode rates are not set) choose a level and a frame rate but do
// not cap the rate: a cap of 0 would leave the encoder nothing to spend.
TEST(ResolutionLevelSelectorTest, LevelsWithoutRatesDoNotCapTheRate)
{
    ResolutionLevelScope sizes = ThreeLevels();
    for (uint32_t i = 0; i < sizes.listSize; ++i) {
        sizes.minBitRate[i] = 0;
        sizes.maxBitRate[i] = 0;
    }
    for (uint32_t count : {1u, 3u}) {
        SCOPED_TRACE(count);
        sizes.listSize = count;
        vme_test::ManualTickClock clock;
        ResolutionLevelSelector s;
        s.SetScope(sizes, 1280, 720);
        for (uint32_t kbps : {50u, 400u, 5000u}) {
            clock.AdvanceMs(7000);
            Result r = Evaluate(s, kbps);
            EXPECT_EQ(kbps, r.kbps);
            EXPECT_EQ(sizes.widthList[s.CurrentLevel()], r.width);
            EXPECT_GE(r.fps, sizes.minFrameRate[s.CurrentLevel()]);
            EXPECT_LE(r.fps, sizes.maxFrameRate[s.CurrentLevel()]);
        }
    }
    // A level with a maximum still caps.
    ResolutionLevelScope mixed = ThreeLevels();
    mixed.listSize = 1;
    vme_test::ManualTickClock clock;
    ResolutionLevelSelector capped;
    capped.SetScope(mixed, 320, 180);
    EXPECT_EQ(300u, Evaluate(capped, 900).kbps);
}

TEST(VCMQmResolutionNewTest, StoresScopeAndSize)
{
    VCMQmResolutionNew qm;
    VCMQmScope scope{};
    scope.listSize = 14;
    scope.widthList[10] = 1920;
    qm.SetScope(scope);
    EXPECT_EQ(11, qm.Scope().listSize);
    EXPECT_EQ(1920, qm.Scope().widthList[10]);
    EXPECT_EQ(11, qm.CurListNO());
    qm.SetResolution(640, 360);
    EXPECT_EQ(640, qm.Width());
    EXPECT_EQ(360, qm.Height());
}
