// Test certificates built with the OpenSSL EVP and X509 interfaces.
#include "test_pki.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace signal_server {

namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

constexpr long kValiditySeconds = 24L * 3600L;

PkeyPtr NewKey()
{
    return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
}

// Builds the extension from its textual value. The context carries both certificates because
// "hash" is computed from the subject's public key and "keyid" is taken from the issuer, so those
// parts must be set before the call.
bool AddExt(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) {
        return false;
    }
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores its own copy, so ext is freed whether or not the add succeeded.
    X509_EXTENSION_free(ext);
    return ok;
}

// Once a step fails, ok stays false and the remaining steps are skipped, so the caller gets either
// a signed certificate or null. With a null issuer the certificate is its own issuer, and
// issuerKey must then be its own key.
X509Ptr NewCert(EVP_PKEY *key, const char *cn, X509 *issuer, EVP_PKEY *issuerKey, bool ca,
                const std::string &san = "")
{
    X509Ptr cert(X509_new(), X509_free);
    if (!cert) {
        return cert;
    }
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof(serial)) != 1) {
        return X509Ptr(nullptr, X509_free);
    }
    // With the top bit clear, DER needs no leading zero byte and the serial fits in 16 bytes: a
    // first byte of 0xFF becomes 0x7F.
    serial[0] &= 0x7F;
    BIGNUM *bn = BN_bin2bn(serial, sizeof(serial), nullptr);
    bool ok = bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
    BN_free(bn);
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    ok = ok && X509_set_version(cert.get(), 2) == 1;
    // Starting an hour back tolerates a peer whose clock is slightly behind; the whole window is
    // 25 hours.
    ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr;
    ok = ok && X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds) != nullptr;
    ok = ok && X509_set_pubkey(cert.get(), key) == 1;
    X509_NAME *name = X509_get_subject_name(cert.get());
    ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char *)cn, -1, -1, 0) == 1;
    X509 *iss = issuer != nullptr ? issuer : cert.get();
    // Has to follow the subject entry, since a self-signed certificate copies its own name here.
    ok = ok && X509_set_issuer_name(cert.get(), X509_get_subject_name(iss)) == 1;
    if (ca) {
        ok = ok && AddExt(cert.get(), iss, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && AddExt(cert.get(), iss, NID_key_usage, "critical,keyCertSign,cRLSign");
        ok = ok && AddExt(cert.get(), iss, NID_subject_key_identifier, "hash");
    } else {
        ok = ok && AddExt(cert.get(), iss, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && AddExt(cert.get(), iss, NID_key_usage, "critical,digitalSignature");
        ok = ok && AddExt(cert.get(), iss, NID_ext_key_usage, "serverAuth");
        ok = ok && AddExt(cert.get(), iss, NID_subject_alt_name, san.c_str());
        ok = ok && AddExt(cert.get(), iss, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers the fields and extensions set above. The
    // return value is the signature's length, hence the test for > 0.
    ok = ok && X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0;
    if (!ok) {
        return X509Ptr(nullptr, X509_free);
    }
    return cert;
}

bool CertPem(X509 *cert, std::string *out)
{
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
        return false;
    }
    char *data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    // The bytes belong to the BIO and have no terminator, so they are copied by length before bio
    // is released.
    out->assign(data, (size_t)n);
    return true;
}

bool KeyPem(EVP_PKEY *key, std::string *out)
{
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    // The null cipher leaves the key unencrypted, so no passphrase is needed to load it.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return false;
    }
    char *data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    out->assign(data, (size_t)n);
    return true;
}

}  // namespace

bool MakeTestPki(TestPki *out, const std::string &serverName)
{
    PkeyPtr caKey = NewKey();
    PkeyPtr serverKey = NewKey();
    if (!caKey || !serverKey) {
        return false;
    }
    X509Ptr ca = NewCert(caKey.get(), "Loopback Test CA", nullptr, caKey.get(), true);
    if (!ca) {
        return false;
    }
    std::string cn = serverName.empty() ? "127.0.0.1" : serverName;
    std::string san = serverName.empty() ? "IP:127.0.0.1,DNS:localhost" : "DNS:" + serverName;
    X509Ptr server = NewCert(serverKey.get(), cn.c_str(), ca.get(), caKey.get(), false, san);
    if (!server) {
        return false;
    }
    // The CA key is not exported and is freed on return, so nothing further can be signed under
    // this CA.
    return CertPem(ca.get(), &out->caCertPem) && CertPem(server.get(), &out->serverCertPem) &&
           KeyPem(serverKey.get(), &out->serverKeyPem);
}

}  // namespace signal_server
