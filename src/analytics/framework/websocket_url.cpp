// URL splitting with the library's own parser.
#include "analytics/framework/websocket_url.h"

#include <libwebsockets.h>
#include <strings.h>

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
    // Schemes in any letter case (RFC 3986); TLS for "wss" (and "https"),
    // none for "ws" (and "http"). Any other scheme is refused rather than
    // connected without TLS.
    const bool tls = strcasecmp(scheme, "wss") == 0 || strcasecmp(scheme, "https") == 0;
    if (!tls && strcasecmp(scheme, "ws") != 0 && strcasecmp(scheme, "http") != 0) {
        return false;
    }
    out->scheme = scheme;
    out->host = host;
    out->tls = tls;
    if (port == 0) {
        port = out->tls ? 443 : 80;
    }
    out->port = port;
    std::string p = path != nullptr ? path : "";
    size_t first = p.find_first_not_of('/');
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on
    // "/" + string.
    out->path.assign(1, '/');
    if (first != std::string::npos) {
        out->path.append(p, first, std::string::npos);
    }
    return true;
}

}  // namespace framework
