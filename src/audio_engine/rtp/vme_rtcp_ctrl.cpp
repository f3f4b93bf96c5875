// RTCP scheduling: pending APP data first, a check on every 49th call,
// report intervals of 2500 ms before the first report and 5000 ms after it
// (randomised and divided by e - 3/2 as in RFC 3550), one report at once
// when the remote sender's first SR follows a report that had no LSR for
// it, and the time-out of silent sources.
#include <atomic>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/netate/vme_adapt_netate.h"
#include "audio_engine/rtp/vme_rtp_internal.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kChecksEvery = 49;
constexpr uint32_t kFirstInterval = 2500;
constexpr uint32_t kInterval = 5000;
constexpr uint32_t kRandomStart = 2000000000U;
constexpr uint32_t kRandomMax = 2147483646U;
constexpr double kCompensation = 1.21828;
constexpr uint32_t kTimeoutCheckMs = 1000;
constexpr uint32_t kByeLingerMs = 2000;

std::atomic<uint32_t> g_random{kRandomStart};

bool Later(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) > 0;
}

uint32_t BaseInterval(const VME_RTP_SOURCE_STRU &own)
{
    return own.ucInitial != 0 ? kInterval : kFirstInterval;
}

// The network adaptation's own report, bare or in an APP compound; true
// when the packet holds it.
bool AdaptationReport(VME_RTP_SESSION_STRU &session, VME_PACKET_STRU *packet)
{
    if (session.pvNetate == nullptr) {
        return false;
    }
    int32_t wrap = 0;
    if (VME_AdaptNetATE_PackRtcp(session.pvNetate, packet, session.pstOwn->uiSsrc, &wrap) != 0) {
        return false;
    }
    if (wrap == 0) {
        return true;
    }
    const uint32_t length = packet->uiLength;
    if (length < 12 || length - 12 > VME_RTCP_APP_MAX) {
        return false;
    }
    VmeLockGuard guard(session.hLock);
    // The APP compound is built from the session's APP slot; a pending
    // application APP keeps its place for the next call.
    const uint8_t pending = session.ucAppPending;
    const uint8_t subtype = session.ucAppSubtype;
    uint8_t name[4];
    (void)memcpy_s(name, sizeof(name), session.aucAppName, sizeof(name));
    const uint32_t appLength = session.uiAppLength;
    uint8_t saved[VME_RTCP_APP_MAX];
    (void)memcpy_s(saved, sizeof(saved), session.aucAppData, appLength);
    session.ucAppSubtype = static_cast<uint8_t>(packet->aucData[0] & 0x1F);
    (void)memcpy_s(session.aucAppName, sizeof(session.aucAppName), packet->aucData + 8, 4);
    (void)memcpy_s(session.aucAppData, sizeof(session.aucAppData), packet->aucData + 12, length - 12);
    session.uiAppLength = length - 12;
    session.ucAppPending = 1;
    const uint32_t ret = VmeRtcpPackAppCompound(&session, packet);
    session.ucAppPending = pending;
    session.ucAppSubtype = subtype;
    (void)memcpy_s(session.aucAppName, sizeof(session.aucAppName), name, sizeof(name));
    (void)memcpy_s(session.aucAppData, sizeof(session.aucAppData), saved, appLength);
    session.uiAppLength = appLength;
    return ret == VME_RTP_OK;
}

void CheckTimeouts(VME_RTP_SESSION_STRU &session, uint32_t now)
{
    if (now - session.uiLastTimeoutCheck < kTimeoutCheckMs) {
        return;
    }
    session.uiLastTimeoutCheck = now;
    VME_RTP_SOURCE_STRU &own = *session.pstOwn;
    own.uiT = BaseInterval(own);
    uint32_t interval = VmeRtcpInterval(own.uiT);
    if (own.ucWeSent != 0 && now - own.uiLastSend > 2 * interval) {
        own.ucWeSent = 0;
    }
    for (VME_RTP_SOURCE_STRU *chain : session.apstHash) {
        for (VME_RTP_SOURCE_STRU *source = chain; source != nullptr;) {
            VME_RTP_SOURCE_STRU *next = source->pstNext;
            uint32_t silent = now - source->uiLastActivity;
            if (source->uiSsrc != own.uiSsrc) {
                if ((source->ucBye != 0 && silent > kByeLingerMs) || silent > 5 * own.uiT) {
                    VmeRtpDeleteSourceAt(&session, source->uiSsrc, now);
                } else if (source->ucSender != 0 && silent > 2 * own.uiT) {
                    source->ucSender = 0;
                    session.uiSenders = session.uiSenders > 0 ? session.uiSenders - 1 : 0;
                }
            }
            source = next;
        }
    }
}

}  // namespace

uint32_t VmeRtcpInterval(uint32_t base)
{
    uint32_t value = g_random.load();
    uint32_t next = 0;
    do {
        next = value >= kRandomMax ? kRandomStart : value + 1;
    } while (!g_random.compare_exchange_weak(value, next));
    return static_cast<uint32_t>(base * (next / 2147483647.0 + 0.5) / kCompensation);
}

void VME_Rtp_SetRtcpEnabled(VME_RTP_SESSION_STRU *session, uint8_t enabled)
{
    if (session != nullptr) {
        VmeLockGuard guard(session->hLock);
        session->ucRtcpEnabled = enabled;
    }
}

void VME_Rtp_SetAppCallback(VME_RTP_SESSION_STRU *session, VME_AppDataCallback callback, void *user)
{
    if (session != nullptr) {
        VmeLockGuard guard(session->hLock);
        session->pAppUser = user;
        session->pfnApp = callback;
    }
}

uint32_t VME_Rtp_SendApp(VME_RTP_SESSION_STRU *session, const VME_APP_DATA_STRU *app)
{
    if (session == nullptr || app == nullptr || app->uiLength > VME_RTCP_APP_MAX ||
        (app->uiLength > 0 && app->pucData == nullptr)) {
        return VME_RTP_NULL;
    }
    VmeLockGuard guard(session->hLock);
    if (session->ucAppPending != 0) {
        return VME_RTP_NOT_DONE;
    }
    session->ucAppSubtype = app->ucSubtype;
    (void)memcpy_s(session->aucAppName, sizeof(session->aucAppName), app->aucName, sizeof(app->aucName));
    if (app->uiLength > 0) {
        (void)memcpy_s(session->aucAppData, sizeof(session->aucAppData), app->pucData, app->uiLength);
    }
    session->uiAppLength = app->uiLength;
    session->ucAppPending = 1;
    return VME_RTP_OK;
}

void VME_Rtp_Leave(VME_RTP_SESSION_STRU *session)
{
    if (session != nullptr) {
        VmeLockGuard guard(session->hLock);
        session->ucLeaving = 1;
    }
}

uint32_t VME_RtpRtcp_RTCPCtrl(VME_RTP_SESSION_STRU *session, VME_PACKET_STRU *packet, uint32_t now)
{
    if (session == nullptr || packet == nullptr || session->pstOwn == nullptr) {
        return VME_RTP_NULL;
    }
    // The whole control pass under the session's lock: the receive path
    // updates the sources and the send path its own source meanwhile.
    VmeLockGuard guard(session->hLock);
    if (session->ucRtcpEnabled == 0 || session->uiRemoteSsrc == 0) {
        return VME_RTP_NOT_DONE;
    }
    if (session->ucAppPending != 0) {
        uint32_t ret = VmeRtcpPackAppCompound(session, packet);
        session->ucAppPending = 0;
        if (ret != VME_RTP_OK) {
            VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "RTCP ctrl: VME_RtpRtcp_PackCompoundAppPacket error : 0x%x !",
                    ret);
            return ret;
        }
        return VME_RTCP_APP_BUILT;
    }
    if (++session->uiRtcpCalls < kChecksEvery) {
        return VME_RTCP_NOT_CHECKED;
    }
    session->uiRtcpCalls = 0;
    if (AdaptationReport(*session, packet)) {
        packet->uiPacketType = VME_PACKET_TYPE_RTCP;
        return VME_RTCP_APP_BUILT;
    }
    VME_RTP_SOURCE_STRU &own = *session->pstOwn;
    uint32_t result = VME_RTP_NOT_DONE;
    // The peer's first SR came after a report whose block could give it no
    // LSR: the answer goes now, once, so that the peer measures its round
    // trip from that SR instead of one interval (about 6 s) later.
    const bool answer = session->ucAnswerFirstSr == 2;
    if (answer || Later(now, own.uiTn)) {
        own.uiT = BaseInterval(own);
        if (!answer) {
            own.uiTn = own.uiTp + VmeRtcpInterval(own.uiT);
        }
        if (answer || Later(now, own.uiTn)) {
            const uint32_t packed = VME_RtpRtcp_PackRtcpPacket(session, packet, now);
            if (session->ucAnswerFirstSr == 2) {
                session->ucAnswerFirstSr = 0;  // answered (or nothing to answer with): once only
            }
            if (packed == VME_RTP_OK) {
                own.ucInitial = 1;
                own.uiTp = now;
                own.uiTn = now + VmeRtcpInterval(BaseInterval(own));
                for (VME_RTP_SOURCE_STRU *chain : session->apstHash) {
                    for (VME_RTP_SOURCE_STRU *source = chain; source != nullptr; source = source->pstNext) {
                        source->ucSender = 0;
                    }
                }
                session->uiSenders = 0;
                result = VME_RTP_OK;
            }
        }
        session->uiPrevMembers = session->uiMembers;
    }
    CheckTimeouts(*session, now);
    return result;
}
