// The analytics builder and the flat interface: URL maps, service tag and
// app id rules, what a build gives for each failed check, and the handle
// rules of the flat functions and the host wrappers. Successful builds
// report to the loopback collector.
#include <gtest/gtest.h>

#include <string>

#include "analytics/sdk/ks_builder.h"
#include "analytics/sdk/ks_flat.h"
#include "analytics/sdk/ks_impl.h"
#include "analytics/sdk/ksw.h"
#include "ks_collector_fixture.h"

namespace {

using analytics_test::LogTap;
using keenstat::EventType;
using keenstat::KsBuilder;

std::string LogFolder()
{
    const std::string path = LogTap::Path();
    return path.substr(0, path.rfind('/') + 1);
}

class KsBuilderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)LogTap::Path(); }
    void SetUp() override { ASSERT_TRUE(c_.Start()); }

    // A builder with the whole valid configuration (but the service tag
    // when withTag is false).
    KsBuilder Valid(bool withTag = true)
    {
        KsBuilder b(LogFolder(), "sdk.log", 3, 1 << 20);
        const auto conf = analytics_test::CollectorConf(c_, db_);
        if (withTag) {
            b.serviceTag(conf.service_tag);
        }
        b.appId(conf.app_id).appVersion(conf.app_version).deviceType(conf.device_type);
        b.dbPath(conf.db_path).pubkeyPath(conf.pubkey_path).caCertPath(conf.cacert_path);
        b.reportUrlMap(conf.report_url_map);
        return b;
    }

    analytics_test::LoopbackCollector c_;
    dodada_test::TempDir dbDir_ {"ks_builder_db"};
    std::string db_ = dbDir_.Join("keenstat.sqlite");
};

TEST_F(KsBuilderTest, UrlMapsTakeTheThreeTypesOnceAndWarnAboutTheRest)
{
    KsBuilder b(LogFolder(), "sdk.log", 3, 1 << 20);
    LogTap tap;
    b.reportUrlMap({{EventType::Oper, "u0"},
                    {EventType::Maint, "u1"},
                    {EventType::DiffPrivacy, "u2"},
                    {static_cast<EventType>(7), "u7"}});
    EXPECT_EQ(b.conf().report_url_map.size(), 3U);
    EXPECT_EQ(b.conf().report_url_map.count(static_cast<EventType>(7)), 0U);
    EXPECT_TRUE(tap.Contains("extra type and urls in incoming report url map, ignoring, map.size4"));
    EXPECT_TRUE(tap.Contains("report_url_map set"));

    LogTap second;
    b.reportUrlMap({{EventType::Maint, "other"}});
    EXPECT_EQ(b.conf().report_url_map.at(EventType::Maint), "u1");
    EXPECT_FALSE(second.Contains("extra type"));
}

TEST_F(KsBuilderTest, ServiceTagAndAppIdPatterns)
{
    struct Case {
        std::string text;
        bool tag;
        bool appId;
    };
    const Case cases[] = {
        {"T" + std::string(255, 'a'), true, true},      // 256 characters
        {"T" + std::string(256, 'a'), false, false},    // 257
        {"9tag", false, true},                          // leading digit
        {"tag-x", false, true},                         // hyphen
        {"_tag", false, true},
        {"com.example app-1", false, true},             // spaces, dots, hyphens
        {".lead", false, false},
        {"", false, false},
        {"tag\n", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(keenstat::detail::KSImpl::is_service_tag_valid(c.text), c.tag);
        EXPECT_EQ(keenstat::detail::KSImpl::is_app_id_valid(c.text), c.appId);
    }
    KsBuilder b(LogFolder(), "sdk.log", 3, 1 << 20);
    LogTap tap;
    b.serviceTag("GOOD").serviceTag("bad-tag").appId("ok.id").appId(".bad");
    EXPECT_EQ(b.conf().service_tag, "GOOD");
    EXPECT_EQ(b.conf().app_id, "ok.id");
    EXPECT_TRUE(tap.Contains("service_tag:bad-tagdoes not match regex:[a-zA-Z][a-zA-Z0-9_]{0,255}"));
    EXPECT_TRUE(tap.Contains("service_tag not changed."));
    EXPECT_TRUE(tap.Contains("app_id not changed."));
}

TEST_F(KsBuilderTest, ABuildThatPassesReportsAndOneThatFailsRefusesEverything)
{
    {
        KsBuilder b = Valid();
        std::error_code ec = keenstat::make_error_code(5);
        LogTap tap;
        auto ks = b.build(ec);
        EXPECT_FALSE(ec);
        EXPECT_TRUE(tap.Contains("prop._lib_name:KeenstatCppSDK prop._lib_ver:1.0.0.305 \"f6b13ca*\":f6b13ca*"));
        ASSERT_FALSE(ks->AddEvent(EventType::Maint, "1", {{"native_sdk", "{}"}}));
        ASSERT_FALSE(ks->Report(EventType::Maint));
        ASSERT_TRUE(c_.collector->WaitForReports(1, 10000));
        const auto report = c_.collector->Reports()[0];
        EXPECT_TRUE(report.headersValid);
        EXPECT_EQ(report.payload["events_common"]["properties"].value("_app_ver", ""), "v1.0.0");
    }
    struct Case {
        const char *what;
        void (*change)(KsBuilder &);
        std::error_code ec;
    };
    const auto invalid = std::make_error_code(std::errc::invalid_argument);
    const Case cases[] = {
        {"CA file missing", [](KsBuilder &b) { b.caCertPath("/nonexistent/cacert.pem"); },
         invalid},
        {"store cannot be created", [](KsBuilder &b) { b.dbPath("/dev/null/keenstat.sqlite"); },
         keenstat::make_error_code(keenstat::KsErrc::database_error)},
        {"no service tag", [](KsBuilder &b) { b.serviceTag("bad-tag"); }, invalid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KsBuilder b = Valid(std::string(c.what) != "no service tag");
        c.change(b);
        std::error_code ec;
        LogTap tap;
        auto ks = b.build(ec);
        EXPECT_EQ(ec, c.ec);
        EXPECT_TRUE(tap.Contains("runtime pre-check failed."));
        const auto refused = keenstat::make_error_code(keenstat::KsErrc::not_implemented);
        EXPECT_EQ(ks->AddEvent(EventType::Maint, "1", {}), refused);
        EXPECT_EQ(ks->AddEventAndReport(EventType::Maint, "1", {}), refused);
        EXPECT_EQ(ks->Report(EventType::Maint), refused);
        EXPECT_EQ(ks->clearData(), refused);
    }
}

TEST_F(KsBuilderTest, FlatHandleRules)
{
    // Strings: bounded assignment, null handles.
    ksw::String s;
    ks_string_assign(s.get(), "abcdef", 3);
    EXPECT_EQ(s.str(), "abc");
    ks_string_assign(s.get(), "ab\0cd", 5);
    EXPECT_EQ(s.str(), "ab");
    EXPECT_EQ(ks_string_c_str(nullptr), nullptr);
    EXPECT_EQ(ks_string_length(nullptr), 0U);
    ks_string_assign(nullptr, "x", 1);

    // Maps keep the first value of a key.
    ks_url_map *urls = ks_url_map_new();
    ks_url_map_set(urls, 1, ksw::String("first").get());
    ks_url_map_set(urls, 1, ksw::String("second").get());
    ks_url_map_set(nullptr, 1, ksw::String("x").get());
    ks_url_map_set(urls, 2, nullptr);
    ks_builder *builder = ks_builder_new(ksw::String(LogFolder()).get(), ksw::String("sdk.log").get(), 3, 1 << 20);
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(ks_builder_set_report_url_map(builder, urls), builder);
    ks_url_map_free(urls);

    // Errors: new is success; a failed build gives its code and message.
    ksw::ErrorCode error;
    EXPECT_FALSE(error.failed());
    EXPECT_TRUE(ks_error_failed(nullptr));
    EXPECT_EQ(ks_builder_build(builder, nullptr), nullptr);
    EXPECT_EQ(ks_builder_build(nullptr, error.get()), nullptr);
    ks_instance *refusing = ks_builder_build(builder, error.get());
    ASSERT_NE(refusing, nullptr);
    EXPECT_TRUE(error.failed());
    EXPECT_EQ(error.value(), 22);
    EXPECT_EQ(error.message(), std::generic_category().message(22));

    // A null property map leaves the error as it was; the refusing instance
    // answers 1 and its message is the SDK's.
    ksw::ErrorCode addError;
    ks_add_event(refusing, 1, ksw::String("1").get(), nullptr, addError.get());
    EXPECT_FALSE(addError.failed());
    ks_properties *props = ks_properties_new();
    ks_properties_set(props, ksw::String("k").get(), ksw::String("v1").get());
    ks_properties_set(props, ksw::String("k").get(), ksw::String("v2").get());
    ks_add_event(refusing, 1, ksw::String("1").get(), props, addError.get());
    EXPECT_EQ(addError.value(), 1);
    EXPECT_EQ(addError.message(), "This function is not implemented.");
    ks_properties_free(props);
    ks_instance_free(refusing);

    EXPECT_EQ(ks_builder_new(nullptr, ksw::String("x").get(), 3, 1), nullptr);
    ks_builder_free(builder);
    ks_builder_free(nullptr);
    ks_instance_free(nullptr);
    ks_error_free(nullptr);
    ks_url_map_free(nullptr);
    ks_properties_free(nullptr);
    ks_string_free(nullptr);
    ksw::Instance none;
    ksw::ErrorCode untouched;
    none.Report(1, untouched);
    EXPECT_FALSE(untouched.failed());
}

TEST_F(KsBuilderTest, TheWrappersCarryOneEventToTheCollector)
{
    const auto conf = analytics_test::CollectorConf(c_, db_);
    ksw::Builder b(LogFolder(), "sdk.log", 3, 1 << 20);
    b.serviceTag(conf.service_tag).appId(conf.app_id).appVersion(conf.app_version).deviceType(conf.device_type);
    b.reportUrlMap({{0, conf.report_url_map.at(EventType::Oper)},
                    {1, conf.report_url_map.at(EventType::Maint)},
                    {2, conf.report_url_map.at(EventType::DiffPrivacy)}});
    b.dbPath(db_).pubkeyPath(conf.pubkey_path).caCertPath(conf.cacert_path);
    ksw::ErrorCode built;
    ksw::Instance ks = b.build(built);
    ASSERT_FALSE(built.failed()) << built.message();
    ASSERT_TRUE(ks);
    ksw::ErrorCode added;
    ks.AddEvent(1, "501", {{"native_sdk", R"({"api":"join"})"}}, added);
    EXPECT_FALSE(added.failed());
    ksw::ErrorCode reported;
    ks.Report(1, reported);
    EXPECT_FALSE(reported.failed());
    ASSERT_TRUE(c_.collector->WaitForReports(1, 10000));
    ASSERT_EQ(c_.collector->Reports()[0].events.size(), 1U);
    EXPECT_EQ(c_.collector->Reports()[0].events[0].name, "501");
    EXPECT_EQ(c_.collector->Reports()[0].events[0].properties["native_sdk"], R"({"api":"join"})");
}

}  // namespace
