// System information: the application state (host and engine), the core
// count warning, the overrun report of SleepMS, device texts and the seed.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "trace_capture.h"
#include "video_engine/common/sys_info.h"

namespace {

using vme_engine::SysInfoGetWrapper;

uint8_t ReadState(SysInfoGetWrapper &info)
{
    uint8_t state = 99;
    EXPECT_EQ(info.GetAppState(state), 0);
    return state;
}

// One process-wide sequence: the host's state is reported until the engine
// sets one, which then wins over anything the host says later.
TEST(VideoSysInfo, AppStateTable)
{
    struct Step {
        const char *what;
        int hostState;    // -1: the host says nothing
        int engineState;  // -1: no SetAppState
        uint8_t expected;
    };
    const Step steps[] = {
        {"nothing set yet", -1, -1, 0},       {"host background", 2, -1, 2}, {"host active", 0, -1, 0},
        {"host resigning", 1, -1, 1},         {"engine sets 1", -1, 1, 1},   {"host background later", 2, -1, 1},
        {"host active later", 0, -1, 1},      {"engine sets 2", -1, 2, 2},   {"engine sets 0", -1, 0, 0},
        {"host background at the end", 2, -1, 0},
    };
    std::unique_ptr<SysInfoGetWrapper> info(SysInfoGetWrapper::Create());
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.hostState >= 0) {
            vme_engine::DeviceStateManager::SharedManager().SetApplicationState(
                static_cast<uint8_t>(step.hostState));
        }
        if (step.engineState >= 0) {
            EXPECT_EQ(info->SetAppState(static_cast<uint8_t>(step.engineState)), 0);
        }
        EXPECT_EQ(ReadState(*info), step.expected);
        // Another object sees the same process-wide state.
        std::unique_ptr<SysInfoGetWrapper> other(SysInfoGetWrapper::Create());
        EXPECT_EQ(ReadState(*other), step.expected);
    }
}

TEST(VideoSysInfo, CoreCountIsOneWithOneWarning)
{
    vme_test::TraceCapture capture(2);
    vme_engine::ResetCoreCountForTest();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(vme_engine::DetectNumberOfCores(), 1);
    }
    ASSERT_TRUE(capture.Flush());
    const auto lines = capture.Matching("No function to get number of cores");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, vme_engine::kTraceModule);
    EXPECT_EQ(lines[0].level, vme_engine::kTraceWarning);
}

// A test clock that the injected sleep moves on by the requested time plus
// an extra amount.
int64_t g_fakeNowMs = 1000;
int64_t g_extraMs = 0;

void FakeSleep(uint32_t microseconds)
{
    g_fakeNowMs += microseconds / 1000 + g_extraMs;
}

int64_t FakeClock()
{
    return g_fakeNowMs;
}

struct FakeSleepScope {
    FakeSleepScope()
    {
        vme_engine::SetSleepHooksForTest(&FakeSleep, &FakeClock);
        vme_engine::ResetSleepOverrunCountForTest();
    }
    ~FakeSleepScope()
    {
        vme_engine::SetSleepHooksForTest(nullptr, nullptr);
    }
};

TEST(VideoSysInfo, SleepOverrunCountsFromMsPlus11)
{
    FakeSleepScope fake;
    struct Case {
        int ms;
        int64_t extra;
        bool overrun;
    };
    const Case cases[] = {{20, 0, false}, {20, 10, false}, {20, 11, true}, {0, 11, true}, {100, 10, false}, {100, 40, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE("sleep " + std::to_string(c.ms) + " taking " + std::to_string(c.ms + c.extra));
        vme_engine::ResetSleepOverrunCountForTest();
        g_extraMs = c.extra;
        vme_engine::SleepMS(c.ms);
        EXPECT_EQ(vme_engine::SleepOverrunCountForTest(), c.overrun ? 1u : 0u);
    }
}

TEST(VideoSysInfo, SleepOverrunReportedFirstAndEvery50th)
{
    vme_test::TraceCapture capture(2);  // warnings and errors
    FakeSleepScope fake;
    g_extraMs = 15;
    for (int i = 0; i < 101; ++i) {
        vme_engine::SleepMS(20);
    }
    EXPECT_EQ(vme_engine::SleepOverrunCountForTest(), 101u);
    // Overruns 1, 51 and 101: a timing warning (a busy machine, not the
    // library's fault) and a report each.
    ASSERT_TRUE(capture.Flush());
    const auto lines = capture.Matching("SleepMs Exception, Need sleep time :20 but Real Sleep time :35");
    EXPECT_EQ(lines.size(), 3u);
    for (const auto &line : lines) {
        EXPECT_EQ(line.kind, vme_engine::kTraceTiming);
        EXPECT_EQ(line.level, vme_engine::kTraceWarning);
        EXPECT_EQ(line.queued, 1);
    }
    const auto reports = capture.Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], "SEND_PROCESS_TAG|SleepMs Exception, Need sleep time :20, but Real Sleep ms: 35");
}

TEST(VideoSysInfo, RealSleepTakesAboutItsTime)
{
    const int64_t start = vme_engine::GetMicroseconds();
    vme_engine::SleepMS(20);
    const int64_t elapsedUs = vme_engine::GetMicroseconds() - start;
    EXPECT_GE(elapsedUs, 19000);
    EXPECT_LT(elapsedUs, 2000000);
}

TEST(VideoSysInfo, DeviceTextsProcessorsMemoryAndSeed)
{
    struct utsname name {};
    ASSERT_EQ(uname(&name), 0);
    EXPECT_EQ(std::string(vme_engine::GetDeviceModelString()), name.machine);
    EXPECT_EQ(std::string(vme_engine::GetDeviceModel()), name.machine);
    EXPECT_EQ(std::string(vme_engine::GetSystemName()), name.sysname);
    EXPECT_GT(vme_engine::GetSystemVersion(), 0.0f);
    EXPECT_EQ(vme_engine::GetProcessorCount(), static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GT(vme_engine::GetPhysicalMemoryBytes(), 0);
    EXPECT_GE(vme_engine::GetFreeMemoryMiB(), 0);
    // Eight random bytes: three seeds in a row are not all alike.
    const uint64_t a = vme_engine::GenerateRandomSeed();
    const uint64_t b = vme_engine::GenerateRandomSeed();
    const uint64_t c = vme_engine::GenerateRandomSeed();
    EXPECT_FALSE(a == b && b == c);
}

}  // namespace
