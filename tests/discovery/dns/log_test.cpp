// The DNS module's log: without an output function of the application's its
// lines go to the service log at the matching level and nothing reaches the
// standard output; with one, the function gets each line; the level filter
// drops finer lines either way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log_capture.h"
#include "discovery/dns/dns_log.h"
#include "support/rtc_log.h"

namespace dodada_test {
namespace {

std::vector<std::string> g_lines;

void CollectLine(const char *line, uint32_t length)
{
    g_lines.emplace_back(line, length);
}

class DnsLogTest : public ::testing::Test {
protected:
    void SetUp() override { g_lines.clear(); }
    void TearDown() override
    {
        dnsLogSetFunc(nullptr);
        dnsLogSetLevel(DNS_LOG_DEFAULT_LEVEL);
    }
};

TEST_F(DnsLogTest, WithoutAnOutputFunctionLinesGoToTheServiceLogNotTheStandardOutput)
{
    struct Case {
        uint32_t level;
        uint32_t serviceLevel;
    };
    const Case cases[] = {{1, RTC_LOG_ERROR}, {2, RTC_LOG_ERROR}, {3, RTC_LOG_WARNING}, {4, RTC_LOG_DEBUG}};
    LogCapture capture;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    for (const Case &c : cases) {
        dnsLog(c.level, "parse head failed! level %u", c.level);
    }
    dnsLog(DNS_LOG_TRACE, "a trace line is dropped");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const std::vector<LogRecord> records = capture.Records();
    ASSERT_EQ(records.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].text, "parse head failed! level " + std::to_string(cases[i].level));
        EXPECT_EQ(records[i].level, cases[i].serviceLevel) << "level " << cases[i].level;
    }
}

TEST_F(DnsLogTest, AnOutputFunctionGetsEachLineAndTheLevelFilterHolds)
{
    LogCapture capture;
    dnsLogSetFunc(&CollectLine);
    dnsLogSetLevel(DNS_LOG_TRACE);
    dnsLog(DNS_LOG_TRACE, "trace %d", 5);
    dnsLogSetLevel(2);
    dnsLog(3, "dropped");
    dnsLog(2, "kept");
    EXPECT_EQ(g_lines, (std::vector<std::string>{"trace 5", "kept"}));
    EXPECT_TRUE(capture.Records().empty());
}

}  // namespace
}  // namespace dodada_test
