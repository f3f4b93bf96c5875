// A video channel's own UDP transport: its RTP and RTCP sockets, the send
// destination, the hand-up of every received datagram to the channel's
// receiver, the source filter and the DSCP marking. It is also a module of
// the engine's process thread: every 20 ms it checks whether the system took
// the receive socket away and rebuilds it.
#ifndef DODADA_VIDEO_ENGINE_TRANSPORT_UDP_TRANSPORT_H
#define DODADA_VIDEO_ENGINE_TRANSPORT_UDP_TRANSPORT_H

#include <stdint.h>
#include <sys/socket.h>

#include "video_engine/common/module.h"
#include "video_engine/common/vie_observers.h"

namespace vme_engine {

// Receives the datagrams of a transport. fromIP is the sender's address text
// in a buffer of fromIPSize (64) bytes; fromPort is in host order.
class UdpTransportData {
public:
    virtual ~UdpTransportData() = default;
    virtual void IncomingRTPPacket(const int8_t *packet, int32_t length, const char *fromIP, uint32_t fromIPSize,
                                   uint16_t fromPort) = 0;
    virtual void IncomingRTCPPacket(const int8_t *packet, int32_t length, const char *fromIP, uint32_t fromIPSize,
                                    uint16_t fromPort) = 0;
    // Not called by the transport.
    virtual void ReservedA() {}
    virtual void ReservedB() {}
    virtual void ReservedC() {}
};

class UdpTransport : public Module, public Transport {
public:
    // The transport's last-failure codes.
    enum ErrorCode {
        kNoSocketError = 0,
        kBindPortFailed = 1,
        kIpAddressInvalid = 2,
        kIpv6AddressUnresolved = 3,
        kSocketInvalid = 4,
        kPortZero = 5,
        kDscpInvalid = 6,
        kMulticastTtlFailed = 7,
        kFilterIpInvalid = 11,
        kStartReceiveFailed = 12,
    };

    // numSocketThreads: in, the worker count asked for should this create
    // the process-wide socket manager; out, the count it was created with.
    static UdpTransport *Create(int32_t id, uint8_t &numSocketThreads);
    static void Destroy(UdpTransport *transport);
    static bool IsIpAddressValid(const char *ipAddr, bool ipV6);
    // Address text (at most size bytes) and port in host order; 0 or -1.
    static int32_t IPAddress(const sockaddr_storage &address, char *ip, uint32_t &size, uint16_t &sourcePort);

    virtual int32_t InitializeSendSockets(const char *ipAddr, uint16_t rtpPort, uint16_t rtcpPort = 0) = 0;
    virtual int32_t InitializeReceiveSockets(UdpTransportData *packetCallback, uint16_t rtpPort,
                                             const char *ipAddr = nullptr, const char *multicastIpAddr = nullptr,
                                             uint16_t rtcpPort = 0) = 0;
    virtual int32_t InitializeSourcePorts(const char *sourceIp, uint16_t rtpPort, uint16_t rtcpPort = 0) = 0;
    virtual int32_t ReceiveSocketInformation(char *ipAddr, uint16_t &rtpPort, uint16_t &rtcpPort,
                                             char *multicastIpAddr) = 0;
    virtual int32_t RemoteSocketInformation(char *ipAddr, uint16_t &rtpPort, uint16_t &rtcpPort) = 0;
    virtual int32_t SetToS(int32_t dscp, bool useSetSockOpt = true) = 0;
    virtual int32_t ToS(int32_t &dscp, bool &useSetSockOpt) = 0;
    virtual int32_t EnableIpV6() = 0;
    virtual int32_t DisableIpV6() = 0;
    virtual bool IpV6Enabled() = 0;
    virtual int32_t EnableFilter(bool enable) = 0;
    virtual int32_t SetFilterIP(const char *filterIPAddress) = 0;
    virtual int32_t FilterIP(char *filterIPAddress) = 0;
    virtual int32_t SetFilterPorts(uint16_t rtpFilterPort, uint16_t rtcpFilterPort) = 0;
    virtual int32_t FilterPorts(uint16_t &rtpFilterPort, uint16_t &rtcpFilterPort) = 0;
    virtual int32_t StartReceiving(uint32_t numberOfSocketBuffers) = 0;
    virtual int32_t StopReceiving() = 0;
    virtual bool Receiving() = 0;
    virtual bool SendSocketsInitialized() = 0;
    virtual bool ReceiveSocketsInitialized() = 0;
    virtual int32_t LastError() = 0;
    virtual int32_t IPAddressCached(const sockaddr_storage &address, char *ip, uint32_t &ipSize,
                                    uint16_t &sourcePort) = 0;
    virtual void CloseSendSockets() = 0;
    virtual void CloseReceiveSockets() = 0;
    virtual int32_t InitializeReceivePorts() = 0;
};

// Test seam: the clock of the periodic check, in microseconds of the
// monotonic clock by default (null restores it). Process-wide.
void SetUdpTransportClockForTest(int64_t (*nowUs)());

}  // namespace vme_engine

#endif
