// Test certificates built with the OpenSSL EVP and X509 interfaces.
#include "test_pki.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace test_pki {

namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Counted from the moment of making; notBefore is set one hour back, so a certificate spans 25
// hours in all.
constexpr long kValiditySeconds = 24L * 3600L;

PkeyPtr NewKey(KeyType type = KeyType::kEc)
{
    if (type == KeyType::kRsa) {
        // The last arguments are varargs, and OpenSSL reads the RSA size as a size_t, so a plain
        // int literal would have the wrong type.
        return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", (size_t)2048), EVP_PKEY_free);
    }
    return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
}

bool AddExt(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    // ctx is an uninitialised local and X509V3_set_ctx leaves its configuration database alone, so
    // that pointer is cleared here.
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) {
        return false;
    }
    // The certificate takes a copy of ext, so ext is still owned here and is freed on success and
    // failure alike.
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

enum class Role { kCa, kServer, kClient };

// Builds and signs one certificate, or returns null. A null issuer makes it self-signed, and
// issuerKey must then be the same pair as key. Once a step fails, ok stays false and the later
// steps are skipped by short-circuit, so one check at the end covers them.
X509Ptr NewCert(EVP_PKEY *key, const char *cn, X509 *issuer, EVP_PKEY *issuerKey, Role role,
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
    // With the top bit clear (FF becomes 7F) the serial fits a positive DER integer of 16 bytes,
    // without an extra leading zero.
    serial[0] &= 0x7F;
    BIGNUM *bn = BN_bin2bn(serial, sizeof(serial), nullptr);
    bool ok = bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
    BN_free(bn);
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    ok = ok && X509_set_version(cert.get(), 2) == 1;
    ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr;
    ok = ok && X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds) != nullptr;
    ok = ok && X509_set_pubkey(cert.get(), key) == 1;
    X509_NAME *name = X509_get_subject_name(cert.get());
    ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char *)cn, -1, -1, 0) == 1;
    X509 *iss = issuer != nullptr ? issuer : cert.get();
    // Must follow the common name entry, since a CA copies its own subject here.
    ok = ok && X509_set_issuer_name(cert.get(), X509_get_subject_name(iss)) == 1;
    if (role == Role::kCa) {
        ok = ok && AddExt(cert.get(), iss, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && AddExt(cert.get(), iss, NID_key_usage, "critical,keyCertSign,cRLSign");
        // Hashes the public key set above; issued certificates copy this value as their authority
        // key identifier.
        ok = ok && AddExt(cert.get(), iss, NID_subject_key_identifier, "hash");
    } else {
        // RSA keys also sign for RSA key exchange suites (keyEncipherment).
        bool rsa = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
        ok = ok && AddExt(cert.get(), iss, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && AddExt(cert.get(), iss, NID_key_usage,
                          rsa ? "critical,digitalSignature,keyEncipherment" : "critical,digitalSignature");
        ok = ok && AddExt(cert.get(), iss, NID_ext_key_usage, role == Role::kServer ? "serverAuth" : "clientAuth");
        if (!san.empty()) {
            ok = ok && AddExt(cert.get(), iss, NID_subject_alt_name, san.c_str());
        }
        ok = ok && AddExt(cert.get(), iss, NID_authority_key_identifier, "keyid");
    }
    // Comes last because the signature covers the fields and extensions above. The result is the
    // signature's length, hence the test for more than 0.
    ok = ok && X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0;
    if (!ok) {
        return X509Ptr(nullptr, X509_free);
    }
    return cert;
}

bool WriteCertPem(X509 *cert, std::string *out)
{
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
        return false;
    }
    char *data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    // data points into the BIO's own buffer, so the text is copied before bio is freed.
    out->assign(data, (size_t)n);
    return true;
}

bool KeyPem(EVP_PKEY *key, std::string *out)
{
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    // The null cipher writes the private key unencrypted, so no passphrase is needed to read it.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return false;
    }
    char *data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    out->assign(data, (size_t)n);
    return true;
}

}  // namespace

struct CertAuthority::State {
    // A unique_ptr with a function pointer as deleter has no default constructor, so the deleter
    // is named even for a null start.
    PkeyPtr key{nullptr, EVP_PKEY_free};
    X509Ptr cert{nullptr, X509_free};
    std::string certPem;
};

CertAuthority::CertAuthority() : state_(new State) {}
// Defined here because unique_ptr can delete State only where its type is complete.
CertAuthority::~CertAuthority() = default;

bool CertAuthority::Make(KeyType type, const std::string &name)
{
    state_->key = NewKey(type);
    if (!state_->key) {
        return false;
    }
    state_->cert = NewCert(state_->key.get(), name.c_str(), nullptr, state_->key.get(), Role::kCa);
    return state_->cert && WriteCertPem(state_->cert.get(), &state_->certPem);
}

const std::string &CertAuthority::CertPem() const
{
    return state_->certPem;
}

namespace {

bool Issue(const CertAuthority &, EVP_PKEY *caKey, X509 *caCert, Identity *out, const std::string &cn,
           const std::string &san, Role role, KeyType type)
{
    // Both are null until Make has succeeded, so issuing before that returns false.
    if (caKey == nullptr || caCert == nullptr) {
        return false;
    }
    PkeyPtr key = NewKey(type);
    if (!key) {
        return false;
    }
    X509Ptr cert = NewCert(key.get(), cn.c_str(), caCert, caKey, role, san);
    // The certificate is written before the key, so out counts only when the result is true.
    return cert && WriteCertPem(cert.get(), &out->certPem) && KeyPem(key.get(), &out->keyPem);
}

std::string FirstName(const std::string &san)
{
    std::string first = san.substr(0, san.find(','));
    size_t colon = first.find(':');
    return colon == std::string::npos ? first : first.substr(colon + 1);
}

}  // namespace

bool CertAuthority::IssueServer(Identity *out, const std::string &san, KeyType type) const
{
    return Issue(*this, state_->key.get(), state_->cert.get(), out, FirstName(san), san, Role::kServer, type);
}

bool CertAuthority::IssueClient(Identity *out, const std::string &commonName, KeyType type) const
{
    return Issue(*this, state_->key.get(), state_->cert.get(), out, commonName, "", Role::kClient, type);
}

bool MakeTestPki(TestPki *out, const std::string &serverName)
{
    CertAuthority ca;
    if (!ca.Make()) {
        return false;
    }
    std::string san = serverName.empty() ? "IP:127.0.0.1,DNS:localhost" : "DNS:" + serverName;
    Identity server;
    if (!ca.IssueServer(&server, san)) {
        return false;
    }
    // out is filled after the last step that can fail. The CA's private key is not handed out and
    // goes with ca on return.
    out->caCertPem = ca.CertPem();
    out->serverCertPem = server.certPem;
    out->serverKeyPem = server.keyPem;
    return true;
}

}  // namespace test_pki
