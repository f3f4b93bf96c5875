// The framework's HTTP client against the loopback servers: link ids,
// methods, request headers and bodies, response header reading, transfer
// errors, answers past the answer bound, TLS verification against a test
// CA, one request at a time per link, links closed or destroyed with a
// request in flight, and a stopped manager holding no socket. Every
// request is sent and answered on the engine thread, as the SDK does.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/process_threads.h"
#include "analytics/framework/engine_mgr.h"
#include "analytics/framework/engine_sdk.h"
#include "analytics/framework/http.h"
#include "analytics/framework/http_header_line.h"
#include "analytics/framework/http_mgr.h"
#include "analytics_test_util.h"
#include "common/temp_dir.h"
#include "http_server.h"
#include "raw_responder.h"
#include "support/rtc_http_cap.h"
#include "test_pki.h"

namespace {

using framework::EngineSDK;
using framework::HttpHeadData;
using framework::HttpHeadList;
using framework::IHttp;

struct Outcome {
    int linkId = 0;
    int code = 0;
    std::string msg;
    HttpHeadList heads;
    std::string body;
    bool onEngine = false;
};

// Collects the outcomes of the requests it gave its callback to.
class Collector {
public:
    framework::HttpRspCallback Callback()
    {
        return [this](int linkId, int code, const std::string &msg, const HttpHeadList &heads,
                      const std::string &body) {
            std::lock_guard<std::mutex> g(lock_);
            outcomes_.push_back({linkId, code, msg, heads, body, EngineSDK::GetInstance().OnEngineThread()});
            cond_.notify_all();
        };
    }
    bool Wait(size_t count, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> g(lock_);
        return cond_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return outcomes_.size() >= count; });
    }
    std::vector<Outcome> Outcomes()
    {
        std::lock_guard<std::mutex> g(lock_);
        return outcomes_;
    }
    Outcome First()
    {
        std::lock_guard<std::mutex> g(lock_);
        return outcomes_.empty() ? Outcome{} : outcomes_.front();
    }

private:
    std::mutex lock_;
    std::condition_variable cond_;
    std::vector<Outcome> outcomes_;
};

class FwHttpClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EngineSDK::GetInstance().Start(); }

    // A link made on the engine thread.
    static std::shared_ptr<IHttp> NewLink()
    {
        std::shared_ptr<IHttp> link;
        EngineSDK::GetInstance().SynExecEx([&] { link = EngineSDK::GetInstance().NewHttp(); });
        return link;
    }

    // Sends on the engine thread; returns what SendMsg returned.
    static int Send(const std::shared_ptr<IHttp> &link, int method, const std::string &url, const HttpHeadList &heads,
                    const std::string &body, Collector &collector, framework::HttpProxyInfo *proxy = nullptr)
    {
        return EngineSDK::GetInstance().SynExec(
            [&] { return link->SendMsg(method, url, heads, body, collector.Callback(), proxy); });
    }

    static void Release(std::shared_ptr<IHttp> &link)
    {
        EngineSDK::GetInstance().SynExecEx([&] { link.reset(); });
    }
};

// A port on 127.0.0.1 on which nothing listens.
int ClosedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        return 1;
    }
    const int port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

// Runs first in this program: the first links of the process.
TEST_F(FwHttpClient, LinkIdsStartAt3000AndMethodsMapToNames)
{
    http_server::HttpServer server;
    ASSERT_TRUE(server.Start());
    server.Script("/m", http_server::Response::Text(200, "m"));
    const struct {
        int method;
        const char *name;
        const char *body;
    } kCases[] = {{0, "POST", "b"}, {3, "GET", ""}, {7, "GET", ""},  {-1, "GET", ""},
                  {1, "DELETE", ""}, {2, "PUT", "b"}, {4, "HEAD", ""}};
    int expectedId = 3000;
    size_t n = 0;
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.method);
        auto link = NewLink();
        EXPECT_EQ(link->GetLinkId(), expectedId++);
        Collector collector;
        ASSERT_EQ(Send(link, c.method, server.BaseUrl() + "/m", {}, c.body, collector), 0);
        ASSERT_TRUE(collector.Wait(1));
        ++n;
        ASSERT_TRUE(server.WaitForRequests(n, 5000));
        EXPECT_EQ(server.Requests().back().method, c.name);
        EXPECT_EQ(server.Requests().back().body, c.body);
        const Outcome out = collector.First();
        EXPECT_EQ(out.linkId, link->GetLinkId());
        EXPECT_EQ(out.code, 200);
        EXPECT_EQ(out.msg, "");
        EXPECT_EQ(out.body, c.method == 4 ? "" : "m");
        EXPECT_TRUE(out.onEngine);
        Release(link);
    }
}

TEST_F(FwHttpClient, RequestHeadersAndBody)
{
    http_server::RawResponder raw;
    ASSERT_TRUE(raw.Start());
    raw.SetReply({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false});
    const std::string url = "http://127.0.0.1:" + std::to_string(raw.Port()) + "/h";
    auto link = NewLink();
    analytics_test::LogTap tap;
    Collector withHeads;
    const HttpHeadList heads = {{"", "ghost"}, {"X-One", "1"}, {"X-Empty", ""}, {"App-Id", "a b"}};
    ASSERT_EQ(Send(link, 3, url, heads, "", withHeads), 0);
    ASSERT_TRUE(withHeads.Wait(1));
    ASSERT_TRUE(raw.WaitForRequests(1, 5000));
    std::string req = raw.Requests()[0];
    EXPECT_EQ(req.rfind("GET /h HTTP/1.1\r\n", 0), 0U) << req;
    EXPECT_NE(req.find("\r\nX-One: 1\r\n"), std::string::npos) << req;
    EXPECT_NE(req.find("\r\nApp-Id: a b\r\n"), std::string::npos) << req;
    EXPECT_EQ(req.find("ghost"), std::string::npos) << req;
    EXPECT_EQ(req.find("Content-Length"), std::string::npos) << req;
    EXPECT_FALSE(tap.Contains("body len:"));
    EXPECT_TRUE(tap.Contains("key:X-One"));

    // A body: sent as given, with its length; the earlier headers are gone.
    Collector withBody;
    ASSERT_EQ(Send(link, 0, url, {}, "{\"a\":1}", withBody), 0);
    ASSERT_TRUE(withBody.Wait(1));
    ASSERT_TRUE(raw.WaitForRequests(2, 5000));
    req = raw.Requests()[1];
    EXPECT_EQ(req.rfind("POST /h HTTP/1.1\r\n", 0), 0U) << req;
    EXPECT_EQ(http_server::RawHeader(req, "Content-Length"), "7");
    EXPECT_EQ(req.substr(req.size() - 7), "{\"a\":1}");
    EXPECT_EQ(req.find("X-One"), std::string::npos) << req;
    EXPECT_TRUE(tap.Contains("body len:7"));
    Release(link);
}

TEST_F(FwHttpClient, ResponseHeaderLinesAsATable)
{
    const struct {
        const char *line;
        int status;       // expected status after the line (starting from 0)
        const char *key;  // nullptr: nothing recorded
        const char *value;
    } kCases[] = {
        {"HTTP/1.1 200 OK\r\n", 200, nullptr, nullptr},
        {"HTTP/1.1 100 Continue\r\n", 100, nullptr, nullptr},
        {"HTTP/2 204\r\n", 204, nullptr, nullptr},
        {"HTTP/1.1\r\n", 0, nullptr, nullptr},            // too short for a status line, no colon
        {"HTTP/1.1 99999999999999\r\n", 999999999, nullptr, nullptr},  // at most 9 digits read
        {"X-Two:  two\r\n", 0, "X-Two", " two"},           // one blank removed
        {"X-Colon: a:b\r\n", 0, "X-Colon", "a:b"},         // first colon splits
        {"X-Bare:v\r\n", 0, "X-Bare", "v"},
        {"X-Lf: v\n", 0, "X-Lf", "v\n"},                   // only CR LF is removed
        {"NoColonHere\r\n", 0, nullptr, nullptr},
        {"\r\n", 0, nullptr, nullptr},
        {":\r\n", 0, "", ""},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.line);
        int status = 0;
        HttpHeadList heads;
        framework::HttpReadHeaderLine(c.line, std::strlen(c.line), &status, &heads);
        EXPECT_EQ(status, c.status);
        if (c.key == nullptr) {
            EXPECT_TRUE(heads.empty());
        } else {
            ASSERT_EQ(heads.size(), 1U);
            EXPECT_EQ(heads.front().key, c.key);
            EXPECT_EQ(heads.front().value, c.value);
        }
    }

    // On the wire: an interim 100, then the final answer's headers.
    http_server::RawResponder raw;
    ASSERT_TRUE(raw.Start());
    raw.SetReply({"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nX-Two:  two\r\nX-Colon: a:b\r\n"
                  "Content-Length: 2\r\n\r\nok",
                  false});
    auto link = NewLink();
    Collector collector;
    ASSERT_EQ(Send(link, 0, "http://127.0.0.1:" + std::to_string(raw.Port()) + "/r", {}, "x", collector), 0);
    ASSERT_TRUE(collector.Wait(1));
    const Outcome out = collector.First();
    EXPECT_EQ(out.code, 201);
    EXPECT_EQ(out.body, "ok");
    std::vector<std::pair<std::string, std::string>> got;
    for (const HttpHeadData &h : out.heads) {
        got.emplace_back(h.key, h.value);
    }
    const std::vector<std::pair<std::string, std::string>> want = {
        {"X-Two", " two"}, {"X-Colon", "a:b"}, {"Content-Length", "2"}};
    EXPECT_EQ(got, want);
    Release(link);
}

TEST_F(FwHttpClient, TransferFailuresCarryCurlNames)
{
    EXPECT_EQ(framework::HttpCurlCodeName(0), "CURLE_OK");
    EXPECT_EQ(framework::HttpCurlCodeName(7), "CURLE_COULDNT_CONNECT");
    EXPECT_EQ(framework::HttpCurlCodeName(20), "CURLE_OBSOLETE20");
    EXPECT_EQ(framework::HttpCurlCodeName(28), "CURLE_OPERATION_TIMEDOUT");
    EXPECT_EQ(framework::HttpCurlCodeName(62), "CURLE_OBSOLETE62");
    EXPECT_EQ(framework::HttpCurlCodeName(97), "CURLE_PROXY");
    EXPECT_EQ(framework::HttpCurlCodeName(98), "unknow");
    EXPECT_EQ(framework::HttpCurlCodeName(99), "unknow");
    EXPECT_EQ(framework::HttpCurlCodeName(-1), "unknow");

    analytics_test::LogTap tap;
    auto refused = NewLink();
    Collector collector;
    ASSERT_EQ(Send(refused, 0, "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", {}, "b", collector), 0);
    ASSERT_TRUE(collector.Wait(1));
    Outcome out = collector.First();
    EXPECT_EQ(out.linkId, refused->GetLinkId());
    EXPECT_EQ(out.code, 12);
    EXPECT_EQ(out.msg, "CURLE_COULDNT_CONNECT");
    EXPECT_TRUE(out.heads.empty());
    EXPECT_TRUE(out.body.empty());
    // The HTTP thread logs right after it handed the result over.
    const auto logEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!tap.Contains("ret:7 desc:CURLE_COULDNT_CONNECT") && std::chrono::steady_clock::now() < logEnd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(tap.Contains("ret:7 desc:CURLE_COULDNT_CONNECT"));
    Release(refused);

    // A shortened transfer limit against an answer that comes too late.
    http_server::HttpServer server;
    ASSERT_TRUE(server.Start());
    http_server::Response late = http_server::Response::Text(200, "late");
    late.delayMs = 3000;
    server.Script("/slow", late);
    framework::EngineMgr::GetInstance().GetHttpMgr().SetTransferTimeoutMs(300);
    auto slow = NewLink();
    Collector timed;
    ASSERT_EQ(Send(slow, 3, server.BaseUrl() + "/slow", {}, "", timed), 0);
    framework::EngineMgr::GetInstance().GetHttpMgr().SetTransferTimeoutMs(30000);
    ASSERT_TRUE(timed.Wait(1));
    out = timed.First();
    EXPECT_EQ(out.code, 12);
    EXPECT_EQ(out.msg, "CURLE_OPERATION_TIMEDOUT");
    Release(slow);
}

TEST_F(FwHttpClient, AnswersPastTheBoundFailTheTransfer)
{
    http_server::HttpServer server;
    ASSERT_TRUE(server.Start());
    http_server::Response endless = http_server::Response::Text(200, "");
    endless.repeat = std::string(4096, 'x');
    server.Script("/endless", endless);
    server.Script("/over", http_server::Response::Text(200, std::string(RTC_HTTP_MAX_BODY_LEN + 1, 'o')));
    server.Script("/full", http_server::Response::Text(200, std::string(RTC_HTTP_MAX_BODY_LEN, 'f')));
    const struct {
        const char *path;
        int code;
        const char *msg;
    } kCases[] = {
        {"/endless", 12, "CURLE_WRITE_ERROR"},
        {"/over", 12, "CURLE_FILESIZE_EXCEEDED"},
        {"/full", 200, ""},
    };
    // A bound on the test, not on the answers: a body without end would
    // otherwise gather for 30 s.
    framework::EngineMgr::GetInstance().GetHttpMgr().SetTransferTimeoutMs(5000);
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.path);
        auto link = NewLink();
        Collector collector;
        ASSERT_EQ(Send(link, 3, server.BaseUrl() + c.path, {}, "", collector), 0);
        ASSERT_TRUE(collector.Wait(1, 20000));
        const Outcome out = collector.First();
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.msg, c.msg);
        EXPECT_EQ(out.body.size(), c.code == 200 ? RTC_HTTP_MAX_BODY_LEN : 0U);
        Release(link);
    }
    framework::EngineMgr::GetInstance().GetHttpMgr().SetTransferTimeoutMs(30000);
}

TEST_F(FwHttpClient, HttpsVerifiesTheServerAgainstTheGivenCa)
{
    test_pki::CertAuthority ca;
    test_pki::CertAuthority other;
    test_pki::Identity trusted;
    test_pki::Identity untrusted;
    ASSERT_TRUE(ca.Make(test_pki::KeyType::kEc, "Analytics Test CA"));
    ASSERT_TRUE(other.Make(test_pki::KeyType::kEc, "Other CA"));
    ASSERT_TRUE(ca.IssueServer(&trusted, "IP:127.0.0.1,DNS:localhost"));
    ASSERT_TRUE(other.IssueServer(&untrusted, "IP:127.0.0.1,DNS:localhost"));
    dodada_test::TempDir dir("fw_http_tls");
    const std::string caFile = dir.Join("cacert.pem");
    ASSERT_TRUE(dodada_test::WriteFileText(caFile, ca.CertPem()));

    const struct {
        const char *what;
        const test_pki::Identity *id;
        bool giveCa;
        int code;
        const char *msg;
    } kCases[] = {
        {"trusted", &trusted, true, 200, ""},
        {"other CA", &untrusted, true, 12, "CURLE_PEER_FAILED_VERIFICATION"},
        {"no CA file: system store", &trusted, false, 12, "CURLE_PEER_FAILED_VERIFICATION"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        http_server::ServerOptions options;
        options.tls = true;
        options.certPem = c.id->certPem;
        options.keyPem = c.id->keyPem;
        http_server::HttpServer server(options);  // one TLS server at a time
        ASSERT_TRUE(server.Start());
        server.Script("/report", http_server::Response::Text(200, "sealed"));
        auto link = NewLink();
        if (c.giveCa) {
            link->SetCaFile(caFile);
        }
        Collector collector;
        ASSERT_EQ(Send(link, 0, server.BaseUrl() + "/report", {{"Request-Id", "r1"}}, "payload", collector), 0);
        ASSERT_TRUE(collector.Wait(1));
        const Outcome out = collector.First();
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.msg, c.msg);
        EXPECT_TRUE(out.onEngine);
        if (c.code == 200) {
            EXPECT_EQ(out.body, "sealed");
            ASSERT_TRUE(server.WaitForRequests(1, 5000));
            EXPECT_EQ(server.Requests()[0].body, "payload");
        } else {
            EXPECT_TRUE(server.Requests().empty());
        }
        Release(link);
    }
}

TEST_F(FwHttpClient, OneRequestAtATimeAndItsResultGoesToItsCaller)
{
    http_server::HttpServer server;
    ASSERT_TRUE(server.Start());
    http_server::Response slow = http_server::Response::Text(200, "first");
    slow.delayMs = 300;
    server.Script("/one", std::vector<http_server::Response>{slow, http_server::Response::Text(200, "second")});
    auto link = NewLink();
    Collector first;
    Collector second;
    ASSERT_EQ(Send(link, 3, server.BaseUrl() + "/one", {}, "", first), 0);
    EXPECT_EQ(Send(link, 3, server.BaseUrl() + "/one", {}, "", second), -1);
    ASSERT_TRUE(first.Wait(1));
    EXPECT_EQ(first.First().body, "first");
    EXPECT_FALSE(second.Wait(1, 200));

    // Idle again: the link sends; after Close it sends on a fresh handle.
    ASSERT_EQ(Send(link, 3, server.BaseUrl() + "/one", {}, "", second), 0);
    ASSERT_TRUE(second.Wait(1));
    EXPECT_EQ(second.First().body, "second");
    EXPECT_EQ(EngineSDK::GetInstance().SynExec([&] { return link->Close(); }), 1);
    EXPECT_EQ(EngineSDK::GetInstance().SynExec([&] { return link->Close(); }), 0);
    Collector third;
    ASSERT_EQ(Send(link, 3, server.BaseUrl() + "/one", {}, "", third), 0);
    ASSERT_TRUE(third.Wait(1));
    EXPECT_EQ(third.First().code, 200);
    EXPECT_EQ(first.Outcomes().size(), 1U);
    Release(link);
}

TEST_F(FwHttpClient, ClosedOrDestroyedLinkInFlightCallsNothing)
{
    http_server::HttpServer server;
    ASSERT_TRUE(server.Start());
    // The answer comes long after the thread is stopped, however busy the
    // machine: with 300 ms a loaded two-core run saw it arrive before the
    // stop.
    http_server::Response slow = http_server::Response::Text(200, "late");
    slow.delayMs = 5000;
    server.Script("/late", slow);
    auto &mgr = framework::EngineMgr::GetInstance().GetHttpMgr();

    auto destroyed = NewLink();
    const int destroyedId = destroyed->GetLinkId();
    Collector gone;
    ASSERT_EQ(Send(destroyed, 3, server.BaseUrl() + "/late", {}, "", gone), 0);
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    Release(destroyed);

    auto closed = NewLink();
    Collector cancelled;
    ASSERT_EQ(Send(closed, 3, server.BaseUrl() + "/late", {}, "", cancelled), 0);
    ASSERT_TRUE(server.WaitForRequests(2, 5000));
    EXPECT_EQ(EngineSDK::GetInstance().SynExec([&] { return closed->Close(); }), 1);

    EXPECT_FALSE(gone.Wait(1, 700));
    EXPECT_FALSE(cancelled.Wait(1, 10));
    // The destroyed link's record leaves at the HTTP thread's next pass.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mgr.HasLink(destroyedId) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(mgr.HasLink(destroyedId));
    EXPECT_TRUE(mgr.HasLink(closed->GetLinkId()));
    Release(closed);
}

// The shutdown's stop: the HTTP thread ends (joined), a transfer in flight
// pauses without a callback, a link released meanwhile goes at once, and
// the next link starts the thread again.
TEST_F(FwHttpClient, StoppedThreadEndsAndTheNextLinkStartsItAgain)
{
    http_server::HttpServer server;
    ASSERT_TRUE(server.Start());
    // The answer comes long after the thread is stopped, however busy the
    // machine: with 300 ms a loaded two-core run saw it arrive before the
    // stop.
    http_server::Response slow = http_server::Response::Text(200, "late");
    slow.delayMs = 5000;
    server.Script("/late", slow);
    server.Script("/now", http_server::Response::Text(200, "now"));
    auto &mgr = framework::EngineMgr::GetInstance().GetHttpMgr();

    auto paused = NewLink();
    const int pausedId = paused->GetLinkId();
    Collector none;
    ASSERT_EQ(Send(paused, 3, server.BaseUrl() + "/late", {}, "", none), 0);
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    ASSERT_TRUE(mgr.ThreadRunning());
    EXPECT_EQ(dodada_test::ThreadsNamed("FW-Http"), 1);
    mgr.StopThread();
    EXPECT_FALSE(mgr.ThreadRunning());
    EXPECT_EQ(dodada_test::ThreadsNamed("FW-Http"), 0);
    mgr.StopThread();  // stopped already: nothing
    EXPECT_FALSE(none.Wait(1, 700));
    EXPECT_TRUE(mgr.HasLink(pausedId));
    Release(paused);
    EXPECT_FALSE(mgr.HasLink(pausedId));

    auto next = NewLink();
    EXPECT_TRUE(mgr.ThreadRunning());
    Collector answered;
    ASSERT_EQ(Send(next, 3, server.BaseUrl() + "/now", {}, "", answered), 0);
    ASSERT_TRUE(answered.Wait(1));
    EXPECT_EQ(answered.First().code, 200);
    EXPECT_EQ(answered.First().body, "now");
    EXPECT_EQ(dodada_test::ThreadsNamed("FW-Http"), 1);
    EXPECT_FALSE(none.Wait(1, 10));
    Release(next);
}

// Descriptors of this process that are sockets.
size_t SocketCount()
{
    size_t count = 0;
    for (const std::string &target : analytics_test::OpenDescriptorTargets()) {
        count += target.rfind("socket:", 0) == 0 ? 1 : 0;
    }
    return count;
}

// Stopped (the analytics shutdown) with every link released, the manager
// keeps no connection and no wake-up socket of libcurl: the process has the
// sockets it had before the first link (the server's side closes once the
// client's connection goes), and a new link works again.
TEST_F(FwHttpClient, StoppedWithNoLinkLeftTheManagerHoldsNoSocket)
{
    auto &mgr = framework::EngineMgr::GetInstance().GetHttpMgr();
    mgr.StopThread();
    http_server::HttpServer server;
    ASSERT_TRUE(server.Start());
    server.Script("/now", http_server::Response::Text(200, "now"));
    const size_t before = SocketCount();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto link = NewLink();
        Collector answered;
        ASSERT_EQ(Send(link, 3, server.BaseUrl() + "/now", {}, "", answered), 0);
        ASSERT_TRUE(answered.Wait(1));
        EXPECT_EQ(answered.First().code, 200);
        EXPECT_GT(SocketCount(), before) << "the kept connection, both ends";
        Release(link);
        mgr.StopThread();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (SocketCount() != before && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(SocketCount(), before);
    }
}

TEST_F(FwHttpClient, ProxySettingsAreAppliedAndThePasswordBufferEmptied)
{
    http_server::RawResponder proxy;
    ASSERT_TRUE(proxy.Start());
    proxy.SetReply({"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"t\"\r\n"
                    "Content-Length: 0\r\n\r\n",
                    false});
    analytics_test::LogTap tap;
    framework::HttpProxyInfo info;
    info.addr = "127.0.0.1:" + std::to_string(proxy.Port());
    info.user = "user";
    std::strcpy(info.password, "secret");
    auto link = NewLink();
    Collector collector;
    ASSERT_EQ(Send(link, 3, "http://127.0.0.1:9/target", {}, "", collector, &info), 0);
    for (char c : info.password) {
        ASSERT_EQ(c, '\0');
    }
    ASSERT_TRUE(collector.Wait(1));
    EXPECT_EQ(collector.First().code, 12);
    ASSERT_TRUE(proxy.WaitForRequests(1, 5000));
    const std::vector<std::string> requests = proxy.Requests();
    EXPECT_EQ(requests[0].rfind("CONNECT 127.0.0.1:9 HTTP/1.1\r\n", 0), 0U) << requests[0];
    EXPECT_TRUE(tap.Contains("proxy addr: " + info.addr));
    EXPECT_FALSE(tap.Contains("secret"));
    Release(link);

    // Neither user nor password: the proxy without credentials, and the
    // level-0 line about them.
    framework::HttpProxyInfo bare;
    bare.addr = info.addr;
    auto plain = NewLink();
    Collector second;
    ASSERT_EQ(Send(plain, 3, "http://127.0.0.1:9/target", {}, "", second, &bare), 0);
    ASSERT_TRUE(second.Wait(1));
    EXPECT_TRUE(tap.Contains("proxy addr error\xA3\xACuser or pwd is null"));
    Release(plain);
}

}  // namespace
