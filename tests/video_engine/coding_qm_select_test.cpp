// Quality-mode objects: image types, rate ratio, budget and switches.
#include <gtest/gtest.h>

#include "video_engine/coding/frame_types.h"
#include "video_engine/coding/qm_select.h"

using namespace vme_engine;

TEST(QmResolutionTest, ImageTypeAndRateRatio)
{
    struct Case {
        uint32_t width;
        uint32_t height;
        uint8_t type;
        float ratio;
    };
    // The ratio grows with the pixel count inside a type: 400 x 300 has 120000 pixels against
    // 76800 for 320 x 240, so 0.9 x 120000 / 76800 = 1.40625. It stops at 1.5, as the 4096 x 2048
    // row shows.
    const Case cases[] = {
        {1280, 720, 6, 1.0f},   {1920, 1088, 8, 1.0f},   {640, 360, 2, 0.9f * 230400.0f / 168960.0f},
        {160, 120, 0, 1.0f},    {320, 180, 1, 0.9f},     {4096, 2048, 8, 1.5f},
        {96, 96, 0, 0.576f},    {320, 240, 1, 1.0f},     {720, 480, 3, 0.9f * 345600.0f / 307200.0f}, {400, 300, 1, 1.40625f},
    };
    for (const Case &c : cases) {
        VCMQmResolution qm;
        EXPECT_EQ(c.type, qm.UpdateBitrateRation(c.width, c.height)) << c.width << "x" << c.height;
        EXPECT_NEAR(c.ratio, qm.MaxBitrateRatio(), 1e-4f) << c.width << "x" << c.height;
    }
}

TEST(QmResolutionTest, InitializeRefusesBadSettingsAndKeepsOldValues)
{
    VCMQmResolution qm;
    EXPECT_EQ(0, qm.GetInitialImageType());
    // A valid setup comes first, so every later refusal has values it could damage.
    ASSERT_EQ(VCM_OK, qm.Initialize(1280, 720, 0, 0, 1000.0f, 25.0f));
    EXPECT_EQ(6, qm.GetInitialImageType());
    const struct {
        uint32_t w, h;
        float fps;
    } bad[] = {{640, 360, 31.0f}, {640, 360, 0.5f}, {95, 360, 15.0f}, {4097, 360, 15.0f}, {640, 95, 15.0f},
               {640, 2049, 15.0f}};
    // All bad rows go through the same object. Each breaks a single bound, so a field stored
    // before its check would show in the values read after the loop.
    for (const auto &b : bad) {
        EXPECT_EQ(VCM_PARAMETER_ERROR, qm.Initialize(b.w, b.h, 0, 0, 300.0f, b.fps)) << b.w << "x" << b.h;
    }
    EXPECT_EQ(6, qm.GetInitialImageType());
    EXPECT_EQ(1280u, qm.NativeWidth());
    EXPECT_FLOAT_EQ(1000.0f, qm.TargetBitRate());
    EXPECT_FLOAT_EQ(25.0f, qm.UserFrameRate());
    EXPECT_EQ(25, qm.Decision().frameRate);
}

TEST(QmResolutionTest, BudgetAndBufferLevel)
{
    VCMQmResolution qm;
    // The buffer starts at half a second of the target rate, 0.5 x 100 = 50 kbit, and each frame
    // earns 100 / 10 = 10 kbit.
    ASSERT_EQ(VCM_OK, qm.Initialize(640, 360, 0, 1, 100.0f, 10.0f));
    EXPECT_EQ(1u, qm.Decision().using360p[0]);
    EXPECT_FLOAT_EQ(50.0f, qm.BufferLevel());
    EXPECT_FLOAT_EQ(10.0f, qm.PerFrameBudget());
    qm.UpdateEncodedSize(6000, kVideoFrameDelta);  // 48 kbit: 50 + 10 - 48 = 12
    EXPECT_FLOAT_EQ(12.0f, qm.BufferLevel());
    EXPECT_EQ(0u, qm.LowBufferCount());
    qm.UpdateEncodedSize(6000, kVideoFrameDelta);  // -26, at most 0.06 x 100
    EXPECT_EQ(1u, qm.LowBufferCount());
    EXPECT_EQ(12000, qm.EncodedBytes());
    EXPECT_EQ(2u, qm.FrameCount());

    // A later codec averages the per-frame budget over both frame rates.
    ASSERT_EQ(VCM_OK, qm.Initialize(640, 360, 0, 0, 600.0f, 30.0f));
    // The new bit rate is divided by the new and by the earlier frame rate: (20 + 60) / 2 = 40
    // kbit.
    EXPECT_FLOAT_EQ(0.5f * (600.0f / 30.0f + 600.0f / 10.0f), qm.PerFrameBudget());
    EXPECT_EQ(0u, qm.FrameCount());

    // Without a frame added here the counters would already be zero after Initialize, and Reset
    // would prove nothing.
    qm.UpdateEncodedSize(1000, kVideoFrameKey);
    qm.Reset();
    EXPECT_EQ(0u, qm.FrameCount());
    EXPECT_EQ(0, qm.EncodedBytes());
}

TEST(QmResolutionTest, UserFrameRateRangeNeedsTheSwitchAndAnOrderedRange)
{
    struct Case {
        uint32_t enable;
        uint32_t maxRate;
        uint32_t minRate;
        uint32_t wantMax;
        uint32_t wantMin;
    };
    const Case cases[] = {
        {0, 20, 15, 30, 1}, {1, 15, 20, 30, 1}, {1, 20, 0, 30, 1}, {1, 20, 15, 20, 15}, {1, 12, 12, 12, 12},
    };
    for (const Case &c : cases) {
        VCMQmResolution qm;
        // The switch goes first because a range given while it is off is ignored. The limits then
        // stay at 30 and 1, as they do for a minimum of 0 or one above the maximum; equal limits
        // are accepted.
        qm.EnableARSCtrlFrameRate(c.enable);
        qm.SetUserFrameRateRange(c.maxRate, c.minRate);
        EXPECT_EQ(c.wantMax, qm.UserMaxFrameRate());
        EXPECT_EQ(c.wantMin, qm.UserMinFrameRate());
    }
}

TEST(QmRobustnessTest, FactorUnchanged)
{
    VCMQmRobustness r;
    // The bit rates and the loss are held fixed, so the loop shows only that the factor passes
    // through as given, including both ends of its range.
    for (int f : {0, 51, 128, 255}) {
        EXPECT_EQ(f, r.AdjustFecFactor(static_cast<uint8_t>(f), 100.0f, 0.1f, 300.0f));
    }
    EXPECT_TRUE(r.SetUepProtection(51, 0.1f, true, 300.0f));
}
