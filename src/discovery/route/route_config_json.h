// The JSON formats of the route-service configuration files: the server
// configuration (where the route server is) and the route configuration
// (services, their servings and country groups). Required keys and JSON types
// are enforced by the JSON library, whose exception (nlohmann::json::
// exception; parse_error for text that is no JSON) leaves these functions
// with its text.
#ifndef DODADA_DISCOVERY_ROUTE_ROUTE_CONFIG_JSON_H
#define DODADA_DISCOVERY_ROUTE_ROUTE_CONFIG_JSON_H

#include <cstdint>
#include <string>
#include <vector>

#include "discovery/route/krs_records.h"

namespace krs {

// The route-server request time-out in seconds, bounded like the HTTP
// transport's time-outs: a value outside 1 to 3600 takes the default. A
// time-out of 0 would mean none at all: libcurl would wait without end
// while the server logic stopped waiting at once.
constexpr int32_t kQueryTimeoutMin = 1;
constexpr int32_t kQueryTimeoutMax = 3600;
constexpr int32_t kQueryTimeoutDefault = 30;

struct ServerConfig {
    std::vector<std::string> baseUrls;
    std::string queryEndpoint;
    int32_t queryTimeout = kQueryTimeoutDefault;
};

// {"krs_server": {"krs_base_url": [..], "krs_query_endpoint": "..",
// "krs_query_timeout": n}}; other keys are ignored. n must be an int; one
// outside kQueryTimeoutMin..kQueryTimeoutMax becomes kQueryTimeoutDefault.
ServerConfig ParseServerConfigText(const std::string &text);

// {"applications": [..], "services": [..], "countryOrAreaGroups" (else
// "countryGroups"): [..], "version": ".."}. Arrays of objects may be null
// (read as empty); of two alternative keys the first present one is read.
RouteConfig ParseRouteConfigText(const std::string &text);

}  // namespace krs

#endif
