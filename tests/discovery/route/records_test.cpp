// The client's shared records: the url map's fixed slots, the module
// context's two logging functions and the result-code values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/route/ct_url_map.h"
#include "discovery/route/krs_error_code.h"
#include "discovery/route/krs_module_context.h"
#include "discovery/route/krs_records.h"

namespace netcradle {
namespace {

std::vector<std::string> g_lines;

void Collect(const char *line)
{
    g_lines.emplace_back(line);
}

int InfoThreshold()
{
    return LOG_LEVEL_INFO;
}

std::vector<std::pair<std::string, std::string>> Pairs(const CtUrlMap &map)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (uint64_t i = 0; i < map.Count(); ++i) {
        pairs.emplace_back(map.KeyAt(i).GetData(), map.UrlAt(i).GetData());
    }
    return pairs;
}

TEST(CtUrlMapTest, FillsFromTheFrontAndIgnoresAddsWhenFull)
{
    const CtUrlMap empty;
    EXPECT_EQ(empty.Capacity(), 0U);
    EXPECT_EQ(empty.Count(), 0U);
    CtUrlMap none(empty);
    none.Add("k", "u");  // no slot at all
    EXPECT_EQ(none.Count(), 0U);

    CtUrlMap map(2);
    map.Add("grs", "https://a.test");
    map.Add("ws", "wss://b.test");
    map.Add("late", "https://c.test");  // full: nothing changes
    EXPECT_EQ(map.Capacity(), 2U);
    EXPECT_EQ(map.Count(), 2U);
    const std::vector<std::pair<std::string, std::string>> expected = {{"grs", "https://a.test"},
                                                                         {"ws", "wss://b.test"}};
    EXPECT_EQ(Pairs(map), expected);
    EXPECT_STREQ(map.KeyAt(2).GetData(), "");  // past the filled pairs
}

TEST(CtUrlMapTest, CopyKeepsCapacityAndTheFilledPairs)
{
    CtUrlMap partly(3);
    partly.Add("one", "https://1.test");
    const CtUrlMap copy(partly);
    EXPECT_EQ(copy.Capacity(), 3U);
    EXPECT_EQ(copy.Count(), 1U);
    EXPECT_EQ(Pairs(copy), Pairs(partly));
    EXPECT_NE(copy.UrlAt(0).GetData(), partly.UrlAt(0).GetData());  // its own texts

    CtUrlMap assigned(1);
    assigned.Add("x", "y");
    assigned = copy;
    EXPECT_EQ(assigned.Capacity(), 3U);
    assigned.Add("two", "https://2.test");
    assigned.Add("three", "https://3.test");
    assigned.Add("four", "https://4.test");
    EXPECT_EQ(assigned.Count(), 3U);
    EXPECT_EQ(copy.Count(), 1U);  // the source is untouched
    EXPECT_STREQ(assigned.KeyAt(2).GetData(), "three");
}

TEST(KrsModuleContextTest, StartsUnsetAndLogsOnlyWithBothFunctions)
{
    auto context = std::make_shared<KrsModuleContextImpl>();
    EXPECT_EQ(context->GetLogFunc(), nullptr);
    EXPECT_EQ(context->GetLogLevelFunc(), nullptr);
    g_lines.clear();
    KRS_LOG(context, LOG_LEVEL_ERROR, "unset %d", 1);
    context->SetLogFunc(Collect);
    KRS_LOG(context, LOG_LEVEL_ERROR, "half set %d", 2);
    EXPECT_TRUE(g_lines.empty());
    context->SetLogLevelFunc(InfoThreshold);
    EXPECT_EQ(context->GetLogFunc(), &Collect);
    EXPECT_EQ(context->GetLogLevelFunc(), &InfoThreshold);
    KRS_LOG(context, LOG_LEVEL_INFO, "set %d", 3);
    KRS_LOG(context, LOG_LEVEL_DEBUG, "too low %d", 4);
    std::shared_ptr<KrsModuleContext> missing;
    KRS_LOG(missing, LOG_LEVEL_FATAL, "no context");
    ASSERT_EQ(g_lines.size(), 1U);
    EXPECT_NE(g_lines[0].find("][INFO][records_test.cpp:"), std::string::npos) << g_lines[0];
    EXPECT_NE(g_lines[0].find("] set 3"), std::string::npos);
}

TEST(KrsRecordsTest, ErrorCodesAndAnswerCopies)
{
    EXPECT_EQ(KRS_SUCCESS, 0);
    EXPECT_EQ(KRS_SERVICE_CONFIG_INVALID, 10);
    EXPECT_EQ(KRS_ROUTE_CONFIG_INVALID, 14);
    EXPECT_EQ(KRS_NO_APPLICATIONS, 17);
    EXPECT_EQ(KRS_URL_NOT_FOUND, 18);
    EXPECT_EQ(KRS_NOT_FIND_COUNTRY, 24);

    krs::ServiceUrlInfo answer;
    answer.errorList["rtc"] = "NOT_FIND_COUNTRY";
    answer.resultCode = 3;
    answer.errorDesc = "partly";
    answer.services["ks"]["url"] = "https://ks.test";
    const krs::ServiceUrlInfo copy = answer;  // all four fields
    EXPECT_EQ(copy.errorList, answer.errorList);
    EXPECT_EQ(copy.resultCode, 3);
    EXPECT_EQ(copy.errorDesc, "partly");
    EXPECT_EQ(copy.services, answer.services);

    krs::KrsClientInstance instance;
    EXPECT_EQ(instance.baseInfo, nullptr);
    EXPECT_EQ(instance.threadPool, nullptr);
    EXPECT_FALSE(instance.cacheStatusOk);
    EXPECT_EQ(instance.expireTime, 0);
    EXPECT_TRUE(instance.serviceName.empty());
}

}  // namespace
}  // namespace netcradle
