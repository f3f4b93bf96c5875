// Test helper: SRTP through libsrtp2 alone, as the independent peer of the
// channel's sender and receiver. MKIs go through libsrtp2's own MKI support
// (srtp_protect_mki), which lays packets out as RFC 3711 says: encrypted
// portion, MKI, authentication tag.
#ifndef DODADA_TESTS_VIDEO_ENGINE_SRTP_REFERENCE_H
#define DODADA_TESTS_VIDEO_ENGINE_SRTP_REFERENCE_H

#include <srtp2/srtp.h>
#include <string.h>

#include <vector>

namespace vme_test {

// AES-CM-128 with HMAC-SHA1-80: libsrtp2's ids and lengths as the channel's
// EnableSRTP takes them.
constexpr int kSrtpCipherAes128 = 1;  // SRTP_AES_ICM_128
constexpr int kSrtpAuthHmacSha1 = 3;  // SRTP_HMAC_SHA1
constexpr int kSrtpKeyLength = 30;
constexpr int kSrtpAuthKeyLength = 20;
constexpr int kSrtpTagLength = 10;

inline std::vector<uint8_t> TestSrtpKey(uint8_t seed)
{
    std::vector<uint8_t> key(kSrtpKeyLength);
    for (int i = 0; i < kSrtpKeyLength; ++i) {
        key[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + 7 * i);
    }
    return key;
}

// A session as the channel builds it (its key, no MKI inside libsrtp2: the
// channel handles the MKI itself); null on failure. The caller deallocs it.
inline srtp_t MakeChannelSession(const std::vector<uint8_t> &key, bool outbound, bool withAuth = true)
{
    srtp_policy_t policy;
    memset(&policy, 0, sizeof(policy));
    if (withAuth) {
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    } else {
        srtp_crypto_policy_set_aes_cm_128_null_auth(&policy.rtp);
        srtp_crypto_policy_set_aes_cm_128_null_auth(&policy.rtcp);
    }
    policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
    policy.key = const_cast<uint8_t *>(key.data());
    policy.window_size = 128;
    srtp_t session = nullptr;
    return srtp_create(&session, &policy) == srtp_err_status_ok ? session : nullptr;
}

class SrtpReference {
public:
    // outbound: the sending side; mki empty: no MKI.
    SrtpReference(bool outbound, std::vector<uint8_t> key, std::vector<uint8_t> mki = {})
        : key_(std::move(key)), mki_(std::move(mki))
    {
        srtp_policy_t policy;
        memset(&policy, 0, sizeof(policy));
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
        policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
        policy.window_size = 128;
        if (mki_.empty()) {
            policy.key = key_.data();
        } else {
            master_.key = key_.data();
            master_.mki_id = mki_.data();
            master_.mki_size = static_cast<unsigned>(mki_.size());
            keys_[0] = &master_;
            policy.keys = keys_;
            policy.num_master_keys = 1;
        }
        ok_ = srtp_create(&session_, &policy) == srtp_err_status_ok;
    }
    ~SrtpReference()
    {
        if (session_ != nullptr) {
            srtp_dealloc(session_);
        }
    }
    SrtpReference(const SrtpReference &) = delete;
    SrtpReference &operator=(const SrtpReference &) = delete;

    bool Ok() const { return ok_; }

    // Returns the protected packet (empty on failure).
    std::vector<uint8_t> Protect(const std::vector<uint8_t> &packet, bool rtcp = false)
    {
        std::vector<uint8_t> buffer(packet);
        buffer.resize(packet.size() + SRTP_MAX_TRAILER_LEN + 16);
        int length = static_cast<int>(packet.size());
        const unsigned useMki = mki_.empty() ? 0 : 1;
        const srtp_err_status_t status = rtcp ? srtp_protect_rtcp_mki(session_, buffer.data(), &length, useMki, 0)
                                              : srtp_protect_mki(session_, buffer.data(), &length, useMki, 0);
        if (status != srtp_err_status_ok) {
            return {};
        }
        buffer.resize(static_cast<size_t>(length));
        return buffer;
    }
    // Returns the plain packet (empty on failure).
    std::vector<uint8_t> Unprotect(const std::vector<uint8_t> &packet, bool rtcp = false)
    {
        std::vector<uint8_t> buffer(packet);
        int length = static_cast<int>(packet.size());
        const unsigned useMki = mki_.empty() ? 0 : 1;
        const srtp_err_status_t status = rtcp ? srtp_unprotect_rtcp_mki(session_, buffer.data(), &length, useMki)
                                              : srtp_unprotect_mki(session_, buffer.data(), &length, useMki);
        if (status != srtp_err_status_ok) {
            return {};
        }
        buffer.resize(static_cast<size_t>(length));
        return buffer;
    }

private:
    std::vector<uint8_t> key_;
    std::vector<uint8_t> mki_;
    srtp_master_key_t master_{};
    srtp_master_key_t *keys_[1] = {};
    srtp_t session_ = nullptr;
    bool ok_ = false;
};

}  // namespace vme_test

#endif
