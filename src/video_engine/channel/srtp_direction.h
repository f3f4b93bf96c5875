// One direction of a channel's SRTP for RTP or RTCP, as the sender and the
// receiver keep it: the libsrtp session (owned by the channel), the
// authentication type and tag length, and the master key identifier, which
// sits between the protected packet and its tag (RFC 3711).
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_SRTP_DIRECTION_H
#define DODADA_VIDEO_ENGINE_CHANNEL_SRTP_DIRECTION_H

#include <srtp2/srtp.h>
#include <stdint.h>

#include "video_engine/common/critical_section_wrapper.h"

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

// The RTP and RTCP directions of a sender or receiver, each setter under
// the owner's lock (the lock its packets are protected or unprotected
// under), so a setter returns once no packet uses what it replaced.
class SrtpSettings {
public:
    explicit SrtpSettings(CriticalSectionWrapper *lock) : lock_(lock) {}
    SrtpDirection &Of(bool rtcp) { return rtcp ? rtcp_ : rtp_; }
    void SetSession(bool rtcp, srtp_t session);
    void SetAuth(bool rtcp, int32_t authType, int32_t tagLength);
    int32_t SetMki(bool rtcp, uint32_t length, const uint8_t *mki, int32_t traceId);
    void ClearMki(bool rtcp);

private:
    CriticalSectionWrapper *lock_;
    SrtpDirection rtp_;
    SrtpDirection rtcp_;
};

// The key setters a sender and a receiver share, each on the owner's
// SrtpSettings (Owner::srtp_, under the owner's lock) and traced under the
// owner's trace id (Owner::traceId_); the owner befriends this class.
template <typename Owner>
class SrtpSetters {
public:
    void DeregisterSrtcpSession() { Settings().SetSession(true, nullptr); }
    void SetSrtpAuthParams(int32_t authType, int32_t tagLength) { Settings().SetAuth(false, authType, tagLength); }
    void SetSrtcpAuthParams(int32_t authType, int32_t tagLength) { Settings().SetAuth(true, authType, tagLength); }
    int32_t SetSRTPMKI(uint32_t length, const uint8_t *mki) { return SetMki(false, length, mki); }
    int32_t SetSRTCPMKI(uint32_t length, const uint8_t *mki) { return SetMki(true, length, mki); }
    void ClearSRTPMKI() { Settings().ClearMki(false); }
    void ClearSRTCPMKI() { Settings().ClearMki(true); }

protected:
    SrtpSetters() = default;

private:
    SrtpSettings &Settings() { return static_cast<Owner &>(*this).srtp_; }
    int32_t SetMki(bool rtcp, uint32_t length, const uint8_t *mki)
    {
        return Settings().SetMki(rtcp, length, mki, static_cast<Owner &>(*this).traceId_);
    }
};

}  // namespace vme_engine

#endif
