/* The network as the platform glue sees it on Linux: the IPv4 addresses of
 * the interfaces, the local address the glue reports, the reachability
 * status, and the rule that turns a change into network-change reports. */
#ifndef DODADA_PLATFORM_LINUX_NETWORK_H
#define DODADA_PLATFORM_LINUX_NETWORK_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dodada/export.h"

/* One IPv4 interface: its name and address text. */
using VRTCInterface = std::pair<std::string, std::string>;
using VRTCInterfaceSource = std::function<std::vector<VRTCInterface>()>;

/* The interfaces under the glue's keys: tunnels ("tap", "tun", "ppp") as
 * "vpn", wired and wireless interfaces as "en0", "en1", ... and mobile
 * broadband ("wwan...") as "pdp_ip0", ... in the order listed; loopback and
 * unnamed or unaddressed interfaces are left out. */
DODADA_API std::map<std::string, std::string> VRTCLocalAddresses(const std::vector<VRTCInterface> &interfaces);
/* The first address of "vpn", "en0".."en2", "pdp_ip0".."pdp_ip3" that is
 * not link-local (169.254.x.x); empty when none. */
std::string VRTCChooseLocalIp(const std::map<std::string, std::string> &addresses);
/* 1 reachable through a wired or wireless interface, 2 through mobile
 * broadband, 0 not reachable. */
DODADA_API int32_t VRTCNetworkStatus(const std::map<std::string, std::string> &addresses);
/* The network type text of the track information. */
const char *VRTCNetworkTypeText(int32_t status);

/* The interfaces of this machine (getifaddrs); tests install their own.
 * Exported with the two above for the Objective-C interface's platform. */
DODADA_API std::vector<VRTCInterface> VRTCListInterfaces();
void VRTCSetInterfaceSource(VRTCInterfaceSource source);

/* What one network change reports to the service: a new local address
 * first reports 0 (a drop), then a status that differs from the last one
 * is reported; the first change only stores the address. */
class VRTCNetworkWatch {
public:
    std::vector<int32_t> OnChange(const std::vector<VRTCInterface> &interfaces);

private:
    std::string lastIp_;
    int32_t status_ = 0;
};

#endif
