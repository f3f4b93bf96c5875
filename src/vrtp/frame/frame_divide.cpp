/*
 * Turns one encoded video frame into a run of RTP packets. GetNalInfo lists the frame's units and
 * may set frame fields that the packets later copy, so it has to run before Divide. Divide picks a
 * limit for each unit and sends it whole through SendSingleNal or cut through SendFuA, where each
 * codec builds its fragment header and hands over to the shared SendFragments. The first flag
 * travels by reference through these calls, so that one packet opens the frame, while last puts
 * the marker on the closing one. The frame's memory must stay unchanged until Divide returns.
 */
#include "vrtp/frame/frame_divide.h"

#include "vrtp/base/log_trace.h"
#include "vrtp/frame/nal_info.h"

namespace vrtp {

namespace {

// The stream's divide length when a limit is missing.
constexpr uint32_t kDefaultDivideLength = 1350;

}  // namespace

std::unique_ptr<FrameDivide> FrameDivide::Create(bool enableE2EE, VrtpCodecType codecType)
{
    VRTP_TRACE(VRTP_LOG_INFO, "enableE2EE %d, codecType %d", enableE2EE ? 1 : 0, static_cast<int>(codecType));
    if (enableE2EE) {
        return std::make_unique<FrameDivideE2EE>();
    }
    if (codecType == VRTP_CODEC_H265) {
        return std::make_unique<FrameDivideH265>();
    }
    if (codecType == VRTP_CODEC_H264) {
        return std::make_unique<FrameDivideH264>();
    }
    return nullptr;
}

// Base of the packet that SendSingleNal and SendFragments fill in. It is virtual, so the shared
// senders pick up a codec's changes to the flags without knowing the codec.
VideoRawPacket FrameDivide::FramePacket(const VrtpFrameInfo &frame) const
{
    VideoRawPacket packet;
    packet.timestamp = frame.timestamp;
    packet.refFrameTs = frame.refFrameTs;
    packet.isKeyFrame = frame.frameType == 1 ? 1 : 0;
    packet.rotation = frame.rotation;
    packet.layerId = frame.layerId;
    packet.nri = frame.nri;
    packet.auxByte = frame.auxByte;
    packet.isMarkLtrf = frame.isMarkLtrf;
    packet.useLtrf = frame.isUseLtrf;
    packet.ltrfEnabled = frame.isLtrfStream;
    return packet;
}

void FrameDivide::Deliver(VideoRawPacket &packet)
{
    // Without a callback the packet is dropped. The callback's result is dropped too, so the 0
    // from Divide says nothing about delivery.
    if (m_deliver != nullptr) {
        (void)m_deliver->DeliverRawPacket(packet);
    }
}

int32_t FrameDivide::Divide(VrtpFrameInfo &frame, std::vector<NalInfo> &units, FrameFecInfo fecInfo)
{
    bool first = true;
    for (size_t i = 0; i < units.size(); ++i) {
        const bool last = i + 1 == units.size();
        // Limits run parallel to the unit list: units[2] uses pktLen[2]. Units past the table
        // share defaultPktLen.
        uint32_t limit = i < kMaxFrameNalUnits ? fecInfo.pktLen[i] : fecInfo.defaultPktLen;
        if (limit == 0) {
            limit = kDefaultDivideLength;
        }
        // A unit equal to its limit still goes out whole: with a limit of 1350, size 1350 makes
        // one packet and 1351 is fragmented.
        if (units[i].size > limit) {
            (void)SendFuA(frame, units[i], last, first, limit);
        } else {
            (void)SendSingleNal(frame, units[i], last, first);
        }
    }
    return 0;
}

int32_t FrameDivide::SendSingleNal(const VrtpFrameInfo &frame, const NalInfo &unit, bool last, bool &first)
{
    VideoRawPacket packet = FramePacket(frame);
    packet.pieces.push_back({unit.data, unit.size});
    packet.nalType = unit.streamNalType;
    packet.marker = last ? 1 : 0;
    packet.firstPkt = first ? 1 : 0;
    // Cleared for the caller as well, so the frame's next packet does not claim to be the first.
    first = false;
    Deliver(packet);
    return 0;
}

int32_t FrameDivide::SendFragments(const VrtpFrameInfo &frame, const NalInfo &unit, uint32_t headerSize,
                                   const uint8_t *payloadHeader, uint32_t payloadHeaderSize, bool last, bool &first,
                                   uint32_t limit)
{
    // Two data bytes are the minimum, because the first chunk is at most dataSize - 1: with one
    // byte it would be 0 and the loop would not advance. The bound of 3 is the size of the local
    // header array.
    if (unit.size < headerSize + 2 || limit == 0 || payloadHeaderSize == 0 || payloadHeaderSize > 3) {
        return -1;
    }
    const uint8_t *data = unit.data + headerSize;
    const uint32_t dataSize = unit.size - headerSize;
    // Two fragments at least, even when the data alone would fit the limit
    // (a unit a byte or two over it): a fragment never carries S and E.
    uint32_t chunk = dataSize - 1 < limit ? dataSize - 1 : limit;
    // An H.264 unit of 1351 bytes with a limit of 1350 has dataSize 1350, so its chunks are 1349
    // and 1. A unit of 3001 bytes gives 1350, 1350 and 300.
    uint32_t offset = 0;
    uint8_t header[3] = {};
    VideoRawPacket packet = FramePacket(frame);
    packet.nalType = unit.streamNalType;
    while (offset < dataSize) {
        const bool start = offset == 0;
        const bool end = offset + chunk == dataSize;
        // The header is copied afresh each round, since the S bit set for the first fragment would
        // otherwise stay set in the following ones.
        for (uint32_t k = 0; k < payloadHeaderSize; ++k) {
            header[k] = payloadHeader[k];
        }
        uint8_t &fuHeader = header[payloadHeaderSize - 1];
        fuHeader = static_cast<uint8_t>(fuHeader | (start ? 0x80 : 0) | (end ? 0x40 : 0));
        packet.pieces.clear();
        // This piece points at the local header, which the next round overwrites, so the callback
        // has to be done with it when Deliver returns.
        packet.pieces.push_back({header, payloadHeaderSize});
        packet.pieces.push_back({data + offset, chunk});
        packet.marker = end && last ? 1 : 0;
        packet.firstPkt = start && first ? 1 : 0;
        if (start) {
            first = false;
        }
        Deliver(packet);
        offset += chunk;
        chunk = dataSize - offset < limit ? dataSize - offset : limit;
    }
    return 0;
}

int32_t FrameDivideH264::GetNalInfo(VrtpFrameInfo &frame, std::vector<NalInfo> &units)
{
    const int32_t ret = H264Info::FindNal(frame.data, frame.length, units);
    if (ret != 0) {
        return ret;
    }
    // The last slice or parameter set in the list decides frameType, and the last unit of any type
    // decides layerId. A frame with other types alone keeps the caller's frameType.
    for (const NalInfo &unit : units) {
        if (unit.streamNalType == NAL_TYPE_SPS || unit.streamNalType == NAL_TYPE_PPS ||
            unit.streamNalType == NAL_TYPE_IDR) {
            frame.frameType = 1;
        } else if (unit.streamNalType == NAL_TYPE_SLICE) {
            frame.frameType = 3;
        }
        frame.layerId = H264Info::AnalysisLayerId(unit.data, unit.size, 0);
    }
    return 0;
}

int32_t FrameDivideH264::SendFuA(const VrtpFrameInfo &frame, const NalInfo &unit, bool last, bool &first,
                                 uint32_t limit)
{
    // SendFragments refuses a unit below 3 bytes, one of header and two of data, so such a unit
    // goes out whole even if it is over the limit.
    if (unit.size < 3) {
        return SendSingleNal(frame, unit, last, first);
    }
    const uint8_t nalHeader = unit.data[0];
    // FU indicator keeps F and NRI; the FU header's R position carries F.
    const uint8_t payloadHeader[2] = {static_cast<uint8_t>((nalHeader & 0xE0) | 28),
                                      static_cast<uint8_t>(((nalHeader & 0x80) >> 2) | (nalHeader & 0x1F))};
    // A NAL header of 0x65 gives the indicator 0x7C and the FU header 0x05, which becomes 0x85 in
    // the first fragment and 0x45 in the last. The NAL header itself is skipped, as these two
    // bytes carry all its bits.
    return SendFragments(frame, unit, 1, payloadHeader, 2, last, first, limit);
}

VideoRawPacket FrameDivideH265::FramePacket(const VrtpFrameInfo &frame) const
{
    VideoRawPacket packet = FrameDivide::FramePacket(frame);
    packet.useLtrf = 0;
    packet.ltrfEnabled = 0;
    return packet;
}

int32_t FrameDivideH265::GetNalInfo(VrtpFrameInfo &frame, std::vector<NalInfo> &units)
{
    const int32_t ret = H265Info::FindNal(frame.data, frame.length, units);
    if (ret != 0) {
        return ret;
    }
    for (const NalInfo &unit : units) {
        if (unit.streamNalType == NAL_TYPE_VPS || unit.streamNalType == NAL_TYPE_SPS ||
            unit.streamNalType == NAL_TYPE_PPS || unit.streamNalType == NAL_TYPE_IDR) {
            frame.frameType = 1;
        } else if (unit.streamNalType == NAL_TYPE_SLICE) {
            frame.frameType = 3;
        }
        frame.layerId = H265Info::AnalysisLayerId(unit.data, unit.size, 0);
    }
    return 0;
}

int32_t FrameDivideH265::SendFuA(const VrtpFrameInfo &frame, const NalInfo &unit, bool last, bool &first,
                                 uint32_t limit)
{
    // The NAL header takes two bytes here, so four is the least size that SendFragments can cut.
    if (unit.size < 4) {
        return SendSingleNal(frame, unit, last, first);
    }
    // The mask 0x81 keeps the forbidden bit and the top bit of the layer id around type 49. Header
    // bytes 0x26 0x01 with nalType 19 give 0x62 0x01 0x13, and the first fragment's FU header is
    // 0x93.
    const uint8_t payloadHeader[3] = {static_cast<uint8_t>((unit.data[0] & 0x81) | (49 << 1)), unit.data[1],
                                      static_cast<uint8_t>(unit.nalType & 0x3F)};
    return SendFragments(frame, unit, 2, payloadHeader, 3, last, first, limit);
}

VideoRawPacket FrameDivideE2EE::FramePacket(const VrtpFrameInfo &frame) const
{
    VideoRawPacket packet = FrameDivide::FramePacket(frame);
    packet.isMarkLtrf = 0;
    packet.useLtrf = 0;
    packet.ltrfEnabled = 0;
    return packet;
}

int32_t FrameDivideE2EE::GetNalInfo(VrtpFrameInfo &frame, std::vector<NalInfo> &units)
{
    units.clear();
    if (frame.data == nullptr || frame.length == 0) {
        return -1;
    }
    // The content cannot be parsed, so the caller's frameType is taken as it is and picks both
    // type fields of the unit.
    const bool key = frame.frameType == 1;
    units.push_back({frame.data, frame.length, key ? kTypeKey : kTypeOther, key ? NAL_TYPE_IDR : NAL_TYPE_SLICE});
    return 0;
}

int32_t FrameDivideE2EE::SendSingleNal(const VrtpFrameInfo &frame, const NalInfo &unit, bool last, bool &first)
{
    VRTP_TRACE(VRTP_LOG_WARNING, "Not expected, ts %u.", frame.timestamp);
    const uint8_t header = static_cast<uint8_t>(0x80 | (unit.nalType & 0x3F));
    VideoRawPacket packet = FramePacket(frame);
    packet.pieces.push_back({&header, 1});
    packet.pieces.push_back({unit.data, unit.size});
    packet.nalType = unit.streamNalType;
    // GetNalInfo yields a single unit per frame, so this packet is first and last at once,
    // whatever the arguments say.
    packet.marker = 1;
    packet.firstPkt = 1;
    (void)last;
    first = false;
    Deliver(packet);
    return 0;
}

int32_t FrameDivideE2EE::SendFuA(const VrtpFrameInfo &frame, const NalInfo &unit, bool last, bool &first,
                                 uint32_t limit)
{
    const uint8_t payloadHeader[1] = {static_cast<uint8_t>(unit.nalType & 0x3F)};
    // A header size of 0 keeps every byte of the encrypted frame in the fragments. A unit over its
    // limit has at least two bytes, so SendFragments does not refuse one coming from Divide.
    return SendFragments(frame, unit, 0, payloadHeader, 1, last, first, limit);
}

}  // namespace vrtp
