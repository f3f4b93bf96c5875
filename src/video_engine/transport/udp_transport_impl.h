// The only implementation of UdpTransport.
#ifndef DODADA_VIDEO_ENGINE_TRANSPORT_UDP_TRANSPORT_IMPL_H
#define DODADA_VIDEO_ENGINE_TRANSPORT_UDP_TRANSPORT_IMPL_H

#include <memory>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/rw_lock_wrapper.h"
#include "video_engine/transport/udp_socket_manager.h"
#include "video_engine/transport/udp_socket_wrapper.h"
#include "video_engine/transport/udp_transport.h"

namespace vme_engine {

class UdpTransportImpl : public UdpTransport {
public:
    static constexpr int32_t kSocketBufferBytes = 524288;
    static constexpr int64_t kProcessIntervalMs = 20;

    UdpTransportImpl(int32_t id, uint8_t &numSocketThreads);
    ~UdpTransportImpl() override;

    // Module
    int64_t TimeUntilNextProcess() override;
    int32_t Process() override;

    // Transport
    int SendPacket(int channel, const void *data, int length) override;
    void Reset() override {}
    uint32_t UnsentPacketCount() override { return 0; }
    int SendRTCPPacket(int channel, const void *data, int length) override;
    int32_t SetSendEnabled(int32_t /*enabled*/) override { return 0; }
    int32_t SetMaxPacketLength(uint32_t /*length*/) override { return 0; }
    int32_t SendFir(int /*channel*/) override { return 0; }

    // UdpTransport
    int32_t InitializeSendSockets(const char *ipAddr, uint16_t rtpPort, uint16_t rtcpPort) override;
    int32_t InitializeReceiveSockets(UdpTransportData *packetCallback, uint16_t rtpPort, const char *ipAddr,
                                     const char *multicastIpAddr, uint16_t rtcpPort) override;
    int32_t InitializeSourcePorts(const char *sourceIp, uint16_t rtpPort, uint16_t rtcpPort) override;
    int32_t ReceiveSocketInformation(char *ipAddr, uint16_t &rtpPort, uint16_t &rtcpPort,
                                     char *multicastIpAddr) override;
    int32_t RemoteSocketInformation(char *ipAddr, uint16_t &rtpPort, uint16_t &rtcpPort) override;
    int32_t SetToS(int32_t dscp, bool useSetSockOpt) override;
    int32_t ToS(int32_t &dscp, bool &useSetSockOpt) override;
    int32_t EnableIpV6() override;
    int32_t DisableIpV6() override;
    bool IpV6Enabled() override;
    int32_t EnableFilter(bool enable) override;
    int32_t SetFilterIP(const char *filterIPAddress) override;
    int32_t FilterIP(char *filterIPAddress) override;
    int32_t SetFilterPorts(uint16_t rtpFilterPort, uint16_t rtcpFilterPort) override;
    int32_t FilterPorts(uint16_t &rtpFilterPort, uint16_t &rtcpFilterPort) override;
    int32_t StartReceiving(uint32_t numberOfSocketBuffers) override;
    int32_t StopReceiving() override;
    bool Receiving() override;
    bool SendSocketsInitialized() override;
    bool ReceiveSocketsInitialized() override;
    int32_t LastError() override { return lastError_; }
    int32_t IPAddressCached(const sockaddr_storage &address, char *ip, uint32_t &ipSize,
                            uint16_t &sourcePort) override;
    void CloseSendSockets() override;
    void CloseReceiveSockets() override;
    int32_t InitializeReceivePorts() override;

    // The system sockets in use (-1 when none), for tests and diagnosis.
    int32_t RtpReceiveFd();
    int32_t RtcpReceiveFd();
    int32_t RtpSourceFd();
    int32_t RtcpSourceFd();

private:
    static void IncomingRTPCallback(void *obj, const int8_t *data, int32_t length, const sockaddr_storage *from);
    static void IncomingRTCPCallback(void *obj, const int8_t *data, int32_t length, const sockaddr_storage *from);
    // The receive path of both kinds, on the socket's worker thread.
    void IncomingFunction(bool rtp, const int8_t *data, int32_t length, const sockaddr_storage *from);
    bool FilterIPAddress(const sockaddr_storage *from);

    void CreateReceiveSockets();
    // Creates and binds both receive sockets on the stored ports and sets
    // the RTP receive buffer; clears the DSCP state. 0 or -1.
    int32_t CreateAndBindReceiveSockets(bool rebuild);
    int32_t BindLocalSocket(UdpSocketWrapper *socket, uint16_t port, bool rtp);
    int32_t BindLocalRTPSocket() { return BindLocalSocket(ptrRtpSocket_, localRtpPort_, true); }
    int32_t BindLocalRTCPSocket() { return BindLocalSocket(ptrRtcpSocket_, localRtcpPort_, false); }
    int32_t BuildRemoteAddress(sockaddr_storage &address, uint16_t port);
    void SetWildcardBindIP();
    int32_t SetMulticastTtl();
    int32_t SendOn(bool rtp, const void *data, int length);
    void CloseSocket(UdpSocketWrapper *&socket);

    const int32_t id_;
    std::unique_ptr<CriticalSectionWrapper> socketCrit_;
    std::unique_ptr<CriticalSectionWrapper> filterCrit_;
    std::unique_ptr<CriticalSectionWrapper> callbackCrit_;
    std::unique_ptr<CriticalSectionWrapper> recoveryCrit_;
    UdpSocketManager *mgr_ = nullptr;
    int32_t lastError_ = kNoSocketError;
    uint16_t destPort_ = 0;
    uint16_t destRtcpPort_ = 0;
    uint16_t localRtpPort_ = 0;
    uint16_t localRtcpPort_ = 0;
    uint16_t sourceRtpPort_ = 0;
    uint16_t sourceRtcpPort_ = 0;
    uint16_t lastRtpFromPort_ = 0;
    uint16_t lastRtcpFromPort_ = 0;
    char lastFromIP_[65] = {};
    char destIP_[65] = {};
    char bindIP_[65] = {};
    char multicastIP_[65] = {};
    UdpSocketWrapper *ptrRtpSocket_ = nullptr;
    UdpSocketWrapper *ptrRtcpSocket_ = nullptr;
    UdpSocketWrapper *ptrSendRtpSocket_ = nullptr;
    UdpSocketWrapper *ptrSendRtcpSocket_ = nullptr;
    sockaddr_storage remoteRtpAddr_{};
    sockaddr_storage remoteRtcpAddr_{};
    sockaddr_storage sourceRtpAddr_{};
    sockaddr_storage sourceRtcpAddr_{};
    int32_t dscp_ = 0;
    int32_t receiving_ = 0;
    int32_t tosBySockopt_ = 0;
    int32_t ipV6Enabled_ = 0;
    std::unique_ptr<RWLockWrapper> addrCacheLock_;
    sockaddr_storage cachedFromAddr_{};
    char cachedFromIP_[64] = {};
    uint32_t cachedFromIPSize_ = 0;
    uint16_t cachedFromPort_ = 0;
    volatile int32_t filterEnabled_ = 0;
    sockaddr_storage filterAddr_{};
    uint16_t filterRtpPort_ = 0;
    uint16_t filterRtcpPort_ = 0;
    UdpTransportData *dataCallback_ = nullptr;
    int64_t lastProcessTimeUs_ = 0;
    int32_t rebuildingSourcePorts_ = 0;
};

}  // namespace vme_engine

#endif
