// The route-service configuration files: the server configuration's codes,
// urls and bounded time-out, the router folder's file-name rules, the route files' required
// keys and types, the service list and the application name, each failure
// storing nothing; and the committed work folder read whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "discovery/route/krs_client_helper.h"
#include "discovery/route/krs_server_logic.h"
#include "discovery/route/route_log_capture.h"

namespace netcradle {
namespace {

using dodada_test::TempDir;
using dodada_test::WriteFileText;
using route_test::RouteLogCapture;
using Strings = std::vector<std::string>;

// A work folder with "router" and "config", a base info pointing at them and
// a helper with its instance.
class RouteConfigFixture : public ::testing::Test {
protected:
    RouteConfigFixture() : work_("route_config")
    {
        mkdir(work_.Join("router").c_str(), 0700);
        mkdir(work_.Join("config").c_str(), 0700);
        base_ = std::make_shared<krs::KrsBaseInfoInner>();
        base_->router_files_folder = work_.Join("router");
        base_->service_config_path = work_.Join("config/krs_sdk_server_config.json");
        base_->app_name = "demo_app";
        helper_ = std::make_shared<KrsClientHelper>(base_, log_.Context());
        EXPECT_EQ(helper_->CreateInstance(), KRS_SUCCESS);
    }

    void Router(const std::string &name, const std::string &text)
    {
        ASSERT_TRUE(WriteFileText(work_.Join("router/" + name), text));
    }
    krs::KrsClientInstance &Instance() { return *helper_->Instance(); }

    TempDir work_;
    RouteLogCapture log_;
    std::shared_ptr<krs::KrsBaseInfoInner> base_;
    std::shared_ptr<KrsClientHelper> helper_;
};

const char *const kServerPrefix = "KrsClientHelper::KrsInit, ";

TEST_F(RouteConfigFixture, ServerConfigurationCodesOverOneTable)
{
    struct ServerCase {
        const char *name;
        const char *text;  // null: no file
        int code;
        std::string log;   // a piece of the one ERROR line; empty: nothing logged
    };
    const std::vector<ServerCase> cases = {
        {"empty object", "{}", KRS_SERVICE_CONFIG_INVALID,
         "parse server config failure: [json.exception.out_of_range.403] key 'krs_server' not found"},
        {"no JSON", "{", KRS_SERVICE_CONFIG_NOT_JSON, "cannot parse the service configure file"},
        {"empty file", "", KRS_READ_SERVICE_CONFIG_FAILED, "cannot read the service configure file"},
        {"no file", nullptr, KRS_READ_SERVICE_CONFIG_FAILED, "cannot read the service configure file"},
        {"no endpoint", R"({"krs_server": {"krs_base_url": ["https://a"], "krs_query_timeout": 5}})",
         KRS_SERVICE_CONFIG_INVALID, "key 'krs_query_endpoint' not found"},
        {"time-out as text",
         R"({"krs_server": {"krs_base_url": ["https://a"], "krs_query_endpoint": "/q", "krs_query_timeout": "5"}})",
         KRS_SERVICE_CONFIG_INVALID, "type must be number, but is string"},
        {"time-out beyond an int",
         R"({"krs_server": {"krs_base_url": ["https://a"], "krs_query_endpoint": "/q", "krs_query_timeout": 1e20}})",
         KRS_SERVICE_CONFIG_INVALID, "[json.exception.out_of_range.406] number out of range of an int: 1e+20"},
        {"url as number", R"({"krs_server": {"krs_base_url": [7], "krs_query_endpoint": "/q", "krs_query_timeout": 5}})",
         KRS_SERVICE_CONFIG_INVALID, "type must be string, but is number"},
        {"url list as text", R"({"krs_server": {"krs_base_url": "https://a", "krs_query_endpoint": "/q", "krs_query_timeout": 5}})",
         KRS_SERVICE_CONFIG_INVALID, "parse server config failure: [json.exception.type_error"},
        {"empty url list", R"({"krs_server": {"krs_base_url": [], "krs_query_endpoint": "/q", "krs_query_timeout": 5}})",
         KRS_SERVICE_CONFIG_INVALID, "parse server config failure: krs_base_url is empty"},
        {"array at the top", "[]", KRS_SERVICE_CONFIG_INVALID, "parse server config failure: [json.exception"},
    };
    for (const ServerCase &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(base_->service_config_path.c_str());
        if (c.text != nullptr) {
            ASSERT_TRUE(WriteFileText(base_->service_config_path, c.text));
        }
        Instance().serverUrls = {"kept"};
        Instance().queryTimeout = 77;
        RouteLogCapture::Clear();
        EXPECT_EQ(helper_->ParseServerConfig(), c.code);
        EXPECT_EQ(Instance().serverUrls, Strings{"kept"});  // a failure stores nothing
        EXPECT_EQ(Instance().queryTimeout, 77);
        ASSERT_EQ(RouteLogCapture::All().size(), 1U) << RouteLogCapture::Dump();
        EXPECT_EQ(RouteLogCapture::Count(std::string("[ERROR]")), 1U);
        EXPECT_TRUE(RouteLogCapture::Contains(std::string("] ") + kServerPrefix));
        EXPECT_TRUE(RouteLogCapture::Contains(c.log)) << RouteLogCapture::Dump();
    }

    // The marker path: 6 and nothing logged.
    base_->service_config_path = kNoServiceConfigFile;
    RouteLogCapture::Clear();
    EXPECT_EQ(helper_->ParseServerConfig(), KRS_NO_SERVICE_CONFIG_FILE);
    EXPECT_TRUE(RouteLogCapture::All().empty());
}

TEST_F(RouteConfigFixture, ServerUrlsAreBaseUrlsWithTheEndpointInOrder)
{
    ASSERT_TRUE(WriteFileText(base_->service_config_path, R"({"krs_server": {
        "krs_base_url": ["https://one.test:8443", "https://two.test/base/"],
        "krs_query_endpoint": "route/query", "krs_query_timeout": 12, "extra": true}, "other": 1})"));
    EXPECT_EQ(helper_->ParseServerConfig(), KRS_SUCCESS);
    EXPECT_EQ(Instance().serverUrls, (Strings{"https://one.test:8443route/query", "https://two.test/base/route/query"}));
    EXPECT_EQ(Instance().queryTimeout, 12);
}

TEST_F(RouteConfigFixture, QueryTimeoutOutsideOneSecondToAnHourTakesTheDefault)
{
    const struct {
        const char *value;
        int32_t timeout;
    } kCases[] = {
        {"0", 30}, {"-1", 30}, {"-2147483648", 30}, {"3601", 30}, {"2147483647", 30},
        {"1", 1},  {"12", 12}, {"3600", 3600},      {"7.9", 7},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(WriteFileText(base_->service_config_path,
                                  std::string(R"({"krs_server": {"krs_base_url": ["https://a"], "krs_query_endpoint": "/q", )") +
                                      R"("krs_query_timeout": )" + c.value + "}}"));
        Instance().queryTimeout = 77;
        EXPECT_EQ(helper_->ParseServerConfig(), KRS_SUCCESS);
        EXPECT_EQ(Instance().queryTimeout, c.timeout);
    }
}

TEST_F(RouteConfigFixture, FileNameRulesOfTheRouterFolder)
{
    const std::string sdk = kSdkRouteConfigPrefix;
    for (const std::string &name : {sdk + "a.json", sdk + ".json", sdk + "c.json.old", sdk + "d.json.json",
                                    std::string("x") + sdk + "e.json", sdk + "f.JSON", std::string("krs_app_global_route_config.json"),
                                    std::string("xkrs_app_global_route_config.json"),
                                    std::string("krs_app_global_route_config.json.bak"),
                                    std::string("krs_app_global_route_config_2.json")}) {
        Router(name, "{}");
    }
    ASSERT_EQ(mkdir(work_.Join("router/" + sdk + "b.json").c_str(), 0700), 0);  // a folder is skipped

    Strings sdkNames = helper_->ListRouteConfigFiles(base_->router_files_folder, kSdkRouteConfigPrefix, ".json");
    std::sort(sdkNames.begin(), sdkNames.end());
    EXPECT_EQ(sdkNames, (Strings{sdk + ".json", sdk + "a.json"}));
    EXPECT_EQ(helper_->ListRouteConfigFiles(base_->router_files_folder, kAppRouteConfigPrefix, ".json"),
              Strings{"krs_app_global_route_config.json"});
    EXPECT_TRUE(helper_->ListRouteConfigFiles(work_.Join("missing"), kSdkRouteConfigPrefix, ".json").empty());
}

const char *const kSdkAbba = R"({"applications": [], "services": [
    {"name": "A", "routeBy": "unconditional", "servings": []},
    {"name": "A", "routeBy": "unconditional", "servings": []},
    {"name": "B", "routeBy": "unconditional", "servings": []},
    {"name": "A", "routeBy": "unconditional", "servings": []}]})";

TEST_F(RouteConfigFixture, SdkFilesAloneAreValidAndAdjacentDuplicatesCollapse)
{
    Router("krs_sdk_global_route_config_x.json", kSdkAbba);
    Router("unrelated.json", "{");
    EXPECT_EQ(helper_->ParseRouteAndServiceList(), KRS_SUCCESS);
    EXPECT_EQ(Instance().serviceList, (Strings{"A", "B", "A"}));
    EXPECT_EQ(Instance().sdkRouteConfigs.size(), 1U);
    EXPECT_TRUE(Instance().appRouteConfigs.empty());
    EXPECT_EQ(base_->app_name, "demo_app");
    EXPECT_TRUE(RouteLogCapture::Contains("[DEBUG]"));
    EXPECT_TRUE(RouteLogCapture::Contains("] Parser SDK Router Configure File: krs_sdk_global_route_config_x.json"));
    EXPECT_TRUE(RouteLogCapture::Contains("[INFO]"));
    EXPECT_TRUE(RouteLogCapture::Contains("] the current app_name: demo_app"));
    EXPECT_TRUE(RouteLogCapture::Contains("] Parser Router Configure Get Service Size: 3"));
}

TEST_F(RouteConfigFixture, ReadFailuresOverOneTable)
{
    struct ReadCase {
        const char *name;
        std::vector<std::pair<std::string, std::string>> files;
        int code;
        std::string log;
    };
    const std::string valid = R"({"applications": [], "services": []})";
    const std::vector<ReadCase> cases = {
        {"neither kind", {{"krs_app_global_route_config.json.bak", valid}}, KRS_NO_ROUTE_CONFIG_FILE,
         "KrsClientHelper::KrsInit, Route config file folder is empty"},
        {"empty application file", {{"krs_app_global_route_config.json", ""}}, KRS_READ_APP_ROUTE_CONFIG_FAILED,
         "KrsClientHelper::KrsInit, cannot read the apk route configure file"},
        {"empty SDK file", {{"krs_app_global_route_config.json", valid}, {"krs_sdk_global_route_config_1.json", ""}},
         KRS_READ_SDK_ROUTE_CONFIG_FAILED, "KrsClientHelper::KrsInit, cannot read the sdk route configure file"},
        {"no JSON", {{"krs_sdk_global_route_config_1.json", "{\"applications\": ["}}, KRS_ROUTE_CONFIG_INVALID,
         "KrsClientHelper::KrsInit, parse route config failure: [json.exception.parse_error.101]"},
        {"service without servings",
         {{"krs_sdk_global_route_config_1.json", R"({"applications": [], "services": [{"name": "s", "routeBy": "x"}]})"}},
         KRS_ROUTE_CONFIG_INVALID,
         "KrsClientHelper::KrsInit, parse route config failure: [json.exception.out_of_range.403] key 'servings' not found"},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir router("route_router");
        base_->router_files_folder = router.Path();
        for (const auto &file : c.files) {
            ASSERT_TRUE(WriteFileText(router.Join(file.first), file.second));
        }
        ASSERT_TRUE(helper_->CreateInstance() == KRS_SUCCESS);
        Instance().serviceList = {"kept"};
        RouteLogCapture::Clear();
        EXPECT_EQ(helper_->ParseRouteAndServiceList(), c.code);
        EXPECT_TRUE(RouteLogCapture::Contains(c.log)) << RouteLogCapture::Dump();
        EXPECT_EQ(RouteLogCapture::Count("[ERROR]"), 1U);
        EXPECT_EQ(Instance().serviceList, Strings{"kept"});
        EXPECT_TRUE(Instance().appRouteConfigs.empty());
        EXPECT_TRUE(Instance().sdkRouteConfigs.empty());
        EXPECT_EQ(base_->app_name, "demo_app");
    }
}

TEST_F(RouteConfigFixture, RequiredKeysAndTypesOverOneTable)
{
    struct TypeCase {
        const char *name;
        std::string text;
        bool valid;
    };
    const std::string group = R"({"id": "g", "name": "n", "countriesOrAreas": ["DE"], "description": "d"})";
    const auto file = [](const std::string &applications, const std::string &services, const std::string &rest = "") {
        return "{\"applications\": " + applications + ", \"services\": " + services + rest + "}";
    };
    const std::string app = R"({"name": "a", "services": ["s"], "cacheControl": 60, "customservices": []})";
    const std::vector<TypeCase> cases = {
        {"minimal", file("[]", "[]"), true},
        {"null arrays of objects", file("null", "null", R"(, "countryOrAreaGroups": null)"), true},
        {"no applications", R"({"services": []})", false},
        {"no services", R"({"applications": []})", false},
        {"object instead of array", file("{}", "[]"), false},
        {"name as number", file("[]", R"([{"name": 5, "routeBy": "unconditional", "servings": []}])"), false},
        {"element not an object", file("[]", R"(["s"])"), false},
        {"address as number",
         file("[]", R"([{"name": "s", "routeBy": "unconditional", "servings": [{"addresses": {"k": 5}}]}])"), false},
        {"no addresses", file("[]", R"([{"name": "s", "routeBy": "unconditional", "servings": [{}]}])"), false},
        {"serving group as number",
         file("[]", R"([{"name": "s", "routeBy": "r", "servings": [{"countryGroup": 1, "addresses": {}}]}])"), false},
        {"application", file("[" + app + "]", "[]"), true},
        {"application services null",
         file(R"([{"name": "a", "services": null, "cacheControl": 60, "customservices": []}])", "[]"), false},
        {"cache control as text",
         file(R"([{"name": "a", "services": [], "cacheControl": "60", "customservices": []}])", "[]"), false},
        {"cache control beyond an int",
         file(R"([{"name": "a", "services": [], "cacheControl": -3000000000, "customservices": []}])", "[]"), false},
        {"cache control as a fraction",
         file(R"([{"name": "a", "services": [], "cacheControl": 60.5, "customservices": []}])", "[]"), true},
        {"no customservices", file(R"([{"name": "a", "services": [], "cacheControl": 60}])", "[]"), false},
        {"group", file("[]", "[]", ", \"countryOrAreaGroups\": [" + group + "]"), true},
        {"group without description",
         file("[]", "[]", R"(, "countryGroups": [{"id": "g", "name": "n", "countries": []}])"), false},
        {"group countries as text",
         file("[]", "[]", R"(, "countryGroups": [{"id": "g", "name": "n", "countries": "DE", "description": ""}])"),
         false},
        {"version as number", file("[]", "[]", R"(, "version": 3)"), false},
        {"version", file("[]", "[]", R"(, "version": "1.0")"), true},
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir router("route_types");
        base_->router_files_folder = router.Path();
        ASSERT_TRUE(WriteFileText(router.Join("krs_sdk_global_route_config_t.json"), c.text));
        EXPECT_EQ(helper_->ParseRouteAndServiceList(), c.valid ? KRS_SUCCESS : KRS_ROUTE_CONFIG_INVALID);
    }
}

TEST_F(RouteConfigFixture, AlternativeKeysAndEmptyGroups)
{
    Router("krs_sdk_global_route_config_k.json", R"({
      "applications": [], "version": "2",
      "countryOrAreaGroups": [{"id": "first", "name": "n", "description": "",
                               "countriesOrAreas": ["DE"], "countries": ["FR"]}],
      "countryGroups": [{"id": "ignored", "name": "n", "description": "", "countries": ["US"]}],
      "services": [{"name": "s", "routeBy": "reg_country",
        "servings": [{"addresses": {"k": "u0"}},
                     {"countryGroup": "old", "countryOrAreaGroup": "new", "addresses": {"k": "u1"}},
                     {"countryGroup": "only", "addresses": {}}],
        "countryGroups": [{"id": "own", "name": "n", "description": ""}]}]})");
    ASSERT_EQ(helper_->ParseRouteAndServiceList(), KRS_SUCCESS);
    const krs::RouteConfig &config = Instance().sdkRouteConfigs.at(0);
    EXPECT_EQ(config.version, "2");
    ASSERT_EQ(config.countryGroups.size(), 1U);
    EXPECT_EQ(config.countryGroups[0].id, "first");
    EXPECT_EQ(config.countryGroups[0].countries, Strings{"DE"});
    const krs::RouteService &service = config.services.at(0);
    ASSERT_EQ(service.servings.size(), 3U);
    EXPECT_EQ(service.servings[0].countryGroup, "");  // neither key: an empty group
    EXPECT_EQ(service.servings[1].countryGroup, "new");
    EXPECT_EQ(service.servings[2].countryGroup, "only");
    ASSERT_EQ(service.countryGroups.size(), 1U);
    EXPECT_TRUE(service.countryGroups[0].countries.empty());  // neither key: an empty group
}

TEST_F(RouteConfigFixture, FirstApplicationRenamesTheAppAfterTheServiceListWasBuilt)
{
    Router("krs_app_global_route_config.json", R"({"services": [], "applications": [
        {"name": "new_app", "services": ["s_new"], "cacheControl": 1, "customservices": []},
        {"name": "demo_app", "services": ["s_old", "s_old", "shared"], "cacheControl": 1, "customservices": []}]})");
    Router("krs_sdk_global_route_config_1.json",
           R"({"applications": [], "services": [{"name": "shared", "routeBy": "unconditional", "servings": []},
                                                 {"name": "sdk", "routeBy": "unconditional", "servings": []}]})");
    ASSERT_EQ(helper_->ParseRouteAndServiceList(), KRS_SUCCESS);
    EXPECT_EQ(Instance().serviceList, (Strings{"s_old", "shared", "sdk"}));
    EXPECT_EQ(base_->app_name, "new_app");
    EXPECT_TRUE(RouteLogCapture::Contains("] the current app_name: new_app"));
    EXPECT_TRUE(RouteLogCapture::Contains("] not current app config. new_app|demo_app"));
    EXPECT_TRUE(RouteLogCapture::Contains("] Parser APK Router Configure File: krs_app_global_route_config.json"));
}

TEST_F(RouteConfigFixture, FailingRouteFileKeepsTheServerUrls)
{
    ASSERT_TRUE(WriteFileText(base_->service_config_path,
                              R"({"krs_server": {"krs_base_url": ["https://a"], "krs_query_endpoint": "/q", "krs_query_timeout": 3}})"));
    ASSERT_EQ(helper_->ParseServerConfig(), KRS_SUCCESS);
    Router("krs_app_global_route_config.json", R"({"applications": [{"name": "x"}], "services": []})");
    EXPECT_EQ(helper_->ParseRouteAndServiceList(), KRS_ROUTE_CONFIG_INVALID);
    EXPECT_EQ(Instance().serverUrls, Strings{"https://a/q"});
    EXPECT_EQ(Instance().queryTimeout, 3);
    EXPECT_TRUE(Instance().serviceList.empty());
    EXPECT_EQ(base_->app_name, "demo_app");
}

TEST(RouteWorkFixtureTest, CommittedWorkFolderLoadsAndRoutesLocally)
{
    RouteLogCapture log;
    auto base = std::make_shared<krs::KrsBaseInfoInner>();
    base->router_files_folder = std::string(ROUTE_FIXTURE_DIR) + "/router";
    base->service_config_path = std::string(ROUTE_FIXTURE_DIR) + "/config/krs_sdk_server_config.json";
    base->app_name = "demo_meeting";
    base->ser_country = "DE";
    base->reg_country = "US";
    auto helper = std::make_shared<KrsClientHelper>(base, log.Context());
    ASSERT_EQ(helper->CreateInstance(), KRS_SUCCESS);
    ASSERT_EQ(helper->ParseServerConfig(), KRS_SUCCESS);
    ASSERT_EQ(helper->ParseRouteAndServiceList(), KRS_SUCCESS) << RouteLogCapture::Dump();
    const std::shared_ptr<krs::KrsClientInstance> &instance = helper->Instance();
    EXPECT_EQ(instance->serverUrls, (Strings{"https://127.0.0.1:18443/route/v1/services/query",
                                             "https://127.0.0.1:18444/route/v1/services/query"}));
    EXPECT_EQ(instance->queryTimeout, 5);
    EXPECT_EQ(instance->serviceList,
              (Strings{"rtc_signal", "rtc_analytics", "demo_push", "rtc_signal", "rtc_analytics", "rtc_log"}));

    krs::KrsServerLogic logic(log.Context(), instance);
    ASSERT_EQ(logic.GetAllServiceUrlFromLocal(), KRS_SUCCESS);
    const krs::ServiceUrls expected = {
        {"demo_push", {{"feedback", "https://push-emea.demo.test/feedback"}, {"push", "https://push-emea.demo.test/v1"}}},
        {"rtc_analytics", {{"report", "https://stats.demo.test/eu/report"}}},
        {"rtc_log",
         {{"domain", "https://log.route.test/v2/getServerDomain"}, {"upload", "https://log.route.test/v1/upload"}}},
        {"rtc_signal",
         {{"media_probe", "https://probe-eu.route.test/v1"},
          {"websocket", "wss://sig-eu.route.test:8443/rtc"},
          {"websocket_backup", "wss://sig-eu2.route.test:8443/rtc"}}},
    };
    EXPECT_EQ(instance->serviceUrlInfo.services, expected);
    EXPECT_TRUE(instance->serviceUrlInfo.errorList.empty());
}

}  // namespace
}  // namespace netcradle
