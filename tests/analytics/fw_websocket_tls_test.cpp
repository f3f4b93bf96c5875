// The framework's WebSocket client over TLS against the loopback wss
// server: a certificate from the configured CA connects, one from another
// CA fails.
//
// libwebsockets 4.1 never frees the OpenSSL contexts of its vhosts when two
// TLS library contexts (here the client's and the test server's) live in
// one process; its leak report (OpenSSL allocations) is suppressed for this
// program only. The other WebSocket tests run with the client's context
// alone and keep full leak checking.
#include <gtest/gtest.h>

#include <string>

#include "fw_ws_fixture.h"
#include "ws_server.h"

extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    // OpenSSL's allocations are reached through the library without frame
    // pointers, so the reports end in OpenSSL itself.
    return "leak:lws_create_vhost\nleak:libcrypto.so\nleak:libssl.so\n";
}

namespace {

using namespace fw_ws_test;

TEST_F(FwWebSocket, WssVerifiesTheServerCertificate)
{
    const struct {
        const char *what;
        const test_pki::Identity *id;
        const char *expect;
    } kCases[] = {
        {"trusted", &pki_->trusted, "connected"},
        {"other CA", &pki_->untrusted, "fail:"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        http_server::WsServerOptions options;
        options.tls = true;
        options.certPem = c.id->certPem;
        options.keyPem = c.id->keyPem;
        http_server::WsServer server(options);  // one TLS server at a time
        ASSERT_TRUE(server.Start());
        Events events;
        auto link = NewLink(server.BaseUrl() + "/secure", &events);
        (void)Connect(link);
        ASSERT_TRUE(events.WaitFor(c.expect)) << ::testing::PrintToString(events.All());
        if (std::string(c.expect) == "connected") {
            EngineSDK::GetInstance().SynExecEx([&] { link->SendMsg("over tls"); });
            EXPECT_TRUE(server.WaitForMessage("over tls", 1, 5000));
        } else {
            EXPECT_EQ(events.Count("connected"), 0U);
        }
        Release(link);
    }
}

}  // namespace
