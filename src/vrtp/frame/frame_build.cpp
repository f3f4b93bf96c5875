// What the frame builders share: the completeness checks, the frame length,
// the build loop and the unit writers common to both codecs.
#include "vrtp/frame/frame_build.h"

#include <vector>

#include "support/securec.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/frame/nal_info.h"

namespace vrtp {

bool NeedFilterPacket(const RtpPacket &packet)
{
    return packet.nalType == NAL_TYPE_30 || packet.nalType == NAL_TYPE_SEI || packet.isFec != 0;
}

namespace {

// CalcFrameLen and BuildFrame share this test, so the bytes reserved and the bytes written come
// from the same packets. A payload of 1501 bytes is left out of both.
bool Usable(const RtpPacket &packet)
{
    return packet.payloadLength <= FrameBuild::kMaxPayload && !NeedFilterPacket(packet);
}

bool IsParamSet(uint32_t nalType)
{
    return nalType == NAL_TYPE_VPS || nalType == NAL_TYPE_SPS || nalType == NAL_TYPE_PPS;
}

}  // namespace

// Encryption takes precedence: with enableE2EE set, codecType is only logged. An unencrypted
// stream of another codec gives null, which the caller has to handle.
std::unique_ptr<FrameBuild> FrameBuild::Create(bool enableE2EE, VrtpCodecType codecType)
{
    VRTP_TRACE(VRTP_LOG_INFO, "enableE2EE: %d, codec: %d", enableE2EE ? 1 : 0, static_cast<int32_t>(codecType));
    if (enableE2EE) {
        return std::make_unique<FrameBuildE2EE>();
    }
    if (codecType == VRTP_CODEC_H265) {
        return std::make_unique<FrameBuildH265>();
    }
    if (codecType == VRTP_CODEC_H264) {
        return std::make_unique<FrameBuildH264>();
    }
    return nullptr;
}

// aggregationHeaderLength is the number of bytes before the first unit size in an aggregation
// packet: 1 for H.264, 2 for H.265. An encrypted stream gets no StreamParse because its slice
// headers cannot be read.
FrameBuild::FrameBuild(uint32_t aggregationHeaderLength, bool enableE2EE, VrtpCodecType codecType)
    : m_aggregationHeaderLength(aggregationHeaderLength), m_frameRef(FrameRefBase::Create(enableE2EE, codecType))
{
    if (!enableE2EE) {
        m_streamParse = StreamParse::Create(codecType);
    }
}

// Layer 3, IDR and parameter-set packets give 1, the rest 0. The codec builders sort out plain
// slices themselves and fall back to this for other packets.
uint32_t FrameBuild::GetFrameType(const RtpPacket &packet)
{
    if (packet.layerId == 3) {
        return 1;
    }
    return packet.nalType == NAL_TYPE_IDR || IsParamSet(packet.nalType) ? 1 : 0;
}

// Gives an upper bound, not the exact size: each usable packet is charged a 4-byte start code,
// even a later fragment that gets none. Two single units of 1000 and 200 bytes give 1004 + 204 =
// 1208. With full false it stops after the first packet that is not a parameter set, matching the
// loop in BuildFrame.
uint32_t FrameBuild::CalcFrameLen(const FramePacketList &packets, bool full)
{
    uint32_t length = 0;
    for (const PacketWrapper *wrapper : packets) {
        const RtpPacket &packet = *wrapper->m_buffer;
        if (!Usable(packet)) {
            continue;
        }
        length += packet.payloadLength + 4 + AggregationGrowth(packet);
        if (!full && !IsParamSet(packet.nalType)) {
            break;
        }
    }
    return length;
}

// Judges completeness from sequence numbers alone: first from the start packet to the first slice,
// then from the start to the end packet. Filtered packets are counted here too, because they hold
// sequence numbers within the range.
FrameCompleteType FrameBuild::IntraCheck(const FramePacketList &packets, bool endKnown) const
{
    auto start = packets.end();
    bool haveFirstMb = false;
    uint16_t firstMbSeq = 0;
    uint32_t walked = 0;      // packets from the start to where the walk stopped
    for (auto it = packets.begin(); it != packets.end(); ++it) {
        const RtpPacket &packet = *(*it)->m_buffer;
        if (start == packets.end() && packet.firstPkt != 0) {
            start = it;
        }
        if (!haveFirstMb && packet.firstMb != 0) {
            haveFirstMb = true;
            firstMbSeq = packet.sequenceNumber;
        }
        if (start != packets.end()) {
            ++walked;
        }
        if (start != packets.end() && haveFirstMb) {
            break;
        }
    }
    if (start == packets.end() || !haveFirstMb) {
        return FRAME_NO_START;
    }
    const uint16_t startSeq = (*start)->m_buffer->sequenceNumber;
    // The cast to 16 bits keeps the distance right across a wrap: start 65534 and first slice 1
    // give 4, matching packets 65534, 65535, 0 and 1. A gap before the first slice is reported as
    // a missing start, not as a missing packet.
    if (walked != static_cast<uint16_t>(firstMbSeq - startSeq + 1)) {
        return FRAME_NO_START;
    }
    uint32_t count = 0;
    const RtpPacket *end = nullptr;
    for (auto it = start; it != packets.end(); ++it) {
        ++count;
        // The first marker from the start onwards ends the frame; packets behind it are not
        // counted.
        if ((*it)->m_buffer->marker != 0) {
            end = (*it)->m_buffer;
            break;
        }
    }
    if (end == nullptr) {
        if (!endKnown) {
            return FRAME_NO_END;
        }
        // Without a marker, the last packet stands in as the end, but only when the caller vouches
        // that the end has arrived.
        end = packets.back()->m_buffer;
    }
    return count == static_cast<uint16_t>(end->sequenceNumber - startSeq + 1) ? FRAME_COMPLETE
                                                                               : FRAME_PACKET_MISSING;
}

// The first packet that is not filtered decides the result; the loop only serves to find it.
FrameCompleteType FrameBuild::ReferenceCheck(const FramePacketList &packets)
{
    if (m_frameRef == nullptr) {
        VRTP_TRACE(VRTP_LOG_ERROR, "FrameRefBase is not created.");
        return FRAME_CHECK_UNAVAILABLE;
    }
    for (const PacketWrapper *wrapper : packets) {
        const RtpPacket &packet = *wrapper->m_buffer;
        if (NeedFilterPacket(packet)) {
            continue;
        }
        RefFrameInfo info{nullptr, 0, packet.timestamp, packet.refTimestamp, true,
                          VideoStreamInfo::IsKeyFrame(static_cast<VideoStreamNalType>(packet.nalType), packet.layerId),
                          packet.layerId};
        VRTP_TRACE(VRTP_LOG_DEBUG, "info.timestamp %u, info.refFrameTs:%u, m_enableReferenceExt:%d", info.timestamp,
                   info.refFrameTs, m_enableReferenceExt);
        // With the extension enabled, the timestamps carried by the packet are enough. Otherwise
        // the reference has to be read from the bitstream, so the leading parameter sets and the
        // first other usable packet are built into a temporary slice.
        if (m_enableReferenceExt != 0) {
            return m_frameRef->RefedFrameComplete(info) ? FRAME_COMPLETE : FRAME_REFERENCE_MISSING;
        }
        VrtpFrameInfo slice{};
        const int32_t ret = BuildFrame(packets, slice, false);
        // Takes ownership before ret is tested, because BuildFrame can fail after it has
        // allocated. info.data only borrows this buffer, which is freed when the method returns.
        const std::unique_ptr<uint8_t[]> owner(slice.data);
        if (ret != 0) {
            VRTP_TRACE(VRTP_LOG_ERROR, "Build slice error, ret %d", ret);
            return FRAME_BUILD_ERROR;
        }
        info.data = slice.data;
        info.length = slice.length;
        return m_frameRef->RefedFrameExist(info) ? FRAME_COMPLETE : FRAME_REFERENCE_MISSING;
    }
    VRTP_TRACE(VRTP_LOG_ERROR, "No valid packet");
    return FRAME_NO_VALID_PACKET;
}

FrameCompleteType FrameBuild::IsFrameComplete(const FramePacketList &packets, bool endKnown, bool checkReference)
{
    if (packets.empty()) {
        return FRAME_CHECK_UNAVAILABLE;
    }
    // The reference check runs only on a frame without gaps, since it may have to build a slice
    // from these packets.
    const FrameCompleteType intra = IntraCheck(packets, endKnown);
    if (intra != FRAME_COMPLETE || !checkReference) {
        return intra;
    }
    return ReferenceCheck(packets);
}

int32_t FrameBuild::BuildFrame(const FramePacketList &packets, VrtpFrameInfo &frame, bool full)
{
    const uint32_t length = CalcFrameLen(packets, full);
    // A usable packet adds at least 4, so a total of 4 or less means there is no payload byte to
    // build from.
    if (length <= 4) {
        VRTP_TRACE(VRTP_LOG_ERROR, "Error size.");
        return -1;
    }
    // A buffer allocated here stays in frame.data even when -3 is returned later, so the caller
    // must release it in that case too.
    if (frame.data == nullptr) {
        frame.data = new uint8_t[length];
        frame.bufSize = length;
    } else if (frame.bufSize < length) {
        VRTP_TRACE(VRTP_LOG_ERROR, "No enough buffer.");
        return -2;
    }
    // Has to be zero before the first DoBuild: the H.264 builder takes an empty frame as the sign
    // that cached parameter sets may go in front.
    frame.length = 0;
    if (full) {
        VRTP_TRACE(VRTP_LOG_DEBUG, "Begin to build frame, ts %u", packets.front()->m_buffer->timestamp);
        // Sets the per-frame state that DoBuild reads, so it must precede the loop. Partial builds
        // skip it and leave that state alone.
        DoBeforeBuild(packets);
    }
    for (const PacketWrapper *wrapper : packets) {
        const RtpPacket &packet = *wrapper->m_buffer;
        if (!Usable(packet)) {
            continue;
        }
        (void)DoBuild(packet, frame);  // a failed packet leaves a shorter frame
        if (!full && !IsParamSet(packet.nalType)) {
            break;
        }
    }
    if (frame.length == 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "No build");
        return -3;
    }
    // Only a successful full build ends the first-build state; slices built for the reference
    // check do not count.
    if (full) {
        m_firstBuild = 0;
    }
    return 0;
}

bool FrameBuild::Append(VrtpFrameInfo &frame, const uint8_t *bytes, uint32_t length)
{
    // Comparing against the remaining room avoids an overflowing sum. With bufSize 10 and length
    // 8, adding 3 bytes fails and leaves the frame unchanged.
    if (frame.length > frame.bufSize || length > frame.bufSize - frame.length) {
        return false;
    }
    if (length != 0 && memcpy_s(frame.data + frame.length, frame.bufSize - frame.length, bytes, length) != 0) {
        return false;
    }
    frame.length += length;
    return true;
}

bool FrameBuild::AppendStartCode(VrtpFrameInfo &frame, uint32_t size)
{
    static const uint8_t kStartCode[] = {0, 0, 0, 1};
    // Takes the tail of the array, so size 3 yields 0, 0, 1. size must not exceed 4.
    return Append(frame, kStartCode + (4 - size), size);
}

// Walks the size-prefixed units and replaces each size field with a start code. With a 1-byte
// header, a 19-byte payload holding units of 10 and 4 bytes moves offset from 1 to 13 to 19, where
// it stops.
int32_t FrameBuild::Build4StapA(const RtpPacket &packet, VrtpFrameInfo &frame)
{
    const uint8_t *payload = packet.payload;
    const uint32_t length = packet.payloadLength;
    uint32_t offset = m_aggregationHeaderLength;
    if (offset > kMaxPayload - 3 || offset >= length) {
        return 0;
    }
    while (true) {
        if (frame.bufSize - frame.length >= 4 && !AppendStartCode(frame)) {
            VRTP_TRACE(VRTP_LOG_ERROR, "memcpy_s fail");
            return -1;
        }
        if (offset + 2 > length) {
            VRTP_TRACE(VRTP_LOG_ERROR, "Error pktLen.");
            return -1;
        }
        const uint32_t size = (static_cast<uint32_t>(payload[offset]) << 8) | payload[offset + 1];
        // The size comes from the network, so the unit must end within the payload before its
        // bytes are copied.
        if (offset + 2 + size > length) {
            VRTP_TRACE(VRTP_LOG_ERROR, "Error pktLen.");
            return -1;
        }
        if (size <= frame.bufSize - frame.length && !Append(frame, payload + offset + 2, size)) {
            VRTP_TRACE(VRTP_LOG_ERROR, "memcpy_s err.");
            return -1;
        }
        offset += 2 + size;
        if (offset > kMaxPayload - 3 || offset >= length) {
            return 0;
        }
    }
}

int32_t FrameBuild::Build4Default(const RtpPacket &packet, VrtpFrameInfo &frame)
{
    // Checks room for start code and payload together, so a packet that does not fit leaves no
    // lone start code behind.
    if (frame.bufSize - frame.length < 4 + packet.payloadLength) {
        VRTP_TRACE(VRTP_LOG_ERROR, "No enough buf.");
        return -1;
    }
    if (!AppendStartCode(frame) || !Append(frame, packet.payload, packet.payloadLength)) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy_s err.");
        return -1;
    }
    return 0;
}

bool FrameBuild::IsAggregation(const RtpPacket &packet) const
{
    (void)packet;
    return false;
}

// Counts the extra bytes needed when 2-byte sizes become 4-byte start codes. Two units give 4, so
// a 19-byte H.264 aggregation is charged 19 + 4 + 4 = 27 bytes, while 22 are written.
uint32_t FrameBuild::AggregationGrowth(const RtpPacket &packet) const
{
    if (!IsAggregation(packet)) {
        return 0;
    }
    // Payload + 4 covers two units; every unit needs 2 bytes more than its
    // size field, so a third and later unit would not fit.
    uint32_t units = 0;
    for (uint32_t offset = m_aggregationHeaderLength; offset + 2 <= packet.payloadLength;) {
        ++units;
        offset += 2 + ((static_cast<uint32_t>(packet.payload[offset]) << 8) | packet.payload[offset + 1]);
    }
    return 2 * units;
}

void FrameBuild::DoBeforeBuild(const FramePacketList &packets)
{
    (void)packets;
}

void FrameBuild::EnableReferenceExt(bool enable)
{
    m_enableReferenceExt = enable ? 1 : 0;
    VRTP_TRACE(VRTP_LOG_INFO, "enableRef: %d", m_enableReferenceExt);
}

// Rearms the first-build state and clears the reference history, but keeps the reference extension
// setting and the H.264 parameter-set cache.
void FrameBuild::Reset()
{
    VRTP_TRACE(VRTP_LOG_INFO, "enter");
    m_onlyParamSet = 0;
    m_firstBuild = 1;
    if (m_frameRef != nullptr) {
        m_frameRef->Reset();
    }
}

void FrameBuild::GetStreamRefFrameStatisitc(StreamRecvFrameStatistic &stat) const
{
    if (m_frameRef != nullptr) {
        m_frameRef->GetStreamRefFrameStatisitc(stat);
    }
}

}  // namespace vrtp
