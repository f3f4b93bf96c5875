// Per-SSRC SRTP of the video streams (see media_video_srtp.h).
#include "media_layer/srtp/media_video_srtp.h"

#include <cstring>

#include "media_layer/srtp/media_heartbeat_srtp.h"
#include "media_layer/common/media_log.h"
#include "media_layer/srtp/media_srtp_policy.h"
#include "media_layer/common/media_utils.h"
#include "support/rtc_srtp_lib.h"
#include "support/securec.h"

namespace {

// Protects and unprotects video packets in place, with one libsrtp2 session per slot and each slot
// bound to an SSRC on first use. VME_EnableSvcSrtp creates a direction's RTCP session and all its
// slot sessions; callers then get an index by SSRC and pass it to the ById calls. m_slots holds
// the send slots first, so receive indexes are offset by VIDEO_SRTP_SEND_SLOTS. A slot's lock
// covers its session and receive statistics, and m_tableLock the SSRC bindings. m_tableLock may be
// taken inside a slot lock, never the other way round.
constexpr int32_t kRtpHeaderLen = 12;
// An SRTCP packet grows by its 4-byte index and the tag.
constexpr int32_t kSrtcpGrowth = static_cast<int32_t>(SRTP_MAX_TRAILER_LEN) + 4;

// The least SRTCP tag in bytes: an RTP tag of 4 becomes 10 for SRTCP, and one of 10 stays.
constexpr uint32_t kSrtcpTagLen = 10;

// True while the video side holds its one reference on the library, so repeated inits take no
// second one.
bool g_videoSrtpLib = false;
std::mutex g_videoSrtpLibLock;

// Takes the handle by reference and sets it to null even when srtp_dealloc fails, so a session is
// not freed twice and later calls see the slot as empty.
void Dealloc(srtp_t &session, const char *what, uint32_t index)
{
    if (session == nullptr) {
        return;
    }
    const srtp_err_status_t status = srtp_dealloc(session);
    if (status != srtp_err_status_ok) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "ret != 0: srtp_dealloc %s index %u ret %d", what, index,
                   static_cast<int>(status));
    }
    session = nullptr;
}

// Reads bytes 2 and 3 without a check; callers make sure of a full RTP header first.
uint32_t ReadSn(const uint8_t *packet)
{
    return static_cast<uint32_t>(packet[2]) << 8 | packet[3];
}

}  // namespace

int32_t VME_SvcSrtpInit(void)
{
    std::lock_guard<std::mutex> guard(g_videoSrtpLibLock);
    if (g_videoSrtpLib) {
        return 0;
    }
    // A failed acquire leaves the flag false, so a later call tries again.
    const int32_t ret = RtcSrtpLibAcquire();
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "srtp_init failed, ret:%d", ret);
        return ret;
    }
    g_videoSrtpLib = true;
    return 0;
}

int32_t VME_SvcSrtpUninit(void)
{
    std::lock_guard<std::mutex> guard(g_videoSrtpLibLock);
    if (!g_videoSrtpLib) {
        return -1;
    }
    // Cleared before the release, so a second uninit returns -1 and cannot give back a reference
    // held by others.
    g_videoSrtpLib = false;
    return RtcSrtpLibRelease();
}

bool VideoSrtpParamsOfKey(const MediaSrtpKeyParam *key, VME_V_SRTP_PARAMS *params)
{
    MediaSrtpCryptoNumbers numbers{};
    // The record is written only after the key is accepted, so on false it is untouched. After
    // that the key bytes past uiKeyLen are zero.
    if (params == nullptr || !MediaSrtpNumbersOfKey(key, VME_V_SRTP_KEY_LEN, &numbers)) {
        return false;
    }
    *params = VME_V_SRTP_PARAMS{};
    params->eCipherType = numbers.uiCipherType;
    params->uiCipherKeyLen = numbers.uiCipherKeyLen;
    params->eAuthType = numbers.uiAuthType;
    params->uiAuthKeyLen = numbers.uiAuthKeyLen;
    params->uiAuthTagLen = numbers.uiAuthTagLen;
    std::memcpy(params->aucSrtpKey, key->aucKey, key->uiKeyLen);
    params->bAllowRepeatTx = 1;
    params->uiWindowSize = VIDEO_SRTP_WINDOW;
    return true;
}

CRTCVideoSrtp::CRTCVideoSrtp()
{
    (void)memset_s(m_recvStat, sizeof(m_recvStat), 0, sizeof(m_recvStat));
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SvcSrtpInit ok");
}

// Frees both directions and wipes their keys. The library reference is not given back here; that
// is left to VME_SvcSrtpUninit.
CRTCVideoSrtp::~CRTCVideoSrtp()
{
    (void)VME_DisableSvcSrtp(1);
    (void)VME_DisableSvcSrtp(0);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SvcSrtpUninit ok");
}

int32_t CRTCVideoSrtp::VME_EnableSvcSrtp(const VME_V_SRTP_PARAMS *params, uint32_t bSend)
{
    // Checked before anything is changed, so a refused record leaves the direction's running
    // sessions as they were. The cipher and authentication values let through are the ones
    // MediaSrtpFillCrypto maps.
    if (params == nullptr || params->eCipherType > 1 || (params->eAuthType != 0 && params->eAuthType != 3) ||
        params->uiCipherKeyLen > VME_V_SRTP_KEY_LEN) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "EnableSvcSrtp bSend:%u: no usable SRTP record", bSend);
        return 1;
    }
    Direction &dir = bSend != 0 ? m_send : m_recv;
    std::unique_lock<std::mutex> policyGuard(m_policyLock);
    CheckSafeFuncRet("VME_EnableSvcSrtp", "memcpy_s pstVmeSrtpParam->aucSrtpKey",
                     memcpy_s(dir.key, sizeof(dir.key), params->aucSrtpKey, sizeof(params->aucSrtpKey)),
                     MEDIA_MODULE_VIDEO);
    const MediaSrtpCryptoNumbers rtp = {params->eCipherType, params->uiCipherKeyLen, params->eAuthType,
                                        params->uiAuthKeyLen, params->uiAuthTagLen};
    // SRTCP keeps the 80-bit tag also where RTP uses the short one: the far
    // end's SRTCP never shortens it.
    const MediaSrtpCryptoNumbers rtcp = {1, params->uiCipherKeyLen, params->eAuthType, params->uiAuthKeyLen,
                                         params->uiAuthTagLen < kSrtcpTagLen ? kSrtcpTagLen : params->uiAuthTagLen};
    srtp_policy_t &policy = dir.policy;
    // The policy stores a pointer to dir.key, not the bytes. The key is therefore kept in the
    // Direction, where it is still there when VME_SrtpReinitSendSession creates a session from the
    // same policy later.
    MediaSrtpFillPolicy(&policy, &rtp, &rtcp, dir.key, params->uiWindowSize);
    // With an authentication-only key (cipher 0, authentication 3) RTP gets sec_serv_auth, while
    // SRTCP, given cipher 1 above, is encrypted and authenticated.
    policy.rtcp.sec_serv = sec_serv_conf_and_auth;
    dir.hasPolicy = true;
    // Released before the session locks are taken, so the policy lock is not held while sessions
    // are being made.
    policyGuard.unlock();

    std::mutex &rtcpLock = bSend != 0 ? m_rtcpSendLock : m_rtcpRecvLock;
    srtp_t &rtcpSession = bSend != 0 ? m_rtcpSend : m_rtcpRecv;
    {
        std::lock_guard<std::mutex> guard(rtcpLock);
        Dealloc(rtcpSession, "rtcp", 0);
        const srtp_err_status_t status = srtp_create(&rtcpSession, &policy);
        // Done under the RTCP receive lock, the same one under which AfterUnprotect reads the
        // policy. It also forgets runs counted against the previous key.
        if (bSend == 0) {
            m_rtcpRecvLockout.SetPolicy(policy, dir.key, sizeof(dir.key));
        }
        if (status != srtp_err_status_ok) {
            rtcpSession = nullptr;
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "srtp_create rtcp bSend:%u ret %d", bSend, static_cast<int>(status));
            return static_cast<int32_t>(status);
        }
    }
    // Slot numbers here are places in m_slots: send fills 0 up to VIDEO_SRTP_SEND_SLOTS - 1 and
    // receive starts right after.
    const uint32_t first = bSend != 0 ? 0 : VIDEO_SRTP_SEND_SLOTS;
    const uint32_t count = bSend != 0 ? VIDEO_SRTP_SEND_SLOTS : VIDEO_SRTP_RECV_SLOTS;
    // Every slot gets its session now, before an SSRC is known, so that the first packet of a new
    // stream only has to bind a slot. The lock is taken slot by slot, so packets on the other
    // slots are not held up.
    for (uint32_t slot = first; slot < first + count; ++slot) {
        std::lock_guard<std::mutex> guard(m_slotLock[slot]);
        Dealloc(m_slots[slot].session, "rtp", slot);
        const srtp_err_status_t status = srtp_create(&m_slots[slot].session, &policy);
        if (status != srtp_err_status_ok) {
            m_slots[slot].session = nullptr;
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "srtp_create slot %u ret %d", slot, static_cast<int>(status));
            // Sessions made before the failing slot stay in place until VME_DisableSvcSrtp or the
            // destructor frees them.
            return static_cast<int32_t>(status);
        }
        // Only the last sequence number is reset. The SSRC binding stays, so an index handed out
        // earlier still belongs to the same stream after a change of key.
        m_slots[slot].lastSn = VIDEO_SRTP_NO_SN;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "EnableSvcSrtp bSend:%u, CRTCVideoSrtp:%p, set window_size to (%u)", bSend,
               static_cast<void *>(this), params->uiWindowSize);
    return 0;
}

int32_t CRTCVideoSrtp::VME_DisableSvcSrtp(uint32_t bSend)
{
    {
        // The direction may already be off: Dealloc does nothing with a null session, which also
        // lets the destructor call this without asking.
        std::lock_guard<std::mutex> guard(bSend != 0 ? m_rtcpSendLock : m_rtcpRecvLock);
        Dealloc(bSend != 0 ? m_rtcpSend : m_rtcpRecv, "rtcp", 0);
        if (bSend == 0) {
            m_rtcpRecvLockout.Clear();
        }
    }
    const uint32_t first = bSend != 0 ? 0 : VIDEO_SRTP_SEND_SLOTS;
    const uint32_t count = bSend != 0 ? VIDEO_SRTP_SEND_SLOTS : VIDEO_SRTP_RECV_SLOTS;
    for (uint32_t slot = first; slot < first + count; ++slot) {
        std::lock_guard<std::mutex> guard(m_slotLock[slot]);
        Dealloc(m_slots[slot].session, "rtp", slot);
        // The binding goes with the session, so indexes obtained before must not be used after
        // this; the next lookup may give the slot to another SSRC.
        FreeSlot(slot);
        // m_recvStat has entries for receive slots only, hence slot - first. They share the slot's
        // lock, so they are cleared while it is held.
        if (bSend == 0) {
            (void)memset_s(&m_recvStat[slot - first], sizeof(VideoSrtpRecvStat), 0, sizeof(VideoSrtpRecvStat));
        }
    }
    Direction &dir = bSend != 0 ? m_send : m_recv;
    std::lock_guard<std::mutex> policyGuard(m_policyLock);
    (void)memset_s(dir.key, sizeof(dir.key), 0, sizeof(dir.key));
    // From here on VME_SrtpResyncRecvStream refuses receive, and VME_SrtpReinitSendSession frees a
    // send session without making a new one.
    dir.hasPolicy = false;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "DisableSvcSrtp bSend:%u, CRTCVideoSrtp:%p", bSend, static_cast<void *>(this));
    return 0;
}

// Called with the slot's lock held; the table lock is taken inside it. Code that holds m_tableLock
// must therefore not go on to take a slot lock, or the two could deadlock.
void CRTCVideoSrtp::FreeSlot(uint32_t slot)
{
    std::lock_guard<std::mutex> table(m_tableLock);
    m_slots[slot].ssrc = 0;
    m_slots[slot].lastSn = VIDEO_SRTP_NO_SN;
}

// Returns an index relative to first, or count when there is none. A miss is not a plain miss: it
// binds the first free slot to the SSRC. With SSRCs {0, 7, 0} held, 7 gives 1 and 9 is bound at 0;
// a full table gives 3, the count.
uint32_t CRTCVideoSrtp::Lookup(uint32_t first, uint32_t count, uint32_t ssrc)
{
    // 0 marks a free slot, so a stream with that SSRC cannot be bound.
    if (ssrc == 0) {
        return count;
    }
    std::lock_guard<std::mutex> table(m_tableLock);
    uint32_t freeSlot = count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t held = m_slots[first + i].ssrc;
        if (held == ssrc) {
            return i;
        }
        // The free slot is only remembered here. The search has to go on to the end, since the
        // SSRC may be bound further along and must not get a second slot.
        if (held == 0 && freeSlot == count) {
            freeSlot = i;
        }
    }
    if (freeSlot < count) {
        m_slots[first + freeSlot].ssrc = ssrc;
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "find free srtp block for ssrc(%u) index(%u)", ssrc, freeSlot);
    }
    return freeSlot;
}

// A lookup that never binds, used for resync and reinit, so that an SSRC nobody has used does not
// take up a slot.
uint32_t CRTCVideoSrtp::FindBound(uint32_t first, uint32_t count, uint32_t ssrc)
{
    std::lock_guard<std::mutex> table(m_tableLock);
    for (uint32_t i = 0; ssrc != 0 && i < count; ++i) {
        if (m_slots[first + i].ssrc == ssrc) {
            return i;
        }
    }
    return count;
}

// Binds on a miss, so callers that only ask about an SSRC, such as VME_SrtpGetLastSendSn, can take
// a slot too.
uint32_t CRTCVideoSrtp::srtpGetSend(uint32_t ssrc)
{
    return Lookup(0, VIDEO_SRTP_SEND_SLOTS, ssrc);
}

uint32_t CRTCVideoSrtp::srtpGetRecv(uint32_t ssrc)
{
    const uint32_t index = Lookup(VIDEO_SRTP_SEND_SLOTS, VIDEO_SRTP_RECV_SLOTS, ssrc);
    if (index >= VIDEO_SRTP_RECV_SLOTS) {
        return index;
    }
    std::lock_guard<std::mutex> guard(m_slotLock[VIDEO_SRTP_SEND_SLOTS + index]);
    // Runs when the slot is new to this SSRC, and again after a reset has zeroed uiSsrc. Only the
    // label changes; the counters are cleared by VME_DisableSvcSrtp and VME_SrtpResetRecvStat.
    if (m_recvStat[index].uiSsrc != ssrc) {
        m_recvStat[index].uiSsrc = ssrc;
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SRTPINFO set RecvStat(%u) ssrc to %u", index, ssrc);
        PrintRecvStatLocked(index, 0, "INIT");
    }
    return index;
}

int32_t CRTCVideoSrtp::VME_SrtpProtectById(uint32_t index, uint8_t *packet, int32_t *length, int32_t capacity)
{
    if (index >= VIDEO_SRTP_SEND_SLOTS) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "fail to get send block: no free block");
        return 1;
    }
    // srtp_protect appends the tag in the same buffer, so the longest trailer must still fit. The
    // trailer is taken from capacity instead of added to *length, which keeps a huge length from
    // overflowing the sum.
    if (packet == nullptr || length == nullptr || *length < kRtpHeaderLen ||
        *length > capacity - static_cast<int32_t>(SRTP_MAX_TRAILER_LEN)) {
        return 1;
    }
    std::lock_guard<std::mutex> guard(m_slotLock[index]);
    Slot &slot = m_slots[index];
    if (slot.session == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "NULL == srtp, index:%u", index);
        return 1;
    }
    // Noted before protecting, so it is the last number offered for sending, also when
    // srtp_protect then fails.
    slot.lastSn = ReadSn(packet);
    // libsrtp2 writes to a local, so the caller's length changes only on success.
    int len = *length;
    const srtp_err_status_t status = srtp_protect(slot.session, packet, &len);
    if (status != srtp_err_status_ok) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "srtp_protect rtp fail, index:%u, ret:%u", index,
                   static_cast<unsigned>(status));
        return 1;
    }
    *length = len;
    return 0;
}

// Takes the index relative to the receive range, as srtpGetRecv gives it. Returns 1 for a bad
// index, bad arguments or no session, otherwise libsrtp2's status, in which 1 is the general
// failure.
int32_t CRTCVideoSrtp::VME_SrtpUnprotectById(uint32_t index, uint8_t *packet, int32_t *length)
{
    if (index >= VIDEO_SRTP_RECV_SLOTS) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "fail to get recv block: no free block");
        return 1;
    }
    if (packet == nullptr || length == nullptr || *length < kRtpHeaderLen) {
        return 1;
    }
    const uint32_t slotIndex = VIDEO_SRTP_SEND_SLOTS + index;
    std::lock_guard<std::mutex> guard(m_slotLock[slotIndex]);
    Slot &slot = m_slots[slotIndex];
    if (slot.session == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "NULL == srtp");
        return 1;
    }
    // SRTP leaves the RTP header in clear, so the statistics can be taken before unprotecting.
    // They therefore count packets that fail as well, with uiErrPkts giving the failed share.
    UpdateRecvStat(index, packet);
    int len = *length;
    const srtp_err_status_t status = MediaSrtpUnprotect(slot.session, packet, &len);
    if (status != srtp_err_status_ok) {
        CountRecvError(index, static_cast<int32_t>(status));
        return static_cast<int32_t>(status);
    }
    *length = len;
    return 0;
}

// Follows the stream's sequence numbers and keeps its own rollover count in uiMyRoc for the
// statistics. It is worked out from the headers alone and is not passed to libsrtp2. Called with
// the slot's lock held.
void CRTCVideoSrtp::UpdateRecvStat(uint32_t index, const uint8_t *packet)
{
    VideoSrtpRecvStat &st = m_recvStat[index];
    ++st.uiPkts;
    const uint32_t sn = ReadSn(packet);
    const uint32_t tsHigh = static_cast<uint32_t>(packet[4]) << 8 | packet[5];
    st.auiSn[st.uiRingIndex] = sn;
    st.auiTsHigh[st.uiRingIndex] = tsHigh;
    st.uiRingIndex = (st.uiRingIndex + 1) % VIDEO_SRTP_STAT_RING;
    st.uiLastSn = sn;
    st.uiLastTsHigh = tsHigh;
    // A zeroed record starts over here, so after a reset the next packet becomes the new first one
    // and the count begins at 0 again.
    if (st.uiPkts == 1) {
        st.uiMyRoc = 0;
        st.ullRocResult = 0;
        st.uiRecvMaxSn = sn;
        PrintRecvStatLocked(index, 0, "FIRST");
    } else {
        const uint32_t maxSn = st.uiRecvMaxSn;
        uint64_t roc = st.uiMyRoc;
        bool wrapped = false;
        bool beforeFirst = false;
        if (maxSn < 0x8000U) {
            // A late packet from before the last wrap; before any wrap
            // there is no earlier cycle to count it in, and it is older
            // than the highest packet, not newer.
            if (sn > maxSn + 0x8000U) {
                beforeFirst = roc == 0;
                roc = beforeFirst ? roc : roc - 1;
            }
        } else if (maxSn > sn + 0x8000U) {
            ++roc;
            st.uiMyRoc = static_cast<uint32_t>(roc);
            wrapped = true;
        }
        // Count and number together make one growing value: count 1 with number 5 is 65541, above
        // 65530 from the cycle before. Only a value higher than ullRocResult moves the highest
        // number, so the wrap above is counted once.
        const uint64_t extended = roc << 16 | sn;
        if (!beforeFirst && extended > st.ullRocResult) {
            st.ullRocResult = extended;
            st.uiRecvMaxSn = sn;
        }
        if (wrapped) {
            PrintRecvStatLocked(index, 0, "ROC");
        }
    }
    if (st.uiPkts % VIDEO_SRTP_STAT_PERIOD == 0) {
        PrintRecvStatLocked(index, 0, "STAT");
    }
}

// Each of the three known failures has its own counter and is printed at its first occurrence and
// then once a period, which keeps a steady stream of failures from flooding the log. Other
// statuses only raise uiErrPkts. Called with the slot's lock held.
void CRTCVideoSrtp::CountRecvError(uint32_t index, int32_t status)
{
    VideoSrtpRecvStat &st = m_recvStat[index];
    ++st.uiErrPkts;
    uint32_t *kind = nullptr;
    if (status == srtp_err_status_auth_fail) {
        kind = &st.uiErrAuth;
    } else if (status == srtp_err_status_replay_fail) {
        kind = &st.uiErrReplay;
    } else if (status == srtp_err_status_replay_old) {
        kind = &st.uiErrOld;
    }
    if (kind == nullptr) {
        return;
    }
    ++*kind;
    if (*kind == 1 || *kind % VIDEO_SRTP_STAT_PERIOD == 0) {
        PrintRecvStatLocked(index, status, "ERR");
    }
}

int32_t CRTCVideoSrtp::VME_SrtpProtectRtcp(uint8_t *packet, int32_t *length, int32_t capacity)
{
    std::lock_guard<std::mutex> guard(m_rtcpSendLock);
    if (m_rtcpSend == nullptr || capacity == 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "NULL == g_srtp_send_session");
        return 1;
    }
    // 8 bytes are the RTCP header with the sender's SSRC. The room needed is larger than for RTP
    // because SRTCP adds its index word as well as the tag.
    if (packet == nullptr || length == nullptr || *length < 8 || *length > capacity - kSrtcpGrowth) {
        return 1;
    }
    int len = *length;
    const srtp_err_status_t status = srtp_protect_rtcp(m_rtcpSend, packet, &len);
    if (status != srtp_err_status_ok) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "srtp_protect rtcp fail, len:%d, ret:%u", *length,
                   static_cast<unsigned>(status));
        // Gives libsrtp2's status, where VME_SrtpProtectById gives 1 for the same kind of failure.
        return static_cast<int32_t>(status);
    }
    *length = len;
    return 0;
}

int32_t CRTCVideoSrtp::VME_SrtpUnprotectRtcp(uint8_t *packet, int32_t *length)
{
    std::lock_guard<std::mutex> guard(m_rtcpRecvLock);
    if (m_rtcpRecv == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "NULL == stSrtpVar.stSrtcpRecv.srtp");
        return 1;
    }
    if (packet == nullptr || length == nullptr || *length < 8) {
        return 1;
    }
    int len = *length;
    // Compared again below to tell whether this packet caused a restart. The receive lock is held
    // throughout, so no other packet can raise the counter in between.
    const uint32_t restarts = m_rtcpRecvLockout.Restarts();
    // Uses a local length because AfterUnprotect still needs the protected one in *length, both to
    // find the SRTCP index before the tag and to unprotect again.
    const srtp_err_status_t first = MediaSrtpUnprotectRtcp(m_rtcpRecv, packet, &len);
    const srtp_err_status_t status =
        m_rtcpRecvLockout.AfterUnprotect(m_rtcpRecv, true, packet, *length, &len, first, MediaNowMs());
    if (status != srtp_err_status_ok) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "srtp_unprotect rtcp fail, len:%d, ret:%u", *length,
                   static_cast<unsigned>(status));
        return static_cast<int32_t>(status);
    }
    if (m_rtcpRecvLockout.Restarts() != restarts) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "SRTPINFO rtcp ssrc(%u) started afresh after a replay lock-out",
                   (static_cast<uint32_t>(packet[4]) << 24) | (static_cast<uint32_t>(packet[5]) << 16) |
                       (static_cast<uint32_t>(packet[6]) << 8) | packet[7]);
    }
    *length = len;
    return 0;
}

uint32_t CRTCVideoSrtp::RtcpRecvRestarts()
{
    std::lock_guard<std::mutex> guard(m_rtcpRecvLock);
    return m_rtcpRecvLockout.Restarts();
}

// Turns either direction's relative index into a place in m_slots: receive index 2 becomes
// VIDEO_SRTP_SEND_SLOTS + 2. VIDEO_SRTP_SLOTS stands for no slot, so callers need one check for
// both directions.
uint32_t CRTCVideoSrtp::DirectionSlot(uint32_t bSend, uint32_t ssrc)
{
    if (bSend != 0) {
        const uint32_t index = srtpGetSend(ssrc);
        return index < VIDEO_SRTP_SEND_SLOTS ? index : VIDEO_SRTP_SLOTS;
    }
    const uint32_t index = srtpGetRecv(ssrc);
    return index < VIDEO_SRTP_RECV_SLOTS ? VIDEO_SRTP_SEND_SLOTS + index : VIDEO_SRTP_SLOTS;
}

int32_t CRTCVideoSrtp::VME_GetSrtpStreamRoc(uint32_t bSend, uint32_t ssrc, uint32_t *roc)
{
    const uint32_t slot = DirectionSlot(bSend, ssrc);
    if (slot >= VIDEO_SRTP_SLOTS || roc == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_GetSrtpStreamRoc failed index %u", slot);
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_slotLock[slot]);
    if (m_slots[slot].session == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_GetSrtpStreamRoc stSrtp is null");
        return -1;
    }
    // Results other than -1 are libsrtp2's status. The session knows an SSRC only once a packet of
    // it has made the stream, so asking earlier fails even though the slot is bound.
    return static_cast<int32_t>(srtp_get_stream_roc(m_slots[slot].session, ssrc, roc));
}

int32_t CRTCVideoSrtp::VME_SetSrtpStreamRoc(uint32_t bSend, uint32_t ssrc, uint32_t roc)
{
    const uint32_t slot = DirectionSlot(bSend, ssrc);
    // Starts without a mutex because slot may be out of range, and then there is no lock to take.
    // Once taken, it is held to the end, so the session checked below is the one being changed.
    std::unique_lock<std::mutex> guard;
    if (slot < VIDEO_SRTP_SLOTS) {
        guard = std::unique_lock<std::mutex>(m_slotLock[slot]);
    }
    if (slot >= VIDEO_SRTP_SLOTS || m_slots[slot].session == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_SetSrtpStreamRoc stSrtp is null");
        return -1;
    }
    return static_cast<int32_t>(srtp_set_stream_roc(m_slots[slot].session, ssrc, roc));
}

int32_t CRTCVideoSrtp::VME_SrtpResyncRecvStream(uint32_t ssrc, const uint8_t *packet, int32_t length, uint32_t lowRoc,
                                               uint32_t highRoc, uint8_t *out, int32_t outRoom, int32_t *outLen,
                                               uint32_t *roc)
{
    // An SSRC that is not bound is refused, since there would be no slot to put the new session
    // in.
    const uint32_t index = FindBound(VIDEO_SRTP_SEND_SLOTS, VIDEO_SRTP_RECV_SLOTS, ssrc);
    if (index >= VIDEO_SRTP_RECV_SLOTS || packet == nullptr || out == nullptr || outLen == nullptr ||
        roc == nullptr || length < kRtpHeaderLen || length > outRoom || lowRoc > highRoc) {
        return 1;
    }
    // A session for this SSRC alone, so that its stream exists before the
    // first packet and can be given a counter. The receive key may be
    // replaced meanwhile on the video thread: the policy uses a copy.
    uint8_t key[VME_V_SRTP_KEY_LEN];
    srtp_policy_t policy{};
    {
        std::lock_guard<std::mutex> guard(m_policyLock);
        if (!m_recv.hasPolicy) {
            return 1;
        }
        std::memcpy(key, m_recv.key, sizeof(key));
        // The copied policy points at m_recv.key, which can be overwritten once the lock is
        // released, so it is turned to the local copy below.
        policy = m_recv.policy;
    }
    policy.key = key;
    policy.ssrc.type = ssrc_specific;
    policy.ssrc.value = ssrc;
    policy.next = nullptr;
    srtp_t fresh = nullptr;
    // srtp_create derives its session keys from the master key, so the local copy is wiped right
    // after it, before the status is looked at.
    srtp_err_status_t status = srtp_create(&fresh, &policy);
    (void)memset_s(key, sizeof(key), 0, sizeof(key));
    if (status != srtp_err_status_ok) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SRTPINFO resync srtp_create ssrc(%u) ret %d", ssrc, static_cast<int>(status));
        return static_cast<int32_t>(status);
    }
    // A failed authentication leaves the fresh stream as it was, so one
    // session serves every counter tried.
    for (uint32_t candidate = highRoc;; --candidate) {
        status = srtp_set_stream_roc(fresh, ssrc, candidate);
        if (status == srtp_err_status_ok) {
            // Unprotect works in place, so each try starts again from the protected bytes. The
            // caller's packet is left alone; out may have been written to even when no counter
            // fits.
            std::memcpy(out, packet, static_cast<size_t>(length));
            int len = length;
            status = MediaSrtpUnprotect(fresh, out, &len);
            if (status == srtp_err_status_ok) {
                const uint32_t slotIndex = VIDEO_SRTP_SEND_SLOTS + index;
                // The slot's lock is taken only once a counter has been proved, so packets of this
                // stream are not held up during the tries.
                std::lock_guard<std::mutex> guard(m_slotLock[slotIndex]);
                if (m_slots[slotIndex].session == nullptr) {
                    // The direction was disabled meanwhile.
                    Dealloc(fresh, "resync", index);
                    return 1;
                }
                // The old session goes with its replay window and counter. The new one knows this
                // SSRC only and has already taken in the packet, so the caller must use the plain
                // text in out and not unprotect the packet again.
                Dealloc(m_slots[slotIndex].session, "rtp", slotIndex);
                m_slots[slotIndex].session = fresh;
                PrintRecvStatLocked(index, static_cast<int32_t>(candidate), "RESYNC");
                *outLen = len;
                *roc = candidate;
                return 0;
            }
        }
        if (candidate == lowRoc) {
            break;
        }
    }
    Dealloc(fresh, "resync", index);
    // The status of the last try, the one with lowRoc.
    return static_cast<int32_t>(status);
}

uint32_t CRTCVideoSrtp::VME_SrtpGetLastSendSn(uint32_t ssrc)
{
    const uint32_t index = srtpGetSend(ssrc);
    if (index >= VIDEO_SRTP_SEND_SLOTS) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "ssrc not found");
        // The same value is given for no slot, for no session and for a session that has not been
        // offered a packet since it was enabled.
        return VIDEO_SRTP_NO_SN;
    }
    std::lock_guard<std::mutex> guard(m_slotLock[index]);
    if (m_slots[index].session == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "NULL == srtp, index:%u, sssrc:%u", index, ssrc);
        return VIDEO_SRTP_NO_SN;
    }
    return m_slots[index].lastSn;
}

int32_t CRTCVideoSrtp::VME_SrtpReinitSendSession(uint32_t ssrc)
{
    const uint32_t index = FindBound(0, VIDEO_SRTP_SEND_SLOTS, ssrc);
    if (index >= VIDEO_SRTP_SEND_SLOTS) {
        return 1;
    }
    std::lock_guard<std::mutex> guard(m_slotLock[index]);
    Dealloc(m_slots[index].session, "rtp", index);
    // The binding is dropped too, so the sender must look its index up again; the first free slot
    // it then gets may be another one.
    FreeSlot(index);
    // With the direction disabled the slot stays without a session, and the call still returns 0.
    if (m_send.hasPolicy) {
        const srtp_err_status_t status = srtp_create(&m_slots[index].session, &m_send.policy);
        if (status != srtp_err_status_ok) {
            m_slots[index].session = nullptr;
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_SrtpReinitSendSession srtp_create ret %d", static_cast<int>(status));
            return static_cast<int32_t>(status);
        }
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VME_SrtpReinitSendSession Ssrc(%u) ok", ssrc);
    return 0;
}

// Works on m_upPkt, a table apart from m_slots, so one SSRC can have different indexes in the two.
// Like Lookup it binds a free entry on a miss, and gives VIDEO_SRTP_SEND_SLOTS when there is none.
uint32_t CRTCVideoSrtp::GetLastPktIndexBySsrc(uint32_t ssrc)
{
    if (ssrc == 0) {
        return VIDEO_SRTP_SEND_SLOTS;
    }
    std::lock_guard<std::mutex> table(m_tableLock);
    uint32_t freeEntry = VIDEO_SRTP_SEND_SLOTS;
    for (uint32_t i = 0; i < VIDEO_SRTP_SEND_SLOTS; ++i) {
        if (m_upPkt[i].ssrc == ssrc) {
            return i;
        }
        if (m_upPkt[i].ssrc == 0 && freeEntry == VIDEO_SRTP_SEND_SLOTS) {
            freeEntry = i;
        }
    }
    if (freeEntry < VIDEO_SRTP_SEND_SLOTS) {
        m_upPkt[freeEntry].ssrc = ssrc;
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "find free pkt block for ssrc(%u) index(%u)", ssrc, freeEntry);
    }
    return freeEntry;
}

// The index must come from GetLastPktIndexBySsrc, not from srtpGetSend. No session is needed, so
// this works with SRTP off as well.
int32_t CRTCVideoSrtp::VME_SetUpStreamLastPktSnBySSRC(uint32_t index, const uint8_t *packet, int32_t length)
{
    if (index >= VIDEO_SRTP_SEND_SLOTS) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "fail to get send pkt block: no free block");
        return 1;
    }
    if (packet == nullptr || length < kRtpHeaderLen) {
        return 1;
    }
    std::lock_guard<std::mutex> table(m_tableLock);
    m_upPkt[index].lastSn = ReadSn(packet);
    return 0;
}

uint32_t CRTCVideoSrtp::VME_GetUpStreamLastPktSnBySSRC(uint32_t ssrc)
{
    // Called before the lock below is taken, because it locks m_tableLock itself and a std::mutex
    // cannot be locked twice by one thread.
    const uint32_t index = GetLastPktIndexBySsrc(ssrc);
    if (index >= VIDEO_SRTP_SEND_SLOTS) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "ssrc not found");
        return VIDEO_SRTP_NO_SN;
    }
    std::lock_guard<std::mutex> table(m_tableLock);
    return m_upPkt[index].lastSn;
}

int32_t CRTCVideoSrtp::VME_LastPktSnReInit(uint32_t ssrc)
{
    std::lock_guard<std::mutex> table(m_tableLock);
    for (UpPkt &entry : m_upPkt) {
        // Without the test for 0, a call with SSRC 0 would match a free entry and report success.
        if (ssrc != 0 && entry.ssrc == ssrc) {
            entry.ssrc = 0;
            entry.lastSn = VIDEO_SRTP_NO_SN;
            return 0;
        }
    }
    return 1;
}

void CRTCVideoSrtp::VME_SrtpResetRecvStat(uint32_t index)
{
    if (index >= VIDEO_SRTP_RECV_SLOTS) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_slotLock[VIDEO_SRTP_SEND_SLOTS + index]);
    (void)memset_s(&m_recvStat[index], sizeof(VideoSrtpRecvStat), 0, sizeof(VideoSrtpRecvStat));
    // Logged for index 0 only, so resetting the whole range gives one line.
    if (index == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SRTPINFO reset RecvStat(%u) to 0", index);
    }
}

void CRTCVideoSrtp::VME_SrtpPrintRecvStat(uint32_t index, int32_t code, const char *reason)
{
    if (index >= VIDEO_SRTP_RECV_SLOTS) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_slotLock[VIDEO_SRTP_SEND_SLOTS + index]);
    // The locking way in for outside callers. Methods here that already hold the slot's lock call
    // PrintRecvStatLocked directly, as going through this one would deadlock.
    PrintRecvStatLocked(index, code, reason);
}

bool CRTCVideoSrtp::VME_SrtpGetRecvStat(uint32_t index, VideoSrtpRecvStat *stat)
{
    if (index >= VIDEO_SRTP_RECV_SLOTS || stat == nullptr) {
        return false;
    }
    // The record is copied out under the lock, so the caller gets counters that belong together.
    std::lock_guard<std::mutex> guard(m_slotLock[VIDEO_SRTP_SEND_SLOTS + index]);
    *stat = m_recvStat[index];
    return true;
}
