// One libsrtp2 session (RTP and RTCP) of the wire profile: SRTP/SRTCP
// (RFC 3711), AES_CM_128_HMAC_SHA1_80, the 30-byte key as master key and
// salt, 10-byte tags, no MKI, libsrtp2's default replay window. Inbound
// sessions accept any SSRC; outbound sessions protect any SSRC.
//
// Retransmissions: a client answers a NACK by sending the lost packet again
// whole, under its first sequence number (its send sessions allow repeats).
// So an outbound session here protects a repeated packet again, and an
// inbound one takes an RTP packet that fails only the replay check (its
// index was seen already, or lies behind the window) when it authenticates
// on a session of its own, made for it from the same key and the stream's
// rollover counter. Any other failure, a bad tag first of all, still drops
// the packet.
#ifndef DODADA_TOOLS_MEDIA_RELAY_RELAY_SRTP_H
#define DODADA_TOOLS_MEDIA_RELAY_RELAY_SRTP_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace media_relay {

using SrtpKey = std::array<uint8_t, 30>;

// Bytes protection adds at most: a 10-byte tag, and for RTCP the 4-byte index.
constexpr size_t kSrtpMaxOverhead = 14;

class SrtpSession {
public:
    enum class Direction { kInbound, kOutbound };

    // Null when libsrtp2 refuses the session.
    static std::unique_ptr<SrtpSession> Create(const SrtpKey &key, Direction direction);
    ~SrtpSession();
    SrtpSession(const SrtpSession &) = delete;
    SrtpSession &operator=(const SrtpSession &) = delete;

    // In place; *len is updated. capacity is the buffer size (protection
    // needs room for kSrtpMaxOverhead more bytes). False on any failure.
    bool ProtectRtp(uint8_t *packet, size_t *len, size_t capacity);
    bool ProtectRtcp(uint8_t *packet, size_t *len, size_t capacity);
    // *repeated (when given) tells whether the packet repeated one already
    // received.
    bool UnprotectRtp(uint8_t *packet, size_t *len, bool *repeated = nullptr);
    bool UnprotectRtcp(uint8_t *packet, size_t *len);
    // Drops what the session remembers of one SSRC (sequence numbers, replay
    // window, SRTCP index): the next packet of that SSRC starts a new stream
    // from the session's template, as one from a new sender must.
    void ForgetStream(uint32_t ssrc);

private:
    SrtpSession(void *session, const SrtpKey &key) : session_(session), key_(key) {}
    bool UnprotectRepeat(uint8_t *packet, size_t *len);
    void *session_;
    SrtpKey key_;  // an inbound session's, for its repeats (cleared on destruction)
};

}  // namespace media_relay

#endif
