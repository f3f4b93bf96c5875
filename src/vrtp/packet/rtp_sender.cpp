/*
 * Builds outgoing RTP packets by sizing the extension, writing the header and elements, and
 * copying the payload pieces behind them. The choice of elements made while sizing also drives the
 * writing, so both must use the same element sizes. New, FEC and rebuilt packets draw on one
 * sequence counter and SSRC, and the last rotation is remembered between packets. Calls on one
 * sender therefore must not overlap, as no lock is taken here.
 */
#include "vrtp/packet/rtp_sender.h"

#include "support/securec.h"
#include "vrtp/base/byte_order.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/packet/rtp_header.h"

namespace vrtp {

RtpSender::RtpSender(const VrtpPacketId &packetId) : m_packetId(packetId) {}

void RtpSender::SetRtpParams(const VrtpRtpParams &params)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId,
                  "pt %d, enableCvo %d, cvoId %u, enableRef %d, refId %u, enableBwe %d, bweId %u, initSeq %u",
                  params.pt, params.enableCvo, params.cvoId, params.enableRef, params.refId, params.enableBwe,
                  params.bweId, params.initSeq);
    m_pt = params.pt;
    m_enableCvo = params.enableCvo != 0;
    m_cvoId = params.cvoId;
    m_enableRef = params.enableRef != 0;
    m_refId = params.refId;
    m_enableBwe = params.enableBwe != 0;
    m_bweId = params.bweId;
    // The counter holds the last number used and is raised before each use, so an initSeq of 99
    // makes the first packet 100.
    m_sequenceNumber = params.initSeq;
}

void RtpSender::enableE2EE(bool enable)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enableE2EE %d", enable ? 1 : 0);
    m_enableE2EE = enable;
}

void RtpSender::EnableLtrf(bool enable)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enableLtrf %d", enable ? 1 : 0);
    m_enableLtrf = enable;
}

void RtpSender::SetCodecType(VrtpCodecType codecType)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "codecType %d", static_cast<int>(codecType));
    // Other codecs leave the earlier value, since the receiver's ParseLtrfInfo tells only these
    // two apart.
    if (codecType == VRTP_CODEC_H264 || codecType == VRTP_CODEC_H265) {
        m_refCodec = static_cast<uint8_t>(codecType);
    }
}

void RtpSender::SetLocalSsrc(uint32_t ssrc)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "ssrc 0x%x", ssrc);
    m_ssrc = ssrc;
}

uint32_t RtpSender::CalcExtHeaderLen(const VideoRawPacket &raw, Elements &elements)
{
    elements = {false, false, false};
    // Counts element bytes only. All three elements make 24, and (24 + 7) / 4 * 4 gives 28, the
    // 4-byte header included; the bandwidth element alone gives 16.
    uint32_t sum = 0;
    // Rotation travels only on a packet with the marker, when it changed or the frame is a key
    // frame. Remembering it here changes state, which BuildPacket must undo if it refuses the
    // packet.
    if (raw.marker != 0 && m_enableCvo && (raw.rotation != m_lastRotation || raw.isKeyFrame != 0)) {
        m_lastRotation = raw.rotation;
        elements.cvo = true;
        sum += kCvoElementSize;
    }
    // End-to-end encryption brings in both this element and the reference one, even when their own
    // switches are off.
    if (m_enableBwe || m_enableE2EE) {
        elements.bwe = true;
        sum += kBweElementSize;
    }
    if (m_enableRef || m_enableE2EE || m_enableLtrf || m_frameLtrf) {
        elements.ref = true;
        sum += kRefElementSize;
    }
    // The extension header plus the elements, padded to 32 bits.
    return sum == 0 ? 0 : (sum + 7) / 4 * 4;
}

void RtpSender::BuildRTPHeadCVO(uint8_t *element) const
{
    // The low half stores the data length minus one, here 2 for three data bytes; the receiver
    // adds 2 to get the full size.
    element[0] = static_cast<uint8_t>(m_cvoId << 4 | (kCvoElementSize - 2));
    // Sent as quarter turns: 270 degrees gives 3, and 450 wraps to 90 and gives 1.
    element[1] = static_cast<uint8_t>(((m_lastRotation % 360) / 90) & 0x03);
    element[2] = 0;
    element[3] = 0;
}

void RtpSender::BuildRTPHeadNet(uint8_t *element, uint8_t layerId) const
{
    element[0] = static_cast<uint8_t>(m_bweId << 4 | (kBweElementSize - 2));
    // Bit 0: the sequence number is present; the fields are stamped at send
    // time by pacing.
    element[1] = static_cast<uint8_t>(layerId << 4 | 3);
    (void)memset_s(element + 2, kBweElementSize - 2, 0, kBweElementSize - 2);
}

void RtpSender::BuildRTPHeadRefTS(uint8_t *element, const VideoRawPacket &raw) const
{
    element[0] = static_cast<uint8_t>(m_refId << 4 | (kRefElementSize - 2));
    AssignUWord32ToBuffer(element + 1, raw.refFrameTs);
    // The shift leaves the low half 0, so adding 4, 2 and 1 sets separate bits; an LTRF stream
    // with a marked frame that uses none gives 6 there.
    uint8_t flags = static_cast<uint8_t>(m_refCodec << 4);
    if (m_enableLtrf || m_frameLtrf) {
        flags = static_cast<uint8_t>(flags + 4);
    }
    if (raw.isMarkLtrf != 0) {
        flags = static_cast<uint8_t>(flags + 2);
    }
    if (raw.useLtrf != 0) {
        flags = static_cast<uint8_t>(flags + 1);
    }
    element[5] = flags;
    element[6] = 0;
    element[7] = 0;
}

void RtpSender::FillRtpHeader(const VideoRawPacket &raw, const Elements &elements, uint32_t extLength,
                              RtpPacket &packet)
{
    uint8_t *data = packet.data;
    ++m_sequenceNumber;
    data[0] = 0x80;
    // The marker shares the byte with the 7-bit payload type: 96 with the marker becomes 0xE0.
    data[1] = static_cast<uint8_t>(m_pt | (raw.marker != 0 ? 0x80 : 0));
    AssignUWord16ToBuffer(data + 2, m_sequenceNumber);
    AssignUWord32ToBuffer(data + 4, raw.timestamp);
    AssignUWord32ToBuffer(data + 8, m_ssrc);
    packet.sequenceNumber = m_sequenceNumber;
    packet.timestamp = raw.timestamp;
    packet.ssrc = m_ssrc;
    packet.marker = raw.marker != 0 ? 1 : 0;
    packet.payloadType = m_pt;
    packet.layerId = raw.layerId;
    packet.extLength = extLength;
    packet.refTimestamp = raw.refFrameTs;
    packet.nalType = raw.nalType;
    // The first byte stays 0x80, without the extension bit, and the payload follows the fixed
    // header directly.
    if (extLength == 0) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "extBufferLength == 0");
        return;
    }
    data[0] = 0x90;
    AssignUWord16ToBuffer(data + kRtpHeaderSize, kOneByteExtProfile);
    // The length field leaves out the extension's own header: 28 bytes are written as 6 words.
    AssignUWord16ToBuffer(data + kRtpHeaderSize + 2, static_cast<uint16_t>((extLength - kExtHeaderSize) / 4));
    uint8_t *ext = data + kRtpHeaderSize + kExtHeaderSize;
    const uint32_t room = extLength - kExtHeaderSize;
    (void)memset_s(ext, room, 0, room);
    uint32_t offset = 0;
    // Each offset step must equal the size CalcExtHeaderLen added for that element, or the
    // elements would run past the announced extension.
    if (elements.cvo) {
        BuildRTPHeadCVO(ext + offset);
        offset += kCvoElementSize;
    }
    if (elements.bwe) {
        BuildRTPHeadNet(ext + offset, raw.layerId);
        packet.hasBweExt = 1;
        packet.bweExtId = m_bweId;
        offset += kBweElementSize;
    }
    if (elements.ref) {
        BuildRTPHeadRefTS(ext + offset, raw);
        // Points past the id byte to the timestamp: behind a bandwidth element alone it is 12 + 4
        // + 12 + 1 = 29, the offset the receiver computes as well.
        packet.refExtOffset = kRtpHeaderSize + kExtHeaderSize + offset + 1;
    }
}

int32_t RtpSender::BuildPacket(const VideoRawPacket &raw, RtpPacket &packet)
{
    // CalcExtHeaderLen and BuildRTPHeadRefTS read this member, so it has to be set for the frame
    // before either runs.
    m_frameLtrf = raw.ltrfEnabled != 0;
    Elements elements{};
    const uint32_t lastRotation = m_lastRotation;
    const uint32_t extLength = CalcExtHeaderLen(raw, elements);
    const uint32_t headerLength = kRtpHeaderSize + extLength;
    // Summed in 64 bits so that large piece lengths cannot wrap to a total that seems to fit. A
    // 40-byte header leaves 1460 bytes for the payload.
    uint64_t payloadLength = 0;
    for (const RawPiece &piece : raw.pieces) {
        payloadLength += piece.length;
    }
    if (headerLength + payloadLength > kRtpPacketDataSize) {
        // Refused before a sequence number is used, so the receiver sees no
        // gap for a packet that never left.
        m_lastRotation = lastRotation;
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "payload %llu too long, ts %u",
                      static_cast<unsigned long long>(payloadLength), raw.timestamp);
        return -1;
    }
    FillRtpHeader(raw, elements, extLength, packet);
    packet.payload = packet.data + headerLength;
    uint32_t copied = 0;
    for (const RawPiece &piece : raw.pieces) {
        // An empty piece adds nothing, and its data pointer is not handed to memcpy_s, which
        // reports an error for null.
        if (piece.length == 0) {
            continue;
        }
        if (memcpy_s(packet.payload + copied, kRtpPacketDataSize - headerLength - copied, piece.data,
                     piece.length) != 0) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "memcpy_s fail");
            // The header is already written and its sequence number spent, so zero lengths mark
            // the record as holding nothing to send.
            packet.payloadLength = 0;
            packet.length = 0;
            return -1;
        }
        copied += piece.length;
    }
    packet.payloadLength = copied;
    packet.length = headerLength + copied;
    return 0;
}

void RtpSender::BuildFecPacket(RtpPacket &packet)
{
    // The record supplies its own header values, and only the header and extension bytes are
    // rewritten. The payload has to lie behind the extension already, and payload pointer,
    // payloadLength and length stay as the caller set them.
    VideoRawPacket raw;
    raw.marker = packet.marker;
    raw.timestamp = packet.timestamp;
    raw.refFrameTs = packet.refTimestamp;
    raw.layerId = packet.layerId;
    raw.isMarkLtrf = packet.isMarkLtrf;
    raw.useLtrf = packet.isUseLtrf;
    raw.ltrfEnabled = packet.isLtrfStream;
    m_frameLtrf = packet.isLtrfStream != 0;
    Elements elements{};
    const uint32_t extLength = CalcExtHeaderLen(raw, elements);
    FillRtpHeader(raw, elements, extLength, packet);
}

void RtpSender::RebuildPacket(RtpPacket &packet)
{
    // Gives a finished packet a new place in this sender's numbering; timestamp, extension and
    // payload bytes are kept.
    ++m_sequenceNumber;
    AssignUWord16ToBuffer(packet.data + 2, m_sequenceNumber);
    packet.sequenceNumber = m_sequenceNumber;
    AssignUWord32ToBuffer(packet.data + 8, m_ssrc);
    packet.ssrc = m_ssrc;
    // The payload type is replaced while the marker bit is taken over from the old byte.
    packet.data[1] = static_cast<uint8_t>(m_pt | (packet.data[1] & 0x80));
}

}  // namespace vrtp
