// Event intake and report scheduling against the loopback HTTPS collector:
// one event from AddEvent to an opened report and its removal after 200,
// the automatic-report rule on a test clock, answers that keep the events,
// batches of at most 1000 oldest first, missing URLs, clearData per service
// tag, properties that are not UTF-8 and a removal that meets another
// reader of the store. The store is read back with the sqlite3 command.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "analytics/framework/engine_sdk.h"
#include "analytics/sdk/ks_impl.h"
#include "ks_collector_fixture.h"

namespace {

using analytics_test::LogTap;
using analytics_test::SqliteCount;
using analytics_test::WaitUntil;
using http_server::Response;
using keenstat::EventType;
using keenstat::KsErrc;
using keenstat::detail::KSImpl;

// A steady clock that moves only when the test moves it.
struct TestClock {
    std::atomic<int64_t> seconds {1000};
    keenstat::detail::SteadyClock Fn()
    {
        return [this] { return std::chrono::steady_clock::time_point(std::chrono::seconds(seconds.load())); };
    }
};

class KsIntake : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        (void)LogTap::Path();
        framework::EngineSDK::GetInstance().Start();
    }

    void StartCollector(std::vector<Response> answers = {Response::Text(200, "")})
    {
        ASSERT_TRUE(c_.Start(std::move(answers)));
        conf_ = analytics_test::CollectorConf(c_, db_);
    }

    std::unique_ptr<KSImpl> Make() { return std::make_unique<KSImpl>(conf_, clock_.Fn()); }

    static keenstat::Properties Record(const std::string &json) { return {{"native_sdk", json}}; }

    analytics_test::LoopbackCollector c_;
    dodada_test::TempDir dbDir_ {"ks_intake_db"};
    std::string db_ = dbDir_.Join("keenstat.sqlite");
    keenstat::detail::KsConf conf_;
    TestClock clock_;
};

TEST_F(KsIntake, OneEventTravelsFromAddEventToAnOpenedReportAndLeavesTheStoreAfter200)
{
    StartCollector();
    auto ks = Make();
    const std::string record = R"({"event_code":1,"room_id":"r1","text":"zürich"})";
    ASSERT_FALSE(ks->AddEvent(EventType::Maint, "1", Record(record)));
    EXPECT_EQ(SqliteCount(db_), 1);
    EXPECT_EQ(SqliteCount(db_, "service_tag='TAG_TEST' and event_type=1 and event_name='1'"), 1);

    ASSERT_FALSE(ks->Report(EventType::Maint));
    ASSERT_TRUE(c_.collector->WaitForReports(1, 10000));
    const auto report = c_.collector->Reports()[0];
    ASSERT_TRUE(report.opened) << report.error;
    EXPECT_EQ(report.path, http_server::kAnalyticsMaintPath);
    EXPECT_EQ(report.method, "POST");
    EXPECT_TRUE(report.headersValid);
    EXPECT_EQ(report.header.value("serviceid", ""), "zorvimaintqrt");
    EXPECT_EQ(report.header.value("servicetag", ""), "TAG_TEST");
    EXPECT_EQ(report.header.value("appid", ""), "com.example.test");
    ASSERT_EQ(report.events.size(), 1U);
    EXPECT_EQ(report.events[0].name, "1");
    EXPECT_EQ(report.events[0].type, "maint");
    EXPECT_EQ(report.events[0].properties, nlohmann::json({{"native_sdk", record}}));
    EXPECT_EQ(report.payload["events_common"]["properties"].value("_lib_name", ""), "KeenstatCppSDK");

    EXPECT_TRUE(WaitUntil([&] { return SqliteCount(db_) == 0; }));
}

TEST_F(KsIntake, TheTwoHundredthEventReportsAtOnceAndTheNextWaitsForTheInterval)
{
    // The first report is refused, so all its events stay and only the
    // interval holds the next one back.
    StartCollector({Response::Text(500, ""), Response::Text(200, "")});
    auto ks = Make();
    LogTap tap;
    for (int i = 1; i < 200; ++i) {
        ASSERT_FALSE(ks->AddEvent(EventType::Oper, std::to_string(i), Record("{}")));
    }
    // The reason is logged with the first event it holds back, not for
    // each of the 199.
    EXPECT_EQ(tap.Count("Can't auto report: event count:"), 1U);
    EXPECT_EQ(tap.Count("Can't auto report: event count:1,required:200"), 1U);
    ASSERT_FALSE(ks->AddEvent(EventType::Oper, "200", Record("{}")));
    // The due check stops counting at the minimum.
    EXPECT_TRUE(tap.Contains("count:>=200"));
    ASSERT_TRUE(c_.collector->WaitForReports(1, 10000));
    EXPECT_EQ(c_.collector->Reports()[0].events.size(), 200U);
    ASSERT_TRUE(WaitUntil([&] { return tap.Contains("report error , ec:500,errMsg:"); }));
    EXPECT_EQ(SqliteCount(db_), 200);

    clock_.seconds += 29;
    ASSERT_FALSE(ks->AddEvent(EventType::Oper, "201", Record("{}")));
    EXPECT_TRUE(tap.Contains("Can't auto report: time_passed:29s < required : 30s"));
    clock_.seconds += 1;
    ASSERT_FALSE(ks->AddEvent(EventType::Oper, "202", Record("{}")));
    ASSERT_TRUE(c_.collector->WaitForReports(2, 10000));
    const auto reports = c_.collector->Reports();
    ASSERT_EQ(reports.size(), 2U);
    ASSERT_EQ(reports[1].events.size(), 202U);
    EXPECT_EQ(reports[1].events.front().name, "1");
    EXPECT_EQ(reports[1].events.back().name, "202");
    EXPECT_TRUE(WaitUntil([&] { return SqliteCount(db_) == 0; }));
}

TEST_F(KsIntake, AnswersOtherThan200KeepTheEventsAndTheNextReportSendsThemAgain)
{
    StartCollector({Response::Text(500, ""), Response::Text(204, ""), Response::Text(200, "")});
    auto ks = Make();
    LogTap tap;
    for (const char *name : {"1", "501", "401"}) {
        ASSERT_FALSE(ks->AddEvent(EventType::Maint, name, Record("{}")));
    }
    for (int code : {500, 204}) {
        SCOPED_TRACE(code);
        ASSERT_FALSE(ks->Report(EventType::Maint));
        ASSERT_TRUE(WaitUntil([&] { return tap.Contains("report error , ec:" + std::to_string(code) + ",errMsg:"); }));
        EXPECT_EQ(SqliteCount(db_), 3);
    }
    EXPECT_TRUE(tap.Contains("report error,statusCode:204, reqId:"));
    ASSERT_FALSE(ks->Report(EventType::Maint));
    ASSERT_TRUE(c_.collector->WaitForReports(3, 10000));
    EXPECT_TRUE(WaitUntil([&] { return SqliteCount(db_) == 0; }));
    const auto reports = c_.collector->Reports();
    for (const auto &report : reports) {
        ASSERT_EQ(report.events.size(), 3U);
        EXPECT_EQ(report.events[0].name, "1");
        EXPECT_EQ(report.events[2].name, "401");
    }
    // Each attempt is its own request.
    EXPECT_NE(reports[0].header.value("requestid", ""), reports[1].header.value("requestid", ""));
}

TEST_F(KsIntake, TheEventsOfA200LeaveTheStoreEvenWhenAnotherReaderHoldsItAtThatMoment)
{
    StartCollector();
    auto ks = Make();
    for (const char *name : {"1", "2"}) {
        ASSERT_FALSE(ks->AddEvent(EventType::Maint, name, Record("{}")));
    }
    LogTap tap;
    analytics_test::SqliteReader reader(db_);
    ASSERT_TRUE(WaitUntil([&] { return reader.Held(); }));
    ASSERT_FALSE(ks->Report(EventType::Maint));
    // The removal after the 200 has started while the reader holds the
    // file; it must wait for the reader instead of giving up.
    const bool started = WaitUntil([&] { return tap.Contains("remove_step: size =2"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(reader.Release());
    EXPECT_TRUE(started);
    ASSERT_TRUE(WaitUntil([&] { return tap.Contains("report success and remove records."); }));
    EXPECT_FALSE(tap.Contains("can't remove records"));
    EXPECT_EQ(SqliteCount(db_), 0);
    ASSERT_EQ(c_.collector->Reports().size(), 1U);
    EXPECT_EQ(c_.collector->Reports()[0].events.size(), 2U);
}

TEST_F(KsIntake, ManyStoredEventsGoOutInReportsOfAtMost1000OldestFirst)
{
    StartCollector();
    conf_.db_path.clear();  // a private temporary database: 2500 inserts stay quick
    conf_.min_report_count = 1000000;
    auto ks = Make();
    LogTap tap;
    for (int i = 0; i < 2500; ++i) {
        ASSERT_FALSE(ks->AddEvent(EventType::Oper, std::to_string(i), Record("{}")));
    }
    for (size_t n = 1; n <= 3; ++n) {
        ASSERT_FALSE(ks->Report(EventType::Oper));
        ASSERT_TRUE(WaitUntil([&] { return tap.Count("report success and remove records.") == n; }));
    }
    const auto reports = c_.collector->Reports();
    ASSERT_EQ(reports.size(), 3U);
    const size_t sizes[] = {1000, 1000, 500};
    int next = 0;
    for (size_t r = 0; r < 3; ++r) {
        ASSERT_EQ(reports[r].events.size(), sizes[r]);
        for (const auto &event : reports[r].events) {
            ASSERT_EQ(event.name, std::to_string(next++));
        }
    }
    ASSERT_FALSE(ks->Report(EventType::Oper));
    EXPECT_TRUE(tap.Contains("nothing to report."));
}

TEST_F(KsIntake, ATypeWithoutEventsOrWithoutAUrl)
{
    StartCollector();
    conf_.report_url_map[EventType::DiffPrivacy] = "";
    auto ks = Make();
    LogTap tap;
    EXPECT_FALSE(ks->Report(EventType::Oper));
    EXPECT_TRUE(tap.Contains("nothing to report."));

    ASSERT_FALSE(ks->AddEvent(EventType::DiffPrivacy, "7", Record("{}")));
    EXPECT_EQ(ks->Report(EventType::DiffPrivacy), keenstat::make_error_code(KsErrc::server_error));
    EXPECT_TRUE(tap.Contains("Server is not available."));
    EXPECT_EQ(ks->AddEventAndReport(EventType::DiffPrivacy, "8", Record("{}")),
              keenstat::make_error_code(KsErrc::server_error));
    EXPECT_EQ(SqliteCount(db_), 1);

    // AddEventAndReport sends its one event without storing it.
    ASSERT_FALSE(ks->AddEventAndReport(EventType::Oper, "9", Record("{}")));
    ASSERT_TRUE(c_.collector->WaitForReports(1, 10000));
    ASSERT_EQ(c_.collector->Reports()[0].events.size(), 1U);
    EXPECT_EQ(c_.collector->Reports()[0].events[0].name, "9");
    EXPECT_EQ(SqliteCount(db_), 1);
    EXPECT_TRUE(c_.collector->Reports().size() == 1);
}

TEST_F(KsIntake, ClearDataRemovesOnlyItsOwnServiceTag)
{
    StartCollector();
    auto mine = Make();
    conf_.service_tag = "TAG_OTHER";
    auto other = Make();
    for (EventType type : {EventType::Oper, EventType::Maint, EventType::DiffPrivacy}) {
        ASSERT_FALSE(mine->AddEvent(type, "1", Record("{}")));
        ASSERT_FALSE(other->AddEvent(type, "2", Record("{}")));
    }
    LogTap tap;
    EXPECT_FALSE(mine->clearData());
    EXPECT_TRUE(tap.Contains("Database cleared."));
    EXPECT_EQ(SqliteCount(db_, "service_tag='TAG_TEST'"), 0);
    EXPECT_EQ(SqliteCount(db_, "service_tag='TAG_OTHER'"), 3);
    EXPECT_FALSE(mine->clearData());  // an empty store too
}

TEST_F(KsIntake, PropertyTextThatIsNotUtf8IsStoredWithReplacementCharacters)
{
    StartCollector();
    auto ks = Make();
    ASSERT_FALSE(ks->AddEvent(EventType::Maint, "1", {{"native_sdk", "a\xff" "b"}, {"k\xc3", "ok"}}));
    const auto stored = analytics_test::Run("sqlite3 " + analytics_test::ShellQuote(db_) +
                                            " 'select event_data from event;'");
    ASSERT_TRUE(stored.ok);
    EXPECT_EQ(stored.out, "{\"k\xef\xbf\xbd\":\"ok\",\"native_sdk\":\"a\xef\xbf\xbd" "b\"}\n");
    ASSERT_FALSE(ks->Report(EventType::Maint));
    ASSERT_TRUE(c_.collector->WaitForReports(1, 10000));
    ASSERT_EQ(c_.collector->Reports()[0].events.size(), 1U);
    EXPECT_EQ(c_.collector->Reports()[0].events[0].properties["native_sdk"], "a\xef\xbf\xbd" "b");
}

}  // namespace
