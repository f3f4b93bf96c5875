// A scripted TCP listener on 127.0.0.1 for the answers a regular HTTP server
// would never send (status 600, a header line starting with ":"), for stalls
// at any byte, and to play forward proxy or reverse-proxy target. It reads
// each request head (and a Content-Length body), records it raw and answers
// with the scripted bytes, then closes the connection.
#ifndef DODADA_TOOLS_RAW_RESPONDER_H
#define DODADA_TOOLS_RAW_RESPONDER_H

#include <memory>
#include <string>
#include <vector>

namespace http_server {

class RawResponder {
public:
    struct Reply {
        std::string bytes;   // written as they are
        bool stall = false;  // after the bytes, keep the connection open and silent
    };

    RawResponder();
    ~RawResponder();
    RawResponder(const RawResponder &) = delete;
    RawResponder &operator=(const RawResponder &) = delete;

    bool Start();
    void Stop();
    int Port() const;
    void SetReply(Reply reply);
    // Each request as received: head (request line and header lines, CR LF
    // kept) followed by its body.
    std::vector<std::string> Requests() const;
    bool WaitForRequests(size_t count, int timeoutMs) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The value of a header in a raw request head (name in any case); empty when
// absent.
std::string RawHeader(const std::string &request, const std::string &name);

}  // namespace http_server

#endif
