// Test certificates made in memory at run time: certificate authorities and
// the server and client certificates they sign. Nothing is stored unless a
// test writes the texts to files.
#ifndef DODADA_TOOLS_TEST_PKI_H
#define DODADA_TOOLS_TEST_PKI_H

#include <memory>
#include <string>

namespace test_pki {

enum class KeyType { kEc, kRsa };

// A certificate and its private key, both PEM.
struct Identity {
    std::string certPem;
    std::string keyPem;
};

// A self-signed CA (SHA-256, valid for one day) that issues certificates.
class CertAuthority {
public:
    CertAuthority();
    ~CertAuthority();
    CertAuthority(const CertAuthority &) = delete;
    CertAuthority &operator=(const CertAuthority &) = delete;

    // Makes the CA's key and certificate; false when OpenSSL fails.
    bool Make(KeyType type = KeyType::kEc, const std::string &name = "Loopback Test CA");
    const std::string &CertPem() const;
    // A server certificate with the given subject alternative names
    // ("IP:127.0.0.1,DNS:localhost"); the common name is the first of them.
    bool IssueServer(Identity *out, const std::string &san, KeyType type = KeyType::kEc) const;
    // A client certificate (clientAuth) with the given common name.
    bool IssueClient(Identity *out, const std::string &commonName, KeyType type = KeyType::kEc) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

struct TestPki {
    std::string caCertPem;      // the CA certificate (trust anchor for clients)
    std::string serverCertPem;  // server certificate, signed by the CA
    std::string serverKeyPem;   // server private key
};

// Makes a new CA and server certificate (EC P-256, SHA-256, valid for one
// day) for 127.0.0.1 and localhost, or, when serverName is given, for that
// DNS name only; false when OpenSSL fails.
bool MakeTestPki(TestPki *out, const std::string &serverName = "");

}  // namespace test_pki

#endif
