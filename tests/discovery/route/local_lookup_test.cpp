// The route-service local lookup: routing by "routeBy" country sources,
// country groups (the service's own first) and servings, the precedence of
// application over SDK configurations, and the errors that discard the whole
// lookup, over one table of small route configurations.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "discovery/route/krs_server_logic.h"
#include "discovery/route/route_config_json.h"
#include "discovery/route/route_log_capture.h"

namespace netcradle {
namespace {

using route_test::RouteLogCapture;
using ErrorList = std::map<std::string, std::string>;

struct LookupCase {
    const char *name;
    std::vector<std::string> sdk;  // route configuration texts
    std::vector<std::string> app;
    std::string ser;
    std::string reg;
    std::string issue;
    int code;
    krs::ServiceUrls services;  // the new answer when code is 0
    ErrorList errors;
    std::vector<std::string> logs;  // pieces that must appear
};

// One route configuration text with the given services, groups and
// applications.
std::string Config(const std::string &services, const std::string &groups = "[]",
                   const std::string &applications = "[]")
{
    return R"({"applications": )" + applications + R"(, "services": )" + services +
           R"(, "countryOrAreaGroups": )" + groups + "}";
}

std::string Group(const std::string &id, const std::string &countries)
{
    return R"({"id": ")" + id + R"(", "name": "n", "description": "d", "countriesOrAreas": )" + countries + "}";
}

std::string Serving(const std::string &group, const std::string &addresses)
{
    return R"({"countryOrAreaGroup": ")" + group + R"(", "addresses": )" + addresses + "}";
}

std::string Service(const std::string &name, const std::string &routeBy, const std::string &servings,
                    const std::string &ownGroups = "")
{
    std::string text = R"({"name": ")" + name + R"(", "routeBy": ")" + routeBy + R"(", "servings": )" + servings;
    if (!ownGroups.empty()) {
        text += R"(, "countryOrAreaGroups": )" + ownGroups;
    }
    return text + "}";
}

std::string App(const std::string &name, const std::string &customServices)
{
    return R"({"name": ")" + name + R"(", "services": [], "cacheControl": 60, "customservices": )" + customServices +
           "}";
}

const std::string kEuAm = "[" + Group("eu", R"(["FR", "DE"])") + ", " + Group("am", R"(["US"])") + "]";
const std::string kEuAmServings =
    "[" + Serving("eu", R"({"k": "u-eu"})") + ", " + Serving("am", R"({"k": "u-am"})") + "]";

std::vector<LookupCase> Cases()
{
    return {
        {"empty ser_country falls to reg_country",
         {Config("[" + Service("s", "ser_country>reg_country", kEuAmServings) + "]", kEuAm)}, {}, "", "DE", "",
         KRS_SUCCESS, {{"s", {{"k", "u-eu"}}}}, {}, {"] Service: s"}},
        {"ser_country first when it has a value",
         {Config("[" + Service("s", "ser_country>reg_country", kEuAmServings) + "]", kEuAm)}, {}, "US", "DE", "",
         KRS_SUCCESS, {{"s", {{"k", "u-am"}}}}, {}, {}},
        {"blanks around the separator match no source",
         {Config("[" + Service("s", "ser_country > reg_country", kEuAmServings) + "]", kEuAm)}, {}, "FR", "DE", "FR",
         KRS_SUCCESS, {}, {{"s", "NOT_FIND_COUNTRY"}}, {"[ERROR]", "] cannot get the actual Contry Code"}},
        {"unknown source names",
         {Config("[" + Service("s", "country>region>SER_COUNTRY", kEuAmServings) + "]", kEuAm)}, {}, "FR", "DE", "FR",
         KRS_SUCCESS, {}, {{"s", "NOT_FIND_COUNTRY"}}, {}},
        {"issue_country as the only source",
         {Config("[" + Service("s", "issue_country", kEuAmServings) + "]", kEuAm)}, {}, "FR", "DE", "US",
         KRS_SUCCESS, {{"s", {{"k", "u-am"}}}}, {}, {}},
        {"unconditional ignores countries and groups",
         {Config("[" + Service("s", "unconditional",
                               "[" + Serving("x", R"({"a": "1", "b": "2"})") + ", " +
                                   Serving("y", R"({"a": "9", "c": "3"})") + "]") + "]")},
         {}, "", "", "", KRS_SUCCESS, {{"s", {{"a", "1"}, {"b", "2"}, {"c", "3"}}}}, {}, {}},
        {"the service's own groups win over the file's",
         {Config("[" + Service("s", "reg_country", kEuAmServings, "[" + Group("am", R"(["FR"])") + "]") + ", " +
                     Service("t", "reg_country", kEuAmServings, "[" + Group("eu", R"(["US"])") + "]") + "]",
                 kEuAm)},
         {}, "", "FR", "", KRS_SUCCESS, {{"s", {{"k", "u-am"}}}}, {{"t", "NOT_FIND_SERVING_COUNTRY_GROUP"}},
         {"] cannot get the actual Contry Group Code"}},
        {"the earlier of two groups naming a country wins",
         {Config("[" + Service("s", "reg_country", kEuAmServings) + "]",
                 "[" + Group("am", R"(["US", "DE"])") + ", " + Group("eu", R"(["DE"])") + "]")},
         {}, "", "DE", "", KRS_SUCCESS, {{"s", {{"k", "u-am"}}}}, {}, {}},
        {"the earlier of two servings naming a key keeps it",
         {Config("[" + Service("s", "reg_country",
                               "[" + Serving("eu", R"({"k": "first"})") + ", " + Serving("am", R"({"k": "other"})") +
                                   ", " + Serving("eu", R"({"k": "second", "x": "extra"})") + "]") + "]",
                 kEuAm)},
         {}, "", "DE", "", KRS_SUCCESS, {{"s", {{"k", "first"}, {"x", "extra"}}}}, {}, {}},
        {"a group no serving names gives an empty map",
         {Config("[" + Service("s", "reg_country", "[" + Serving("am", R"({"k": "u-am"})") + "]") + "]", kEuAm)},
         {}, "", "DE", "", KRS_SUCCESS, {{"s", {}}}, {}, {}},
        {"no group list at all",
         {Config("[" + Service("s", "reg_country", kEuAmServings) + "]")}, {}, "", "DE", "", KRS_SUCCESS, {},
         {{"s", "NOT_FIND_SERVING_COUNTRY_GROUP"}},
         {"] Router Configure Error:  neither custom country groups nor default country groups"}},
        {"the application file overrides the SDK file, shared over custom services",
         {Config("[" + Service("s", "unconditional", "[" + Serving("", R"({"k": "sdk"})") + "]") + ", " +
                 Service("only_sdk", "unconditional", "[" + Serving("", R"({"k": "sdk2"})") + "]") + "]")},
         {Config("[" + Service("s", "unconditional", "[" + Serving("", R"({"k": "app"})") + "]") + ", " +
                     Service("c", "unconditional", "[" + Serving("", R"({"k": "shared"})") + "]") + "]",
                 "[]",
                 "[" + App("demo_app", "[" + Service("c", "unconditional", "[" + Serving("", R"({"k": "custom", "z": "c"})") + "]") +
                                           ", " + Service("mine", "unconditional", "[" + Serving("", R"({"k": "m"})") + "]") + "]") +
                     ", " + App("other_app", "[" + Service("theirs", "unconditional", "[" + Serving("", R"({"k": "t"})") + "]") + "]") +
                     "]")},
         "", "", "", KRS_SUCCESS,
         {{"s", {{"k", "app"}}}, {"only_sdk", {{"k", "sdk2"}}}, {"c", {{"k", "shared"}}}, {"mine", {{"k", "m"}}}},
         {}, {}},
        {"an empty application list fails although the SDK files are valid",
         {Config("[" + Service("s", "unconditional", "[]") + "]")}, {Config("[]")}, "", "", "",
         KRS_NO_APPLICATIONS, {}, {}, {"[ERROR]", "] APK router configure must set applications"}},
        {"routed in the SDK file, no country in the application file",
         {Config("[" + Service("s", "reg_country", kEuAmServings) + "]", kEuAm)},
         {Config("[" + Service("s", "issue_country", kEuAmServings) + "]", kEuAm, "[" + App("demo_app", "[]") + "]")},
         "", "DE", "", KRS_SUCCESS, {{"s", {{"k", "u-eu"}}}}, {{"s", "NOT_FIND_COUNTRY"}}, {}},
        {"no country in the SDK file, routed in the application file",
         {Config("[" + Service("s", "issue_country", kEuAmServings) + "]", kEuAm)},
         {Config("[" + Service("s", "reg_country", kEuAmServings) + "]", kEuAm, "[" + App("demo_app", "[]") + "]")},
         "", "US", "", KRS_SUCCESS, {{"s", {{"k", "u-am"}}}}, {{"s", "NOT_FIND_COUNTRY"}}, {}},
        {"an empty name discards what was routed before",
         {Config("[" + Service("s", "unconditional", "[]") + ", " + Service("", "unconditional", "[]") + "]")}, {}, "",
         "", "", KRS_SERVICE_NAME_EMPTY, {}, {}, {"] service name is empty"}},
        {"an empty routeBy discards what was routed before",
         {Config("[" + Service("s", "unconditional", "[]") + "]"), Config("[" + Service("t", "", "[]") + "]")}, {},
         "", "", "", KRS_ROUTE_BY_EMPTY, {}, {}, {"] configure routeBy is empty"}},
    };
}

TEST(LocalLookupTest, RoutingOverOneTable)
{
    RouteLogCapture log;
    for (const LookupCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        auto instance = std::make_shared<krs::KrsClientInstance>();
        instance->baseInfo = std::make_shared<krs::KrsBaseInfoInner>();
        instance->baseInfo->app_name = "demo_app";
        instance->baseInfo->ser_country = c.ser;
        instance->baseInfo->reg_country = c.reg;
        instance->baseInfo->issue_country = c.issue;
        for (const std::string &text : c.sdk) {
            instance->sdkRouteConfigs.push_back(krs::ParseRouteConfigText(text));
        }
        for (const std::string &text : c.app) {
            instance->appRouteConfigs.push_back(krs::ParseRouteConfigText(text));
        }
        // An earlier answer that a failed lookup must leave in place.
        instance->serviceUrlInfo.services["earlier"]["k"] = "kept";
        instance->serviceUrlInfo.errorList["earlier"] = "NOT_FIND_ADDRESS";
        instance->serviceUrlInfo.resultCode = 5;
        instance->serviceUrlInfo.errorDesc = "earlier answer";
        RouteLogCapture::Clear();

        krs::KrsServerLogic logic(log.Context(), instance);
        EXPECT_EQ(logic.GetAllServiceUrlFromLocal(), c.code);
        EXPECT_TRUE(RouteLogCapture::Contains("][INFO]["));
        EXPECT_TRUE(RouteLogCapture::Contains("] entry KrsServerLogic::GetAllServiceUrlFromLocal"));
        for (const std::string &piece : c.logs) {
            EXPECT_TRUE(RouteLogCapture::Contains(piece)) << piece << "\n" << RouteLogCapture::Dump();
        }
        const krs::ServiceUrlInfo &answer = instance->serviceUrlInfo;
        if (c.code == KRS_SUCCESS) {
            EXPECT_EQ(answer.services, c.services);
            EXPECT_EQ(answer.errorList, c.errors);
            EXPECT_EQ(answer.resultCode, 0);
            EXPECT_EQ(answer.errorDesc, "");
        } else {
            EXPECT_EQ(answer.services, (krs::ServiceUrls{{"earlier", {{"k", "kept"}}}}));
            EXPECT_EQ(answer.errorList, (ErrorList{{"earlier", "NOT_FIND_ADDRESS"}}));
            EXPECT_EQ(answer.resultCode, 5);
        }
    }
}

TEST(LocalLookupTest, CountryGroupCodeChoosesTheListThenTheFirstMatch)
{
    RouteLogCapture log;
    auto instance = std::make_shared<krs::KrsClientInstance>();
    krs::KrsServerLogic logic(log.Context(), instance);
    const std::vector<krs::RouteCountryGroup> file = {{"eu", "n", {"DE", "FR"}, ""}, {"de", "n", {"DE"}, ""}};
    const std::vector<krs::RouteCountryGroup> own = {{"own", "n", {"US"}, ""}};
    EXPECT_EQ(logic.GetCountryGroupCode(file, {}, "DE"), "eu");
    EXPECT_EQ(logic.GetCountryGroupCode(file, own, "DE"), "");
    EXPECT_EQ(logic.GetCountryGroupCode(file, own, "US"), "own");
    EXPECT_EQ(logic.GetCountryGroupCode(file, {}, "de"), "");  // byte for byte
    RouteLogCapture::Clear();
    EXPECT_EQ(logic.GetCountryGroupCode({}, {}, "DE"), "");
    EXPECT_EQ(RouteLogCapture::Count("neither custom country groups nor default country groups"), 1U);
}

}  // namespace
}  // namespace netcradle
