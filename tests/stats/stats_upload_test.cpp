// The track store's file road against a loopback HTTPS statistics
// collector: the track files, the gzip upload and its outcomes, the size
// limits, the time-out profiles, the upload timer and the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "http/http_trans.h"
#include "stats/rtc_stats_store.h"
#include "stats/rtc_stats_upload.h"
#include "stats/stats_file_path.h"
#include "stats_collector.h"
#include "stats_fixture.h"
#include "upload_timer_fake.h"
#include "test_pki.h"

namespace {

using http_server::Response;
using stats_test::FakeTimer;
using http_server::StatsCollector;

const std::string kToken = "Token 00112233445566778899aabbccddeeff00112233";

struct Certs {
    test_pki::CertAuthority ca;
    test_pki::CertAuthority otherCa;
    test_pki::Identity trusted;
    test_pki::Identity untrusted;
    dodada_test::TempDir dir{"stats_pki"};
    std::string caFile;
};

std::string ReadFile(const std::string &path)
{
    return dodada_test::ReadFileText(path);
}

bool Exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// One record of exactly size bytes with its ",", of compressible text.
std::string FillerRecords(size_t size)
{
    const std::string head = "{\"k\":\"";
    const std::string tail = "\"},";
    return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

class StatsUploadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certs_ = new Certs();
        ASSERT_TRUE(certs_->ca.Make(test_pki::KeyType::kEc, "Collector Test CA"));
        ASSERT_TRUE(certs_->otherCa.Make(test_pki::KeyType::kEc, "Other CA"));
        ASSERT_TRUE(certs_->ca.IssueServer(&certs_->trusted, "IP:127.0.0.1"));
        ASSERT_TRUE(certs_->otherCa.IssueServer(&certs_->untrusted, "IP:127.0.0.1"));
        certs_->caFile = certs_->dir.Join("collector_ca.pem");
        ASSERT_TRUE(dodada_test::WriteFileText(certs_->caFile, certs_->ca.CertPem()));
    }
    static void TearDownTestSuite()
    {
        delete certs_;
        certs_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ(RTC_HTTPTRANS_Init(), 0U);
        ASSERT_EQ(rtcStatsSetFilePath(dir_.Path().c_str(), 0), 0U);
        ASSERT_EQ(rtcStatsSetUploadToken(kToken.c_str()), 0U);
        ASSERT_EQ(rtcStatsSetCollectorCaPath(certs_->caFile.c_str()), 0U);
        RtcKsSetEnableForTest(0);
        ASSERT_EQ(rtcStatsParamInit(), 0U);
        ASSERT_EQ(rtcStatsTrackListInit(), 0U);
        ASSERT_EQ(rtcStatsUploadTimerInit(), 0U);
    }
    void TearDown() override
    {
        (void)rtcStatsUploadTimerUninit();
        rtcStatsCloseDatFile();
        (void)rtcStatsUploadMemUninit();
        RtcKsSetEnableForTest(1);
        (void)rtcStatsSetCollectorCaPath(RTC_STATS_DEFAULT_CA_PATH);
        (void)rtcStatsSetUploadToken("");
        (void)RTC_HTTPTRANS_Uninit();
    }

    // A collector with the trusted (or untrusted) certificate, made the
    // upload's host.
    StatsCollector *Serve(std::vector<Response> answers, bool trusted = true)
    {
        http_server::ServerOptions options;
        options.tls = true;
        options.certPem = trusted ? certs_->trusted.certPem : certs_->untrusted.certPem;
        options.keyPem = trusted ? certs_->trusted.keyPem : certs_->untrusted.keyPem;
        server_ = std::make_unique<http_server::HttpServer>(options);
        EXPECT_TRUE(server_->Start());
        collector_ = std::make_unique<StatsCollector>(*server_, std::move(answers));
        const std::string host = collector_->Host();
        EXPECT_EQ(rtcStatsSetServerAddrProc(host.c_str(), static_cast<uint32_t>(host.size())), 0U);
        return collector_.get();
    }

    std::string Dat() const { return dir_.Join("stats_file.dat"); }
    std::string Tmp() const { return dir_.Join("stats_file.tmp"); }
    std::string Zip() const { return dir_.Join("stats_file.zip"); }

    static Certs *certs_;
    dodada_test::TempDir dir_{"stats_upload"};
    stats_test::FakeTimerScope fake_;
    FakeTimer &timer_ = fake_.timer;
    std::unique_ptr<http_server::HttpServer> server_;
    std::unique_ptr<StatsCollector> collector_;
};
Certs *StatsUploadTest::certs_ = nullptr;

TEST_F(StatsUploadTest, ThreeRecordsReachTheCollectorAsOneGzipArray)
{
    StatsCollector *collector = Serve({Response::Text(200, "ok")});
    const std::vector<std::string> records = {R"({"event":1,"a":"x"})", R"({"event":2,"b":[1,2]})",
                                              R"({"event":3,"c":{"d":null}})"};
    for (const auto &r : records) {
        ASSERT_EQ(AddTrackToRepository(501, r.c_str()), 0U);
    }
    EXPECT_EQ(ReadFile(Dat()), records[0] + "," + records[1] + "," + records[2] + ",");

    timer_.events.clear();
    EXPECT_EQ(rtcStatsUploadUserTrack(0), 0U);
    const auto uploads = collector->Uploads();
    ASSERT_EQ(uploads.size(), 1U);
    EXPECT_TRUE(uploads[0].Valid(kToken)) << uploads[0].authorization << " / " << uploads[0].contentEncoding;
    EXPECT_EQ(uploads[0].text, "[" + records[0] + "," + records[1] + "," + records[2] + "]");
    ASSERT_EQ(uploads[0].records.size(), 3U);
    EXPECT_EQ(server_->Requests()[0].uri, http_server::kStatsCollectorPath);
    EXPECT_FALSE(Exists(Dat()));
    EXPECT_FALSE(Exists(Tmp()));
    EXPECT_FALSE(Exists(Zip()));
    // The timer is held for the attempt and re-armed for a full period
    // after it ended.
    EXPECT_EQ(timer_.events, (std::vector<std::string>{"stop", "start 60000"}));
}

TEST_F(StatsUploadTest, FailedUploadKeepsTmpAndTheNextSendsBothBatches)
{
    StatsCollector *collector = Serve({Response::Text(500, "busy"), Response::Text(200, "ok")});
    ASSERT_EQ(AddTrackToRepository(1, R"({"n":1})"), 0U);
    EXPECT_EQ(rtcStatsUploadUserTrack(0), 0U);
    EXPECT_EQ(ReadFile(Tmp()), R"({"n":1},)");

    // Nothing new: no post, the old ".tmp" waits.
    EXPECT_EQ(rtcStatsUploadUserTrack(0), 0U);
    EXPECT_EQ(collector->Uploads().size(), 1U);
    EXPECT_TRUE(Exists(Tmp()));

    ASSERT_EQ(AddTrackToRepository(1, R"({"n":2})"), 0U);
    EXPECT_EQ(rtcStatsUploadUserTrack(0), 0U);
    const auto uploads = collector->Uploads();
    ASSERT_EQ(uploads.size(), 2U);
    EXPECT_EQ(uploads[1].text, R"([{"n":1},{"n":2}])");
    EXPECT_FALSE(Exists(Tmp()));
    EXPECT_FALSE(Exists(Dat()));
}

// After a failure a ".tmp" above 6291456 bytes is given up; at the limit
// it stays.
TEST_F(StatsUploadTest, OversizeTmpIsRemovedAfterAFailure)
{
    struct Case {
        size_t tmpSize;
        bool kept;
    };
    const Case cases[] = {{6291456, true}, {6291457, false}};
    StatsCollector *collector = Serve({Response::Text(500, "busy")});
    const std::string record = R"({"n":1})";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tmpSize);
        (void)remove(Tmp().c_str());
        ASSERT_TRUE(dodada_test::WriteFileText(Tmp(), FillerRecords(c.tmpSize - record.size() - 1)));
        ASSERT_EQ(AddTrackToRepository(1, record.c_str()), 0U);
        EXPECT_EQ(rtcStatsUploadUserTrack(0), 0U);
        EXPECT_EQ(Exists(Tmp()), c.kept);
    }
    EXPECT_EQ(server_->Requests().size(), 2U);
    (void)collector;
}

TEST_F(StatsUploadTest, UnreachableOrUntrustedCollectorKeepsTmp)
{
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "refused" : "untrusted");
        (void)remove(Tmp().c_str());
        StatsCollector *collector = Serve({Response::Text(200, "ok")}, trusted);
        if (trusted) {
            server_->Stop(); // the port now refuses connections
        }
        ASSERT_EQ(AddTrackToRepository(1, R"({"n":1})"), 0U);
        timer_.events.clear();
        EXPECT_EQ(rtcStatsUploadUserTrack(0), 1U);
        EXPECT_EQ(ReadFile(Tmp()), R"({"n":1},)");
        EXPECT_EQ(timer_.events, (std::vector<std::string>{"stop", "start 60000"}));
        if (!trusted) {
            EXPECT_TRUE(collector->Uploads().empty()) << "the token went to an unverified server";
        }
        collector_.reset();
        server_.reset();
    }
}

TEST_F(StatsUploadTest, DatPastTheLimitUploadsAtOnce)
{
    StatsCollector *collector = Serve({Response::Text(200, "ok")});
    const std::string record = R"({"n":1})";
    // The first record appends to what is there: ".dat" is exactly at the
    // limit afterwards, and nothing is sent.
    ASSERT_TRUE(dodada_test::WriteFileText(Dat(), FillerRecords(RTC_STATS_DAT_SIZE_LIMIT - record.size() - 1)));
    ASSERT_EQ(AddTrackToRepository(1, record.c_str()), 0U);
    EXPECT_TRUE(collector->Uploads().empty());
    timer_.events.clear();
    ASSERT_EQ(AddTrackToRepository(1, record.c_str()), 0U);
    const auto uploads = collector->Uploads();
    ASSERT_EQ(uploads.size(), 1U);
    EXPECT_TRUE(uploads[0].parsed);
    // "[" + everything but the last "," + "]".
    EXPECT_EQ(uploads[0].text.size(), RTC_STATS_DAT_SIZE_LIMIT + record.size() + 2);
    EXPECT_FALSE(Exists(Tmp()));
    // Restarted for the limit, then held and re-armed by the attempt.
    EXPECT_EQ(timer_.events, (std::vector<std::string>{"stop", "start 60000", "stop", "start 60000"}));
}

// Records whose gzip body is exactly target bytes, found by compressing
// candidates the way the upload does.
std::string RecordsCompressingTo(const std::string &folder, size_t target)
{
    std::mt19937 rng(7);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string noise(target * 2, 'x');
    for (char &ch : noise) {
        ch = alphabet[rng() % 64];
    }
    const std::string src = folder + "/probe.tmp";
    const std::string gz = folder + "/probe.zip";
    auto sizeFor = [&](size_t n) {
        const std::string text = "{\"r\":\"" + noise.substr(0, n) + "\"},";
        (void)dodada_test::WriteFileText(src, text);
        if (rtcStatsZipFile(src.c_str(), gz.c_str()) != 0) {
            return size_t{0};
        }
        return dodada_test::ReadFileText(gz).size();
    };
    size_t lo = target / 2;
    size_t hi = target * 2;
    while (lo + 1 < hi) {
        const size_t mid = (lo + hi) / 2;
        (sizeFor(mid) < target ? lo : hi) = mid;
    }
    std::vector<size_t> candidates = {hi};
    for (size_t n = hi - 16; n < hi + 16; ++n) {
        candidates.push_back(n);
    }
    for (const size_t n : candidates) {
        if (sizeFor(n) == target) {
            (void)remove(src.c_str());
            (void)remove(gz.c_str());
            return "{\"r\":\"" + noise.substr(0, n) + "\"}";
        }
    }
    return "";
}

TEST_F(StatsUploadTest, CompressedBodyMustFitTheUploadBuffer)
{
    struct Case {
        size_t gzSize;
        bool sent;
    };
    const Case cases[] = {{RTC_STATS_UPLOAD_MEM_SIZE - 1, true}, {RTC_STATS_UPLOAD_MEM_SIZE, false}};
    StatsCollector *collector = Serve({Response::Text(200, "ok")});
    dodada_test::TempDir probe("stats_probe");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gzSize);
        const std::string record = RecordsCompressingTo(probe.Path(), c.gzSize);
        ASSERT_FALSE(record.empty());
        const size_t before = collector->Uploads().size();
        ASSERT_EQ(AddTrackToRepository(1, record.c_str()), 0U);
        EXPECT_EQ(rtcStatsUploadUserTrack(0), c.sent ? 0U : 1U);
        const auto uploads = collector->Uploads();
        ASSERT_EQ(uploads.size(), before + (c.sent ? 1 : 0));
        if (c.sent) {
            EXPECT_EQ(server_->Requests().back().body.size(), c.gzSize);
            EXPECT_TRUE(uploads.back().parsed);
        }
        EXPECT_FALSE(Exists(Tmp()));
        EXPECT_FALSE(Exists(Zip()));
    }
}

TEST_F(StatsUploadTest, QuickUploadGivesUpOnASlowCollector)
{
    Response slow = Response::Text(200, "ok");
    slow.delayMs = 2000;
    StatsCollector *collector = Serve({slow});
    ASSERT_EQ(AddTrackToRepository(1, R"({"n":1})"), 0U);
    EXPECT_EQ(rtcStatsUploadUserTrack(1), 1U);
    EXPECT_TRUE(Exists(Tmp()));
    EXPECT_EQ(rtcStatsUploadUserTrack(0), 0U); // nothing new since: kept
    ASSERT_EQ(AddTrackToRepository(1, R"({"n":2})"), 0U);
    EXPECT_EQ(rtcStatsUploadUserTrack(0), 0U);
    EXPECT_FALSE(Exists(Tmp()));
    EXPECT_EQ(collector->Uploads().back().text, R"([{"n":1},{"n":2}])");
}

TEST_F(StatsUploadTest, AnalyticsSwitchOnKeepsRecordsOffTheTrackFiles)
{
    StatsCollector *collector = Serve({Response::Text(200, "ok")});
    RtcKsSetEnableForTest(1);
    ASSERT_EQ(AddTrackToRepository(1, R"({"n":1})"), 0U);
    timer_.events.clear();
    EXPECT_EQ(rtcStatsUploadUserTrack(0), 0U);
    EXPECT_FALSE(Exists(Dat()));
    EXPECT_FALSE(Exists(Tmp()));
    EXPECT_TRUE(collector->Uploads().empty());
    EXPECT_TRUE(timer_.events.empty()); // the adapter's road never holds the timer
}

TEST_F(StatsUploadTest, TrackingOffMakesNoAttempt)
{
    StatsCollector *collector = Serve({Response::Text(200, "ok")});
    ASSERT_EQ(AddTrackToRepository(1, R"({"n":1})"), 0U);
    (void)rtcStatsSetEnable(0);
    EXPECT_EQ(rtcStatsUploadUserTrack(0), 0U);
    (void)rtcStatsSetEnable(1);
    EXPECT_TRUE(collector->Uploads().empty());
    EXPECT_TRUE(Exists(Dat()));
}

// Sources that cannot be compressed: a folder, an empty file, a missing
// file, no path. Each fails without leaving the loop running.
TEST(StatsZipFile, UnreadableOrEmptySourceFails)
{
    dodada_test::TempDir dir("stats_zip");
    const std::string gz = dir.Join("out.zip");
    const std::string sub = dir.Join("folder");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    ASSERT_TRUE(dodada_test::WriteFileText(dir.Join("empty.tmp"), ""));
    EXPECT_EQ(rtcStatsZipFile(sub.c_str(), gz.c_str()), 1U);
    EXPECT_EQ(rtcStatsZipFile(dir.Join("empty.tmp").c_str(), gz.c_str()), 1U);
    EXPECT_EQ(rtcStatsZipFile(dir.Join("missing.tmp").c_str(), gz.c_str()), 1U);
    EXPECT_EQ(rtcStatsZipFile(nullptr, gz.c_str()), 1U);
}

TEST(StatsFilePath, FolderRules)
{
    dodada_test::TempDir dir("stats_folder");
    char buffer[RTC_STATS_FILE_PATH_LEN] = {0};
    ASSERT_EQ(rtcStatsIfSetFilePath(dir.Path().c_str(), 0), 0U);
    ASSERT_EQ(rtcStatsIfGetFilePath(buffer, sizeof(buffer)), 0U);
    EXPECT_EQ(std::string(buffer), dir.Path() + "/");
    // A set folder stays when the keep-existing flag is given.
    EXPECT_EQ(rtcStatsIfSetFilePath("/elsewhere", 1), 0U);
    ASSERT_EQ(rtcStatsIfGetFilePath(buffer, sizeof(buffer)), 0U);
    EXPECT_EQ(std::string(buffer), dir.Path() + "/");

    struct Case {
        std::string path;
        uint32_t result;
        std::string stored;
    };
    const std::string long226 = "/" + std::string(225, 'd');
    const Case cases[] = {
        {"/tmp/a/", 0, "/tmp/a/"},
        {"/tmp/b", 0, "/tmp/b/"},
        {long226, 0, long226 + "/"},
        {long226 + "/", 0, long226 + "/"},
        {"/" + std::string(226, 'd'), 1, long226 + "/"}, // 227: no room for the "/"
        {"/" + std::string(227, 'd'), 1, long226 + "/"}, // 228: refused
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.size());
        EXPECT_EQ(rtcStatsIfSetFilePath(c.path.c_str(), 0), c.result);
        ASSERT_EQ(rtcStatsIfGetFilePath(buffer, sizeof(buffer)), 0U);
        EXPECT_EQ(std::string(buffer), c.stored);
    }
    char small[4] = {0};
    EXPECT_EQ(rtcStatsIfGetFilePath(small, sizeof(small)), 1U);
    EXPECT_EQ(rtcStatsSetServerAddrProc(nullptr, 3), 1U);
    EXPECT_EQ(rtcStatsSetServerAddrProc("host", 0), 1U);
    EXPECT_EQ(rtcStatsSetServerAddrProc(std::string(257, 'h').c_str(), 257), 1U);
}

// The timer's callback asks the statistics thread for a plain upload.
class StatsUploadTimerTest : public stats_test::StatsFixture {};

TEST_F(StatsUploadTimerTest, TimerPostsAPlainUploadEveryPeriod)
{
    stats_test::FakeTimerScope fake;
    FakeTimer &timer = fake.timer;
    StartStats();
    EXPECT_EQ(timer.events, (std::vector<std::string>{"create", "start 60000"}));
    ASSERT_NE(timer.callback, nullptr);
    timer.callback(0);
    ASSERT_TRUE(delivered_.WaitUploads(1));
    EXPECT_EQ(delivered_.Uploads()[0], 0U);
    (void)rtcStatsUninit();
    EXPECT_EQ(timer.events.back(), "release");
}

}  // namespace
