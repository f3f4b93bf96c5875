/*
 * Turns a received datagram into header values and then into a packet record. The parse takes the
 * fixed header, CSRCs, padding and extension in turn and lowers the count of remaining bytes at
 * each step, so what is left is the payload. The header's pointers refer to the datagram, which
 * must stay in place until InputPacket has copied it and moved the pointers into the record. The
 * element ids have to match those the sender writes.
 */
#include "vrtp/packet/rtp_receiver.h"

#include "support/securec.h"
#include "vrtp/base/byte_order.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

void ResetRtpHeader(RTPHeader &header)
{
    (void)memset_s(&header, sizeof(header), 0, sizeof(header));
    header.payloadType = kPayloadTypeUnset;
}

RtpReceiver::RtpReceiver(const VrtpPacketId &packetId) : m_packetId(packetId) {}

void RtpReceiver::SetRtpParams(const VrtpRtpParams &params)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enableCvo %d, cvoId %u, enableRef %d, refId %u, enableBwe %d, bweId %u",
                  params.enableCvo, params.cvoId, params.enableRef, params.refId, params.enableBwe, params.bweId);
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enableServiceStreamId:%d serviceStreamId:%u",
                  params.enableServiceStreamId, params.serviceStreamId);
    // ParseOneByteHeader reads the bandwidth and reference elements by id alone; the service
    // stream id also needs its enable flag.
    m_enableCvo = params.enableCvo != 0;
    m_cvoId = params.cvoId;
    m_enableRef = params.enableRef != 0;
    m_refId = params.refId;
    m_enableBwe = params.enableBwe != 0;
    m_bweId = params.bweId;
    m_enableServiceStreamId = params.enableServiceStreamId != 0;
    m_serviceStreamIdExtId = params.serviceStreamId;
}

uint32_t RtpReceiver::FindSsrc(const uint8_t *data, uint32_t length)
{
    // A null pointer gives 0 too, so a caller cannot tell these cases from an SSRC that is really
    // 0.
    if (data == nullptr || length < kRtpHeaderSize) {
        return 0;
    }
    return BufferToUWord32(data + 8);
}

void RtpReceiver::ParseLtrfInfo(uint8_t flags, RTPHeader &header) const
{
    // The low bits mirror what BuildRTPHeadRefTS writes: 4 for a stream with LTRF, 2 for mark, 1
    // for use. A low half of 6 is a marked frame that does not use one. Without the 4 the other
    // two are ignored and keep their reset value of 0.
    if ((flags & 0x04) != 0) {
        header.isLtrfStream = 1;
        header.isMarkLtrf = (flags & 0x02) != 0 ? 1 : 0;
        header.isUseLtrf = (flags & 0x01) != 0 ? 1 : 0;
    } else {
        header.isLtrfStream = 0;
    }
    const uint32_t codec = flags >> 4;
    // A marked H.264 frame is identified by its own timestamp, an H.265 one by the reference
    // timestamp, which therefore has to be read before this call. With another codec value ltrfTs
    // stays as it was.
    if (header.isMarkLtrf != 0) {
        if (codec == VRTP_CODEC_H264) {
            header.ltrfTs = header.timestamp;
        } else if (codec == VRTP_CODEC_H265) {
            header.ltrfTs = header.refTimestamp;
        }
    }
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "ts:%u, refts:%u, isLtrfStream:%d, isMarkLtrf:%d, isUseLtrf:%d, codecType:%d",
                  header.timestamp, header.refTimestamp, header.isLtrfStream, header.isMarkLtrf, header.isUseLtrf,
                  static_cast<int>(codec));
}

int32_t RtpReceiver::ParseOneByteHeader(const uint8_t *elements, uint32_t size, uint32_t datagramOffset,
                                        RTPHeader &header)
{
    uint32_t pos = 0;
    while (pos < size) {
        const uint8_t first = elements[pos];
        if (first == 0) {
            // A padding byte between elements (RFC 8285).
            ++pos;
            continue;
        }
        const uint32_t need = (first & 0x0FU) + 2;
        // An element cut off by the end of the extension stops the walk without an error, and the
        // elements already read keep their effect.
        if (size - pos < need) {
            break;
        }
        const uint8_t id = static_cast<uint8_t>(first >> 4);
        const uint8_t *element = elements + pos;
        // The order of the tests decides when two ids are configured alike: bandwidth comes first,
        // then reference, then service stream id.
        if (id == m_bweId) {
            // The fields are read at fixed offsets, so the size must match exactly; values taken
            // from earlier elements remain in the header.
            if (need != kBweElementSize) {
                return -7;
            }
            header.hasBweExt = 1;
            header.layerId = static_cast<uint8_t>((element[1] >> 4) & 0x03);
            // With bit 0 clear, bweSeq keeps the RTP sequence number that ParseRtpHeader put
            // there.
            if ((element[1] & 0x01) != 0) {
                header.bweSeq = BufferToUWord16(element + 2);
            }
            header.bweSendTimeMs = BufferToUWord32(element + 4);
            header.bweCounter = BufferToUWord32(element + 8);
        } else if (id == m_refId) {
            if (need != kRefElementSize) {
                return -8;
            }
            // Counted from the start of the datagram and past the id byte: elements starting at 16
            // and this one at pos 12 give 29. The offset also holds in the record, since
            // InputPacket copies from byte 0.
            header.refExtOffset = datagramOffset + pos + 1;
            header.refTimestamp = BufferToUWord32(element + 1);
            ParseLtrfInfo(element[5], header);
        } else if (m_enableServiceStreamId && !(m_enableCvo && id == m_cvoId) && id == m_serviceStreamIdExtId) {
            // An element too short for the 8-byte value is ignored rather
            // than read past its end.
            if (need >= kServiceStreamIdElementSize) {
                // Unlike refExtOffset, this offset counts from the first element and points to the
                // id byte.
                header.serviceStreamIdOffset = pos;
                header.hasServiceStreamId = 1;
                header.serviceStreamId = BufferToUWord64(element + 1);
            }
        }
        pos += need;
    }
    return 0;
}

int32_t RtpReceiver::ParseExtHeader(uint8_t *ext, uint32_t room, RTPHeader &header)
{
    if (room < kExtHeaderSize) {
        return -4;
    }
    // The field counts 32-bit words after the 4-byte extension header: 6 words make 28 bytes, and
    // a room of 100 then leaves 72 for the payload. An extension that fills the room exactly is
    // accepted with an empty payload.
    const uint16_t words = BufferToUWord16(ext + 2);
    if (words > kMaxExtWords) {
        return -5;
    }
    const uint32_t extBytes = static_cast<uint32_t>(words) * 4 + kExtHeaderSize;
    if (room < extBytes) {
        return -6;
    }
    header.extLength = extBytes;
    header.payload = ext + extBytes;
    header.payloadLength = room - extBytes;
    // An extension of another profile is skipped whole; its length is already recorded, so the
    // payload still starts in the right place.
    if (BufferToUWord16(ext) != kOneByteExtProfile) {
        return 0;
    }
    const auto datagramOffset = static_cast<uint32_t>(ext - header.start) + kExtHeaderSize;
    return ParseOneByteHeader(ext + kExtHeaderSize, extBytes - kExtHeaderSize, datagramOffset, header);
}

int32_t RtpReceiver::ParseRtpHeader(uint8_t *data, uint32_t length, RTPHeader &header)
{
    if (data == nullptr || length < kRtpHeaderSize) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "invalid length %u", length);
        return -1;
    }
    header.start = data;
    header.totalLength = length;
    header.marker = (data[1] & 0x80) != 0 ? 1 : 0;
    header.payloadType = static_cast<uint8_t>(data[1] & 0x7F);
    header.sequenceNumber = BufferToUWord16(data + 2);
    header.timestamp = BufferToUWord32(data + 4);
    header.ssrc = BufferToUWord32(data + 8);
    header.csrcCount = data[0] & 0x0FU;
    // Defaults that a bandwidth element may replace, so they must be set before the extension is
    // parsed. Dividing by 90 turns 90 kHz ticks into milliseconds: 180000 becomes 2000.
    header.bweSeq = header.sequenceNumber;
    header.bweSendTimeMs = header.timestamp / 90;

    uint32_t room = length - kRtpHeaderSize;
    if (header.csrcCount != 0) {
        const uint32_t csrcLength = 4 * header.csrcCount;
        // At least one byte must remain behind the CSRCs: two of them need 8 bytes, so a 20-byte
        // datagram is refused and a 21-byte one passes.
        if (csrcLength >= room) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "invalid length %d, csrcLen %d", static_cast<int>(length),
                          static_cast<int>(csrcLength));
            return -1;
        }
        header.csrcLength = csrcLength;
        room -= csrcLength;
    }
    if ((data[0] & 0x20) != 0) {
        if (room < 2) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "invalid length %d", static_cast<int>(length));
            return -2;
        }
        // The last byte counts the padding including itself (RFC 3550). With 112 bytes ending in
        // 4, room falls from 100 to 96 and padding starts at 108.
        const uint32_t paddingLength = data[length - 1];
        if (paddingLength >= room) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "invalid length %d, paddingLen %d", static_cast<int>(length),
                          static_cast<int>(paddingLength));
            return -3;
        }
        room -= paddingLength;
        header.paddingLength = paddingLength;
        header.padding = data + length - paddingLength;
        // The record's length will leave the padding out, so the copied header must not announce
        // it. Parsing the same datagram again would count the padding as payload.
        data[0] = static_cast<uint8_t>(data[0] & ~0x20);
    }
    // Holds for a packet without an extension; ParseExtHeader moves both values past one it
    // accepts. Room no longer includes the padding, so an extension cannot reach into it.
    header.payload = data + kRtpHeaderSize + header.csrcLength;
    header.payloadLength = room;
    if ((data[0] & 0x10) != 0) {
        const int32_t ret = ParseExtHeader(header.payload, room, header);
        if (ret < 0) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "ParseExtHeader failed, ret %d, ts %u, sn %d", ret,
                          header.timestamp, header.sequenceNumber);
            // An extension that does not fit leaves no payload to trust; a
            // bad element only loses the elements' information.
            if (ret > -7) {
                return ret;
            }
        }
    }
    return 0;
}

int32_t RtpReceiver::InputPacket(const RTPHeader &header, RtpPacket &packet)
{
    if (header.totalLength > kRtpPacketDataSize || header.start == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "invalid length %u", header.totalLength);
        return -1;
    }
    if (memcpy_s(packet.data, sizeof(packet.data), header.start, header.totalLength) != 0) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "memcpy_s fail");
        return -1;
    }
    // The padding bytes are copied but not counted: 112 bytes with 4 of padding give length 108.
    // Members not assigned here, such as timeMs and streamIndex, keep the caller's values.
    packet.length = header.totalLength - header.paddingLength;
    // Pointers into the datagram become pointers at the same offsets in the record, which no
    // longer depends on the receive buffer.
    packet.payload = packet.data + (header.payload - header.start);
    packet.padding = header.padding != nullptr ? packet.data + (header.padding - header.start) : nullptr;
    packet.payloadLength = header.payloadLength;
    packet.paddingLength = header.paddingLength;
    packet.extLength = header.extLength;
    packet.csrcLength = header.csrcLength;
    packet.hasBweExt = header.hasBweExt;
    // Without the element the id is 0, which FindExtElement never matches.
    packet.bweExtId = header.hasBweExt != 0 ? m_bweId : 0;
    packet.marker = header.marker;
    packet.payloadType = header.payloadType;
    packet.sequenceNumber = header.sequenceNumber;
    packet.timestamp = header.timestamp;
    packet.ssrc = header.ssrc;
    packet.bweSendTimeMs = header.bweSendTimeMs;
    packet.refTimestamp = header.refTimestamp;
    packet.refExtOffset = header.refExtOffset;
    packet.layerId = header.layerId;
    packet.isLtrfStream = header.isLtrfStream;
    packet.isMarkLtrf = header.isMarkLtrf;
    packet.ltrfTs = header.ltrfTs;
    packet.isUseLtrf = header.isUseLtrf;
    return 0;
}

int32_t RtpReceiver::InputPacket(uint8_t *data, uint32_t length, RtpPacket &packet)
{
    // The parse writes optional fields only when it finds them, yet reads some regardless, such as
    // csrcLength for the payload start; the reset supplies their zeros.
    RTPHeader header;
    ResetRtpHeader(header);
    if (ParseRtpHeader(data, length, header) != 0) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "ParseRtpHeader failed.");
        return -1;
    }
    return InputPacket(header, packet);
}

}  // namespace vrtp
