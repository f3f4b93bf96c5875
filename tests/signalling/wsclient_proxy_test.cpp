// Links through an HTTP proxy, tinyproxy on 127.0.0.1 (Basic authorisation,
// CONNECT to the signalling server's port only, its outgoing connections
// made from 127.0.0.2): ws and wss links reach the server through one
// CONNECT tunnel each and the server sees them come from the proxy; the
// server certificate is still checked against the server's name inside the
// tunnel. A wrong password, a proxy that is down, a proxy that dies under an
// established link, settings the WebSocket library refuses and a proxy
// switched on without an address each fail the link once, without a direct
// connection; a proxy switched off is no longer used; the password never
// reaches the log; the library objects of released links do not pile up.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/temp_dir.h"
#include "common/tinyproxy_peer.h"
#include "signalling/wsclient_internal.h"
#include "test_pki.h"
#include "trans_fixture.h"

using dodada_test::TinyproxyOptions;
using dodada_test::TinyproxyPeer;
using signal_server::SignalServer;
using namespace trans_test;

namespace {

constexpr char kUser[] = "sig-proxy-user";
constexpr char kPassword[] = "pw-Zq81-secret";

class ProxyTest : public TransTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test_pki::MakeTestPki(&pki_));
        caFile_ = dir_.Join("ca.pem");
        ASSERT_TRUE(dodada_test::WriteFileText(caFile_, pki_.caCertPem));
        TransTest::SetUp();
    }
    void TearDown() override
    {
        RtcTransProxyParam off{};
        EXPECT_EQ(RTC_TRANS_SetProxy(&off), RTC_TRANS_OK);
        TransTest::TearDown();
        proxy_.reset();
    }
    SignalServer &StartServerFor(bool tls, const std::string &certPem = "", const std::string &keyPem = "")
    {
        SignalServer::Options options;
        options.tls = tls;
        options.certPem = certPem.empty() ? pki_.serverCertPem : certPem;
        options.keyPem = keyPem.empty() ? pki_.serverKeyPem : keyPem;
        return StartServer({}, options);
    }
    TinyproxyPeer &StartProxy(int serverPort)
    {
        TinyproxyOptions options;
        options.user = kUser;
        options.password = kPassword;
        options.connectPorts = {serverPort};
        proxy_ = std::make_unique<TinyproxyPeer>(options);
        EXPECT_TRUE(proxy_->Ready()) << "tinyproxy did not start";
        return *proxy_;
    }
    static void UseProxy(int port, const std::string &user, const std::string &password,
                         const std::string &address = "127.0.0.1")
    {
        RtcTransProxyParam proxy{};
        proxy.enable = 1;
        snprintf(proxy.address, sizeof(proxy.address), "%s", address.c_str());
        proxy.port = (uint32_t)port;
        snprintf(proxy.userName, sizeof(proxy.userName), "%s", user.c_str());
        snprintf(proxy.passWord, sizeof(proxy.passWord), "%s", password.c_str());
        ASSERT_EQ(RTC_TRANS_SetProxy(&proxy), RTC_TRANS_OK);
    }
    // The link fails once with reason 4 and never reaches the server.
    void ExpectFailedWithoutServer(uint32_t id)
    {
        Event closed;
        ASSERT_TRUE(WaitClosed(id, &closed));
        EXPECT_EQ(closed.conn.reason, RTC_TRANS_REASON_CONNECT_FAIL);
        EXPECT_EQ(LinkEvents(id).size(), 1U);
        EXPECT_TRUE(server_->Handshakes().empty()) << "no connection may go around the proxy";
    }

    dodada_test::TempDir dir_{"sigproxy"};
    test_pki::TestPki pki_;
    std::unique_ptr<TinyproxyPeer> proxy_;
};

struct SchemeCase {
    const char *name;
    bool tls;
};

class ProxySchemeTest : public ProxyTest, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(ProxySchemeTest, LinkGoesThroughOneTunnelAndCarriesMessages)
{
    const bool tls = GetParam().tls;
    SignalServer &server = StartServerFor(tls);
    TinyproxyPeer &proxy = StartProxy(server.Port());
    UseProxy(proxy.Port(), kUser, kPassword);
    dodada_test::LogCapture log;

    const uint32_t id = Connect(MakeLogin(server.Port(), tls));
    ASSERT_TRUE(WaitEstablished(id)) << proxy.Log();
    std::string ping = R"({"type":"PING","requestId":"trace-abc22222"})";
    ASSERT_EQ(RTC_TRANS_SendMsg(id, ping.c_str(), (uint32_t)ping.size() + 1), 0U);
    ASSERT_TRUE(SignalServer::WaitFor([&] { return Texts(id).size() >= 2; }, 5000));
    EXPECT_NE(Texts(id)[0].find("\"NOTIFY_CONFIG\""), std::string::npos);
    EXPECT_NE(Texts(id)[1].find("trace-abc22222"), std::string::npos);

    const std::string target = "127.0.0.1:" + std::to_string(server.Port());
    EXPECT_EQ(proxy.ConnectTargets(), std::vector<std::string>{target});
    EXPECT_EQ(proxy.TunnelsOpened(), 1U);
    const auto handshakes = server.Handshakes();
    ASSERT_EQ(handshakes.size(), 1U);
    EXPECT_EQ(handshakes[0].peer, TinyproxyPeer::kOutgoing) << "the server sees the proxy";
    EXPECT_EQ(handshakes[0].Get("host"), target) << "the handshake names the server, not the proxy";
    EXPECT_EQ(handshakes[0].Get("authorization"), "secret-token-value");

    EXPECT_FALSE(log.Contains(kPassword)) << "the proxy password never reaches the log";
    EXPECT_TRUE(log.Contains("connects through the proxy"));

    RTC_TRANS_ShutDown(id, 1);
    Event closed;
    ASSERT_TRUE(WaitClosed(id, &closed));
    EXPECT_EQ(closed.conn.reason, RTC_TRANS_REASON_CLOSED);
}

INSTANTIATE_TEST_SUITE_P(Schemes, ProxySchemeTest,
                         ::testing::Values(SchemeCase{"Ws", false}, SchemeCase{"Wss", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Inside the tunnel the certificate is checked against the server's name:
// a certificate of the trusted CA for another name is refused.
TEST_F(ProxyTest, CertificateForAnotherHostIsRefusedInsideTheTunnel)
{
    test_pki::TestPki other;
    ASSERT_TRUE(test_pki::MakeTestPki(&other, "signal.other.test"));
    // Trust the other CA: only the name is wrong.
    RTC_TRANS_Uinit();
    caFile_ = dir_.Join("other-ca.pem");
    ASSERT_TRUE(dodada_test::WriteFileText(caFile_, other.caCertPem));
    ASSERT_EQ(RTC_TRANS_SetTlsCaFile(caFile_.c_str()), 0U);
    ASSERT_EQ(RTC_TRANS_Init(), 0U);
    SignalServer &server = StartServerFor(true, other.serverCertPem, other.serverKeyPem);
    TinyproxyPeer &proxy = StartProxy(server.Port());
    UseProxy(proxy.Port(), kUser, kPassword);
    const uint32_t id = Connect(MakeLogin(server.Port(), true));
    ExpectFailedWithoutServer(id);
    EXPECT_EQ(proxy.TunnelsOpened(), 1U) << "the tunnel was made, the certificate refused";
}

// A wrong password (407 from the proxy) fails the link once: one CONNECT,
// no tunnel, no direct connection.
TEST_F(ProxyTest, WrongPasswordFailsTheLinkOnce)
{
    SignalServer &server = StartServerFor(false);
    TinyproxyPeer &proxy = StartProxy(server.Port());
    UseProxy(proxy.Port(), kUser, "wrong-password");
    const uint32_t id = Connect(MakeLogin(server.Port()));
    ExpectFailedWithoutServer(id);
    EXPECT_EQ(proxy.ConnectTargets().size(), 1U) << proxy.Log();
    EXPECT_EQ(proxy.TunnelsOpened(), 0U);
}

// Nothing listens at the proxy's address: the link fails once.
TEST_F(ProxyTest, ProxyDownFailsTheLink)
{
    SignalServer &server = StartServerFor(false);
    TinyproxyPeer &proxy = StartProxy(server.Port());
    const int port = proxy.Port();
    proxy.Kill();
    UseProxy(port, kUser, kPassword);
    const uint32_t id = Connect(MakeLogin(server.Port()));
    ExpectFailedWithoutServer(id);
}

// The proxy dies under an established link: the link is reported closed
// once, and the transport does not connect again by itself.
TEST_F(ProxyTest, ProxyClosingTheTunnelClosesTheLink)
{
    SignalServer &server = StartServerFor(true);
    TinyproxyPeer &proxy = StartProxy(server.Port());
    UseProxy(proxy.Port(), kUser, kPassword);
    const uint32_t id = Connect(MakeLogin(server.Port(), true));
    ASSERT_TRUE(WaitEstablished(id));
    proxy.Kill();
    Event closed;
    ASSERT_TRUE(WaitClosed(id, &closed, 15000));
    EXPECT_NE(closed.conn.reason, RTC_TRANS_REASON_ESTABLISHED);
    EXPECT_EQ(LinkEvents(id).size(), 2U) << "established, then closed once";
    EXPECT_EQ(RTC_TRANS_SendMsg(id, "x", 2), RTC_TRANS_ERR_NO_LINK);
    EXPECT_EQ(server.Handshakes().size(), 1U) << "no new connection of its own";
}

// Settings that cannot go through: credentials longer than the WebSocket
// library takes, a proxy switched on without an address or with port 0.
// Each fails the link at once, without a CONNECT and without connecting
// directly, and the log says why (without the password).
TEST_F(ProxyTest, UnusableSettingsFailTheLinkWithoutGoingDirect)
{
    struct Case {
        const char *name;
        std::string address;
        bool portZero;
        std::string user;
        std::string password;
        const char *logged;
    };
    const std::vector<Case> cases = {
        {"credentials too long", "127.0.0.1", false, std::string(60, 'u'), std::string(60, 'p'), "refused"},
        {"no address", "", false, kUser, kPassword, "without an address"},
        {"port 0", "127.0.0.1", true, kUser, kPassword, "out of range"},
    };
    SignalServer &server = StartServerFor(false);
    TinyproxyPeer &proxy = StartProxy(server.Port());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dodada_test::LogCapture log;
        UseProxy(c.portZero ? 0 : proxy.Port(), c.user, c.password, c.address);
        const uint32_t id = Connect(MakeLogin(server.Port()));
        ExpectFailedWithoutServer(id);
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_FALSE(log.Contains(c.password));
    }
    EXPECT_TRUE(proxy.ConnectTargets().empty()) << proxy.Log();
}

// The library takes a user name and a password of 92 characters together
// (93 with the colon between them), not one more.
TEST_F(ProxyTest, CredentialsUpToTheLibrarysLimitAreTaken)
{
    SignalServer &server = StartServerFor(false);
    TinyproxyOptions options;
    options.user = std::string(46, 'u');
    options.password = std::string(46, 'p');
    options.connectPorts = {server.Port()};
    TinyproxyPeer proxy(options);
    ASSERT_TRUE(proxy.Ready());
    UseProxy(proxy.Port(), options.user, options.password);
    const uint32_t taken = Connect(MakeLogin(server.Port()));
    ASSERT_TRUE(WaitEstablished(taken)) << proxy.Log();
    UseProxy(proxy.Port(), options.user + "u", options.password);
    const uint32_t refused = Connect(MakeLogin(server.Port()));
    Event closed;
    ASSERT_TRUE(WaitClosed(refused, &closed));
    EXPECT_EQ(closed.conn.reason, RTC_TRANS_REASON_CONNECT_FAIL);
    EXPECT_EQ(proxy.ConnectTargets().size(), 1U) << "the longer credentials never reach the proxy";
    EXPECT_EQ(server.Handshakes().size(), 1U);
}

// Switched off after it was on, the proxy is no longer used: the next link
// connects directly (the server sees 127.0.0.1, the proxy no new CONNECT).
TEST_F(ProxyTest, SwitchedOffProxyIsNoLongerUsed)
{
    SignalServer &server = StartServerFor(false);
    TinyproxyPeer &proxy = StartProxy(server.Port());
    UseProxy(proxy.Port(), kUser, kPassword);
    const uint32_t first = Connect(MakeLogin(server.Port()));
    ASSERT_TRUE(WaitEstablished(first));
    RtcTransProxyParam off{};
    strcpy(off.address, "127.0.0.1");
    off.port = (uint32_t)proxy.Port();
    ASSERT_EQ(RTC_TRANS_SetProxy(&off), RTC_TRANS_OK);
    const uint32_t second = Connect(MakeLogin(server.Port()));
    ASSERT_TRUE(WaitEstablished(second));
    const auto handshakes = server.Handshakes();
    ASSERT_EQ(handshakes.size(), 2U);
    EXPECT_EQ(handshakes[0].peer, TinyproxyPeer::kOutgoing);
    EXPECT_EQ(handshakes[1].peer, "127.0.0.1") << "direct once switched off";
    EXPECT_EQ(proxy.ConnectTargets().size(), 1U);
    EXPECT_TRUE(LinkEvents(first).size() == 1U) << "the first link stays up through its tunnel";
}

// Whether the vhost of a link exists, looked up on the client thread (the
// only one that changes the library's vhost list).
std::atomic<int> g_vhostFound{-1};
bool VhostExists(uint32_t linkId)
{
    g_vhostFound.store(-1);
    const auto lookUp = [](uint32_t id) {
        const std::string name = "proxy-" + std::to_string(id);
        g_vhostFound.store(lws_get_vhost_by_name(WsClientContext(), name.c_str()) != nullptr ? 1 : 0);
    };
    EXPECT_EQ(WsClientPost(lookUp, linkId), 0U);
    EXPECT_TRUE(SignalServer::WaitFor([] { return g_vhostFound.load() >= 0; }, 3000));
    return g_vhostFound.load() == 1;
}

// Every proxied link has a library vhost of its own; those of released
// links are destroyed at the next connect instead of piling up.
TEST_F(ProxyTest, VhostsOfReleasedLinksDoNotPileUp)
{
    SignalServer &server = StartServerFor(false);
    TinyproxyPeer &proxy = StartProxy(server.Port());
    UseProxy(proxy.Port(), kUser, kPassword);
    const auto vhostOf = [](uint32_t id) { return VhostExists(id); };
    uint32_t previous = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t id = Connect(MakeLogin(server.Port()));
        ASSERT_TRUE(WaitEstablished(id));
        if (previous != 0) {
            EXPECT_FALSE(vhostOf(previous)) << "the released link's vhost is gone";
        }
        EXPECT_TRUE(vhostOf(id));
        RTC_TRANS_ShutDown(id, 0);
        ASSERT_TRUE(SignalServer::WaitFor([] { return WSCLIENT_GetFreeLinkCount() == WSCLIENT_MAX_LINKS; }, 5000));
        previous = id;
    }
    EXPECT_EQ(proxy.TunnelsOpened(), 4U);
}

}  // namespace
