// RTP session and source records, the process CNAME, the user-info window
// and the data-type marker register.
#include <mutex>
#include <string>
#include <new>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/rtp/vme_rtp_internal.h"
#include "audio_engine/vme_types.h"
#include "support/rtc_rand.h"
#include "support/securec.h"

// Keeps a session's sources in hash chains picked by SSRC, next to a separate own record at
// pstOwn. GenerateCNAME builds a session and enters its own SSRC in the table too; CreateSource
// looks an SSRC up before adding it, so the table holds it once. Deleting a source can also move
// the report times of the own record. The source functions take no lock, while the user id and
// clock rate calls hold the session's lock; the markers share one mutex across all channels.
VmeRtpCallbacks g_vmeRtpCallbacks;

namespace {

constexpr uint32_t kDefaultClockRate = 8000;
constexpr uint32_t kInitialSeqRange = 16384;
constexpr uint8_t kSilentLevel = 127;
constexpr uint32_t kMarkerHold = 100;
constexpr size_t kCnameBytes = 16;

std::mutex g_markerLock;
uint8_t g_marker[VME_MAX_CHANNELS];
uint32_t g_markerHold = 0;

uint32_t Random32()
{
    uint32_t value = 0;
    (void)RtcGenRandNumber(reinterpret_cast<uint8_t *>(&value), sizeof(value));
    return value;
}

VME_RTP_SOURCE_STRU *NewSource(uint32_t ssrc, uint32_t now)
{
    auto *source = static_cast<VME_RTP_SOURCE_STRU *>(VME_malloc(sizeof(VME_RTP_SOURCE_STRU)));
    if (source == nullptr) {
        return nullptr;
    }
    (void)memset_s(source, sizeof(*source), 0, sizeof(*source));
    source->uiSsrc = ssrc;
    source->ucFirstSend = 1;
    source->ucFirstRecv = 1;
    // Lies above 65535, so no 16-bit sequence number can equal it.
    source->uiBadSeq = 65537;
    source->uiLastActivity = now;
    return source;
}

}  // namespace

void VME_Rtp_SetSeiCallbacks(VME_SeiSendCallback send, VME_SeiRecvCallback recv)
{
    g_vmeRtpCallbacks.seiSend.store(send);
    g_vmeRtpCallbacks.seiRecv.store(recv);
}

const char *VME_Rtp_ProcessCname(void)
{
    // RFC 7022: a random identifier, the same for every session of the
    // process, that says nothing about the user or the host.
    static const std::string cname = [] {
        uint8_t bytes[kCnameBytes] = {0};
        (void)RtcGenRandNumber(bytes, sizeof(bytes));
        static const char kHex[] = "0123456789abcdef";
        std::string text;
        for (uint8_t byte : bytes) {
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
        }
        return text;
    }();
    return cname.c_str();
}

// *out stays null until every allocation has succeeded, so a caller never gets a half-built
// session.
uint32_t GenerateCNAME(VME_RTP_SESSION_STRU **out, int32_t channel, uint32_t ssrc)
{
    if (out == nullptr) {
        return VME_RTP_NULL;
    }
    *out = nullptr;
    auto *session = static_cast<VME_RTP_SESSION_STRU *>(VME_malloc(sizeof(VME_RTP_SESSION_STRU)));
    if (session == nullptr) {
        return VME_RTP_NO_MEMORY;
    }
    (void)memset_s(session, sizeof(*session), 0, sizeof(*session));
    uint32_t now = VME_OS_GetTickCount();
    session->pstOwn = NewSource(ssrc, now);
    session->hLock = VME_OS_CriticalSection_Create();
    // CreateSource runs only once the own record and the lock exist. It makes a second record for
    // the same SSRC, so uiMembers starts at 1 and VME_Rtp_SessionDestroy frees the two separately.
    if (session->pstOwn == nullptr || session->hLock == nullptr || CreateSource(session, ssrc, now) == nullptr) {
        VME_Rtp_SessionDestroy(session);
        return VME_RTP_NO_MEMORY;
    }
    VME_RTP_SOURCE_STRU *own = session->pstOwn;
    if (strcpy_s(own->aszSdes[0], VME_RTP_SDES_LEN, VME_Rtp_ProcessCname()) != 0) {
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "GenerateCNAME sprintf_s failed.");
    }
    // Even the highest start, 16383, leaves 49152 numbers before the 16-bit range wraps.
    own->uiMaxSeq = Random32() % kInitialSeqRange;
    own->uiBaseSeq = own->uiMaxSeq;
    own->uiInitTs = Random32();
    own->uiTp = now;
    session->iChannel = channel;
    session->ucRtcpEnabled = 1;
    session->uiRecvClockRate = kDefaultClockRate;
    session->uiSendClockRate = kDefaultClockRate;
    *out = session;
    return VME_RTP_OK;
}

void VME_Rtp_SessionDestroy(VME_RTP_SESSION_STRU *session)
{
    if (session == nullptr) {
        return;
    }
    for (VME_RTP_SOURCE_STRU *&chain : session->apstHash) {
        while (chain != nullptr) {
            VME_RTP_SOURCE_STRU *next = chain->pstNext;
            VME_free(chain);
            chain = next;
        }
    }
    VME_free(session->pstOwn);
    (void)VME_OS_CriticalSection_Delete(session->hLock);
    VME_free(session);
}

// The source found still belongs to the session. SSRC 25, for example, is searched in chain 25 %
// 11 = 3 only.
VME_RTP_SOURCE_STRU *LookupSource(VME_RTP_SESSION_STRU *session, uint32_t ssrc)
{
    if (session == nullptr) {
        return nullptr;
    }
    for (VME_RTP_SOURCE_STRU *source = session->apstHash[ssrc % VME_RTP_HASH_CHAINS]; source != nullptr;
         source = source->pstNext) {
        if (source->uiSsrc == ssrc) {
            return source;
        }
    }
    return nullptr;
}

// Finds or adds: a known SSRC only gets a fresh activity time, even when the table is full. At 64
// members a new SSRC yields null, as do a null session and a failed allocation. The own entry
// counts towards the limit.
VME_RTP_SOURCE_STRU *CreateSource(VME_RTP_SESSION_STRU *session, uint32_t ssrc, uint32_t now)
{
    VME_RTP_SOURCE_STRU *source = LookupSource(session, ssrc);
    if (source == nullptr && session != nullptr && session->uiMembers < VME_RTP_MAX_SOURCES) {
        source = NewSource(ssrc, now);
        if (source != nullptr) {
            VME_RTP_SOURCE_STRU *&chain = session->apstHash[ssrc % VME_RTP_HASH_CHAINS];
            source->pstNext = chain;
            chain = source;
            session->uiMembers++;
        }
    }
    if (source != nullptr) {
        source->uiLastActivity = now;
    }
    return source;
}

void DeleteSource(VME_RTP_SESSION_STRU *session, uint32_t ssrc)
{
    VmeRtpDeleteSourceAt(session, ssrc, VME_OS_GetTickCount());
}

void VmeRtpDeleteSourceAt(VME_RTP_SESSION_STRU *session, uint32_t ssrc, uint32_t now)
{
    if (session == nullptr) {
        return;
    }
    for (VME_RTP_SOURCE_STRU **link = &session->apstHash[ssrc % VME_RTP_HASH_CHAINS]; *link != nullptr;
         link = &(*link)->pstNext) {
        if ((*link)->uiSsrc == ssrc) {
            VME_RTP_SOURCE_STRU *gone = *link;
            *link = gone->pstNext;
            if (gone->ucSender != 0 && session->uiSenders > 0) {
                session->uiSenders--;
            }
            VME_free(gone);
            session->uiMembers--;
            VME_RTP_SOURCE_STRU *own = session->pstOwn;
            // The test on uiPrevMembers also keeps the ratio below from dividing by zero.
            if (own != nullptr && session->uiMembers < session->uiPrevMembers && session->uiPrevMembers > 0) {
                // Fewer members: the next report comes sooner.
                double r = static_cast<double>(session->uiMembers) / session->uiPrevMembers;
                // The difference is taken as signed, so a time already past or a wrapped tick
                // counter still scales. The result goes through int32_t because converting a
                // negative double straight to unsigned is undefined.
                auto scaled = [r](uint32_t from, uint32_t to) {
                    return static_cast<uint32_t>(static_cast<int32_t>(r * static_cast<int32_t>(to - from)));
                };
                // With 4 members falling to 3, r is 0.75: at now 10000, a next report at 14000
                // moves to 13000 and a last one at 8000 to 8500.
                own->uiTn = now + scaled(now, own->uiTn);
                own->uiTp = now - scaled(own->uiTp, now);
                session->uiPrevMembers = session->uiMembers;
            }
            return;
        }
    }
    // A receive reset before the peer's first packet, or after its source
    // left: nothing to remove, which a working call meets at each start.
    VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_INFO, "DeleteSource call LookupSource,then return NULL");
}

void VME_Rtp_SetExtensionEnabled(VME_RTP_SESSION_STRU *session, uint8_t enabled)
{
    if (session != nullptr) {
        session->ucExtEnabled = enabled;
    }
}

void VME_Rtp_SetUserId(VME_RTP_SESSION_STRU *session, uint64_t userId)
{
    if (session != nullptr) {
        // The lock keeps a reader from seeing half of a 64-bit id.
        VmeLockGuard guard(session->hLock);
        session->ullUserId = userId;
    }
}

uint64_t VME_Rtp_UserId(VME_RTP_SESSION_STRU *session)
{
    if (session == nullptr) {
        return 0;
    }
    VmeLockGuard guard(session->hLock);
    return session->ullUserId;
}

void VME_Rtp_SetRecvClockRate(VME_RTP_SESSION_STRU *session, uint32_t rate)
{
    // A rate below 1000 is ignored and the former one stays.
    if (session != nullptr && rate >= 1000) {
        VmeLockGuard guard(session->hLock);
        session->uiRecvClockRate = rate;
    }
}

void VME_Rtp_SetSendClockRate(VME_RTP_SESSION_STRU *session, uint32_t rate)
{
    if (session != nullptr && rate >= 1000) {
        VmeLockGuard guard(session->hLock);
        session->uiSendClockRate = rate;
    }
}

void VME_RTP_StoreUserInfo(VME_USER_INFO_WINDOW_STRU *window, uint64_t userId, uint8_t level)
{
    if (window == nullptr) {
        return;
    }
    if (window->ucCount < VME_RTP_USERINFO_WINDOW) {
        window->astSample[window->ucCount++] = {userId, level};
        return;
    }
    // Full: the oldest sample drops out and the others move down one, so the order stays oldest
    // first and ucCount stays 10.
    for (uint32_t i = 0; i + 1 < VME_RTP_USERINFO_WINDOW; ++i) {
        window->astSample[i] = window->astSample[i + 1];
    }
    window->astSample[VME_RTP_USERINFO_WINDOW - 1] = {userId, level};
}

// A lower level is louder: 0 gives volume 100 and 60 or more gives 0, as does a null window or an
// unknown user. Levels 20, 40, 30 weigh 4, 2, 2: 220 >> 3 is 27, which gives volume 55.
uint32_t VME_RTP_UserVolume(const VME_USER_INFO_WINDOW_STRU *window, uint64_t userId)
{
    constexpr uint32_t kLoudest = 60;
    uint32_t level = kSilentLevel;
    if (window != nullptr) {
        // Over the i matching samples, oldest first, weights 2^(i-1),
        // 2^(i-2) .. 2, 2 (they add up to 2^i).
        uint32_t matches[VME_RTP_USERINFO_WINDOW];
        uint32_t count = 0;
        for (uint32_t i = 0; i < window->ucCount; ++i) {
            if (window->astSample[i].ullUserId == userId) {
                matches[count++] = window->astSample[i].ucLevel;
            }
        }
        if (count > 0) {
            uint64_t sum = 0;
            for (uint32_t k = 0; k < count; ++k) {
                // The newest sample gets 2 rather than 1, which makes the weights add up to the
                // power of two the shift divides by; a lone sample comes out unchanged.
                uint64_t weight = k + 1 == count ? 2U : (1ULL << (count - 1 - k));
                sum += weight * matches[k];
            }
            level = static_cast<uint32_t>(sum >> count);
        }
    }
    uint32_t clipped = level < kLoudest ? level : kLoudest;
    return ((kLoudest - clipped) * 100U + kLoudest / 2) / kLoudest;
}

// ucCount stays as it is: the slots in use become user 0 at silent level, and every user's volume
// reads 0 until new samples arrive.
void VME_RTP_ResetUserInfo(VME_USER_INFO_WINDOW_STRU *window)
{
    if (window == nullptr) {
        return;
    }
    for (VME_USER_SAMPLE_STRU &sample : window->astSample) {
        sample = {0, kSilentLevel};
    }
}

// A 2 is taken only while no hold runs, whichever channel started it, and then starts one of 100
// queries; a 1 is written at any time and leaves the hold alone. Other values are ignored.
void VME_Rtp_MarkerSet(int32_t channel, uint8_t value)
{
    if (channel < 0 || channel >= VME_MAX_CHANNELS) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_markerLock);
    if (value == 2) {
        if (g_markerHold == 0) {
            g_marker[channel] = 2;
            g_markerHold = kMarkerHold;
        }
    } else if (value == 1) {
        g_marker[channel] = 1;
    }
}

// Queries on every channel count the one hold down. If only one channel is asked, its 2 is
// returned 100 times: the hundredth query finds the hold at 1, ends it and clears the marker after
// reading it. With no hold running, a marker is returned once.
uint8_t VME_Rtp_MarkerQuery(int32_t channel)
{
    if (channel < 0 || channel >= VME_MAX_CHANNELS) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(g_markerLock);
    uint8_t value = g_marker[channel];
    if (g_markerHold > 1) {
        g_markerHold--;
    } else {
        g_markerHold = 0;
        g_marker[channel] = 0;
    }
    return value;
}
