// What the packetiser needs of the send side's FEC encoder: the RTP header
// length it must leave in front of each FEC payload, the two group coders
// (each appends its FEC packets to the send list directly behind the last
// media packet of the group) and its byte counter. The FEC object
// (VMEVideoNATEErrCorrect) implements it; tests may plug in their own.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_FEC_ENCODER_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_FEC_ENCODER_H

#include <stdint.h>

#include "video_engine/netate/netate_packet_pool.h"

namespace vme_v_netate {

class IVMEVideoNATEFecEncoder {
public:
    virtual ~IVMEVideoNATEFecEncoder() = default;
    // The RTP header length the packetiser writes on this frame's packets.
    virtual void SetFecHeaderLen(uint16_t length) = 0;
    // Small-group coding of the k media packets ending at last, m FEC
    // packets requested. 0 or an error code.
    virtual int32_t SEC3Pack(VME_NetATE_PacketPool *sendList, NetatePacketNode *last, uint32_t k, uint32_t m) = 0;
    // Large-group coding, as above.
    virtual int32_t SEC5Pack(VME_NetATE_PacketPool *sendList, NetatePacketNode *last, uint32_t k, uint32_t m) = 0;
    // Bytes of FEC packets built so far.
    virtual uint64_t GetFecBytes() const = 0;
};

}  // namespace vme_v_netate

#endif
