/*
 * Encrypts and decrypts RTP and RTCP packets in place through libsrtp, and brings an RTP stream
 * back when its rollover counter (ROC) no longer matches the sender's. Library calls go through
 * g_table, which VME_srtp_init_lib fills and VME_srtp_DeinitLib empties, so sessions should be
 * deleted before the latter. VME_srtp_Unprotect tries the packet once, then RecoverRoc searches
 * nearby ROCs, then Resync tries to replace the library session. An MKI is put in and taken out
 * here, outside the library. The table, status and counters are shared by all sessions.
 */
#include "audio_engine/srtp/vme_srtp.h"

#include <cstring>
#include <new>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"
#include "support/rtc_srtp_lib.h"

#define VME_SRTP_LOG(level, ...) VME_LOG(VME_LOG_SLOT_RTP, level, __VA_ARGS__)

namespace {

VME_SRTP_FUNC_TABLE g_table;
int32_t g_status = 0;  // bit 0: the library is started (one reference held)
VME_SRTP_COUNTERS g_counters;

constexpr uint32_t kLogEvery = 200;
constexpr int32_t kRtcpMinimum = 9;

// The library is started and stopped through the process-wide switch, so
// another component's sessions survive the engine's shutdown.
srtp_err_status_t AcquireLibrary()
{
    return static_cast<srtp_err_status_t>(RtcSrtpLibAcquire());
}

srtp_err_status_t ReleaseLibrary()
{
    const int32_t ret = RtcSrtpLibRelease();
    return ret == -1 ? srtp_err_status_fail : static_cast<srtp_err_status_t>(ret);
}

// Refills the table at each start of the library, so entries changed through VME_srtp_FuncTable
// are lost then. An empty entry means the library is not started; the packet functions check for
// it and fail instead of calling.
void RegStaticSrtp()
{
    g_table.init = AcquireLibrary;
    g_table.shutdown = ReleaseLibrary;
    g_table.create = srtp_create;
    g_table.dealloc = srtp_dealloc;
    g_table.protect = srtp_protect;
    g_table.protectRtcp = srtp_protect_rtcp;
    g_table.unprotect = srtp_unprotect;
    g_table.unprotectRtcp = srtp_unprotect_rtcp;
    g_table.getStreamRoc = srtp_get_stream_roc;
    g_table.setStreamRoc = srtp_set_stream_roc;
    VME_SRTP_LOG(VME_LOG_INFO, "Srtp Added\n");
}

void FillCrypto(srtp_crypto_policy_t &crypto, const VME_SRTP_SETTING_STRU &s, int32_t tagLength, int32_t services)
{
    crypto.cipher_type = static_cast<srtp_cipher_type_id_t>(s.iCipherType);
    crypto.cipher_key_len = s.iCipherKeyLen;
    crypto.auth_type = static_cast<srtp_auth_type_id_t>(s.iAuthType);
    crypto.auth_key_len = s.iAuthKeyLen;
    crypto.auth_tag_len = tagLength;
    crypto.sec_serv = static_cast<srtp_sec_serv_t>(services);
}

int32_t TagLength(const VME_SRTP_SESSION_STRU &s, int32_t type)
{
    if (type == VME_SRTP_PACKET_RTP) {
        return s.setting.iRtpTagLen;
    }
    return type == VME_SRTP_PACKET_RTCP ? s.setting.iRtcpTagLen : 0;
}

// Reads the big-endian SSRC in bytes 8 to 11, so the packet must hold at least 12 bytes. Bytes 12
// 34 56 78 in hex give 0x12345678.
uint32_t PacketSsrc(const uint8_t *packet)
{
    return (static_cast<uint32_t>(packet[8]) << 24) | (static_cast<uint32_t>(packet[9]) << 16) |
           (static_cast<uint32_t>(packet[10]) << 8) | packet[11];
}

// Tries the ROCs within the window around the stream's (or the remembered)
// ROC on a copy of the packet. A failed search leaves no pending ROC behind.
uint32_t RecoverRoc(VME_SRTP_SESSION_STRU &s, uint8_t *packet, int32_t *length, uint32_t rememberedRoc,
                    srtp_err_status_t firstError)
{
    // Counted before any early return, so failures inside the search gap still show in the
    // counters.
    if (firstError == srtp_err_status_auth_fail) {
        ++g_counters.authFailures;
    } else {
        ++g_counters.replayOld;
    }
    if (*length < 12 || g_table.getStreamRoc == nullptr || g_table.setStreamRoc == nullptr) {
        return VME_SRTP_FAILED;
    }
    const uint32_t now = VME_OS_GetTickCount();
    // The unsigned difference stays right when the tick count wraps: last 0xFFFFFFFB and now 5
    // give 10 ms. The flag is needed because a new session's lastSearchMs of 0 is no real search
    // time.
    if (s.searched && now - s.lastSearchMs < kVmeSrtpRocSearchGapMs) {
        return VME_SRTP_FAILED;  // forged packets cost one search per gap at most
    }
    s.searched = true;
    s.lastSearchMs = now;
    ++g_counters.rocSearches;

    const uint32_t ssrc = PacketSsrc(packet);
    uint32_t roc = 0;
    const srtp_err_status_t got = g_table.getStreamRoc(s.library, ssrc, &roc);
    if (got != srtp_err_status_ok) {
        VME_SRTP_LOG(VME_LOG_ERROR, "VME_srtp_Unprotect, RTP unprotect err = %d", got);
        return VME_SRTP_FAILED;
    }
    VME_SRTP_LOG(VME_LOG_INFO, "VME_srtp_Unprotect uiPktSSRC = %u, ulTempSrtpRoc = %u", ssrc, roc);
    // A remembered ROC moves the centre of the search; 0 means that none is known.
    if (rememberedRoc != 0) {
        roc = rememberedRoc;
        VME_SRTP_LOG(VME_LOG_INFO, "VME_srtp_Unprotect ulTempSrtpRoc turn to history value[%u]", roc);
    }
    // The lower end stops at 0. If the window were 3, ROC 1 would give candidates from 0 to 4 and
    // ROC 10 from 7 to 13.
    const uint32_t first = roc > kVmeSrtpRocWindow ? roc - kVmeSrtpRocWindow : 0;
    const uint32_t last = roc + kVmeSrtpRocWindow;
    srtp_err_status_t result = firstError;
    for (uint32_t candidate = first; candidate <= last; ++candidate) {
        const srtp_err_status_t set = g_table.setStreamRoc(s.library, ssrc, candidate);
        if (set != srtp_err_status_ok) {
            VME_SRTP_LOG(VME_LOG_ERROR, "VME_srtp_Unprotect set down stream roc(%u) fail(%d)", candidate, set);
            break;
        }
        // The library decrypts in place and may change the buffer, so each try starts from a new
        // copy. The caller's packet and length change just on success, which leaves them whole for
        // Resync.
        std::memcpy(s.scratch, packet, static_cast<size_t>(*length));
        int copyLength = *length;
        result = g_table.unprotect(s.library, s.scratch, &copyLength);
        if (result == srtp_err_status_ok) {
            VME_SRTP_LOG(VME_LOG_ERROR, "VME_srtp_Unprotect set down stream roc(%u) is valid.", candidate);
            std::memcpy(packet, s.scratch, static_cast<size_t>(copyLength));
            *length = copyLength;
            return VME_SRTP_OK;
        }
    }
    if (g_counters.authFailures % kLogEvery == 1 || g_counters.replayOld % kLogEvery == 1) {
        VME_SRTP_LOG(VME_LOG_INFO,
                     "VME_srtp_Unprotect unprotect result:%u after set down stream roc from (%u) to (%u). "
                     "AuthFailNum(%u) ReplayOldNum(%u)",
                     static_cast<uint32_t>(result), first, last, g_counters.authFailures, g_counters.replayOld);
    }
    // A set ROC stays pending in the library until a packet authenticates
    // with it; pending 0 means none, so the stream goes on as before.
    if (g_table.setStreamRoc(s.library, ssrc, 0) != srtp_err_status_ok) {
        VME_SRTP_LOG(VME_LOG_ERROR, "VME_srtp_Unprotect recover roc(%u) failed.", roc);
    }
    return VME_SRTP_FAILED;
}

// The library policy of a session's setting for a direction (the key is
// the session's copy).
void FillPolicy(srtp_policy_t &policy, VME_SRTP_SESSION_STRU &s, int32_t direction)
{
    std::memset(&policy, 0, sizeof(policy));
    // A sender takes any outgoing SSRC whatever uiSsrc holds; a receiver is bound to uiSsrc, or
    // open to any when it is 0.
    if (direction == VME_SRTP_DIR_SEND) {
        policy.ssrc.type = ssrc_any_outbound;
    } else if (s.setting.uiSsrc == 0) {
        policy.ssrc.type = ssrc_any_inbound;
    } else {
        policy.ssrc.type = ssrc_specific;
        policy.ssrc.value = s.setting.uiSsrc;
    }
    FillCrypto(policy.rtp, s.setting, s.setting.iRtpTagLen, s.setting.iRtpSecServ);
    FillCrypto(policy.rtcp, s.setting, s.setting.iRtcpTagLen, s.setting.iRtcpSecServ);
    // Points into the session, so the session must stay alive while the policy is in use.
    policy.key = s.setting.aucKey;
    policy.window_size = 0;       // the library's default window
    policy.allow_repeat_tx = 0;
    policy.enc_xtn_hdr = nullptr;  // no header-extension encryption
    policy.next = nullptr;
}

// A packet that failed authentication or replay (and the ROC search): counts
// the stream's run of failures and, once the run is long and nothing passed
// for a while, tries a fresh session on it (see kVmeSrtpResyncRun).
uint32_t Resync(VME_SRTP_SESSION_STRU &s, uint8_t *packet, int32_t *length, uint32_t rememberedRoc)
{
    if (*length < 12) {
        return VME_SRTP_FAILED;
    }
    const uint32_t now = VME_OS_GetTickCount();
    const uint32_t ssrc = PacketSsrc(packet);
    // Once a stream has passed, failures of other SSRCs neither lengthen the run nor start a
    // resynchronisation. Before that, a packet of any SSRC counts.
    if (s.passed && ssrc != s.streamSsrc) {
        return VME_SRTP_FAILED;
    }
    const uint32_t run = ++s.failRun;
    // A try needs a long run, no good packet for kVmeSrtpResyncMs and the same wait since the last
    // try. Creating a session and walking the ROC span costs far more than one unprotect, so these
    // limits keep it rare.
    if (run < kVmeSrtpResyncRun || (s.passed && now - s.lastPassedMs < kVmeSrtpResyncMs) ||
        (s.resyncTried && now - s.resyncTriedMs < kVmeSrtpResyncMs) || g_table.create == nullptr ||
        g_table.dealloc == nullptr || g_table.setStreamRoc == nullptr || g_table.getStreamRoc == nullptr) {
        return VME_SRTP_FAILED;
    }
    // Marked before the work starts, so that a try that fails at create also has to wait.
    s.resyncTried = true;
    s.resyncTriedMs = now;
    ++g_counters.resyncTries;
    uint32_t roc = 0;
    if (g_table.getStreamRoc(s.library, ssrc, &roc) != srtp_err_status_ok) {
        roc = rememberedRoc;
    }
    // The packet's SSRC gets a stream of its own at once, so that it can be
    // given a ROC; a session open to any SSRC stays so for the others.
    srtp_policy_t stream;
    srtp_policy_t others;
    FillPolicy(stream, s, VME_SRTP_DIR_RECV);
    FillPolicy(others, s, VME_SRTP_DIR_RECV);
    // The specific policy is chained to an open one, so streams of further SSRCs can still be
    // created on demand. With a fixed uiSsrc there is no second policy.
    if (s.setting.uiSsrc == 0) {
        stream.next = &others;
    }
    stream.ssrc.type = ssrc_specific;
    stream.ssrc.value = ssrc;
    srtp_t fresh = nullptr;
    if (g_table.create(&fresh, &stream) != srtp_err_status_ok) {
        return VME_SRTP_FAILED;
    }
    // Both ends are held within 32 bits: a ROC near UINT32_MAX would otherwise wrap to a small
    // high end, and one near 0 to a huge low end.
    const uint32_t high = roc <= UINT32_MAX - kVmeSrtpRocWindow ? roc + kVmeSrtpRocWindow : UINT32_MAX;
    const uint32_t low = roc > kVmeSrtpResyncRocSpan ? roc - kVmeSrtpResyncRocSpan : 0;
    // Runs from the highest ROC down, with the end test at the bottom. With low at 0, a loop
    // condition of candidate >= low would always hold and the counter would wrap past 0.
    for (uint32_t candidate = high;; --candidate) {
        if (g_table.setStreamRoc(fresh, ssrc, candidate) == srtp_err_status_ok) {
            std::memcpy(s.scratch, packet, static_cast<size_t>(*length));
            int copyLength = *length;
            if (g_table.unprotect(fresh, s.scratch, &copyLength) == srtp_err_status_ok) {
                (void)g_table.dealloc(s.library);
                // The old session is released only now that the fresh one has authenticated a
                // packet. If no candidate fits, the old one stays in use and the fresh one is
                // freed.
                s.library = fresh;
                // The fresh session knows nothing of packets received before, so its replay check
                // would accept old ones again. The floor at this packet's sequence number lets
                // VME_srtp_Unprotect turn them down.
                s.resyncFloorSsrc = ssrc;
                s.resyncFloorSeq = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
                s.resyncFloorOn = true;
                std::memcpy(packet, s.scratch, static_cast<size_t>(copyLength));
                *length = copyLength;
                ++g_counters.resyncs;
                VME_SRTP_LOG(VME_LOG_INFO, "VME_srtp_Unprotect ssrc %u resynchronised at roc %u after %u failures",
                             ssrc, candidate, run);
                return VME_SRTP_OK;
            }
        }
        if (candidate == low) {
            break;
        }
    }
    (void)g_table.dealloc(fresh);
    VME_SRTP_LOG(VME_LOG_ERROR, "VME_srtp_Unprotect ssrc %u resync failed after %u failures, roc %u..%u", ssrc, run,
                 low, high);
    return VME_SRTP_FAILED;
}

}  // namespace

void VME_srtp_GetLibStatus(int32_t *status)
{
    if (status != nullptr) {
        *status = g_status;
    }
}

VME_SRTP_FUNC_TABLE *VME_srtp_FuncTable()
{
    return &g_table;
}

VME_SRTP_COUNTERS VME_srtp_Counters()
{
    // Returns a copy. VME_srtp_DeinitLib doesn't reset the counters, so they run on over a restart
    // of the library.
    return g_counters;
}

uint32_t VME_srtp_init_lib()
{
    if ((g_status & 1) != 0) {
        return VME_SRTP_OK;
    }
    // The table comes first because init is called through it. After a failed start the status bit
    // stays clear, so the next call fills the table and tries again.
    RegStaticSrtp();
    const srtp_err_status_t ret = g_table.init();
    if (ret != srtp_err_status_ok) {
        VME_SRTP_LOG(VME_LOG_ERROR, "!! SRTP LIB INIT ERROR %d !!\n", ret);
        return VME_SRTP_FAILED;
    }
    g_status |= 1;
    return VME_SRTP_OK;
}

void VME_srtp_DeinitLib()
{
    if (g_table.shutdown == nullptr) {
        return;
    }
    if ((g_status & 1) != 0) {
        const srtp_err_status_t ret = g_table.shutdown();
        if (ret != srtp_err_status_ok) {
            VME_SRTP_LOG(VME_LOG_ERROR, "!! SRTP LIB DEINIT ERROR %d !!\n", ret);
        }
    }
    // Emptied even after a failed shutdown. Until the next start, packet calls fail and
    // VME_srtp_DeleteSession can free just the record, not the library session.
    g_table = VME_SRTP_FUNC_TABLE{};
    g_status = 0;
}

uint32_t VME_srtp_CreatSession(VME_SRTP_SESSION_STRU **session, int32_t direction,
                               const VME_SRTP_SETTING_STRU *setting)
{
    if ((direction != VME_SRTP_DIR_SEND && direction != VME_SRTP_DIR_RECV) || session == nullptr ||
        setting == nullptr) {
        return VME_SRTP_INVALID;
    }
    if (VME_srtp_init_lib() != VME_SRTP_OK || g_table.create == nullptr) {
        return VME_SRTP_FAILED;
    }
    auto *s = new (std::nothrow) VME_SRTP_SESSION_STRU{};
    if (s == nullptr) {
        return VME_SRTP_NO_MEMORY;
    }
    // Must come before FillPolicy, which points the policy's key at this copy.
    s->setting = *setting;
    srtp_policy_t policy;
    FillPolicy(policy, *s, direction);
    if (direction == VME_SRTP_DIR_RECV && setting->uiSsrc != 0) {
        VME_SRTP_LOG(VME_LOG_INFO, ". VME_srtp_CreatSession, SRTP SESSION created by ssrc_specific, ssrc=0x%x",
                     setting->uiSsrc);
    }
    const srtp_err_status_t ret = g_table.create(&s->library, &policy);
    if (ret != srtp_err_status_ok) {
        VME_SRTP_LOG(VME_LOG_ERROR, "!! SRTP SESSION CREAT ERROR %d !!\n", ret);
        // The earlier returns leave *session as it was; this one sets it to null.
        delete s;
        *session = nullptr;
        if (ret == srtp_err_status_alloc_fail) {
            return VME_SRTP_NO_MEMORY;
        }
        return ret == srtp_err_status_bad_param ? VME_SRTP_INVALID : VME_SRTP_FAILED;
    }
    *session = s;
    return VME_SRTP_OK;
}

void VME_srtp_DeleteSession(VME_SRTP_SESSION_STRU *session)
{
    VME_SRTP_LOG(VME_LOG_INFO, "--> Enter VME_srtp_DeleteSession");
    if (session != nullptr) {
        if (g_table.dealloc != nullptr && session->library != nullptr) {
            const srtp_err_status_t ret = g_table.dealloc(session->library);
            if (ret != srtp_err_status_ok) {
                VME_SRTP_LOG(VME_LOG_ERROR, "!! SRTP SESSION FREE ERROR %d !!\n", ret);
            }
        }
        // Without the library table the library session cannot be released
        // any more (the library is gone); the record itself is freed.
        delete session;
    }
    VME_SRTP_LOG(VME_LOG_INFO, "<-- Out VME_srtp_DeleteSession");
}

uint32_t VME_srtp_EnableMKI(VME_SRTP_SESSION_STRU *session, const VME_SRTP_MKI_STRU *mki)
{
    if (session == nullptr || mki == nullptr || mki->uiMkiLength > kVmeSrtpMkiMax) {
        VME_SRTP_LOG(VME_LOG_ERROR, ". VME_srtp_EnableMKI, INVALIDPARAM");
        return VME_SRTP_INVALID;
    }
    session->stMki.iMkiLength = static_cast<int32_t>(mki->uiMkiLength);
    std::memcpy(session->stMki.aucMki, mki->aucMki, mki->uiMkiLength);
    return VME_SRTP_OK;
}

void VME_srtp_DisableMKI(VME_SRTP_SESSION_STRU *session)
{
    if (session == nullptr) {
        VME_SRTP_LOG(VME_LOG_ERROR, ". VME_srtp_DisableMKI, INVALIDPARAM");
        return;
    }
    session->stMki.iMkiLength = 0;
    std::memset(session->stMki.aucMki, 0, sizeof(session->stMki.aucMki));
}

// Works in place, so the buffer needs room behind the packet for the trailer and the MKI. After a
// failure *length is unchanged, but the packet's contents may not be.
uint32_t VME_srtp_Protect(VME_SRTP_SESSION_STRU *session, int32_t type, uint8_t *packet, int32_t *length)
{
    if (session == nullptr || session->library == nullptr || packet == nullptr || length == nullptr ||
        *length <= 0) {
        return VME_SRTP_INVALID;
    }
    if (g_table.protect == nullptr || g_table.protectRtcp == nullptr) {
        return VME_SRTP_FAILED;
    }
    const int32_t mki = session->stMki.iMkiLength;
    // The library appends its trailer (the tag, and on RTCP the E/index word
    // before it) in place: refuse a packet that would leave the buffer,
    // before anything is written.
    const int32_t trailer = TagLength(*session, type) + (type == VME_SRTP_PACKET_RTCP ? 4 : 0);
    if (*length + trailer + mki > kVmeSrtpPacketMax) {
        VME_SRTP_LOG(VME_LOG_ERROR, ". VME_Srtp_Protect, Data Over Length err");
        return VME_SRTP_FAILED;
    }
    int len = *length;
    srtp_err_status_t ret;
    int32_t tag;
    if (type == VME_SRTP_PACKET_RTP) {
        ret = g_table.protect(session->library, packet, &len);
        tag = session->setting.iRtpTagLen;
        if (ret != srtp_err_status_ok) {
            VME_SRTP_LOG(VME_LOG_ERROR, "VME_Srtp_Protect -> srtp_protect !!\n");
        }
    } else if (type == VME_SRTP_PACKET_RTCP) {
        ret = g_table.protectRtcp(session->library, packet, &len);
        tag = session->setting.iRtcpTagLen;
        if (ret != srtp_err_status_ok) {
            VME_SRTP_LOG(VME_LOG_ERROR, "VME_Srtp_Protect -> srtp_protect_rtcp !!\n");
        }
    } else {
        VME_SRTP_LOG(VME_LOG_ERROR, "VME_Srtp_Protect -> packet type error !!\n");
        return VME_SRTP_FAILED;
    }
    if (ret != srtp_err_status_ok) {
        // Nothing usable was made: the caller drops the packet.
        return VME_SRTP_FAILED;
    }
    // The MKI goes between the payload and the tag, after the library has computed the tag. A
    // 172-byte packet with a 10-byte tag is 182 here: with a 4-byte MKI the tag moves from 172 to
    // 176, the MKI fills 172 to 175 and the length becomes 186.
    if (mki >= 1) {
        // Without authentication there is no tag to move, so the MKI is simply appended.
        const int32_t tail = session->setting.iAuthType < 1 ? 0 : tag;
        const int32_t insertAt = len - tail;
        std::memmove(packet + insertAt + mki, packet + insertAt, static_cast<size_t>(tail));
        std::memcpy(packet + insertAt, session->stMki.aucMki, static_cast<size_t>(mki));
        len += mki;
    }
    *length = len;
    return VME_SRTP_OK;
}

// RTP goes through recovery on failure and then through the replay floor; RTCP returns straight
// after the library call. A configured MKI is removed before the library sees the packet, and this
// isn't undone on failure, so a rejected buffer must not be passed in again.
uint32_t VME_srtp_Unprotect(VME_SRTP_SESSION_STRU *session, int32_t type, uint8_t *packet, int32_t *length,
                            uint32_t rememberedRoc)
{
    if (session == nullptr || session->library == nullptr || packet == nullptr || length == nullptr ||
        *length <= 0 || *length > kVmeSrtpPacketMax) {
        return VME_SRTP_INVALID;
    }
    if (g_table.unprotect == nullptr || g_table.unprotectRtcp == nullptr) {
        return VME_SRTP_FAILED;
    }
    const int32_t tag = TagLength(*session, type);
    const int32_t mki = session->stMki.iMkiLength;
    if (tag < 0 || mki < 0) {
        return VME_SRTP_INVALID;
    }
    if (type != VME_SRTP_PACKET_RTP && type != VME_SRTP_PACKET_RTCP) {
        VME_SRTP_LOG(VME_LOG_ERROR, "VME_srtp_Unprotect -> packet type error !!\n");
        return VME_SRTP_INVALID;
    }
    if (mki >= 1) {
        if (*length < tag + mki) {
            VME_SRTP_LOG(VME_LOG_ERROR,
                         ". VME_srtp_Unprotect,  *piLen(%d) < (tempTagLen(%d) + pSRTPSession->stMki.iMkiLength(%d))",
                         *length, tag, mki);
            return VME_SRTP_INVALID;
        }
        // Reverses the insertion in VME_srtp_Protect: at 186 bytes with tag 10 and MKI 4, the tag
        // moves from 176 back to 172 and the length falls to 182. Without authentication, cutting
        // the length is enough.
        if (session->setting.iAuthType > 0) {
            std::memmove(packet + *length - tag - mki, packet + *length - tag, static_cast<size_t>(tag));
        }
        *length -= mki;
    }
    int len = *length;
    if (type == VME_SRTP_PACKET_RTCP) {
        if (len < kRtcpMinimum) {
            return VME_SRTP_INVALID;
        }
        // SRTCP carries its index in the packet, so there is no ROC to guess and no recovery.
        const srtp_err_status_t ret = g_table.unprotectRtcp(session->library, packet, &len);
        if (ret != srtp_err_status_ok) {
            VME_SRTP_LOG(VME_LOG_ERROR, "VME_srtp_Unprotect -> srtp_unprotect_rtcp err: %d!!\n", ret);
            return VME_SRTP_FAILED;
        }
        *length = len;
        return VME_SRTP_OK;
    }
    const srtp_err_status_t ret = g_table.unprotect(session->library, packet, &len);
    uint32_t result = VME_SRTP_OK;
    if (ret == srtp_err_status_ok) {
        *length = len;
    } else {
        // Logs errors 1, 201, 401 and so on: the test sees the value before the increment, the
        // message the value after it.
        if (g_counters.unprotectErrors++ % kLogEvery == 0) {
            VME_SRTP_LOG(VME_LOG_ERROR, ". VME_srtp_Unprotect,  RTP unprotect err %d, Err packet cnt %u", ret,
                         g_counters.unprotectErrors);
        }
        if (ret != srtp_err_status_auth_fail && ret != srtp_err_status_replay_old) {
            return VME_SRTP_FAILED;  // a duplicate says nothing about the stream
        }
        // The caller's value wins; the session's own comes from VME_srtp_OpsCreate.
        const uint32_t remembered = rememberedRoc != 0 ? rememberedRoc : session->rememberedRoc;
        // The search near the known ROC comes first, as it keeps the library session and its
        // replay history; a successful Resync gives up both.
        result = RecoverRoc(*session, packet, length, remembered, ret);
        if (result != VME_SRTP_OK) {
            result = Resync(*session, packet, length, remembered);
        }
    }
    if (result != VME_SRTP_OK) {
        return result;
    }
    // The fixed header is not encrypted: a packet that passed has one.
    const auto seq = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
    const uint32_t ssrc = PacketSsrc(packet);
    if (session->resyncFloorOn && ssrc == session->resyncFloorSsrc) {
        // The signed 16-bit difference handles wrap: with the floor at 65530, sequence 4 gives 10
        // and passes, while 65520 gives -10 and is turned down. The packet that set the floor
        // gives 0.
        const auto ahead = static_cast<int16_t>(static_cast<uint16_t>(seq - session->resyncFloorSeq));
        if (ahead < 0) {
            return VME_SRTP_FAILED;  // from before the resynchronisation: a replay, or too late
        }
        // Once the stream is a replay window ahead, the floor is dropped. Left on, it would refuse
        // good packets 32768 or more ahead, whose difference turns negative.
        if (static_cast<uint32_t>(ahead) >= kVmeSrtpReplayWindow) {
            session->resyncFloorOn = false;
        }
    }
    // When a different SSRC passes, it becomes the stream that Resync watches, and a try made for
    // an earlier one no longer delays it.
    if (!session->passed || ssrc != session->streamSsrc) {
        session->streamSsrc = ssrc;
        session->resyncTried = false;
    }
    session->failRun = 0;
    session->passed = true;
    session->lastPassedMs = VME_OS_GetTickCount();
    return result;
}

uint32_t VME_srtp_GetRoc(VME_SRTP_SESSION_STRU *session, uint32_t ssrc, uint32_t *roc)
{
    if (session == nullptr || session->library == nullptr || roc == nullptr) {
        return VME_SRTP_INVALID;
    }
    if (g_table.getStreamRoc == nullptr) {
        *roc = 0;
        return VME_SRTP_FAILED;
    }
    const srtp_err_status_t ret = g_table.getStreamRoc(session->library, ssrc, roc);
    // A failed lookup gives 0, which VME_srtp_Unprotect reads as no remembered ROC.
    if (ret != srtp_err_status_ok) {
        *roc = 0;
        VME_SRTP_LOG(VME_LOG_ERROR, "VME_srtp_GetRoc failed, err = %d", ret);
        return VME_SRTP_FAILED;
    }
    return VME_SRTP_OK;
}

uint32_t VME_srtp_OpsCreate(int32_t direction, const void *setting, uint32_t settingSize, uint32_t roc,
                            void **session)
{
    // The setting arrives as an untyped pointer, so its size is the one check that both sides mean
    // the same structure.
    if (setting == nullptr || session == nullptr || settingSize != sizeof(VME_SRTP_SETTING_STRU)) {
        return VME_SRTP_INVALID;
    }
    VME_SRTP_SESSION_STRU *s = nullptr;
    const uint32_t ret =
        VME_srtp_CreatSession(&s, direction, static_cast<const VME_SRTP_SETTING_STRU *>(setting));
    if (ret == VME_SRTP_OK) {
        s->rememberedRoc = roc;
    }
    *session = s;
    return ret;
}

void VME_srtp_OpsDelete(void *session)
{
    VME_srtp_DeleteSession(static_cast<VME_SRTP_SESSION_STRU *>(session));
}

uint32_t VME_srtp_OpsGetRoc(void *session, uint32_t ssrc, uint32_t *roc)
{
    return VME_srtp_GetRoc(static_cast<VME_SRTP_SESSION_STRU *>(session), ssrc, roc);
}

uint32_t VME_srtp_OpsSetMki(void *session, const void *mki)
{
    auto *s = static_cast<VME_SRTP_SESSION_STRU *>(session);
    // A null MKI switches it off and returns VME_SRTP_OK even for a null session, which
    // VME_srtp_DisableMKI just logs.
    if (mki == nullptr) {
        VME_srtp_DisableMKI(s);
        return VME_SRTP_OK;
    }
    return VME_srtp_EnableMKI(s, static_cast<const VME_SRTP_MKI_STRU *>(mki));
}
