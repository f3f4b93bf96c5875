/*
 * Protects each group of media packets on its own with a Reed-Solomon code. InputFrame limits the
 * parity count, BuildFecPacket zeroes the packets' unused bytes and borrows buffers, and Sec3Pack
 * codes payloads, lengths and markers before writing each parity as an escaped SEI unit. Between
 * groups only the parity count and a 4-bit group counter matter; the byte vectors and the scratch
 * buffer are working space, so one object handles one group at a time.
 */
#include "vrtp/fec/fec_enc_sec3.h"

#include <algorithm>
#include <cstring>

#include "support/securec.h"
#include "vrtp/fec/fec_payload.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/fec/sec3_rs.h"

namespace vrtp {

namespace {

// Parity, Sec3 header, length parity, k and trailer.
constexpr uint32_t kSec3Tail = 4 + 2 + 1 + 1;

}  // namespace

FecEncSec3::FecEncSec3(uint32_t streamIndex, const VrtpPacketId &packetId) : FecEncBase(streamIndex, packetId) {}

void FecEncSec3::InputFrame(FecPacketList &group, GroupInfo)
{
    const uint32_t k = static_cast<uint32_t>(group.size());
    // The limit is stored back in the member, so FecNum() reports the reduced count afterwards.
    m_fecNum = std::min({m_fecNum, k, kMaxFecPerGroup});
    BuildFecPacket(group);
}

void FecEncSec3::BuildFecPacket(FecPacketList &group)
{
    if (group.empty() || m_fecNum == 0) {
        return;
    }
    // Sec3Pack reads shorter payloads in place up to the longest length. Beside a 1000-byte
    // payload, a 700-byte one is read 300 bytes past its end, and leftover bytes there would spoil
    // the parity.
    for (PacketWrapper *wrapper : group) {
        RtpPacket &packet = *wrapper->m_buffer;
        if (packet.length < kRtpPacketDataSize) {
            (void)memset_s(packet.data + packet.length, kRtpPacketDataSize - packet.length, 0,
                           kRtpPacketDataSize - packet.length);
        }
    }
    std::vector<RtpPacket *> media;
    const uint32_t headerLength = GroupMedia(group, media);
    std::vector<PacketWrapper *> taken;
    std::vector<RtpPacket *> fecPackets;
    // The last media packet lends its timestamps, layer and long-term-reference flags to the
    // parity packets.
    if (!AcquireFecPackets(m_fecNum, *media.back(), true, taken, fecPackets)) {
        return;
    }
    // The result may be below m_fecNum when a unit does not fit; the packets built are then the
    // leading ones.
    const int32_t built = Sec3Pack(media, headerLength, fecPackets, m_fecNum);
    if (built < 0) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "sec enc failed %d", built);
    }
    DeliverFecPackets(taken, built < 0 ? 0 : static_cast<uint32_t>(built), headerLength);
}

int32_t FecEncSec3::Sec3Pack(const std::vector<RtpPacket *> &media, uint32_t headerLength,
                             const std::vector<RtpPacket *> &fecPackets, uint32_t want)
{
    const uint32_t k = static_cast<uint32_t>(media.size());
    if (want == 0) {
        return 0;
    }
    if (k == 0 || k > kMaxGroup || headerLength < kRtpHeaderSize || headerLength >= kRtpPacketDataSize) {
        return -1;
    }
    const uint32_t m = std::min({want, k, kMaxFecPerGroup, static_cast<uint32_t>(fecPackets.size())});
    // Parity is computed for an even count but only m are sent: for m = 3, four are coded and the
    // fourth is dropped. The header carries both numbers.
    const uint32_t p = RoundUpEven(m);
    uint32_t len = 0;
    for (const RtpPacket *packet : media) {
        len = std::max(len, static_cast<uint32_t>(static_cast<uint16_t>(packet->length - MediaHeaderLength(*packet))));
    }
    // Payload symbols, each padded to len: in place when the zeroed buffer
    // holds them, else copied.
    const uint8_t *payloads[kMaxGroup];
    uint8_t lengths[kMaxGroup][4] = {};
    uint8_t markers[kMaxGroup] = {};
    m_symbols.assign(static_cast<size_t>(k) * (len + 1), 0);
    for (uint32_t i = 0; i < k; ++i) {
        const RtpPacket &packet = *media[i];
        const uint32_t offset = MediaHeaderLength(packet);
        const uint32_t plen = packet.length - offset;
        // A packet with a longer RTP header than the others can have too little buffer left for
        // len bytes; its payload is padded in m_symbols instead.
        if (offset + len <= kRtpPacketDataSize) {
            payloads[i] = packet.data + offset;
        } else {
            uint8_t *copy = &m_symbols[static_cast<size_t>(i) * (len + 1)];
            (void)memcpy_s(copy, len, packet.data + offset, plen);
            payloads[i] = copy;
        }
        // The plain payload length, low byte first; the upper two bytes of the 4-byte symbol stay
        // zero.
        lengths[i][0] = static_cast<uint8_t>(plen & 0xFF);
        lengths[i][1] = static_cast<uint8_t>((plen >> 8) & 0xFF);
        markers[i] = packet.marker != 0 ? 1 : 0;
    }
    const uint32_t stride = len + 50;
    m_parity.assign(static_cast<size_t>(p) * stride, 0);
    uint8_t *parity[Sec3Rs::kMaxParity];
    uint8_t lengthParity[Sec3Rs::kMaxParity][4] = {};
    uint8_t markerParity[Sec3Rs::kMaxParity] = {};
    uint8_t *lengthOut[Sec3Rs::kMaxParity];
    uint8_t *markerOut[Sec3Rs::kMaxParity];
    const uint8_t *lengthIn[kMaxGroup];
    const uint8_t *markerIn[kMaxGroup];
    for (uint32_t i = 0; i < p; ++i) {
        parity[i] = &m_parity[static_cast<size_t>(i) * stride];
        lengthOut[i] = lengthParity[i];
        markerOut[i] = &markerParity[i];
    }
    for (uint32_t i = 0; i < k; ++i) {
        lengthIn[i] = lengths[i];
        markerIn[i] = &markers[i];
    }
    // All three passes use the same k and p, so parity i covers the same packets in each. A
    // failure returns before the group counter moves.
    if (!Sec3Rs::Encode(payloads, k, p, len, parity) || !Sec3Rs::Encode(lengthIn, k, p, 4, lengthOut) ||
        !Sec3Rs::Encode(markerIn, k, p, 1, markerOut)) {
        return -1;
    }
    // BuildRSHeader: the NAL unit of each FEC packet, escaped behind the RTP
    // header. A unit that does not fit is not sent, nor are the group's
    // later ones (their sequence numbers would shift into the wrong slots).
    const uint8_t scheme = m_codecType == VRTP_CODEC_H265 ? kSec3SchemeH265 : kSec3SchemeH264;
    int32_t built = 0;
    for (uint32_t i = 0; i < m; ++i) {
        uint32_t pos = WriteFecNalHeader(m_scratch, m_codecType, scheme);
        // The 7 bytes are the 4-byte header, 2 length bytes and k, without the closing 0x80. For
        // len 1200 the size 1207 is written as FF FF FF FF BB.
        const uint32_t sizeBytes = WriteSeiSize(m_scratch + pos, sizeof(m_scratch) - pos, len + 7);
        pos += sizeBytes;
        if (sizeBytes == 0 || pos + len + kSec3Tail > sizeof(m_scratch)) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "FecEncSec3::BuildRSHeader err memcpy");
            break;
        }
        std::memcpy(m_scratch + pos, parity[i], len);
        pos += len;
        // From the low bit: marker parity, m at bit 8, p at 12, index at 16, last flag at 24,
        // group counter at 28. Marker parity 1, m 3, p 4, index 2 and counter 5 give 0x51024301,
        // sent as 01 43 02 51.
        const uint32_t header = static_cast<uint32_t>(markerParity[i]) | ((m & 0x0F) << 8) | ((p & 0x0F) << 12) |
                                (i << 16) | ((i + 1 == m ? 1U : 0U) << 24) |
                                (static_cast<uint32_t>(m_groupCounter & 0x0F) << 28);
        m_scratch[pos++] = static_cast<uint8_t>(header);
        m_scratch[pos++] = static_cast<uint8_t>(header >> 8);
        m_scratch[pos++] = static_cast<uint8_t>(header >> 16);
        m_scratch[pos++] = static_cast<uint8_t>(header >> 24);
        m_scratch[pos++] = lengthParity[i][1];
        m_scratch[pos++] = lengthParity[i][0];
        m_scratch[pos++] = static_cast<uint8_t>(k);
        m_scratch[pos++] = 0x80;
        RtpPacket &fec = *fecPackets[i];
        // Escaping can lengthen the unit, so the fit is known only here. Since pos is never 0, a
        // result of 0 can only mean lack of room.
        const uint32_t escaped = EscapeEmulation(m_scratch, pos, fec.data + headerLength,
                                                 kRtpPacketDataSize - headerLength);
        if (escaped == 0) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "sec3 fec %u of %u does not fit: %u bytes behind %u", i, m,
                          pos, headerLength);
            break;
        }
        fec.length = headerLength + escaped;
        ++built;
    }
    // Advanced after use, so the first group carries 0, and 15 is followed by 0. It also moves on
    // when the loop stopped early.
    m_groupCounter = static_cast<uint8_t>((m_groupCounter + 1) & 0x0F);
    return built;
}

}  // namespace vrtp
