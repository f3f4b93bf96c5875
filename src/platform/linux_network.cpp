#include "platform/linux_network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

std::mutex g_sourceMutex;
VRTCInterfaceSource g_source;

bool Contains(const std::string &text, const char *piece)
{
    return text.find(piece) != std::string::npos;
}

std::vector<VRTCInterface> SystemInterfaces()
{
    std::vector<VRTCInterface> out;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        return out;
    }
    for (ifaddrs *i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || i->ifa_name == nullptr) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto *in = reinterpret_cast<const sockaddr_in *>(i->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) != nullptr) {
            out.emplace_back(i->ifa_name, text);
        }
    }
    freeifaddrs(list);
    return out;
}

}  // namespace

std::map<std::string, std::string> VRTCLocalAddresses(const std::vector<VRTCInterface> &interfaces)
{
    std::map<std::string, std::string> out;
    int wired = 0;
    int mobile = 0;
    for (const auto &[rawName, address] : interfaces) {
        std::string name = rawName;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name.empty() || address.empty() || name == "lo" || name.rfind("lo:", 0) == 0) {
            continue;
        }
        if (Contains(name, "tap") || Contains(name, "tun") || Contains(name, "ppp")) {
            out["vpn"] = address;
        } else if (name.rfind("wwan", 0) == 0) {
            out["pdp_ip" + std::to_string(mobile++)] = address;
        } else {
            out["en" + std::to_string(wired++)] = address;
        }
    }
    return out;
}

std::string VRTCChooseLocalIp(const std::map<std::string, std::string> &addresses)
{
    static const char *const kKeys[] = {"vpn", "en0", "en1", "en2", "pdp_ip0", "pdp_ip1", "pdp_ip2", "pdp_ip3"};
    for (const char *key : kKeys) {
        const auto found = addresses.find(key);
        if (found != addresses.end() && !found->second.empty() && found->second.rfind("169.254", 0) != 0) {
            return found->second;
        }
    }
    return std::string();
}

int32_t VRTCNetworkStatus(const std::map<std::string, std::string> &addresses)
{
    for (const auto &[key, address] : addresses) {
        if (key.rfind("en", 0) == 0) {
            return 1;
        }
    }
    for (const auto &[key, address] : addresses) {
        if (key.rfind("pdp_ip", 0) == 0) {
            return 2;
        }
    }
    return 0;
}

const char *VRTCNetworkTypeText(int32_t status)
{
    return status == 0 ? "no network" : status == 1 ? "wifi" : "";
}

std::vector<VRTCInterface> VRTCListInterfaces()
{
    VRTCInterfaceSource source;
    {
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        source = g_source;
    }
    return source ? source() : SystemInterfaces();
}

void VRTCSetInterfaceSource(VRTCInterfaceSource source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_source = std::move(source);
}

std::vector<int32_t> VRTCNetworkWatch::OnChange(const std::vector<VRTCInterface> &interfaces)
{
    std::vector<int32_t> reports;
    const std::map<std::string, std::string> addresses = VRTCLocalAddresses(interfaces);
    const std::string ip = VRTCChooseLocalIp(addresses);
    if (!lastIp_.empty()) {
        if (ip != lastIp_) {
            status_ = 0;
            lastIp_ = ip;
            reports.push_back(0);
        }
    } else {
        lastIp_ = ip;
    }
    const int32_t status = VRTCNetworkStatus(addresses);
    if (status != status_) {
        status_ = status;
        reports.push_back(status);
    }
    return reports;
}
