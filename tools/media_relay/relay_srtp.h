// One libsrtp2 session (RTP and RTCP) of the wire profile: SRTP/SRTCP
// (RFC 3711), AES_CM_128_HMAC_SHA1_80, the 30-byte key as master key and
// salt, 10-byte tags, no MKI, libsrtp2's default replay window. Inbound
// sessions accept any SSRC; outbound sessions protect any SSRC.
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
    bool UnprotectRtp(uint8_t *packet, size_t *len);
    bool UnprotectRtcp(uint8_t *packet, size_t *len);
    // Drops what the session remembers of one SSRC (sequence numbers, replay
    // window, SRTCP index): the next packet of that SSRC starts a new stream
    // from the session's template, as one from a new sender must.
    void ForgetStream(uint32_t ssrc);

private:
    explicit SrtpSession(void *session) : session_(session) {}
    void *session_;
};

}  // namespace media_relay

#endif
