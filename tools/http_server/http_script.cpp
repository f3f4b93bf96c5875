// Helpers of the scripted answers: header lookup, ranges, gzip.
#include "http_script.h"

#include <strings.h>
#include <zlib.h>

#include <cstdlib>

namespace http_server {

// Builds plain-text responses, looks up request headers, parses byte ranges and makes gzip bodies
// for scripted answers. The functions share no state and report failure by their result: false
// from ParseRange, an empty string from the gzip functions and from Header.
Response Response::Text(int status, std::string body)
{
    Response r;
    r.status = status;
    r.headers.emplace_back("Content-Type", "text/plain");
    r.body = std::move(body);
    return r;
}

std::string Request::Header(const std::string &name) const
{
    for (const auto &h : headers) {
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) {
            return h.second;
        }
    }
    return "";
}

// Tells a missing header from an empty one, which Header returns alike.
bool Request::HasHeader(const std::string &name) const
{
    for (const auto &h : headers) {
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

// Takes one range with a start; lists and suffix forms such as "bytes=-500" fail. The bounds are
// inclusive and the outputs are written only on success. For a total of 1000, "bytes=500-" gives
// 500 to 999 and "bytes=900-2000" gives 900 to 999, while a start of 1000 fails.
bool ParseRange(const std::string &range, size_t total, size_t *first, size_t *last)
{
    const std::string prefix = "bytes=";
    // A zero total must fail here, or total - 1 below would wrap around.
    if (range.compare(0, prefix.size(), prefix) != 0 || total == 0) {
        return false;
    }
    std::string bounds = range.substr(prefix.size());
    size_t dash = bounds.find('-');
    if (dash == std::string::npos || dash == 0 || bounds.find(',') != std::string::npos) {
        return false;
    }
    char *end = nullptr;
    unsigned long long a = strtoull(bounds.c_str(), &end, 10);
    if (end != bounds.c_str() + dash) {
        return false;
    }
    unsigned long long b = total - 1;
    if (dash + 1 < bounds.size()) {
        b = strtoull(bounds.c_str() + dash + 1, &end, 10);
        if (*end != '\0') {
            return false;
        }
    }
    if (a >= total || b < a) {
        return false;
    }
    *first = (size_t)a;
    *last = b >= total ? total - 1 : (size_t)b;
    return true;
}

std::string Gzip(const std::string &body)
{
    z_stream zs{};
    // 31 is a 15-bit window plus 16, which selects the gzip wrapper.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return "";
    }
    // One deflate call has to finish the stream, so the buffer is sized for the worst case.
    std::string out(deflateBound(&zs, body.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data()));
    zs.avail_in = (uInt)body.size();
    zs.next_out = reinterpret_cast<Bytef *>(&out[0]);
    zs.avail_out = (uInt)out.size();
    int ret = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return ret == Z_STREAM_END ? out : "";
}

// Compresses piece by piece, so the full repeated text is never held in memory.
std::string GzipRepeated(const std::string &piece, size_t times)
{
    z_stream zs{};
    if (piece.empty() || deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        return "";
    }
    std::string out;
    char buffer[65536];
    int ret = Z_OK;
    // Runs times + 1 passes: for 3 repeats, passes 0 to 2 feed the piece and pass 3 feeds nothing
    // and finishes the stream.
    for (size_t i = 0; i <= times && ret == Z_OK; ++i) {
        const bool last = i == times;
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data()));
        zs.avail_in = last ? 0 : (uInt)piece.size();
        // A completely filled buffer may mean more output is waiting, so deflate is called again
        // before new input is set.
        do {
            zs.next_out = reinterpret_cast<Bytef *>(buffer);
            zs.avail_out = sizeof(buffer);
            ret = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof(buffer) - zs.avail_out);
        } while (zs.avail_out == 0 && ret == Z_OK);
    }
    deflateEnd(&zs);
    return ret == Z_STREAM_END ? out : "";
}

}  // namespace http_server
