// The analytics adapter against the loopback HTTPS analytics collector, with
// the data folder (XDG_DATA_HOME) in a temporary folder holding the test CA
// and the test public key: records become events named by their event
// code, every 50th record and every upload moment asks for a report, a
// missing CA file leaves the adapter dropping records, and a join through
// the loopback signalling server reaches the collector as sealed reports.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "common/process_threads.h"
#include "analytics/framework/engine_sdk.h"
#include "analytics/ks_collector_fixture.h"
#include "common/log_capture.h"
#include "common/temp_dir.h"
#include "control_base/rtc_log_state.h"
#include "room/room_harness.h"
#include "stats/rtc_stats_ks_report.h"
#include "stats/rtc_stats_store.h"
#include "stats/rtc_stats_upload.h"
#include "support/securec.h"
#include "upload_timer_fake.h"

namespace {

using analytics_test::SqliteCount;
using analytics_test::WaitUntil;

// A data folder for the adapter: XDG_DATA_HOME points at a temporary
// folder whose "dodadadirev/ks/" holds what the host application provides.
class KsDataFolder {
public:
    explicit KsDataFolder(const std::string &caPem, bool withCa = true)
    {
        const char *old = getenv("XDG_DATA_HOME");
        hadOld_ = old != nullptr;
        old_ = hadOld_ ? old : "";
        setenv("XDG_DATA_HOME", dir_.Path().c_str(), 1);
        RtcKsResetPathsForTest();
        folder_ = dir_.Join("dodadadirev/ks/");
        ok_ = analytics_test::Run("mkdir -p " + analytics_test::ShellQuote(folder_)).ok &&
              analytics_test::Run("cp " + analytics_test::ShellQuote(analytics_test::TestKeys::Get().rsaPublic) + " " +
                                  analytics_test::ShellQuote(folder_ + "ks_pubkey.pem"))
                  .ok &&
              (!withCa || dodada_test::WriteFileText(folder_ + "cacert.pem", caPem));
    }
    ~KsDataFolder()
    {
        if (hadOld_) {
            setenv("XDG_DATA_HOME", old_.c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        RtcKsResetPathsForTest();
    }
    bool Ok() const { return ok_; }
    const std::string &Folder() const { return folder_; }
    std::string Db() const { return folder_ + "keenstat.sqlite"; }

private:
    dodada_test::TempDir dir_ {"ks_data"};
    std::string folder_;
    bool hadOld_ = false;
    std::string old_;
    bool ok_ = false;
};

// Sets the run-time default origin while the collector's threads run,
// only ever in place: adding a variable to the environment moves its array
// (under the address sanitizer every time), and libwebsockets reads the
// environment on its own thread (mktime). The name is added, if missing,
// before any thread starts (empty, which the adapter takes as unset) and
// put back as it was once the threads are gone; unsetting one removes it
// from the array in place.
class DefaultUrlSetting {
public:
    DefaultUrlSetting()
    {
        const char *old = getenv(RTC_KS_DEFAULT_URL_ENV);
        hadOld_ = old != nullptr;
        old_ = hadOld_ ? old : "";
        setenv(RTC_KS_DEFAULT_URL_ENV, old_.c_str(), 1);
    }
    ~DefaultUrlSetting()
    {
        if (hadOld_) {
            setenv(RTC_KS_DEFAULT_URL_ENV, old_.c_str(), 1);
        } else {
            unsetenv(RTC_KS_DEFAULT_URL_ENV);
        }
    }
    // Null unsets it; once unset, it is not set again while threads run.
    void Set(const char *value)
    {
        if (value == nullptr) {
            unsetenv(RTC_KS_DEFAULT_URL_ENV);
            unset_ = true;
            return;
        }
        ASSERT_FALSE(unset_) << "the variable would be added while the collector's threads run";
        setenv(RTC_KS_DEFAULT_URL_ENV, value, 1);
    }

private:
    bool hadOld_ = false;
    bool unset_ = false;
    std::string old_;
};

// The data folder and the URL setting are made before the collector starts
// its threads and outlive them (members end in reverse order), so the
// environment changes no thread of the collector sees.
class KsAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data_.Ok());
        ASSERT_TRUE(c_.Start());
        ASSERT_TRUE(dodada_test::WriteFileText(data_.Folder() + "cacert.pem", c_.pki.caCertPem));
    }
    void TearDown() override { RtcKsUnInit(); }

    DefaultUrlSetting url_;
    KsDataFolder data_{"", false};
    analytics_test::LoopbackCollector c_;
};

TEST_F(KsAdapter, TheFolderComesFromXdgDataHomeOrHomeAndIsCached)
{
    EXPECT_EQ(std::string(GetKsAppPathSub()), std::string(getenv("XDG_DATA_HOME")) + "/dodadadirev/ks/");
    const std::string xdg = getenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(std::string(GetKsAppPathSub()), xdg + "/dodadadirev/ks/");  // cached
    RtcKsResetPathsForTest();
    const char *home = getenv("HOME");
    const std::string oldHome = home != nullptr ? home : "";
    struct Case {
        std::string home;
        std::string folder;
    };
    const Case cases[] = {
        {"/h", "/h/.local/share/dodadadirev/ks/"},
        {"/" + std::string(225, 'x'), "/" + std::string(225, 'x') + "/.local/share/dodadadirev/ks/"},  // 255
        {"/" + std::string(226, 'x'), ""},  // 256 characters do not fit
    };
    for (const Case &c : cases) {
        setenv("HOME", c.home.c_str(), 1);
        RtcKsResetPathsForTest();
        EXPECT_EQ(std::string(GetKsAppPathSub()), c.folder) << c.home.size();
    }
    // HOME is set in place; XDG_DATA_HOME stays unset until the data folder
    // puts it back after the collector's threads.
    setenv("HOME", oldHome.c_str(), 1);
    RtcKsResetPathsForTest();
}

TEST_F(KsAdapter, EveryFiftiethRecordAndEveryUploadMomentAskForAReport)
{
    ASSERT_EQ(RtcKsInit(RTC_STATS_KS_REPORT_THRESHOLD, c_.Base().c_str()), 0U);
    ASSERT_EQ(RtcKsIsInited(), 1U);
    (void)RtcKsUpload();  // counts from 0
    for (int i = 1; i < 50; ++i) {
        const std::string json = R"({"event":)" + std::to_string(i % 2 == 0 ? 1 : 501) + "}";
        ASSERT_EQ(RtcKsAddUserTrack(i % 2 == 0 ? 1 : 501, json.c_str(), static_cast<uint32_t>(json.size())), 0U);
    }
    EXPECT_EQ(RtcKsTrackCount(), 49);
    EXPECT_EQ(SqliteCount(data_.Db()), 49);
    EXPECT_TRUE(c_.collector->Reports().empty());
    ASSERT_EQ(RtcKsAddUserTrack(1, R"({"event":1})", 11), 0U);
    EXPECT_EQ(RtcKsTrackCount(), 0);
    ASSERT_TRUE(c_.collector->WaitForReports(1, 10000));
    const auto report = c_.collector->Reports()[0];
    EXPECT_TRUE(report.headersValid);
    EXPECT_EQ(report.path, http_server::kAnalyticsMaintPath);
    EXPECT_EQ(report.header.value("servicetag", ""), "TAG_KS_INSTANCE_FOR_RTC_IOS");
    EXPECT_EQ(report.header.value("appid", ""), "com.velora.rtcsdk");
    EXPECT_EQ(report.payload["events_common"]["properties"].value("_app_ver", ""), "v1.0.0");
    ASSERT_EQ(report.events.size(), 50U);
    EXPECT_EQ(report.events[0].name, "501");
    EXPECT_EQ(report.events[1].name, "1");
    EXPECT_EQ(report.events[0].type, "maint");
    EXPECT_EQ(report.events[0].properties, nlohmann::json({{"native_sdk", R"({"event":501})"}}));
    EXPECT_TRUE(WaitUntil([&] { return SqliteCount(data_.Db()) == 0; }));

    // An upload moment resets the count: the next automatic request comes
    // 50 records after it.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(RtcKsAddUserTrack(2, "{}", 2), 0U);
    }
    (void)RtcKsUpload();
    EXPECT_EQ(RtcKsTrackCount(), 0);
    ASSERT_TRUE(c_.collector->WaitForReports(2, 10000));
    EXPECT_EQ(c_.collector->Reports()[1].events.size(), 10U);
    for (int i = 0; i < 49; ++i) {
        ASSERT_EQ(RtcKsAddUserTrack(3, "{}", 2), 0U);
    }
    EXPECT_EQ(c_.collector->Reports().size(), 2U);
    EXPECT_EQ(RtcKsTrackCount(), 49);

    // Only the first `length` bytes are the record.
    ASSERT_EQ(RtcKsAddUserTrackAndUpload(402, R"({"event":402}tail)", 13), 0U);
    ASSERT_TRUE(c_.collector->WaitForReports(3, 10000));
    ASSERT_EQ(c_.collector->Reports()[2].events.size(), 1U);
    EXPECT_EQ(c_.collector->Reports()[2].events[0].name, "402");
    EXPECT_EQ(c_.collector->Reports()[2].events[0].properties["native_sdk"], R"({"event":402})");
    EXPECT_EQ(RtcKsTrackCount(), 49);

    dodada_test::LogCapture log;
    ASSERT_EQ(RtcKsInit(RTC_STATS_KS_REPORT_THRESHOLD, c_.Base().c_str()), 0U);
    EXPECT_TRUE(log.Contains("ks has inited"));
}

// The collector origin: the configured one, else the run-time setting, else
// the build's. Each case reports one record where the origin points, and
// the shutdown leaves neither the engine thread nor the HTTP thread.
TEST_F(KsAdapter, TheOriginIsTheConfiguredOneElseTheSettingElseTheBuilds)
{
    const std::string base = c_.Base();
    const std::string refused = "https://127.0.0.1:1";
    const struct {
        const char *name;
        const char *setting;     // null: unset
        std::string configured;  // the configuration's collector URL
        std::string expected;    // empty: the build's default
    } cases[] = {
        {"empty setting", "", "", ""},
        {"the setting", base.c_str(), "", base},
        {"the configured origin wins", refused.c_str(), base, base},
        {"no setting", nullptr, "", ""},  // last: the variable is not added again
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(url_.Set(c.setting));
        const size_t reports = c_.collector->Reports().size();
        dodada_test::LogCapture log;
        ASSERT_EQ(RtcKsInit(RTC_STATS_KS_REPORT_THRESHOLD, c.configured.c_str()), 0U);
        ASSERT_EQ(RtcKsIsInited(), 1U);
        const std::string origin = c.expected.empty() ? std::string(DODADA_KS_DEFAULT_URL) : c.expected;
        EXPECT_EQ(origin.rfind("https://", 0), 0U);
        EXPECT_TRUE(log.Contains("url :" + origin));
        if (!c.expected.empty()) {
            ASSERT_EQ(RtcKsAddUserTrack(1, R"({"event":1})", 11), 0U);
            ASSERT_EQ(RtcKsUpload(), 0U);
            ASSERT_TRUE(c_.collector->WaitForReports(reports + 1, 10000));
            EXPECT_EQ(c_.collector->Reports().back().events.size(), 1U);
            // Answered: the row goes before the shutdown.
            EXPECT_TRUE(WaitUntil([&] { return SqliteCount(data_.Db()) == 0; }));
        }
        RtcKsUnInit();
        EXPECT_EQ(RtcKsIsInited(), 0U);
        EXPECT_FALSE(framework::EngineSDK::GetInstance().Running());
        EXPECT_EQ(dodada_test::ThreadsNamed("FW-Http"), 0);
    }
}

TEST_F(KsAdapter, WithoutTheCaFileTheBuildFailsAndRecordsAreDropped)
{
    ASSERT_EQ(std::remove((data_.Folder() + "cacert.pem").c_str()), 0);
    dodada_test::LogCapture log;
    ASSERT_EQ(RtcKsInit(RTC_STATS_KS_REPORT_THRESHOLD, c_.Base().c_str()), 0U);
    EXPECT_EQ(RtcKsIsInited(), 0U);
    EXPECT_TRUE(log.Contains("ks Build error , errorCode: 22, msg: Invalid argument"));
    // No engine thread outlives the failed build.
    EXPECT_FALSE(framework::EngineSDK::GetInstance().Running());
    const int32_t before = RtcKsTrackCount();
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(RtcKsAddUserTrack(1, "{}", 2), 0U);
    }
    EXPECT_EQ(RtcKsUpload(), 0U);
    EXPECT_EQ(RtcKsTrackCount(), before);
    // The check stopped before the store was made.
    EXPECT_NE(access(data_.Db().c_str(), F_OK), 0);
    EXPECT_TRUE(c_.collector->Reports().empty());
}

// A failed build is tried again at a record or an upload moment once its
// wait has passed (1 s, then 2 s, 4 s ...), never before: a CA file put in
// place later is picked up, and a missing one costs one attempt per wait,
// not one per record.
std::atomic<uint64_t> g_nowMs {0};
uint64_t TestClock()
{
    return g_nowMs.load();
}

TEST_F(KsAdapter, AFailedBuildIsRetriedWithADoublingWait)
{
    const std::string ca = data_.Folder() + "cacert.pem";
    const std::string caPem = dodada_test::ReadFileText(ca);
    ASSERT_EQ(std::remove(ca.c_str()), 0);
    g_nowMs = 1000000;
    RtcKsSetClockForTest(&TestClock);
    dodada_test::LogCapture log;
    const std::string failure = "ks Build error , errorCode: 22";
    ASSERT_EQ(RtcKsInit(RTC_STATS_KS_REPORT_THRESHOLD, c_.Base().c_str()), 0U);
    EXPECT_EQ(RtcKsIsInited(), 0U);
    EXPECT_EQ(log.Count(failure), 1U);

    // (time since the failed init in ms, builds attempted by then)
    const std::pair<uint64_t, size_t> steps[] = {
        {999, 1}, {1000, 2}, {2999, 2}, {3000, 3}, {6999, 3}, {7000, 4}, {7001, 4},
    };
    for (const auto &[at, attempts] : steps) {
        g_nowMs = 1000000 + at;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(RtcKsAddUserTrack(1, "{}", 2), 0U);
        }
        (void)RtcKsUpload();
        EXPECT_EQ(log.Count(failure), attempts) << "at " << at << " ms";
    }
    EXPECT_TRUE(log.Contains("ks build retried in 8000 ms"));
    EXPECT_EQ(RtcKsIsInited(), 0U);
    EXPECT_TRUE(c_.collector->Reports().empty());

    // The CA file arrives: the next due attempt builds, and records flow.
    ASSERT_TRUE(dodada_test::WriteFileText(ca, caPem));
    g_nowMs = 1000000 + 7000 + 7999;
    ASSERT_EQ(RtcKsAddUserTrack(1, "{}", 2), 0U);
    EXPECT_EQ(RtcKsIsInited(), 0U);
    g_nowMs = 1000000 + 7000 + 8000;
    ASSERT_EQ(RtcKsAddUserTrack(5, "{}", 2), 0U);
    EXPECT_EQ(RtcKsIsInited(), 1U);
    EXPECT_TRUE(log.Contains("ks built on a retry"));
    (void)RtcKsUpload();
    ASSERT_TRUE(c_.collector->WaitForReports(1, 10000));
    ASSERT_EQ(c_.collector->Reports()[0].events.size(), 1U);
    EXPECT_EQ(c_.collector->Reports()[0].events[0].name, "5");

    // After the shutdown nothing is retried.
    RtcKsUnInit();
    g_nowMs = 1000000 + 1000000;
    ASSERT_EQ(RtcKsAddUserTrack(1, "{}", 2), 0U);
    EXPECT_EQ(RtcKsIsInited(), 0U);
    RtcKsSetClockForTest(nullptr);
}

// The SDK's own log: no file while the service log has no folder (none in
// the working directory), else "rtc_Keenstat.log" in that folder, one
// entry a line, within the service log's per-file size (one backup file).
class ServiceLogFolder {
public:
    explicit ServiceLogFolder(const std::string &folder, int32_t sizeKiB)
    {
        RtcLogState *state = RtcLogGetLogState();
        saved_ = *state;
        (void)strcpy_s(state->logPath, sizeof(state->logPath), folder.c_str());
        state->maxFileSize = sizeKiB;
        RtcKsResetPathsForTest();
    }
    ~ServiceLogFolder()
    {
        *RtcLogGetLogState() = saved_;
        RtcKsResetPathsForTest();
    }

private:
    RtcLogState saved_ {};
};

TEST_F(KsAdapter, TheSdkLogIsInTheServiceLogFolderOneEntryALine)
{
    dodada_test::TempDir cwd {"ks_cwd"};
    char *old = getcwd(nullptr, 0);
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(chdir(cwd.Path().c_str()), 0);
    {
        ServiceLogFolder none {"", 0};
        EXPECT_STREQ(GetKsLogPath(), "");
        EXPECT_EQ(RtcKsLogSizeKiB(), 2048);
        ASSERT_EQ(RtcKsInit(RTC_STATS_KS_REPORT_THRESHOLD, c_.Base().c_str()), 0U);
        ASSERT_EQ(RtcKsIsInited(), 1U);
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(RtcKsAddUserTrack(1, "{}", 2), 0U);
        }
        RtcKsUnInit();
    }
    EXPECT_NE(access(cwd.Join("rtc_Keenstat.log").c_str(), F_OK), 0) << "written into the working directory";
    EXPECT_NE(access(cwd.Join(".\\rtc_Keenstat.log").c_str(), F_OK), 0);

    dodada_test::TempDir logs {"ks_logs"};
    {
        ServiceLogFolder folder {logs.Path() + "/", 1};
        EXPECT_EQ(std::string(GetKsLogPath()), logs.Path() + "/");
        EXPECT_EQ(RtcKsLogSizeKiB(), 1);
        ASSERT_EQ(RtcKsInit(RTC_STATS_KS_REPORT_THRESHOLD, c_.Base().c_str()), 0U);
        ASSERT_EQ(RtcKsIsInited(), 1U);
        for (int i = 0; i < 200; ++i) {
            ASSERT_EQ(RtcKsAddUserTrack(1, "{}", 2), 0U);
        }
        RtcKsUnInit();
    }
    ASSERT_EQ(chdir(old), 0);
    free(old);
    EXPECT_NE(access(cwd.Join("rtc_Keenstat.log").c_str(), F_OK), 0);
    for (const char *name : {"rtc_Keenstat.log", "rtc_Keenstat_bak.log"}) {
        const std::string text = dodada_test::ReadFileText(logs.Join(name));
        ASSERT_FALSE(text.empty()) << name;
        EXPECT_EQ(text.find('\r'), std::string::npos) << name;
        EXPECT_EQ(text.back(), '\n') << name;
        // Past the limit by at most the line that crossed it.
        EXPECT_LT(text.size(), 1024U + 2048U) << name;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            EXPECT_TRUE(line.rfind("[", 0) == 0 || line.rfind("Logger begin time:", 0) == 0) << line;
            start = end + 1;
        }
    }
}

// A join through the loopback signalling server: the records of the join
// reach the collector as sealed reports at the next upload moment. The
// collector's TLS server is made after the signalling server and ends
// before it (libwebsockets releases TLS contexts only in that order), so
// the service starts without a CA file (the adapter stays unbuilt) and the
// adapter is built once the collector runs.
TEST(KsAdapterJoin, TheJoinRecordsReachTheCollector)
{
    test_pki::TestPki pki;
    ASSERT_TRUE(test_pki::MakeTestPki(&pki));
    KsDataFolder data(pki.caCertPem, false);
    ASSERT_TRUE(data.Ok());
    stats_test::FakeTimerScope fake;
    room_test::RoomHarness h;
    ASSERT_TRUE(h.Up());
    EXPECT_EQ(RtcKsIsInited(), 0U);
    {
        analytics_test::LoopbackCollector c;
        ASSERT_TRUE(c.Start());
        ASSERT_TRUE(dodada_test::WriteFileText(data.Folder() + "cacert.pem", c.pki.caCertPem));
        ASSERT_EQ(RtcKsInit(RTC_STATS_KS_REPORT_THRESHOLD, c.Base().c_str()), 0U);
        ASSERT_EQ(RtcKsIsInited(), 1U);

        h.Join("ks-room", "alice");
        ASSERT_TRUE(room_test::RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
        room_test::RoomHarness::Drain();
        ASSERT_NE(fake.timer.callback, nullptr);

        std::set<std::string> names;
        const auto complete = [&] {
            fake.timer.callback(0);
            for (const auto &event : c.collector->AcceptedEvents()) {
                names.insert(event.name);
                const auto record = nlohmann::json::parse(event.properties.value("native_sdk", ""), nullptr, false);
                EXPECT_TRUE(record.is_object()) << event.name;
                if (record.is_object() && record.contains("event")) {
                    EXPECT_EQ(record["event"].dump(), event.name);
                }
            }
            return names.count("1") != 0 && names.count("501") != 0 && names.count("401") != 0 &&
                   names.count("402") != 0 && names.count("2998") != 0;
        };
        EXPECT_TRUE(WaitUntil(complete, 15000)) << "events seen: " << nlohmann::json(names).dump();
        for (const auto &report : c.collector->Reports()) {
            EXPECT_TRUE(report.opened) << report.error;
            EXPECT_TRUE(report.headersValid);
        }
    }
}

}  // namespace
