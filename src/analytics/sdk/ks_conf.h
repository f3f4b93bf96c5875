// The SDK configuration that the builder fills and every instance copies,
// and the reporter's share of it.
#ifndef DODADA_ANALYTICS_SDK_KS_CONF_H
#define DODADA_ANALYTICS_SDK_KS_CONF_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "analytics/sdk/keenstat.h"
#include "analytics/sdk/report_common.h"
#include "analytics/sdk/secure_bytes.h"

namespace keenstat::detail {

// Gives the database key; the bytes wipe themselves when released.
using DbKeySource = std::function<SecureBytes()>;

struct KsConf {
    std::string service_tag;
    std::string app_id;
    std::string app_version;
    std::string device_type;
    std::map<std::string, std::string> extra_headers;
    EventsCommon events_common;
    std::string db_path;  // empty: a private temporary database
    std::string pubkey_path;
    std::map<EventType, std::string> report_url_map;
    int64_t min_report_interval = 30;  // seconds
    int64_t min_report_count = 200;
    int64_t max_report_count = 1000;
    DbKeySource db_key_source;
    std::string cacert_path;
};

struct HttpReporterConf {
    std::string service_tag;
    std::string app_id;
    std::string app_version;
    std::string device_type;
    std::map<std::string, std::string> extra_headers;
    EventsCommon events_common;
    std::string pubkey_path;
    std::string cacert_path;
    std::map<EventType, std::string> report_url_map;
};

HttpReporterConf make_http_reporter_conf(const KsConf &conf);

}  // namespace keenstat::detail

#endif
