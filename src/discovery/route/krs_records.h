// The records that every piece of the route-service client shares: the
// internal base info, the answer in memory, the route configuration records
// (one RouteConfig per route configuration file) and the client instance.
// Inside the client strings are byte strings; lists keep file order, maps are
// ordered by key.
#ifndef DODADA_DISCOVERY_ROUTE_KRS_RECORDS_H
#define DODADA_DISCOVERY_ROUTE_KRS_RECORDS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "discovery/route/ct_string.h"

namespace netcradle {
class ThreadPool;
}

namespace krs {

class KrsBaseInfoInner {
public:
    virtual ~KrsBaseInfoInner() = default;

    std::string reg_country;          // query key and routeBy source; cache key
    std::string ser_country;          // query key and routeBy source; cache key
    std::string issue_country;        // query key and routeBy source; cache key
    std::string country_source;       // query key
    std::string app_name;             // replaced by the application route file's first application
    std::string package_name;         // user agent; cache key
    std::string package_version;      // user agent
    std::string os_name;              // user agent
    std::string os_version;           // user agent
    std::string reserved_device_text; // read by nobody
    std::string device_name;          // user agent
    std::string product_line;         // user agent
    std::string product_name;         // user agent
    std::string ca_file_path;         // certificate bundle of the route request
    std::string cache_file_path;      // the cache folder, then the cache file in it
    std::string service_config_path;  // a path, or the marker "NO_SERVICE_CONFIGURE_FILE"
    std::string router_files_folder;  // the route configuration files
    std::string proxy_address;        // a proxy is used when not empty
    std::string proxy_user_name;
    netcradle::CtString proxy_password;
};

// Service name to key to url.
using ServiceUrls = std::map<std::string, std::map<std::string, std::string>>;

class ServiceUrlInfo {
public:
    virtual ~ServiceUrlInfo() = default;

    std::map<std::string, std::string> errorList;  // service name to error string ("NOT_FIND_COUNTRY")
    int32_t resultCode = 0;
    std::string errorDesc;
    ServiceUrls services;
};

struct RouteCountryGroup {
    std::string id;
    std::string name;
    std::vector<std::string> countries;
    std::string description;
};

struct RouteServing {
    std::string countryGroup;
    std::map<std::string, std::string> addresses;  // key to url
};

struct RouteService {
    std::string name;
    std::string routeBy;
    std::vector<RouteServing> servings;
    std::vector<RouteCountryGroup> countryGroups;
};

struct RouteApplication {
    std::string name;
    std::vector<RouteService> customServices;
    std::vector<std::string> services;
    int32_t cacheControl = 0;
};

struct RouteConfig {
    std::vector<RouteApplication> applications;
    std::vector<RouteService> services;
    std::vector<RouteCountryGroup> countryGroups;
    std::string version;
};

class KrsClientInstance {
public:
    virtual ~KrsClientInstance() = default;

    std::shared_ptr<KrsBaseInfoInner> baseInfo;
    std::vector<std::string> serviceList;     // every service name of the route configuration
    std::vector<std::string> requestHeaders;  // header lines of the route-server request
    std::string queryString;                  // of the route-server request; also the cache's "Rule"
    ServiceUrlInfo serviceUrlInfo;            // the answer in memory
    int64_t cacheTime = 0;                    // the cache head's "Cache-time"
    int64_t expireTime = 0;                   // seconds since 1970; the answer is valid up to it
    int64_t expires = 0;                      // the cache head's "Expires"; 0 once expired
    std::string allowOrigin;                  // the cache head's "Access-Control-Allow-Origin"
    std::vector<std::string> serverUrls;      // base url with the query endpoint appended
    int32_t queryTimeout = 0;                 // route-server request time-out
    std::vector<RouteConfig> appRouteConfigs;
    std::vector<RouteConfig> sdkRouteConfigs;
    bool cacheStatusOk = false;               // the cache head's "Cache-status" was "success"
    std::string serviceName;                  // shown in the user agent; never set
    std::shared_ptr<netcradle::ThreadPool> threadPool;
    // The route-server requests run on a pool of their own: a lookup that
    // refreshes on a worker of threadPool waits for them, and would starve
    // them if every worker of threadPool were such a lookup.
    std::shared_ptr<netcradle::ThreadPool> requestPool;
};

}  // namespace krs

#endif
