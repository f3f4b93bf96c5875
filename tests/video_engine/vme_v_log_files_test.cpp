// The video engine's log files: budgets by level and size, opening and
// emptying, the writer (wrap, rotation, last error, encryption hook) and
// moving them with VME_V_Engine_SetParams.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "video_engine/api/vme_v_log_files.h"
#include "vme_v_test_env.h"

namespace {

using vme_test::ReadWholeFile;

// Tests start the engine over a fake video core, usually logging into a temporary folder, push
// lines through VME_V_TraceToLogFile and check the files on disk or the sizes the engine reports.
// A file's number is its index here, the argument of the budget and size queries and the fourth
// argument of the trace call, so the order of these names must match the engine's numbering. The
// engine, its clock and its hook outlive a test body, so TearDown resets them, and a test that
// starts the engine again exits first. The scripted hook and the test clock read globals that the
// test sets beforehand.
const char *const kFiles[11] = {
    "vme_v_log_none.txt", "vme_v_log_api.txt",  "vme_v_log_error.txt", "vme_v_log_io.txt",
    "vme_v_log_all.txt",  "vme_v_log_trace.txt", "vme_v_log_recv.txt", "vme_v_log_send.txt",
    "vme_v_log_tmmbr.txt", "vme_v_log_capt.txt", "vme_v_log_vrtp.txt",
};

class VmeVLogFilesTest : public ::testing::Test {
protected:
    // The engine goes down first, while the folder and the fake core still exist, because
    // GoogleTest destroys the fixture's members only after TearDown. Some tests have already
    // exited by then, so the exit helper has to bear a second call.
    void TearDown() override
    {
        vme_test::ExitCompletely();
        VmeVSetLogClockForTest(nullptr);
        VME_V_Engine_SetLogEncryptCallback(nullptr, nullptr);
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void Init(uint32_t level, uint32_t size)
    {
        VME_V_ENGINE_INIT_PARAMS record = vme_test::InitRecord(folder_.Path(), level, size);
        ASSERT_EQ(0U, VME_V_Engine_Init(&record));
    }
    std::string Read(int index) const
    {
        return ReadWholeFile(folder_.File(kFiles[index]));
    }

    vme_test::TempFolder folder_;
    vme_test::FakeVideoCore core_;
};

// One row of the budget table: budgets[i - 1] belongs to file i, and reported is the sum of the
// ten, which the engine gives back in place of the requested size.
struct BudgetCase {
    uint32_t level;
    uint32_t size;
    std::array<uint32_t, 10> budgets;  // files 1 to 10
    uint32_t reported;
};

TEST_F(VmeVLogFilesTest, BudgetsFollowTheLevelAndTheCorrectedSize)
{
    // The size is split into 20 units at level 3, 16 at level 4 and 8 at level 1, rounded down:
    // 8388608 / 20 is 419430. The shares may add up to more units than the divisor, so 20000000 at
    // level 3 gives 24 units of 1000000. Sizes 0 and 1 are raised to 8388608, 600000000 is cut to
    // 536870912, and level 9 is handled as level 3.
    const uint32_t b = 8388608 / 20, c = 8388608 / 16, e = 8388608 / 8;
    const BudgetCase cases[] = {
        {3, 20000000, {2000000, 2000000, 1000000, 4000000, 2000000, 3000000, 3000000, 2000000, 1000000, 4000000},
         24000000},
        {3, 0, {2 * b, 2 * b, b, 4 * b, 2 * b, 3 * b, 3 * b, 2 * b, b, 4 * b}, 24 * b},
        {1, 1, {e, e, 0, 3 * e, 3 * e, 0, 0, 0, 0, 0}, 8 * e},
        {4, 8388608, {c, c, c, 3 * c, 2 * c, 3 * c, 3 * c, c, c, 7 * c}, 23 * c},
        {2, 600000000, {268435456, 268435456, 0, 0, 0, 0, 0, 0, 0, 0}, 536870912},
        {9, 20000000, {2000000, 2000000, 1000000, 4000000, 2000000, 3000000, 3000000, 2000000, 1000000, 4000000},
         24000000},
    };
    for (const BudgetCase &one : cases) {
        SCOPED_TRACE(testing::Message() << "level " << one.level << " size " << one.size);
        Init(one.level, one.size);
        for (int index = 1; index <= 10; ++index) {
            EXPECT_EQ(one.budgets[index - 1], VmeVLogBudget(index)) << kFiles[index];
        }
        VME_V_ENGINE_INIT_PARAMS reported{};
        ASSERT_EQ(0U, VME_V_Engine_GetInitParams(&reported));
        EXPECT_EQ(one.reported, reported.uiLogSize);
        EXPECT_EQ(one.level > 4 ? 3U : one.level, static_cast<uint32_t>(reported.eLogLevel));
        // The next row needs a fresh initialisation, since budgets are worked out from its level
        // and size.
        vme_test::ExitCompletely();
    }
}

TEST_F(VmeVLogFilesTest, CorrectedValuesAreReportedBack)
{
    VME_V_ENGINE_INIT_PARAMS record = vme_test::InitRecord(folder_.Path(), 3, 20000000);
    // The engine resets this value and the online debug flag to 0, while the threshold of 77 comes
    // back unchanged.
    record.uiCpuLoadOptimization = 3;
    record.bEnableOnlineDebug = 1;
    record.uiCpuLoadThreshold = 77;
    ASSERT_EQ(0U, VME_V_Engine_Init(&record));
    VME_V_ENGINE_INIT_PARAMS reported{};
    ASSERT_EQ(0U, VME_V_Engine_GetInitParams(&reported));
    EXPECT_EQ(0U, reported.uiCpuLoadOptimization);
    EXPECT_EQ(0U, reported.bEnableOnlineDebug);
    EXPECT_EQ(77U, reported.uiCpuLoadThreshold);
    EXPECT_STREQ(folder_.Path().c_str(), reported.szLogPath);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_GetInitParams(nullptr));
}

TEST_F(VmeVLogFilesTest, LevelZeroCreatesTheFilesAndWritesNothing)
{
    Init(0, 20000000);
    VME_V_TraceToLogFile(nullptr, 0, 0, 1, 0, 0, "an error line\n");
    VME_V_ENGINE_INIT_PARAMS reported{};
    ASSERT_EQ(0U, VME_V_Engine_GetInitParams(&reported));
    EXPECT_EQ(0U, reported.uiLogSize);
    // Sizes are read after the exit, so anything the engine itself logged while starting or
    // stopping would show up too.
    vme_test::ExitCompletely();
    for (int index = 1; index <= 10; ++index) {
        ASSERT_TRUE(std::filesystem::exists(folder_.File(kFiles[index]))) << kFiles[index];
        EXPECT_EQ(0U, std::filesystem::file_size(folder_.File(kFiles[index]))) << kFiles[index];
    }
    // Number 0 has a name but no file, which is why the loops start at 1.
    EXPECT_FALSE(std::filesystem::exists(folder_.File(kFiles[0])));
}

// Without a log folder the engine keeps no log files: its lines are not
// counted into any file (the root folder, "/" and the file name, is not a
// place for them).
TEST_F(VmeVLogFilesTest, WithoutAFolderNoFileIsOpened)
{
    VME_V_ENGINE_INIT_PARAMS record = vme_test::InitRecord("", 3, 20000000);
    ASSERT_EQ(0U, VME_V_Engine_Init(&record));
    for (int index = 1; index <= 10; ++index) {
        // Comparing with the size just before the call keeps the check independent of whatever the
        // counter held earlier.
        const uint32_t before = VmeVLogCurrentSizeForTest(index);
        (void)VME_V_TraceToLogFile(nullptr, 0, 0, index, 0, 0, "a line\n");
        EXPECT_EQ(before, VmeVLogCurrentSizeForTest(index)) << kFiles[index];
    }
}

TEST_F(VmeVLogFilesTest, AFileOverTwiceItsBudgetIsEmptiedAndOneAtTwiceIsAppended)
{
    // Level 3 at the minimum size: api 2b, io b.
    const uint32_t b = 8388608 / 20;
    { std::ofstream(folder_.File(kFiles[1])); std::ofstream(folder_.File(kFiles[3])); }
    // The api budget is 2b, so 4b + 1 is one byte above twice the budget and the file is emptied.
    // The io budget is b, so 2b is exactly twice and its content stays. truncate needs an existing
    // file, hence the streams above, and extends it without writing real log text.
    ASSERT_EQ(0, truncate(folder_.File(kFiles[1]).c_str(), 4 * b + 1));
    ASSERT_EQ(0, truncate(folder_.File(kFiles[3]).c_str(), 2 * b));
    Init(3, 0);
    // The engine logs to the api file during start-up, so its size is only bounded here, not
    // expected to be 0.
    EXPECT_LT(VmeVLogCurrentSizeForTest(1), 100000U) << "emptied, then written from the start";
    EXPECT_EQ(2 * b, VmeVLogCurrentSizeForTest(3));
    vme_test::ExitCompletely();
    EXPECT_LT(std::filesystem::file_size(folder_.File(kFiles[1])), 100000U);
    EXPECT_EQ(2 * b, std::filesystem::file_size(folder_.File(kFiles[3])));
}

TEST_F(VmeVLogFilesTest, AFullFileIsRewoundAndHoldsOnlyTheNewLine)
{
    // The vrtp file never rotates: with a limit below its budget it rewinds.
    for (const size_t lineLength : {10U, 20U}) {
        SCOPED_TRACE(lineLength);
        // A file left by the previous round would be appended to, and the count of 990 below would
        // be wrong.
        std::filesystem::remove(folder_.File(kFiles[10]));
        const std::string fillerLine = std::string(89, 'f') + "\n";  // 11 of them: 990 bytes
        Init(3, 0);
        VmeVSetLogLimitForTest(10, 1000);
        for (int i = 0; i < 11; ++i) {
            ASSERT_EQ(0, VME_V_TraceToLogFile(nullptr, 0, 0, 10, 2, 0, fillerLine.c_str()));
        }
        ASSERT_EQ(990U, VmeVLogCurrentSizeForTest(10));
        const std::string line = std::string(lineLength - 1, 'n') + "\n";
        ASSERT_EQ(0, VME_V_TraceToLogFile(nullptr, 0, 0, 10, 2, 0, line.c_str()));
        EXPECT_EQ(lineLength, VmeVLogCurrentSizeForTest(10));
        // The file is read while the engine still runs, so the old 990 bytes must be cut off at
        // the rewind and not only at exit.
        EXPECT_EQ(line, Read(10)) << "no stale bytes after the rewound line";
        vme_test::ExitCompletely();
    }
}

TEST_F(VmeVLogFilesTest, OnlyAnApiErrorLineBecomesTheLastErrorMessage)
{
    Init(4, 0);
    // The fourth argument picks the file and the fifth the severity, 0 being an error. The next
    // two lines each change one of them, so neither the wrong file nor the wrong severity may
    // replace the message.
    VME_V_TraceToLogFile(nullptr, 0, 0, 1, 0, 0, "first api error\n");
    VME_V_TraceToLogFile(nullptr, 0, 0, 2, 0, 0, "an argument error\n");
    VME_V_TraceToLogFile(nullptr, 0, 0, 1, 1, 0, "an api warning\n");
    char message[400];
    ASSERT_EQ(0U, VME_V_DFX_GetLastErrorMsg(message, sizeof(message)));
    EXPECT_STREQ("first api error\n", message);
    // The buffer must hold at least 400 bytes: 399 is refused even though the message itself is
    // short.
    char shortBuffer[399];
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_DFX_GetLastErrorMsg(shortBuffer, sizeof(shortBuffer)));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_DFX_GetLastErrorMsg(nullptr, 400));
    // A refused API call's error line is the message now.
    ASSERT_EQ(0U, VME_V_DFX_GetLastErrorMsg(message, sizeof(message)));
    EXPECT_NE(nullptr, strstr(message, "pszMsg is NULL"));
    vme_test::ExitCompletely();
    char afterExit[400];
    ASSERT_EQ(0U, VME_V_DFX_GetLastErrorMsg(afterExit, sizeof(afterExit)));
    EXPECT_STREQ("", afterExit);
}

// What the hook answers: a result other than 0 drops the line and becomes the trace call's return
// value. A negative outLength stands for the length of the input line.
struct HookScript {
    int32_t result;
    int32_t outLength;
};
HookScript g_hook;
std::atomic<int> g_hookCalls{0};

int32_t ScriptedHook(void *user, const char *line, int32_t length, char *out, int32_t *outLength)
{
    ++g_hookCalls;
    EXPECT_EQ(&g_hook, user);
    // The copy stops at the output buffer's size even when the script reports a larger length, so
    // a case can claim 1073 bytes without writing them.
    for (int32_t i = 0; i < length && i < VME_V_LOG_ENCRYPT_BUFFER_LEN; ++i) {
        out[i] = static_cast<char>(line[i] == '\n' ? '\n' : toupper(line[i]));
    }
    *outLength = g_hook.outLength < 0 ? length : g_hook.outLength;
    return g_hook.result;
}

TEST_F(VmeVLogFilesTest, TheEncryptionHookReplacesOrDropsLines)
{
    struct Case {
        HookScript script;
        int32_t expected;
        const char *written;
    };
    // Only the second case changes the return value. Lengths 0 and 1073 drop the line yet still
    // return 0, and length 1 keeps just the first character of the converted text.
    const Case cases[] = {
        {{0, -1}, 0, "SECRET LINE\n"},
        {{5, -1}, 5, ""},
        {{0, 0}, 0, ""},
        {{0, 1073}, 0, ""},
        {{0, 1}, 0, "S"},
    };
    for (const Case &one : cases) {
        std::filesystem::remove(folder_.File(kFiles[6]));
        Init(3, 0);
        g_hook = one.script;
        // This has to come after Init, which clears the hook.
        ASSERT_EQ(0U, VME_V_Engine_SetLogEncryptCallback(&g_hook, ScriptedHook));
        EXPECT_EQ(one.expected, VME_V_TraceToLogFile(nullptr, 0, 0, 6, 2, 0, "secret line\n"));
        vme_test::ExitCompletely();
        EXPECT_EQ(one.written, Read(6));
    }
    // Every initialisation clears the hook's function.
    g_hookCalls = 0;
    Init(3, 0);
    VME_V_TraceToLogFile(nullptr, 0, 0, 6, 2, 0, "plain\n");
    EXPECT_EQ(0, g_hookCalls.load());
}

struct tm g_clock;

void TestClock(struct tm *now)
{
    *now = g_clock;
}

TEST_F(VmeVLogFilesTest, ALimitBelowTheBudgetRotatesIntoBackupsAndDropsTheOldest)
{
    // Backup names carry the time from this clock, so a fixed one makes them predictable. tm_year
    // counts from 1900 and tm_mon from 0, so 126 and 11 give 2026 and December.
    VmeVSetLogClockForTest(TestClock);
    g_clock = {};
    g_clock.tm_year = 126;
    g_clock.tm_mon = 11;
    g_clock.tm_mday = 14;
    g_clock.tm_hour = 10;
    Init(3, 0);
    // The capture file may keep three files in all: the live one and two
    // backups. Every line after the first fills it.
    const uint32_t budget = VmeVLogBudget(9);
    // The capture budget at this level is 419430, so the limit is 139811 and a line is 93207
    // bytes. One line fits, but two make 186414, so each line after the first forces a rotation,
    // or a rewind in the vrtp file.
    const uint32_t limit = budget / 3 + 1;
    VmeVSetLogLimitForTest(9, limit);
    VmeVSetLogLimitForTest(10, limit);
    const std::string big(limit * 2 / 3, 'x');
    for (int second = 0; second < 6; ++second) {
        g_clock.tm_sec = second;
        ASSERT_EQ(0, VME_V_TraceToLogFile(nullptr, 0, 0, 9, 2, 1, big.c_str()));
        ASSERT_EQ(0, VME_V_TraceToLogFile(nullptr, 0, 0, 10, 2, 1, big.c_str()));
    }
    std::vector<std::string> backups;
    for (const auto &entry : std::filesystem::directory_iterator(folder_.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.find(".bak") != std::string::npos) {
            backups.push_back(name);
        }
    }
    // Directory iteration has no defined order, so the names are sorted before comparing.
    std::sort(backups.begin(), backups.end());
    // Rotations at seconds 1 to 5; the older backups were dropped.
    const std::vector<std::string> expected = {
        "vme_v_log_capt.txt.bak_20261214_100004",
        "vme_v_log_capt.txt.bak_20261214_100005",
    };
    EXPECT_EQ(expected, backups) << "the vrtp file never rotates";
    // The live file holds only the line from second 5; the two backups hold those from seconds 3
    // and 4.
    EXPECT_EQ(big.size(), VmeVLogCurrentSizeForTest(9));
    EXPECT_EQ(big.size(), VmeVLogCurrentSizeForTest(10));
}

TEST_F(VmeVLogFilesTest, SetParamsKeepsMovesOrRefusesTheLogFiles)
{
    // Before initialisation the missing engine is reported ahead of the null record; once it runs,
    // the same call fails on the parameter.
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Engine_SetParams(nullptr));
    Init(3, 20000000);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_SetParams(nullptr));

    VME_V_ENGINE_INIT_PARAMS same = vme_test::InitRecord(folder_.Path(), 3, 20000000);
    VME_V_TraceToLogFile(nullptr, 0, 0, 6, 2, 0, "kept line\n");
    ASSERT_EQ(0U, VME_V_Engine_SetParams(&same));
    EXPECT_NE(std::string::npos, Read(1).find("isSameDirectory"));
    EXPECT_EQ(10U, VmeVLogCurrentSizeForTest(6)) << "files untouched";

    vme_test::TempFolder other;
    VME_V_ENGINE_INIT_PARAMS moved = vme_test::InitRecord(other.Path(), 4, 20000000);
    ASSERT_EQ(0U, VME_V_Engine_SetParams(&moved));
    VME_V_TraceToLogFile(nullptr, 0, 0, 6, 2, 0, "moved line\n");
    EXPECT_EQ("moved line\n", ReadWholeFile(other.File(kFiles[6])));
    EXPECT_EQ("kept line\n", Read(6));
    VME_V_ENGINE_INIT_PARAMS reported{};
    ASSERT_EQ(0U, VME_V_Engine_GetInitParams(&reported));
    EXPECT_EQ(4U, reported.eLogLevel);
    // Moving also recomputes the budgets: level 4 has 23 shares of 20000000 / 16 = 1250000,
    // together 28750000.
    EXPECT_EQ(23U * (20000000 / 16), reported.uiLogSize);

    VME_V_ENGINE_INIT_PARAMS missing = vme_test::InitRecord(other.File("gone"), 3, 20000000);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_SetParams(&missing));
    // Root ignores permission bits, so the locked folder would not be refused and the check is
    // skipped.
    if (geteuid() != 0) {
        vme_test::TempFolder locked;
        ASSERT_EQ(0, chmod(locked.Path().c_str(), 0));
        VME_V_ENGINE_INIT_PARAMS unreadable = vme_test::InitRecord(locked.Path(), 3, 20000000);
        EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_SetParams(&unreadable));
    }
    // Both refusals must leave the current files open in the previous folder, so this line follows
    // the moved one.
    VME_V_TraceToLogFile(nullptr, 0, 0, 6, 2, 0, "still there\n");
    EXPECT_EQ("moved line\nstill there\n", ReadWholeFile(other.File(kFiles[6])));
}

TEST_F(VmeVLogFilesTest, SetParamsWhileThreadsTraceWritesNoLineIntoAClosedFile)
{
    Init(4, 0);
    vme_test::TempFolder other;
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 2; ++t) {
        // t is copied because the loop variable changes while the thread runs; stop is shared by
        // reference so that one store ends both writers.
        writers.emplace_back([&stop, t] {
            while (!stop.load()) {
                VME_TRACE(t == 0 ? vme_engine::kTraceApi : vme_engine::kTraceModule, vme_engine::kTraceInfo, 0,
                          "tracing thread %d", t);
                VME_V_TraceToLogFile(nullptr, 0, 0, 6, 2, 0, "direct line\n");
            }
        });
    }
    for (int round = 0; round < 40; ++round) {
        // Even rounds move the logs to the other folder and odd rounds back, so every call really
        // changes the folder under the writers.
        const std::string &target = round % 2 == 0 ? other.Path() : folder_.Path();
        VME_V_ENGINE_INIT_PARAMS record = vme_test::InitRecord(target, 4, 0);
        ASSERT_EQ(0U, VME_V_Engine_SetParams(&record));
    }
    stop = true;
    for (std::thread &writer : writers) {
        writer.join();
    }
    vme_test::ExitCompletely();
    // Every line landed whole in one of the two folders.
    for (const std::string &text : {Read(6), ReadWholeFile(other.File(kFiles[6]))}) {
        // "direct line" and its newline take 12 bytes, so a torn or partial line would usually
        // break the multiple. The search also catches two lines run together without a newline.
        EXPECT_EQ(text.size() % 12, 0U);
        EXPECT_EQ(std::string::npos, text.find("direct linedirect"));
    }
}

}  // namespace
