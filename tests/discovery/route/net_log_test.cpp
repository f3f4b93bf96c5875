// The network-common logger: the line byte for byte at fixed times, the
// threshold and missing callbacks of LogPrint, and LogManager's lines in the
// service log (never on standard output) with its ERROR threshold.
#include <gtest/gtest.h>

#include <cstdarg>
#include <ctime>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "discovery/route/log.h"
#include "support/rtc_log.h"

namespace netcradle {
namespace {

// Guards the appends in CollectLine. The tests read and clear g_lines without it, so no other
// thread may be logging through CollectLine at that time.
std::mutex g_linesMutex;
std::vector<std::string> g_lines;
// The callbacks are plain functions without a context argument, so what they return and record has
// to live at namespace scope.
int g_threshold = LOG_LEVEL_INFO;
int g_thresholdCalls = 0;

void CollectLine(const char *line)
{
    std::lock_guard<std::mutex> lock(g_linesMutex);
    // The line is copied into a std::string, so nothing here depends on how long the caller's
    // pointer stays valid.
    g_lines.emplace_back(line);
}

int Threshold()
{
    ++g_thresholdCalls;
    return g_threshold;
}

class LogPrintTest : public ::testing::Test {
protected:
    // The globals outlive each test; without this reset the line and call counts would depend on
    // which tests ran before.
    void SetUp() override
    {
        g_lines.clear();
        g_threshold = LOG_LEVEL_INFO;
        g_thresholdCalls = 0;
    }
};

// The attribute lets the compiler check arguments from the sixth on against the format in the
// fifth. It stands on a separate declaration because GCC does not accept it in this place on a
// definition.
std::string FormatAt(int64_t timeUs, int level, const char *file, int line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));
// Packs its variadic arguments into the va_list that FormatLogLineAt takes, so the tables can pass
// them directly.
std::string FormatAt(int64_t timeUs, int level, const char *file, int line, const char *format, ...)
{
    // Starts non-empty so that a formatter which appended instead of replacing would fail every
    // comparison.
    std::string out = "previous content";
    va_list args;
    va_start(args, format);
    FormatLogLineAt(timeUs, level, out, file, line, format, args);
    va_end(args);
    return out;
}

// 2024-03-05 07:04:09 UTC in microseconds.
int64_t SampleSecondUs()
{
    struct tm utc {};
    // The tm fields count years from 1900 and months from 0, so a month of 2 is March.
    utc.tm_year = 2024 - 1900;
    utc.tm_mon = 2;
    utc.tm_mday = 5;
    utc.tm_hour = 7;
    utc.tm_min = 4;
    utc.tm_sec = 9;
    // timegm reads the fields as UTC; mktime would apply the machine's time zone and shift the
    // expected lines.
    return static_cast<int64_t>(timegm(&utc)) * 1000000;
}

TEST(LogLineTest, FormatByteForByteOverOneTable)
{
    struct LineCase {
        // Added to the sample second. The fraction is whole milliseconds, cut and not zero-padded:
        // 45000 prints as ".45", meaning 45 ms, 7999 as ".7", and 1000000 carries into the next
        // second as "10.0".
        int64_t offsetUs;
        // A number outside the named levels, here 7 and -1, still yields a line, with an empty
        // second bracket.
        int level;
        // Only the last path component is printed, a trailing slash is ignored ("src/dir/" gives
        // "dir"), and null gives an empty name.
        const char *file;
        std::string expected;
    };
    const int64_t second = SampleSecondUs();
    const std::vector<LineCase> cases = {
        {45000, LOG_LEVEL_INFO, "main", "[2024-03-05 07:04:09.45][INFO][main:22] started 3"},
        {7999, LOG_LEVEL_FATAL, "/a/b/krs.cpp", "[2024-03-05 07:04:09.7][FATAL][krs.cpp:22] started 3"},
        {0, LOG_LEVEL_ERROR, "src/dir/", "[2024-03-05 07:04:09.0][ERROR][dir:22] started 3"},
        {999999, LOG_LEVEL_WARN, "x.cpp", "[2024-03-05 07:04:09.999][WARN][x.cpp:22] started 3"},
        {100000, LOG_LEVEL_DEBUG, "x.cpp", "[2024-03-05 07:04:09.100][DEBUG][x.cpp:22] started 3"},
        {1000000, 7, "x.cpp", "[2024-03-05 07:04:10.0][][x.cpp:22] started 3"},
        {0, -1, nullptr, "[2024-03-05 07:04:09.0][][:22] started 3"},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatAt(second + c.offsetUs, c.level, c.file, 22, "started %d", 3), c.expected);
    }
}

TEST(LogLineTest, MessageIsCutTo2047Characters)
{
    const std::string message(3000, 'm');
    const std::string line = FormatAt(SampleSecondUs(), LOG_LEVEL_INFO, "f.cpp", 1, "%s", message.c_str());
    const std::string head = "[2024-03-05 07:04:09.0][INFO][f.cpp:1] ";
    ASSERT_EQ(line.substr(0, head.size()), head);
    // The limit covers the message alone, so the full line is the head plus 2047 characters. The
    // excess is dropped without any mark.
    EXPECT_EQ(line.substr(head.size()), message.substr(0, 2047));
    // An empty message still produces the whole head, including the space after the last bracket.
    EXPECT_EQ(FormatAt(SampleSecondUs(), LOG_LEVEL_INFO, "f.cpp", 1, "%s", ""), head);
}

TEST_F(LogPrintTest, ThresholdDecidesAndIsAskedOnEveryCall)
{
    LogPrint(LOG_LEVEL_DEBUG, CollectLine, Threshold, "a/route.cpp", 10, "Func", "dropped %s", "debug");
    EXPECT_TRUE(g_lines.empty());
    // The level equal to the threshold is kept: with INFO as threshold, DEBUG is dropped while
    // INFO and FATAL pass.
    LogPrint(LOG_LEVEL_INFO, CollectLine, Threshold, "a/route.cpp", 11, "Func", "kept %s", "info");
    LogPrint(LOG_LEVEL_FATAL, CollectLine, Threshold, "a/route.cpp", 12, "Func", "kept fatal");
    g_threshold = LOG_LEVEL_ERROR;
    // The same level that passed before is now dropped, so LogPrint must not remember an earlier
    // answer.
    LogPrint(LOG_LEVEL_INFO, CollectLine, Threshold, "a/route.cpp", 13, "Func", "dropped later");
    // Four calls, four questions: the two dropped calls asked as well.
    EXPECT_EQ(g_thresholdCalls, 4);
    // An ASSERT, because the lines are indexed below and a missing one would be read out of
    // bounds.
    ASSERT_EQ(g_lines.size(), 2U);
    // The current time in UTC, milliseconds without leading zeros, no
    // function name, no newline.
    const std::regex pattern(
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.(0|[1-9]\d{0,2})\]\[INFO\]\[route\.cpp:11\] kept info)");
    // regex_match must cover the whole line, so a trailing newline fails. The fraction's pattern
    // takes 0, 45 or 999 but not 045.
    EXPECT_TRUE(std::regex_match(g_lines[0], pattern)) << g_lines[0];
    EXPECT_NE(g_lines[1].find("[FATAL][route.cpp:12] kept fatal"), std::string::npos);
    EXPECT_EQ(g_lines[0].find("Func"), std::string::npos);

    // The date is today's in UTC.
    char today[16];
    const time_t now = time(nullptr);
    struct tm utc {};
    gmtime_r(&now, &utc);
    strftime(today, sizeof(today), "%Y-%m-%d", &utc);
    // Skips the opening bracket and takes the ten characters of the date.
    const std::string date = g_lines[0].substr(1, 10);
    // The clock is read after the line was made, so midnight may fall between the two. A line from
    // 23:59:59 checked at 00:00:01 has a remainder of 1, below 5, and its older date is accepted.
    EXPECT_TRUE(date == today || now % 86400 < 5) << date;
}

TEST_F(LogPrintTest, MissingCallbackWritesNothing)
{
    // FATAL passes the thresholds used in these tests, so only the missing callback can explain
    // the silence.
    LogPrint(LOG_LEVEL_FATAL, nullptr, Threshold, "f.cpp", 1, "F", "no output");
    LogPrint(LOG_LEVEL_FATAL, CollectLine, nullptr, "f.cpp", 1, "F", "no threshold");
    EXPECT_TRUE(g_lines.empty());
    // Without an output callback the threshold is not even asked.
    EXPECT_EQ(g_thresholdCalls, 0);
}

TEST(LogManagerTest, OnlyErrorAndFatalReachTheServiceLogAndNothingTheStandardOutput)
{
    LogManager &manager = LogManager::GetInstance();
    EXPECT_EQ(&manager, &LogManager::GetInstance());
    dodada_test::LogCapture capture;

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    manager.Print(LOG_LEVEL_WARN, "q/queue.cpp", 5, "Push", "queue full or timeout");
    manager.Print(LOG_LEVEL_INFO, "q/queue.cpp", 6, "Push", "info");
    manager.Print(LOG_LEVEL_DEBUG, "q/queue.cpp", 7, "Push", "debug");
    // Checked before the next two calls, so the two records counted later can only come from
    // those.
    EXPECT_TRUE(capture.Records().empty());

    manager.Print(LOG_LEVEL_ERROR, "q/pool.cpp", 8, "Submit", "add task %s", "failed");
    // The macro passes no file or line here; the record below must still name this source file.
    NETCRADLE_LOG(LOG_LEVEL_FATAL, "through the macro %d", 1);
    // Taking the captured text also ends the capture, so later failure messages reach the real
    // output again.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    const std::vector<dodada_test::LogRecord> records = capture.Records();
    ASSERT_EQ(records.size(), 2U);
    const std::regex pattern(
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{1,3}\]\[ERROR\]\[pool\.cpp:8\] add task failed)");
    EXPECT_TRUE(std::regex_match(records[0].text, pattern)) << records[0].text;
    EXPECT_EQ(records[0].level, static_cast<uint32_t>(RTC_LOG_ERROR));
    // The line number is left open, so adding code above the macro call does not break the test.
    EXPECT_NE(records[1].text.find("[FATAL][net_log_test.cpp:"), std::string::npos) << records[1].text;
    EXPECT_NE(records[1].text.find("] through the macro 1"), std::string::npos) << records[1].text;
    // A FATAL line arrives at the service log with its error level, so the difference from ERROR
    // survives only in the text.
    EXPECT_EQ(records[1].level, static_cast<uint32_t>(RTC_LOG_ERROR));
}

TEST(LogLineLevelTest, TheLevelNamedInTheSecondBracketOrInfo)
{
    // The bracket must match a level name as a whole: "ERRORS" is not taken for ERROR and falls
    // back to INFO, as do a text without brackets and a null line.
    struct Case {
        const char *line;
        int level;
    };
    const Case cases[] = {
        {"[2024-01-02 03:04:05.6][FATAL][a.cpp:1] x", LOG_LEVEL_FATAL},
        {"[2024-01-02 03:04:05.6][ERROR][a.cpp:1] x", LOG_LEVEL_ERROR},
        {"[2024-01-02 03:04:05.6][WARN][a.cpp:1] x", LOG_LEVEL_WARN},
        {"[2024-01-02 03:04:05.6][DEBUG][a.cpp:1] x", LOG_LEVEL_DEBUG},
        {"[2024-01-02 03:04:05.6][ERRORS][a.cpp:1] x", LOG_LEVEL_INFO},
        {"no brackets", LOG_LEVEL_INFO},
        {nullptr, LOG_LEVEL_INFO},
    };
    for (const Case &c : cases) {
        // The null row is given a printable name for the failure message.
        EXPECT_EQ(LogLineLevel(c.line), c.level) << (c.line != nullptr ? c.line : "(null)");
    }
}

}  // namespace
}  // namespace netcradle
