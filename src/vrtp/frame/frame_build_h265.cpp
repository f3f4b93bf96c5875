// H.265 frame builder (RFC 7798 single units, AP, FU; no DONL) and the
// builder of end-to-end-encrypted frames.
#include <algorithm>

#include "vrtp/frame/frame_build.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/frame/nal_info.h"

namespace vrtp {
namespace {

// RFC 7798 payload types for aggregation and fragmentation, and the H.265 type of an IDR picture
// that may have RADL pictures.
constexpr uint8_t kAp = 48;
constexpr uint8_t kFu = 49;
constexpr uint8_t kIdrWRadl = 19;

// Units of LayerId 63 are written with LayerId 0.
void ClearLayer63(uint8_t &byte0, uint8_t &byte1)
{
    // The 6-bit layer id spans both bytes: the lowest bit of byte0 and the top five of byte1. 0x27
    // 0xF9 becomes 0x26 0x01, with unit type and temporal id kept.
    if ((byte0 & 0x01) != 0 && byte1 >= 0xF8) {
        byte0 &= 0xFE;
        byte1 &= 0x07;
    }
}

}  // namespace

FrameBuildH265::FrameBuildH265() : FrameBuild(2, false, VRTP_CODEC_H265) {}

int32_t FrameBuildH265::ParsePacket(uint8_t *payload, uint32_t length, PacketParseInfo &info)
{
    if (payload == nullptr || length < 4) {
        VRTP_TRACE(VRTP_LOG_ERROR, "Error length %d", static_cast<int32_t>(length));
        return -1;
    }
    const VideoStreamNalType type = H265Info::ParseNalType(payload, length);
    if (type == NAL_TYPE_OTHER) {
        VRTP_TRACE(VRTP_LOG_ERROR, "ParseNalType error");
        return -1;
    }
    info.nalType = type;
    info.isKey = VideoStreamInfo::IsKeyFrame(type, info.layerId) ? 1 : 0;
    if (type == NAL_TYPE_IDR || type == NAL_TYPE_SLICE) {
        info.firstMb = IsFirstMb(payload, length) ? 1 : 0;
    }
    // For a packet judged to be key, only a VPS opens the frame; otherwise the packet with the
    // first slice segment does.
    info.firstPkt = info.isKey != 0 ? (type == NAL_TYPE_VPS ? 1 : 0) : info.firstMb;
    return 0;
}

uint32_t FrameBuildH265::GetFrameType(const RtpPacket &packet)
{
    if (packet.layerId != 3 && packet.nalType == NAL_TYPE_SLICE && packet.payloadLength > 1) {
        // Looks at the low two bits of the temporal id field, which stores the id plus one: 0x02,
        // temporal id 1, gives 2, while 0x01 gives 3.
        return (packet.payload[1] & 0x03) == 2 ? 2 : 3;
    }
    return FrameBuild::GetFrameType(packet);
}

bool FrameBuildH265::IsFirstMb(const uint8_t *payload, uint32_t length)
{
    if (payload == nullptr || length < 2) {
        return false;
    }
    const uint8_t type = (payload[0] >> 1) & 0x3F;
    uint32_t skip = 2;
    if (type == kAp) {
        // Skips the 2-byte AP header, the 2-byte size and the 2-byte unit header. For a fragment
        // the distance is 3: the payload header and the FU header.
        skip = 6;
    } else if (type == kFu) {
        if (length < 3 || (payload[2] & 0x80) == 0) {
            return false;
        }
        skip = 3;
    }
    // Starts at 0 because here 1 means first: the parsed value is a flag, unlike the macroblock
    // address in H.264, where 0 means first.
    uint32_t value = 0;
    int32_t ret = -1;
    if (length > skip && m_streamParse != nullptr) {
        ret = m_streamParse->ParseFirstMb(payload + skip, static_cast<int32_t>(std::min(length - skip, kMaxPayload)),
                                          value);
    }
    if (ret != 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "Parse Fisrt pkt flag error %d", ret);
        return false;
    }
    return value == 1;
}

bool FrameBuildH265::IsAggregation(const RtpPacket &packet) const
{
    return packet.payloadLength != 0 && ((packet.payload[0] >> 1) & 0x3F) == kAp;
}

int32_t FrameBuildH265::DoBuild(const RtpPacket &packet, VrtpFrameInfo &frame)
{
    const uint8_t type = (packet.payload[0] >> 1) & 0x3F;
    if (type == kAp) {
        return Build4StapA(packet, frame);
    }
    if (type == kFu) {
        return Build4FuA(packet, frame);
    }
    return Build4Default(packet, frame);
}

int32_t FrameBuildH265::Build4Default(const RtpPacket &packet, VrtpFrameInfo &frame)
{
    // At least two bytes are required because the unit header is edited in place after the copy.
    if (packet.payloadLength < 2 || frame.bufSize - frame.length < 4 + packet.payloadLength) {
        VRTP_TRACE(VRTP_LOG_ERROR, "No enough buf");
        return -1;
    }
    // The header position is taken before appending, since Append advances frame.length.
    const uint32_t header = frame.length + 4;
    if (!AppendStartCode(frame) || !Append(frame, packet.payload, packet.payloadLength)) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy_s err.");
        return -1;
    }
    ClearLayer63(frame.data[header], frame.data[header + 1]);
    return 0;
}

int32_t FrameBuildH265::Build4FuA(const RtpPacket &packet, VrtpFrameInfo &frame)
{
    const uint8_t *payload = packet.payload;
    if (packet.payloadLength < 3) {
        VRTP_TRACE(VRTP_LOG_ERROR, "Error pktLen.");
        return -1;
    }
    if ((payload[2] & 0x80) != 0) {
        const uint8_t fuType = payload[2] & 0x3F;
        // Puts the FU's type into the 2-byte unit header and keeps the outer bits of byte 0: 0x62
        // 0x01 with FU header 0x93 has type 19 and gives 0x26 0x01.
        uint8_t header[2] = {static_cast<uint8_t>((fuType << 1) | (payload[0] & 0x81)), payload[1]};
        ClearLayer63(header[0], header[1]);
        // A fragmented unit of type 19 gets the 3-byte start code, other types the 4-byte one.
        // CalcFrameLen reserves 4 in both cases.
        if (!AppendStartCode(frame, fuType == kIdrWRadl ? 3 : 4) || !Append(frame, header, 2)) {
            VRTP_TRACE(VRTP_LOG_ERROR, "memcpy_s err.");
            return -1;
        }
    }
    if (!Append(frame, payload + 3, packet.payloadLength - 3)) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy_s err.");
        return -1;
    }
    return 0;
}

// No StreamParse is created for encrypted streams, so the codec value 0 is only passed on to
// FrameRefBase::Create.
FrameBuildE2EE::FrameBuildE2EE() : FrameBuild(0, true, static_cast<VrtpCodecType>(0)) {}

int32_t FrameBuildE2EE::ParsePacket(uint8_t *payload, uint32_t length, PacketParseInfo &info)
{
    if (payload == nullptr || length == 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "Error length");
        return -1;
    }
    // The low six bits give the unit type, the only thing readable without decrypting. An unknown
    // value returns -2, so the caller can tell it from an empty payload.
    const uint8_t header = payload[0] & 0x3F;
    switch (header) {
        case 6:
        case 18:
            info.nalType = NAL_TYPE_SEI;
            break;
        case 16:
            info.nalType = NAL_TYPE_IDR;
            break;
        case 17:
            info.nalType = NAL_TYPE_SLICE;
            break;
        default:
            VRTP_TRACE(VRTP_LOG_ERROR, "Error Type %d", header);
            return -2;
    }
    info.isKey = VideoStreamInfo::IsKeyFrame(static_cast<VideoStreamNalType>(info.nalType), info.layerId) ? 1 : 0;
    info.firstMb = IsFirstMb(payload, length) ? 1 : 0;
    // One header bit sets both flags, so they fall on the same packet and no separate
    // parameter-set packet is needed to open the frame.
    info.firstPkt = info.firstMb;
    if (header == 18) {
        // Rewrites type 18 to 6 in the caller's buffer and keeps the top two bits: 0x92 becomes
        // 0x86. It must come after the switch, but both values map to SEI.
        payload[0] = static_cast<uint8_t>((payload[0] & 0xC0) | 6);
    }
    return 0;
}

uint32_t FrameBuildE2EE::GetFrameType(const RtpPacket &packet)
{
    if (packet.layerId != 3 && packet.nalType == NAL_TYPE_SLICE) {
        // Without a readable slice header the layer id decides: layer 0 gives 2, other layers
        // except 3 give 3. Layer 3 goes to the base class, which returns 1.
        return packet.layerId != 0 ? 3 : 2;
    }
    return FrameBuild::GetFrameType(packet);
}

bool FrameBuildE2EE::IsFirstMb(const uint8_t *payload, uint32_t length)
{
    return payload != nullptr && length != 0 && (payload[0] & 0x80) != 0;
}

int32_t FrameBuildE2EE::DoBuild(const RtpPacket &packet, VrtpFrameInfo &frame)
{
    // Every encrypted payload is handled like a fragment, because there are no unit boundaries to
    // restore.
    return Build4FuA(packet, frame);
}

int32_t FrameBuildE2EE::Build4FuA(const RtpPacket &packet, VrtpFrameInfo &frame)
{
    // Drops the one-byte header and joins the rest without start codes. A payload of just the
    // header adds nothing and still succeeds.
    if (packet.payloadLength == 0 || frame.length + (packet.payloadLength - 1) > frame.bufSize ||
        !Append(frame, packet.payload + 1, packet.payloadLength - 1)) {
        VRTP_TRACE(VRTP_LOG_ERROR, "No enough buf");
        return -1;
    }
    return 0;
}

}  // namespace vrtp
