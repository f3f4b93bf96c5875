// Test helpers of the send side: the RTP stack's clock driven by hand,
// pooled packet records made from a few fields, and an output callback that
// records what leaves.
#ifndef DODADA_TESTS_VRTP_VRTP_TEST_CLOCK_H
#define DODADA_TESTS_VRTP_VRTP_TEST_CLOCK_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp_manual_clock.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp_test {

// A pooled packet record with one reference held by the caller.
struct PacketDesc {
    uint32_t streamIndex = 0;
    uint16_t seq = 0;
    uint32_t timestamp = 0;
    uint32_t length = 1000;
    uint32_t marker = 0;
    uint8_t layerId = 0;
    uint32_t isFec = 0;
    uint32_t nalType = 7;  // a slice
    uint32_t firstPkt = 0;
};

inline vrtp::PacketWrapper *MakePacket(vrtp::PacketPool &pool, const PacketDesc &desc)
{
    vrtp::PacketWrapper *wrapper = pool.AcquireBuffer(desc.streamIndex < vrtp::PacketPool::kStreamSlots ? desc.streamIndex : 0);
    if (wrapper == nullptr) {
        return nullptr;
    }
    wrapper->AddRef();
    vrtp::RtpPacket &packet = *wrapper->m_buffer;
    vrtp::ResetRtpPacket(packet);
    packet.streamIndex = desc.streamIndex;
    packet.sequenceNumber = desc.seq;
    packet.timestamp = desc.timestamp;
    packet.length = desc.length;
    packet.marker = desc.marker;
    packet.layerId = desc.layerId;
    packet.isFec = desc.isFec;
    packet.nalType = desc.nalType;
    packet.firstPkt = desc.firstPkt;
    packet.packetId = {7, 100 + (desc.streamIndex & 0xFF)};
    packet.data[2] = static_cast<uint8_t>(desc.seq >> 8);
    packet.data[3] = static_cast<uint8_t>(desc.seq & 0xFF);
    return wrapper;
}

// One datagram handed to the output callback.
struct SentPacket {
    int64_t ms;  // on the manual clock
    uint16_t seq;
    uint32_t length;
    uint32_t isRetrans;
    uint32_t isRtcp;
    VrtpPacketId id;
    std::vector<uint8_t> bytes;
};

class RecordingOutput : public ConnectionOutputCallback {
public:
    explicit RecordingOutput(ManualClock &clock) : m_clock(clock) {}
    int32_t SendPacket(VrtpPacketId &id, VrtpPacketInfo &info) override
    {
        const uint16_t seq = static_cast<uint16_t>(info.data[2] << 8 | info.data[3]);
        sent.push_back({m_clock.Ms(), seq, info.length, info.isRetrans, info.isRtcp, id,
                        std::vector<uint8_t>(info.data, info.data + info.length)});
        return 0;
    }
    int32_t SendPacketReserved(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }
    std::vector<uint16_t> Seqs() const
    {
        std::vector<uint16_t> seqs;
        for (const SentPacket &s : sent) {
            seqs.push_back(s.seq);
        }
        return seqs;
    }
    std::vector<SentPacket> sent;

private:
    ManualClock &m_clock;
};

}  // namespace vrtp_test

#endif
