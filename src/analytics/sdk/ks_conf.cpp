// The reporter's share of the SDK configuration.
#include "analytics/sdk/ks_conf.h"

namespace keenstat::detail {

HttpReporterConf make_http_reporter_conf(const KsConf &conf)
{
    HttpReporterConf out;
    out.service_tag = conf.service_tag;
    out.app_id = conf.app_id;
    out.app_version = conf.app_version;
    out.device_type = conf.device_type;
    out.extra_headers = conf.extra_headers;
    out.events_common = conf.events_common;
    out.pubkey_path = conf.pubkey_path;
    out.cacert_path = conf.cacert_path;
    out.report_url_map = conf.report_url_map;
    return out;
}

}  // namespace keenstat::detail
