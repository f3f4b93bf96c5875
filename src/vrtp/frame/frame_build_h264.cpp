// H.264 frame builder (RFC 6184 single units, STAP-A, FU-A) with the
// parameter-set cache: a key frame that arrives without its SPS and PPS
// gets those of the last parameter-set-only frame or STAP-A.
#include <algorithm>

#include "support/securec.h"
#include "vrtp/frame/frame_build.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/frame/nal_info.h"

namespace vrtp {
namespace {

// Unit type numbers from the low five bits of the first payload byte, as RFC 6184 and H.264 define
// them.
constexpr uint8_t kStapA = 24;
constexpr uint8_t kFuA = 28;
constexpr uint8_t kIdr = 5;
constexpr uint8_t kSps = 7;
constexpr uint8_t kPps = 8;
// Compared with the packet's length field, not with payloadLength.
constexpr uint32_t kParamSetOnlyStapMax = 149;
constexpr int32_t kFirstMbBytes = 32;

// The unit type a payload carries: its own, an FU-A's or a STAP-A's first.
uint8_t CarriedType(const RtpPacket &packet)
{
    const uint8_t type = packet.payload[0] & 0x1F;
    if (type == kFuA && packet.payloadLength > 1) {
        return packet.payload[1] & 0x1F;
    }
    // Byte 0 is the STAP-A header, bytes 1 and 2 hold the first unit's size and byte 3 is that
    // unit's header: 78 00 0A 67 gives 7, an SPS. A payload too short for this reports its own
    // type.
    if (type == kStapA && packet.payloadLength > 3) {
        return packet.payload[3] & 0x1F;
    }
    return type;
}

}  // namespace

FrameBuildH264::FrameBuildH264() : FrameBuild(1, false, VRTP_CODEC_H264) {}

int32_t FrameBuildH264::ParsePacket(uint8_t *payload, uint32_t length, PacketParseInfo &info)
{
    if (payload == nullptr || length <= 1) {
        VRTP_TRACE(VRTP_LOG_ERROR, "Error Length %d.", static_cast<int32_t>(length));
        return -1;
    }
    const VideoStreamNalType type = H264Info::ParseNalType(payload, length);
    if (type == NAL_TYPE_OTHER) {
        VRTP_TRACE(VRTP_LOG_ERROR, "ParseNalType error");
        return -1;
    }
    info.nalType = type;
    info.isKey = VideoStreamInfo::IsKeyFrame(type, info.layerId) ? 1 : 0;
    // Other unit types keep the zero the caller put in firstMb.
    if (type == NAL_TYPE_IDR || type == NAL_TYPE_SLICE) {
        info.firstMb = IsFirstMb(payload, length) ? 1 : 0;
    }
    // For a packet judged to be key, only an SPS opens the frame, so IntraCheck looks for the SPS
    // as well as the first slice. Otherwise the packet with the first macroblock opens it.
    info.firstPkt = info.isKey != 0 ? (type == NAL_TYPE_SPS ? 1 : 0) : info.firstMb;
    return 0;
}

uint32_t FrameBuildH264::GetFrameType(const RtpPacket &packet)
{
    if (packet.layerId != 3 && packet.nalType == NAL_TYPE_SLICE && packet.payloadLength > 0) {
        // The 0x60 bits are nal_ref_idc, nonzero when other pictures may refer to this one: 0x41
        // gives 3, 0x01 gives 2.
        return (packet.payload[0] & 0x60) != 0 ? 3 : 2;
    }
    return FrameBuild::GetFrameType(packet);
}

uint32_t FrameBuildH264::CalcFrameLen(const FramePacketList &packets, bool full)
{
    // Reserves room for the cached sets whether or not this frame will use them, since that is
    // decided only later, in DoBeforeBuild.
    return FrameBuild::CalcFrameLen(packets, full) + m_paramSetLength;
}

bool FrameBuildH264::IsFirstMb(const uint8_t *payload, uint32_t length)
{
    if (payload == nullptr || length == 0) {
        return false;
    }
    const uint8_t type = payload[0] & 0x1F;
    uint32_t skip = 1;
    if (type == kStapA) {
        // Skips the STAP-A header, the 2-byte size and the unit header to reach the slice header.
        skip = 4;
    } else if (type == kFuA) {
        // Only the fragment with the start bit holds the slice header; later ones cannot be the
        // first.
        if (length < 2 || (payload[1] & 0x80) == 0) {
            return false;
        }
        skip = 2;
    }
    // Starts at 1 so that a value the parser does not set is not taken for macroblock 0.
    uint32_t value = 1;
    if (length <= skip || m_streamParse == nullptr ||
        m_streamParse->ParseFirstMb(payload + skip, std::min<int32_t>(static_cast<int32_t>(length - skip), kFirstMbBytes),
                                    value) != 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "Parse First pkt flag failed.");
        return false;
    }
    return value == 0;
}

// Classifies the frame before any bytes are written: whether it holds only parameter sets, and
// whether it starts with an IDR that needs the cached ones. The end is the first marker packet, or
// the last packet if there is no marker.
void FrameBuildH264::DoBeforeBuild(const FramePacketList &packets)
{
    m_onlyParamSet = 0;
    uint32_t count = 0;
    auto end = packets.end();
    for (auto it = packets.begin(); it != packets.end(); ++it) {
        ++count;
        if ((*it)->m_buffer->marker != 0) {
            end = it;
            break;
        }
    }
    if (end == packets.end()) {
        end = std::prev(packets.end());
    }
    const RtpPacket &first = *packets.front()->m_buffer;
    const RtpPacket &last = *(*end)->m_buffer;
    if (first.payloadLength == 0 || last.payloadLength == 0) {
        return;
    }
    const uint8_t firstType = first.payload[0] & 0x1F;
    // A lone STAP-A that starts with an SPS counts as parameter sets only while it is small; a
    // larger one is taken to carry picture data as well.
    if (firstType == kStapA && CarriedType(first) == kSps && count == 1 && first.length <= kParamSetOnlyStapMax) {
        m_onlyParamSet = 1;
    } else if (firstType == kSps) {
        const uint8_t endType = last.payload[0] & 0x1F;
        if (endType == kFuA || endType == kStapA) {
            m_onlyParamSet = CarriedType(last) != kIdr ? 1 : 0;
        } else if (endType == kPps) {
            // An SPS and a PPS as single units qualify only as exactly two packets with nothing
            // after the marker.
            m_onlyParamSet = count == 2 && std::next(end) == packets.end() ? 1 : 0;
        }
    }
    m_firstNalType = CarriedType(first);
    if (firstType == kStapA) {
        // A STAP-A that starts with an IDR gets the cached sets only until the first successful
        // full build after a reset; an IDR in another form gets them each time.
        m_noParamSet = m_firstNalType == kIdr && m_firstBuild != 0 ? 1 : 0;
    } else {
        m_noParamSet = m_firstNalType == kIdr ? 1 : 0;
    }
}

int32_t FrameBuildH264::StoreParamSets(const VrtpFrameInfo &frame)
{
    // Cleared first, so a failed store leaves an empty cache instead of a length that no longer
    // matches the bytes.
    m_paramSetLength = 0;
    if (frame.length > kMaxPayload || memcpy_s(m_paramSetCache, sizeof(m_paramSetCache), frame.data, frame.length) != 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy_s err.");
        return -1;
    }
    m_paramSetLength = frame.length;
    return 0;
}

bool FrameBuildH264::IsAggregation(const RtpPacket &packet) const
{
    return packet.payloadLength != 0 && (packet.payload[0] & 0x1F) == kStapA;
}

int32_t FrameBuildH264::DoBuild(const RtpPacket &packet, VrtpFrameInfo &frame)
{
    // Only the first bytes of a frame can be preceded by the cache, since parameter sets must come
    // before the IDR that uses them.
    if (frame.length == 0 && m_noParamSet != 0 && m_paramSetLength != 0 && m_paramSetLength < frame.bufSize) {
        (void)Append(frame, m_paramSetCache, m_paramSetLength);
    }
    const uint8_t type = packet.payload[0] & 0x1F;
    if (type == kStapA) {
        const int32_t ret = Build4StapA(packet, frame);
        if (m_firstNalType == kSps) {
            // Stores the frame as built so far, start codes included, so that it can later be put
            // in front of an IDR unchanged.
            const int32_t stored = StoreParamSets(frame);
            return ret != 0 ? ret : stored;
        }
        return ret;
    }
    if (type == kFuA) {
        return Build4FuA(packet, frame);
    }
    const int32_t ret = Build4Default(packet, frame);
    // By the time the PPS is appended the frame already holds the SPS, so both are cached
    // together.
    if (ret == 0 && type == kPps && m_onlyParamSet != 0) {
        return StoreParamSets(frame);
    }
    return ret;
}

int32_t FrameBuildH264::Build4FuA(const RtpPacket &packet, VrtpFrameInfo &frame)
{
    const uint8_t *payload = packet.payload;
    if (packet.payloadLength < 2) {
        VRTP_TRACE(VRTP_LOG_ERROR, "Error pktLen.");
        return -1;
    }
    if ((payload[1] & 0x80) != 0) {
        // Rebuilds the unit header that fragmentation removed, with the type from the FU header
        // and nal_ref_idc from the indicator: 0x7C and 0x85 give 0x65, an IDR.
        const uint8_t header = static_cast<uint8_t>((payload[1] & 0x1F) | (payload[0] & 0x60));
        if (frame.bufSize - frame.length < 5 || !AppendStartCode(frame) || !Append(frame, &header, 1)) {
            VRTP_TRACE(VRTP_LOG_ERROR, "memcpy_s fail");
            return -1;
        }
    }
    // Drops the two FU bytes. Later fragments are simply joined on, which relies on ascending
    // sequence order.
    if (!Append(frame, payload + 2, packet.payloadLength - 2)) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy_s fail");
        return -1;
    }
    return 0;
}

}  // namespace vrtp
