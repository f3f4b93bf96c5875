// The device and application data common to every event of a report.
#ifndef DODADA_ANALYTICS_SDK_REPORT_COMMON_H
#define DODADA_ANALYTICS_SDK_REPORT_COMMON_H

#include <string>

namespace keenstat::detail {

struct CommonProperties {
    std::string _rom_ver;
    std::string _ovra_ver;
    std::string _model;
    std::string _mcc;
    std::string _mnc;
    std::string _package_name;
    std::string _app_ver;
    std::string _lib_ver;
    std::string _channel;
    std::string _lib_name;
    std::string _oaid_tracking_flag;
    std::string _net_type;
    std::string _carrier;
};

struct EventsCommon {
    std::string androidid;
    std::string imei;
    std::string uuid;
    std::string udid;
    std::string oaid;
    std::string upid;
    std::string sn;
    CommonProperties properties;
    std::string events_global_properties;
};

}  // namespace keenstat::detail

#endif
