/*
 * Resets and copies packet records and finds one element in a packet's header extension. A record
 * holds its bytes inline and points into them with payload and padding, so a copy has to move
 * those pointers into the new record. The search checks the extension's bounds against the record
 * first, then walks the elements in the data bytes.
 */
#include "vrtp/packet/rtp_packet.h"

#include <cstddef>

#include "support/securec.h"
#include "vrtp/base/byte_order.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/packet/rtp_header.h"

namespace vrtp {

void ResetRtpPacket(RtpPacket &packet)
{
    // Everything after the data bytes.
    auto *members = reinterpret_cast<uint8_t *>(&packet) + offsetof(RtpPacket, length);
    (void)memset_s(members, sizeof(RtpPacket) - offsetof(RtpPacket, length), 0,
                   sizeof(RtpPacket) - offsetof(RtpPacket, length));
    // Set after the clearing, which would otherwise leave them 0.
    packet.payloadType = kPayloadTypeUnset;
    packet.streamIndex = VRTP_ID_UNSET;
    packet.packetId = {VRTP_ID_UNSET, VRTP_ID_UNSET};
}

bool CopyRtpPacket(const RtpPacket &source, RtpPacket &destination)
{
    // The full array is copied, not just length bytes, because a received packet's padding lies
    // beyond length.
    if (memcpy_s(destination.data, sizeof(destination.data), source.data, sizeof(source.data)) != 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy is not ok");
        return false;
    }
    destination.length = source.length;
    destination.payloadLength = source.payloadLength;
    destination.paddingLength = source.paddingLength;
    destination.extLength = source.extLength;
    destination.csrcLength = source.csrcLength;
    destination.hasBweExt = source.hasBweExt;
    destination.bweExtId = source.bweExtId;
    destination.marker = source.marker;
    destination.payloadType = source.payloadType;
    destination.layerId = source.layerId;
    destination.sequenceNumber = source.sequenceNumber;
    destination.timestamp = source.timestamp;
    destination.isFec = source.isFec;
    destination.ssrc = source.ssrc;
    destination.bweSendTimeMs = source.bweSendTimeMs;
    destination.nalType = source.nalType;
    destination.fecWordA = source.fecWordA;
    destination.fecWordB = source.fecWordB;
    destination.firstPkt = source.firstPkt;
    destination.packetId = source.packetId;
    // A payload at data + 32 in the source becomes data + 32 here; the plain pointer would still
    // refer to the source's block.
    destination.payload = source.payload != nullptr ? destination.data + (source.payload - source.data) : nullptr;
    destination.padding = source.padding != nullptr ? destination.data + (source.padding - source.data) : nullptr;
    return true;
}

uint32_t FindExtElement(const RtpPacket &packet, uint8_t id)
{
    // Ids 0 (padding) and 15 (reserved) never name an element.
    if (id == 0 || id >= 15 || packet.extLength < kExtHeaderSize) {
        return 0;
    }
    // Without CSRCs and with extLength 16 the extension spans 12 to 28 and its elements start at
    // 16, so 0 is free to mean not found.
    const uint64_t extStart = static_cast<uint64_t>(kRtpHeaderSize) + packet.csrcLength;
    const uint64_t extEnd = extStart + packet.extLength;
    if (extEnd > packet.length || extEnd > kRtpPacketDataSize ||
        BufferToUWord16(packet.data + extStart) != kOneByteExtProfile) {
        return 0;
    }
    auto pos = static_cast<uint32_t>(extStart + kExtHeaderSize);
    const auto end = static_cast<uint32_t>(extEnd);
    while (pos < end) {
        const uint8_t first = packet.data[pos];
        if (first == 0) {
            ++pos;
            continue;
        }
        if ((first >> 4) == 15) {
            return 0;
        }
        // The low four bits hold the data length minus one: 0x1A is id 1 with 11 data bytes, 12
        // with the id byte.
        const uint32_t size = (first & 0x0FU) + 2;
        if (end - pos < size) {
            return 0;
        }
        if ((first >> 4) == id) {
            return pos;
        }
        pos += size;
    }
    return 0;
}

}  // namespace vrtp
