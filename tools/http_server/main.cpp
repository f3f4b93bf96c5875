// Standalone loopback HTTP(S) server: serves a fixed text on "/" and a file
// given on the command line at "/file", on 127.0.0.1, until interrupted.
//   http_server [--tls] [--file PATH]
// With --tls it makes a test CA and prints its certificate, so that a client
// can trust the server for the run.
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "http_server.h"
#include "test_pki.h"

namespace {
volatile sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}
}  // namespace

int main(int argc, char **argv)
{
    http_server::HttpServer::Options options;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--tls") == 0) {
            options.tls = true;
        } else if (strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
            file = argv[++i];
        } else {
            fprintf(stderr, "usage: %s [--tls] [--file PATH]\n", argv[0]);
            return 2;
        }
    }
    if (options.tls) {
        test_pki::TestPki pki;
        if (!test_pki::MakeTestPki(&pki)) {
            fprintf(stderr, "cannot make test certificates\n");
            return 1;
        }
        options.certPem = pki.serverCertPem;
        options.keyPem = pki.serverKeyPem;
        printf("%s", pki.caCertPem.c_str());
    }
    http_server::HttpServer server(options);
    server.Script("/", http_server::Response::Text(200, "loopback http server\n"));
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        http_server::Response r;
        r.body = contents.str();
        r.ranges = true;
        server.Script("/file", r);
    }
    if (!server.Start()) {
        fprintf(stderr, "cannot start the server\n");
        return 1;
    }
    printf("listening on %s\n", server.BaseUrl().c_str());
    fflush(stdout);
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    while (!g_stop) {
        usleep(100000);
    }
    server.Stop();
    return 0;
}
