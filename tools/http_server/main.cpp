// Standalone loopback HTTP(S) server: serves a fixed text on "/" and a file
// given on the command line at "/file", on 127.0.0.1, until interrupted.
//   http_server [--tls] [--cert PATH --key PATH] [--file PATH]
//               [--json URL-PATH FILE]...
// With --tls it makes a test CA and prints its certificate, so that a client
// can trust the server for the run; --cert and --key (PEM files) give the
// server's certificate chain and key instead (and imply --tls). --json
// answers every request to URL-PATH with the file's text as JSON, cacheable
// for 600 s (a route service's answer).
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "http_server.h"
#include "test_pki.h"

namespace {
volatile sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}

std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}
}  // namespace

int main(int argc, char **argv)
{
    http_server::HttpServer::Options options;
    std::string file;
    std::string certPath;
    std::string keyPath;
    std::vector<std::pair<std::string, std::string>> jsonAnswers;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--tls") == 0) {
            options.tls = true;
        } else if (strcmp(argv[i], "--cert") == 0 && i + 1 < argc) {
            certPath = argv[++i];
        } else if (strcmp(argv[i], "--key") == 0 && i + 1 < argc) {
            keyPath = argv[++i];
        } else if (strcmp(argv[i], "--json") == 0 && i + 2 < argc) {
            jsonAnswers.emplace_back(argv[i + 1], argv[i + 2]);
            i += 2;
        } else if (strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
            file = argv[++i];
        } else {
            fprintf(stderr, "usage: %s [--tls] [--cert PATH --key PATH] [--file PATH] [--json URL-PATH FILE]...\n",
                    argv[0]);
            return 2;
        }
    }
    if (!certPath.empty() || !keyPath.empty()) {
        options.tls = true;
        options.certPem = ReadText(certPath);
        options.keyPem = ReadText(keyPath);
        if (options.certPem.empty() || options.keyPem.empty()) {
            fprintf(stderr, "cannot read the certificate or the key\n");
            return 1;
        }
    } else if (options.tls) {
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
    for (const auto &answer : jsonAnswers) {
        http_server::Response r;
        r.status = 200;
        r.headers = {{"Content-Type", "application/json"}, {"Cache-Control", "max-age=600"}};
        r.body = ReadText(answer.second);
        if (r.body.empty()) {
            fprintf(stderr, "cannot read %s\n", answer.second.c_str());
            return 1;
        }
        server.Script(answer.first, r);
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
