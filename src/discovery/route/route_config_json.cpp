#include "discovery/route/route_config_json.h"

#include <nlohmann/json.hpp>

namespace krs {

namespace {

using nlohmann::json;

// An array of objects: null reads as empty; any other non-array value raises
// the library's type error.
const json::array_t &ObjectArray(const json &value)
{
    static const json::array_t kEmpty;
    if (value.is_null()) {
        return kEmpty;
    }
    return value.get_ref<const json::array_t &>();
}

// The value of the first of two alternative keys that is present, or null.
const json &EitherKey(const json &object, const char *first, const char *second)
{
    static const json kAbsent;
    if (object.contains(first)) {
        return object.at(first);
    }
    if (object.contains(second)) {
        return object.at(second);
    }
    return kAbsent;
}

RouteCountryGroup ReadCountryGroup(const json &object)
{
    RouteCountryGroup group;
    group.id = object.at("id").get<std::string>();
    group.name = object.at("name").get<std::string>();
    if (object.contains("countriesOrAreas") || object.contains("countries")) {
        group.countries = EitherKey(object, "countriesOrAreas", "countries").get<std::vector<std::string>>();
    }
    group.description = object.at("description").get<std::string>();
    return group;
}

std::vector<RouteCountryGroup> ReadCountryGroups(const json &object)
{
    std::vector<RouteCountryGroup> groups;
    for (const json &element : ObjectArray(EitherKey(object, "countryOrAreaGroups", "countryGroups"))) {
        groups.push_back(ReadCountryGroup(element));
    }
    return groups;
}

RouteServing ReadServing(const json &object)
{
    RouteServing serving;
    if (object.contains("countryOrAreaGroup") || object.contains("countryGroup")) {
        serving.countryGroup = EitherKey(object, "countryOrAreaGroup", "countryGroup").get<std::string>();
    }
    serving.addresses = object.at("addresses").get<std::map<std::string, std::string>>();
    return serving;
}

RouteService ReadService(const json &object)
{
    RouteService service;
    service.name = object.at("name").get<std::string>();
    service.routeBy = object.at("routeBy").get<std::string>();
    for (const json &element : ObjectArray(object.at("servings"))) {
        service.servings.push_back(ReadServing(element));
    }
    service.countryGroups = ReadCountryGroups(object);
    return service;
}

std::vector<RouteService> ReadServices(const json &value)
{
    std::vector<RouteService> services;
    for (const json &element : ObjectArray(value)) {
        services.push_back(ReadService(element));
    }
    return services;
}

RouteApplication ReadApplication(const json &object)
{
    RouteApplication application;
    application.name = object.at("name").get<std::string>();
    application.services = object.at("services").get<std::vector<std::string>>();
    application.cacheControl = object.at("cacheControl").get<int32_t>();
    application.customServices = ReadServices(object.at("customservices"));
    return application;
}

}  // namespace

ServerConfig ParseServerConfigText(const std::string &text)
{
    const json root = json::parse(text);
    const json &server = root.at("krs_server");
    ServerConfig config;
    config.baseUrls = server.at("krs_base_url").get<std::vector<std::string>>();
    config.queryEndpoint = server.at("krs_query_endpoint").get<std::string>();
    config.queryTimeout = server.at("krs_query_timeout").get<int32_t>();
    return config;
}

RouteConfig ParseRouteConfigText(const std::string &text)
{
    const json root = json::parse(text);
    RouteConfig config;
    for (const json &element : ObjectArray(root.at("applications"))) {
        config.applications.push_back(ReadApplication(element));
    }
    config.services = ReadServices(root.at("services"));
    config.countryGroups = ReadCountryGroups(root);
    if (root.contains("version")) {
        config.version = root.at("version").get<std::string>();
    }
    return config;
}

}  // namespace krs
