// The receiving half of forward error correction shared by both schemes:
// the jitter buffer asks the decoder whether a packet is one of its FEC
// packets (UpdateFecInfo) and, once a group is judged recoverable, to
// rebuild the group's lost packets (Process).
#ifndef DODADA_VRTP_FEC_DEC_BASE_H
#define DODADA_VRTP_FEC_DEC_BASE_H

#include <cstdint>
#include <memory>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp/fec/fec_types.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

class FecDecBase {
public:
    // FecDecRers for 2, FecDecSec3 for 1, null otherwise.
    static std::unique_ptr<FecDecBase> Create(VrtpFecType type, uint32_t streamIndex);

    explicit FecDecBase(uint32_t streamIndex) : m_streamIndex(streamIndex) {}
    virtual ~FecDecBase() = default;
    FecDecBase(const FecDecBase &) = delete;
    FecDecBase &operator=(const FecDecBase &) = delete;

    // received: the jitter buffer's packets (the group's are found by
    // sequence number); every rebuilt packet is a new pool buffer holding
    // one reference, appended to recovered. 0, -1 (nothing now) or -10
    // (decoder reset, a key frame is needed).
    virtual int32_t Process(FecPacketList &received, FecPacketList &recovered, FecInfo *info) = 0;
    // Examines one received packet (data and *length are the packet's); 0 or
    // -1 for an FEC packet of this scheme that cannot be used.
    virtual int32_t UpdateFecInfo(void *data, uint32_t *length, RtpPacket &packet, FecInfo *info) = 0;
    virtual bool CanRecover(uint32_t a, uint32_t b) = 0;

    void RegisterPacketPool(PacketPool *pool) { m_pool = pool; }
    void SetCodecType(VrtpCodecType codecType);
    void SetFecInfo(int protectRefTs);
    int32_t FecParse(FecInfo info, void *data);

protected:
    // A pool buffer holding one reference with the datagram copied in and
    // its header fields read back; null when the pool is empty.
    PacketWrapper *NewRecoveredPacket(const uint8_t *data, uint32_t length, uint32_t headerLength);

    PacketPool *m_pool = nullptr;
    VrtpCodecType m_codecType = VRTP_CODEC_H264;
    int m_protectRefTs = 0;
    uint32_t m_streamIndex;
};

}  // namespace vrtp

#endif
