// How a WebSocket link's URL becomes the library's connect settings.
#ifndef DODADA_ANALYTICS_FRAMEWORK_WEBSOCKET_URL_H
#define DODADA_ANALYTICS_FRAMEWORK_WEBSOCKET_URL_H

#include <string>

namespace framework {

struct WsUrlParts {
    std::string scheme;
    std::string host;
    int port = 0;       // the scheme's default (80 ws, 443 wss) when absent
    std::string path;   // exactly one leading "/"; "/" when absent
    bool tls = false;   // scheme "wss" or "https", in any letter case
};

// False when the library's parser refuses the URL or its scheme is none of
// "ws", "wss", "http" and "https" (in any letter case).
bool WsSplitUrl(const std::string &url, WsUrlParts *out);

}  // namespace framework

#endif
