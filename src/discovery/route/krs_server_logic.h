// The server logic of the route-service client: it fills the client's answer
// in memory. This file holds the local lookup, the last resort when neither
// the cache file nor the route server answers: every configured service is
// routed from the route configuration files, by the client's country
// ("routeBy"), the country groups and the servings' addresses.
#ifndef DODADA_DISCOVERY_ROUTE_KRS_SERVER_LOGIC_H
#define DODADA_DISCOVERY_ROUTE_KRS_SERVER_LOGIC_H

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

class KrsServerLogic {
public:
    KrsServerLogic(const std::shared_ptr<netcradle::KrsModuleContext> &moduleContext,
                   const std::shared_ptr<KrsClientInstance> &instance);
    virtual ~KrsServerLogic() = default;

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
