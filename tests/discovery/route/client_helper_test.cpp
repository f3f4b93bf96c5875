// The client helper and the client interfaces: error strings before urls,
// missing keys, the expiry second, a refused refresh that keeps the previous
// answer, lookups without a pool or before Init, cache file names, Init's
// checks of the base info and the work folder, the base info's setters, the
// cache folder's mode, the url map's order and the default log context.
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "common/log_capture.h"
#include "discovery/route/route_client_fixture.h"
#include "discovery/route/string_util.h"
#include "support/rtc_log.h"

namespace route_test {
namespace {

using netcradle::CtString;
using netcradle::CtUrlMap;
using netcradle::KrsErrorCodeType;

std::string CacheNameFor(const std::string &key)
{
    return netcradle::Sha256Hex(reinterpret_cast<const uint8_t *>(key.data()), key.size());
}

// What a callback received, and on which thread.
struct Received {
    std::atomic<int> calls{0};
    std::atomic<int> code{-1};
    std::thread::id thread;
    std::string url;
};
Received g_received;

void OnUrl(const CtString &url, KrsErrorCodeType code)
{
    g_received.url = url.GetData();
    g_received.thread = std::this_thread::get_id();
    g_received.code = code;
    ++g_received.calls;
}

void OnUrls(const CtUrlMap &urls, KrsErrorCodeType code)
{
    g_received.url = urls.Count() > 0 ? urls.UrlAt(0).GetData() : "";
    g_received.thread = std::this_thread::get_id();
    g_received.code = code;
    ++g_received.calls;
}

class ClientHelperTest : public RouteClientTest {
protected:
    void SetUp() override
    {
        RouteClientTest::SetUp();
        g_received.calls = 0;
        g_received.code = -1;
        g_received.url.clear();
    }
};

TEST_F(ClientHelperTest, ErrorStringsComeBeforeUrlsAndMissingEntriesGive18)
{
    StartWith({"/a"});
    server_->Script(RoutePath("/a"),
                    AnswerMaxAge(R"({"resultCode":0,"errorList":{"rtc_signal":"NOT_FIND_COUNTRY","rtc_log":"ODD"},)"
                                 R"("services":{"rtc_signal":{"websocket":"wss://x"},"svc":{"b":"2","B":"1"}}})",
                                 600));
    auto client = MakeClient();
    ASSERT_EQ(client->Init(), netcradle::KRS_SUCCESS);
    auto helper = HelperOf(client);
    std::string url = "untouched";
    EXPECT_EQ(helper->GetServiceUrlByKey("rtc_signal", "websocket", url), netcradle::KRS_NOT_FIND_COUNTRY);
    EXPECT_EQ(helper->GetServiceUrlByKey("rtc_log", "upload", url), netcradle::KRS_FAILURE);
    EXPECT_EQ(helper->GetServiceUrlByKey("svc", "missing", url), netcradle::KRS_URL_NOT_FOUND);
    EXPECT_EQ(helper->GetServiceUrlByKey("nothing", "b", url), netcradle::KRS_URL_NOT_FOUND);
    EXPECT_EQ(url, "untouched");
    std::map<std::string, std::string> urls = {{"keep", "me"}};
    EXPECT_EQ(helper->GetServiceUrls("nothing", urls), netcradle::KRS_URL_NOT_FOUND);
    EXPECT_EQ(urls.size(), 1u);
    EXPECT_TRUE(client->GetKrsUrl("rtc_signal", "websocket").IsEmpty());

    // The url map in byte order of the keys: "B" before "b".
    const CtUrlMap map = client->GetKrsUrls("svc");
    EXPECT_EQ(map.Capacity(), 2u);
    ASSERT_EQ(map.Count(), 2u);
    EXPECT_STREQ(map.KeyAt(0).GetData(), "B");
    EXPECT_STREQ(map.UrlAt(0).GetData(), "1");
    EXPECT_STREQ(map.KeyAt(1).GetData(), "b");
    EXPECT_EQ(client->GetKrsUrls("nothing").Capacity(), 0u);

    const struct {
        const char *text;
        int code;
    } kStrings[] = {{"NOT_FIND_APPLICATION", 19}, {"NOT_FIND_SERVICE_LIST", 20}, {"NOT_FIND_SERVING_COUNTRY_GROUP", 21},
                    {"NOT_FIND_SERVICE", 22},     {"NOT_FIND_ADDRESS", 23},      {"NOT_FIND_COUNTRY", 24},
                    {"not_find_country", 1},      {"", 1}};
    for (const auto &entry : kStrings) {
        EXPECT_EQ(netcradle::KrsClientHelper::ErrorStringToCode(entry.text), entry.code) << entry.text;
    }
}

TEST_F(ClientHelperTest, TheExpirySecondStillServesAndARefusedRefreshKeepsTheAnswer)
{
    StartWith({"/a"});
    server_->Script(RoutePath("/a"), {AnswerMaxAge(SignalBody("wss://first"), 600),
                                      AnswerMaxAge(R"({"resultCode":0,"services":{"rtc_signal":{"websocket":5}}})", 600),
                                      AnswerMaxAge(SignalBody("wss://third"), 600)});
    auto client = MakeClient();
    ASSERT_EQ(client->Init(), netcradle::KRS_SUCCESS);
    TestClock::Set(TestClock::kStart + 600);
    EXPECT_STREQ(client->GetKrsUrl("rtc_signal", "websocket").GetData(), "wss://first");
    EXPECT_EQ(server_->Requests().size(), 1u);

    // One second later the lookup refreshes; the answer it gets is refused,
    // so this lookup fails and the previous answer stays in memory.
    TestClock::Advance(1);
    std::string url = "untouched";
    EXPECT_EQ(HelperOf(client)->GetServiceUrlByKey("rtc_signal", "websocket", url), netcradle::KRS_FAILURE);
    EXPECT_EQ(url, "untouched");
    EXPECT_EQ(server_->Requests().size(), 2u);
    EXPECT_STREQ(client->GetKrsUrl("rtc_signal", "websocket").GetData(), "wss://first");
    EXPECT_EQ(server_->Requests().size(), 2u);
}

TEST_F(ClientHelperTest, LookupsWithoutAPoolFailAtOnceOnTheCallingThread)
{
    StartWith({"/a"});
    // Before Init.
    auto client = MakeClient();
    EXPECT_TRUE(client->GetKrsUrl("rtc_signal", "websocket").IsEmpty());
    EXPECT_EQ(client->GetKrsUrls("rtc_signal").Count(), 0u);
    client->AsyncGetKrsUrl("rtc_signal", "websocket", &OnUrl);
    EXPECT_EQ(g_received.calls.load(), 1);
    EXPECT_EQ(g_received.code.load(), netcradle::KRS_FAILURE);
    EXPECT_EQ(g_received.thread, std::this_thread::get_id());

    // After an Init that stopped before the pool: the helper exists.
    ASSERT_EQ(unlink(work_.Join("config/krs_sdk_server_config.json").c_str()), 0);
    EXPECT_EQ(client->Init(), netcradle::KRS_NO_SERVICE_CONFIG_FILE);
    ASSERT_NE(HelperOf(client), nullptr);
    std::string url = "untouched";
    EXPECT_EQ(HelperOf(client)->GetServiceUrlByKey("rtc_signal", "websocket", url), netcradle::KRS_FAILURE);
    EXPECT_EQ(url, "untouched");
    client->AsyncGetKrsUrls("rtc_signal", &OnUrls);
    EXPECT_EQ(g_received.calls.load(), 2);
    EXPECT_EQ(g_received.code.load(), netcradle::KRS_FAILURE);
    EXPECT_EQ(g_received.thread, std::this_thread::get_id());
    EXPECT_TRUE(RouteLogCapture::Contains("In KrsClientHelper, the threadPool not init"));
    EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(ClientHelperTest, CacheFilesAreKeyedByTheBaseInfoAndTheFirstServer)
{
    StartWith({"/a", "/b"}, 3, true);
    server_->Script(RoutePath("/a"), AnswerMaxAge(SignalBody("wss://a"), 600));
    auto german = MakeClient("demo", "DE");
    auto french = MakeClient("demo", "FR");
    ASSERT_EQ(german->Init(), netcradle::KRS_SUCCESS);
    ASSERT_EQ(french->Init(), netcradle::KRS_SUCCESS);
    // The application route file renames the application; the key keeps the
    // name the base info gave.
    EXPECT_EQ(HelperOf(german)->Instance()->baseInfo->app_name, "demo_meeting");
    const std::string url = server_->BaseUrl() + RoutePath("/a");
    std::vector<std::string> names = work_.Entries("cache");
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {CacheNameFor("demoVlRtcDE" + url), CacheNameFor("demoVlRtcFR" + url)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(server_->Requests().size(), 2u);
}

TEST_F(ClientHelperTest, InitChecksTheBaseInfoAndTheWorkFolder)
{
    StartWith({"/a"});
    server_->Script(RoutePath("/a"), AnswerMaxAge(SignalBody("wss://a"), 600));
    WorkFolder noCa;
    ASSERT_TRUE(noCa.Make({server_->BaseUrl() + "/a"}, 3, ""));
    WorkFolder noRouter;
    ASSERT_TRUE(noRouter.MakeFolder("config"));

    const struct {
        const char *name;
        std::function<void(netcradle::KrsBaseInfo &)> change;
        int code;
        const char *log;
    } kCases[] = {
        {"no package name", [](netcradle::KrsBaseInfo &b) { b.SetPackageName(""); }, 2, "package name must be set."},
        {"no product line", [](netcradle::KrsBaseInfo &b) { b.SetProductLine(""); }, 2, "product line must be set."},
        {"no work folder", [](netcradle::KrsBaseInfo &b) { b.SetConfigFilePath(""); }, 2,
         "configure file path must be set."},
        {"a work folder that does not exist",
         [](netcradle::KrsBaseInfo &b) { b.SetConfigFilePath("/nonexistent/route/work"); }, 4,
         "the configure file path must set and exists"},
        {"a work folder without router",
         [&](netcradle::KrsBaseInfo &b) { b.SetConfigFilePath(noRouter.Path().c_str()); }, 4,
         "the configure file path must contains router dir"},
        {"a work folder without CA file",
         [&](netcradle::KrsBaseInfo &b) { b.SetConfigFilePath(noCa.Path().c_str()); }, 8, "Check CA file failed"},
    };
    for (const auto &c : kCases) {
        RouteLogCapture::Clear();
        auto info = MakeBaseInfo(work_.Path(), "demo", "DE");
        c.change(*info);
        auto client = netcradle::CreateKrsClient(info, log_.Context());
        EXPECT_EQ(client->Init(), c.code) << c.name;
        EXPECT_TRUE(RouteLogCapture::Contains(std::string("[ERROR]")) && RouteLogCapture::Contains(c.log))
            << c.name << "\n" << RouteLogCapture::Dump();
        EXPECT_EQ(HelperOf(client), nullptr) << c.name;
    }
    EXPECT_TRUE(server_->Requests().empty());

    // A good Init creates the cache folder with mode 0700.
    auto client = MakeClient();
    ASSERT_EQ(client->Init(), netcradle::KRS_SUCCESS);
    struct stat info {};
    ASSERT_EQ(stat(work_.Join("cache").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ClientHelperTest, TheResourceCopyHoldingTheWorkFolderServesButTheCurrentFolderDoesNot)
{
    StartWith({"/a"});
    server_->Script(RoutePath("/a"), AnswerMaxAge(SignalBody("wss://a"), 600));
    // <tmp>/ct-krs/krs/config holds the files; the work folder
    // <tmp>/ct-krs/krs-user has only its router folder.
    dodada_test::TempDir root("route_resource");
    const std::string resource = root.Join("ct-krs");
    for (const std::string &folder : {resource, resource + "/krs", resource + "/krs/config", resource + "/krs-user",
                                      resource + "/krs-user/router"}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
    }
    for (const char *file : {"config/krs_sdk_server_config.json", "config/zqb_root.pem"}) {
        ASSERT_TRUE(dodada_test::WriteFileText(resource + "/krs/" + file,
                                               dodada_test::ReadFileText(work_.Join(file))));
    }
    ASSERT_TRUE(dodada_test::WriteFileText(
        resource + "/krs-user/router/krs_sdk_global_route_config_rtc.json",
        dodada_test::ReadFileText(work_.Join("router/krs_sdk_global_route_config_rtc.json"))));
    auto client = netcradle::CreateKrsClient(MakeBaseInfo(resource + "/krs-user", "demo", "DE"), log_.Context());
    ASSERT_EQ(client->Init(), netcradle::KRS_SUCCESS) << RouteLogCapture::Dump();
    EXPECT_STREQ(client->GetKrsUrl("rtc_signal", "websocket").GetData(), "wss://a");

    // The same files under the process's current folder are not looked at.
    WorkFolder bare;
    ASSERT_TRUE(bare.MakeFolder("router"));
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(root.Path().c_str()), 0);
    auto other = netcradle::CreateKrsClient(MakeBaseInfo(bare.Path(), "demo", "DE"), log_.Context());
    // ./ct-krs/krs/config exists here and holds both files.
    const int code = other->Init();
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(code, netcradle::KRS_CA_FILE_MISSING);
}

TEST(KrsBaseInfoTest, CountriesAreUpperCasedAndTheProxyAddressIsNotTaken)
{
    auto info = netcradle::CreateKrsBaseInfo();
    info->SetSerCountry("de");
    info->SetRegCountry("fr");
    info->SetIssueCountry("uS");
    info->SetCountrySource("simCard");
    info->SetProxyAddress("proxy.test:8080");
    info->SetProxyUserName("user");
    info->SetProxyPassword("secret");
    info->SetReservedText1("r1");
    EXPECT_STREQ(info->GetSerCountry().GetData(), "DE");
    EXPECT_STREQ(info->GetRegCountry().GetData(), "FR");
    EXPECT_STREQ(info->GetIssueCountry().GetData(), "US");
    EXPECT_STREQ(info->GetCountrySource().GetData(), "simCard");
    EXPECT_STREQ(info->GetProxyAddress().GetData(), "");
    EXPECT_STREQ(info->GetProxyUserName().GetData(), "user");
    EXPECT_STREQ(info->GetProxyPassword().GetData(), "secret");
    EXPECT_STREQ(info->GetReservedText1().GetData(), "r1");
    EXPECT_STREQ(info->GetPackageName().GetData(), "");
}

TEST_F(ClientHelperTest, TheDefaultContextLogsInfoButNoDebugToTheServiceLogAndNothingToStandardOutput)
{
    StartWith({"/a"});
    server_->Script(RoutePath("/a"), AnswerMaxAge(SignalBody("wss://a"), 600));
    auto client = netcradle::CreateKrsClient(MakeBaseInfo(work_.Path(), "demo", "DE"), nullptr);
    ASSERT_NE(client->GetModuleContext(), nullptr);
    dodada_test::LogCapture capture;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = client->Init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(code, netcradle::KRS_SUCCESS);
    EXPECT_NE(capture.Count("][INFO]["), 0U);
    EXPECT_TRUE(capture.Contains("agent is: User-Agent: VlRtc/1.0"));
    EXPECT_EQ(capture.Count("][DEBUG]["), 0U);
    EXPECT_FALSE(capture.Contains("Http Request URL"));
    for (const dodada_test::LogRecord &record : capture.Records()) {
        if (record.text.find("][INFO][") != std::string::npos) {
            EXPECT_EQ(record.level, static_cast<uint32_t>(RTC_LOG_INFO)) << record.text;
        }
    }
}

}  // namespace
}  // namespace route_test
