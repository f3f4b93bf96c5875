// The SDK's error category, type names and the refusing base object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analytics/sdk/keenstat.h"
#include "analytics/sdk/ks_conf.h"

namespace {

using keenstat::EventType;
using keenstat::KsErrc;

TEST(KeenstatTypes, CategoryNamesAndMessages)
{
    const std::vector<std::pair<int, std::string>> messages = {
        {1, "This function is not implemented."},
        {2, "OpenSSL RAND_* or EVP_* encountered an error."},
        {3, "Remote server returned an error"},
        {4, "Database backend has thrown an exception."},
        {5, "unknown error"},
        {0, "unknown error"},
        {99, "unknown error"},
    };
    for (const auto &[value, message] : messages) {
        const std::error_code ec = keenstat::make_error_code(value);
        EXPECT_STREQ(ec.category().name(), "Keenstat");
        EXPECT_EQ(ec.message(), message) << value;
    }
    // The enumeration converts implicitly and compares by value and category.
    const std::error_code fromEnum = KsErrc::database_error;
    EXPECT_EQ(fromEnum, keenstat::make_error_code(4));
    EXPECT_NE(fromEnum, std::error_code(4, std::generic_category()));
    EXPECT_EQ(&keenstat::make_error_code(1).category(), &keenstat::make_error_code(2).category());
}

TEST(KeenstatTypes, EventTypeNames)
{
    const std::vector<std::pair<int64_t, std::string>> names = {
        {0, "oper"}, {1, "maint"}, {2, "diffprivacy"}, {3, "oper"}, {7, "oper"}, {-1, "oper"}};
    for (const auto &[value, name] : names) {
        EXPECT_EQ(keenstat::event_type_name(static_cast<EventType>(value)), name) << value;
    }
}

TEST(KeenstatTypes, TheBaseObjectRefusesEverything)
{
    keenstat::Keenstat base;
    const std::error_code refused = KsErrc::not_implemented;
    EXPECT_EQ(base.AddEvent(EventType::Oper, "e", {{"k", "v"}}), refused);
    EXPECT_EQ(base.AddEventAndReport(EventType::Maint, "e", {}), refused);
    EXPECT_EQ(base.Report(EventType::DiffPrivacy), refused);
    EXPECT_EQ(base.clearData(), refused);
}

TEST(KeenstatTypes, ConfigurationDefaultsAndTheReporterShare)
{
    keenstat::detail::KsConf conf;
    EXPECT_EQ(conf.min_report_interval, 30);
    EXPECT_EQ(conf.min_report_count, 200);
    EXPECT_EQ(conf.max_report_count, 1000);
    EXPECT_FALSE(conf.db_key_source);
    conf.service_tag = "tag";
    conf.app_id = "app";
    conf.pubkey_path = "/k.pem";
    conf.cacert_path = "/ca.pem";
    conf.report_url_map[EventType::Maint] = "https://collector/common/zorvimaintqrt";
    conf.events_common.properties._lib_name = "lib";
    const auto reporter = keenstat::detail::make_http_reporter_conf(conf);
    EXPECT_EQ(reporter.service_tag, "tag");
    EXPECT_EQ(reporter.app_id, "app");
    EXPECT_EQ(reporter.pubkey_path, "/k.pem");
    EXPECT_EQ(reporter.cacert_path, "/ca.pem");
    EXPECT_EQ(reporter.report_url_map.at(EventType::Maint), "https://collector/common/zorvimaintqrt");
    EXPECT_EQ(reporter.events_common.properties._lib_name, "lib");
}

}  // namespace
