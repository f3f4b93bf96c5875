// The core of the route-service client. This file holds what reads the
// configuration files at initialisation: the server configuration (route
// server urls and time-out), the route configuration files of the router
// folder, and the list of service names sent to the route server. Every step
// stores nothing when it fails; what an earlier step stored stays.
#ifndef DODADA_DISCOVERY_ROUTE_KRS_CLIENT_HELPER_H
#define DODADA_DISCOVERY_ROUTE_KRS_CLIENT_HELPER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "discovery/route/krs_error_code.h"
#include "discovery/route/krs_module_context.h"
#include "discovery/route/krs_records.h"

namespace netcradle {

// The marker that service_config_path holds when no server configuration
// file was found.
extern const char *const kNoServiceConfigFile;
// The application route configuration file, and the name parts of the SDK
// route configuration files.
extern const char *const kAppRouteConfigPrefix;
extern const char *const kSdkRouteConfigPrefix;
extern const char *const kRouteConfigSuffix;

class KrsClientHelper {
public:
    KrsClientHelper(const std::shared_ptr<krs::KrsBaseInfoInner> &baseInfo,
                    const std::shared_ptr<KrsModuleContext> &moduleContext);
    virtual ~KrsClientHelper() = default;

    // A new client instance over the base info, replacing any earlier one:
    // 0, or 3 without a base info.
    int CreateInstance();
    const std::shared_ptr<krs::KrsClientInstance> &Instance() const { return instance_; }

    // The server configuration into serverUrls and queryTimeout: 0, 6 (no
    // file), 7 (unreadable or empty), 9 (no JSON), 10 (a key missing or
    // mistyped, or no base url).
    int ParseServerConfig();
    // The route configuration files into appRouteConfigs and sdkRouteConfigs,
    // then serviceList, then app_name from the first application: 0, 11 (no
    // file), 12 or 13 (unreadable), 14 (no JSON, a key missing or mistyped).
    int ParseRouteAndServiceList();
    // Bare names of the folder's non-folder entries that match, in listing
    // order. The application file is matched whole; others by prefix and
    // suffix.
    std::vector<std::string> ListRouteConfigFiles(const std::string &folder, const std::string &prefix,
                                                  const std::string &suffix) const;
    // Reads and parses the files of the router folder: 0, 12 or 13. A JSON
    // error leaves as the JSON library's exception.
    int ParserRouteConfigFiles(const std::vector<std::string> &appFiles, const std::vector<std::string> &sdkFiles,
                               std::vector<krs::RouteConfig> &appConfigs, std::vector<krs::RouteConfig> &sdkConfigs);
    // The current application's services, then every SDK service, runs of
    // equal adjacent names collapsed.
    std::vector<std::string> GetAllServiceList() const;

private:
    int ReadRouteFiles(const std::vector<std::string> &names, const char *debugText, const char *errorText,
                       int errorCode, std::vector<krs::RouteConfig> &configs);

    std::shared_ptr<krs::KrsClientInstance> instance_;
    std::shared_ptr<krs::KrsBaseInfoInner> baseInfo_;
    std::shared_ptr<KrsModuleContext> moduleContext_;
};

}  // namespace netcradle

#endif
