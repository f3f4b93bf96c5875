// Clock compensation: calibration at 300 ms to exactly the target delay,
// the low-latency target, overflow reset, refused adjustments, wrapping,
// monitoring statistics and the average-based correction, and the playout
// and capture threads writing and reading at once while the statistics are
// taken.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/clkcomp/vme_clk_comp.h"
#include "vme_test_env.h"

namespace {

constexpr uint32_t kDevRate = 44100;
constexpr uint32_t kProcRate = 16000;
constexpr uint32_t kFrame = 160;

int32_t g_playout = 2205;  // 50 ms at the device rate
int32_t g_capture = 882;   // 20 ms
int32_t g_estimate = 80;
bool g_latencyFails = false;

uint32_t Playout(int32_t *samples)
{
    *samples = g_playout;
    return g_latencyFails ? 1U : 0U;
}
uint32_t Capture(int32_t *samples)
{
    *samples = g_capture;
    return g_latencyFails ? 1U : 0U;
}
int32_t Estimate()
{
    return g_estimate;
}

int16_t Sample(uint32_t i)
{
    return static_cast<int16_t>(i % 30000 + 1);  // never 0: silence is told apart
}

class ClkComp : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_playout = 2205;
        g_capture = 882;
        g_estimate = 80;
        g_latencyFails = false;
        VME_ClkComp_SetDeviceHooks(Playout, Capture, Estimate);
    }
    void TearDown() override
    {
        VME_ClkComp_Destroy(comp_);
        VME_ClkComp_SetDeviceHooks(nullptr, nullptr, nullptr);
    }
    void Create(uint32_t frames = 100) { ASSERT_EQ(VME_CLK_Monitor_Init(&comp_, kDevRate, kProcRate, frames), 0); }
    void Write(uint32_t count)
    {
        std::vector<int16_t> frame(count);
        for (uint32_t i = 0; i < count; ++i) {
            frame[i] = Sample(written_++);
        }
        ASSERT_EQ(VME_ClkComp_Apply(comp_, 0, frame.data(), count), 0);
    }
    std::vector<int16_t> Read(uint32_t count)
    {
        std::vector<int16_t> out(count, -1);
        EXPECT_EQ(VME_ClkComp_Apply(comp_, 1, out.data(), count), 0);
        return out;
    }
    // 10 ms cycles (write then read) until calibrated; the cycle count.
    int CycleUntilCalibrated()
    {
        for (int cycle = 1; cycle <= 200; ++cycle) {
            Write(kFrame);
            std::vector<int16_t> out = Read(kFrame);
            for (int16_t s : out) {
                EXPECT_EQ(s, 0) << "reference is silent until calibrated";
            }
            if (comp_->ucCalibrated != 0) {
                return cycle;
            }
        }
        return -1;
    }

    vme_test::LogFolder log_;
    VME_CLK_COMP_STRU *comp_ = nullptr;
    uint32_t written_ = 0;
};

struct TargetCase {
    std::string name;
    int32_t estimate;
    uint32_t targetSamples;  // at the processing rate
};

class Calibration : public ClkComp, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(Calibration, SilenceUntil300MsThenPlayoutDelayedByExactlyTheTarget)
{
    g_estimate = GetParam().estimate;
    Create();
    EXPECT_EQ(CycleUntilCalibrated(), 30) << "300 ms of playout buffered first";
    EXPECT_EQ(comp_->pstBuf->uiFill, GetParam().targetSamples);
    for (int cycle = 0; cycle < 50; ++cycle) {
        Write(kFrame);
        std::vector<int16_t> out = Read(kFrame);
        uint32_t first = written_ - GetParam().targetSamples - kFrame;
        for (uint32_t i = 0; i < kFrame; ++i) {
            ASSERT_EQ(out[i], Sample(first + i)) << "cycle " << cycle << " sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ClkComp, Calibration,
                         ::testing::Values(
                             // capture + playout latency: 3087 device samples -> 1120 at 16 kHz (70 ms)
                             TargetCase {"DeviceRoundTrip", 80, 1120},
                             // below 40 ms: 10 ms whatever the latencies say
                             TargetCase {"LowLatencyEstimate37", 37, 160}),
                         [](const auto &info) { return info.param.name; });

struct GrowthCase {
    std::string name;
    int32_t growth;          // added to the playout latency after the first measurement
    uint32_t targetSamples;  // at the processing rate
};

class LatencyGrowth : public ClkComp, public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(LatencyGrowth, OneFrameMoreIsTakenAsTheCorrectedLengthAnythingElseIsNot)
{
    Create();
    for (int cycle = 0; cycle < 21; ++cycle) {  // 210 ms: the first measurement is kept
        Write(kFrame);
        (void)Read(kFrame);
    }
    ASSERT_EQ(comp_->ulDevLenStat, 3087U);
    g_playout += GetParam().growth;
    EXPECT_EQ(CycleUntilCalibrated(), 9);
    EXPECT_EQ(comp_->pstBuf->uiFill, GetParam().targetSamples);
}

INSTANTIATE_TEST_SUITE_P(ClkComp, LatencyGrowth,
                         ::testing::Values(GrowthCase {"GrowsByTenMs", 441, 1280},
                                           GrowthCase {"GrowsByTenMsAndTen", 451, 1280},
                                           GrowthCase {"GrowsByFarMore", 900, 1120},
                                           GrowthCase {"Shrinks", -441, 960}),
                         [](const auto &info) { return info.param.name; });

TEST_F(ClkComp, UnavailableLatencyKeepsTheReferenceSilent)
{
    g_latencyFails = true;
    Create();
    EXPECT_EQ(CycleUntilCalibrated(), -1);
}

TEST_F(ClkComp, OverflowAt990MsDropsTheFrameAndStartsAgain)
{
    Create();
    for (int i = 0; i < 99; ++i) {
        Write(kFrame);
    }
    ASSERT_EQ(comp_->pstBuf->uiFill, 15840U);
    Write(2 * kFrame);
    EXPECT_EQ(comp_->pstBuf->uiFill, 0U);
    EXPECT_EQ(comp_->ucCalibrated, 0);
    VME_CLK_MONITOR_STRU stats {};
    ASSERT_EQ(VME_ClkComp_GetStats(comp_, &stats), 0);
    EXPECT_EQ(stats.iFullRefCount, 1) << "the overflow stays counted";
    written_ = 0;
    EXPECT_EQ(CycleUntilCalibrated(), 30) << "measured anew";
}

struct AdjustCase {
    std::string name;
    uint32_t fill;
    int32_t adjust;
    int32_t result;
    uint32_t fillAfter;
};

class Adjust : public ClkComp, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(Adjust, MovesTheReadPointerOrRefuses)
{
    Create(2);  // 320 samples
    Write(GetParam().fill);
    int16_t *readBefore = comp_->pstBuf->psRead;
    EXPECT_EQ(VME_ClkComp_AdjustCircularBuf(comp_->pstBuf, GetParam().adjust), GetParam().result);
    EXPECT_EQ(comp_->pstBuf->uiFill, GetParam().fillAfter);
    if (GetParam().result != 0) {
        EXPECT_EQ(comp_->pstBuf->psRead, readBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(ClkComp, Adjust,
                         ::testing::Values(AdjustCase {"Nothing", 100, 0, 0, 100},
                                           AdjustCase {"BackWithinFreeSpace", 100, 220, 0, 320},
                                           AdjustCase {"BackBeyondFreeSpace", 100, 221, -1, 100},
                                           AdjustCase {"ForwardWithinFill", 100, -100, 0, 0},
                                           AdjustCase {"ForwardBeyondFill", 100, -101, -1, 100}),
                         [](const auto &info) { return info.param.name; });

TEST_F(ClkComp, ReadsAndWritesWrapWithoutLossOrRepeat)
{
    Create(2);  // 320 samples: the sizes below cross the end again and again
    comp_->ucCalibrated = 1;
    uint32_t read = 0;
    for (int i = 0; i < 60; ++i) {
        Write(150);
        std::vector<int16_t> out = Read(150);
        for (uint32_t k = 0; k < 150; ++k) {
            ASSERT_EQ(out[k], Sample(read + k)) << "round " << i;
        }
        read += 150;
    }
    // Moving the read pointer back across the start gives the old samples.
    ASSERT_EQ(VME_ClkComp_AdjustCircularBuf(comp_->pstBuf, 100), 0);
    std::vector<int16_t> again = Read(100);
    for (uint32_t k = 0; k < 100; ++k) {
        EXPECT_EQ(again[k], Sample(read - 100 + k));
    }
}

TEST_F(ClkComp, EmptyReferenceGivesSilenceAndIsCounted)
{
    Create();
    comp_->ucCalibrated = 1;
    std::vector<int16_t> out = Read(kFrame);
    for (int16_t s : out) {
        EXPECT_EQ(s, 0);
    }
    VME_CLK_MONITOR_STRU stats {};
    ASSERT_EQ(VME_ClkComp_GetStats(comp_, &stats), 0);
    EXPECT_EQ(stats.iEmptyRefCount, 1);
    std::vector<int16_t> big(VME_CLK_MAX_READ + 1);
    EXPECT_EQ(VME_ClkComp_Apply(comp_, 1, big.data(), VME_CLK_MAX_READ + 1), -1);
}

TEST_F(ClkComp, MonitoringReportsTheTargetAndRestartsMaximaAfterARead)
{
    g_estimate = 67;
    Create();
    ASSERT_EQ(CycleUntilCalibrated(), 30);
    Write(kFrame);
    (void)Read(kFrame);
    VME_CLK_MONITOR_STRU stats {};
    ASSERT_EQ(VME_ClkComp_GetStats(comp_, &stats), 0);
    EXPECT_EQ(stats.iTargetMs, 40) << "67 - 7 - 20";
    EXPECT_EQ(stats.iHighThresholdMs, 67);
    EXPECT_EQ(stats.iDevValueA, 40);
    EXPECT_EQ(stats.iCurLenMs, 80) << "1280 samples buffered when the read began";
    EXPECT_EQ(stats.iMaxLenMs, 80);
    EXPECT_EQ(stats.iWindowLen, 0) << "no averaging window by default";
    EXPECT_EQ(stats.iAdjustCount, 0);
    EXPECT_EQ(comp_->pstBuf->uiFill, 1120U) << "without a window the delay is kept";
    (void)Read(kFrame);  // first update after the statistics read
    ASSERT_EQ(VME_ClkComp_GetStats(comp_, &stats), 0);
    EXPECT_EQ(stats.iMaxLenMs, 70) << "maxima restarted";
}

TEST_F(ClkComp, AveragingWindowCorrectsTowardsTheTarget)
{
    g_estimate = 67;
    Create();
    ASSERT_EQ(CycleUntilCalibrated(), 30);
    comp_->psClkMonitor->iWindowLen = 1;
    Write(kFrame);
    (void)Read(kFrame);  // average 80 ms >= 67: 40 ms removed, then one frame read
    EXPECT_EQ(comp_->pstBuf->uiFill, 1280U - 640U - kFrame);
    VME_CLK_MONITOR_STRU stats {};
    ASSERT_EQ(VME_ClkComp_GetStats(comp_, &stats), 0);
    EXPECT_EQ(stats.iAdjustCount, 1);
    EXPECT_EQ(stats.iMaxAdjust, 40);
    EXPECT_EQ(stats.iLastAvgMs, 80);
}

TEST_F(ClkComp, ResetEmptiesAndUncalibrates)
{
    Create();
    ASSERT_EQ(CycleUntilCalibrated(), 30);
    VME_ClkComp_Reset(comp_);
    EXPECT_EQ(comp_->ucCalibrated, 0);
    EXPECT_EQ(comp_->pstBuf->uiFill, 0U);
    EXPECT_EQ(comp_->pstBuf->psRead, comp_->pstBuf->psStart);
    EXPECT_EQ(comp_->ulDevLenStat, 0U);
}

// The playout thread writes (twice as fast as the capture thread reads, so
// the buffer overflows and is reset from the writing side) while the capture
// thread calibrates, monitors and reads and a third thread takes the
// statistics. Every frame read is silence or one unbroken run of what was
// written.
TEST_F(ClkComp, PlayoutAndCaptureThreadsShareTheReferenceBuffer)
{
    g_estimate = 67;
    Create(40);
    constexpr int kRounds = 600;
    std::thread writer([this] {
        for (int i = 0; i < 2 * kRounds; ++i) {
            Write(kFrame);
        }
    });
    std::thread reader([this] {
        for (int i = 0; i < kRounds; ++i) {
            std::vector<int16_t> out = Read(kFrame);
            for (uint32_t k = 1; k < kFrame; ++k) {
                const bool silence = out[0] == 0 && out[k] == 0;
                const bool next = out[k] == out[k - 1] % 30000 + 1;
                ASSERT_TRUE(silence || next) << "read " << i << " sample " << k;
            }
        }
    });
    VME_CLK_MONITOR_STRU stats {};
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(VME_ClkComp_GetStats(comp_, &stats), 0);
    }
    writer.join();
    reader.join();
    ASSERT_EQ(VME_ClkComp_GetStats(comp_, &stats), 0);
    EXPECT_GE(stats.iFullRefCount, 1) << "twice as much written as read overflows 400 ms";
    // Writes are counted since the last overflow's reset (the last of the
    // writer's frames may have been one): one more write adds one, or
    // overflows, resets the count and adds to the overflows.
    const VME_CLK_MONITOR_STRU before = stats;
    Write(kFrame);
    ASSERT_EQ(VME_ClkComp_GetStats(comp_, &stats), 0);
    const bool counted = stats.iWriteCount == before.iWriteCount + 1 && stats.iFullRefCount == before.iFullRefCount;
    const bool overflowed = stats.iWriteCount == 0 && stats.iFullRefCount == before.iFullRefCount + 1;
    EXPECT_TRUE(counted || overflowed) << before.iWriteCount << " " << before.iFullRefCount << " -> "
                                       << stats.iWriteCount << " " << stats.iFullRefCount;
}

TEST(ClkCompCreate, RefusedArguments)
{
    VME_CLK_COMP_STRU *comp = reinterpret_cast<VME_CLK_COMP_STRU *>(1);
    EXPECT_EQ(VME_CLK_Monitor_Init(&comp, 44100, 0, 100), -1);
    EXPECT_EQ(comp, nullptr);
    EXPECT_EQ(VME_CLK_Monitor_Init(nullptr, 44100, 16000, 100), -1);
}

}  // namespace
