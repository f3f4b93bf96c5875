// Request setup: URL composition by TLS mode and default host, header line
// forms, HEAD, reverse proxy and the forward proxy with its sealed password.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "http/http_request.h"
#include "http/http_syn_send.h"
#include "http_fixture.h"
#include "http_server.h"
#include "raw_responder.h"
#include "support/base64.h"

namespace {

using http_server::RawHeader;
using http_server::RawResponder;
using http_test::ManagerScope;
using http_test::Request;
using http_test::Response;
using http_test::Send;

TEST(HttpRequestSetup, FullUrlByModeAndDefaultHost)
{
    ManagerScope manager(2);
    const struct {
        uint32_t mode;
        const char *host;
        uint32_t port;
        const char *url;
        uint32_t result;
        const char *full;
        const char *hostStr;
    } cases[] = {
        {0, nullptr, 0, "https://a.test:8443/p?q=1", 0, "http://a.test:8443/p?q=1", "a.test:8443"},
        {2, nullptr, 0, "http://a.test/p", 0, "https://a.test/p", "a.test"},
        {1, nullptr, 0, "a.test/p", 0, "https://a.test/p", "a.test"},
        {0, "d.test", 8080, "/only/path", 0, "http://d.test:8080/only/path", ""},
        {0, "d.test", 0, "/p", 0, "http://d.test:0/p", ""},
        {0, nullptr, 0, "/only/path", 10, nullptr, nullptr},
        {0, nullptr, 0, "http://h.test:81", 0, "http://h.test:81", "h.test:81"},
    };
    for (const auto &c : cases) {
        uint64_t h = 0;
        ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, &h), 0u);
        HTTP_TlsConfig tls{};
        tls.caCertPath = "/";
        ASSERT_EQ(HTTP_SessionCBDupTLS(h, c.mode, &tls), 0u);
        if (c.host != nullptr) {
            ASSERT_EQ(HTTP_SessionCBDupHost(h, c.host, c.port), 0u);
        }
        char *full = nullptr;
        EXPECT_EQ(http_GetFullUrl(&g_pstHttpSessionCB[h], c.url, &full), c.result) << c.url;
        EXPECT_STREQ(full, c.full) << c.url;
        free(full);
        EXPECT_EQ(HTTP_SessionCBDupUrl(h, c.url), c.result) << c.url;
        if (c.hostStr != nullptr) {
            EXPECT_STREQ(g_pstHttpSessionCB[h].pcHostStr, c.hostStr) << c.url;
        }
        HTTP_FreeSessionCB(h);
    }
    EXPECT_EQ(HTTP_SessionCBDupHost(0, "", 80), 0u) << "an empty host is ignored";
}

TEST(HttpRequestSetup, HeaderLineForms)
{
    const struct {
        const char *name;
        const char *value;
        const char *line;
    } cases[] = {{"X-A", "v", "X-A: v"}, {"X-A", "", "X-A;"}, {"X-A", nullptr, "X-A;"}, {nullptr, "v", nullptr}};
    for (const auto &c : cases) {
        char *line = http_GetHeadStr(c.name, c.value);
        EXPECT_STREQ(line, c.line);
        free(line);
    }
    ManagerScope manager(1);
    uint64_t h = 0;
    ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, &h), 0u);
    EXPECT_EQ(HTTP_SessionCBAddHead(h, nullptr, "v"), 7u);
    ASSERT_EQ(HTTP_SessionCBAddHead(h, "X-Empty", nullptr), 0u);
    EXPECT_STREQ(g_pstHttpSessionCB[h].pstHeadList->data, "X-Empty;");
    HTTP_FreeSessionCB(h);
}

class HttpRequestRaw : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(manager_.Result(), 0u);
        ASSERT_TRUE(raw_.Start());
        raw_.SetReply({"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false});
    }
    std::string Local(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(raw_.Port()) + path;
    }
    ManagerScope manager_{4};
    RawResponder raw_;
};

TEST_F(HttpRequestRaw, HeadOnlyInCapitals)
{
    Request r;
    r.url = Local("/h");
    r.method = "HEAD";
    r.headers = {{"X-Empty", ""}};
    Response head = Send(r);
    EXPECT_EQ(head.result, 0u);
    EXPECT_EQ(head.body, "");
    r.method = "head";
    Response lower = Send(r);
    EXPECT_EQ(lower.result, 0u);
    EXPECT_EQ(lower.body, "hello") << "a lower-case method is sent as it is, body and all";
    ASSERT_TRUE(raw_.WaitForRequests(2, 2000));
    std::vector<std::string> got = raw_.Requests();
    EXPECT_EQ(got[0].rfind("HEAD /h HTTP/1.1\r\n", 0), 0u) << got[0];
    EXPECT_EQ(got[1].rfind("head /h HTTP/1.1\r\n", 0), 0u) << got[1];
    EXPECT_NE(got[0].find("\r\nX-Empty:\r\n"), std::string::npos) << got[0];
}

TEST_F(HttpRequestRaw, TlsModeZeroSendsPlainHttpForAnHttpsUrl)
{
    Request r;
    r.url = "https://127.0.0.1:" + std::to_string(raw_.Port()) + "/s";
    Response rsp = Send(r);
    EXPECT_EQ(rsp.result, 0u);
    EXPECT_EQ(rsp.body, "hello");
}

TEST_F(HttpRequestRaw, ReverseProxySteersTheConnection)
{
    uint64_t h = 0;
    ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 5, 5, &h), 0u);
    EXPECT_EQ(HTTP_SessionCBDupReverseProxy(h, HTTP_ReverseProxyConfig{"", 1}), 3u);
    EXPECT_EQ(HTTP_SessionCBDupReverseProxy(99, HTTP_ReverseProxyConfig{nullptr, 1}), 3u);
    ASSERT_EQ(HTTP_SessionCBDupReverseProxy(h, HTTP_ReverseProxyConfig{"127.0.0.1", (uint32_t)raw_.Port()}), 0u);
    ASSERT_EQ(HTTP_SessionCBDupUrl(h, "http://origin.test:8080/r"), 0u);
    ASSERT_EQ(HTTP_SessionCBSetMethod(h, "GET"), 0u);
    Response rsp = http_test::Run(h);
    EXPECT_EQ(rsp.result, 0u);
    EXPECT_EQ(rsp.body, "hello");
    ASSERT_TRUE(raw_.WaitForRequests(1, 2000));
    EXPECT_EQ(RawHeader(raw_.Requests()[0], "Host"), "origin.test:8080");
    HTTP_FreeSessionCB(h);
}

TEST_F(HttpRequestRaw, ProxyGetsCredentialsWhileTheBlockHoldsThemSealed)
{
    uint64_t h = 0;
    ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 5, 5, &h), 0u);
    HTTP_ProxyConfig incomplete = {"127.0.0.1", (uint32_t)raw_.Port(), 1, "user", "", 0};
    ASSERT_EQ(HTTP_SessionCBDupProxy(h, &incomplete), 0u);
    EXPECT_EQ(g_pstHttpSessionCB[h].stProxy.proxyIP, nullptr) << "a proxy without password is not stored";
    const std::string password = "pa55word";
    HTTP_ProxyConfig proxy = {"127.0.0.1", (uint32_t)raw_.Port(), 1, "user", password.c_str(), 0};
    ASSERT_EQ(HTTP_SessionCBDupProxy(h, &proxy), 0u);
    const HTTP_ProxyCB &sealed = g_pstHttpSessionCB[h].stProxy;
    ASSERT_NE(sealed.proxyPassword, nullptr);
    EXPECT_EQ(sealed.uiProxyPasswordLen, 16u);
    std::string stored(reinterpret_cast<const char *>(sealed.proxyPassword), HTTP_PROXY_SEAL_MAX);
    EXPECT_EQ(stored.find(password), std::string::npos);

    ASSERT_EQ(HTTP_SessionCBDupUrl(h, "http://target.test/x"), 0u);
    ASSERT_EQ(HTTP_SessionCBSetMethod(h, "GET"), 0u);
    Response rsp = http_test::Run(h);
    EXPECT_EQ(rsp.result, 0u);
    ASSERT_TRUE(raw_.WaitForRequests(1, 2000));
    std::string got = raw_.Requests()[0];
    EXPECT_EQ(got.rfind("GET http://target.test/x HTTP/1.1\r\n", 0), 0u) << got;
    char *b64 = nullptr;
    std::string pair = "user:" + password;
    QSP_BASE64Encode(reinterpret_cast<const unsigned char *>(pair.data()), (int)pair.size(), &b64);
    EXPECT_EQ(RawHeader(got, "Proxy-Authorization"), std::string("Basic ") + b64);
    QSP_BASE64Free(reinterpret_cast<void **>(&b64));

    // A seal that does not open gives 3 and no password to libcurl.
    HTTP_MutexLock(g_httpMutex);
    g_pstHttpSessionCB[h].stProxy.uiProxyPasswordLen = 7;
    EXPECT_EQ(http_SetCurlProxyInfo(&g_pstHttpSessionCB[h]), 3u);
    HTTP_MutexUnlock(g_httpMutex);
    HTTP_FreeSessionCB(h);
}

}  // namespace
