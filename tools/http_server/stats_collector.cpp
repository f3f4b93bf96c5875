// The statistics collector: gzip inflation and JSON array parsing of the
// uploads the loopback server recorded.
#include "stats_collector.h"

#include <zlib.h>

#include <nlohmann/json.hpp>

namespace http_server {

// Inflates chunk by chunk into out, which keeps the part already inflated when the data turns out
// to be cut or damaged.
bool Gunzip(const std::string &in, std::string *out)
{
    z_stream stream{};
    // 16 + 15: a gzip wrapper with the largest window.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    out->clear();
    char chunk[16384];
    int ret = Z_OK;
    while (ret == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof(chunk);
        ret = inflate(&stream, Z_NO_FLUSH);
        out->append(chunk, sizeof(chunk) - stream.avail_out);
        // Input used up with room left in chunk means the stream was cut short. With chunk full,
        // more output may still be pending, so inflate is called again.
        if (ret == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            break;
        }
    }
    // Bytes after the end of the stream, a second gzip member included, make the result false.
    const bool whole = ret == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole;
}

StatsCollector::StatsCollector(HttpServer &server, std::vector<Response> answers) : server_(server)
{
    Answer(std::move(answers));
}

void StatsCollector::Answer(std::vector<Response> answers)
{
    server_.Script(kStatsCollectorPath, std::move(answers));
}

std::string StatsCollector::Host() const
{
    return "127.0.0.1:" + std::to_string(server_.Port());
}

// Rebuilt from the server's request log at each call. An upload that fails to inflate or parse
// stays in the list with its flag false.
std::vector<StatsUpload> StatsCollector::Uploads() const
{
    std::vector<StatsUpload> uploads;
    for (const Request &request : server_.Requests()) {
        if (request.path != kStatsCollectorPath) {
            continue;
        }
        StatsUpload upload;
        upload.method = request.method;
        upload.authorization = request.Header("authorization");
        upload.contentEncoding = request.Header("content-encoding");
        upload.inflated = Gunzip(request.body, &upload.text);
        if (upload.inflated) {
            // With exceptions off, bad JSON gives a discarded value, for which is_array is false.
            const nlohmann::json array = nlohmann::json::parse(upload.text, nullptr, false);
            upload.parsed = array.is_array();
            if (upload.parsed) {
                for (const auto &record : array) {
                    // dump writes object keys in sorted order, not in the order they were sent.
                    upload.records.push_back(record.dump());
                }
            }
        }
        uploads.push_back(std::move(upload));
    }
    return uploads;
}

}  // namespace http_server
