/*
 * Runs the service log against real files in a temporary folder, from its settings through
 * start-up and shutdown to the cleaning of old runs and the masking of texts. The fixture resets
 * the global log state, fixes the clock and the device id so that the run folder's name can be
 * predicted, and installs fakes that record in g_hooks what the neighbouring subsystems are told.
 * Settings have to come before RtcLogInit, because they are refused while the log file is open.
 * RtcLogInit cleans on a thread of its own, so tests join that thread before they look at the
 * folder. The cleaning tests mostly call RtcLogCleanFolder directly on folders with chosen sizes
 * and modification times, then compare what is left on disk with the removals reported to the
 * hook.
 */
#include "service/rtc_log_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/case_name.h"
#include "common/log_capture.h"
#include "common/temp_dir.h"
#include "control_base/rtc_log_mask.h"
#include "service/rtc_log_clean.h"
#include "service/rtc_log_hooks.h"
#include "support/kavo_time.h"

namespace {

namespace fs = std::filesystem;
using dodada_test::LogCapture;
using dodada_test::ReadFileText;
using dodada_test::TempDir;
using dodada_test::WriteFileText;

// Has the 8-4-4-4-12 hexadecimal form that a run folder name must begin with; a freer text would
// make the current run's folder unrecognisable as one.
constexpr const char *kDeviceId = "0f8e1c2a-3b4d-4e5f-8a9b-0c1d2e3f4a5b";
constexpr uint64_t kFixedWallMs = 1637571903123ULL;
constexpr uint64_t kMiB = 1024 * 1024;

// Replaces the wall clock through KAVO_TimeSetTestHooks, so that the library and FixedCreateTime
// work from the same moment.
uint64_t FixedWallMs()
{
    return kFixedWallMs;
}

// Repeats the library's format from the fixed clock: 1637571903123 ms becomes 1637571903 s and the
// milliseconds are dropped. It uses local time, so the expected text follows the time zone of the
// machine.
std::string FixedCreateTime()
{
    const time_t seconds = static_cast<time_t>(kFixedWallMs / 1000);
    struct tm local {};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof(text), "#%04d_%02d%02d_%02dh%02dm%02ds", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// A run folder name of this library for index i (distinct ids).
std::string RunName(int i)
{
    char name[64];
    // For i = 61 the name starts with 0001003d and ends in 01s: the id keeps names distinct when
    // the seconds repeat, and the remainder keeps the seconds in range.
    std::snprintf(name, sizeof(name), "%08x-1111-4222-8333-444455556666#2021_1122_09h05m%02ds", 0x10000 + i, i % 60);
    return name;
}

// Uses lstat, so a link counts as present by itself, whatever its target. The link tests depend on
// this.
bool Exists(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Sets the time of the link itself where the path is one, and so leaves its target untouched.
void SetMtime(const std::string &path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Makes a run folder holding one sparse file of the given size.
void MakeRunFolder(const std::string &path, uint64_t bytes, time_t mtime)
{
    fs::create_directories(path);
    const std::string file = path + "/rtc_service.log";
    ASSERT_TRUE(WriteFileText(file, ""));
    // The file gets its full length without data being written, so folders of hundreds of MiB take
    // up hardly any disk space or time.
    ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(bytes)), 0);
    // Has to come last: creating the file inside changes the folder's own modification time, which
    // is what the cleaner sorts by.
    SetMtime(path, mtime);
}

// Recording fakes of the neighbouring subsystems.
struct HookRecord {
    // What each fake was called with, in call order. The bool at the end of an http entry tells a
    // null folder from an empty one, since both are stored as an empty string.
    std::vector<std::pair<std::string, uint32_t>> stats;
    std::vector<MediaCtrlLogSettings> media;
    std::vector<std::tuple<uint8_t, int32_t, std::string, bool>> http;
    std::vector<std::pair<std::string, std::string>> removed;
    // Answer of FakeFilesAbsent: 1 lets the cleaner remove upload archives, 0 means that an upload
    // is still pending and keeps them.
    uint32_t filesAbsent = 1;
};
HookRecord g_hooks;

uint32_t FakeStats(const char *path, uint32_t isDefault)
{
    g_hooks.stats.emplace_back(path != nullptr ? path : "", isDefault);
    return 0;
}

uint32_t FakeMedia(const MediaCtrlLogSettings *settings)
{
    // Copies the whole struct, because the pointer need not be valid once the call has returned.
    g_hooks.media.push_back(*settings);
    return 0;
}

uint32_t FakeHttp(uint8_t level, int32_t size, const char *folder)
{
    g_hooks.http.emplace_back(level, size, folder != nullptr ? folder : "", folder != nullptr);
    return 0;
}

uint32_t FakeFilesAbsent()
{
    return g_hooks.filesAbsent;
}

uint32_t FakeRemoved(const char *path, const char *name)
{
    g_hooks.removed.emplace_back(path, name);
    return 0;
}

// The log state and the hooks are global, so SetUp and TearDown both reset them; an open file or a
// folder left by one test would change what the next one is allowed to set.
class ServiceLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RtcLogStateReset();
        g_hooks = HookRecord{};
        const RtcLogHooks hooks{&FakeStats, &FakeMedia, &FakeHttp, &FakeFilesAbsent, &FakeRemoved};
        RtcLogSetHooks(&hooks);
        // The device id has to be known before RtcLogInit, which puts it at the front of the run
        // folder's name.
        ASSERT_EQ(RtcLogSetDeviceId(kDeviceId), 0u);
        KAVO_TimeSetTestHooks(&FixedWallMs, nullptr);
        logDir_ = dir_.Join("logs");
        fs::create_directories(logDir_);
    }

    void TearDown() override
    {
        // The shutdown comes first, while the fakes are still installed, because it reports to the
        // http hook and closes the file inside the temporary folder.
        RtcLogUnInit();
        RtcLogSetLogFunc(nullptr);
        RtcLogStateReset();
        RtcLogSetHooks(nullptr);
        KAVO_TimeResetTestHooks();
    }

    // The double slash is expected: the stored log folder already ends in "/", and the run name is
    // joined to it with one more.
    std::string RunFolder() const { return logDir_ + "//" + kDeviceId + FixedCreateTime() + "/"; }

    TempDir dir_{"rtclog"};
    std::string logDir_;
};

// ---- settings ------------------------------------------------------------

struct ParamCase {
    uint32_t enable;
    uint32_t level;
    int folderLen;  // -1: null folder
    uint32_t expected;
};

class ServiceLogParamTest : public ServiceLogTest, public ::testing::WithParamInterface<ParamCase> {};

// The folder's limit is 226 characters before the closing "/" is added: 226 pass and 227 do not.
// The level is checked even when the log is being disabled (level 4 fails with enable 0), while
// the folder is then ignored, so null and 300 characters both pass.
TEST_P(ServiceLogParamTest, SetLogParamChecksLevelAndFolder)
{
    const ParamCase &c = GetParam();
    const std::string folder =
        c.folderLen < 0 ? "" : std::string("/").append(static_cast<size_t>(std::max(c.folderLen - 1, 0)), 'f');
    const std::string given = c.folderLen == 0 ? "" : folder;
    EXPECT_EQ(RtcLogSetLogParam(c.enable, c.level, c.folderLen < 0 ? nullptr : given.c_str()), c.expected);
    const RtcLogState *state = RtcLogGetLogState();
    // Only an accepted call that enables the log stores folder and level. In all other cases the
    // reset values must still be there, an empty folder and level 3, so a refused call leaves
    // nothing half set.
    if (c.expected == 0 && c.enable == 1) {
        EXPECT_EQ(std::string(state->logPathDir), given + "/");
        EXPECT_EQ(state->level, c.level);
    } else {
        EXPECT_STREQ(state->logPathDir, "");
        EXPECT_EQ(state->level, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServiceLogParamTest,
                         ::testing::Values(ParamCase{1, 2, 10, 0}, ParamCase{1, 4, 10, RTC_LOG_ERR_PARAM},
                                           ParamCase{0, 4, 10, RTC_LOG_ERR_PARAM}, ParamCase{1, 3, 226, 0},
                                           ParamCase{1, 3, 227, RTC_LOG_ERR_PARAM},
                                           ParamCase{1, 3, -1, RTC_LOG_ERR_PARAM},
                                           ParamCase{1, 3, 0, RTC_LOG_ERR_PARAM}, ParamCase{0, 1, -1, 0},
                                           ParamCase{0, 0, 300, 0}),
    [](const ::testing::TestParamInfo<ParamCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName("Enable", c.enable, "Level", c.level, "Folder", c.folderLen);
    });

TEST_F(ServiceLogTest, DisablingKeepsFolderAndLevelAndTrailingSlashIsKept)
{
    ASSERT_EQ(RtcLogSetLogParam(1, 2, "/var/app/logs/"), 0u);
    EXPECT_STREQ(RtcLogGetLogState()->logPathDir, "/var/app/logs/");
    // Level 0 and the null folder are accepted but not stored: the earlier level 2 and the folder
    // stay for when the log is enabled again.
    ASSERT_EQ(RtcLogSetLogParam(0, 0, nullptr), 0u);
    EXPECT_EQ(RtcLogGetLogState()->enable, 0u);
    EXPECT_EQ(RtcLogGetLogState()->level, 2);
    EXPECT_STREQ(RtcLogGetLogState()->logPathDir, "/var/app/logs/");
    EXPECT_EQ(RtcLogIsDebugLevel(), 0u);
}

TEST_F(ServiceLogTest, DefaultPathNeverReplacesTheApplicationsFolder)
{
    EXPECT_EQ(RtcLogSetDefaultLogPath(nullptr), RTC_LOG_ERR_PARAM);
    EXPECT_EQ(RtcLogSetDefaultLogPath(""), RTC_LOG_ERR_PARAM);
    // The leading "/" counts, so this is 227 characters and one too many; the next call has 226.
    EXPECT_EQ(RtcLogSetDefaultLogPath(("/" + std::string(226, 'd')).c_str()), RTC_LOG_ERR_PARAM);
    EXPECT_EQ(RtcLogSetDefaultLogPath(("/" + std::string(225, 'd')).c_str()), 0u);
    EXPECT_EQ(std::string(RtcLogGetLogState()->logPathDir), "/" + std::string(225, 'd') + "/");

    RtcLogStateReset();
    ASSERT_EQ(RtcLogSetLogParam(1, 3, "/app"), 0u);
    // Returns 0 although nothing changes: a folder chosen by the application wins, and that is not
    // an error for the caller.
    EXPECT_EQ(RtcLogSetDefaultLogPath("/default"), 0u);
    EXPECT_STREQ(RtcLogGetLogState()->logPathDir, "/app/");

    RtcLogStateReset();
    // Disabling the log is a choice of the application as well, so the default is not taken over
    // even though no folder is set.
    ASSERT_EQ(RtcLogSetLogParam(0, 3, nullptr), 0u);
    EXPECT_EQ(RtcLogSetDefaultLogPath("/default"), 0u);
    EXPECT_STREQ(RtcLogGetLogState()->logPathDir, "");
}

TEST_F(ServiceLogTest, CopyLogPathReportsBadArgumentsAndCopyFailures)
{
    LogCapture capture;
    // Eight bytes hold seven characters and the terminator. "/abc" fits together with its added
    // "/", "/abcdefgh" does not fit at all, and "/abcdef" fills the buffer exactly and leaves no
    // room for the "/".
    char dest[8] = "old";
    EXPECT_EQ(RtcLogCopyLogPath(nullptr, 8, "/a"), 1u);
    EXPECT_EQ(RtcLogCopyLogPath(dest, 0, "/a"), 1u);
    EXPECT_EQ(RtcLogCopyLogPath(dest, 8, ""), 1u);
    EXPECT_TRUE(capture.Contains("invalid input param!"));

    EXPECT_EQ(RtcLogCopyLogPath(dest, 8, "/abc"), 0u);
    EXPECT_STREQ(dest, "/abc/");
    EXPECT_NE(RtcLogCopyLogPath(dest, 8, "/abcdefgh"), 0u);
    EXPECT_TRUE(capture.Contains("strcpy_s failed! Ret:"));
    EXPECT_NE(RtcLogCopyLogPath(dest, 8, "/abcdef"), 0u);  // fits, but not its "/"
    EXPECT_TRUE(capture.Contains("strncat_s failed! Ret:"));
}

TEST_F(ServiceLogTest, GettersRefuseMissingOrShortDestinations)
{
    ASSERT_EQ(RtcLogSetLogParam(1, 3, "/app/logs"), 0u);
    LogCapture capture;
    char small[4];
    char big[300];
    EXPECT_EQ(RtcLogGetLogPathDir(nullptr, 300), RTC_LOG_ERR_PARAM);
    // The stored folder needs eleven bytes, ten characters and the terminator, so four are refused
    // and not filled with a shortened path.
    EXPECT_EQ(RtcLogGetLogPathDir(small, sizeof(small)), RTC_LOG_ERR_PARAM);
    EXPECT_TRUE(capture.Contains("param is null"));
    EXPECT_EQ(RtcLogGetLogPathDir(big, sizeof(big)), 0u);
    EXPECT_STREQ(big, "/app/logs/");
    // The run's own path exists only after RtcLogInit. Until then the getter succeeds with an
    // empty text, so callers must not take 0 to mean that there is a path.
    EXPECT_EQ(RtcLogGetLogPath(big, sizeof(big)), 0u);
    EXPECT_STREQ(big, "");
    EXPECT_EQ(RtcLogSetDeviceId(std::string(39, 'x').c_str()), RTC_LOG_ERR_PARAM);
}

// ---- start-up and shutdown -------------------------------------------------

TEST_F(ServiceLogTest, InitOpensTheRunFolderLogAndHandsSettingsOver)
{
    ASSERT_EQ(RtcLogSetLogParam(1, 2, logDir_.c_str()), 0u);
    RtcLogInit();
    // Cleaning runs beside the log itself; joining it here keeps it from changing the folder while
    // the checks read it.
    RtcLogJoinCleanThread();

    const std::string run = RunFolder();
    char text[300];
    ASSERT_EQ(RtcLogGetLogPath(text, sizeof(text)), 0u);
    EXPECT_EQ(std::string(text), run);
    ASSERT_EQ(RtcLogGetLogCreateTimeStr(text, sizeof(text)), 0u);
    EXPECT_EQ(std::string(text), FixedCreateTime());
    EXPECT_TRUE(RtcLogIsRunFolderName((std::string(kDeviceId) + FixedCreateTime()).c_str()));
    EXPECT_NE(RtcLogGetLogState()->fileHandle, 0);

    // With level 2 the information line is written and the debug line is left out, which the two
    // searches in the file confirm.
    RTC_LOG_INF("service log line %d", 5);
    RTC_LOG_DBG("above the level");
    const std::string content = ReadFileText(run + "rtc_service.log");
    EXPECT_EQ(content.rfind("Logone(v3.0), Begin Time:", 0), 0u) << content;
    EXPECT_NE(content.find("[Inf][rtc][rtc_log_service_test.cpp:"), std::string::npos) << content;
    EXPECT_NE(content.find("service log line 5\r\n"), std::string::npos);
    EXPECT_EQ(content.find("above the level"), std::string::npos);

    ASSERT_EQ(g_hooks.stats.size(), 1u);
    // The statistics hook gets the log folder shared by all runs, with 0 for not being the
    // default; the media and http hooks get the folder of this run.
    EXPECT_EQ(g_hooks.stats[0], std::make_pair(logDir_ + "/", 0u));
    ASSERT_EQ(g_hooks.media.size(), 1u);
    const MediaCtrlLogSettings &media = g_hooks.media[0];
    EXPECT_EQ(std::string(media.path), run);
    EXPECT_EQ(media.level, 2);
    EXPECT_EQ(media.fileSizeKb, 10240);
    EXPECT_EQ(media.fileCount, 3);
    EXPECT_EQ(media.secondLevel, 2);
    EXPECT_EQ(media.secondFileSizeKb, 10240);
    EXPECT_EQ(media.thirdLevel, 2);
    EXPECT_EQ(media.thirdFileSizeKb, 30720);
    ASSERT_EQ(g_hooks.http.size(), 1u);
    // The http level is not the configured one: 3 is handed over here while the log's level is 2.
    EXPECT_EQ(g_hooks.http[0], std::make_tuple(uint8_t{3}, 10240, run, true));

    // Settings are refused while the file is open.
    {
        LogCapture capture;
        EXPECT_EQ(RtcLogSetLogParam(1, 3, logDir_.c_str()), RTC_LOG_ERR_WRONG_ORDER);
        EXPECT_TRUE(capture.Contains("currently not support change log param after initialization"));
    }
    // The capture above had taken over the log output. Without the file writer back in place, the
    // missing "after shutdown" line would prove nothing about RtcLogUnInit.
    RtcLogSetLogFunc(&RtcLogWriteFile);

    RtcLogUnInit();
    EXPECT_EQ(RtcLogGetLogState()->fileHandle, 0);
    ASSERT_EQ(g_hooks.http.size(), 2u);
    // Shutdown tells the http side to stop with level 0, size 0 and a null folder.
    EXPECT_EQ(g_hooks.http[1], std::make_tuple(uint8_t{0}, 0, std::string(), false));
    RTC_LOG_ERR("after shutdown");
    EXPECT_EQ(ReadFileText(run + "rtc_service.log").find("after shutdown"), std::string::npos);
    // With the file closed, settings are accepted again, so a new start with other values is
    // possible.
    EXPECT_EQ(RtcLogSetLogParam(1, 3, logDir_.c_str()), 0u);
}

TEST_F(ServiceLogTest, DisabledLogMakesOnlyTheCreateTime)
{
    ASSERT_EQ(RtcLogSetLogParam(1, 3, logDir_.c_str()), 0u);
    // The first call stores the folder and this one keeps it. The log therefore knows a folder it
    // could clean, and leaving it alone is down to the disabled state.
    ASSERT_EQ(RtcLogSetLogParam(0, 3, nullptr), 0u);
    MakeRunFolder(logDir_ + "/" + RunName(0), 0, 1000);
    for (int i = 1; i <= 30; ++i) {
        // Together with folder 0 this makes 31 run folders, well above the number that cleaning
        // keeps, so a pass would be noticed by the loss of folder 0, the oldest.
        MakeRunFolder(logDir_ + "/" + RunName(i), 0, 2000 + i);
    }
    ASSERT_TRUE(WriteFileText(logDir_ + "/loose.log", "x"));
    RtcLogInit();
    RtcLogJoinCleanThread();
    EXPECT_EQ(std::string(RtcLogGetLogState()->createTimeStr), FixedCreateTime());
    EXPECT_EQ(RtcLogGetLogState()->fileHandle, 0);
    EXPECT_FALSE(Exists(RunFolder()));
    EXPECT_FALSE(Exists(logDir_ + "/oldlog"));
    EXPECT_TRUE(Exists(logDir_ + "/loose.log"));
    EXPECT_TRUE(Exists(logDir_ + "/" + RunName(0)));
    EXPECT_TRUE(g_hooks.media.empty());
    EXPECT_TRUE(g_hooks.http.empty());
}

TEST_F(ServiceLogTest, LooseLogFilesMoveIntoOldlog)
{
    ASSERT_EQ(RtcLogSetLogParam(1, 3, logDir_.c_str()), 0u);
    // "x.logbook" moves as well, so ".log" need not be at the end of a name. Each file holds its
    // own name, which lets the checks show that the content moved with it.
    for (const char *name : {"a.log", "b.txt", "x.logbook", "notes.md", "photo.jpg"}) {
        ASSERT_TRUE(WriteFileText(logDir_ + "/" + name, name));
    }
    MakeRunFolder(logDir_ + "/" + RunName(1), 10, time(nullptr));
    RtcLogInit();
    RtcLogJoinCleanThread();
    for (const char *name : {"a.log", "b.txt", "x.logbook"}) {
        EXPECT_FALSE(Exists(logDir_ + "/" + name)) << name;
        EXPECT_EQ(ReadFileText(logDir_ + "/oldlog/" + name), name);
    }
    for (const char *name : {"notes.md", "photo.jpg"}) {
        EXPECT_EQ(ReadFileText(logDir_ + "/" + name), name);
    }
    EXPECT_TRUE(Exists(logDir_ + "/" + RunName(1) + "/rtc_service.log"));
    EXPECT_TRUE(Exists(RunFolder() + "rtc_service.log"));
}

TEST_F(ServiceLogTest, ArchiveRunFolderAndLogFileAreTheOwnersOnly)
{
    // Under this mask ordinary creation modes would leave read access for others, so 0700 and 0600
    // can only come from the library asking for them.
    const mode_t previous = umask(022);
    ASSERT_EQ(RtcLogSetLogParam(1, 3, logDir_.c_str()), 0u);
    ASSERT_TRUE(WriteFileText(logDir_ + "/a.log", "a"));
    RtcLogInit();
    RtcLogJoinCleanThread();
    RTC_LOG_ERR("a line with a user id");
    // The mask applies to the whole process, so it is put back before the checks, where a failed
    // ASSERT would leave the function.
    umask(previous);
    const struct {
        std::string path;
        mode_t mode;
    } kCases[] = {
        {logDir_ + "/oldlog", 0700},
        {RunFolder(), 0700},
        {RunFolder() + "rtc_service.log", 0600},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.path);
        struct stat st {};
        ASSERT_EQ(stat(c.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
    }
}

// The limit includes the run that is starting: 25 old folders and the new one make 26, so exactly
// the oldest goes.
TEST_F(ServiceLogTest, StartUpCleaningKeepsTwentyFiveFoldersWithTheCurrentOne)
{
    ASSERT_EQ(RtcLogSetLogParam(1, 3, logDir_.c_str()), 0u);
    // The old folders date from before now, and i adds a second each, so folder 0 is clearly the
    // oldest.
    const time_t base = time(nullptr) - 10000;
    for (int i = 0; i < 25; ++i) {
        MakeRunFolder(logDir_ + "/" + RunName(i), 100, base + i);
    }
    RtcLogInit();
    RtcLogJoinCleanThread();
    RtcLogJoinCleanThread();  // a second join finds nothing to wait for
    EXPECT_FALSE(Exists(logDir_ + "/" + RunName(0)));
    for (int i = 1; i < 25; ++i) {
        EXPECT_TRUE(Exists(logDir_ + "/" + RunName(i))) << i;
    }
    EXPECT_TRUE(Exists(RunFolder() + "rtc_service.log"));
    ASSERT_EQ(g_hooks.removed.size(), 1u);
    EXPECT_EQ(g_hooks.removed[0].second, RunName(0));
    // The folder's path joins the log folder (which ends in "/") and the name
    // with one more "/".
    EXPECT_EQ(g_hooks.removed[0].first, logDir_ + "//" + RunName(0));
}

// ---- cleaning pass -----------------------------------------------------------

struct RetentionCase {
    const char *label;
    int folders;
    uint64_t bytesEach;
    int removedOldest;
};

class RetentionTest : public ServiceLogTest, public ::testing::WithParamInterface<RetentionCase> {};

// Two limits apply, and the oldest go until both are met. By count, 25 stay: 60 small folders lose
// 35. By size, 19 folders of 10 MiB (190 MiB) stay but a twentieth (200 MiB) is too much, so 24
// lose 5; of five with 50 MiB each, 2 go and 150 MiB remain.
TEST_P(RetentionTest, RemovesOldestFoldersBeyondCountAndSize)
{
    const RetentionCase &c = GetParam();
    const time_t base = 1600000000;
    for (int i = 0; i < c.folders; ++i) {
        // Oldest first by modification time, created in scrambled order.
        const int index = (i * 11) % c.folders;  // 11 is prime to every count below
        MakeRunFolder(logDir_ + "/" + RunName(index), c.bytesEach, base + index * 60);
    }
    const uint32_t running = 1;
    // No folder has this name, so no folder is spared as the current run and the age order alone
    // decides.
    RtcLogCleanFolder(logDir_.c_str(), "not-present", &running);
    for (int i = 0; i < c.folders; ++i) {
        EXPECT_EQ(Exists(logDir_ + "/" + RunName(i)), i >= c.removedOldest) << i;
    }
    // The hook hears of every removal, in the order from the oldest on.
    ASSERT_EQ(g_hooks.removed.size(), static_cast<size_t>(c.removedOldest));
    for (int i = 0; i < c.removedOldest; ++i) {
        EXPECT_EQ(g_hooks.removed[static_cast<size_t>(i)].second, RunName(i));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RetentionTest,
                         ::testing::Values(RetentionCase{"TwentySixSmall", 26, 1000, 1},
                                           RetentionCase{"NineteenOfTenMiB", 19, 10 * kMiB, 0},
                                           RetentionCase{"TwentyFourOfTenMiB", 24, 10 * kMiB, 5},
                                           RetentionCase{"TwentyOneOfTenMiB", 21, 10 * kMiB, 2},
                                           RetentionCase{"SixtySmall", 60, 10, 35},
                                           RetentionCase{"FiveOfFiftyMiB", 5, 50 * kMiB, 2}),
                         [](const auto &info) { return std::string(info.param.label); });

// One folder holds everything the cleaner must tell apart: run folders and archives of its own,
// foreign entries with similar names, and links that lead outside. Two passes follow, the first
// with an upload pending and the second without.
TEST_F(ServiceLogTest, CleanerTouchesOnlyItsOwnFoldersAndArchivesAndNeverFollowsLinks)
{
    const std::string outside = dir_.Join("outside");
    fs::create_directories(outside + "/deep");
    ASSERT_TRUE(WriteFileText(outside + "/precious.txt", "keep me"));
    ASSERT_TRUE(WriteFileText(outside + "/deep/also.txt", "keep me too"));

    const time_t base = 1600000000;
    // The current run is the oldest folder, yet stays.
    const std::string current = RunName(99);
    MakeRunFolder(logDir_ + "/" + current, 10, base - 1000);
    for (int i = 0; i < 30; ++i) {
        MakeRunFolder(logDir_ + "/" + RunName(i), 10, base + i);
    }
    // A run folder of ours holding links to things outside.
    const std::string linked = logDir_ + "/" + RunName(0);
    // Folder 0 is among those removed by the first pass, so its links are really met during a
    // removal: the links go and their targets must stay.
    fs::create_symlink(outside, linked + "/dir-link");
    fs::create_symlink(outside + "/precious.txt", linked + "/file-link");
    // Adding the links has renewed the folder's modification time; without this it would be the
    // newest and would not be removed.
    SetMtime(linked, base);
    // Links named like run folders: not folders, never followed.
    fs::create_directory_symlink(outside, logDir_ + "/" + RunName(200));
    // Foreign folders, one of them huge and very old: not counted, not removed.
    MakeRunFolder(logDir_ + "/photos", 500 * kMiB, base - 5000);
    MakeRunFolder(logDir_ + "/oldlog", 10, base - 5000);
    // Starts with a valid id but has a shorter time text, so it does not match the pattern of a
    // run folder.
    MakeRunFolder(logDir_ + "/" + std::string(kDeviceId) + "#2021_11_22", 10, base - 5000);
    // Archives: ours, foreign ones, a link named like ours.
    const std::string ours1 = "null_user7_" + std::string(kDeviceId) + "_type5##2021-11-22T09.05.03+08.00.zip";
    const std::string ours2 = "req##inst##app##2021-11-22T09.05.03+-5.00.zip";
    const std::vector<std::string> foreign = {"holiday.zip", "stats_file.zip", "x##2021-11-22.zip",
                                              "a##2021-11-22T09.05.03+08.00.zip.bak"};
    for (const std::string &name : {ours1, ours2}) {
        ASSERT_TRUE(WriteFileText(logDir_ + "/" + name, "zip"));
    }
    for (const std::string &name : foreign) {
        ASSERT_TRUE(WriteFileText(logDir_ + "/" + name, "zip"));
    }
    const std::string linkZip = "l##2021-11-22T09.05.03+08.00.zip";
    // The name fits the archive pattern, but the entry is a link and not a regular file, so it
    // stays even when archives are cleared.
    fs::create_symlink(outside + "/precious.txt", logDir_ + "/" + linkZip);

    // An upload is pending: no archive goes.
    g_hooks.filesAbsent = 0;
    const uint32_t running = 1;
    RtcLogCleanFolder(logDir_.c_str(), current.c_str(), &running);
    EXPECT_TRUE(Exists(logDir_ + "/" + ours1));
    EXPECT_TRUE(Exists(logDir_ + "/" + ours2));

    // 31 of ours including the current one: the 6 oldest others go.
    EXPECT_TRUE(Exists(logDir_ + "/" + current));
    // 31 folders less the 25 kept makes 6. The current run is the oldest of all but is spared, so
    // the loss falls on folders 0 to 5.
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(Exists(logDir_ + "/" + RunName(i)), i >= 6) << i;
    }
    EXPECT_EQ(g_hooks.removed.size(), 6u);

    g_hooks.filesAbsent = 1;
    // With the upload done, both archives of the library go, while names that merely resemble them
    // stay.
    RtcLogCleanFolder(logDir_.c_str(), current.c_str(), &running);
    EXPECT_FALSE(Exists(logDir_ + "/" + ours1));
    EXPECT_FALSE(Exists(logDir_ + "/" + ours2));
    for (const std::string &name : foreign) {
        EXPECT_TRUE(Exists(logDir_ + "/" + name)) << name;
    }
    EXPECT_TRUE(fs::is_symlink(logDir_ + "/" + linkZip));
    EXPECT_TRUE(fs::is_symlink(logDir_ + "/" + RunName(200)));
    EXPECT_TRUE(Exists(logDir_ + "/photos/rtc_service.log"));
    EXPECT_TRUE(Exists(logDir_ + "/oldlog/rtc_service.log"));
    EXPECT_TRUE(Exists(logDir_ + "/" + std::string(kDeviceId) + "#2021_11_22"));
    EXPECT_TRUE(Exists(logDir_ + "/" + current));
    EXPECT_EQ(ReadFileText(outside + "/precious.txt"), "keep me");
    EXPECT_EQ(ReadFileText(outside + "/deep/also.txt"), "keep me too");
}

// Thirty folders are over the limit, so a full pass would remove five. The flag is read through a
// pointer, which lets a shutdown end a pass under way; being 0 from the start, it prevents any
// removal.
TEST_F(ServiceLogTest, CleanerStopsWalkingWhenNotRunning)
{
    for (int i = 0; i < 30; ++i) {
        MakeRunFolder(logDir_ + "/" + RunName(i), 10, 1600000000 + i);
    }
    const uint32_t stopped = 0;
    RtcLogCleanFolder(logDir_.c_str(), "", &stopped);
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(Exists(logDir_ + "/" + RunName(i))) << i;
    }
}

TEST_F(ServiceLogTest, TreeRemovalAndSizeNeverFollowLinks)
{
    const std::string outside = dir_.Join("outside");
    fs::create_directories(outside);
    ASSERT_TRUE(WriteFileText(outside + "/big", ""));
    // Large enough that following either link would push the measured size far past the bound
    // checked below.
    ASSERT_EQ(truncate((outside + "/big").c_str(), static_cast<off_t>(300 * kMiB)), 0);

    const std::string tree = dir_.Join("tree");
    fs::create_directories(tree + "/a/b/c");
    ASSERT_TRUE(WriteFileText(tree + "/a/b/c/f", "12345"));
    ASSERT_TRUE(WriteFileText(tree + "/top", "123"));
    fs::create_directory_symlink(outside, tree + "/a/link-dir");
    fs::create_symlink(outside + "/big", tree + "/a/b/link-file");

    uint64_t size = 0;
    ASSERT_EQ(RtcLogFolderSize(tree.c_str(), &size), 0u);
    EXPECT_LT(size, 1000u);  // the links count as themselves, not their targets
    // The two regular files hold 5 + 3 = 8 bytes; whatever lies above that comes from entries
    // counted as themselves.
    EXPECT_GE(size, 8u);

    // A link to a folder is not removed as a tree.
    const std::string folderLink = dir_.Join("folder-link");
    fs::create_directory_symlink(outside, folderLink);
    // Both functions refuse a link as their starting point and return 1, so a link cannot lead
    // them to a folder elsewhere.
    EXPECT_EQ(RtcLogRemoveTree(folderLink.c_str()), 1u);
    EXPECT_EQ(RtcLogFolderSize(folderLink.c_str(), &size), 1u);
    EXPECT_TRUE(Exists(outside + "/big"));

    EXPECT_EQ(RtcLogRemoveTree(tree.c_str()), 0u);
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(fs::file_size(outside + "/big"), 300 * kMiB);
    // A tree that is already gone is reported as a failure, not as done.
    EXPECT_EQ(RtcLogRemoveTree(tree.c_str()), 1u);
}

TEST(RtcLogNames, RunFolderAndArchivePatterns)
{
    // The whole name has to match: hexadecimal groups in either case joined by "-", then the time
    // text, with nothing missing and nothing added. These names decide what may be deleted, so
    // near misses matter as much as matches.
    const std::vector<std::pair<std::string, bool>> runs = {
        {std::string(kDeviceId) + "#2021_1122_09h05m03s", true},
        {"0F8E1C2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B#2021_1122_09h05m03s", true},
        {std::string(kDeviceId) + "#2021_1122_09h05m03", false},
        {std::string(kDeviceId) + "#2021_1122_09h05m03sX", false},
        {"0f8e1c2a-3b4d-4e5f-8a9b-0c1d2e3f4a5g#2021_1122_09h05m03s", false},
        {"0f8e1c2a_3b4d-4e5f-8a9b-0c1d2e3f4a5b#2021_1122_09h05m03s", false},
        {"#2021_1122_09h05m03s", false},
        {"oldlog", false},
        {"", false}};
    for (const auto &[name, expected] : runs) {
        EXPECT_EQ(RtcLogIsRunFolderName(name.c_str()) != 0, expected) << name;
    }
    // An archive needs some text, "##", a time written with dots and ".zip" at the very end. The
    // zone after "+" may be negative or have a single hour digit, as in "+-10.00" and "+0.00".
    const std::vector<std::pair<std::string, bool>> archives = {
        {"room_user_dev_type5##2021-11-22T09.05.03+08.00.zip", true},
        {"a##b##c##2021-11-22T09.05.03+-10.00.zip", true},
        {"a##2021-11-22T09.05.03+0.00.zip", true},
        {"a##21-11-22T09.05.03+08.00.zip", false},
        {"a##2021-11-22T09.05.03+08.00.zip.part", false},
        {"a##2021-11-22T09:05:03+08:00.zip", false},
        {"2021-11-22T09.05.03+08.00.zip", false},
        {"holiday.zip", false}};
    for (const auto &[name, expected] : archives) {
        EXPECT_EQ(RtcLogIsUploadArchiveName(name.c_str()) != 0, expected) << name;
    }
}

TEST_F(ServiceLogTest, LastDeviceIdIsTheNewestEntry)
{
    char dest[80] = "untouched";
    EXPECT_EQ(RtcLogGetLastDeviceId("", dest, sizeof(dest)), 1u);
    EXPECT_EQ(RtcLogGetLastDeviceId(dir_.Join("missing").c_str(), dest, sizeof(dest)), 1u);
    // An empty folder counts as a failure too, and the destination keeps its old text in all three
    // cases.
    EXPECT_EQ(RtcLogGetLastDeviceId(logDir_.c_str(), dest, sizeof(dest)), 1u);
    EXPECT_STREQ(dest, "untouched");

    MakeRunFolder(logDir_ + "/" + RunName(1), 0, 1600000300);
    MakeRunFolder(logDir_ + "/" + RunName(2), 0, 1600000900);
    MakeRunFolder(logDir_ + "/" + RunName(3), 0, 1600000100);
    // Folder 2 has the latest modification time but neither the highest name nor the last
    // creation, so only the time can have chosen it. The result is the whole entry name, create
    // time included.
    EXPECT_EQ(RtcLogGetLastDeviceId(logDir_.c_str(), dest, sizeof(dest)), 0u);
    EXPECT_EQ(std::string(dest), RunName(2));

    LogCapture capture;
    char shortDest[39] = "x";
    // The name does not fit into 39 bytes, yet the call returns 0. Callers have to check for an
    // empty text as well as the result.
    EXPECT_EQ(RtcLogGetLastDeviceId(logDir_.c_str(), shortDest, sizeof(shortDest)), 0u);
    EXPECT_STREQ(shortDest, "");
    EXPECT_TRUE(capture.Contains("copy deviceid failed"));
}

// ---- masking -------------------------------------------------------------------

struct MaskCase {
    const char *source;
    const char *masked;
};

class StringMaskingTest : public ::testing::TestWithParam<MaskCase> {};

// The text keeps its length and loses a window in the middle: 8 characters become 2 kept, 4 masked
// and 2 kept. The window does not grow steadily, as 16 characters have 9 masked and 17 only 8, so
// the cases sit on both sides of such steps.
TEST_P(StringMaskingTest, ReplacesTheWindowChosenByLength)
{
    char dest[64];
    RtcLogStringMasking(GetParam().source, dest, sizeof(dest));
    EXPECT_STREQ(dest, GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, StringMaskingTest,
    ::testing::Values(MaskCase{"", ""}, MaskCase{"a", "*"}, MaskCase{"abc", "***"}, MaskCase{"abcd", "a**d"},
                      MaskCase{"abcde", "ab**e"}, MaskCase{"abcdef", "a***ef"}, MaskCase{"abcdefg", "ab***fg"},
                      MaskCase{"abcdefgh", "ab****gh"}, MaskCase{"abcdefghij", "abcd****ij"},
                      MaskCase{"abcdefghijk", "abc****hijk"}, MaskCase{"abcdefghijklmnop", "abc*********mnop"},
                      MaskCase{"abcdefghijklmnopq", "abcd********mnopq"},
                      MaskCase{"abcdefghijklmnopqrst", "abcdef********opqrst"},
                      MaskCase{"abcdefghijklmnopqrstuvwxyz012345", "abcdefghijkl********uvwxyz012345"},
                      MaskCase{"abcdefghijklmnopqrstuvwxyz0123456", "abcdefgh****************yz0123456"}),
    [](const ::testing::TestParamInfo<MaskCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        // The lengths in the list are all different, so the length alone makes a distinct name
        // without putting the text into it.
        return dodada_test::CaseName("Length", std::string(c.source).size());
    });

TEST(RtcLogMasking, TooLongSourceLeavesAnEmptyText)
{
    LogCapture capture;
    char dest[4] = "xyz";
    // Six characters do not fit into four bytes. The destination is emptied instead of getting the
    // first part, which would be unmasked text.
    RtcLogStringMasking("abcdef", dest, sizeof(dest));
    EXPECT_STREQ(dest, "");
    EXPECT_TRUE(capture.Contains("originalStr strcpy_s fail"));
    RtcLogStringMasking("abc", nullptr, 4);  // no destination: nothing happens
}

// A name that ends in the library's own domain, with the dot before it, has half its length masked
// from the front, rounded down: 10 of 20 characters and 7 of 15. Other names get the general
// masking by length, and so does the bare domain without that dot: its 14 characters keep 3 in
// front and 4 behind.
TEST(RtcLogMasking, OwnDomainLosesItsFirstHalf)
{
    char dest[64];
    RtcLogDomainMasking("media.velora-rtc.com", dest, sizeof(dest));
    EXPECT_STREQ(dest, "**********ra-rtc.com");
    RtcLogDomainMasking(".velora-rtc.com", dest, sizeof(dest));
    EXPECT_STREQ(dest, "*******-rtc.com");
    RtcLogDomainMasking("example.org", dest, sizeof(dest));
    EXPECT_STREQ(dest, "exa****.org");
    RtcLogDomainMasking("velora-rtc.com", dest, sizeof(dest));
    EXPECT_STREQ(dest, "vel*******.com");
}

}  // namespace
