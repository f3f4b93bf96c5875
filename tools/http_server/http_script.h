// What the loopback HTTP server answers and what it records.
#ifndef DODADA_TOOLS_HTTP_SCRIPT_H
#define DODADA_TOOLS_HTTP_SCRIPT_H

#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

namespace http_server {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One scripted answer.
struct Response {
    enum class Encoding { kPlain, kChunked, kGzip };

    int status = 200;
    HeaderList headers;    // written as given (names keep their case)
    std::string body;
    Encoding encoding = Encoding::kPlain;
    int delayMs = 0;       // wait before the status line
    bool stall = false;    // send the headers and half the body, then nothing
    bool ranges = false;   // answer "Range: bytes=a-b" with 206 and that part
    // When set: an answer without end. The body goes out chunked and as it
    // is (encoding ignored), then this text again and again until the
    // client leaves.
    std::string repeat;

    static Response Text(int status, std::string body);
};

// One request as the server read it.
struct Request {
    std::string method;
    std::string uri;       // path and query
    std::string path;      // without the query
    HeaderList headers;    // names in lower case
    std::string body;
    std::string clientCertName; // common name of the client certificate
    std::string cipher;         // negotiated TLS cipher suite

    // The first value of a header (name in any case); empty when absent.
    std::string Header(const std::string &name) const;
    bool HasHeader(const std::string &name) const;
};

// The part of a body a Range header asks for: false when the header is not
// a single satisfiable "bytes=first-last" or "bytes=first-" range.
bool ParseRange(const std::string &range, size_t total, size_t *first, size_t *last);

// The body compressed as one gzip member.
std::string Gzip(const std::string &body);
// One gzip member of piece repeated times, compressed a piece at a time (a
// large decoded size without holding it).
std::string GzipRepeated(const std::string &piece, size_t times);

}  // namespace http_server

#endif
