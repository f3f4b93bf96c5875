// Crypto policy of the media layer's libsrtp2 sessions (see media_srtp_policy.h).
#include "media_layer/srtp/media_srtp_policy.h"

#include <srtp2/crypto_types.h>

#include <cstring>

#include "support/rtc_srtp_lib.h"

namespace {

// While one lives, the calling thread's unprotect calls expect collisions.
class ExpectedCollisions {
public:
    // The mark is per thread and tied to scope, so Begin and End stay paired whichever way the
    // call returns.
    ExpectedCollisions() { RtcSrtpExpectCollisionsBegin(); }
    ~ExpectedCollisions() { RtcSrtpExpectCollisionsEnd(); }
    // A copy would run End a second time for one Begin.
    ExpectedCollisions(const ExpectedCollisions &) = delete;
    ExpectedCollisions &operator=(const ExpectedCollisions &) = delete;
};

}  // namespace

void MediaSrtpFillCrypto(srtp_crypto_policy_t *crypto, const MediaSrtpCryptoNumbers *numbers)
{
    // A cipher number other than 1 selects the null cipher, and below an authentication number
    // other than 3 the null authentication.
    crypto->cipher_type = numbers->uiCipherType == 1 ? SRTP_AES_ICM_128 : SRTP_NULL_CIPHER;
    crypto->cipher_key_len = static_cast<int>(numbers->uiCipherKeyLen);
    crypto->auth_type = numbers->uiAuthType == 3 ? SRTP_HMAC_SHA1 : SRTP_NULL_AUTH;
    crypto->auth_key_len = static_cast<int>(numbers->uiAuthKeyLen);
    crypto->auth_tag_len = static_cast<int>(numbers->uiAuthTagLen);
    if (numbers->uiCipherType != 0 && numbers->uiAuthType != 0) {
        crypto->sec_serv = sec_serv_conf_and_auth;
    } else if (numbers->uiCipherType != 0) {
        crypto->sec_serv = sec_serv_conf;
    } else if (numbers->uiAuthType != 0) {
        crypto->sec_serv = sec_serv_auth;
    } else {
        crypto->sec_serv = sec_serv_none;
    }
}

void MediaSrtpFillPolicy(srtp_policy_t *policy, const MediaSrtpCryptoNumbers *rtp, const MediaSrtpCryptoNumbers *rtcp,
                         unsigned char *key, uint32_t windowSize)
{
    std::memset(policy, 0, sizeof(*policy));
    // A session of this type holds a template and makes a stream for each new SSRC it meets, so no
    // SSRC need be known here.
    policy->ssrc.type = ssrc_any_outbound;
    policy->ssrc.value = 0;
    MediaSrtpFillCrypto(&policy->rtp, rtp);
    MediaSrtpFillCrypto(&policy->rtcp, rtcp);
    // Only the pointer is stored; the key bytes must still be there when srtp_create reads them.
    policy->key = key;
    policy->keys = nullptr;
    policy->num_master_keys = 0;
    policy->window_size = windowSize;
    // Lets a packet with an already used sequence number be protected again, as a retransmission
    // needs.
    policy->allow_repeat_tx = 1;
    policy->enc_xtn_hdr = nullptr;
    policy->enc_xtn_hdr_count = 0;
    policy->next = nullptr;
}

srtp_err_status_t MediaSrtpUnprotect(srtp_t session, void *packet, int *length)
{
    // Must be a named object: a temporary would end before the unprotect call that raises the
    // collisions.
    const ExpectedCollisions expected;
    return srtp_unprotect(session, packet, length);
}

srtp_err_status_t MediaSrtpUnprotectRtcp(srtp_t session, void *packet, int *length)
{
    const ExpectedCollisions expected;
    return srtp_unprotect_rtcp(session, packet, length);
}
