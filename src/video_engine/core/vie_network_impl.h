// The engine's network interface: binds a channel to its own UDP sockets
// or to the application's transport, feeds packets the application
// received into a channel, reads back where packets come from and the
// IPv6, source-filter and type-of-service settings of the channel's
// transport, chooses how the channel receives, and hands the application's
// packet hooks and pre-record objects to the channel's sender and receiver.
// Validation of addresses, ports and socket state is the channel's.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_NETWORK_IMPL_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_NETWORK_IMPL_H

#include <stdint.h>

#include "video_engine/common/vie_interfaces.h"
#include "video_engine/common/vie_ref_count.h"
#include "video_engine/core/vie_shared_data.h"

namespace vme_engine {

class ViEChannel;

constexpr int32_t kViENetworkInvalidChannelId = 12500;
constexpr int32_t kViENetworkAlreadyReceiving = 12501;
constexpr int32_t kViENetworkLocalReceiverNotSet = 12502;
constexpr int32_t kViENetworkUnknownError = 12511;

class ViENetworkImpl : public virtual ViESharedData, public ViENetwork, public ViERefCount {
public:
    ViENetworkImpl();
    ~ViENetworkImpl() override;
    int32_t Release() override;
    int32_t RegisterSendDataHook(int32_t channel, DataHook *hook) override;
    int32_t DeregisterSendDataHook(int32_t channel) override;
    int32_t RegisterRecvDataHook(int32_t channel, DataHook *hook) override;
    int32_t DeregisterRecvDataHook(int32_t channel) override;
    int32_t SetSendPreRecord(int32_t channel, DataHook *writer) override;
    int32_t SetRecvPreRecord(int32_t channel, DataHook *writer) override;
    int32_t RegisterSendTransport(int32_t channel, Transport &transport) override;
    int32_t DeregisterSendTransport(int32_t channel) override;
    int32_t CloseDestSender(int32_t channel) override;
    int32_t EnableIPv6(int32_t channel) override;
    int32_t DisableIPv6(int32_t channel) override;
    int32_t GetSourceInfo(int32_t channel, uint16_t &rtpPort, uint16_t &rtcpPort, char *address,
                          uint32_t size) override;
    // The bandwidth estimator's packet input: handed unchanged to the
    // channel manager; 0.
    int32_t InspectReceivedPacket(const uint8_t *packet, int32_t length, int32_t cvoId, int32_t harqId,
                                  int32_t dataChannel) override;
    int32_t ReceivedRTPPacket(int32_t channel, const void *data, int32_t length) override;
    int32_t ReceivedRTCPPacket(int32_t channel, const void *data, int32_t length) override;
    int32_t ReceivedOwnedRTPPacket(int32_t channel, uint8_t *data, int32_t length) override;
    int32_t ReceivedOwnedRTCPPacket(int32_t channel, uint8_t *data, int32_t length) override;
    int32_t SetLocalReceiver(int32_t channel, uint16_t rtpPort, uint16_t rtcpPort, const char *address) override;
    int32_t SetMTU(int32_t channel, uint32_t mtu) override;
    int32_t SetReceiveType(int32_t channel, int32_t external, int32_t reserved) override;
    int32_t SetSendDestination(int32_t channel, const char *destination, const char *local, uint16_t rtpPort,
                               uint16_t rtcpPort, uint16_t localRtpPort, uint16_t localRtcpPort) override;
    int32_t SetSendToS(int32_t channel, int32_t dscp, int32_t useSocketOption) override;
    int32_t SetSourceFilter(int32_t channel, uint16_t rtpPort, uint16_t rtcpPort, const char *address,
                            int32_t enable) override;
    int32_t GetLocalReceiver(int32_t channel, uint16_t &rtpPort, uint16_t &rtcpPort, char *address) override;
    int32_t IsIPv6Enabled(int32_t channel) override;
    int32_t GetSourceFilter(int32_t channel, uint16_t &rtpPort, uint16_t &rtcpPort, char *address) override;
    int32_t GetSendToS(int32_t channel, int32_t &dscp, int32_t &useSocketOption) override;

private:
    // The not-initialised test with its text; records 12000 when false.
    bool Ready(const char *text);
    // Runs op on the channel under the channel manager's read scope; a
    // missing channel traces missing (with the id where it has a %d),
    // records 12500 and answers missingResult.
    template <typename Op>
    int32_t OnChannel(int32_t channel, const char *missing, Op op, int32_t missingResult = -1);
    // The channel's refusal: the text, the code, -1.
    int32_t Refused(int32_t channel, const char *text, int32_t code);
    // Hands a copy of the application's packet to the channel manager (the
    // receive path works on packets in place, and the caller's are const).
    // A received packet handed to the channel manager in place.
    int32_t Received(int32_t channel, uint8_t *data, int32_t length, bool rtcp);
    // The same for a read-only packet, through a copy.
    int32_t ReceivedCopy(int32_t channel, const void *data, int32_t length, bool rtcp);
};

}  // namespace vme_engine

#endif
