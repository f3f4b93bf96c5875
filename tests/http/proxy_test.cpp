// Requests of the flat interface through a real HTTP proxy, tinyproxy on
// 127.0.0.1 (Basic authorisation, CONNECT to the server's port only): a
// route-service style HTTPS POST to the loopback server goes through the
// proxy its record names, with the server certificate verified inside the
// tunnel; with global proxy type 1 and no record of its own a request takes
// the proxy the environment names, read as the client library reads it
// (https_proxy with its credentials, no_proxy), and without type 1 the
// environment is not looked at.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "common/tinyproxy_peer.h"
#include "http/http_trans.h"
#include "http_server.h"
#include "support/kavo_mem.h"
#include "tls_fixture.h"

namespace {

using dodada_test::TinyproxyOptions;
using dodada_test::TinyproxyPeer;

constexpr char kUser[] = "route-proxy-user";
constexpr char kPassword[] = "rp-9Xk2-secret";
constexpr char kRoutePath[] = "/v1/route";
constexpr char kRouteAnswer[] = R"({"resultCode":0,"services":{"signal":{"ws":"wss://127.0.0.1:1"}}})";

// Environment variables set for one case and restored afterwards.
class EnvScope {
public:
    void Set(const char *name, const std::string &value)
    {
        const char *old = getenv(name);
        saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
        setenv(name, value.c_str(), 1);
    }
    ~EnvScope()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second.has_value()) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

enum class Record { kNone, kGood, kWrongPassword };
// What https_proxy names: nothing, tinyproxy (with its credentials), or a
// port where nothing listens.
enum class EnvProxy { kNone, kTinyproxy, kDead };

struct ProxyCase {
    const char *name;
    Record record;
    uint32_t globalType;
    EnvProxy envProxy;
    bool envNoProxy;    // no_proxy names the server's address
    bool throughProxy;  // the request must cross the proxy
    bool succeeds;
};

class HttpProxy : public ::testing::TestWithParam<ProxyCase> {
protected:
    void SetUp() override
    {
        // Nothing from the machine's own environment decides a case.
        for (const char *name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY", "no_proxy",
                                 "NO_PROXY"}) {
            env_.Set(name, "");
            unsetenv(name);
        }
        ASSERT_TRUE(certs_.Make());
        server_ = certs_.Serve(certs_.trusted, false);
        ASSERT_NE(server_, nullptr);
        server_->Script(kRoutePath, http_server::Response::Text(200, kRouteAnswer));
        TinyproxyOptions options;
        options.user = kUser;
        options.password = kPassword;
        options.connectPorts = {server_->Port()};
        proxy_ = std::make_unique<TinyproxyPeer>(options);
        ASSERT_TRUE(proxy_->Ready()) << "tinyproxy did not start";
        ASSERT_EQ(RTC_HTTPTRANS_Init(), 0u);
    }
    void TearDown() override
    {
        uint32_t none = 0;
        RTC_HTTPTRANS_SetGlobalProxyInfo(&none);
        RTC_HTTPTRANS_Uninit();
        server_.reset();
        proxy_.reset();
    }

    EnvScope env_;
    http_test::TestCerts certs_;
    std::unique_ptr<http_server::HttpServer> server_;
    std::unique_ptr<TinyproxyPeer> proxy_;
};

TEST_P(HttpProxy, RouteRequestTakesTheProxyItIsGiven)
{
    const ProxyCase &c = GetParam();
    uint32_t type = c.globalType;
    RTC_HTTPTRANS_SetGlobalProxyInfo(&type);
    if (c.envProxy == EnvProxy::kTinyproxy) {
        env_.Set("https_proxy", proxy_->Url(true));
    } else if (c.envProxy == EnvProxy::kDead) {
        env_.Set("https_proxy", "http://127.0.0.1:1");
    }
    if (c.envNoProxy) {
        env_.Set("no_proxy", "127.0.0.1");
    }
    RTC_HTTPTRANS_ProxyInfo proxy{};
    snprintf(proxy.address, sizeof(proxy.address), "127.0.0.1");
    proxy.port = static_cast<uint32_t>(proxy_->Port());
    snprintf(proxy.user, sizeof(proxy.user), "%s", kUser);
    snprintf(proxy.password, sizeof(proxy.password), "%s", c.record == Record::kWrongPassword ? "wrong" : kPassword);
    RTC_HTTPTRANS_TlsInfo tls{};
    snprintf(tls.caCert, sizeof(tls.caCert), "%s", certs_.caFile.c_str());
    tls.verifyMode = 1;  // the CA file, host name checked

    const std::string url = server_->BaseUrl() + kRoutePath + "?app_name=proxy-test&ser_country=CN";
    const std::string body = R"({"services":["signal"]})";
    RTC_HTTPTRANS_Header headers[1] = {};
    snprintf(headers[0].name, sizeof(headers[0].name), "Content-Type");
    snprintf(headers[0].value, sizeof(headers[0].value), "application/json");
    RTC_HTTPTRANS_Request r{};
    r.head.url = url.c_str();
    r.head.method = RTC_HTTPTRANS_METHOD_POST;
    r.head.body = body.c_str();
    r.head.bodyLen = static_cast<uint32_t>(body.size());
    r.head.headers = headers;
    r.head.headerCount = 1;
    r.option.tls = &tls;
    r.option.proxy = c.record == Record::kNone ? nullptr : &proxy;
    r.option.connectTimeout = 5;
    r.option.requestTimeout = 10;
    const uint32_t ret = RTC_HTTPTRANS_Synsend(&r);
    const std::string answer = r.rspBody != nullptr ? r.rspBody : "";
    KAVO_FREE_SET_NULL(&r.rspBody);
    KAVO_FREE_SET_NULL(&r.rspHeaders);

    const std::string target = "127.0.0.1:" + std::to_string(server_->Port());
    const std::vector<std::string> connects = proxy_->ConnectTargets();
    if (c.succeeds) {
        ASSERT_EQ(ret, 0u) << proxy_->Log();
        EXPECT_EQ(r.status, 200u);
        EXPECT_EQ(answer, kRouteAnswer);
        ASSERT_TRUE(server_->WaitForRequests(1, 3000));
        EXPECT_EQ(server_->Requests()[0].body, body);
    } else {
        EXPECT_NE(ret, 0u);
        EXPECT_TRUE(server_->Requests().empty()) << "nothing reaches the server around the proxy";
    }
    if (c.throughProxy) {
        EXPECT_EQ(connects, std::vector<std::string>{target});
        EXPECT_EQ(proxy_->TunnelsOpened(), c.succeeds ? 1u : 0u);
    } else {
        EXPECT_TRUE(connects.empty()) << proxy_->Log();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpProxy,
    ::testing::Values(
        ProxyCase{"RecordWithCredentials", Record::kGood, 0, EnvProxy::kNone, false, true, true},
        ProxyCase{"RecordWithWrongPassword", Record::kWrongPassword, 0, EnvProxy::kNone, false, true, false},
        ProxyCase{"RecordBeforeTheEnvironment", Record::kGood, 1, EnvProxy::kDead, false, true, true},
        ProxyCase{"SystemProxyFromHttpsProxy", Record::kNone, 1, EnvProxy::kTinyproxy, false, true, true},
        ProxyCase{"SystemProxyHonoursNoProxy", Record::kNone, 1, EnvProxy::kTinyproxy, true, false, true},
        ProxyCase{"SystemProxyWithoutOneIsDirect", Record::kNone, 1, EnvProxy::kNone, false, false, true},
        ProxyCase{"EnvironmentIgnoredWithoutType1", Record::kNone, 0, EnvProxy::kTinyproxy, false, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
