// The client device information that the route request's user agent carries.
#ifndef DODADA_DISCOVERY_ROUTE_SYSTEM_INFO_H
#define DODADA_DISCOVERY_ROUTE_SYSTEM_INFO_H

#include <memory>
#include <string>

namespace netcradle {

struct ClientDeviceInfo {
    std::string osName;
    std::string reserved;  // never filled
    std::string osVersion;
    std::string deviceName;
};

// Fills osName, osVersion and deviceName from uname (system name, release,
// machine); a field uname cannot give reads "Unknown". False only for a null
// record.
bool GetSystemInfo(const std::shared_ptr<ClientDeviceInfo> &info);

}  // namespace netcradle

#endif
