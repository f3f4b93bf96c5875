// wss links: the server certificate is verified against the trusted
// certificates, so a server whose CA is not trusted is refused and the same
// server is accepted once its test CA is configured.
#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "test_pki.h"
#include "trans_fixture.h"

using signal_server::Scenario;
using signal_server::SignalServer;
using namespace trans_test;

namespace {

class TlsTest : public TransTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test_pki::MakeTestPki(&pki_));
        options_.tls = true;
        options_.certPem = pki_.serverCertPem;
        options_.keyPem = pki_.serverKeyPem;
    }
    // Starts the transport trusting caFile (empty: the system store).
    void StartTransport(const std::string &caFile)
    {
        caFile_ = caFile;
        TransTest::SetUp();
    }

    test_pki::TestPki pki_;
    SignalServer::Options options_;
};

TEST_F(TlsTest, UntrustedServerCertificateFailsTheLink)
{
    StartTransport("");
    SignalServer &server = StartServer({}, options_);
    uint32_t id = Connect(MakeLogin(server.Port(), true));
    Event closed;
    ASSERT_TRUE(WaitClosed(id, &closed));
    EXPECT_EQ(closed.conn.reason, RTC_TRANS_REASON_CONNECT_FAIL);
    EXPECT_EQ(LinkEvents(id).size(), 1U);
    EXPECT_TRUE(server.Handshakes().empty()) << "no header may reach an unverified server";
}

TEST_F(TlsTest, TrustedTestCaAcceptsTheServer)
{
    dodada_test::TempDir dir("wss");
    std::string ca = dir.Join("ca.pem");
    ASSERT_TRUE(dodada_test::WriteFileText(ca, pki_.caCertPem));
    StartTransport(ca);
    SignalServer &server = StartServer({}, options_);
    uint32_t id = Connect(MakeLogin(server.Port(), true));
    ASSERT_TRUE(WaitEstablished(id));
    ASSERT_TRUE(SignalServer::WaitFor([&] { return !Texts(id).empty(); }, 3000));
    EXPECT_NE(Texts(id)[0].find("NOTIFY_CONFIG"), std::string::npos);
    auto hs = server.Handshakes();
    ASSERT_EQ(hs.size(), 1U);
    EXPECT_EQ(hs[0].Get("authorization"), "secret-token-value");
}

// A certificate from the trusted CA but for another host name is refused.
TEST_F(TlsTest, CertificateForAnotherHostFailsTheLink)
{
    test_pki::TestPki other;
    ASSERT_TRUE(test_pki::MakeTestPki(&other, "signal.other.test"));
    options_.certPem = other.serverCertPem;
    options_.keyPem = other.serverKeyPem;
    dodada_test::TempDir dir("wss");
    std::string ca = dir.Join("ca.pem");
    ASSERT_TRUE(dodada_test::WriteFileText(ca, other.caCertPem));
    StartTransport(ca);
    SignalServer &server = StartServer({}, options_);
    uint32_t id = Connect(MakeLogin(server.Port(), true));
    Event closed;
    ASSERT_TRUE(WaitClosed(id, &closed));
    EXPECT_EQ(closed.conn.reason, RTC_TRANS_REASON_CONNECT_FAIL);
    EXPECT_TRUE(server.Handshakes().empty());
}

// The CA setting cannot change under a running client.
TEST_F(TlsTest, CaFileIsRefusedWhileRunning)
{
    StartTransport("");
    EXPECT_EQ(RTC_TRANS_SetTlsCaFile("/nonexistent/ca.pem"), RTC_TRANS_ERR);
}

}  // namespace
