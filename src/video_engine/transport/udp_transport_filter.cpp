// The UDP transport's source filter (sender address and ports) and its DSCP
// marking of outgoing packets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>

#include "video_engine/common/trace.h"
#include "video_engine/transport/udp_transport_impl.h"

namespace vme_engine {

// Keeps the source filter and marks outgoing packets with a DSCP value. The setters only store the
// address and ports; IncomingFunction applies them to each datagram on the worker thread while
// filterEnabled_ is set, calling FilterIPAddress under filterCrit_ and comparing the port itself.
// Address and ports can therefore be set before or after the filter is switched on. SetToS works
// on the sockets under socketCrit_, so the sockets must exist before it is called.
int32_t UdpTransportImpl::EnableFilter(bool enable)
{
    filterEnabled_ = enable ? 1 : 0;
    VME_TRACE(kTraceModule, kTraceInfo, id_, "EnableFilter:%d ", enable ? 1 : 0);
    return 0;
}

// The text must be of the family chosen by ipV6Enabled_; an IPv4 text is refused while IPv6 is on,
// and the other way round.
int32_t UdpTransportImpl::SetFilterIP(const char *filterIPAddress)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "SetFilterIP");
    if (filterIPAddress == nullptr) {
        // Family 0 stands for no address filter: it matches neither branch of FilterIPAddress, so
        // IPv4 and IPv6 senders pass.
        filterAddr_.ss_family = 0;
        VME_TRACE(kTraceModule, kTraceInfo, id_, "Filter IP reset");
        return 0;
    }
    CriticalSectionScope scope(filterCrit_.get());
    if (ipV6Enabled_ != 0) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&filterAddr_);
        filterAddr_.ss_family = AF_INET6;
        if (inet_pton(AF_INET6, filterIPAddress, &v6->sin6_addr) != 1) {
            VME_TRACE(kTraceModule, kTraceError, id_, "Failed to set filter IP for IPv6");
            lastError_ = kFilterIpInvalid;
            return -1;
        }
    } else {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&filterAddr_);
        filterAddr_.ss_family = AF_INET;
        if (inet_pton(AF_INET, filterIPAddress, &v4->sin_addr) != 1) {
            VME_TRACE(kTraceModule, kTraceError, id_, "Failed to set filter IP for IPv4");
            lastError_ = kFilterIpInvalid;
            return -1;
        }
    }
    VME_TRACE(kTraceModule, kTraceInfo, id_, "Filter IP set");
    return 0;
}

// Fails when no filter address is set, without touching lastError_.
int32_t UdpTransportImpl::FilterIP(char *filterIPAddress)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "FilterIP");
    if (filterIPAddress == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "FilterIP: Invalid argument");
        return -1;
    }
    if (filterAddr_.ss_family == 0) {
        VME_TRACE(kTraceModule, kTraceError, id_, "No Filter configured");
        return -1;
    }
    CriticalSectionScope scope(filterCrit_.get());
    // The caller's buffer must hold 64 bytes, as this size is assumed and not passed in. The port
    // is a dummy, since filter ports are kept apart.
    uint32_t size = 64;
    uint16_t port = 0;
    return IPAddress(filterAddr_, filterIPAddress, size, port);
}

// A port of 0 lets datagrams from any port through; the two ports are checked independently.
int32_t UdpTransportImpl::SetFilterPorts(uint16_t rtpFilterPort, uint16_t rtcpFilterPort)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "SetFilterPorts");
    CriticalSectionScope scope(filterCrit_.get());
    filterRtpPort_ = rtpFilterPort;
    filterRtcpPort_ = rtcpFilterPort;
    return 0;
}

int32_t UdpTransportImpl::FilterPorts(uint16_t &rtpFilterPort, uint16_t &rtcpFilterPort)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "FilterPorts");
    CriticalSectionScope scope(filterCrit_.get());
    rtpFilterPort = filterRtpPort_;
    rtcpFilterPort = filterRtcpPort_;
    return 0;
}

// Returns true to let the datagram through. A filter of the other family does not apply to the
// sender. The caller holds filterCrit_.
bool UdpTransportImpl::FilterIPAddress(const sockaddr_storage *from)
{
    if (from->ss_family == AF_INET6) {
        if (filterAddr_.ss_family != AF_INET6) {
            return true;
        }
        uint32_t filterWords[4];
        uint32_t senderWords[4];
        memcpy(filterWords, &reinterpret_cast<const sockaddr_in6 *>(&filterAddr_)->sin6_addr, sizeof(filterWords));
        memcpy(senderWords, &reinterpret_cast<const sockaddr_in6 *>(from)->sin6_addr, sizeof(senderWords));
        for (int i = 0; i < 4; ++i) {
            // A zero word in the filter matches anything, so 2001:db8:: (words 0x20010db8, 0, 0,
            // 0) accepts every sender whose first 32 bits are 2001:db8.
            if (filterWords[i] != 0 && filterWords[i] != senderWords[i]) {
                VME_TRACE(kTraceModule, kTraceError, id_, "IP is stored in sin_6addr");
                return false;
            }
        }
        return true;
    }
    if (from->ss_family == AF_INET) {
        if (filterAddr_.ss_family != AF_INET) {
            return true;
        }
        const uint32_t filter = reinterpret_cast<const sockaddr_in *>(&filterAddr_)->sin_addr.s_addr;
        const uint32_t sender = reinterpret_cast<const sockaddr_in *>(from)->sin_addr.s_addr;
        if (filter == 0 || filter == sender) {
            return true;
        }
        VME_TRACE(kTraceModule, kTraceError, id_, "IP is stored in sin_addr");
        return false;
    }
    VME_TRACE(kTraceModule, kTraceError, id_, "UdpTransportImpl::FilterIPAddress() unknown address family");
    return false;
}

int32_t UdpTransportImpl::SetToS(int32_t dscp, bool /*useSetSockOpt*/)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "SetToS");
    // DSCP is a six-bit field, hence 0 to 63.
    if (dscp < 0 || dscp >= 64) {
        VME_TRACE(kTraceModule, kTraceError, id_, "Invalid DSCP");
        lastError_ = kDscpInvalid;
        return -1;
    }
    CriticalSectionScope scope(socketCrit_.get());
    // The same choice as in SendOn: source sockets carry the traffic when they exist, otherwise
    // the receive sockets do.
    UdpSocketWrapper *rtpSock = ptrSendRtpSocket_ != nullptr ? ptrSendRtpSocket_ : ptrRtpSocket_;
    UdpSocketWrapper *rtcpSock = ptrSendRtcpSocket_ != nullptr ? ptrSendRtcpSocket_ : ptrRtcpSocket_;
    // The order matters: each pointer is tested before ValidHandle is called on it.
    const char *missing = rtpSock == nullptr              ? "rtpSock == NULL"
                          : !rtpSock->ValidHandle()       ? "rtpSock->ValidHandle() is NULL"
                          : rtcpSock == nullptr           ? "rtcpSock == NULL"
                          : !rtcpSock->ValidHandle()      ? "rtcpSock->ValidHandle() is NULL"
                                                          : nullptr;
    if (missing != nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "%s", missing);
        lastError_ = kSocketInvalid;
        return -1;
    }
    VME_TRACE(kTraceModule, kTraceInfo, id_, "Setting TOS using SetSockopt");
    // DSCP fills the upper six bits of the byte and the lower two belong to ECN, so 46 becomes
    // 184.
    const int tos = dscp << 2;
    // IPv6 sockets mark their packets through the traffic class; IP_TOS
    // still covers what they send to IPv4-mapped addresses.
    auto mark = [&](UdpSocketWrapper *socket) {
        if (!socket->SetSockopt(IPPROTO_IP, IP_TOS, &tos, sizeof(tos))) {
            return false;
        }
        return ipV6Enabled_ == 0 || socket->SetSockopt(IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof(tos));
    };
    if (!mark(rtpSock)) {
        VME_TRACE(kTraceModule, kTraceError, id_, "Could not SetSockopt tos value on RTP socket");
        lastError_ = kDscpInvalid;
        return -1;
    }
    if (!mark(rtcpSock)) {
        VME_TRACE(kTraceModule, kTraceError, id_, "Could not sSetSockopt tos value on RTCP socket");
        lastError_ = kDscpInvalid;
        return -1;
    }
    // Stored only after both sockets took the mark, so ToS reports the last value that was fully
    // applied.
    tosBySockopt_ = 1;
    dscp_ = dscp;
    return 0;
}

int32_t UdpTransportImpl::ToS(int32_t &dscp, bool &useSetSockOpt)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "ToS");
    CriticalSectionScope scope(socketCrit_.get());
    dscp = dscp_;
    useSetSockOpt = tosBySockopt_ != 0;
    return 0;
}

}  // namespace vme_engine
