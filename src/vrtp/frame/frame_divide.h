// Frame dividers: find a frame's NAL units and cut them into RTP payloads
// (single NAL unit packets, or fragmentation units for units over their
// limit), handed one by one to the stream through DeliverRawPacket. No
// payload byte is copied here: pieces point into the caller's frame.
#ifndef DODADA_VRTP_FRAME_DIVIDE_H
#define DODADA_VRTP_FRAME_DIVIDE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "vrtp/packet/packet_deliver_callback.h"
#include "vrtp/packet/video_nal.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

class FrameDivide {
public:
    // The end-to-end-encrypted divider when enableE2EE is set (the codec is
    // then ignored), else the H.265 or H.264 one; none for another codec.
    static std::unique_ptr<FrameDivide> Create(bool enableE2EE, VrtpCodecType codecType);

    virtual ~FrameDivide() = default;
    // Fills the unit list from the frame and updates its frameType and
    // layerId; 0 or the scanner's negative code.
    virtual int32_t GetNalInfo(VrtpFrameInfo &frame, std::vector<NalInfo> &units) = 0;
    virtual int32_t SendSingleNal(const VrtpFrameInfo &frame, const NalInfo &unit, bool last, bool &first);
    virtual int32_t SendFuA(const VrtpFrameInfo &frame, const NalInfo &unit, bool last, bool &first,
                            uint32_t limit) = 0;

    void RegisterDeliverCallback(PacketDeliverCallback *callback) { m_deliver = callback; }
    // Emits every packet of the frame, in order, before it returns; 0.
    int32_t Divide(VrtpFrameInfo &frame, std::vector<NalInfo> &units, FrameFecInfo fecInfo);

protected:
    // The fields every packet of the frame copies (long-term-reference flags
    // as the divider's codec carries them).
    virtual VideoRawPacket FramePacket(const VrtpFrameInfo &frame) const;
    // Cuts the unit's data after its header of headerSize bytes into
    // fragments of at most limit bytes, each behind the given payload header
    // with its FU header last; the S and E bits are set in that byte.
    int32_t SendFragments(const VrtpFrameInfo &frame, const NalInfo &unit, uint32_t headerSize,
                          const uint8_t *payloadHeader, uint32_t payloadHeaderSize, bool last, bool &first,
                          uint32_t limit);
    void Deliver(VideoRawPacket &packet);

private:
    PacketDeliverCallback *m_deliver = nullptr;
};

class FrameDivideH264 : public FrameDivide {
public:
    int32_t GetNalInfo(VrtpFrameInfo &frame, std::vector<NalInfo> &units) override;
    int32_t SendFuA(const VrtpFrameInfo &frame, const NalInfo &unit, bool last, bool &first,
                    uint32_t limit) override;
};

class FrameDivideH265 : public FrameDivide {
public:
    int32_t GetNalInfo(VrtpFrameInfo &frame, std::vector<NalInfo> &units) override;
    int32_t SendFuA(const VrtpFrameInfo &frame, const NalInfo &unit, bool last, bool &first,
                    uint32_t limit) override;

protected:
    VideoRawPacket FramePacket(const VrtpFrameInfo &frame) const override;
};

// End-to-end-encrypted frames are opaque: one unit covering the frame, cut
// behind a one-byte header S | E | type (16 key frame, 17 other).
class FrameDivideE2EE : public FrameDivide {
public:
    static constexpr uint8_t kTypeKey = 16;
    static constexpr uint8_t kTypeOther = 17;
    static constexpr uint8_t kTypeFec = 18;

    int32_t GetNalInfo(VrtpFrameInfo &frame, std::vector<NalInfo> &units) override;
    int32_t SendSingleNal(const VrtpFrameInfo &frame, const NalInfo &unit, bool last, bool &first) override;
    int32_t SendFuA(const VrtpFrameInfo &frame, const NalInfo &unit, bool last, bool &first,
                    uint32_t limit) override;

protected:
    VideoRawPacket FramePacket(const VrtpFrameInfo &frame) const override;
};

}  // namespace vrtp

#endif
