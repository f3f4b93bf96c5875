// One direction of a channel's SRTP for RTP or RTCP, as the sender and the
// receiver keep it: the libsrtp session (owned by the channel), the
// authentication type and tag length, and the master key identifier, which
// sits between the protected packet and its tag (RFC 3711).
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_SRTP_DIRECTION_H
#define DODADA_VIDEO_ENGINE_CHANNEL_SRTP_DIRECTION_H

#include <srtp2/srtp.h>
#include <stdint.h>

namespace vme_engine {

constexpr uint32_t kSrtpMaxMkiLength = 16;

struct SrtpDirection {
    srtp_t session = nullptr;
    int32_t authType = 0;
    int32_t tagLength = 0;
    uint32_t mkiLength = 0;
    uint8_t mki[kSrtpMaxMkiLength] = {};

    // Keeps the MKI; one longer than 16 bytes is refused (traced
    // "memcpy_s error") and leaves none in use. 0 or -1.
    int32_t SetMki(uint32_t length, const uint8_t *bytes, int32_t traceId);
    void ClearMki();

    // Receive side: removes the MKI in place (it sits at the end without
    // authentication, else just before the tag, which moves down over it).
    // -1 when the packet is not longer than the MKI (and tag).
    int32_t StripMki(uint8_t *packet, int32_t &length) const;
    // Send side, after protection: puts the MKI before the tag (or at the
    // end without authentication). The buffer must hold length + mkiLength.
    void InsertMki(uint8_t *packet, int32_t &length) const;
};

}  // namespace vme_engine

#endif
