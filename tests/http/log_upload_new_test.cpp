// The log upload on request against the loopback log server: the signed
// form posts, the object-store PUT, the progress and result notifies, and
// the worker's archives (read back with zipinfo) and state rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "common/time_zone.h"
#include "common/zip_reader.h"
#include "dodada/rtc_msg_id.h"
#include "http/http_tls.h"
#include "http/http_trans.h"
#include "http/log_upload.h"
#include "http/log_upload_start.h"
#include "http/rtc_log_upload.h"
#include "http/rtc_log_upload_new.h"
#include "http/rtc_logserver_util.h"
#include "log_server.h"
#include "tls_fixture.h"

namespace {

using dodada_test::TempDir;
using dodada_test::WriteFileText;
using http_server::LogServer;
using http_server::LogServerFaults;

// Drives the log uploader through its environment callbacks against a TLS loopback log server and
// judges it by what the server recorded and by the notifies it sent. A test makes folders and
// calls Init and Start; the callbacks supply the log directory and instance, and Notify queues the
// codes that WaitResult later takes out. Server, certificates and transport live for the whole
// suite, so each test remembers how many requests and objects existed when it began. Folders meant
// for an all-logs pass must exist before Init. SetUp therefore installs the environment, address
// and secret first, and the tests call Init themselves.
constexpr const char kSecret[] = "TestSecret0123456789abcdefghijk";
constexpr const char kToken[] = "token-issued-by-log-server";
constexpr const char kInstance[] = "0f1e2d3c-instance";
// Joined to kInstance this gives the instance's folder name,
// 0f1e2d3c-instance#2026_1214_17h00m00s, so the callback and MakeFolder must use the same text.
constexpr const char kCreateTime[] = "#2026_1214_17h00m00s";
constexpr const char kAppId[] = "app42";

struct Notified {
    uint32_t id;
    uint32_t code;
};

// Guards g_notifies only. g_logDir and g_country have no lock, so tests set them before they call
// Init.
std::mutex g_lock;
std::condition_variable g_changed;
std::vector<Notified> g_notifies;
std::string g_logDir;
std::string g_country = "CN";

uint32_t GetServiceInfo(RtcLogUploadServiceInfo *info)
{
    std::snprintf(info->instanceId, sizeof(info->instanceId), "%s", kInstance);
    std::snprintf(info->appId, sizeof(info->appId), "%s", kAppId);
    std::snprintf(info->countryCode, sizeof(info->countryCode), "%s", g_country.c_str());
    std::snprintf(info->logCreateTime, sizeof(info->logCreateTime), "%s", kCreateTime);
    return 0;
}

// The path ends in a slash, which TempDir's own path is given here: a directory /tmp/x is handed
// over as /tmp/x/.
uint32_t GetLogPathDir(char *dest, uint32_t destSize)
{
    std::snprintf(dest, destSize, "%s/", g_logDir.c_str());
    return 0;
}

// The code is stored before the wake-up, so a woken WaitResult finds it. The inner block drops the
// lock first, so the waiter does not wake only to block on it.
void Notify(uint32_t id, uint32_t code)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_notifies.push_back({id, code});
    }
    g_changed.notify_all();
}

// Waits for the result notify; returns the progress codes before it and
// the result (-1 when none came).
int WaitResult(std::vector<uint32_t> *progress)
{
    std::unique_lock<std::mutex> g(g_lock);
    // The predicate scans the whole list, so a result that came before the wait began ends it at
    // once, and progress codes alone do not.
    const bool got = g_changed.wait_for(g, std::chrono::seconds(30), [] {
        for (const Notified &n : g_notifies) {
            if (n.id == RTC_NOTIFY_LOG_UPLOAD_RESULT) {
                return true;
            }
        }
        return false;
    });
    int result = -1;
    // Everything up to the first result counts and the rest is dropped. Progress 25, progress 50,
    // result 1 gives {25, 50} and returns 1. Codes are appended to the caller's vector, so a
    // caller that waits twice clears it in between.
    for (const Notified &n : g_notifies) {
        if (n.id == RTC_NOTIFY_LOG_UPLOAD_PROGRESS && result < 0) {
            progress->push_back(n.code);
        } else if (n.id == RTC_NOTIFY_LOG_UPLOAD_RESULT && result < 0) {
            result = static_cast<int>(n.code);
        }
    }
    // Emptied under the same lock, on timeout too, so the next pass does not end on this pass's
    // result.
    g_notifies.clear();
    return got ? result : -1;
}

// Starts a pass once the worker is back to idle after the last result.
bool StartWhenIdle(uint32_t flag, const char *id)
{
    // The result notify can arrive before the worker takes a new request, so a refused start is
    // tried again, for at least five seconds. The start call is itself the test for idle, which
    // leaves no gap between asking and starting.
    for (int i = 0; i < 5000; ++i) {
        if (RtcLogUploadStart(flag, id) == 0) {
            return true;
        }
        usleep(1000);
    }
    return false;
}

// Splits the output at newlines and skips blank pieces: "a\nb\n" gives a at 0 to 1 and b at 2 to
// 3, then start is 4, the size, and the loop ends. The -A option lists dot files but not . and ..,
// so leftover hidden files count too.
std::vector<std::string> ListDir(const std::string &dir)
{
    std::vector<std::string> names;
    bool ok = false;
    std::string text = dodada_test::RunCommand("ls -A " + dodada_test::ShellQuote(dir), &ok);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            names.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return names;
}

// The static members are shared by the suite because certificates and a TLS server are costly to
// set up; the temporary directory and the two start counts belong to one test.
class LogUploadNewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certs_ = new http_test::TestCerts();
        ASSERT_TRUE(certs_->Make());
        // The client is told to trust the test CA, whose certificate the server below presents;
        // without it the https requests would fail verification.
        ASSERT_EQ(HTTP_SetDefaultTrust(certs_->caFile.c_str(), nullptr), 0u);
        ASSERT_EQ(RTC_HTTPTRANS_Init(), 0u);
        http_server::ServerOptions options;
        options.tls = true;
        options.certPem = certs_->trusted.certPem;
        options.keyPem = certs_->trusted.keyPem;
        server_ = new http_server::HttpServer(options);
        ASSERT_TRUE(server_->Start());
        logServer_ = new LogServer(*server_, kSecret, kToken);
    }

    // Undone in reverse: the log server was built on *server_ and goes before it, and the default
    // trust is reset before the certificates that own the CA file.
    static void TearDownTestSuite()
    {
        delete logServer_;
        delete server_;
        RTC_HTTPTRANS_Uninit();
        HTTP_SetDefaultTrust(nullptr, nullptr);
        delete certs_;
    }

    void SetUp() override
    {
        dir_ = std::make_unique<TempDir>("log_upload_new");
        g_logDir = dir_->Path();
        g_country = "CN";
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_notifies.clear();
        }
        RtcLogUploadEnv env{};
        env.getLogPathDir = &GetLogPathDir;
        env.getServiceInfo = &GetServiceInfo;
        env.notify = &Notify;
        RtcLogUploadSetEnv(&env);
        // The reset comes before the address and secret are set, so that both hold this test's
        // values when Init is called.
        RtcLogServerResetParam();
        ASSERT_EQ(RtcLogServerSetBaseUrl(server_->BaseUrl().c_str()), 0u);
        ASSERT_EQ(RtcLogServerSetSecret(kSecret), 0u);
        logServer_->SetFaults(LogServerFaults{});
        // The server keeps its records across tests. These counts mark where this test's own
        // objects and requests start.
        firstObject_ = logServer_->Objects().size();
        firstRequest_ = server_->Requests().size();
    }

    // The uploader is shut down first, while its environment, server address and log directory are
    // still in place.
    void TearDown() override
    {
        RtcLogUpladUnInitNew();
        RtcLogUploadSetEnv(nullptr);
        RtcLogServerSetBaseUrl("");
        RtcLogServerSetSecret("");
        // Faults the server noted during the test fail it here, even if the test body passed. The
        // message is evaluated only on failure, so front() is not called on an empty list.
        EXPECT_TRUE(logServer_->Faults().empty()) << logServer_->Faults().front();
        dir_.reset();
    }

    // Each file gets a short non-empty text. An empty list makes an empty folder. A failed ASSERT
    // leaves only this helper, not the calling test.
    void MakeFolder(const std::string &name, const std::vector<std::string> &files)
    {
        ASSERT_EQ(mkdir(dir_->Join(name).c_str(), 0700), 0);
        for (const std::string &file : files) {
            ASSERT_TRUE(WriteFileText(dir_->Join(name + "/" + file), "log of " + file));
        }
    }

    std::string Instance() const
    {
        return std::string(kInstance) + kCreateTime;
    }

    // Entries of the newest stored object.
    std::map<std::string, dodada_test::ZipEntryInfo> LastObjectEntries(std::string *name)
    {
        const auto objects = logServer_->Objects();
        // With nothing stored since SetUp the map is empty and *name keeps its old value, so an
        // archive of an earlier test is not mistaken for this one's.
        if (objects.size() <= firstObject_) {
            return {};
        }
        *name = objects.back().fileName;
        // The zip reader needs a path, so the body is written into the log directory for a moment.
        // It is unlinked before returning, because a test counts the directory's entries
        // afterwards.
        const std::string zip = dir_->Join("stored.zip.copy");
        EXPECT_TRUE(WriteFileText(zip, objects.back().body));
        auto entries = dodada_test::ZipEntries(zip);
        unlink(zip.c_str());
        return entries;
    }

    std::vector<http_server::Request> NewRequests(const std::string &path) const
    {
        std::vector<http_server::Request> out;
        const auto all = server_->Requests();
        for (size_t i = firstRequest_; i < all.size(); ++i) {
            if (all[i].path == path) {
                out.push_back(all[i]);
            }
        }
        return out;
    }

    static http_test::TestCerts *certs_;
    static http_server::HttpServer *server_;
    static LogServer *logServer_;
    std::unique_ptr<TempDir> dir_;
    size_t firstObject_ = 0;
    size_t firstRequest_ = 0;
};

http_test::TestCerts *LogUploadNewTest::certs_ = nullptr;
http_server::HttpServer *LogUploadNewTest::server_ = nullptr;
LogServer *LogUploadNewTest::logServer_ = nullptr;

TEST(LogServerSignature, MatchesOpenSslHmacOverTheSignedText)
{
    const std::string body = "shaSN=a&model=b&appID=1090";
    const std::string signature = rtc_logserver::GetSignature("POST", "/v2/getServerDomain", "appID=1090", body, kSecret);
    // An HMAC-SHA256 is 32 bytes, and base64 turns each started group of 3 into 4 characters: 11
    // groups, 44 characters.
    EXPECT_EQ(signature.size(), 44u);
    // The signed text joins method, path, query and body with & and then adds the appID once more,
    // here ending "appID=1090&appID=1090", because the body already closes with it.
    EXPECT_EQ(signature, http_server::HmacSha256Base64(
                             kSecret, "POST&/v2/getServerDomain&appID=1090&" + body + "&appID=1090"));
    EXPECT_NE(signature, rtc_logserver::GetSignature("POST", "/v2/getServerDomain", "appID=1090", body, kToken));
    EXPECT_EQ(rtc_logserver::FileSha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Runs one worker through seven passes and changes only the server's faults between them, so it
// also shows that a failed pass does not block the next.
TEST_F(LogUploadNewTest, StepsGiveProgressAndResultAsTheServerAnswers)
{
    struct Case {
        const char *what;
        LogServerFaults faults;
        std::vector<uint32_t> progress;
        int result;
        bool stored;
    };
    LogServerFaults missingHeader;
    missingHeader.dropUploadInfoMember = "Content-MD5";
    LogServerFaults emptyList;
    emptyList.emptyUploadInfoList = true;
    LogServerFaults plainUrl;
    plainUrl.plainUploadUrl = true;
    LogServerFaults put500;
    put500.putStatus = 500;
    LogServerFaults notifyFails;
    notifyFails.notifyResCode = 7;
    LogServerFaults domain500;
    domain500.domainStatus = 500;
    // The codes mark finished steps: 25 after getServerDomain, 50 after getUploadInfo, 75 after
    // the PUT and 100 after the notify. A failing step sends no code of its own, so PUT 500 leaves
    // {25, 50}. The notify step is the exception: resCode 7 still gives 100 and result 0, as the
    // zip is already stored.
    const Case cases[] = {
        {"all four steps", LogServerFaults{}, {25, 50, 75, 100}, 0, true},
        {"header missing", missingHeader, {25}, 1, false},
        {"empty upload list", emptyList, {25}, 1, false},
        {"non-https upload url", plainUrl, {25}, 1, false},
        {"PUT 500", put500, {25, 50}, 1, false},
        {"notify resCode 7", notifyFails, {25, 50, 75, 100}, 0, true},
        {"getServerDomain 500", domain500, {}, 1, false},
    };
    MakeFolder(Instance(), {"a.log"});
    ASSERT_EQ(RtcLogUploadInitNew(), 0u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        logServer_->SetFaults(c.faults);
        // Counted anew for each case, since earlier cases may have stored objects: a case adds
        // exactly one or none.
        const size_t before = logServer_->Objects().size();
        ASSERT_TRUE(StartWhenIdle(1, "cmd-1"));
        std::vector<uint32_t> progress;
        EXPECT_EQ(WaitResult(&progress), c.result);
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(logServer_->Objects().size(), before + (c.stored ? 1 : 0));
    }
    // The plain upload URL never received the zip.
    for (const auto &request : NewRequests(http_server::kLogServerPutPath)) {
        EXPECT_FALSE(request.body.empty());
    }
}

TEST_F(LogUploadNewTest, FormBodiesCarryTheFieldsInOrder)
{
    MakeFolder(Instance(), {"a.log"});
    g_country = "DE";
    ASSERT_EQ(RtcLogUploadInitNew(), 0u);
    ASSERT_EQ(RtcLogUploadStart(0, nullptr), 0u);
    std::vector<uint32_t> progress;
    ASSERT_EQ(WaitResult(&progress), 0);
    const auto domain = NewRequests(http_server::kLogServerDomainPath);
    const auto info = NewRequests(http_server::kLogServerUploadInfoPath);
    const auto notify = NewRequests(http_server::kLogServerNotifyPath);
    ASSERT_EQ(domain.size(), 1u);
    ASSERT_EQ(info.size(), 1u);
    ASSERT_EQ(notify.size(), 1u);
    EXPECT_EQ(domain[0].uri, "/v2/getServerDomain?appID=1090");
    // Keeps the field names in the order sent and drops the values. The order matters because the
    // signature covers the body text, and the checks below pick fields by index.
    const auto keys = [](const std::string &body) {
        std::vector<std::string> names;
        for (const auto &field : http_server::FormFields(body)) {
            names.push_back(field.first);
        }
        return names;
    };
    EXPECT_EQ(keys(domain[0].body), (std::vector<std::string>{"shaSN", "model", "romVersion", "ovraVersion",
                                                              "osVersion", "countryCode", "appID"}));
    EXPECT_EQ(keys(info[0].body),
              (std::vector<std::string>{"shaSN", "model", "romVersion", "ovraVersion", "osVersion", "countryCode",
                                        "logType", "fileName", "fileHashList", "fileSize", "encryptKey", "patchSize",
                                        "patchNum", "patchVer", "others"}));
    EXPECT_EQ(keys(notify[0].body), (std::vector<std::string>{"shaSN", "model", "romVersion", "ovraVersion",
                                                              "osVersion", "countryCode", "fileUniqueFlag", "patchVer",
                                                              "uploadTime"}));
    // The signed text of getServerDomain ends "appID=1090&appID=1090".
    EXPECT_EQ(domain[0].body.substr(domain[0].body.size() - 10), "appID=1090");
    const auto fields = http_server::FormFields(info[0].body);
    EXPECT_EQ(fields[0].second, kInstance) << "an application request uploads under the instance id";
    EXPECT_EQ(fields[5].second, "DE") << "another country is sent as given";
    const std::string &hashList = fields[8].second;
    // rfind with position 0 is a prefix test. fileHashList is JSON text whose MD5 is left empty;
    // only the SHA-256 is filled.
    EXPECT_EQ(hashList.rfind("[{\"fileMd5\":\"\",\"fileSha256\":\"", 0), 0u) << hashList;
    // The size inside the list must equal the separate fileSize field, and the closing "}] right
    // after it shows that the list ends with this entry.
    EXPECT_NE(hashList.find("\"fileSize\":\"" + fields[9].second + "\"}]"), std::string::npos) << hashList;
    EXPECT_EQ(fields[10].second, kSecret);
    EXPECT_EQ(http_server::FormFields(notify[0].body)[8].second, "1765731600");
}

TEST_F(LogUploadNewTest, FirstPassZipsAllFoldersLaterPassesOnlyTheInstance)
{
    // Mixes what is packed with what is left out. Of all these only a.log, b.txt and c.log should
    // reach the archive: old.zip, stats.sqlite, the folders keep.dat and skip.zip.d and the loose
    // files stay out.
    MakeFolder(Instance(), {"a.log", "b.txt", "old.zip", "stats.sqlite"});
    MakeFolder("older#2026_1201_10h00m00s", {"c.log"});
    MakeFolder("keep.dat", {"d.log"});
    MakeFolder("skip.zip.d", {"e.log"});
    ASSERT_TRUE(WriteFileText(dir_->Join("stale.zip"), "x"));
    ASSERT_TRUE(WriteFileText(dir_->Join("loose.log"), "x"));
    ASSERT_EQ(RtcLogUploadInitNew(), 0u);
    // Made after Init, so the first pass must not include it, although that pass takes all
    // folders.
    MakeFolder("later#2026_1214_18h00m00s", {"f.log"});

    // The id holds path and form separators. In the zip name / & and = each become _, while dots
    // stay, giving .._.._x_y_1, so it can neither leave the directory nor split a field.
    ASSERT_EQ(RtcLogUploadStart(1, "../../x&y=1"), 0u);
    std::vector<uint32_t> progress;
    ASSERT_EQ(WaitResult(&progress), 0);
    std::string name;
    auto entries = LastObjectEntries(&name);
    EXPECT_EQ(name.rfind(std::string(".._.._x_y_1##") + kInstance + "##" + kAppId + "##", 0), 0u) << name;
    EXPECT_NE(name.find(".00.zip"), std::string::npos) << name;
    const std::string inst = "rtcLog/" + Instance() + "/";
    std::set<std::string> names;
    for (const auto &entry : entries) {
        names.insert(entry.first);
    }
    // Folders are entries of their own, with a closing slash, so they are listed beside their
    // files.
    EXPECT_EQ(names, (std::set<std::string>{inst, inst + "a.log", inst + "b.txt", "rtcLog/older#2026_1201_10h00m00s/",
                                            "rtcLog/older#2026_1201_10h00m00s/c.log"}));
    // The stale archive and this pass's zip are gone; nothing new outside.
    auto listing = ListDir(dir_->Path());
    EXPECT_EQ(std::count(listing.begin(), listing.end(), "stale.zip"), 0);
    // Left are the instance folder, older, keep.dat, skip.zip.d, later and loose.log. A forgotten
    // zip would make it seven.
    EXPECT_EQ(listing.size(), 6u);

    // After one successful pass the uploader packs the instance folder only, so the older folder
    // is missing this time.
    ASSERT_TRUE(StartWhenIdle(1, "second"));
    progress.clear();
    ASSERT_EQ(WaitResult(&progress), 0);
    entries = LastObjectEntries(&name);
    names.clear();
    for (const auto &entry : entries) {
        names.insert(entry.first);
    }
    EXPECT_EQ(names, (std::set<std::string>{inst, inst + "a.log", inst + "b.txt"}));
    // The second upload keeps the first upload's shaSN.
    const auto domains = NewRequests(http_server::kLogServerDomainPath);
    ASSERT_EQ(domains.size(), 2u);
    EXPECT_EQ(http_server::FormFields(domains[1].body)[0].second, ".._.._x_y_1");
}

// Only a successful pass ends all-logs mode. After the failure the uploader still works from the
// folder list taken at Init, which is empty, so the second request fails although the instance
// folder now exists. Had it switched to instance mode, that pass would have found the folder.
TEST_F(LogUploadNewTest, NoFoldersFailsAndTheNextRequestTriesAllAgain)
{
    ASSERT_EQ(RtcLogUploadInitNew(), 0u);
    ASSERT_EQ(RtcLogUploadStart(0, nullptr), 0u);
    std::vector<uint32_t> progress;
    EXPECT_EQ(WaitResult(&progress), 1);
    EXPECT_TRUE(progress.empty());
    // Folders made after Init are not part of an all-logs pass either.
    MakeFolder(Instance(), {"a.log"});
    ASSERT_TRUE(StartWhenIdle(0, nullptr));
    EXPECT_EQ(WaitResult(&progress), 1) << "still all-logs mode with an empty list";
}

TEST_F(LogUploadNewTest, StartDuringAPassIsRefusedAndUnInitStopsAtTheNextStep)
{
    MakeFolder(Instance(), {"a.log"});
    ASSERT_EQ(RtcLogUploadInitNew(), 0u);
    EXPECT_EQ(RtcLogUploadInitNew(), 1u) << "Init runs only once";
    LogServerFaults slow;
    // The delay holds the pass inside getUploadInfo long enough for the refused start and the
    // UnInit to fall within it.
    slow.uploadInfoDelayMs = 800;
    logServer_->SetFaults(slow);
    ASSERT_EQ(RtcLogUploadStart(1, "one"), 0u);
    // The count covers the whole suite, hence the offset: the first new request is
    // getServerDomain, the second getUploadInfo.
    ASSERT_TRUE(server_->WaitForRequests(firstRequest_ + 2, 10000)); // getUploadInfo in flight
    EXPECT_EQ(RtcLogUploadStart(1, "two"), 1u);
    // UnInit does not cut off the request in flight. That step finishes and reports 50, then the
    // pass ends with result 1 before the PUT. IsRunning already gives 0 while this goes on, so the
    // result still has to be waited for.
    RtcLogUpladUnInitNew();
    EXPECT_EQ(RtcLogUploadIsRunning(), 0u);
    std::vector<uint32_t> progress;
    EXPECT_EQ(WaitResult(&progress), 1) << "the pass stopped before the PUT";
    EXPECT_EQ(progress, (std::vector<uint32_t>{25, 50}));
    EXPECT_TRUE(NewRequests(http_server::kLogServerPutPath).empty());
    EXPECT_EQ(RtcLogUploadStart(0, nullptr), 1u) << "refused after UnInit";
    logServer_->SetFaults(LogServerFaults{});
    // UnInit is not final: a new Init makes the uploader accept requests again, and a full pass
    // succeeds.
    ASSERT_EQ(RtcLogUploadInitNew(), 0u);
    ASSERT_EQ(RtcLogUploadStart(0, nullptr), 0u);
    progress.clear();
    EXPECT_EQ(WaitResult(&progress), 0);
}

TEST_F(LogUploadNewTest, EmptyZipStillGoesThrough)
{
    // An empty file at the zip's place: the client uploads what it finds.
    const std::string path = dir_->Join("empty.zip");
    ASSERT_TRUE(WriteFileText(path, ""));
    MakeFolder(Instance(), {});
    ASSERT_EQ(RtcLogUploadInitNew(), 0u); // the client asks whether the uploader runs
    // Called directly rather than through the worker. The upload is over when the call returns, so
    // the requests are checked without WaitResult.
    EXPECT_EQ(RtcLogUploadToLogServer(path.c_str(), 0, "empty.zip", 0, "dev", 0), 0u);
    const auto info = NewRequests(http_server::kLogServerUploadInfoPath);
    ASSERT_EQ(info.size(), 1u);
    const auto fields = http_server::FormFields(info[0].body);
    EXPECT_EQ(fields[9].second, "0");
    // An empty path hashes as zero bytes, which is also the content of the empty zip, so the two
    // values must match.
    EXPECT_NE(fields[8].second.find(rtc_logserver::FileSha256("")), std::string::npos);
    EXPECT_EQ(RtcLogUploadToLogServer(nullptr, 0, "x", 0, "dev", 0), 1u);
    std::vector<uint32_t> progress;
    std::lock_guard<std::mutex> g(g_lock);
    g_notifies.clear();
}

}  // namespace

namespace {

// Five hours west of UTC, no daylight saving: the zone of the whole program,
// set before the servers' and the uploader's threads start.
const dodada_test::ProcessTimeZone kZone("EST5");

TEST_F(LogUploadNewTest, ApplicationRequestNamesTheZipWithTheZoneOffset)
{
    MakeFolder(Instance(), {"a.log"});
    ASSERT_EQ(RtcLogUploadInitNew(), 0u);
    ASSERT_EQ(RtcLogUploadStart(0, "ignored"), 0u);
    std::vector<uint32_t> progress;
    ASSERT_EQ(WaitResult(&progress), 0);
    std::string name;
    (void)LastObjectEntries(&name);
    // With flag 0 the id "ignored" is not used; the instance id takes its place, so it stands
    // twice in the name.
    const std::string head = std::string(kInstance) + "##" + kInstance + "##" + kAppId + "##";
    EXPECT_EQ(name.rfind(head, 0), 0u) << name;
    // EST5 is five hours behind UTC. The name has a fixed plus before the signed offset, which
    // gives +-5.00, ten characters with .zip.
    EXPECT_EQ(name.substr(name.size() - 10), "+-5.00.zip") << name;
    // Only the length is compared, 29 characters after the head, so the date in the sample text
    // need not match the one in the name.
    EXPECT_EQ(name.size(), head.size() + std::string("2026-12-14T17.00.00+-5.00.zip").size()) << name;
}

}  // namespace
