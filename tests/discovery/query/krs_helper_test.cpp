// The route helper against the loopback HTTPS route server: which route key
// each flavor and country asks with, the websocket url's suffix, the
// analytics url, and the helper without a client or without an RTC url.
#include <gtest/gtest.h>

#include <string>

#include "common/log_capture.h"
#include "discovery/query/krs_helper.h"
#include "discovery/query/query_test_peers.h"

namespace query_test {
namespace {

constexpr uint32_t kUrlLen = KRS_HELPER_URL_LEN;

// The proxy record the service hands over (never read by the helper).
const int kProxy = 0;

class KrsHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KRSHelperReleaseClient();
        ASSERT_TRUE(certs_.Make());
        server_ = route_test::StartRouteServer(certs_.trusted);
        ASSERT_NE(server_, nullptr);
        ASSERT_TRUE(folder_.Make(server_->BaseUrl() + "/a", certs_.ca.CertPem()));
    }
    void TearDown() override { KRSHelperReleaseClient(); }

    // Both urls of one helper made for the flavor and the country.
    void Lookup(const char *flavor, const char *country, std::string *ws, std::string *ks, int *result)
    {
        void *helper = KRSHelperCreate();
        ASSERT_NE(helper, nullptr);
        KRSHelperInit(helper, country, folder_.Path().c_str(), flavor, &kProxy);
        char wsBuf[kUrlLen] = "stale";
        char ksBuf[kUrlLen] = "stale";
        *result = KRSHelperGetWsAndKsUrl(helper, wsBuf, sizeof(wsBuf), ksBuf, sizeof(ksBuf));
        *ws = wsBuf;
        *ks = ksBuf;
        KRSHelperDestroy(helper);
    }

    route_test::TestClock clock_;
    route_test::RouteCerts certs_;
    std::unique_ptr<http_server::HttpServer> server_;
    RouteFolder folder_;
};

TEST_F(KrsHelperTest, FlavorAndCountryChooseTheKeyAndTheSuffix)
{
    // Every key routes to its own host, so the url shows the key asked.
    server_->Script(route_test::RoutePath("/a"),
                    route_test::AnswerMaxAge(RouteBody({{"ROOT", "wss://root.test"},
                                                        {"GLOBAL", "wss://global.test"},
                                                        {"SEC", "wss://sec.test"},
                                                        {"GREEN", "wss://green.test"},
                                                        {"TEST", "wss://test.test:4443"}},
                                                       {{"ROOT", "https://ks-root.test/report"},
                                                        {"TEST", "https://ks-test.test/report"}}),
                                             600));
    struct Case {
        const char *flavor;
        const char *country;
        const char *ws;
    };
    const Case cases[] = {
        {"security", "DE", "wss://sec.test/websocket"},
        {"security", "", "wss://sec.test/websocket"},
        {"root", "DE", "wss://root.test/websocket"},
        {"root", "", "wss://global.test/websocket"},
        {"", "DE", "wss://root.test/websocket"},
        {"gammagreen", "DE", "wss://green.test/websocket/gammagreen"},
        {"eu-gammagreen-2", "", "wss://green.test/websocket/eu-gammagreen-2"},
        {"Root", "DE", "wss://test.test:4443/websocket/Root"},
        {"dev", "DE", "wss://test.test:4443/websocket/dev"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.flavor) + "/" + c.country);
        std::string ws;
        std::string ks;
        int result = -1;
        Lookup(c.flavor, c.country, &ws, &ks, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ws, c.ws);
        // The analytics url is always the ROOT one.
        EXPECT_EQ(ks, "https://ks-root.test/report");
    }
    // The country reaches the route service (the empty one as CN).
    bool sawCn = false;
    bool sawDe = false;
    for (const http_server::Request &request : server_->Requests()) {
        sawCn = sawCn || request.uri.find("ser_country=CN") != std::string::npos;
        sawDe = sawDe || request.uri.find("ser_country=DE") != std::string::npos;
    }
    EXPECT_TRUE(sawCn);
    EXPECT_TRUE(sawDe);
}

TEST_F(KrsHelperTest, MissingUrlsComeOutEmpty)
{
    dodada_test::LogCapture log;
    // No RTC url: 0, the websocket buffer empty, the analytics url kept.
    server_->Script(route_test::RoutePath("/a"),
                    route_test::AnswerMaxAge(RouteBody({}, {{"ROOT", "https://ks-root.test/report"}}), 600));
    std::string ws;
    std::string ks;
    int result = -1;
    Lookup("dev", "DE", &ws, &ks, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ws, "");
    EXPECT_EQ(ks, "https://ks-root.test/report");
    EXPECT_TRUE(log.Contains("get RTC websocket url failed."));

    // No client (the proxy record missing): nothing is asked, both empty.
    KRSHelperReleaseClient();
    const size_t requests = server_->Requests().size();
    void *helper = KRSHelperCreate();
    ASSERT_NE(helper, nullptr);
    KRSHelperInit(helper, "DE", folder_.Path().c_str(), "dev", nullptr);
    char wsBuf[kUrlLen] = "stale";
    char ksBuf[kUrlLen] = "stale";
    EXPECT_EQ(KRSHelperGetWsAndKsUrl(helper, wsBuf, sizeof(wsBuf), ksBuf, sizeof(ksBuf)), 0);
    EXPECT_STREQ(wsBuf, "");
    EXPECT_STREQ(ksBuf, "");
    EXPECT_STREQ(KRSHelperGetWSUrl(helper), "");
    EXPECT_TRUE(log.Contains("g_mKrsClient is null"));
    EXPECT_EQ(server_->Requests().size(), requests);
    KRSHelperDestroy(helper);

    // No helper.
    EXPECT_EQ(KRSHelperGetWsAndKsUrl(nullptr, wsBuf, sizeof(wsBuf), ksBuf, sizeof(ksBuf)), -1);
    EXPECT_STREQ(KRSHelperGetWSUrl(nullptr), "");
    EXPECT_STREQ(KRSHelperGetKsUrl(nullptr), "");
    KRSHelperDestroy(nullptr);
}

TEST_F(KrsHelperTest, OverlongUrlIsRefused)
{
    dodada_test::LogCapture log;
    const std::string longUrl = "wss://long.test/" + std::string(kUrlLen, 'p');
    server_->Script(route_test::RoutePath("/a"), route_test::AnswerMaxAge(RouteBody({{"TEST", longUrl}}, {}), 600));
    std::string ws;
    std::string ks;
    int result = -1;
    Lookup("dev", "DE", &ws, &ks, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ws, "");
    EXPECT_TRUE(log.Contains("secure func unsuccess"));
}

}  // namespace
}  // namespace query_test
