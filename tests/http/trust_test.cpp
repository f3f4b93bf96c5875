// Process-wide trust: the PEM writer, certificates from DER or PEM bytes,
// the CA table, and TLS mode 2 handed to an external verifier.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "http/http_trust.h"
#include "http_fixture.h"
#include "tls_fixture.h"

namespace {

using http_test::ManagerScope;
using http_test::Request;
using http_test::Response;
using http_test::Send;

X509 *FromPem(const std::string &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.data(), (int)pem.size());
    X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return cert;
}

std::string Der(X509 *cert)
{
    unsigned char *der = nullptr;
    int n = i2d_X509(cert, &der);
    std::string out(reinterpret_cast<char *>(der), (size_t)n);
    OPENSSL_free(der);
    return out;
}

// The PEM text the writer must give: 64-character lines with CR LF, footer
// ending in CR.
std::string ExpectedPem(const std::string &der)
{
    std::string b64(4 * ((der.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&b64[0]),
                            reinterpret_cast<const unsigned char *>(der.data()), (int)der.size());
    b64.resize((size_t)n);
    std::string pem = "-----BEGIN CERTIFICATE-----\r\n";
    for (size_t i = 0; i < b64.size(); i += 64) {
        pem += b64.substr(i, 64) + "\r\n";
    }
    return pem + "-----END CERTIFICATE-----\r";
}

TEST(HttpTrust, PemWriter)
{
    test_pki::CertAuthority ca;
    ASSERT_TRUE(ca.Make());
    X509 *cert = FromPem(ca.CertPem());
    ASSERT_NE(cert, nullptr);
    char *text = nullptr;
    ASSERT_EQ(HTTP_Cert_i2p_X509(cert, &text), 1);
    EXPECT_EQ(std::string(text), ExpectedPem(Der(cert)));
    free(text);
    EXPECT_EQ(HTTP_Cert_i2p_X509(nullptr, &text), 0);
    EXPECT_EQ(HTTP_Cert_i2p_X509(cert, nullptr), 0);
    X509_free(cert);

    // A certificate whose base64 text fills whole lines (its DER a multiple
    // of 48 bytes) gives no empty line. Ed25519 signatures have a fixed
    // size, so the subject is padded until the length fits.
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    ASSERT_NE(key, nullptr);
    X509 *even = nullptr;
    for (int pad = 1; pad < 60 && even == nullptr; ++pad) {
        X509 *c = X509_new();
        std::string cn(pad, 'x');
        X509_NAME_add_entry_by_txt(X509_get_subject_name(c), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>(cn.c_str()), -1, -1, 0);
        X509_set_issuer_name(c, X509_get_subject_name(c));
        ASN1_INTEGER_set(X509_get_serialNumber(c), 1);
        X509_gmtime_adj(X509_getm_notBefore(c), 0);
        X509_gmtime_adj(X509_getm_notAfter(c), 60);
        X509_set_pubkey(c, key);
        X509_sign(c, key, nullptr);
        if (Der(c).size() % 48 == 0) {
            even = c;
        } else {
            X509_free(c);
        }
    }
    EVP_PKEY_free(key);
    ASSERT_NE(even, nullptr) << "no length that fills whole lines";
    ASSERT_EQ(HTTP_Cert_i2p_X509(even, &text), 1);
    std::string pem(text);
    free(text);
    size_t lines = Der(even).size() / 48;
    EXPECT_EQ(pem, ExpectedPem(Der(even)));
    EXPECT_EQ(pem.size(), 29u + lines * 66u + 26u);
    EXPECT_EQ(pem.find("\r\n\r\n"), std::string::npos);
    EXPECT_EQ(pem.back(), '\r');
    X509_free(even);

    char *empty = http_Base64Encode(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    free(empty);
    EXPECT_EQ(http_Base64Encode(nullptr, 3), nullptr);
}

TEST(HttpTrust, CertificateFromDerOrPem)
{
    test_pki::CertAuthority ca;
    ASSERT_TRUE(ca.Make());
    X509 *reference = FromPem(ca.CertPem());
    std::string der = Der(reference);
    const std::string &pem = ca.CertPem();
    for (const std::string *bytes : {static_cast<const std::string *>(&der), &pem}) {
        X509 *cert = HTTP_Cert_X509_CreateFromBuffer(reinterpret_cast<const uint8_t *>(bytes->data()), bytes->size());
        ASSERT_NE(cert, nullptr);
        EXPECT_EQ(X509_cmp(cert, reference), 0);
        X509_free(cert);
    }
    const std::string junk = "neither pem nor der";
    EXPECT_EQ(HTTP_Cert_X509_CreateFromBuffer(reinterpret_cast<const uint8_t *>(junk.data()), junk.size()), nullptr);

    SSL_CTX *ctx = SSL_CTX_new(TLS_method());
    EXPECT_EQ(HTTP_Cert_AddCertToSslctx(ctx, reinterpret_cast<const uint8_t *>(der.data()), der.size()), 1);
    EXPECT_EQ(HTTP_Cert_AddCertToSslctx(ctx, reinterpret_cast<const uint8_t *>(junk.data()), junk.size()), 0);
    EXPECT_EQ(HTTP_Cert_AddCertToSslctx(nullptr, reinterpret_cast<const uint8_t *>(der.data()), der.size()), 0);
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(ctx))), 1);
    SSL_CTX_free(ctx);
    X509_free(reference);
}

TEST(HttpTrust, CaTable)
{
    char **texts = reinterpret_cast<char **>(0x1);
    uint32_t count = 77;
    EXPECT_EQ(HTTP_GetCACerts(&texts, &count), 203u) << "empty table";
    EXPECT_EQ(texts, reinterpret_cast<char **>(0x1));
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(HTTP_GetCACerts(nullptr, &count), 3u);
    EXPECT_EQ(HTTP_SetSystemTrustCAs(nullptr, 1), 3u);
    EXPECT_EQ(HTTP_AddCASession(nullptr), 3u);

    test_pki::CertAuthority ca;
    ASSERT_TRUE(ca.Make());
    const char *first[] = {"text-a", "", "text-b", "text-a", nullptr};
    ASSERT_EQ(HTTP_SetSystemTrustCAs(first, 5), 0u);
    EXPECT_EQ(HTTP_CATableCount(), 2) << "empty texts skipped, duplicates kept once";
    const char *withCa[] = {ca.CertPem().c_str()};
    ASSERT_EQ(HTTP_SetSystemTrustCAs(withCa, 1), 0u);
    ASSERT_EQ(HTTP_GetCACerts(&texts, &count), 0u);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(std::string(texts[0]), ca.CertPem()) << "newest first";
    EXPECT_STREQ(texts[1], "text-b");
    EXPECT_STREQ(texts[2], "text-a");
    for (uint32_t i = 0; i < count; ++i) {
        free(texts[i]);
    }
    free(texts);

    // The table's certificates into an OpenSSL context (the junk texts fail).
    SSL_CTX *ctx = SSL_CTX_new(TLS_method());
    HTTP_Android_AddTrustCAs(ctx);
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(ctx))), 1);
    SSL_CTX_free(ctx);

    std::vector<std::string> many;
    for (int i = HTTP_CATableCount(); i < HTTP_CA_TABLE_MAX; ++i) {
        many.push_back("fill-" + std::to_string(i));
    }
    std::vector<const char *> pointers;
    for (const std::string &s : many) {
        pointers.push_back(s.c_str());
    }
    ASSERT_EQ(HTTP_SetSystemTrustCAs(pointers.data(), (uint32_t)pointers.size()), 0u);
    EXPECT_EQ(HTTP_CATableCount(), HTTP_CA_TABLE_MAX);
    const char *oneMore[] = {"one-more"};
    EXPECT_EQ(HTTP_SetSystemTrustCAs(oneMore, 1), 203u);
    EXPECT_EQ(HTTP_CATableCount(), HTTP_CA_TABLE_MAX);
}

struct VerifierState {
    int accept = 0;
    uint32_t calls = 0;
    uint32_t peerCount = 0;
    std::string leaf;
};
VerifierState g_verifier;

int32_t RecordingVerifier(char **peerCerts, uint32_t peerCount, char **, uint32_t, HTTP_SessionCB *cb)
{
    ++g_verifier.calls;
    g_verifier.peerCount = peerCount;
    g_verifier.leaf = peerCount > 0 ? peerCerts[0] : "";
    return cb != nullptr && g_verifier.accept ? 1 : 0;
}

TEST(HttpTrust, SystemTrustHandsModeTwoToTheVerifier)
{
    http_test::TestCerts certs;
    ASSERT_TRUE(certs.Make());
    ManagerScope manager(2);
    auto server = certs.Serve(certs.trusted, false);
    ASSERT_NE(server, nullptr);
    Request r;
    r.url = server->BaseUrl() + "/tls";
    r.tlsMode = 2;
    ASSERT_EQ(HTTP_SetSystemVerify(1), 0u);
    EXPECT_EQ(HTTP_RegisterVerifyCallback(nullptr), 3u);
    EXPECT_EQ(Send(r).result, 160u) << "no verifier: nothing is trusted";

    ASSERT_EQ(HTTP_RegisterVerifyCallback(RecordingVerifier), 0u);
    g_verifier.accept = 0;
    EXPECT_EQ(Send(r).result, 160u);
    EXPECT_EQ(g_verifier.calls, 1u);
    g_verifier.accept = 1;
    Response ok = Send(r);
    EXPECT_EQ(ok.result, 0u);
    EXPECT_EQ(ok.status, 200u);
    EXPECT_EQ(g_verifier.peerCount, 1u);
    X509 *leaf = FromPem(certs.trusted.certPem);
    EXPECT_EQ(g_verifier.leaf, ExpectedPem(Der(leaf)));
    X509_free(leaf);
    HTTP_SetSystemVerify(0);
}

}  // namespace
