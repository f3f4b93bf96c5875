// URL splitting with the library's own parser.
#include "analytics/framework/websocket_url.h"

#include <libwebsockets.h>

#include <vector>

namespace framework {

bool WsSplitUrl(const std::string &url, WsUrlParts *out)
{
    if (out == nullptr) {
        return false;
    }
    std::vector<char> buf(url.begin(), url.end());
    buf.push_back('\0');
    const char *scheme = nullptr;
    const char *host = nullptr;
    const char *path = nullptr;
    int port = 0;
    if (lws_parse_uri(buf.data(), &scheme, &host, &port, &path) != 0 || scheme == nullptr || host == nullptr) {
        return false;
    }
    out->scheme = scheme;
    out->host = host;
    out->tls = out->scheme == "wss";
    if (port == 0) {
        port = out->tls ? 443 : 80;
    }
    out->port = port;
    std::string p = path != nullptr ? path : "";
    size_t first = p.find_first_not_of('/');
    out->path = "/" + (first == std::string::npos ? std::string() : p.substr(first));
    return true;
}

}  // namespace framework
