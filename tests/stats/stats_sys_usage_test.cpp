// System usage: the /proc readers against fixture files (difference rule,
// cap, rounding, page arithmetic), the system-info record and its JSON,
// the report's block, and the real files of this process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "common/temp_dir.h"
#include "room/rtc_room_on_stats.h"
#include "stats/rtc_stats_quality_record.h"
#include "stats/rtc_sys_usage.h"
#include "stats_fixture.h"

namespace {

using Json = nlohmann::json;
using dodada_test::TempDir;
using dodada_test::WriteFileText;

// Time in milliseconds that TestNow hands to the readers in place of a real clock. It is a global
// and keeps its value between tests, so a test that samples the app's CPU sets it before each new
// reading, or leaves it alone to show that no time has passed.
uint64_t g_nowMs = 0;
uint64_t TestNow()
{
    return g_nowMs;
}

// Fixture /proc files in a temporary folder, 100 ticks a second, one CPU,
// 4096-byte pages.
class ProcFiles {
public:
    // Fills in the paths only; no file exists until Device, Process or Memory writes it, so a test
    // writes what it needs before it samples. With 100 ticks a second one tick is 10 ms, and with
    // one CPU the app's share needs no division by cores.
    ProcFiles()
    {
        sources_.procStat = paths_[0].c_str();
        sources_.selfStat = paths_[1].c_str();
        sources_.memInfo = paths_[2].c_str();
        sources_.selfStatm = paths_[3].c_str();
        sources_.nowMs = TestNow;
        sources_.clockTicks = 100;
        sources_.cpuCount = 1;
        sources_.pageSize = 4096;
        RtcSysSetUsageSources(&sources_);
    }
    // Null selects the default sources again. Without this the readers could go on using path
    // pointers into strings that die with this object.
    ~ProcFiles() { RtcSysSetUsageSources(nullptr); }
    // Not copyable: a copied sources_ would point at the path strings of the other object, and two
    // destructors would both reset the sources.
    ProcFiles(const ProcFiles &) = delete;
    ProcFiles &operator=(const ProcFiles &) = delete;

    void Device(uint32_t user, uint32_t nice, uint32_t system, uint32_t idle)
    {
        // The columns after idle hold 7 and 3 to show that they stay out of the total: 100 + 100
        // busy of 1000 must give exactly 20, while a total of 1010 would give 19.8. The cpu0 line
        // has other numbers, so reading it in place of the first line would show as well.
        Write(0, "cpu  " + std::to_string(user) + " " + std::to_string(nice) + " " + std::to_string(system) + " " +
                     std::to_string(idle) + " 7 0 3 0 0 0\ncpu0 1 2 3 4\n");
    }
    // utime and stime in ticks; the process started at startTicks after boot.
    void Process(uint64_t utime, uint64_t stime, uint64_t startTicks)
    {
        // A command name with blanks and a ')' inside.
        Write(1, "4242 (my (odd) app) S 1 4242 4242 0 -1 4194304 100 0 0 0 " + std::to_string(utime) + " " +
                     std::to_string(stime) + " 0 0 20 0 5 0 " + std::to_string(startTicks) + " 123456 789\n");
    }
    // The device's ratio is active / (free + active), and the app's ratio is its resident bytes
    // over that same sum. MemTotal, MemAvailable and Inactive hold figures that fit neither, so
    // picking up a wrong line changes the result.
    void Memory(uint64_t freeKb, uint64_t activeKb, uint64_t residentPages)
    {
        Write(2, "MemTotal: 999999 kB\nMemFree: " + std::to_string(freeKb) + " kB\nMemAvailable: 5 kB\nActive: " +
                     std::to_string(activeKb) + " kB\nInactive: 77 kB\n");
        // The resident pages are the second column; the first one, the whole size, stays at 1000.
        Write(3, "1000 " + std::to_string(residentPages) + " 50 10 0 90 0\n");
    }

private:
    // A failed ASSERT returns from Write alone: the test is marked as failed but runs on with the
    // file missing or old.
    void Write(int index, const std::string &text) { ASSERT_TRUE(WriteFileText(paths_[index], text)); }

    // The order of these members matters: paths_ is built from dir_, and the constructor takes
    // pointers into paths_. The folder is destroyed last, after the strings that name files in it.
    TempDir dir_{"sysusage"};
    std::string paths_[4] = {dir_.Join("stat"), dir_.Join("self_stat"), dir_.Join("meminfo"), dir_.Join("statm")};
    RtcSysUsageSources sources_{};
};

TEST(SysUsage, DeviceCpuDifferenceRule)
{
    // Counters as the kernel gives them, as running totals and not as steps; expected is the
    // percentage read after this sample.
    struct Sample {
        uint32_t user, nice, system, idle;
        double expected;
    };
    struct Case {
        const char *name;
        std::vector<Sample> samples;
    };
    // The last case has idle going back from 100 to 50: busy grows by 100 while the total grows by
    // only 50, which would be 200 %. In the third case the step is 20 + 10 + 7 = 37 busy ticks of
    // 100, and its first sample of zeros would divide 0 by 0 without a guard.
    const Case cases[] = {
        {"first sample covers the time since boot", {{100, 0, 100, 800, 20}}},
        {"no ticks in between give 0", {{100, 0, 100, 800, 20}, {100, 0, 100, 800, 0}}},
        {"user, nice and system count as busy", {{0, 0, 0, 0, 0}, {20, 10, 7, 63, 37}}},
        {"a figure above 100 is capped", {{100, 0, 0, 100, 50}, {200, 0, 0, 50, 100}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case also starts the stored counters afresh. Otherwise the second
        // case, which opens with the figures of the first, would read 0 there and not 20.
        ProcFiles files;
        for (const Sample &s : c.samples) {
            files.Device(s.user, s.nice, s.system, s.idle);
            // Starts at a value no reading can give, so an output left unwritten fails the
            // comparison.
            double cpu = -1;
            ASSERT_EQ(RtcServiceGetDeviceCpu(&cpu), 0U);
            EXPECT_FALSE(std::isnan(cpu));
            EXPECT_EQ(cpu, s.expected);
        }
    }
}

// One run of four readings, each measured from the one before, so the steps can't be reordered.
// The first has no earlier reading and is measured from the start of the process: 1000 ticks are
// 10 s, and 20 s - 10 s leaves 10 s.
TEST(SysUsage, AppCpuOverElapsedTimeAndCpus)
{
    ProcFiles files;
    // Started 10 s after boot, now 20 s after boot with 2.5 s of CPU: 25 %.
    files.Process(200, 50, 1000);
    g_nowMs = 20000;
    double cpu = -1;
    ASSERT_EQ(RtcServiceGetAppCpu(&cpu), 0U);
    EXPECT_DOUBLE_EQ(cpu, 25.0);
    // 18.97 s of CPU in the next 50 s: 37.94 %, kept with one decimal.
    files.Process(200 + 1500, 50 + 397, 1000);
    g_nowMs = 70000;
    ASSERT_EQ(RtcServiceGetAppCpu(&cpu), 0U);
    EXPECT_DOUBLE_EQ(cpu, 37.9);
    // No time passed: 0.
    ASSERT_EQ(RtcServiceGetAppCpu(&cpu), 0U);
    EXPECT_EQ(cpu, 0.0);
    // One tick (10 ms) counted within 2 ms: the share stops at 100.
    files.Process(200 + 1500 + 1, 50 + 397, 1000);
    g_nowMs = 70002;
    ASSERT_EQ(RtcServiceGetAppCpu(&cpu), 0U);
    EXPECT_EQ(cpu, 100.0);
}

// Shows the page arithmetic first, then what is left when the figures are zero or the files can't
// be opened.
TEST(SysUsage, MemoryFromPagesAndMeminfo)
{
    ProcFiles files;
    files.Memory(3000, 1000, 375);  // 375 pages of 4096 bytes = 1536000 bytes
    int32_t appKb = -1;
    double appRatio = -1;
    double deviceRatio = -1;
    ASSERT_EQ(RtcServiceGetMemInfo(&appKb, &appRatio, &deviceRatio), 0U);
    // 1536000 bytes / 1024.
    EXPECT_EQ(appKb, 1500);
    // 1000 / (3000 + 1000).
    EXPECT_DOUBLE_EQ(deviceRatio, 25.0);
    EXPECT_DOUBLE_EQ(appRatio, 37.5);  // 1536000 / (4000 KiB)
    // Unreadable or empty sources give 0, not NaN.
    files.Memory(0, 0, 0);
    // Free and active are both 0 here, so both ratios would divide by zero.
    ASSERT_EQ(RtcServiceGetMemInfo(&appKb, &appRatio, &deviceRatio), 0U);
    EXPECT_EQ(appKb, 0);
    EXPECT_EQ(appRatio, 0.0);
    EXPECT_EQ(deviceRatio, 0.0);
    RtcSysUsageSources missing{};
    missing.procStat = missing.selfStat = missing.memInfo = missing.selfStatm = "/nonexistent/proc/file";
    // Takes the place of the fixture's sources for the rest of the test; the destructor of files
    // then puts the defaults back.
    RtcSysSetUsageSources(&missing);
    RtcNotifyOnStatsInfo info{};
    // A figure left over from before: reading 0 afterwards shows that the field was overwritten,
    // though the call still reports success.
    info.cpuAppUsage = 9;
    ASSERT_EQ(RtcServiceOnStatsGetSysInfo(&info), 0U);
    EXPECT_EQ(info.cpuAppUsage, 0.0);
    EXPECT_EQ(info.memoryAppUsageInKbytes, 0U);
    EXPECT_EQ(RtcServiceOnStatsGetSysInfo(nullptr), 1U);
    EXPECT_EQ(RtcServiceGetSysInfo(nullptr), 1U);
}

TEST(SysUsage, RealProcFiles)
{
    RtcSysSetUsageSources(nullptr);
    // Works out the resident size on its own as a yardstick for the reader. It uses EXPECT because
    // ASSERT can't be used in a function that returns a value.
    auto residentKb = [] {
        unsigned long size = 0;
        unsigned long pages = 0;
        FILE *f = std::fopen("/proc/self/statm", "r");
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            EXPECT_EQ(std::fscanf(f, "%lu %lu", &size, &pages), 2);
            std::fclose(f);
        }
        return static_cast<int64_t>(pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) / 1024);
    };
    RtcNotifyOnStatsInfo info{};
    // The second round goes through the difference rule with very little time since the first,
    // where a division by zero or a share above 100 would be most likely.
    for (int i = 0; i < 2; ++i) {
        const int64_t before = residentKb();
        ASSERT_EQ(RtcServiceOnStatsGetSysInfo(&info), 0U);
        const int64_t after = residentKb();
        for (double figure : {info.cpuAppUsage, info.cpuTotalUsage, info.memoryAppUsageRatio,
                              info.memoryTotalUsageRatio}) {
            EXPECT_GE(figure, 0.0);
            EXPECT_LE(figure, 100.0);
        }
        const int64_t pageKb = sysconf(_SC_PAGESIZE) / 1024;
        // The process may grow or shrink between the readings, so the figure is held between the
        // two yardsticks with one page of slack on each side.
        EXPECT_GE(static_cast<int64_t>(info.memoryAppUsageInKbytes), before - pageKb);
        EXPECT_LE(static_cast<int64_t>(info.memoryAppUsageInKbytes), after + pageKb);
        EXPECT_GT(info.memoryAppUsageInKbytes, 0U);
        EXPECT_GT(info.memoryTotalUsageRatio, 0.0);
    }
    // The periodic report takes its CPU and memory figures from here.
    RtcNotifyOnStatsInfo report{};
    ASSERT_EQ(RtcOnStatsGetParams(&report), 0);
    EXPECT_GT(report.memoryAppUsageInKbytes, 0U);
    EXPECT_GT(report.memoryTotalUsageRatio, 0.0);
}

class SysInfoRecord : public stats_test::StatsFixture {
protected:
    void SetUp() override
    {
        StatsFixture::SetUp();
        handle_ = RtcRoomHandleCreate(nullptr, nullptr);
        ASSERT_NE(handle_, RTC_ROOM_HANDLE_NONE);
        RtcRoomSetThreadLocalHandleNoLog(handle_);
        StartStats();
    }
    RtcRoomHandle handle_ = RTC_ROOM_HANDLE_NONE;
};

// Samples the same load twice, once into a body and once into a record, to tell the precision of
// the figures from that of the JSON.
TEST_F(SysInfoRecord, RecordKeepsOneDecimalAndJsonWholeNumbers)
{
    ProcFiles files;
    // The readings of these zero counters at 1 s are thrown away; they only set the base from
    // which the next ones are measured.
    files.Device(0, 0, 0, 0);
    files.Process(0, 0, 0);
    files.Memory(3000, 1000, 375);
    g_nowMs = 1000;
    double ignored = 0;
    ASSERT_EQ(RtcServiceGetDeviceCpu(&ignored), 0U);
    ASSERT_EQ(RtcServiceGetAppCpu(&ignored), 0U);
    files.Device(20, 10, 7, 63);
    // 1500 + 397 ticks are 18.97 s of CPU over the 50 s since the base, so 37.94 %, kept as 37.9.
    files.Process(1500, 397, 0);
    g_nowMs = 51000;

    RtcStatsSysInfoBody body{};
    RtcStatsSysInfoBody expected{37.0, 37.9, 25.0, 1500, 37.5};
    // Sample into a body with the same figures the record will carry.
    ASSERT_EQ(RtcServiceGetSysInfo(&body), 0U);
    EXPECT_EQ(body.deviceCpu, expected.deviceCpu);
    EXPECT_DOUBLE_EQ(body.appCpu, expected.appCpu);
    EXPECT_DOUBLE_EQ(body.deviceMemRatio, expected.deviceMemRatio);
    EXPECT_EQ(body.appMemKb, expected.appMemKb);
    EXPECT_DOUBLE_EQ(body.appMemRatio, expected.appMemRatio);

    // The record of the same state: the encoder truncates.
    files.Device(40, 20, 14, 126);
    // The counters move by the same steps as before (37 busy of 100 ticks, 1897 ticks in 50 s).
    // Sampling consumes the difference, so without new steps the record would carry 0 for both CPU
    // figures.
    files.Process(3000, 794, 0);
    g_nowMs = 101000;
    ASSERT_EQ(RtcServiceTrackSysInfoStats(1234), 0U);
    // The record is delivered by the statistics thread, so the test has to wait before it looks.
    ASSERT_TRUE(delivered_.WaitRecords(1));
    const auto records = delivered_.Records();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].trackId, static_cast<uint32_t>(RTC_STATS_TRACK_SYS_INFO));
    EXPECT_EQ(records[0].eventCode, RTC_STATS_EVENT_SYS_INFO);
    const Json json = Json::parse(records[0].json);
    EXPECT_EQ(json["device_cpu"], 37);
    // 37.9 becomes 37; rounding would give 38.
    EXPECT_EQ(json["app_cpu"], 37);
    EXPECT_EQ(json["mem_ratio"], 25);
    EXPECT_FALSE(json.contains("app_mem"));
    EXPECT_EQ(rtcStatsAdaptSysInfo(nullptr), nullptr);
}

TEST_F(SysInfoRecord, TrackingOffSamplesNothing)
{
    ProcFiles files;
    files.Device(100, 0, 100, 800);
    (void)rtcStatsSetEnable(0);
    EXPECT_EQ(RtcServiceTrackSysInfoStats(0), 0U);
    (void)rtcStatsSetEnable(1);
    // The stored counters are still zero: the next sample covers all ticks.
    double cpu = -1;
    ASSERT_EQ(RtcServiceGetDeviceCpu(&cpu), 0U);
    // 200 busy of 1000 ticks. Had the call with tracking off taken a sample, this one would find
    // no new ticks in the unchanged file and give 0.
    EXPECT_EQ(cpu, 20.0);
    EXPECT_TRUE(delivered_.Records().empty());
}

}  // namespace
