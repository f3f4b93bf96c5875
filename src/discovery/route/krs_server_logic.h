// The server logic of the route-service client: it fills the client's answer
// in memory from three sources tried in order: the cache file (the route
// server's last answer, a small text head and the JSON body), the route
// server (an HTTPS POST to each configured url in turn, run on the request
// pool), and the local lookup, the last resort: every configured service is
// routed from the route configuration files, by the client's country
// ("routeBy"), the country groups and the servings' addresses.
#ifndef DODADA_DISCOVERY_ROUTE_KRS_SERVER_LOGIC_H
#define DODADA_DISCOVERY_ROUTE_KRS_SERVER_LOGIC_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "discovery/route/krs_error_code.h"
#include "discovery/route/krs_module_context.h"
#include "discovery/route/krs_records.h"

namespace krs {

// Error strings of a locally routed service.
extern const char *const kNotFindCountry;
extern const char *const kNotFindServingCountryGroup;

// Seconds after a cache time during which a successful answer holds back a
// new server query, and for which a failure suppresses one.
constexpr int64_t kSuppressSeconds = 300;

class KrsServerLogic {
public:
    // One route-server request's outcome, from a request worker to the
    // waiting lookup.
    struct KrsRequestResult {
        int32_t code = 1;  // 0 when the server answered with status 200
        std::string text;  // the cache text to store; empty when none was made
    };

    KrsServerLogic(const std::shared_ptr<netcradle::KrsModuleContext> &moduleContext,
                   const std::shared_ptr<KrsClientInstance> &instance);
    virtual ~KrsServerLogic() = default;

    // The full lookup: the cache file (useCache), the route server unless a
    // success less than 300 s old holds it back, then the local lookup
    // (allowLocal). 0 with an answer in memory; 1 when cache and server gave
    // none and no local lookup ran; else the local lookup's result.
    int GetAllServiceUrl(bool allowLocal, bool useCache);
    // Reads the cache file into memory: 0 when it holds a success within its
    // max-age; 1 otherwise (an expired answer is loaded all the same).
    int GetAllServiceUrlFromCache();
    // One cache text (head, blank line, body) as GetAllServiceUrlFromCache
    // reads it.
    int ParseCacheText(const std::string &text);
    // Asks the route server urls in turn; the first answer with status 200
    // is written to the cache file and read back. 0 or 1.
    int GetAllServiceUrlFromServer();
    // The cache head lines: 0 for a success record, else 1.
    int ParaseHeaders(const std::vector<std::string> &lines);
    // The answer body: 0 with the answer in memory, else 1 (memory unchanged).
    int ParaseBody(const std::string &body);
    std::string MakeUserAgent();
    std::string MakeQueryStr();
    // One request, on a request worker.
    static KrsRequestResult ThreadFunc(const std::shared_ptr<KrsClientInstance> &instance,
                                       const std::shared_ptr<netcradle::KrsModuleContext> &moduleContext,
                                       const std::string &url);
    static KrsRequestResult RunRequest(const std::shared_ptr<KrsClientInstance> &instance,
                                       const std::shared_ptr<netcradle::KrsModuleContext> &moduleContext,
                                       const std::string &url);

    // Routes the SDK configurations, then for each application configuration
    // the current application's custom services and the configuration's own
    // services; a service routed again later replaces the earlier map. 0 with
    // the new answer in the instance's serviceUrlInfo; 15, 16 or 17 (and 1
    // without an instance or base info) leave the answer unchanged.
    int GetAllServiceUrlFromLocal();
    // Routes the services into result (service name to key to url) and info's
    // errorList: 0, 15 (empty name) or 16 (empty routeBy).
    int ParseRouteServices(ServiceUrlInfo &info, ServiceUrls &result, const std::vector<RouteService> &services,
                           const std::vector<RouteCountryGroup> &configGroups);
    // The id of the first group (the service's own when it has any, else the
    // configuration's) listing the country; empty when none does.
    std::string GetCountryGroupCode(const std::vector<RouteCountryGroup> &configGroups,
                                    const std::vector<RouteCountryGroup> &serviceGroups,
                                    const std::string &country);

private:
    // The first source of the ">" list with a value; empty when none has.
    std::string CountryFromRouteBy(const std::string &routeBy) const;

    std::shared_ptr<netcradle::KrsModuleContext> moduleContext_;
    std::shared_ptr<KrsClientInstance> instance_;
};

}  // namespace krs

#endif
