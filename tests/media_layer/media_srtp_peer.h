// Test helper: the far end's libsrtp2 session of one direction, made with
// libsrtp2's own profile set-up (not with the code under test), and the
// keys of a test stream.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_SRTP_PEER_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_SRTP_PEER_H

#include <srtp2/srtp.h>

#include <cstring>
#include <vector>

#include "media_layer/common/media_chan_records.h"

namespace media_test {

// A 30-byte master key and salt filled from seed.
inline MediaSrtpKeyParam MakeSrtpKey(uint32_t suite, uint32_t security, uint8_t seed)
{
    MediaSrtpKeyParam key{};
    key.uiCryptoSuite = suite;
    key.uiSecurity = security;
    key.uiKeyLen = MEDIA_SRTP_MASTER_KEY_SALT_LEN;
    for (uint32_t i = 0; i < key.uiKeyLen; ++i) {
        // Byte i is seed + 7 * i modulo 256, so seed 9 gives 9, 16, 23 and so on up to 212 at
        // index 29. Two peers made from the same seed hold the same key, and seeds that differ
        // modulo 256 differ in every byte.
        key.aucKey[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return key;
}

class SrtpPeer {
public:
    // inbound: unprotects what the other side protected; else protects.
    SrtpPeer(const MediaSrtpKeyParam &key, bool inbound)
    {
        srtp_policy_t policy;
        // Fields not set below must be null or zero: srtp_create follows policy.next as a list, so
        // a stray pointer there would be read as another policy.
        std::memset(&policy, 0, sizeof(policy));
        // Suite 2 shortens the tag of RTP packets to 32 bits, and any other value gets 80 bits.
        // RTCP keeps the 80-bit tag in both cases.
        if (key.uiCryptoSuite == 2) {
            srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtp);
        } else {
            srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
        }
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
        // A wildcard SSRC makes the session open a stream for each new SSRC it meets, so a test
        // need not announce its SSRCs.
        policy.ssrc.type = inbound ? ssrc_any_inbound : ssrc_any_outbound;
        std::memcpy(key_, key.aucKey, sizeof(key_));
        policy.key = key_;
        policy.window_size = 1024;
        ok_ = srtp_create(&session_, &policy) == srtp_err_status_ok;
    }
    ~SrtpPeer()
    {
        if (session_ != nullptr) {
            srtp_dealloc(session_);
        }
    }
    // A copy would hold the same session handle, and both destructors would free it.
    SrtpPeer(const SrtpPeer &) = delete;
    SrtpPeer &operator=(const SrtpPeer &) = delete;

    bool Ok() const { return ok_; }
    // Empty when unprotection fails.
    std::vector<uint8_t> Unprotect(std::vector<uint8_t> packet)
    {
        int len = static_cast<int>(packet.size());
        if (srtp_unprotect(session_, packet.data(), &len) != srtp_err_status_ok) {
            return {};
        }
        // libsrtp2 works in place and lowers len to the plain length; the resize drops the tag
        // bytes left at the end.
        packet.resize(static_cast<size_t>(len));
        return packet;
    }
    std::vector<uint8_t> Protect(std::vector<uint8_t> packet)
    {
        // The length is taken before the buffer grows, otherwise the spare room would be protected
        // as payload. A 52-byte packet leaves with 62 bytes under an 80-bit tag.
        int len = static_cast<int>(packet.size());
        packet.resize(packet.size() + SRTP_MAX_TRAILER_LEN);
        if (srtp_protect(session_, packet.data(), &len) != srtp_err_status_ok) {
            return {};
        }
        packet.resize(static_cast<size_t>(len));
        return packet;
    }

    std::vector<uint8_t> UnprotectRtcp(std::vector<uint8_t> packet)
    {
        int len = static_cast<int>(packet.size());
        if (srtp_unprotect_rtcp(session_, packet.data(), &len) != srtp_err_status_ok) {
            return {};
        }
        packet.resize(static_cast<size_t>(len));
        return packet;
    }
    std::vector<uint8_t> ProtectRtcp(std::vector<uint8_t> packet)
    {
        int len = static_cast<int>(packet.size());
        // SRTCP also appends a 4-byte word with the encryption flag and packet index, hence the
        // extra room: an 8-byte report becomes 8 + 4 + 10 = 22 bytes.
        packet.resize(packet.size() + SRTP_MAX_TRAILER_LEN + 4);
        if (srtp_protect_rtcp(session_, packet.data(), &len) != srtp_err_status_ok) {
            return {};
        }
        packet.resize(static_cast<size_t>(len));
        return packet;
    }
    // The rollover counter of a stream the session has seen.
    bool SetRoc(uint32_t ssrc, uint32_t roc) { return srtp_set_stream_roc(session_, ssrc, roc) == srtp_err_status_ok; }

private:
    srtp_t session_ = nullptr;
    bool ok_ = false;
    uint8_t key_[MEDIA_SRTP_MASTER_KEY_SALT_LEN] = {};
};

}  // namespace media_test

#endif
