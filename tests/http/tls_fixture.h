// Certificates for the TLS tests, made at test time and written to a
// temporary folder: a trusted CA, another CA, server certificates (trusted,
// from the other CA, for another name, RSA) and a client certificate.
#ifndef DODADA_TESTS_HTTP_TLS_FIXTURE_H
#define DODADA_TESTS_HTTP_TLS_FIXTURE_H

#include <memory>
#include <string>

#include "common/temp_dir.h"
#include "http_server.h"
#include "test_pki.h"

namespace http_test {

struct TestCerts {
    test_pki::CertAuthority ca;
    test_pki::CertAuthority otherCa;
    test_pki::Identity trusted;   // 127.0.0.1 and localhost, from ca
    test_pki::Identity untrusted; // same names, from otherCa
    test_pki::Identity wrongName; // other.test, from ca
    test_pki::Identity rsa;       // RSA key, 127.0.0.1, from ca
    test_pki::Identity client;    // "http client", from ca
    dodada_test::TempDir dir{"http_tls"};
    std::string caFile;
    std::string otherCaFile;
    std::string clientCertFile;
    std::string clientKeyFile;

    bool Make()
    {
        if (!ca.Make(test_pki::KeyType::kEc, "Trusted Test CA") || !otherCa.Make(test_pki::KeyType::kEc, "Other CA") ||
            !ca.IssueServer(&trusted, "IP:127.0.0.1,DNS:localhost") ||
            !otherCa.IssueServer(&untrusted, "IP:127.0.0.1,DNS:localhost") ||
            !ca.IssueServer(&wrongName, "DNS:other.test") ||
            !ca.IssueServer(&rsa, "IP:127.0.0.1", test_pki::KeyType::kRsa) || !ca.IssueClient(&client, "http client")) {
            return false;
        }
        caFile = dir.Join("ca.pem");
        otherCaFile = dir.Join("other_ca.pem");
        clientCertFile = dir.Join("client_cert.pem");
        clientKeyFile = dir.Join("client_key.pem");
        return dodada_test::WriteFileText(caFile, ca.CertPem()) &&
               dodada_test::WriteFileText(otherCaFile, otherCa.CertPem()) &&
               dodada_test::WriteFileText(clientCertFile, client.certPem) &&
               dodada_test::WriteFileText(clientKeyFile, client.keyPem);
    }

    // A started HTTPS server with the identity; a client certificate from
    // ca is required when requireClient is set.
    std::unique_ptr<http_server::HttpServer> Serve(const test_pki::Identity &id, bool requireClient,
                                                   const std::string &cipherList = "") const
    {
        http_server::ServerOptions options;
        options.tls = true;
        options.certPem = id.certPem;
        options.keyPem = id.keyPem;
        options.cipherList = cipherList;
        if (requireClient) {
            options.clientCaPem = ca.CertPem();
        }
        auto server = std::make_unique<http_server::HttpServer>(options);
        if (!server->Start()) {
            return nullptr;
        }
        server->Script("/tls", http_server::Response::Text(200, "secure"));
        return server;
    }
};

}  // namespace http_test

#endif
