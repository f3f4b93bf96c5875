// The local lookup of KrsServerLogic.
#include "discovery/route/krs_server_logic.h"

#include "discovery/route/string_util.h"

namespace krs {

using netcradle::LOG_LEVEL_ERROR;
using netcradle::LOG_LEVEL_INFO;

const char *const kNotFindCountry = "NOT_FIND_COUNTRY";
const char *const kNotFindServingCountryGroup = "NOT_FIND_SERVING_COUNTRY_GROUP";

namespace {

const char *const kUnconditional = "unconditional";

// The addresses of the servings, in serving order; the first serving to name
// a key keeps it. Without a group every serving counts.
std::map<std::string, std::string> MergeServings(const std::vector<RouteServing> &servings, const std::string *group)
{
    std::map<std::string, std::string> urls;
    for (const RouteServing &serving : servings) {
        if (group == nullptr || serving.countryGroup == *group) {
            urls.insert(serving.addresses.begin(), serving.addresses.end());
        }
    }
    return urls;
}

}  // namespace

KrsServerLogic::KrsServerLogic(const std::shared_ptr<netcradle::KrsModuleContext> &moduleContext,
                               const std::shared_ptr<KrsClientInstance> &instance)
    : moduleContext_(moduleContext), instance_(instance)
{
}

std::string KrsServerLogic::CountryFromRouteBy(const std::string &routeBy) const
{
    const KrsBaseInfoInner &base = *instance_->baseInfo;
    for (const std::string &source : netcradle::Split(routeBy, ">")) {
        const std::string *value = nullptr;
        if (source == "ser_country") {
            value = &base.ser_country;
        } else if (source == "reg_country") {
            value = &base.reg_country;
        } else if (source == "issue_country") {
            value = &base.issue_country;
        }
        if (value != nullptr && !value->empty()) {
            return *value;
        }
    }
    return std::string();
}

std::string KrsServerLogic::GetCountryGroupCode(const std::vector<RouteCountryGroup> &configGroups,
                                                const std::vector<RouteCountryGroup> &serviceGroups,
                                                const std::string &country)
{
    const std::vector<RouteCountryGroup> &groups = serviceGroups.empty() ? configGroups : serviceGroups;
    if (groups.empty()) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR,
                "Router Configure Error:  neither custom country groups nor default country groups");
        return std::string();
    }
    for (const RouteCountryGroup &group : groups) {
        for (const std::string &member : group.countries) {
            if (member == country) {
                return group.id;
            }
        }
    }
    return std::string();
}

int KrsServerLogic::ParseRouteServices(ServiceUrlInfo &info, ServiceUrls &result,
                                       const std::vector<RouteService> &services,
                                       const std::vector<RouteCountryGroup> &configGroups)
{
    for (const RouteService &service : services) {
        if (service.name.empty()) {
            KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "service name is empty");
            return netcradle::KRS_SERVICE_NAME_EMPTY;
        }
        if (service.routeBy == kUnconditional) {
            result[service.name] = MergeServings(service.servings, nullptr);
            continue;
        }
        if (service.routeBy.empty()) {
            KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "configure routeBy is empty");
            return netcradle::KRS_ROUTE_BY_EMPTY;
        }
        const std::string country = CountryFromRouteBy(service.routeBy);
        if (country.empty()) {
            KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "cannot get the actual Contry Code");
            info.errorList[service.name] = kNotFindCountry;
            continue;
        }
        const std::string group = GetCountryGroupCode(configGroups, service.countryGroups, country);
        KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "Service: %s", service.name.c_str());
        if (group.empty()) {
            KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "cannot get the actual Contry Group Code");
            info.errorList[service.name] = kNotFindServingCountryGroup;
            continue;
        }
        result[service.name] = MergeServings(service.servings, &group);
    }
    return netcradle::KRS_SUCCESS;
}

int KrsServerLogic::GetAllServiceUrlFromLocal()
{
    KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "entry KrsServerLogic::GetAllServiceUrlFromLocal");
    if (!instance_ || !instance_->baseInfo) {
        return netcradle::KRS_FAILURE;
    }
    ServiceUrlInfo info;
    ServiceUrls result;
    for (const RouteConfig &config : instance_->sdkRouteConfigs) {
        const int code = ParseRouteServices(info, result, config.services, config.countryGroups);
        if (code != netcradle::KRS_SUCCESS) {
            return code;
        }
    }
    for (const RouteConfig &config : instance_->appRouteConfigs) {
        if (config.applications.empty()) {
            KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "APK router configure must set applications");
            return netcradle::KRS_NO_APPLICATIONS;
        }
        for (const RouteApplication &application : config.applications) {
            if (application.name != instance_->baseInfo->app_name) {
                continue;
            }
            const int code = ParseRouteServices(info, result, application.customServices, config.countryGroups);
            if (code != netcradle::KRS_SUCCESS) {
                return code;
            }
        }
        const int code = ParseRouteServices(info, result, config.services, config.countryGroups);
        if (code != netcradle::KRS_SUCCESS) {
            return code;
        }
    }
    info.services = std::move(result);
    instance_->serviceUrlInfo = std::move(info);
    return netcradle::KRS_SUCCESS;
}

}  // namespace krs
