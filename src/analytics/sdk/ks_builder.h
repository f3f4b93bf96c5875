// The analytics builder: collects the configuration, checks it and builds
// an instance. Its constructor starts the "SDK" engine and configures the
// framework logger; a configuration that fails the runtime check builds the
// refusing base object, with the reason in the out parameter.
#ifndef DODADA_ANALYTICS_SDK_KS_BUILDER_H
#define DODADA_ANALYTICS_SDK_KS_BUILDER_H

#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "analytics/sdk/keenstat.h"
#include "analytics/sdk/ks_conf.h"

namespace keenstat {

class KsBuilder {
public:
    KsBuilder(const std::string &logFolder, const std::string &logFileName, int logLevel, int logSizeKiB);

    KsBuilder &serviceTag(std::string tag);
    KsBuilder &appId(std::string id);
    KsBuilder &appVersion(std::string version);
    KsBuilder &deviceType(std::string type);
    KsBuilder &dbPath(const std::string &path);
    KsBuilder &pubkeyPath(const std::string &path);
    // Takes the entries of types 0, 1 and 2 that are not configured yet.
    KsBuilder &reportUrlMap(const std::map<EventType, std::string> &urls);
    KsBuilder &caCertPath(const std::string &path);

    std::unique_ptr<Keenstat> build(std::error_code &ec);

    const detail::KsConf &conf() const { return conf_; }

private:
    detail::KsConf conf_;
};

namespace detail {
// The builder's check: the reporter's configuration check, an event store
// that can be created, a valid service tag and app id.
std::error_code runtime_pre_check(const KsConf &conf);
}  // namespace detail

}  // namespace keenstat

#endif
