// Byte-level helpers of the FEC packet payloads: the SEI-style size field,
// the payload start of a received packet, H.264-style emulation prevention
// and the scheme byte that tells an FEC payload from media.
#ifndef DODADA_VRTP_FEC_PAYLOAD_H
#define DODADA_VRTP_FEC_PAYLOAD_H

#include <cstdint>

#include "vrtp/packet/rtp_packet.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

// NAL header bytes of an FEC payload: 1 (H.264) or 2 (H.265).
uint32_t FecNalHeaderSize(uint32_t codecType);
// Writes the NAL header and the scheme byte; returns the bytes written.
uint32_t WriteFecNalHeader(uint8_t *out, uint32_t codecType, uint8_t schemeByte);
// True when the payload is an SEI unit of the codec followed by schemeByte.
bool IsFecPayload(const uint8_t *payload, uint32_t length, uint32_t codecType, uint8_t schemeByte);

// SEI-style size: one 0xFF per full 255, then the remainder. Returns the
// bytes written (at most room; 0 when it does not fit).
uint32_t WriteSeiSize(uint8_t *out, uint32_t room, uint32_t value);
// Bytes of the size field at data (0xFF bytes and one more); 0 when the
// field runs past length.
uint32_t SeiSizeBytes(const uint8_t *data, uint32_t length);
constexpr uint32_t SeiSizeByteCount(uint32_t value) { return value / 255 + 1; }

// Offset of the payload in a received RTP datagram (fixed header, CSRCs,
// extension); false when it is not inside length.
bool RtpPayloadOffset(const uint8_t *data, uint32_t length, uint32_t &offset);

// Escapes src into dst (a 0x03 after two zero bytes when the next byte is
// 0..3); returns the escaped length, or 0 when dst is too small.
uint32_t EscapeEmulation(const uint8_t *src, uint32_t length, uint8_t *dst, uint32_t room);
// Removes every 0x03 that follows exactly two zero bytes, in place; returns
// the new length.
uint32_t UnescapeEmulation(uint8_t *data, uint32_t length);

// Header bytes of a built packet (0 when its payload length is not inside
// its length).
inline uint32_t MediaHeaderLength(const RtpPacket &packet)
{
    return packet.length >= packet.payloadLength ? packet.length - packet.payloadLength : 0;
}

// (seq - first) with 16-bit wrap.
inline uint16_t SeqOffset(uint16_t seq, uint16_t first)
{
    return static_cast<uint16_t>(seq - first);
}

}  // namespace vrtp

#endif
