// Test certificates made in memory at run time: a CA and a server
// certificate for 127.0.0.1 and localhost signed by it. Nothing is stored.
#ifndef DODADA_TOOLS_TEST_PKI_H
#define DODADA_TOOLS_TEST_PKI_H

#include <string>

namespace signal_server {

struct TestPki {
    std::string caCertPem;      // the CA certificate (trust anchor for clients)
    std::string serverCertPem;  // server certificate, signed by the CA
    std::string serverKeyPem;   // server private key
};

// Makes a new CA and server certificate (EC P-256, SHA-256, valid for one
// day) for 127.0.0.1 and localhost, or, when serverName is given, for that
// DNS name only; false when OpenSSL fails.
bool MakeTestPki(TestPki *out, const std::string &serverName = "");

}  // namespace signal_server

#endif
