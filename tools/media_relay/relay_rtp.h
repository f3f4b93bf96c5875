// What the relay reads and rewrites in RTP and RTCP packets.
#ifndef DODADA_TOOLS_MEDIA_RELAY_RELAY_RTP_H
#define DODADA_TOOLS_MEDIA_RELAY_RELAY_RTP_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace media_relay {

enum class PacketKind { kRtp, kRtcp, kHeartbeat, kInvalid };

// RTCP by its packet type (192..223 in byte 1), heartbeats by byte 1 = 0x60
// (payload type 96, marker clear), RTP otherwise; version 2 required.
PacketKind ClassifyPacket(const uint8_t *packet, size_t len);

// The SSRC that names the sender: bytes 8-11 of RTP, 4-7 of RTCP.
uint32_t SenderSsrc(const uint8_t *packet, PacketKind kind);
void SetRtpSsrc(uint8_t *packet, uint32_t ssrc);

using SsrcMap = std::function<std::optional<uint32_t>(uint32_t)>;

// Rewrites, through map, the SSRC that names the sender of every packet of
// a compound RTCP packet (every SSRC of a BYE). False, with the packet
// possibly half rewritten, when the compound is malformed or an SSRC has no
// mapping.
bool RewriteRtcpSsrcs(uint8_t *packet, size_t len, const SsrcMap &map);

// Rewrites, through map, the SSRCs a compound RTCP packet says something
// about: the source of every report block of a sender or receiver report,
// the media source of transport and payload-specific feedback, and the
// SSRC of every FIR and TMMBR entry. An SSRC without a mapping is left as it is. The
// number rewritten, or -1 for a malformed compound (then nothing is
// rewritten).
int RewriteRtcpMediaSsrcs(uint8_t *packet, size_t len, const SsrcMap &map);

uint32_t ReadBe32(const uint8_t *p);
void WriteBe32(uint8_t *p, uint32_t v);

}  // namespace media_relay

#endif
