#include "discovery/route/route_config_json.h"

#include <cmath>
#include <limits>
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

// A number read as an int, as the library converts it; one that an int
// cannot hold (a float cast out of range is undefined) fails like a wrong
// type.
int32_t ReadInt32(const json &value)
{
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    bool fits = true;
    if (value.is_number_float()) {
        const double number = value.get<double>();
        fits = std::isfinite(number) && number > kMin - 1.0 && number < kMax + 1.0;
    } else if (value.is_number_unsigned()) {
        fits = value.get<uint64_t>() <= static_cast<uint64_t>(kMax);
    } else if (value.is_number_integer()) {
        const int64_t number = value.get<int64_t>();
        fits = number >= static_cast<int64_t>(kMin) && number <= static_cast<int64_t>(kMax);
    }
    if (!fits) {
        throw json::out_of_range::create(406, "number out of range of an int: " + value.dump(), &value);
    }
    return value.get<int32_t>();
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
    application.cacheControl = ReadInt32(object.at("cacheControl"));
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
    const int32_t timeout = ReadInt32(server.at("krs_query_timeout"));
    config.queryTimeout = timeout >= kQueryTimeoutMin && timeout <= kQueryTimeoutMax ? timeout : kQueryTimeoutDefault;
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
