// The flat interface against the loopback servers: records to handles,
// responses copied out, TLS mode from the URL (schemes in any letter case,
// other schemes refused), time-out clamping, remote information from HEAD
// requests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "http/http_api.h"
#include "http/http_log.h"
#include "http/http_trans.h"
#include "http_fixture.h"
#include "http_server.h"
#include "raw_responder.h"
#include "support/kavo_mem.h"
#include "tls_fixture.h"

namespace {

// Each test gets a freshly initialised transport and its own loopback server. The server is
// stopped before the transport is released.
class HttpInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RTC_HTTPTRANS_Init(), 0u);
        ASSERT_TRUE(server_.Start());
    }
    void TearDown() override
    {
        server_.Stop();
        RTC_HTTPTRANS_Uninit();
    }
    // The response body and headers belong to the caller after a send. They are freed after failed
    // sends too, since a failure can come once the body is already set.
    static void FreeOut(RTC_HTTPTRANS_Request *r)
    {
        KAVO_FREE_SET_NULL(&r->rspBody);
        KAVO_FREE_SET_NULL(&r->rspHeaders);
    }
    http_server::HttpServer server_;
};

TEST_F(HttpInterface, SynsendCopiesTheResponseOut)
{
    http_server::Response rsp = http_server::Response::Text(200, "payload");
    rsp.headers.emplace_back("X-Answer", "42");
    server_.Script("/r", rsp);
    RTC_HTTPTRANS_Header headers[1] = {};
    strcpy(headers[0].name, "X-Req");
    strcpy(headers[0].value, "1");
    RTC_HTTPTRANS_Request r{};
    // The record holds a bare pointer into this string, so the string has to stay alive and
    // unchanged until the send returns.
    std::string url = server_.BaseUrl() + "/r";
    r.head.url = url.c_str();
    r.head.method = RTC_HTTPTRANS_METHOD_POST;
    r.head.body = "abc";
    r.head.bodyLen = 3;
    r.head.headers = headers;
    r.head.headerCount = 1;
    // The authorization text travels in a field of its own and reaches the server as a header,
    // beside those of the header array.
    r.head.authorization = "Token t";
    ASSERT_EQ(RTC_HTTPTRANS_Synsend(&r), 0u);
    EXPECT_EQ(r.status, 200u);
    EXPECT_STREQ(r.rspBody, "payload");
    bool found = false;
    // The server may add headers of its own, so the scripted one is searched for and not expected
    // at a fixed index.
    for (uint32_t i = 0; i < r.rspHeaderCount; ++i) {
        found = found || (strcmp(r.rspHeaders[i].name, "X-Answer") == 0 && strcmp(r.rspHeaders[i].value, "42") == 0);
    }
    EXPECT_TRUE(found);
    FreeOut(&r);
    // Wait until the server has recorded the request before its first entry is read.
    ASSERT_TRUE(server_.WaitForRequests(1, 2000));
    http_server::Request got = server_.Requests()[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.body, "abc");
    EXPECT_EQ(got.Header("authorization"), "Token t");
    EXPECT_EQ(RTC_HTTPTRANS_Synsend(nullptr), 1u);
}

TEST_F(HttpInterface, EmptyBodyAndBadMethod)
{
    server_.Script("/empty", http_server::Response::Text(204, ""));
    RTC_HTTPTRANS_Request r{};
    std::string url = server_.BaseUrl() + "/empty";
    r.head.url = url.c_str();
    r.head.method = RTC_HTTPTRANS_METHOD_GET;
    ASSERT_EQ(RTC_HTTPTRANS_Synsend(&r), 0u);
    // A response without content still gives an allocated empty string. Callers can read it
    // without a null check, but must free it.
    ASSERT_NE(r.rspBody, nullptr);
    EXPECT_STREQ(r.rspBody, "");
    FreeOut(&r);
    RTC_HTTPTRANS_Request bad{};
    bad.head.url = url.c_str();
    // Method 5 is refused with 3. The idle sessions below show that neither the successful send
    // nor the refused one kept a handle.
    bad.head.method = 5;
    EXPECT_EQ(RTC_HTTPTRANS_Synsend(&bad), 3u);
    EXPECT_EQ(g_pstHttpSessionCB[0].enState, (uint32_t)EN_HTTP_SESSION_IDLE);
    EXPECT_EQ(g_pstHttpSessionCB[1].enState, (uint32_t)EN_HTTP_SESSION_IDLE);
}

TEST_F(HttpInterface, RedirectUrlFitsOrFails)
{
    // 255 characters and the terminator fill 256 bytes and fit. One character more does not, and
    // the send fails instead of cutting the address short.
    for (size_t length : {255u, 256u}) {
        std::string location(length, 'l');
        // The leading slash makes the address relative. It comes back exactly as the server sent
        // it, neither resolved against the URL nor followed.
        location[0] = '/';
        http_server::Response moved = http_server::Response::Text(302, "moved");
        moved.headers.emplace_back("Location", location);
        server_.Script("/moved", moved);
        RTC_HTTPTRANS_Request r{};
        std::string url = server_.BaseUrl() + "/moved";
        r.head.url = url.c_str();
        r.head.method = RTC_HTTPTRANS_METHOD_GET;
        uint32_t ret = RTC_HTTPTRANS_Synsend(&r);
        if (length == 255) {
            EXPECT_EQ(ret, 0u);
            EXPECT_EQ(std::string(r.redirectUrl), location);
        } else {
            // The request itself was answered, and copying the address is what fails. The body has
            // been handed over by then, so FreeOut has to run on this path too.
            EXPECT_EQ(ret, 1u);
            EXPECT_NE(r.rspBody, nullptr) << "the body is set already";
        }
        FreeOut(&r);
    }
}

// Carries the outcome of an asynchronous request from the callback to the waiting test. The lock
// guards the counter, the result and the status together, and the starting result of 99 cannot be
// mistaken for success.
struct Done {
    std::mutex lock;
    std::condition_variable changed;
    int calls = 0;
    uint32_t result = 99;
    uint64_t status = 0;

    bool Wait(int count)
    {
        std::unique_lock<std::mutex> g(lock);
        // The condition is checked before sleeping, so a callback that ran before the wait is not
        // missed. After ten seconds the wait gives up and returns false, which fails the test
        // instead of hanging it.
        return changed.wait_for(g, std::chrono::seconds(10), [&] { return calls >= count; });
    }
    // Static, so that it fits a plain function pointer; the object arrives through the user
    // pointer. The response may be null, and the status is then 0.
    static int Callback(uint64_t, uint32_t result, HTTP_SynRsp *rsp, void *user)
    {
        Done *d = static_cast<Done *>(user);
        std::lock_guard<std::mutex> g(d->lock);
        d->result = result;
        d->status = rsp != nullptr ? rsp->ulStatusCode : 0;
        ++d->calls;
        // Notifying while the lock is held matters, because the object lives on the test's stack:
        // the waiter cannot return and destroy it before this call is done with the condition
        // variable.
        d->changed.notify_all();
        return 0;
    }
};

TEST_F(HttpInterface, TimeOutsAreClamped)
{
    http_server::Response slow = http_server::Response::Text(200, "slow");
    // The delay keeps the request under way for a while, so the stored time-outs are read from a
    // session still in use.
    slow.delayMs = 100;
    server_.Script("/t", slow);
    const struct {
        uint32_t connect;
        uint32_t request;
        uint32_t storedConnect;
        uint32_t storedRequest;
    } cases[] = {{0, 0, 5, 30}, {3601, 3601, 5, 30}, {3600, 3600, 3600, 3600}, {2, 9, 2, 9}};
    // A value out of range is replaced by the default, not moved to the nearest limit: 0 and 3601
    // both become 5 seconds for connecting and 30 for the request. 3600 is the largest value kept.
    for (const auto &c : cases) {
        Done done;
        RTC_HTTPTRANS_AsynRequest r{};
        std::string url = server_.BaseUrl() + "/t";
        r.head.url = url.c_str();
        r.head.method = RTC_HTTPTRANS_METHOD_GET;
        r.option.connectTimeout = c.connect;
        r.option.requestTimeout = c.request;
        r.rspCallBack = Done::Callback;
        r.userData = &done;
        uint64_t handle = 0;
        ASSERT_EQ(RTC_HTTPTRANS_Asynsend(&r, &handle), 0u);
        // The session table is shared with the sending side, so its fields are read under the
        // manager's mutex.
        HTTP_MutexLock(g_httpMutex);
        EXPECT_EQ(g_pstHttpSessionCB[handle].uiTimeOut, c.storedRequest);
        EXPECT_EQ(g_pstHttpSessionCB[handle].uiTryConnectTimeout, c.storedConnect);
        HTTP_MutexUnlock(g_httpMutex);
        // The callback must have run before this round ends, as it writes into the local object.
        ASSERT_TRUE(done.Wait(1));
        EXPECT_EQ(done.result, 0u);
        EXPECT_EQ(done.status, 200u);
        // Completion does not free an asynchronous handle. The release still succeeds after the
        // callback, and it is the caller's to make.
        EXPECT_EQ(RTC_HTTPTRANS_ReleaseHandle(handle), 0u);
    }
}

TEST_F(HttpInterface, RemoteInfo)
{
    http_server::Response file = http_server::Response::Text(200, std::string(1234, 'f'));
    file.headers.emplace_back("Last-Modified", "Mon, 14 Dec 2026 07:00:00 GMT");
    file.ranges = true;
    server_.Script("/file", file);
    server_.Script("/multi", http_server::Response::Text(207, ""));
    RTC_HTTPTRANS_RemoteInfoParam p{};
    std::string url = server_.BaseUrl() + "/file";
    p.url = url.c_str();
    uint32_t length = 0;
    char modified[64] = {0};
    // Size and date come from the response headers, so a file of 1234 bytes gives 1234 without its
    // body being asked for.
    ASSERT_EQ(RTC_HTTPTRANS_GetRemoteInfo(&p, &length, modified, sizeof(modified)), 0u);
    EXPECT_EQ(length, 1234u);
    EXPECT_STREQ(modified, "Mon, 14 Dec 2026 07:00:00 GMT");
    std::string multi = server_.BaseUrl() + "/multi";
    p.url = multi.c_str();
    // Not every success status is accepted: 207 is refused with 122, while the 206 further down is
    // taken.
    EXPECT_EQ(RTC_HTTPTRANS_GetRemoteInfo(&p, &length, modified, sizeof(modified)), 122u);
    std::string missing = server_.BaseUrl() + "/missing";
    p.url = missing.c_str();
    EXPECT_EQ(RTC_HTTPTRANS_GetRemoteInfo(&p, &length, modified, sizeof(modified)), 178u);

    http_server::RawResponder raw;
    ASSERT_TRUE(raw.Start());
    // The raw responder sends these bytes as written, which allows a header name in lower case.
    raw.SetReply({"HTTP/1.1 206 Partial Content\r\ncontent-length: 99\r\n\r\n", false});
    std::string lower = "http://127.0.0.1:" + std::to_string(raw.Port()) + "/x";
    p.url = lower.c_str();
    // The starting value of 7 makes an untouched output visible. The call returns 0 without
    // writing the length, so callers must initialise it themselves.
    length = 7;
    EXPECT_EQ(RTC_HTTPTRANS_GetRemoteInfo(&p, &length, modified, sizeof(modified)), 0u);
    EXPECT_EQ(length, 7u) << "a lower-case name is not read";
}

TEST(HttpInterfaceTls, HttpsVerifiesWithoutARecord)
{
    http_test::TestCerts certs;
    ASSERT_TRUE(certs.Make());
    // The test's own CA becomes the default trust, so a request without a TLS record can verify
    // the server against it.
    ASSERT_EQ(HTTP_SetDefaultTrust(certs.caFile.c_str(), nullptr), 0u);
    ASSERT_EQ(RTC_HTTPTRANS_Init(), 0u);
    // A certificate of a trusted issuer for the right name passes. An untrusted issuer and a wrong
    // host name must each fail, and both are tried with and without a TLS record.
    const struct {
        const test_pki::Identity *id;
        bool ok;
    } cases[] = {{&certs.trusted, true}, {&certs.untrusted, false}, {&certs.wrongName, false}};
    for (const auto &c : cases) {
        auto server = certs.Serve(*c.id, false);
        ASSERT_NE(server, nullptr);
        RTC_HTTPTRANS_Request r{};
        std::string url = server->BaseUrl() + "/tls";
        r.head.url = url.c_str();
        r.head.method = RTC_HTTPTRANS_METHOD_GET;
        uint32_t ret = RTC_HTTPTRANS_Synsend(&r);
        // Success has to match the expectation in both directions, so a certificate wrongly
        // accepted fails the test just like one wrongly refused.
        EXPECT_EQ(ret == 0 && r.status == 200, c.ok) << ret;
        KAVO_FREE_SET_NULL(&r.rspBody);
        KAVO_FREE_SET_NULL(&r.rspHeaders);
        // With a record asking for the CA file the host name is checked too.
        RTC_HTTPTRANS_TlsInfo tls{};
        strcpy(tls.caCert, certs.caFile.c_str());
        tls.verifyMode = 1;
        RTC_HTTPTRANS_Request withCa{};
        withCa.head.url = url.c_str();
        withCa.head.method = RTC_HTTPTRANS_METHOD_GET;
        withCa.option.tls = &tls;
        ret = RTC_HTTPTRANS_Synsend(&withCa);
        EXPECT_EQ(ret == 0 && withCa.status == 200, c.ok) << ret;
        KAVO_FREE_SET_NULL(&withCa.rspBody);
        KAVO_FREE_SET_NULL(&withCa.rspHeaders);
    }
    // A plain http URL stays plain whatever the TLS record says.
    http_server::HttpServer plain;
    ASSERT_TRUE(plain.Start());
    plain.Script("/p", http_server::Response::Text(200, "plain"));
    RTC_HTTPTRANS_TlsInfo tls{};
    // Verification is asked for without any CA file, yet the request succeeds, because the scheme
    // of the URL decides and not the record.
    tls.verifyMode = 3;
    RTC_HTTPTRANS_Request r{};
    std::string url = plain.BaseUrl() + "/p";
    r.head.url = url.c_str();
    r.head.method = RTC_HTTPTRANS_METHOD_GET;
    r.option.tls = &tls;
    EXPECT_EQ(RTC_HTTPTRANS_Synsend(&r), 0u);
    EXPECT_STREQ(r.rspBody, "plain");
    KAVO_FREE_SET_NULL(&r.rspBody);
    KAVO_FREE_SET_NULL(&r.rspHeaders);
    RTC_HTTPTRANS_Uninit();
    // The default trust outlives the transport's release, so it is cleared here to keep this CA
    // out of later tests.
    HTTP_SetDefaultTrust(nullptr, nullptr);
}

TEST(HttpInterfaceTls, SchemesInAnyCaseAndOtherSchemesRefused)
{
    http_test::TestCerts certs;
    ASSERT_TRUE(certs.Make());
    ASSERT_EQ(HTTP_SetDefaultTrust(certs.caFile.c_str(), nullptr), 0u);
    ASSERT_EQ(RTC_HTTPTRANS_Init(), 0u);
    auto tlsServer = certs.Serve(certs.trusted, false);
    ASSERT_NE(tlsServer, nullptr);
    tlsServer->Script("/s", http_server::Response::Text(200, "sealed"));
    http_server::HttpServer plain;
    ASSERT_TRUE(plain.Start());
    plain.Script("/s", http_server::Response::Text(200, "plain"));
    const std::string tlsPort = std::to_string(tlsServer->Port());
    const std::string plainPort = std::to_string(plain.Port());
    // Both servers answer the same path with different bodies, so the body tells which of them was
    // reached. The last case has an empty scheme, which is refused like an unknown one and not
    // treated as a URL without a scheme.
    const struct {
        std::string url;
        bool sent;
        const char *body;
    } cases[] = {
        // An https URL in any case goes over TLS (the TLS server speaks
        // nothing else).
        {"HTTPS://127.0.0.1:" + tlsPort + "/s", true, "sealed"},
        {"Https://127.0.0.1:" + tlsPort + "/s", true, "sealed"},
        {"HTTP://127.0.0.1:" + plainPort + "/s", true, "plain"},
        // Other schemes are refused, not sent as plain http.
        {"ftp://127.0.0.1:" + plainPort + "/s", false, nullptr},
        {"htps://127.0.0.1:" + plainPort + "/s", false, nullptr},
        {"ws://127.0.0.1:" + plainPort + "/s", false, nullptr},
        {"://127.0.0.1:" + plainPort + "/s", false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        RTC_HTTPTRANS_Request r{};
        r.head.url = c.url.c_str();
        r.head.method = RTC_HTTPTRANS_METHOD_GET;
        const uint32_t ret = RTC_HTTPTRANS_Synsend(&r);
        if (c.sent) {
            EXPECT_EQ(ret, 0u);
            EXPECT_EQ(r.status, 200u);
            EXPECT_STREQ(r.rspBody, c.body);
        } else {
            // The refusal comes before any response exists, so the body stays null, unlike the
            // empty string of an answered request.
            EXPECT_EQ(ret, (uint32_t)HTTP_ERR_PARAM);
            EXPECT_EQ(r.rspBody, nullptr);
        }
        KAVO_FREE_SET_NULL(&r.rspBody);
        KAVO_FREE_SET_NULL(&r.rspHeaders);
    }
    // Only the plain http case reached the plain server.
    EXPECT_EQ(plain.Requests().size(), 1u);
    RTC_HTTPTRANS_Uninit();
    HTTP_SetDefaultTrust(nullptr, nullptr);
}

}  // namespace

namespace {

TEST(HttpInterfaceLife, CountedInitialisationAndLog)
{
    dodada_test::TempDir dir("http_iface_log");
    // Open the log before the first initialisation, or the line about it would not be in the file.
    ASSERT_EQ(RTC_HTTPTRANS_SetLog(4, 1024, (dir.Path() + "/").c_str()), 0u);
    ASSERT_EQ(RTC_HTTPTRANS_Init(), 0u);
    EXPECT_EQ(g_max_session_cb, (uint32_t)RTC_HTTPTRANS_HANDLES);
    ASSERT_EQ(RTC_HTTPTRANS_Init(), 0u) << "a second reference";
    // This release drops the count from 2 to 1 and must leave the manager running. The second one
    // below shuts it down.
    EXPECT_EQ(RTC_HTTPTRANS_Uninit(), 0u);
    EXPECT_EQ(HTTP_GetInitState(), 1u) << "still held by the first reference";
    uint32_t type = 1;
    RTC_HTTPTRANS_SetGlobalProxyInfo(&type);
    // A null type must be tolerated here; the call gives no result to check.
    RTC_HTTPTRANS_SetGlobalProxyInfo(nullptr);
    EXPECT_EQ(RTC_HTTPTRANS_Uninit(), 0u);
    EXPECT_EQ(HTTP_GetInitState(), 0u);
    // Level 0 with no folder closes the log. This has to come before the file is read, since the
    // closing line is one of those looked for.
    EXPECT_EQ(RTC_HTTPTRANS_SetLog(0, 0, nullptr), 0u);
    std::string log = dodada_test::ReadFileText(dir.Join("rtc_http.log"));
    EXPECT_NE(log.find("httptrans init"), std::string::npos);
    EXPECT_NE(log.find("g_uiHttpInitCount:2"), std::string::npos);
    EXPECT_NE(log.find("http log uninit"), std::string::npos);
}

}  // namespace
