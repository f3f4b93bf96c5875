// Reading a cache text (head lines, blank line, JSON answer) into the
// client's memory, over one table: head names taken whole (a service name
// holding "Rule" or "Cache-time" changes nothing), the optional heads,
// failure records, heads and bodies that are refused, and answers that keep
// the previous one in memory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "discovery/route/krs_clock.h"
#include "discovery/route/krs_http_logic.h"
#include "discovery/route/krs_server_logic.h"
#include "discovery/route/route_log_capture.h"

namespace krs {
namespace {

using route_test::RouteLogCapture;

constexpr int64_t kNow = 1700000000;

int64_t FixedNow()
{
    return kNow;
}

const std::string kGood = R"({"resultCode":0,"services":{"svc":{"k":"new"}}})";

struct TextCase {
    const char *name;
    std::string text;
    int result;
    std::string url;            // svc's "k" afterwards ("old" when memory kept)
    std::string queryString;    // after the read
    int64_t expireTime;
    bool cacheStatusOk;
    std::string log;            // a piece that must appear
};

std::vector<TextCase> Cases()
{
    // As the client writes it: the list after the real "Rule" line, so a
    // name matched anywhere in the line would take the list as the rule.
    const std::string list = R"(Service-List: {"services":["RuleBook","Cache-time"]})";
    return {
        {"a service list naming RuleBook changes no rule",
         "Rule: app_name=demo\r\n" + list + "\r\nCache-time: " + std::to_string(kNow) +
             "\r\nCache-status: success\r\nCache-Control: 600\r\n\r\n" + kGood,
         0, "new", "app_name=demo", kNow + 600, true, ""},
        {"a later line of the same name wins; values are trimmed",
         "Rule: a\r\nRule:   b  \r\nCache-time: " + std::to_string(kNow - 10) +
             "\r\nCache-status: success\r\nCache-Control: 5\r\nCache-Control: 20\r\n\r\n" + kGood,
         0, "new", "b", kNow + 10, true, ""},
        {"an expired answer is loaded all the same",
         "Rule: q\r\nCache-time: " + std::to_string(kNow - 100) + "\r\nCache-status: success\r\nCache-Control: 10\r\n\r\n" +
             kGood,
         1, "new", "q", kNow - 90, true, "cache has expired."},
        {"a failure record",
         "Rule: q\r\nService-List: {}\r\nCache-time: " + std::to_string(kNow - 20) + "\r\nCache-status: failure\r\n\r\n" +
             kFailedCacheBody,
         1, "old", "before", kNow + 280, false, "failed to access the server"},
        {"no blank line", "Rule: q\r\nCache-status: success\r\n" + kGood, 1, "old", "before", 0, false,
         "cannot parse the local cache file to head and body"},
        {"a head of one line", "Cache-status: success\r\n\r\n" + kGood, 1, "old", "before", 0, false,
         "cannot parse the local cache head"},
        {"a url given as a number keeps the previous answer",
         "Rule: q\r\nCache-time: " + std::to_string(kNow) + "\r\nCache-status: success\r\nCache-Control: 60\r\n\r\n" +
             R"({"resultCode":0,"services":{"svc":{"k":5}}})",
         1, "old", "q", kNow + 60, true, "parse response body failure"},
        {"a missing resultCode keeps the previous answer",
         "Rule: q\r\nCache-time: " + std::to_string(kNow) + "\r\nCache-status: success\r\nCache-Control: 60\r\n\r\n" +
             R"({"services":{"svc":{"k":"new"}}})",
         1, "old", "q", kNow + 60, true, "parse response body failure"},
        {"a boolean resultCode false reads as 0",
         "Rule: q\r\nCache-time: " + std::to_string(kNow) + "\r\nCache-status: success\r\nCache-Control: 60\r\n\r\n" +
             R"({"resultCode":false,"errorDesc":"","errorList":{},"services":{"svc":{"k":"new"}},"other":[1]})",
         0, "new", "q", kNow + 60, true, ""},
        {"a max-age past the end of the clock holds at the end",
         "Rule: q\r\nCache-time: " + std::to_string(kNow) +
             "\r\nCache-status: success\r\nCache-Control: 99999999999999999999\r\n\r\n" + kGood,
         0, "new", "q", INT64_MAX, true, ""},
        {"a failure record at the end of the clock",
         "Rule: q\r\nCache-time: 9223372036854775807\r\nCache-status: failure\r\n\r\n" + kGood, 1, "old",
         "before", INT64_MAX, false, ""},
        {"a body that is an array",
         "Rule: q\r\nCache-time: " + std::to_string(kNow) + "\r\nCache-status: success\r\nCache-Control: 60\r\n\r\n[]",
         1, "old", "q", kNow + 60, true, "parse response body failure"},
    };
}

void PrintTo(const TextCase &c, std::ostream *out)
{
    *out << c.name;
}

class CacheTextTest : public ::testing::TestWithParam<TextCase> {
protected:
    void SetUp() override { netcradle::KrsSetClock(&FixedNow); }
    void TearDown() override { netcradle::KrsSetClock(nullptr); }
    RouteLogCapture log_;
};

TEST_P(CacheTextTest, ReadsTheTextIntoMemory)
{
    const TextCase &c = GetParam();
    auto instance = std::make_shared<KrsClientInstance>();
    instance->baseInfo = std::make_shared<KrsBaseInfoInner>();
    instance->queryString = "before";
    instance->serviceUrlInfo.services["svc"]["k"] = "old";
    KrsServerLogic logic(log_.Context(), instance);

    EXPECT_EQ(logic.ParseCacheText(c.text), c.result);
    EXPECT_EQ(instance->serviceUrlInfo.services["svc"]["k"], c.url);
    EXPECT_EQ(instance->queryString, c.queryString);
    EXPECT_EQ(instance->expireTime, c.expireTime);
    EXPECT_EQ(instance->cacheStatusOk, c.cacheStatusOk);
    if (!c.log.empty()) {
        EXPECT_TRUE(RouteLogCapture::Contains(c.log)) << RouteLogCapture::Dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CacheTextTest, ::testing::ValuesIn(Cases()));

TEST(CacheTextHeads, ExpiresAndAllowOriginAreKept)
{
    netcradle::KrsSetClock(&FixedNow);
    RouteLogCapture log;
    auto instance = std::make_shared<KrsClientInstance>();
    instance->baseInfo = std::make_shared<KrsBaseInfoInner>();
    KrsServerLogic logic(log.Context(), instance);
    EXPECT_EQ(logic.ParseCacheText("Rule: q\r\nCache-time: " + std::to_string(kNow) +
                                   "\r\nCache-status: success\r\nCache-Control: 60\r\nExpires: 123\r\n"
                                   "Access-Control-Allow-Origin: *\r\n\r\n" + kGood),
              0);
    EXPECT_EQ(instance->expires, 123);
    EXPECT_EQ(instance->allowOrigin, "*");
    netcradle::KrsSetClock(nullptr);
}

}  // namespace
}  // namespace krs
