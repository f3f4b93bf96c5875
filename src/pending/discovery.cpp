// Stand-in for server discovery until the domain query is built: an init
// record's domain that is a WebSocket URL ("ws://host:port/path" or
// "wss://...") is taken as the signalling server, as the domain query would
// store its result; any other domain starts no query and sets nothing.
#include <cstdlib>
#include <cstring>
#include <string>

#include "discovery/rtc_domain_query.h"
#include "service/rtc_config.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kMaxPort = 65535;

// Splits "scheme://host[:port][/path]"; false when the text is not such a
// URL with a ws or wss scheme.
bool ParseUrl(const std::string &url, std::string *scheme, std::string *host, uint32_t *port, std::string *path)
{
    const size_t sep = url.find("://");
    if (sep == std::string::npos) {
        return false;
    }
    *scheme = url.substr(0, sep);
    if (*scheme != "ws" && *scheme != "wss") {
        return false;
    }
    const std::string rest = url.substr(sep + 3);
    const size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    *path = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    const size_t colon = authority.rfind(':');
    *port = *scheme == "wss" ? 443U : 80U;
    *host = authority;
    if (colon != std::string::npos && authority.find(']') == std::string::npos) {
        *host = authority.substr(0, colon);
        char *end = nullptr;
        const std::string digits = authority.substr(colon + 1);
        const unsigned long value = strtoul(digits.c_str(), &end, 10);
        if (digits.empty() || end == nullptr || *end != '\0' || value == 0 || value > kMaxPort) {
            return false;
        }
        *port = (uint32_t)value;
    }
    return !host->empty();
}

}  // namespace

extern "C" {

void RtcDomainQueryInit(void *cfg)
{
    const RtcServiceGlobalCfg *global = cfg != nullptr ? static_cast<const RtcServiceGlobalCfg *>(cfg)
                                                       : RtcConfigGetGlobalCfg();
    std::string scheme;
    std::string host;
    std::string path;
    uint32_t port = 0;
    if (global == nullptr || !ParseUrl(global->routeKey, &scheme, &host, &port, &path)) {
        RTC_LOG_WARN("server discovery is not built: domain query not started");
        return;
    }
    if (scheme == "ws") {
        RTC_LOG_WARN("the application gave a plain ws signalling URL: the link will not use TLS");
    }
    (void)RtcSetWebsocketGlobalCfg(host.c_str(), path.c_str(), scheme.c_str(), port);
}

void RtcDomainQueryUninit(void)
{
    RTC_LOG_WARN("server discovery is not built: no domain query to stop");
}

}  // extern "C"
