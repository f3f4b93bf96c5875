// The core of the route-service client. KrsInit checks the inner base info,
// reads the server configuration (route server urls and time-out) and the
// route configuration files of the router folder (with the list of service
// names sent to the route server), names the cache file, starts the pools and
// the server logic and runs the first lookup. Afterwards the helper answers
// url lookups from memory, refreshing an expired answer through the server
// logic, on the caller's thread or as a task on the pool with a callback.
// Every configuration step stores nothing when it fails; what an earlier step
// stored stays.
//
// One mutex covers a refresh and the reads of the answer and its expiry, so
// lookups may come from several threads at once; a refresh found needed by
// several of them runs once.
#ifndef DODADA_DISCOVERY_ROUTE_KRS_CLIENT_HELPER_H
#define DODADA_DISCOVERY_ROUTE_KRS_CLIENT_HELPER_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/route/ct_url_map.h"
#include "discovery/route/krs_error_code.h"
#include "discovery/route/krs_module_context.h"
#include "discovery/route/krs_records.h"
#include "discovery/route/krs_server_logic.h"

namespace netcradle {

// The marker that service_config_path holds when no server configuration
// file was found.
extern const char *const kNoServiceConfigFile;
// The application route configuration file, and the name parts of the SDK
// route configuration files.
extern const char *const kAppRouteConfigPrefix;
extern const char *const kSdkRouteConfigPrefix;
extern const char *const kRouteConfigSuffix;

class KrsClientHelper : public std::enable_shared_from_this<KrsClientHelper> {
public:
    using UrlsCallback = void (*)(const CtUrlMap &urls, KrsErrorCodeType code);
    using UrlCallback = void (*)(const CtString &url, KrsErrorCodeType code);

    // Workers of each of the two pools.
    static constexpr int64_t kWorkerLimit = 6;

    KrsClientHelper(const std::shared_ptr<krs::KrsBaseInfoInner> &baseInfo,
                    const std::shared_ptr<KrsModuleContext> &moduleContext);
    virtual ~KrsClientHelper() = default;

    // The whole start-up; the first lookup's result at its end.
    int KrsInit();
    // The service's key-to-url map into urls: 0, 18 (none), 19 to 24 or 1
    // (an error string), or a failed refresh's code; urls is untouched
    // unless 0. 1 before KrsInit made the server logic.
    int GetServiceUrls(const std::string &serviceName, std::map<std::string, std::string> &urls);
    // The same for one key; url is untouched unless 0.
    int GetServiceUrlByKey(const std::string &serviceName, const std::string &key, std::string &url);
    // The lookups on the pool; the callback runs on a worker, or on the
    // calling thread with code 1 when there is no pool or it refused the task.
    void AsyncGetKrsUrls(const std::string &serviceName, UrlsCallback callback);
    void AsyncGetKrsUrl(const std::string &serviceName, const std::string &key, UrlCallback callback);

    // The first empty required field is logged: 2; else 0.
    int CheckBaseInfo();
    // cache_file_path: the cache folder joined with the digest of the cache
    // key.
    void MakeCacheFilePath();
    // Refreshes through the server logic once the answer has expired: 0 when
    // it has not or the refresh succeeded.
    int CheckCacheExpired();
    static int ErrorStringToCode(const std::string &error);
    // An ordered map as the interface's url map (ascending key order).
    static CtUrlMap ToCtUrlMap(const std::map<std::string, std::string> &urls);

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

    // Finds the service's map in memory; the error-string code or 18 when
    // there is none. The mutex is held.
    int FindServiceLocked(const std::string &serviceName, const std::map<std::string, std::string> **urls);

    std::shared_ptr<krs::KrsClientInstance> instance_;
    std::shared_ptr<krs::KrsServerLogic> serverLogic_;
    std::shared_ptr<krs::KrsBaseInfoInner> baseInfo_;
    std::shared_ptr<KrsModuleContext> moduleContext_;
    std::mutex mutex_;
};

}  // namespace netcradle

#endif
