// Synchronous requests over real sockets against the loopback HTTP server:
// responses, header parsing, 401 challenges, redirects, time-outs, DSCP,
// releases during a transfer and the body limit.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>

#include <string>
#include <thread>

#include "http/http_syn_send.h"
#include "http_fixture.h"
#include "http_server.h"
#include "raw_responder.h"
#include "support/base64.h"

namespace {

using http_server::HttpServer;
using http_server::RawResponder;
using http_test::ManagerScope;
using http_test::Request;
using http_test::Response;
using http_test::Send;

std::string Base64(const std::string &text)
{
    char *out = nullptr;
    QSP_BASE64Encode(reinterpret_cast<const unsigned char *>(text.data()), (int)text.size(), &out);
    std::string result = out != nullptr ? out : "";
    QSP_BASE64Free(reinterpret_cast<void **>(&out));
    return result;
}

class HttpSynSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(manager_.Result(), 0u);
        ASSERT_TRUE(server_.Start());
    }

    Request Get(const std::string &path) const
    {
        Request r;
        r.url = server_.BaseUrl() + path;
        return r;
    }

    ManagerScope manager_{8};
    HttpServer server_;
};

TEST_F(HttpSynSend, ErrorStatusIsHandedOverWithHeadersAndBody)
{
    Response r = Send(Get("/missing"));
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status, 404u);
    EXPECT_EQ(r.body, "not found");
    EXPECT_EQ(r.Header("Content-Type"), "text/plain");
    EXPECT_EQ(r.Header("Content-Length"), "9");
}

TEST_F(HttpSynSend, BodiesPlainChunkedGzipAndHead)
{
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    const struct {
        const char *path;
        http_server::Response::Encoding encoding;
    } cases[] = {{"/plain", http_server::Response::Encoding::kPlain},
                 {"/chunked", http_server::Response::Encoding::kChunked},
                 {"/gzip", http_server::Response::Encoding::kGzip}};
    for (const auto &c : cases) {
        http_server::Response rsp = http_server::Response::Text(200, text);
        rsp.encoding = c.encoding;
        server_.Script(c.path, rsp);
        Response r = Send(Get(c.path));
        EXPECT_EQ(r.result, 0u) << c.path;
        EXPECT_EQ(r.status, 200u) << c.path;
        EXPECT_EQ(r.body, text) << c.path;
    }
    Request head = Get("/plain");
    head.method = "HEAD";
    Response r = Send(head);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(text.size()));
    ASSERT_TRUE(server_.WaitForRequests(4, 2000));
    EXPECT_EQ(server_.Requests()[3].method, "HEAD");
}

TEST_F(HttpSynSend, BodyAndHeadersReachTheServer)
{
    server_.CaptureHeader("x-trace");
    server_.Script("/sink", http_server::Response::Text(201, "stored"));
    Request r = Get("/sink?a=1&b=2");
    r.method = "PUT";
    r.hasBody = true;
    r.body = std::string("bin\0ary", 7);
    r.headers = {{"X-Trace", "t1"}, {"X-Empty", ""}};
    Response rsp = Send(r);
    EXPECT_EQ(rsp.result, 0u);
    EXPECT_EQ(rsp.status, 201u);
    ASSERT_TRUE(server_.WaitForRequests(1, 2000));
    http_server::Request got = server_.Requests()[0];
    EXPECT_EQ(got.method, "PUT");
    EXPECT_EQ(got.uri, "/sink?a=1&b=2");
    EXPECT_EQ(got.body, r.body);
    EXPECT_EQ(got.Header("x-trace"), "t1");
}

TEST_F(HttpSynSend, RedirectIsReportedNotFollowed)
{
    http_server::Response moved = http_server::Response::Text(302, "moved");
    moved.headers.emplace_back("Location", "/elsewhere?x=1");
    server_.Script("/old", moved);
    Response r = Send(Get("/old"));
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status, 302u);
    EXPECT_EQ(r.location, "/elsewhere?x=1");
    ASSERT_TRUE(server_.WaitForRequests(1, 2000));
    EXPECT_EQ(server_.Requests().size(), 1u);
    server_.Script("/other", http_server::Response::Text(301, "moved"));
    EXPECT_EQ(Send(Get("/other")).location, "") << "only a 302 Location is kept";
}

TEST_F(HttpSynSend, BasicChallengeRewritesTheAuthorizationLine)
{
    http_server::Response challenge = http_server::Response::Text(401, "who");
    challenge.headers.emplace_back("WWW-Authenticate", "Basic realm=\"r\", auth-name=\"alice\"");
    server_.Script("/auth", {challenge, http_server::Response::Text(200, "welcome")});
    Request r = Get("/auth");
    r.authMode = 3;
    r.user = "bob";
    r.password = "pw";
    r.headers = {{"Authorization", "Basic old"}};
    Response rsp = Send(r);
    EXPECT_EQ(rsp.result, 0u);
    EXPECT_EQ(rsp.status, 200u);
    EXPECT_EQ(rsp.authName, "alice");
    EXPECT_EQ(rsp.serverAuthMode, 1u);
    EXPECT_EQ(rsp.isUsg, 0u);
    ASSERT_TRUE(server_.WaitForRequests(2, 2000));
    std::vector<http_server::Request> got = server_.Requests();
    EXPECT_EQ(got[0].Header("authorization"), "Basic old");
    EXPECT_EQ(got[1].Header("authorization"), "Basic " + Base64("alice:pw"));
}

TEST_F(HttpSynSend, LoginChallengeRedirectsToTheLoginPage)
{
    http_server::Response challenge = http_server::Response::Text(401, "login");
    challenge.headers.emplace_back("WWW-Authenticate", "Basic realm=\"r\", isUsg=\"true\"");
    server_.Script("/guarded", challenge);
    server_.Script("/login/auth", http_server::Response::Text(200, "login page"));
    Request r = Get("/guarded");
    r.authMode = 3;
    r.user = "bob";
    r.password = "pw";
    Response rsp = Send(r);
    EXPECT_EQ(rsp.result, 0u);
    EXPECT_EQ(rsp.isUsg, 1u);
    EXPECT_EQ(rsp.serverAuthMode, 1u);
    ASSERT_TRUE(server_.WaitForRequests(2, 2000));
    EXPECT_EQ(server_.Requests()[1].path, "/login/auth");
    EXPECT_EQ(rsp.status, 200u);
    EXPECT_EQ(rsp.body, "login page");
}

TEST_F(HttpSynSend, StalledResponseTimesOut)
{
    http_server::Response stall = http_server::Response::Text(200, std::string(4000, 's'));
    stall.stall = true;
    server_.Script("/stall", stall);
    Request r = Get("/stall");
    r.timeout = 1;
    Response rsp = Send(r);
    EXPECT_EQ(rsp.result, 128u);
    EXPECT_EQ(rsp.status, 0u) << "the partial response is dropped";
}

TEST_F(HttpSynSend, DscpMarksTheConnection)
{
    server_.Script("/q", http_server::Response::Text(200, "q"));
    const struct {
        uint32_t qos;
        int tos;
    } cases[] = {{46, 184}, {0, 0}, {63, 252}};
    for (const auto &c : cases) {
        Request r = Get("/q");
        r.qos = c.qos;
        uint64_t h = 0;
        ASSERT_EQ(http_test::Prepare(r, &h), 0u);
        ASSERT_EQ(http_test::Run(h).result, 0u);
        // The kept-alive connection of the handle is the one the transfer used.
        curl_socket_t fd = CURL_SOCKET_BAD;
        ASSERT_EQ(curl_easy_getinfo(g_pstHttpSessionCB[h].pCurl, CURLINFO_ACTIVESOCKET, &fd), CURLE_OK);
        ASSERT_NE(fd, CURL_SOCKET_BAD);
        int tos = -1;
        socklen_t len = sizeof(tos);
        ASSERT_EQ(getsockopt(fd, IPPROTO_IP, IP_TOS, &tos, &len), 0);
        EXPECT_EQ(tos, c.tos) << c.qos;
        HTTP_FreeSessionCB(h);
    }
}

TEST_F(HttpSynSend, BodyLimit)
{
    http_server::Response big;
    big.body.assign(HTTP_MAX_RSP_BODY_LEN, 'b');
    server_.Script("/limit", big);
    Response r = Send(Get("/limit"));
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.body.size(), (size_t)HTTP_MAX_RSP_BODY_LEN);
    big.body.assign(9u * 1024u * 1024u, 'b');
    server_.Script("/over", big);
    EXPECT_EQ(Send(Get("/over")).result, 123u);
}

// A transfer that runs while another thread acts on the manager.
class Background {
public:
    explicit Background(uint64_t handle)
        : thread_([this, handle] { response_ = http_test::Run(handle); })
    {
    }
    Response Join()
    {
        thread_.join();
        return response_;
    }

private:
    Response response_;
    std::thread thread_;
};

TEST_F(HttpSynSend, HandleFreedDuringTheTransfer)
{
    http_server::Response slow = http_server::Response::Text(200, "late");
    slow.delayMs = 400;
    server_.Script("/slow", slow);
    uint64_t h = 0;
    ASSERT_EQ(http_test::Prepare(Get("/slow"), &h), 0u);
    Background transfer(h);
    ASSERT_TRUE(server_.WaitForRequests(1, 3000));
    HTTP_FreeSessionCB(h);
    EXPECT_EQ(g_pstHttpSessionCB[h].enState, (uint32_t)EN_HTTP_SESSION_RELEASEREQ);
    Response r = transfer.Join();
    EXPECT_EQ(r.result, 15u);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(g_pstHttpSessionCB[h].enState, (uint32_t)EN_HTTP_SESSION_IDLE);
    EXPECT_EQ(g_pstHttpSessionCB[h].pCurl, nullptr);
    uint64_t again = 0;
    ASSERT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 5, 5, h), 0u);
    (void)again;
}

TEST_F(HttpSynSend, ManagerReleasedDuringTheTransfer)
{
    http_server::Response slow = http_server::Response::Text(200, "late");
    slow.delayMs = 400;
    server_.Script("/slow", slow);
    uint64_t h = 0;
    uint64_t idle = 0;
    ASSERT_EQ(http_test::Prepare(Get("/slow"), &h), 0u);
    ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, &idle), 0u);
    Background transfer(h);
    ASSERT_TRUE(server_.WaitForRequests(1, 3000));
    EXPECT_EQ(HTTP_ManagerUnInit(), 0u);
    EXPECT_EQ(HTTP_GetInitState(), 2u);
    ASSERT_NE(g_pstHttpSessionCB, nullptr);
    EXPECT_EQ(g_pstHttpSessionCB[idle].enState, (uint32_t)EN_HTTP_SESSION_IDLE) << "proceeding blocks are freed";
    uint64_t refused = 0;
    EXPECT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, &refused), 8u);
    Response r = transfer.Join();
    EXPECT_EQ(r.result, 15u);
    EXPECT_EQ(HTTP_GetInitState(), 0u);
    EXPECT_EQ(g_pstHttpSessionCB, nullptr);
    EXPECT_EQ(g_pstHttpMultiSessionCB, nullptr);
    EXPECT_EQ(g_max_session_cb, 16u);
}

TEST_F(HttpSynSend, ForcedReleaseWaitsForTheRunningTransfer)
{
    http_server::Response slow = http_server::Response::Text(200, "late");
    slow.delayMs = 300;
    server_.Script("/slow", slow);
    uint64_t h = 0;
    ASSERT_EQ(http_test::Prepare(Get("/slow"), &h), 0u);
    Background transfer(h);
    ASSERT_TRUE(server_.WaitForRequests(1, 3000));
    EXPECT_EQ(HTTP_ManagerForcedUnInit(), 0u);
    EXPECT_EQ(HTTP_GetInitState(), 2u);
    EXPECT_EQ(transfer.Join().result, 15u);
    EXPECT_EQ(HTTP_GetInitState(), 0u);
    EXPECT_EQ(g_pstHttpSessionCB, nullptr);
}

class HttpRawAnswers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(manager_.Result(), 0u);
        ASSERT_TRUE(raw_.Start());
    }
    ManagerScope manager_{4};
    RawResponder raw_;
};

TEST_F(HttpRawAnswers, UnparsableLinesStopTheTransfer)
{
    const struct {
        const char *bytes;
        uint32_t result;
        uint64_t status;
    } cases[] = {
        {"HTTP/1.1 600 Odd\r\nContent-Length: 0\r\n\r\n", 123, 0},
        {"HTTP/1.1 200 OK\r\n:bad\r\nContent-Length: 0\r\n\r\n", 123, 0},
        // (A line without any colon is refused by libcurl itself before the
        // header callback sees it; the parser's own answer is in the table
        // test below.)
        {"HTTP/1.1 200 OK\r\nX-Spaced  :   v  \r\nContent-Length: 2\r\n\r\nok", 0, 200},
    };
    for (const auto &c : cases) {
        raw_.SetReply({c.bytes, false});
        Request r;
        r.url = "http://127.0.0.1:" + std::to_string(raw_.Port()) + "/x";
        Response rsp = Send(r);
        EXPECT_EQ(rsp.result, c.result) << c.bytes;
        EXPECT_EQ(rsp.status, c.status) << c.bytes;
        if (c.result == 0) {
            EXPECT_EQ(rsp.Header("X-Spaced"), "v  ");
            EXPECT_EQ(rsp.body, "ok");
        }
    }
}

TEST(HttpHeaderParser, LineTable)
{
    const struct {
        std::string line;
        uint32_t result;
        uint64_t status;
        const char *name;
        const char *value;
    } cases[] = {
        {"HTTP/1.1 404 Not Found\r\n", 0, 404, nullptr, nullptr},
        {"HTTP/1.1 099 Low\r\n", 3, 0, nullptr, nullptr},
        {"HTTP/1.1 600 High\r\n", 3, 0, nullptr, nullptr},
        {"\r\n", 0, 0, nullptr, nullptr},
        {"Name  :  value\r\n", 0, 0, "Name", "value"},
        {"Empty:\r\n", 0, 0, "Empty", ""},
        {"Short:x", 0, 0, "Short", ""},
        {"no colon\r\n", 0, 0, nullptr, nullptr},
        {": leading\r\n", 3, 0, nullptr, nullptr},
        {"Url: http://a:1/b\r\n", 0, 0, "Url", "http://a:1/b"},
    };
    for (const auto &c : cases) {
        uint64_t status = 0;
        char *name = nullptr;
        char *value = nullptr;
        EXPECT_EQ(http_GetHeadTypeAndHeadValue(c.line.data(), c.line.size(), &status, &name, &value), c.result)
            << c.line;
        EXPECT_EQ(status, c.status) << c.line;
        EXPECT_STREQ(name, c.name) << c.line;
        EXPECT_STREQ(value, c.value) << c.line;
        free(name);
        free(value);
    }
}

TEST(HttpHeaderParser, AuthName)
{
    char out[8] = "keep";
    EXPECT_EQ(httpGetAuthName("Basic realm=\"r\"", out, sizeof(out)), 1u);
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(httpGetAuthName("Basic auth-name=\"open", out, sizeof(out)), 1u);
    EXPECT_EQ(httpGetAuthName("Basic auth-name=\"toolongname\"", out, sizeof(out)), 1u);
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(httpGetAuthName("Basic auth-name=\"ann\", x=1", out, sizeof(out)), 0u);
    EXPECT_STREQ(out, "ann");
    EXPECT_EQ(httpGetAuthName("Basic auth-name=\"\"", out, sizeof(out)), 0u);
    EXPECT_STREQ(out, "");
}

}  // namespace
