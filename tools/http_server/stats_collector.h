// A statistics collector on the loopback HTTP(S) server: answers POST
// /v1/api/vlrtc_client/log_report from a script (status, delay) and turns
// every upload it received back into its records: the gzip body inflated
// and parsed as one JSON array, with the headers that must come with it.
#ifndef DODADA_TOOLS_STATS_COLLECTOR_H
#define DODADA_TOOLS_STATS_COLLECTOR_H

#include <string>
#include <vector>

#include "http_server.h"

namespace http_server {

inline constexpr const char *kStatsCollectorPath = "/v1/api/vlrtc_client/log_report";

// One upload as the collector read it.
struct StatsUpload {
    std::string method;
    std::string authorization;    // the "Authorization" header
    std::string contentEncoding;  // the "Content-Encoding" header
    bool inflated = false;        // the body is one whole gzip stream
    bool parsed = false;          // ... holding one JSON array
    std::string text;             // the inflated body
    std::vector<std::string> records; // each array element, dumped compactly
    bool Valid(const std::string &token) const
    {
        return method == "POST" && authorization == token && contentEncoding == "gzip" && inflated && parsed;
    }
};

// Inflates one gzip stream; false when the bytes are not a whole stream.
bool Gunzip(const std::string &in, std::string *out);

class StatsCollector {
public:
    // Scripts the collector's path on server (answers played in order, the
    // last one repeats).
    StatsCollector(HttpServer &server, std::vector<Response> answers);
    void Answer(std::vector<Response> answers);
    // Every upload the server received so far, in order.
    std::vector<StatsUpload> Uploads() const;
    // "https://127.0.0.1:port" without the scheme: the collector's host.
    std::string Host() const;

private:
    HttpServer &server_;
};

}  // namespace http_server

#endif
