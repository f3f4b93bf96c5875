// Packet-level description of one received frame (packet sizes, NAL-unit
// completeness, first/marker packets). Frames reach the coding module
// already assembled here, so only its construction and reset are used.
#ifndef DODADA_VIDEO_ENGINE_CODING_VCM_SESSION_INFO_H
#define DODADA_VIDEO_ENGINE_CODING_VCM_SESSION_INFO_H

#include <stdint.h>

namespace vme_engine {

constexpr int kMaxPacketsInSession = 2048;

enum VCMNaluCompleteness : uint8_t {
    kNaluUnset = 0,
    kNaluComplete = 1,
    kNaluStart = 2,
    kNaluIncomplete = 3,
    kNaluEnd = 4,
};

class VCMSessionInfo {
public:
    VCMSessionInfo();
    virtual ~VCMSessionInfo() = default;

    virtual void Reset();
    // Both the first and the marker packet seen and every index up to the
    // highest filled.
    virtual bool IsComplete() const;
    virtual uint16_t HighestIndex() const
    {
        return highestPacketIndex_;
    }

    int32_t LowSeqNum() const
    {
        return lowSeqNum_;
    }
    uint32_t FrameTypeOfPackets() const
    {
        return frameTypeOfPackets_;
    }
    uint32_t PacketSize(int index) const
    {
        return packetSizes_[index];
    }
    uint8_t NaluCompleteness(int index) const
    {
        return naluCompleteness_[index];
    }

private:
    uint32_t haveFirstPacket_;
    uint32_t markerBitSeen_;
    uint32_t sessionNack_;
    uint32_t completeSession_;
    uint32_t frameTypeOfPackets_;
    int32_t lowSeqNum_;
    int32_t highSeqNum_;
    uint16_t highestPacketIndex_;
    uint32_t packetSizes_[kMaxPacketsInSession];
    uint8_t naluCompleteness_[kMaxPacketsInSession];
    int32_t layerSeqNum_[2];
    int32_t markerSeqNum_;
    uint32_t packetFlags_[kMaxPacketsInSession];
};

}  // namespace vme_engine

#endif
