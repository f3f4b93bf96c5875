// libFuzzer target for the gateway ping's routing-table reader: each input is
// the content of the table (the kernel's /proc/net/route format: a heading
// line, then one route a line), read from a memory file. A gateway comes out
// only as a dotted IPv4 address; without one the caller's buffer is left as
// it was.
#include <arpa/inet.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "discovery/probe/rtc_ping_internal.h"

namespace {

// The memory file the reader is pointed at, made once.
int TableFile()
{
    static const int fd = [] {
        const int made = memfd_create("route_table", 0);
        if (made < 0) {
            std::abort();
        }
        const std::string path = "/proc/self/fd/" + std::to_string(made);
        RtcPingSetRouteTablePath(path.c_str());
        return made;
    }();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int fd = TableFile();
    if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
        std::abort();
    }
    char gateway[RTC_PING_GATEWAY_LEN];
    std::memset(gateway, 'g', sizeof(gateway));
    const int32_t ret = RtcPingGetGatewayIPAddress(gateway);
    if (ret == 0) {
        struct in_addr parsed {};
        if (strnlen(gateway, sizeof(gateway)) >= INET_ADDRSTRLEN || inet_pton(AF_INET, gateway, &parsed) != 1) {
            std::abort();
        }
    } else {
        for (char c : gateway) {
            if (ret != -1 || c != 'g') {
                std::abort();
            }
        }
    }
    return 0;
}
