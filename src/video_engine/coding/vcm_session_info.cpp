// Packet-level description of one received frame (packet sizes, NAL-unit
// completeness, first/marker packets).
#include "video_engine/coding/vcm_session_info.h"

#include <algorithm>
#include <iterator>

namespace vme_engine {

namespace {
// Keeps the packet record of one frame and judges whether the frame is whole. Construction and
// Reset lead to the same blank state, in which IsComplete is false because neither the first nor
// the marker packet has been seen.
constexpr uint32_t kFrameTypeUnknown = 6;
}  // namespace

VCMSessionInfo::VCMSessionInfo()
{
    // A virtual call in a constructor runs this class's own Reset, even while a derived object is
    // being built.
    Reset();
}

void VCMSessionInfo::Reset()
{
    haveFirstPacket_ = 0;
    markerBitSeen_ = 0;
    sessionNack_ = 0;
    completeSession_ = 0;
    frameTypeOfPackets_ = kFrameTypeUnknown;
    // Sequence numbers use -1 for none, which leaves 0 usable as a real number.
    lowSeqNum_ = -1;
    highSeqNum_ = -1;
    highestPacketIndex_ = 0;
    std::fill(std::begin(packetSizes_), std::end(packetSizes_), 0u);
    std::fill(std::begin(naluCompleteness_), std::end(naluCompleteness_), static_cast<uint8_t>(kNaluUnset));
    layerSeqNum_[0] = layerSeqNum_[1] = -1;
    markerSeqNum_ = -1;
    std::fill(std::begin(packetFlags_), std::end(packetFlags_), 0u);
}

bool VCMSessionInfo::IsComplete() const
{
    if (haveFirstPacket_ == 0 || markerBitSeen_ == 0) {
        return false;
    }
    for (int i = 0; i <= highestPacketIndex_; ++i) {
        // A size of 0 marks a gap: sizes 500, 0, 300 with a highest index of 2 are incomplete.
        if (packetSizes_[i] == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace vme_engine
