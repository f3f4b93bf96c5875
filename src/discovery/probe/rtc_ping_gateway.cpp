// The default IPv4 gateway, read from the kernel's routing table
// (/proc/net/route: the first route to 0.0.0.0 that goes through a gateway).
#include <arpa/inet.h>
#include <net/route.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "discovery/probe/rtc_ping_internal.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

std::mutex g_routePathMutex;
std::string g_routePath = RTC_PING_ROUTE_TABLE;

std::string RoutePath()
{
    std::lock_guard<std::mutex> lock(g_routePathMutex);
    return g_routePath;
}

// One line of the table: interface, destination, gateway, flags (the
// addresses as the kernel's 32-bit words in hex). True for a default route
// through a gateway, with the gateway's address in network order.
bool DefaultGateway(const char *line, uint32_t *gateway)
{
    char iface[64] = {0};
    char dest[16] = {0};
    char gw[16] = {0};
    unsigned flags = 0;
    if (std::sscanf(line, "%63s %15s %15s %x", iface, dest, gw, &flags) != 4) {
        return false;
    }
    char *end = nullptr;
    unsigned long d = std::strtoul(dest, &end, 16);
    if (end == dest || *end != '\0' || d != 0 || (flags & RTF_GATEWAY) == 0) {
        return false;
    }
    unsigned long g = std::strtoul(gw, &end, 16);
    if (end == gw || *end != '\0' || g > 0xFFFFFFFFUL) {
        return false;
    }
    *gateway = static_cast<uint32_t>(g);
    return true;
}

}  // namespace

extern "C" {

void RtcPingSetRouteTablePath(const char *path)
{
    std::lock_guard<std::mutex> lock(g_routePathMutex);
    g_routePath = path != nullptr ? path : RTC_PING_ROUTE_TABLE;
}

int32_t RtcPingGetGatewayIPAddress(char *gateway)
{
    if (gateway == nullptr) {
        return -1;
    }
    FILE *file = std::fopen(RoutePath().c_str(), "re");
    if (file == nullptr) {
        return -1;
    }
    char line[512];
    bool header = true;
    int32_t result = -1;
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        if (header) {
            header = false;
            continue;
        }
        uint32_t addr = 0;
        if (!DefaultGateway(line, &addr)) {
            continue;
        }
        struct in_addr in = {};
        in.s_addr = addr;
        char text[INET_ADDRSTRLEN] = {0};
        if (inet_ntop(AF_INET, &in, text, sizeof(text)) != nullptr &&
            strcpy_s(gateway, RTC_PING_GATEWAY_LEN, text) == 0) {
            result = 0;
        }
        break;
    }
    std::fclose(file);
    return result;
}

int32_t RtcPingGetGateway(const char *server, char *gateway)
{
    if (server == nullptr || gateway == nullptr) {
        RTC_LOG_ERR("RtcPingGetGateway param is error");
        return 1;
    }
    int32_t ret = RtcPingGetGatewayIPAddress(gateway);
    if (ret != 0) {
        RTC_LOG_ERR("RtcPingGetGatewayIPAddress failed! Ret:%d", ret);
        return ret;
    }
    RTC_LOG_DBG("RtcPingGetGateway address\n");
    return 0;
}

}  // extern "C"
