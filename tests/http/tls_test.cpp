// TLS modes over real connections to the loopback HTTPS server: server
// verification by mode, client certificates, CA files and folders, cipher
// lists. Modes 1 and 3 verify against the default trust, here the test CA.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "http/http_tls.h"
#include "http/http_trust.h"
#include "http_fixture.h"
#include "tls_fixture.h"

namespace {

using http_test::ManagerScope;
using http_test::Request;
using http_test::Response;
using http_test::Send;
using http_test::TestCerts;

class HttpTls : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certs_ = new TestCerts();
        ASSERT_TRUE(certs_->Make());
        ASSERT_EQ(HTTP_SetDefaultTrust(certs_->caFile.c_str(), nullptr), 0u);
    }
    static void TearDownTestSuite()
    {
        HTTP_SetDefaultTrust(nullptr, nullptr);
        delete certs_;
        certs_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(manager_.Result(), 0u); }

    Request To(const http_server::HttpServer &server, uint32_t mode, const std::string &caPath,
               uint32_t verifyServer = 1) const
    {
        Request r;
        r.url = server.BaseUrl() + "/tls";
        r.tlsMode = mode;
        r.tls.caCertPath = caPath.empty() ? nullptr : caPath.c_str();
        r.tls.clientCertPath = certs_->clientCertFile.c_str();
        r.tls.clientCertType = "PEM";
        r.tls.clientKeyPath = certs_->clientKeyFile.c_str();
        r.tls.clientKeyType = "PEM";
        r.tls.verifyServer = verifyServer;
        return r;
    }

    static bool Ok(const Response &r) { return r.result == 0 && r.status == 200 && r.body == "secure"; }

    static TestCerts *certs_;
    ManagerScope manager_{4};
};

TestCerts *HttpTls::certs_ = nullptr;

TEST_F(HttpTls, ModesAgainstServers)
{
    enum Kind { kTrusted, kUntrusted, kWrongName };
    const test_pki::Identity *ids[] = {&certs_->trusted, &certs_->untrusted, &certs_->wrongName};
    const char *kindNames[] = {"trusted", "untrusted", "wrong-name"};
    for (int kind = kTrusted; kind <= kWrongName; ++kind) {
        for (bool requireClient : {false, true}) {
            auto server = certs_->Serve(*ids[kind], requireClient);
            ASSERT_NE(server, nullptr);
            for (uint32_t mode = 0; mode <= 4; ++mode) {
                bool expected = kind == kTrusted && mode != 0 && (!requireClient || mode >= 3);
                Response r = Send(To(*server, mode, certs_->caFile));
                EXPECT_EQ(Ok(r), expected) << "mode " << mode << ", " << kindNames[kind] << " server"
                                           << (requireClient ? ", client certificate required" : "")
                                           << ": result " << r.result << " status " << r.status;
                if (Ok(r) && requireClient) {
                    auto got = server->Requests();
                    ASSERT_FALSE(got.empty());
                    EXPECT_EQ(got.back().clientCertName, "http client");
                }
            }
        }
    }
}

TEST_F(HttpTls, HostNameCheckedInModesTwoAndFourOnlyWhenAsked)
{
    auto server = certs_->Serve(certs_->wrongName, false);
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(Ok(Send(To(*server, 2, certs_->caFile, 0))));
    EXPECT_TRUE(Ok(Send(To(*server, 4, certs_->caFile, 0))));
    EXPECT_EQ(Send(To(*server, 2, certs_->caFile, 1)).result, 160u);
    EXPECT_EQ(Send(To(*server, 1, "", 0)).result, 160u) << "the default trust always checks the name";
}

TEST_F(HttpTls, OnlyTheFirstCertificateOfACaFileIsTrusted)
{
    auto server = certs_->Serve(certs_->trusted, false);
    ASSERT_NE(server, nullptr);
    std::string trustedFirst = certs_->dir.Join("trusted_first.pem");
    std::string otherFirst = certs_->dir.Join("other_first.pem");
    ASSERT_TRUE(dodada_test::WriteFileText(trustedFirst, certs_->ca.CertPem() + certs_->otherCa.CertPem()));
    ASSERT_TRUE(dodada_test::WriteFileText(otherFirst, certs_->otherCa.CertPem() + certs_->ca.CertPem()));
    EXPECT_TRUE(Ok(Send(To(*server, 2, trustedFirst))));
    EXPECT_EQ(Send(To(*server, 2, otherFirst)).result, 160u);
}

TEST_F(HttpTls, CaFolders)
{
    auto server = certs_->Serve(certs_->trusted, false);
    ASSERT_NE(server, nullptr);
    std::string folder = certs_->dir.Join("cas");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(dodada_test::WriteFileText(folder + "/other.pem", certs_->otherCa.CertPem()));
    ASSERT_TRUE(dodada_test::WriteFileText(folder + "/trusted.PEM", certs_->ca.CertPem()));
    ASSERT_TRUE(dodada_test::WriteFileText(folder + "/ignored.crt", "not a certificate"));
    ASSERT_TRUE(dodada_test::WriteFileText(folder + "/broken.pem", "not a certificate"));
    EXPECT_TRUE(Ok(Send(To(*server, 2, folder))));
    EXPECT_TRUE(Ok(Send(To(*server, 2, folder + "/"))));

    std::string onlyOther = certs_->dir.Join("only_other");
    ASSERT_EQ(mkdir(onlyOther.c_str(), 0700), 0);
    ASSERT_TRUE(dodada_test::WriteFileText(onlyOther + "/other.pem", certs_->otherCa.CertPem()));
    EXPECT_EQ(Send(To(*server, 2, onlyOther)).result, 160u);

    // A folder whose name holds ".pem" is read as a file, which fails.
    std::string pemFolder = certs_->dir.Join("cas.pem");
    ASSERT_EQ(mkdir(pemFolder.c_str(), 0700), 0);
    ASSERT_TRUE(dodada_test::WriteFileText(pemFolder + "/trusted.pem", certs_->ca.CertPem()));
    Response r = Send(To(*server, 2, pemFolder));
    EXPECT_FALSE(Ok(r));
    EXPECT_NE(r.result, 0u);
}

TEST(HttpCaFolder, EntryPathSeparators)
{
    const struct {
        const char *dir;
        const char *path;
    } cases[] = {{"/a/b", "/a/b/x.pem"},       {"/a/b/", "/a/b/x.pem"},     {"C:\\certs", "C:\\certs\\x.pem"},
                 {"C:\\certs\\", "C:\\certs\\x.pem"}, {"a\\b/c", "a\\b/c\\x.pem"}, {"d/", "d/x.pem"}};
    for (const auto &c : cases) {
        char path[256];
        ASSERT_EQ(http_CaDirEntryPath(c.dir, "x.pem", path, sizeof(path)), 0u) << c.dir;
        EXPECT_STREQ(path, c.path);
    }
    char small[8];
    EXPECT_EQ(http_CaDirEntryPath("/long/folder", "x.pem", small, sizeof(small)), 1u);
    EXPECT_EQ(http_CaDirEntryPath("", "x.pem", small, sizeof(small)), 1u);
}

TEST_F(HttpTls, HandleCreationChecksTheFilesTheModeNeeds)
{
    uint64_t h = 0;
    ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, &h), 0u);
    HTTP_TlsConfig missing{};
    missing.caCertPath = "/no/such/ca.pem";
    EXPECT_EQ(HTTP_SessionCBDupTLS(h, 2, &missing), 3u);
    EXPECT_EQ(HTTP_SessionCBDupTLS(h, 4, &missing), 3u);
    HTTP_TlsConfig none{};
    EXPECT_EQ(HTTP_SessionCBDupTLS(h, 2, &none), 3u);
    HTTP_SetSystemVerify(1);
    EXPECT_EQ(HTTP_SessionCBDupTLS(h, 2, &missing), 0u);
    HTTP_SetSystemVerify(0);
    HTTP_TlsConfig noType{};
    noType.clientCertPath = certs_->clientCertFile.c_str();
    noType.clientKeyPath = certs_->clientKeyFile.c_str();
    noType.clientKeyType = "PEM";
    EXPECT_EQ(HTTP_SessionCBDupTLS(h, 3, &noType), 3u);
    noType.clientCertType = "PEM";
    EXPECT_EQ(HTTP_SessionCBDupTLS(h, 3, &noType), 0u);
    HTTP_FreeSessionCB(h);
}

TEST_F(HttpTls, CipherSuites)
{
    // An RSA server that offers only RSA key exchange still connects.
    {
        auto rsa = certs_->Serve(certs_->rsa, false, "AES128-SHA256");
        ASSERT_NE(rsa, nullptr);
        EXPECT_TRUE(Ok(Send(To(*rsa, 2, certs_->caFile))));
        ASSERT_FALSE(rsa->Requests().empty());
        EXPECT_EQ(rsa->Requests().back().cipher, "AES128-SHA256");
    }
    // With its own choice an ECDSA server gets a forward-secret suite.
    auto ec = certs_->Serve(certs_->trusted, false);
    ASSERT_NE(ec, nullptr);
    EXPECT_TRUE(Ok(Send(To(*ec, 1, ""))));
    ASSERT_FALSE(ec->Requests().empty());
    EXPECT_EQ(ec->Requests().back().cipher.rfind("ECDHE-ECDSA-AES", 0), 0u) << ec->Requests().back().cipher;
    // A handle's own list replaces the default one.
    Request r = To(*ec, 1, "");
    r.tls.cipherList = "AES256-SHA256";
    EXPECT_NE(Send(r).result, 0u) << "an ECDSA server cannot serve an RSA-only list";
}

}  // namespace
