// Standalone loopback signalling server: listens on 127.0.0.1, answers
// requests and sends NOTIFY_CONFIG after each handshake, until its standard
// input closes.
//   signal_server [--port N] [--tls] [--no-notify-config] [--answer-delay MS]
// With --tls a test CA and server certificate are made at start and the CA
// certificate is printed, for clients to trust.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "signal_server.h"
#include "test_pki.h"

int main(int argc, char **argv)
{
    signal_server::SignalServer::Options options;
    signal_server::Scenario scenario;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            options.port = atoi(argv[++i]);
        } else if (arg == "--tls") {
            options.tls = true;
        } else if (arg == "--no-notify-config") {
            scenario.notifyConfig = false;
        } else if (arg == "--answer-delay" && i + 1 < argc) {
            scenario.answerDelayMs = atoi(argv[++i]);
        } else {
            fprintf(stderr, "usage: %s [--port N] [--tls] [--no-notify-config] [--answer-delay MS]\n", argv[0]);
            return 2;
        }
    }
    if (options.tls) {
        signal_server::TestPki pki;
        if (!signal_server::MakeTestPki(&pki)) {
            fprintf(stderr, "cannot make the test certificates\n");
            return 1;
        }
        options.certPem = pki.serverCertPem;
        options.keyPem = pki.serverKeyPem;
        printf("%s", pki.caCertPem.c_str());
    }
    signal_server::SignalServer server(options);
    server.SetScenario(scenario);
    if (!server.Start()) {
        fprintf(stderr, "cannot listen\n");
        return 1;
    }
    printf("listening on %s\n", server.Url().c_str());
    fflush(stdout);
    int c;
    while ((c = getchar()) != EOF) {
    }
    server.Stop();
    printf("frames received: %zu\n", server.Frames().size());
    return 0;
}
