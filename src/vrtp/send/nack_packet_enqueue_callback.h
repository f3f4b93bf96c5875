// Where the pacing sender hands every packet it sends for the first time:
// the owner of the retransmission store (the connection, which passes it to
// the packet's stream).
#ifndef DODADA_VRTP_NACK_PACKET_ENQUEUE_CALLBACK_H
#define DODADA_VRTP_NACK_PACKET_ENQUEUE_CALLBACK_H

#include <cstdint>

namespace vrtp {

struct RtpPacket;
template <typename T>
class BufferWrapper;

class NackPacketEnqueueCallback {
public:
    // The callee takes its own reference when it keeps the packet.
    virtual int32_t EnqueueNackPacket(BufferWrapper<RtpPacket> *packet) = 0;
    virtual ~NackPacketEnqueueCallback() = default;
};

}  // namespace vrtp

#endif
