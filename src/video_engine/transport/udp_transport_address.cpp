// Address texts of the UDP transport: validation, conversion of socket
// addresses to text, and the one-entry cache of the last RTP sender.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>

#include "support/securec.h"
#include "video_engine/common/trace.h"
#include "video_engine/transport/udp_transport_impl.h"

namespace vme_engine {

// Checks address texts and turns socket addresses into text and a host-order port. IPAddress does
// the conversion without any state; IPAddressCached puts a one-entry cache in front of it, guarded
// by addrCacheLock_, so a run of packets from one sender is converted once.
bool UdpTransport::IsIpAddressValid(const char *ipAddr, bool ipV6)
{
    if (ipAddr != nullptr) {
        unsigned char parsed[sizeof(in6_addr)];
        if (inet_pton(ipV6 ? AF_INET6 : AF_INET, ipAddr, parsed) == 1) {
            return true;
        }
    }
    VME_TRACE(kTraceModule, kTraceError, -1, ipV6 ? "IPV6 IP address:xxx is invalid" : "IPV4 IP address:xxx is invalid");
    return false;
}

// Both ports are stored in network order, so ntohs is needed: the bytes 0x13 0x88 become 5000.
// size is only read, never updated to the text length.
int32_t UdpTransport::IPAddress(const sockaddr_storage &address, char *ip, uint32_t &size, uint16_t &sourcePort)
{
    const void *raw = nullptr;
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        raw = &v4->sin_addr;
        sourcePort = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        raw = &v6->sin6_addr;
        sourcePort = ntohs(v6->sin6_port);
    } else {
        VME_TRACE(kTraceModule, kTraceError, -1, "ipFamily%d != AF_INET:%d or AF_INET6:%d", address.ss_family,
                  AF_INET, AF_INET6);
        return -1;
    }
    // Returns null when the text does not fit: IPv4 needs up to 16 bytes with its terminator, IPv6
    // up to 46. sourcePort is already written by then.
    if (inet_ntop(address.ss_family, raw, ip, size) == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "inet_ntop == NULL");
        return -1;
    }
    return 0;
}

int32_t UdpTransportImpl::IPAddressCached(const sockaddr_storage &address, char *ip, uint32_t &ipSize,
                                          uint16_t &sourcePort)
{
    // Reads the cache, so it must run while addrCacheLock_ is held, shared or exclusive.
    auto copyOut = [&]() {
        if (ipSize == 0 || strncpy_s(ip, ipSize, cachedFromIP_, ipSize - 1) != 0) {
            VME_TRACE(kTraceModule, kTraceError, id_, "[ERR] memcpy_s failed!");
        }
        sourcePort = cachedFromPort_;
    };
    addrCacheLock_->AcquireLockShared();
    // The whole structure is compared, port included, so the same host sending from another port
    // is a miss.
    if (memcmp(&address, &cachedFromAddr_, sizeof(address)) == 0) {
        copyOut();
        addrCacheLock_->ReleaseLockShared();
        return 0;
    }
    addrCacheLock_->ReleaseLockShared();

    addrCacheLock_->AcquireLockExclusive();
    char text[64] = {};
    uint32_t textSize = sizeof(text);
    uint16_t port = 0;
    // Converted into locals first, so a failure leaves the cached entry as it was.
    if (IPAddress(address, text, textSize, port) != 0) {
        VME_TRACE(kTraceModule, kTraceError, id_, "IPAddress return != 0");
        addrCacheLock_->ReleaseLockExclusive();
        return -1;
    }
    (void)memcpy_s(cachedFromIP_, sizeof(cachedFromIP_), text, sizeof(text));
    cachedFromIPSize_ = sizeof(cachedFromIP_);
    cachedFromPort_ = port;
    cachedFromAddr_ = address;
    copyOut();
    addrCacheLock_->ReleaseLockExclusive();
    return 0;
}

}  // namespace vme_engine
