// Loopback HTTP and HTTPS server on libwebsockets for the tests: listens on
// 127.0.0.1 at a port the system chooses, answers each path from a script
// (status, headers, plain, chunked or gzip bodies, endless bodies, delays,
// stalls, ranges, HEAD) and records every request with its body. Unscripted paths get 404.
// Run one TLS server at a time in a process: with two TLS contexts alive at
// once libwebsockets 4.1 never frees the first one's OpenSSL context.
#ifndef DODADA_TOOLS_HTTP_SERVER_H
#define DODADA_TOOLS_HTTP_SERVER_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http_script.h"

namespace http_server {

struct ServerOptions {
    bool tls = false;
    std::string certPem;     // server certificate and key (tls)
    std::string keyPem;
    std::string clientCaPem; // when set: a client certificate from this CA is required
    std::string cipherList;  // TLS 1.2 cipher list; empty: the library's default
};

class HttpServer {
public:
    using Options = ServerOptions;

    HttpServer();
    explicit HttpServer(Options options);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    bool Start();
    void Stop();
    int Port() const;
    // "http://127.0.0.1:port" or "https://127.0.0.1:port".
    std::string BaseUrl() const;

    // Answers for a path (no query): played in order, the last one repeats.
    void Script(const std::string &path, std::vector<Response> responses);
    void Script(const std::string &path, Response response);
    // Answers for a path made from the request itself (its body read); runs
    // on the server's thread and takes precedence over a script.
    using Handler = std::function<Response(const Request &)>;
    void Handle(const std::string &path, Handler handler);
    // Request headers outside the server's known set that are recorded too
    // (e.g. "x-trace").
    void CaptureHeader(const std::string &name);

    std::vector<Request> Requests() const;
    // Waits until at least count requests have arrived (their bodies read);
    // false after timeoutMs.
    bool WaitForRequests(size_t count, int timeoutMs) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace http_server

#endif
