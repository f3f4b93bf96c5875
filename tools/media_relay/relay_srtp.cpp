#include "relay_srtp.h"

#include <arpa/inet.h>
#include <srtp2/srtp.h>

#include <climits>
#include <cstring>
#include <vector>

#include "support/rtc_srtp_lib.h"

namespace media_relay {

namespace {

// A libsrtp2 session with the relay's profile for the SSRCs of the given
// kind (ssrc_specific: that one SSRC); the key's copy is cleared.
srtp_err_status_t MakeSession(const SrtpKey &key, srtp_ssrc_type_t type, uint32_t ssrc, int allowRepeatTx,
                              srtp_t *session)
{
    SrtpKey keyCopy = key;
    srtp_policy_t policy{};
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = type;
    policy.ssrc.value = ssrc;
    policy.key = keyCopy.data();
    policy.window_size = 0;  // libsrtp2's default replay window
    policy.allow_repeat_tx = allowRepeatTx;
    const srtp_err_status_t status = srtp_create(session, &policy);
    keyCopy.fill(0);
    return status;
}

}  // namespace

std::unique_ptr<SrtpSession> SrtpSession::Create(const SrtpKey &key, Direction direction)
{
    if (RtcSrtpLibAcquire() != 0) {
        return nullptr;
    }
    const bool inbound = direction == Direction::kInbound;
    srtp_t session = nullptr;
    // Forwarded retransmissions repeat a packet already protected.
    if (MakeSession(key, inbound ? ssrc_any_inbound : ssrc_any_outbound, 0, inbound ? 0 : 1, &session) !=
        srtp_err_status_ok) {
        RtcSrtpLibRelease();
        return nullptr;
    }
    SrtpKey kept{};
    if (inbound) {
        kept = key;
    }
    return std::unique_ptr<SrtpSession>(new SrtpSession(session, kept));
}

SrtpSession::~SrtpSession()
{
    key_.fill(0);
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
// the transform takes (12 for RTP, 8 for RTCP). A length out of range fails.
srtp_err_status_t ApplyStatus(Transform transform, void *session, uint8_t *packet, size_t *len, size_t minimum)
{
    if (*len < minimum || *len >= INT_MAX) {
        return srtp_err_status_bad_param;
    }
    int n = static_cast<int>(*len);
    const srtp_err_status_t status = transform(static_cast<srtp_t>(session), packet, &n);
    if (status == srtp_err_status_ok) {
        *len = static_cast<size_t>(n);
    }
    return status;
}

bool Apply(Transform transform, void *session, uint8_t *packet, size_t *len, size_t minimum)
{
    return ApplyStatus(transform, session, packet, len, minimum) == srtp_err_status_ok;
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

bool SrtpSession::UnprotectRtp(uint8_t *packet, size_t *len, bool *repeated)
{
    if (repeated != nullptr) {
        *repeated = false;
    }
    const srtp_err_status_t status = ApplyStatus(&srtp_unprotect, session_, packet, len, 12);
    if (status == srtp_err_status_ok) {
        return true;
    }
    // The replay check comes before anything is changed in the packet.
    if ((status != srtp_err_status_replay_fail && status != srtp_err_status_replay_old) ||
        !UnprotectRepeat(packet, len)) {
        return false;
    }
    if (repeated != nullptr) {
        *repeated = true;
    }
    return true;
}

bool SrtpSession::UnprotectRepeat(uint8_t *packet, size_t *len)
{
    const uint32_t ssrc = (static_cast<uint32_t>(packet[8]) << 24) | (static_cast<uint32_t>(packet[9]) << 16) |
                          (static_cast<uint32_t>(packet[10]) << 8) | packet[11];
    uint32_t roc = 0;
    if (srtp_get_stream_roc(static_cast<srtp_t>(session_), ssrc, &roc) != srtp_err_status_ok) {
        return false;
    }
    // The packet may come from before the stream's last rollover.
    for (const uint32_t tried : {roc, roc - 1}) {
        if (tried == roc - 1 && roc == 0) {
            break;
        }
        srtp_t once = nullptr;
        if (MakeSession(key_, ssrc_specific, ssrc, 0, &once) != srtp_err_status_ok) {
            return false;
        }
        bool ok = srtp_set_stream_roc(once, ssrc, tried) == srtp_err_status_ok;
        if (ok) {
            // A failed try must leave the packet as it came for the next.
            std::vector<uint8_t> copy(packet, packet + *len);
            int n = static_cast<int>(copy.size());
            ok = srtp_unprotect(once, copy.data(), &n) == srtp_err_status_ok;
            if (ok) {
                std::memcpy(packet, copy.data(), static_cast<size_t>(n));
                *len = static_cast<size_t>(n);
            }
        }
        srtp_dealloc(once);
        if (ok) {
            return true;
        }
    }
    return false;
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
