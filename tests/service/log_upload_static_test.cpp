// The static log upload end to end: the service's log folder (or the given
// path) zipped and posted over HTTPS to the loopback log-collection
// endpoint, whose certificate chains to a test CA installed as the default
// trust; the archive is read back by unzip. Also the cleaning pass with the
// upload's real helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "common/time_zone.h"
#include "common/zip_reader.h"
#include "http/http_api.h"
#include "http/http_common.h"
#include "http/http_tls.h"
#include "http/http_trans.h"
#include "http/log_upload_folders.h"
#include "http/rtc_log_upload.h"
#include "log_collector.h"
#include "service/rtc_log_clean.h"
#include "service/rtc_log_hooks.h"
#include "service/rtc_log_service.h"
#include "service/rtc_log_upload_env.h"
#include "stats/rtc_stats_upload.h"
#include "support/kavo_mem.h"
#include "support/kavo_thread.h"
#include "test_pki.h"

namespace fs = std::filesystem;

namespace {

using dodada_test::TempDir;
using dodada_test::WriteFileText;

// The zone of every case: west of UTC (set before the servers' and the
// upload's threads start).
const dodada_test::ProcessTimeZone kZone("EST5");

constexpr const char kToken[] = "0123456789abcdef0123456789abcdef01234567";

int RefuseThread(pthread_t *, const pthread_attr_t *, KAVO_ThreadEntry, void *)
{
    return EAGAIN;
}

void SetMtime(const std::string &path, time_t mtime)
{
    struct utimbuf times = {mtime, mtime};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// Names of the entries of a folder that contain piece.
std::vector<std::string> Names(const std::string &dir, const std::string &piece)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(piece) != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

class StaticLogUpload : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ca_ = new test_pki::CertAuthority();
        server_ = new test_pki::Identity();
        ASSERT_TRUE(ca_->Make(test_pki::KeyType::kEc, "Log Test CA"));
        ASSERT_TRUE(ca_->IssueServer(server_, "IP:127.0.0.1"));
    }
    static void TearDownTestSuite()
    {
        delete server_;
        delete ca_;
    }

    void SetUp() override
    {
        caFile_ = pki_.Join("ca.pem");
        ASSERT_TRUE(WriteFileText(caFile_, ca_->CertPem()));
        ASSERT_EQ(HTTP_SetDefaultTrust(caFile_.c_str(), nullptr), 0u);
        http_server::ServerOptions options;
        options.tls = true;
        options.certPem = server_->certPem;
        options.keyPem = server_->keyPem;
        https_ = std::make_unique<http_server::HttpServer>(options);
        ASSERT_TRUE(https_->Start());
        collector_ = std::make_unique<http_server::LogCollector>(*https_,
                                                                 std::vector<http_server::Response>{
                                                                     http_server::Response::Text(200, "ok")});
        ASSERT_EQ(RtcLogUploadSetCollectHost(collector_->Host().c_str()), 0u);
        ASSERT_EQ(rtcStatsSetUploadToken((std::string("Token ") + kToken).c_str()), 0u);
        RtcLogStateReset();
        logDir_ = dir_.Path() + "/";
        MakeLogFolder();
    }

    void TearDown() override
    {
        EXPECT_TRUE(WaitIdle());
        RtcLogStateReset();
        RtcLogUploadSetCollectHost("");
        rtcStatsSetUploadToken("");
        https_.reset();
        HTTP_SetDefaultTrust(nullptr, nullptr);
        RtcLogUploadSetEnv(nullptr);
    }

    // Two run folders and loose files; runB is the newest entry.
    void MakeLogFolder()
    {
        for (const char *run : {"runA", "runB"}) {
            const std::string folder = logDir_ + run;
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
            const std::string stem = folder + "/" + std::string(run).substr(3);
            for (const char *ext : {".log", ".txt", ".zip", ".dat", ".sqlite"}) {
                ASSERT_TRUE(WriteFileText(stem + ext, std::string(run) + ext));
            }
            ASSERT_EQ(mkdir((folder + "/nested").c_str(), 0700), 0);
            ASSERT_TRUE(WriteFileText(folder + "/nested/deep.log", "deep"));
        }
        ASSERT_TRUE(WriteFileText(logDir_ + "rtc_service.log", "service log"));
        ASSERT_TRUE(WriteFileText(logDir_ + "extra.log", "extra"));
        ASSERT_TRUE(WriteFileText(logDir_ + "loose.dat", "dat"));
        ASSERT_TRUE(WriteFileText(logDir_ + "notes.txt", "txt"));
        ASSERT_TRUE(WriteFileText(logDir_ + "stray.zip", "old archive"));
        const time_t base = time(nullptr) - 1000;
        for (const char *name : {"rtc_service.log", "extra.log", "loose.dat", "notes.txt", "stray.zip", "runA"}) {
            SetMtime(logDir_ + name, base);
        }
        SetMtime(logDir_ + "runB", base + 500);
    }

    static bool WaitIdle()
    {
        for (int i = 0; i < 1000; ++i) {
            if (RtcLogUploadStaticIsBusy() == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Starts a static upload from the service's side and waits for its end.
    uint32_t Upload(const std::string &path, const std::string &userId)
    {
        const uint32_t ret = RtcServiceLogUploadStatic(path.c_str(), "d.example", "app1", userId.c_str());
        EXPECT_TRUE(WaitIdle());
        return ret;
    }

    // The archive of the last upload, written out and read back.
    std::map<std::string, dodada_test::ZipEntryInfo> ReceivedEntries(const http_server::LogUpload &upload)
    {
        const std::string path = pki_.Join("received.zip");
        EXPECT_TRUE(WriteFileText(path, upload.fileData));
        EXPECT_TRUE(dodada_test::ZipTestsClean(path));
        received_ = path;
        return dodada_test::ZipEntries(path);
    }

    static test_pki::CertAuthority *ca_;
    static test_pki::Identity *server_;
    TempDir dir_{"static_upload"};
    TempDir pki_{"static_upload_pki"};
    std::string caFile_;
    std::string logDir_;
    std::string received_;
    std::unique_ptr<http_server::HttpServer> https_;
    std::unique_ptr<http_server::LogCollector> collector_;
};

test_pki::CertAuthority *StaticLogUpload::ca_ = nullptr;
test_pki::Identity *StaticLogUpload::server_ = nullptr;

TEST_F(StaticLogUpload, ServiceFolderArrivesZippedWithTokenAndEscapedName)
{
    ASSERT_EQ(RtcLogSetLogParam(1, 3, dir_.Path().c_str()), 0u);
    ASSERT_EQ(Upload("", "u#1&x"), 0u);
    ASSERT_TRUE(https_->WaitForRequests(1, 30000));
    const auto uploads = collector_->Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const http_server::LogUpload &upload = uploads[0];
    EXPECT_TRUE(upload.Valid(kToken)) << upload.authorization;
    EXPECT_EQ(upload.fileQuery.rfind("null_u#1&x##d.example##app1##", 0), 0u) << upload.fileQuery;
    EXPECT_EQ(upload.fileName.rfind("null_u#1&x_runB_type5##", 0), 0u) << upload.fileName;
    EXPECT_NE(upload.fileName.find(".00.zip"), std::string::npos);

    const auto entries = ReceivedEntries(upload);
    const std::set<std::string> expected = {
        "rtcLog/runA/", "rtcLog/runA/A.log", "rtcLog/runA/A.txt", "rtcLog/runA/A.dat",
        "rtcLog/runB/", "rtcLog/runB/B.log", "rtcLog/runB/B.txt", "rtcLog/runB/B.dat",
        "rtcLog/rtc_service.log", "rtcLog/extra.log",
    };
    std::set<std::string> got;
    for (const auto &entry : entries) {
        got.insert(entry.first);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(dodada_test::ZipEntryData(received_, "rtcLog/runB/B.txt"), "runB.txt");
    EXPECT_EQ(dodada_test::ZipEntryData(received_, "rtcLog/rtc_service.log"), "service log");
    // The archive is gone after the 200, and so is the stray one.
    EXPECT_TRUE(Names(dir_.Path(), ".zip").empty());
}

// The query carries the escapes: the whole name arrives, its "#" and "+"
// included (an unescaped "#" would end the URL at the client).
TEST_F(StaticLogUpload, QueryIsEscapedOnTheWire)
{
    ASSERT_EQ(Upload(dir_.Path() + "/", "a#b&c"), 0u);
    ASSERT_TRUE(https_->WaitForRequests(1, 30000));
    const auto uploads = collector_->Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].fileQuery.rfind("null_a#b&c##d.example##app1##", 0), 0u) << uploads[0].fileQuery;
    const std::string &name = uploads[0].fileQuery;
    // The whole name arrived: "#" and "+" were escaped on the wire.
    EXPECT_NE(name.find("+-5:00"), std::string::npos) << name;
    EXPECT_EQ(name.size(), std::string("null_a#b&c##d.example##app1##2026-12-14T05:36:48+-5:00").size()) << name;
}

TEST_F(StaticLogUpload, ArchiveOutcomes)
{
    // Without the service's log folder the given path is zipped.
    collector_->Answer({http_server::Response::Text(500, "no")});
    ASSERT_EQ(Upload(logDir_, "u1"), 0u);
    ASSERT_TRUE(https_->WaitForRequests(1, 30000));
    EXPECT_TRUE(collector_->Uploads()[0].Valid(kToken));
    EXPECT_TRUE(Names(dir_.Path(), ".zip").empty()) << "removed after a failed answer";

    // A transport shutdown while the request runs keeps the archive.
    http_server::Response slow = http_server::Response::Text(200, "ok");
    slow.delayMs = 1500;
    collector_->Answer({slow});
    ASSERT_EQ(RtcServiceLogUploadStatic(logDir_.c_str(), "d", "a", "u2"), 0u);
    ASSERT_TRUE(https_->WaitForRequests(2, 30000));
    // While it runs, a second start is refused.
    EXPECT_EQ(RtcServiceLogUploadStatic(logDir_.c_str(), "d", "a", "u3"), RTC_LOG_UPLOAD_ERR_BUSY);
    RTC_HTTPTRANS_ForcedUninit();
    ASSERT_TRUE(WaitIdle());
    const auto kept = Names(dir_.Path(), ".zip");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind("null_u2_runB_type5##", 0), 0u);

    // The next upload removes it before making its own.
    collector_->Answer({http_server::Response::Text(200, "ok")});
    ASSERT_EQ(Upload(logDir_, "u4"), 0u);
    ASSERT_TRUE(https_->WaitForRequests(3, 30000));
    const auto uploads = collector_->Uploads();
    ASSERT_EQ(uploads.size(), 3u);
    const auto entries = ReceivedEntries(uploads[2]);
    for (const auto &entry : entries) {
        EXPECT_EQ(entry.first.find(".zip"), std::string::npos) << entry.first;
    }
    EXPECT_TRUE(Names(dir_.Path(), ".zip").empty());
}

// The transport is released only when the last request running under it
// ends, as when the previous upload drops its reference inside its own
// response callback; an upload started before that waits for the release
// and is sent, where it was accepted and then dropped.
TEST_F(StaticLogUpload, UploadStartedWhileTheTransportIsReleasedIsSent)
{
    http_server::Response slow = http_server::Response::Text(200, "late");
    slow.delayMs = 800;
    https_->Script("/slow", slow);
    ASSERT_EQ(RTC_HTTPTRANS_Init(), 0u);
    const std::string url = "https://" + collector_->Host() + "/slow";
    std::thread request([&url] {
        RTC_HTTPTRANS_Request r{};
        r.head.url = url.c_str();
        r.head.method = RTC_HTTPTRANS_METHOD_GET;
        (void)RTC_HTTPTRANS_Synsend(&r);
        KAVO_FREE_SET_NULL(&r.rspBody);
        KAVO_FREE_SET_NULL(&r.rspHeaders);
    });
    ASSERT_TRUE(https_->WaitForRequests(1, 30000));
    // The last reference goes while the request runs.
    RTC_HTTPTRANS_Uninit();
    EXPECT_EQ(HTTP_GetInitState(), static_cast<uint32_t>(HTTP_INIT_STATE_RELEASING));
    ASSERT_EQ(Upload(logDir_, "after"), 0u);
    request.join();
    ASSERT_TRUE(https_->WaitForRequests(2, 30000));
    const auto uploads = collector_->Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].fileQuery.rfind("null_after##", 0), 0u) << uploads[0].fileQuery;
}

TEST_F(StaticLogUpload, CallResults)
{
    // No service log folder and an empty path.
    EXPECT_EQ(RtcServiceLogUploadStatic("", "d", "a", "u"), RTC_LOG_UPLOAD_ERR_PARAM);
    EXPECT_EQ(RtcServiceLogUploadStatic(nullptr, "d", "a", "u"), RTC_LOG_UPLOAD_ERR_PARAM);
    EXPECT_EQ(RtcLogUploadStaticIsBusy(), 0u);
    // No collection host: the upload fails before any archive is made,
    // nothing arrives and the record is free again.
    RtcLogUploadSetCollectHost("");
    ASSERT_EQ(Upload(logDir_, "u"), 0u);
    EXPECT_TRUE(collector_->Uploads().empty());
    EXPECT_EQ(Names(dir_.Path(), ".zip"), std::vector<std::string>{"stray.zip"});

    // A thread that cannot start: still accepted, the record is free again
    // and the transport reference is given back.
    RtcLogUploadSetCollectHost(collector_->Host().c_str());
    const uint32_t references = HTTPAPI_InitCount();
    KAVO_ThreadSetCreateHook(&RefuseThread);
    EXPECT_EQ(RtcServiceLogUploadStatic(logDir_.c_str(), "d", "a", "u"), 0u);
    KAVO_ThreadSetCreateHook(nullptr);
    EXPECT_EQ(RtcLogUploadStaticIsBusy(), 0u);
    EXPECT_EQ(HTTPAPI_InitCount(), references);
    EXPECT_TRUE(collector_->Uploads().empty());
}

// Names seen by the endpoint: a newest entry longer than 38 characters
// gives "null" as device id; a "/" of the user id never moves the archive
// out of the log folder; a zone west of UTC shows "+-5" in both names.
TEST_F(StaticLogUpload, NamesAtTheEndpoint)
{
    const std::string longName(39, 'n');
    ASSERT_EQ(mkdir((logDir_ + longName).c_str(), 0700), 0);
    SetMtime(logDir_ + longName, time(nullptr));
    std::vector<std::string> during;
    // The archive stays in the log folder while the answer is delayed.
    http_server::Response slow = http_server::Response::Text(200, "ok");
    slow.delayMs = 800;
    collector_->Answer({slow});
    ASSERT_EQ(RtcServiceLogUploadStatic(logDir_.c_str(), "d", "a", "../up/x"), 0u);
    ASSERT_TRUE(https_->WaitForRequests(1, 30000));
    during = Names(dir_.Path(), ".zip");
    EXPECT_TRUE(WaitIdle());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind("null_.._up_x_null_type5##", 0), 0u) << during[0];
    const auto uploads = collector_->Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].fileName, during[0]);
    EXPECT_NE(uploads[0].fileName.find("+-5.00.zip"), std::string::npos) << uploads[0].fileName;
    EXPECT_EQ(uploads[0].fileQuery.rfind("null_../up/x##d##a##", 0), 0u) << uploads[0].fileQuery;
    EXPECT_NE(uploads[0].fileQuery.find("+-5:00"), std::string::npos) << uploads[0].fileQuery;
    EXPECT_FALSE(fs::exists(dir_.Path() + "/../up")) << "nothing outside the log folder";
}

// The cleaning pass with the upload's real helpers: stray upload archives
// go while no upload-state file exists and stay while one does; a retired
// run folder the pass removed leaves the upload nothing to do.
TEST_F(StaticLogUpload, CleanerWithTheRealHelpers)
{
    RtcLogSetHooks(nullptr);
    ASSERT_EQ(RtcLogSetLogParam(1, 3, dir_.Path().c_str()), 0u);
    const std::string archive = "null_u_dev_type5##2026-12-14T10.00.00+00.00.zip";
    const uint32_t running = 1;
    ASSERT_TRUE(WriteFileText(logDir_ + archive, "zip"));
    RtcLogCleanFolder(dir_.Path().c_str(), "none", &running);
    EXPECT_FALSE(fs::exists(logDir_ + archive));

    ASSERT_TRUE(WriteFileText(logDir_ + RTC_LOG_UPLOAD_STATE_FILE, ""));
    ASSERT_TRUE(WriteFileText(logDir_ + archive, "zip"));
    RtcLogCleanFolder(dir_.Path().c_str(), "none", &running);
    EXPECT_TRUE(fs::exists(logDir_ + archive));
    EXPECT_EQ(RtcLogUploadParamFilesAbsent(), 0u);
    fs::remove(logDir_ + RTC_LOG_UPLOAD_STATE_FILE);
    ASSERT_TRUE(WriteFileText(logDir_ + RTC_LOG_UPLOAD_STASH_FILE, ""));
    EXPECT_EQ(RtcLogUploadParamFilesAbsent(), 0u);
    fs::remove(logDir_ + RTC_LOG_UPLOAD_STASH_FILE);
    EXPECT_EQ(RtcLogUploadParamFilesAbsent(), 1u);

    // 26 run folders: the oldest is retired, its tree removed by the pass.
    const std::string id = "01234567-89ab-cdef-0123-456789abcdef";
    const time_t base = time(nullptr) - 5000;
    std::vector<std::string> runs;
    for (int i = 0; i < 26; ++i) {
        char name[96];
        snprintf(name, sizeof(name), "%s#2026_1214_10h%02dm%02ds", id.c_str(), i / 60, i % 60);
        runs.push_back(name);
        ASSERT_EQ(mkdir((logDir_ + name).c_str(), 0700), 0);
        ASSERT_TRUE(WriteFileText(logDir_ + name + "/rtc_service.log", "x"));
        SetMtime(logDir_ + name, base + i);
    }
    RtcLogCleanFolder(dir_.Path().c_str(), "none", &running);
    EXPECT_FALSE(fs::exists(logDir_ + runs[0]));
    EXPECT_TRUE(fs::exists(logDir_ + runs[1]));
    // Again by hand: nothing left to do, nothing else touched.
    EXPECT_EQ(RtcServiceLogUploadRemoveFolders((logDir_ + runs[0]).c_str(), runs[0].c_str()), 0u);
    EXPECT_EQ(RtcLogUploadRemoveFolders(nullptr, "x"), 1u);
    EXPECT_TRUE(fs::exists(logDir_ + runs[1] + "/rtc_service.log"));
    EXPECT_EQ(Names(dir_.Path(), "#2026_").size(), 25u);
}

}  // namespace
