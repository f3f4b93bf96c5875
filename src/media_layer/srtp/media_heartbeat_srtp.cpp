// libsrtp2 sessions of the heartbeats (see media_heartbeat_srtp.h).
#include "media_layer/srtp/media_heartbeat_srtp.h"

#include <cstring>

#include "media_layer/common/media_log.h"
#include "media_layer/srtp/media_srtp_policy.h"
#include "media_layer/common/media_utils.h"

namespace {

// Suite 1 is AES-CM-128 with an 80-bit HMAC-SHA1 tag, suite 2 the same with
// a 32-bit tag; security 2 and 3 give the same crypto here.
constexpr SrtpSuiteEntry kSuites[] = {
    {1, 1, 3, 20, 10, 3},
    {2, 1, 3, 20, 4, 3},
    {1, 1, 3, 20, 10, 2},
    {2, 1, 3, 20, 4, 2},
};

// Takes the handle by reference so that it can be cleared. The null test makes a second release
// harmless, which lets the destructor and HeartBeatEnableSvcSrtp release directions that were
// never enabled or are already disabled.
void Dealloc(srtp_t &session)
{
    if (session != nullptr) {
        (void)srtp_dealloc(session);
        session = nullptr;
    }
}

}  // namespace

// Both numbers must match a row. Suite 2 with security 3 finds the row with a 20-byte
// authentication key and a 4-byte tag; a pair not in the table gives null, which callers treat as
// a refused key. The row is static, so the pointer stays valid.
const SrtpSuiteEntry *HeartBeatSrtpFindSuite(uint32_t suite, uint32_t security)
{
    for (const SrtpSuiteEntry &row : kSuites) {
        if (row.iCryptoSuiteType == suite && row.iSecurity == security) {
            return &row;
        }
    }
    return nullptr;
}

HeartBeatSrtp::~HeartBeatSrtp()
{
    (void)HeartBeatDisableSvcSrtp(1);
    (void)HeartBeatDisableSvcSrtp(0);
}

// Combines the table row with the key's own length: the cipher key length comes from the key, the
// authentication sizes from the row. numbers is written only on success.
bool MediaSrtpNumbersOfKey(const MediaSrtpKeyParam *key, uint32_t keyRoom, MediaSrtpCryptoNumbers *numbers)
{
    const SrtpSuiteEntry *row = key != nullptr ? HeartBeatSrtpFindSuite(key->uiCryptoSuite, key->uiSecurity) : nullptr;
    // keyRoom is the size of the buffer the caller will copy the key into, so a longer key is
    // refused here, before any copy. A null key has already given a null row, and testing row
    // first keeps key from being read.
    if (row == nullptr || numbers == nullptr || key->uiKeyLen > keyRoom) {
        return false;
    }
    numbers->uiCipherType = row->iCipherType == 1 ? 1U : 0U;
    numbers->uiCipherKeyLen = key->uiKeyLen;
    numbers->uiAuthType = row->iAuthType == 3 ? 3U : 0U;
    numbers->uiAuthKeyLen = row->uiAuthKeyLen;
    numbers->uiAuthTagLen = row->uiAuthTagLen;
    return true;
}

// Leaves params untouched when it answers false. On success params holds a copy of the key, which
// the caller should wipe after use, as CRTCAudioReportSrtp::Enable does.
bool HeartBeatSrtpParamsOfKey(const MediaSrtpKeyParam *key, HeartBeatSrtpParams *params)
{
    MediaSrtpCryptoNumbers numbers{};
    if (params == nullptr || !MediaSrtpNumbersOfKey(key, HEARTBEAT_SRTP_KEY_LEN, &numbers)) {
        return false;
    }
    *params = HeartBeatSrtpParams{};
    params->uiCipherType = numbers.uiCipherType;
    params->uiKeyLen = numbers.uiCipherKeyLen;
    params->uiAuthType = numbers.uiAuthType;
    params->uiAuthKeyLen = numbers.uiAuthKeyLen;
    params->uiAuthTagLen = numbers.uiAuthTagLen;
    // The length fits because MediaSrtpNumbersOfKey has refused anything above
    // HEARTBEAT_SRTP_KEY_LEN.
    std::memcpy(params->aucKey, key->aucKey, key->uiKeyLen);
    params->uiFlag = 1;
    params->uiMkiLen = key->uiMkiLen;
    params->uiMkiValue = key->uiMkiValue;
    params->uiWindowSize = HEARTBEAT_SRTP_WINDOW;
    return true;
}

// Builds the RTCP and RTP sessions of one direction from one policy, and either both exist
// afterwards or neither does. Nonzero bSend selects sending, 0 receiving; the other direction is
// left alone. The answer is 0, 1 for null params, or the libsrtp status.
int32_t HeartBeatSrtp::HeartBeatEnableSvcSrtp(const HeartBeatSrtpParams *params, uint32_t bSend)
{
    if (params == nullptr) {
        return 1;
    }
    // The mutex is not recursive, so code below must call DisableLocked; HeartBeatDisableSvcSrtp
    // would take the lock a second time.
    std::lock_guard<std::mutex> guard(m_lock);
    // A direction enabled again (also after the heartbeat forgot it in a
    // reset) gives its old sessions back first.
    (void)DisableLocked(bSend);
    const MediaSrtpCryptoNumbers numbers = {params->uiCipherType, params->uiKeyLen, params->uiAuthType,
                                            params->uiAuthKeyLen, params->uiAuthTagLen};
    srtp_policy_t policy;
    MediaSrtpFillPolicy(&policy, &numbers, &numbers, const_cast<unsigned char *>(params->aucKey),
                        params->uiWindowSize);
    // References, so srtp_create writes straight into the members and DisableLocked finds them if
    // the second creation fails.
    srtp_t &rtcp = bSend != 0 ? m_rtcpSend : m_rtcpRecv;
    srtp_t &rtp = bSend != 0 ? m_rtpSend : m_rtpRecv;
    srtp_err_status_t status = srtp_create(&rtcp, &policy);
    if (status == srtp_err_status_ok) {
        status = srtp_create(&rtp, &policy);
    }
    if (status != srtp_err_status_ok) {
        (void)DisableLocked(bSend);
        MEDIA_LOGE(MEDIA_MODULE_HB, "EnableSvcSrtp bSend:%u failed, ret %d", bSend, static_cast<int>(status));
        return static_cast<int32_t>(status);
    }
    // Only received packets pass through the lockouts' AfterUnprotect, so the sending direction
    // has nothing to set. They are given the same policy and key as the sessions just made.
    if (bSend == 0) {
        m_rtcpRecvLockout.SetPolicy(policy, params->aucKey, params->uiKeyLen);
        m_rtpRecvLockout.SetPolicy(policy, params->aucKey, params->uiKeyLen);
    }
    MEDIA_LOGI(MEDIA_MODULE_HB, "EnableSvcSrtp bSend:%u end", bSend);
    return 0;
}

int32_t HeartBeatSrtp::HeartBeatDisableSvcSrtp(uint32_t bSend)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return DisableLocked(bSend);
}

// The caller must hold m_lock. The lockouts are cleared together with the receiving sessions, so
// no policy of a released session stays behind.
int32_t HeartBeatSrtp::DisableLocked(uint32_t bSend)
{
    Dealloc(bSend != 0 ? m_rtcpSend : m_rtcpRecv);
    Dealloc(bSend != 0 ? m_rtpSend : m_rtpRecv);
    if (bSend == 0) {
        m_rtcpRecvLockout.Clear();
        m_rtpRecvLockout.Clear();
    }
    MEDIA_LOGD(MEDIA_MODULE_HB, "DisableSvcSrtp bSend:%u, ret 0 end", bSend);
    return 0;
}

// Protects in place. On failure *length keeps its old value, and the answer is 1 whatever libsrtp
// reported.
int32_t HeartBeatSrtp::HeartBeatSrtpProtectRtp(uint8_t *packet, int32_t *length, int32_t capacity)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_rtpSend == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_HB, "NULL == srtp");
        return 1;
    }
    // libsrtp appends its trailer behind the payload without knowing the buffer's size, so room
    // for the longest possible trailer is demanded up front, even though suite 1 adds only a
    // 10-byte tag.
    if (packet == nullptr || length == nullptr || *length <= 0 ||
        *length + static_cast<int32_t>(SRTP_MAX_TRAILER_LEN) > capacity) {
        return 1;
    }
    int len = *length;
    const srtp_err_status_t status = srtp_protect(m_rtpSend, packet, &len);
    if (status != srtp_err_status_ok) {
        MEDIA_LOGE(MEDIA_MODULE_HB, "srtp_protect rtp fail, ret:%u", static_cast<unsigned>(status));
        return 1;
    }
    *length = len;
    return 0;
}

// The packet is decrypted in place, while *length changes only on success.
int32_t HeartBeatSrtp::HeartBeatSrtpUnprotectRtp(uint8_t *packet, int32_t *length)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_rtpRecv == nullptr) {
        return 1;
    }
    if (packet == nullptr || length == nullptr || *length <= 0) {
        return 1;
    }
    // libsrtp updates the length it is given, so it works on a copy: AfterUnprotect still needs
    // the received length in *length, and the failure log prints it.
    int len = *length;
    const srtp_err_status_t first = MediaSrtpUnprotect(m_rtpRecv, packet, &len);
    const srtp_err_status_t status =
        m_rtpRecvLockout.AfterUnprotect(m_rtpRecv, false, packet, *length, &len, first, MediaNowMs());
    // The lockout's answer, not the first status, decides whether the packet counts as accepted.
    if (status != srtp_err_status_ok) {
        MEDIA_LOGW(MEDIA_MODULE_HB, "srtp_unprotect rtp fail, len %d ret %d", *length, static_cast<int>(status));
        return static_cast<int32_t>(status);
    }
    *length = len;
    return 0;
}

// Like the RTP variant, except that a libsrtp failure is returned as its own status.
// CRTCAudioReportSrtp::Protect relies on 0 being the only success.
int32_t HeartBeatSrtp::HeartBeatSrtpProtectRtcp(uint8_t *packet, int32_t *length, int32_t capacity)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (capacity == 0) {
        return 1;
    }
    if (m_rtcpSend == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_HB, "NULL == g_srtp_send_session");
        return 1;
    }
    // The extra 4 bytes are for the word with the encryption flag and SRTCP index, which precedes
    // the tag. With suite 1 and no MKI a 100-byte report becomes 114 bytes: 100 + 4 + 10.
    if (packet == nullptr || length == nullptr || *length <= 0 ||
        *length + static_cast<int32_t>(SRTP_MAX_TRAILER_LEN + 4) > capacity) {
        return 1;
    }
    int len = *length;
    const srtp_err_status_t status = srtp_protect_rtcp(m_rtcpSend, packet, &len);
    if (status != srtp_err_status_ok) {
        MEDIA_LOGE(MEDIA_MODULE_HB, "srtp_protect rtcp fail, len:%d, ret:%u", *length, static_cast<unsigned>(status));
        return static_cast<int32_t>(status);
    }
    *length = len;
    return 0;
}

int32_t HeartBeatSrtp::HeartBeatSrtpUnprotectRtcp(uint8_t *packet, int32_t *length)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_rtcpRecv == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_HB, "NULL == stSrtpVar.stSrtcpRecv.srtp");
        return 1;
    }
    if (packet == nullptr || length == nullptr || *length <= 0) {
        return 1;
    }
    int len = *length;
    const srtp_err_status_t first = MediaSrtpUnprotectRtcp(m_rtcpRecv, packet, &len);
    // Same sequence as for RTP, with the RTCP session, its own lockout and the flag set to true;
    // the two lockouts share no state here.
    const srtp_err_status_t status =
        m_rtcpRecvLockout.AfterUnprotect(m_rtcpRecv, true, packet, *length, &len, first, MediaNowMs());
    if (status != srtp_err_status_ok) {
        MEDIA_LOGW(MEDIA_MODULE_HB, "srtp_unprotect rtcp fail, len:%d, ret:%u", *length, static_cast<unsigned>(status));
        return static_cast<int32_t>(status);
    }
    *length = len;
    return 0;
}

// Sums both receiving lockouts under the lock, so the two counts belong to the same moment.
uint32_t HeartBeatSrtp::RecvRestarts()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_rtcpRecvLockout.Restarts() + m_rtpRecvLockout.Restarts();
}
