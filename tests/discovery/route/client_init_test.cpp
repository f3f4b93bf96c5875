// Init of the route-service client against the loopback route server: the
// request it sends (url with the query string, headers, body), the cache
// file it writes (name and text), a second client answered from that file,
// a refresh once the answer has expired, and the local answer when the
// server's answer carries no max-age.
#include <openssl/evp.h>

#include <cstdio>

#include "discovery/route/route_client_fixture.h"

namespace route_test {
namespace {

const std::string kServiceListBody = R"({"services":["rtc_signal","rtc_analytics","rtc_log"]})";

// The digest of the cache key, each byte in a space-filled field of two.
std::string CacheName(const std::string &key)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr);
    std::string name;
    for (unsigned int i = 0; i < length; ++i) {
        char field[3];
        std::snprintf(field, sizeof(field), "%2x", digest[i]);
        name += field;
    }
    return name;
}

// True when a byte of the key's digest is below 16.
bool HasByteBelow16(const std::string &key)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr);
    for (unsigned int i = 0; i < length; ++i) {
        if (digest[i] < 16) {
            return true;
        }
    }
    return false;
}

class ClientInitTest : public RouteClientTest {};

TEST_F(ClientInitTest, InitAsksTheServerWritesTheCacheAndASecondClientReadsIt)
{
    StartWith({"/a"});
    const std::string first = SignalBody("wss://first.route.test/rtc");
    const std::string second = SignalBody("wss://second.route.test/rtc");
    server_->Script(RoutePath("/a"), {AnswerMaxAge(first, 600), AnswerMaxAge(second, 600)});

    auto client = MakeClient("demo", "de");
    ASSERT_EQ(client->Init(), netcradle::KRS_SUCCESS) << RouteLogCapture::Dump();
    ASSERT_EQ(server_->Requests().size(), 1u);
    const http_server::Request request = server_->Requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.uri, RoutePath("/a") + "?app_name=demo&ser_country=DE");
    EXPECT_EQ(request.Header("content-type"), "application/json;charset=UTF-8");
    EXPECT_EQ(request.Header("user-agent"), ExpectedUserAgent());
    EXPECT_EQ(request.body, kServiceListBody);
    EXPECT_EQ(std::string(client->GetKrsUrl("rtc_signal", "websocket").GetData()), "wss://first.route.test/rtc");

    // The cache file: named after the digest of app name, package name,
    // countries and the first server url; the head and the body as received.
    const std::string key = "demo" + std::string("VlRtc") + "DE" + server_->BaseUrl() + "/a" + kEndpoint;
    const std::vector<std::string> files = work_.Entries("cache");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.front(), CacheName(key));
    // The key holds the server's port, chosen by the system: a digest byte
    // below 16 (written with a space) comes with most ports, not all.
    EXPECT_EQ(files.front().find(' ') != std::string::npos, HasByteBelow16(key))
        << "a byte below 16 is written with a space";
    const std::string cacheText = "Rule: app_name=demo&ser_country=DE\r\nService-List: " + kServiceListBody +
                                  "\r\nCache-time: " + std::to_string(TestClock::kStart) +
                                  "\r\nCache-status: success\r\nCache-Control: 600\r\n\r\n" + first;
    EXPECT_EQ(dodada_test::ReadFileText(work_.CacheFile()), cacheText);

    // Within its max-age a second client answers from the file.
    TestClock::Advance(599);
    auto again = MakeClient("demo", "DE");
    ASSERT_EQ(again->Init(), netcradle::KRS_SUCCESS);
    EXPECT_EQ(server_->Requests().size(), 1u);
    EXPECT_EQ(std::string(again->GetKrsUrl("rtc_signal", "websocket").GetData()), "wss://first.route.test/rtc");
    EXPECT_EQ(HelperOf(again)->Instance()->queryString, "app_name=demo&ser_country=DE");

    // Past the max-age and the 300-second hold-off the next lookup refreshes.
    TestClock::Advance(2);
    EXPECT_EQ(std::string(again->GetKrsUrl("rtc_signal", "websocket").GetData()), "wss://second.route.test/rtc");
    EXPECT_EQ(server_->Requests().size(), 2u);
    EXPECT_NE(dodada_test::ReadFileText(work_.CacheFile()).find(second), std::string::npos);
    EXPECT_TRUE(RouteLogCapture::Contains("CheckCacheExpired: the cache is expired"));
}

TEST_F(ClientInitTest, EmptyQueryValuesLeaveTheUrlEndingInAQuestionMark)
{
    StartWith({"/a"});
    server_->Script(RoutePath("/a"), AnswerMaxAge(SignalBody("wss://s.route.test/rtc"), 600));
    auto client = MakeClient("", "");
    ASSERT_EQ(client->Init(), netcradle::KRS_SUCCESS);
    const std::string url = server_->BaseUrl() + RoutePath("/a") + "?";
    bool found = false;
    for (const std::string &line : RouteLogCapture::All()) {
        const std::string piece = "Http Request URL: ";
        const size_t at = line.find(piece);
        if (at != std::string::npos) {
            EXPECT_EQ(line.substr(at + piece.size()), url);
            found = true;
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(dodada_test::ReadFileText(work_.CacheFile()).rfind("Rule: \r\n", 0), 0u);
}

TEST_F(ClientInitTest, AnAnswerWithoutMaxAgeExpiresAtOnceAndTheLocalAnswerServes)
{
    StartWith({"/a"});
    server_->Script(RoutePath("/a"), Answer(SignalBody("wss://no-max-age.route.test/rtc")));
    // Time passes between the cache time written and its read-back.
    TestClock::SetStep(1);
    auto client = MakeClient();
    ASSERT_EQ(client->Init(), netcradle::KRS_SUCCESS);
    EXPECT_EQ(server_->Requests().size(), 1u);
    EXPECT_EQ(dodada_test::ReadFileText(work_.CacheFile()).find("Cache-Control"), std::string::npos);
    EXPECT_TRUE(RouteLogCapture::Contains("cache has expired."));
    EXPECT_EQ(std::string(client->GetKrsUrl("rtc_signal", "websocket").GetData()), kLocalSignalUrl);
}

}  // namespace
}  // namespace route_test
