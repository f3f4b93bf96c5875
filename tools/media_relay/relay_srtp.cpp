#include "relay_srtp.h"

#include <arpa/inet.h>
#include <srtp2/srtp.h>

#include <climits>

#include "support/rtc_srtp_lib.h"

namespace media_relay {

std::unique_ptr<SrtpSession> SrtpSession::Create(const SrtpKey &key, Direction direction)
{
    if (RtcSrtpLibAcquire() != 0) {
        return nullptr;
    }
    SrtpKey keyCopy = key;
    srtp_policy_t policy{};
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = direction == Direction::kInbound ? ssrc_any_inbound : ssrc_any_outbound;
    policy.key = keyCopy.data();
    policy.window_size = 0;  // libsrtp2's default replay window
    policy.allow_repeat_tx = 0;
    srtp_t session = nullptr;
    const srtp_err_status_t status = srtp_create(&session, &policy);
    keyCopy.fill(0);
    if (status != srtp_err_status_ok) {
        RtcSrtpLibRelease();
        return nullptr;
    }
    return std::unique_ptr<SrtpSession>(new SrtpSession(session));
}

SrtpSession::~SrtpSession()
{
    srtp_dealloc(static_cast<srtp_t>(session_));
    RtcSrtpLibRelease();
}

namespace {

bool Fits(size_t len, size_t capacity)
{
    return len <= capacity && capacity - len >= kSrtpMaxOverhead && len < INT_MAX;
}

}  // namespace

namespace {

using Transform = srtp_err_status_t (*)(srtp_t, void *, int *);

// One protection or unprotection in place; minimum is the shortest packet
// the transform takes (12 for RTP, 8 for RTCP).
bool Apply(Transform transform, void *session, uint8_t *packet, size_t *len, size_t minimum)
{
    if (*len < minimum || *len >= INT_MAX) {
        return false;
    }
    int n = static_cast<int>(*len);
    if (transform(static_cast<srtp_t>(session), packet, &n) != srtp_err_status_ok) {
        return false;
    }
    *len = static_cast<size_t>(n);
    return true;
}

}  // namespace

bool SrtpSession::ProtectRtp(uint8_t *packet, size_t *len, size_t capacity)
{
    return Fits(*len, capacity) && Apply(&srtp_protect, session_, packet, len, 12);
}

bool SrtpSession::ProtectRtcp(uint8_t *packet, size_t *len, size_t capacity)
{
    return Fits(*len, capacity) && Apply(&srtp_protect_rtcp, session_, packet, len, 8);
}

bool SrtpSession::UnprotectRtp(uint8_t *packet, size_t *len)
{
    return Apply(&srtp_unprotect, session_, packet, len, 12);
}

bool SrtpSession::UnprotectRtcp(uint8_t *packet, size_t *len)
{
    return Apply(&srtp_unprotect_rtcp, session_, packet, len, 8);
}

void SrtpSession::ForgetStream(uint32_t ssrc)
{
    // No stream for the SSRC yet (srtp_err_status_no_ctx) is as good as one dropped.
    (void)srtp_remove_stream(static_cast<srtp_t>(session_), htonl(ssrc));
}

}  // namespace media_relay
