// Test helper: an encryption backend over libsrtp2 behind the fake core's
// ViEEncryption, so that the SRTP settings the API accepts can be shown to
// protect and unprotect real packets. One session per (channel, direction,
// side); the sending side protects, the receiving side unprotects.
#ifndef DODADA_TESTS_VIDEO_ENGINE_SRTP_BACKEND_H
#define DODADA_TESTS_VIDEO_ENGINE_SRTP_BACKEND_H

#include <srtp2/srtp.h>
#include <string.h>

#include <map>
#include <tuple>
#include <vector>

#include "video_engine/common/vie_interfaces.h"

namespace vme_test {

// Keeps the settings of each session next to its libsrtp2 context, because libsrtp2 fixes the
// policy at creation: a change of key or MKI drops the context and builds a new one, and the
// replay state starts afresh. srtp_init is not called here, so it must have run before the first
// EnableSRTP.
class SrtpBackend : public vme_engine::ViEEncryption {
public:
    // libsrtp2's cipher and authentication ids (kept in a header it does
    // not install).
    static constexpr srtp_cipher_type_id_t kNullCipher = 0;
    static constexpr srtp_cipher_type_id_t kAesIcm128 = 1;
    static constexpr srtp_auth_type_id_t kNullAuth = 0;
    static constexpr srtp_auth_type_id_t kHmacSha1 = 3;

    ~SrtpBackend() override
    {
        for (auto &entry : sessions_) {
            if (entry.second.ctx != nullptr) {
                srtp_dealloc(entry.second.ctx);
            }
        }
    }
    // Leaves the sessions alone; their contexts are freed by the destructor.
    int32_t Release() override
    {
        return 0;
    }
    int32_t EnableSRTP(int32_t channel, int32_t cipher, int32_t cipherKeyLength, int32_t auth, int32_t authKeyLength,
                       int32_t tagLength, const uint8_t *key, int32_t rtp, int32_t encoder, int32_t allowRepeat,
                       uint32_t replayWindow) override
    {
        // Finds or adds the entry. Enabling again reuses it, and the old context has to be dropped
        // first or its pointer would be lost.
        Session &session = sessions_[{channel, rtp, encoder}];
        Drop(session);
        session.cipher = cipher;
        session.cipherKeyLength = cipherKeyLength;
        session.auth = auth;
        session.authKeyLength = authKeyLength;
        session.tagLength = tagLength;
        // Copies 32 bytes whatever the key length says, so the caller's buffer must hold that
        // many. libsrtp2 uses the first 30: a 16-byte key and a 14-byte salt.
        memcpy(session.key, key, sizeof(session.key));
        session.rtp = rtp != 0;
        session.outbound = encoder != 0;
        session.allowRepeat = allowRepeat;
        session.window = replayWindow;
        // Enabling clears an earlier MKI, so EnableSRTPMKI has to come after EnableSRTP.
        session.mkiLength = 0;
        return Create(session);
    }
    int32_t DisableSRTP(int32_t channel, int32_t rtp, int32_t encoder) override
    {
        auto found = sessions_.find({channel, rtp, encoder});
        if (found != sessions_.end()) {
            // Session has no destructor that frees its context, so it must be dropped before the
            // entry is erased. Disabling an unknown session also returns 0.
            Drop(found->second);
            sessions_.erase(found);
        }
        return 0;
    }
    int32_t EnableSRTPMKI(int32_t channel, int32_t rtp, uint32_t mkiLength, const uint8_t *mki,
                          int32_t encoder) override
    {
        auto found = sessions_.find({channel, rtp, encoder});
        if (found == sessions_.end()) {
            return -1;
        }
        Session &session = found->second;
        Drop(session);
        session.mkiLength = mkiLength;
        // mkiLength must not exceed the 16 bytes of Session::mki.
        memcpy(session.mki, mki, mkiLength);
        return Create(session);
    }
    int32_t DisableSRTPMKI(int32_t channel, int32_t rtp, int32_t encoder) override
    {
        auto found = sessions_.find({channel, rtp, encoder});
        // Rebuilds only when an MKI is in use; otherwise the running context and its replay state
        // are kept.
        if (found != sessions_.end() && found->second.mkiLength != 0) {
            Drop(found->second);
            found->second.mkiLength = 0;
            return Create(found->second);
        }
        return 0;
    }

    // Tells whether an entry exists, not whether it works: an EnableSRTP that returned -1 leaves
    // its entry behind.
    bool Has(int32_t channel, int32_t rtp, int32_t encoder) const
    {
        return sessions_.count({channel, rtp, encoder}) != 0;
    }
    // Protects packet in place (it grows by the trailer) with the sending
    // session of the channel; false on failure.
    bool Protect(int32_t channel, bool rtp, std::vector<uint8_t> &packet)
    {
        Session *session = Find(channel, rtp, 1);
        if (session == nullptr) {
            return false;
        }
        int length = static_cast<int>(packet.size());
        // libsrtp2 writes the tag and MKI behind the payload in the same buffer, so room is made
        // first. length keeps the true size and the packet is cut back to it afterwards.
        packet.resize(packet.size() + SRTP_MAX_TRAILER_LEN);
        // Must agree with how the context was created. The last argument, 0, selects the only
        // master key.
        const unsigned useMki = session->mkiLength != 0 ? 1 : 0;
        const srtp_err_status_t status = rtp ? srtp_protect_mki(session->ctx, packet.data(), &length, useMki, 0)
                                             : srtp_protect_rtcp_mki(session->ctx, packet.data(), &length, useMki, 0);
        packet.resize(static_cast<size_t>(length));
        return status == srtp_err_status_ok;
    }
    bool Unprotect(int32_t channel, bool rtp, std::vector<uint8_t> &packet)
    {
        Session *session = Find(channel, rtp, 0);
        if (session == nullptr) {
            return false;
        }
        // The buffer need not grow here, because unprotecting removes the trailer. A repeated or
        // altered packet can make libsrtp2 report an error, which gives false.
        int length = static_cast<int>(packet.size());
        const unsigned useMki = session->mkiLength != 0 ? 1 : 0;
        const srtp_err_status_t status = rtp ? srtp_unprotect_mki(session->ctx, packet.data(), &length, useMki)
                                             : srtp_unprotect_rtcp_mki(session->ctx, packet.data(), &length, useMki);
        packet.resize(static_cast<size_t>(length));
        return status == srtp_err_status_ok;
    }

private:
    struct Session {
        srtp_t ctx = nullptr;
        int32_t cipher = 0;
        int32_t cipherKeyLength = 0;
        int32_t auth = 0;
        int32_t authKeyLength = 0;
        int32_t tagLength = 0;
        uint8_t key[32] = {};
        uint8_t mki[16] = {};
        uint32_t mkiLength = 0;
        bool rtp = true;
        bool outbound = true;
        int32_t allowRepeat = 0;
        uint32_t window = 128;
    };

    Session *Find(int32_t channel, bool rtp, int32_t encoder)
    {
        // Looks up exactly 1 or 0, while EnableSRTP stores the values as passed, so sessions must
        // be enabled with those numbers to be found.
        auto found = sessions_.find({channel, rtp ? 1 : 0, encoder});
        return found == sessions_.end() || found->second.ctx == nullptr ? nullptr : &found->second;
    }
    static void Drop(Session &session)
    {
        if (session.ctx != nullptr) {
            srtp_dealloc(session.ctx);
            // Cleared so that a second Drop, or the destructor, does not free the context again.
            session.ctx = nullptr;
        }
    }
    static int32_t Create(Session &session)
    {
        srtp_crypto_policy_t crypto;
        memset(&crypto, 0, sizeof(crypto));
        // Only cipher 1 selects AES; other values fall back to the null cipher. Authentication 3
        // is treated the same way below.
        crypto.cipher_type = session.cipher == 1 ? kAesIcm128 : kNullCipher;
        // The master key and salt feed the key derivation also when the
        // cipher is null.
        crypto.cipher_key_len = SRTP_AES_ICM_128_KEY_LEN_WSALT;
        crypto.auth_type = session.auth == 3 ? kHmacSha1 : kNullAuth;
        // A length of 0 or less becomes 20 bytes, the usual HMAC-SHA1 key size.
        crypto.auth_key_len = session.auth == 3 ? (session.authKeyLength > 0 ? session.authKeyLength : 20) : 0;
        crypto.auth_tag_len = session.tagLength;
        const bool conf = session.cipher == 1;
        const bool auth = session.auth == 3;
        // Follows from the two flags: cipher 1 with authentication 0, for instance, encrypts
        // without a tag check.
        crypto.sec_serv = conf && auth ? sec_serv_conf_and_auth
                          : conf       ? sec_serv_conf
                          : auth       ? sec_serv_auth
                                       : sec_serv_none;
        srtp_policy_t policy;
        memset(&policy, 0, sizeof(policy));
        policy.rtp = crypto;
        policy.rtcp = crypto;
        // Accepts any SSRC in one direction, so tests need not announce the streams they send.
        policy.ssrc.type = session.outbound ? ssrc_any_outbound : ssrc_any_inbound;
        policy.window_size = session.window;
        policy.allow_repeat_tx = session.allowRepeat;
        srtp_master_key_t master;
        srtp_master_key_t *masters[1] = {&master};
        // With an MKI the key goes in through the list of master keys, without one through
        // policy.key. master and masters are locals, so the policy is valid only within this call.
        if (session.mkiLength != 0) {
            master.key = session.key;
            master.mki_id = session.mki;
            master.mki_size = session.mkiLength;
            policy.keys = masters;
            policy.num_master_keys = 1;
        } else {
            policy.key = session.key;
        }
        return srtp_create(&session.ctx, &policy) == srtp_err_status_ok ? 0 : -1;
    }

    // Keyed by channel, rtp, encoder. All three have the same type, so the compiler would not
    // notice a swapped order.
    std::map<std::tuple<int32_t, int32_t, int32_t>, Session> sessions_;
};

}  // namespace vme_test

#endif
