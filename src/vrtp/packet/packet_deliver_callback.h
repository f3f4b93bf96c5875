// What a stream offers the components that make packets for it: the
// packetiser's raw payloads, the FEC encoder's and the retransmission
// store's finished packets.
#ifndef DODADA_VRTP_PACKET_DELIVER_CALLBACK_H
#define DODADA_VRTP_PACKET_DELIVER_CALLBACK_H

#include <cstdint>

#include "vrtp/packet/video_nal.h"

namespace vrtp {

struct RtpPacket;
template <typename T>
class BufferWrapper;

class PacketDeliverCallback {
public:
    virtual int32_t DeliverRawPacket(VideoRawPacket &packet) = 0;
    virtual int32_t DeliverFecPacket(BufferWrapper<RtpPacket> *packet) = 0;
    virtual int32_t DeliverArqPacket(BufferWrapper<RtpPacket> *packet) = 0;
    virtual ~PacketDeliverCallback() = default;
};

}  // namespace vrtp

#endif
