// Parsing a compound RTCP packet: SR, RR, SDES (with the PRIV round-trip
// item), BYE and APP. The walk never reads past the packet: a length,
// block, item or value running past it ends the parse with 1.
#include <cstdlib>

#include <cstring>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/netate/vme_adapt_netate.h"
#include "audio_engine/rtp/vme_rtp_internal.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kBlockBytes = 24;
constexpr uint32_t kRttLogAbove = 200;
constexpr uint32_t kPrivType = 8;

struct Walk {
    VME_RTP_SESSION_STRU &session;
    const uint8_t *packet;  // this RTCP packet
    uint32_t length;        // its bytes
    uint32_t now;
};

uint32_t CompactNtp(uint32_t now)
{
    uint32_t seconds = VmeNtpSeconds(now);
    uint32_t fraction = VmeNtpFraction(now);
    return ((seconds & 0xFFFF) << 16) | (fraction >> 16);
}

void StoreRtt(VME_RTCP_REMOTE_REPORT_STRU &report, uint32_t rttMs)
{
    report.uiRttLast = rttMs;
    report.uiRttMin = report.uiRttCount == 0 || rttMs < report.uiRttMin ? rttMs : report.uiRttMin;
    report.uiRttMax = rttMs > report.uiRttMax ? rttMs : report.uiRttMax;
    report.uiRttMean = static_cast<uint32_t>(
        (static_cast<uint64_t>(report.uiRttMean) * report.uiRttCount + rttMs) / (report.uiRttCount + 1U));
    report.uiRttCount++;
    if (rttMs > kRttLogAbove) {
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_INFO, "NetDelay = %d ", static_cast<int>(rttMs));
    }
}

// A report block about our own stream, of a sender or a receiver report.
void TakeBlock(Walk &walk, const uint8_t *block)
{
    VME_RTP_SESSION_STRU &session = walk.session;
    if (VmeBe32(block) != session.pstOwn->uiSsrc) {
        return;
    }
    VME_RTCP_REMOTE_REPORT_STRU &report = session.stRemoteReport;
    report.uiArrival = walk.now;
    report.ucFraction = block[4];
    report.ucHighestFraction = block[4] > report.ucHighestFraction ? block[4] : report.ucHighestFraction;
    report.ucCallMaxFraction = block[4] > report.ucCallMaxFraction ? block[4] : report.ucCallMaxFraction;
    report.uiCumulative = VmeBe32(block + 4) & 0xFFFFFF;
    report.uiExtSeq = VmeBe32(block + 8);
    uint32_t jitter = VmeBe32(block + 12);
    report.uiJitterMs = session.uiSendClockRate >= 8000 ? jitter * 1000U / session.uiSendClockRate : jitter;
    report.uiLsr = VmeBe32(block + 16);
    report.uiDlsr = VmeBe32(block + 20);
    if (report.uiDlsr == 0) {
        return;
    }
    uint32_t now32 = CompactNtp(walk.now);
    if (now32 <= report.uiLsr) {
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "Delay Exception : Recv time less than Send time ");
        return;
    }
    uint64_t spent = static_cast<uint64_t>(report.uiLsr) + report.uiDlsr;
    uint32_t rtt = spent >= now32 ? 0 : now32 - static_cast<uint32_t>(spent);
    StoreRtt(report, (rtt >> 16) * 1000U + (rtt & 0xFFFF) * 1000U / 65536U);
}

uint32_t ParseSR(Walk &walk, bool &stop)
{
    VME_RTP_SESSION_STRU &session = walk.session;
    if (session.uiRemoteSsrc == 0) {
        stop = true;
        return VME_RTP_OK;
    }
    uint32_t count = walk.packet[0] & 0x1F;
    if (walk.length < 28 + kBlockBytes * count) {
        return VME_RTP_NOT_DONE;
    }
    VME_RTP_SOURCE_STRU *source = CreateSource(&session, session.uiRemoteSsrc, walk.now);
    if (source == nullptr) {
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "ParseSRPacket call CreateSource,then return NULL");
        return VME_RTP_NOT_DONE;
    }
    source->uiNtpSec = VmeBe32(walk.packet + 8);
    source->uiNtpFrac = VmeBe32(walk.packet + 12);
    source->uiRtpTs = VmeBe32(walk.packet + 16);
    source->uiPackets = VmeBe32(walk.packet + 20);
    source->uiOctets = VmeBe32(walk.packet + 24);
    if (source->ucSender == 0) {
        source->ucSender = 1;
        session.uiSenders++;
    }
    source->uiSrArrival = walk.now != 0 ? walk.now : 1;
    if (session.ucAnswerFirstSr == 1) {
        session.ucAnswerFirstSr = 2;
    }
    for (uint32_t i = 0; i < count; ++i) {
        TakeBlock(walk, walk.packet + 28 + kBlockBytes * i);
    }
    return VME_RTP_OK;
}

uint32_t ParseRR(Walk &walk)
{
    uint32_t count = walk.packet[0] & 0x1F;
    if (walk.length < 8 + kBlockBytes * count) {
        return VME_RTP_NOT_DONE;
    }
    uint32_t ssrc = VmeBe32(walk.packet + 4);
    if (CreateSource(&walk.session, ssrc, walk.now) == nullptr) {
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "ParseRRPacket call CreateSource,then return NULL");
        return VME_RTP_NOT_DONE;
    }
    if (walk.session.uiRemoteSsrc == 0) {
        walk.session.uiRemoteSsrc = ssrc;
    }
    // A receiver report's blocks carry LSR and DLSR as a sender report's do
    // (RFC 3550 6.4.2): the peer that only receives our stream tells its
    // round trip with them.
    for (uint32_t i = 0; i < count; ++i) {
        TakeBlock(walk, walk.packet + 8 + kBlockBytes * i);
    }
    return VME_RTP_OK;
}

// A PRIV item whose prefix begins with "RTT" carries a round trip in ms.
uint32_t TakePriv(Walk &walk, const uint8_t *value, uint32_t length)
{
    if (length == 0 || value[0] > length - 1) {
        return VME_RTP_NOT_DONE;
    }
    uint32_t prefix = value[0];
    if (prefix >= 3 && memcmp(value + 1, "RTT", 3) == 0) {
        char digits[16] = {0};
        uint32_t count = length - 1 - prefix;
        count = count < sizeof(digits) - 1 ? count : sizeof(digits) - 1;
        (void)memcpy_s(digits, sizeof(digits), value + 1 + prefix, count);
        StoreRtt(walk.session.stRemoteReport, static_cast<uint32_t>(strtoul(digits, nullptr, 10)));
    }
    return VME_RTP_OK;
}

uint32_t ParseSDES(Walk &walk)
{
    VME_RTP_SESSION_STRU &session = walk.session;
    uint32_t chunks = walk.packet[0] & 0x1F;
    uint32_t at = 4;
    VME_RTP_SOURCE_STRU *remote =
        session.uiRemoteSsrc != 0 ? CreateSource(&session, session.uiRemoteSsrc, walk.now) : nullptr;
    for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
        if (at + 4 > walk.length) {
            return VME_RTP_NOT_DONE;
        }
        at += 4;  // the chunk's SSRC: items go to the remote source
        while (true) {
            if (at >= walk.length) {
                return VME_RTP_NOT_DONE;
            }
            uint32_t type = walk.packet[at];
            if (type == 0) {
                at = (at + 4) & ~3U;  // end of chunk, to the next word
                break;
            }
            if (type > kPrivType) {
                return VME_RTP_NOT_DONE;
            }
            if (at + 2 > walk.length || at + 2 + walk.packet[at + 1] > walk.length) {
                return VME_RTP_NOT_DONE;
            }
            uint32_t length = walk.packet[at + 1];
            const uint8_t *value = walk.packet + at + 2;
            if (type == kPrivType && TakePriv(walk, value, length) != VME_RTP_OK) {
                return VME_RTP_NOT_DONE;
            }
            if (remote != nullptr) {
                VmeLockGuard guard(session.hLock);
                char *item = remote->aszSdes[type - 1];
                (void)memcpy_s(item, VME_RTP_SDES_LEN, value, length);
                item[length] = '\0';
                remote->ucSdesSeen = 1;
            }
            at += 2 + length;
        }
    }
    return VME_RTP_OK;
}

uint32_t ParseBYE(Walk &walk)
{
    uint32_t count = walk.packet[0] & 0x1F;
    if (walk.length < 4 + 4 * count) {
        return VME_RTP_NOT_DONE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        VME_RTP_SOURCE_STRU *source = CreateSource(&walk.session, VmeBe32(walk.packet + 4 + 4 * i), walk.now);
        if (source != nullptr) {
            source->ucBye = 1;
            walk.session.uiByeCount++;
        }
    }
    return VME_RTP_OK;
}

uint32_t ParseAPP(Walk &walk)
{
    if (walk.length < 12) {
        return VME_RTP_NOT_DONE;
    }
    VME_RTP_SESSION_STRU &session = walk.session;
    if (session.pvNetate != nullptr) {
        int32_t taken = 0;
        const uint32_t ret = VME_AdaptNetATE_PutRtcpForIdentify(session.pvNetate, walk.packet, walk.length, &taken);
        if (ret != 0) {
            // A report the controller skips (no send record for its block,
            // as for the peer's first block when sending began inside it, or
            // a codec it does not adapt) was parsed all the same, and the
            // controller logged why: info. Anything else is an error.
            const uint32_t level = ret == VME_NETATE_REPORT_SKIPPED ? VME_LOG_INFO : VME_LOG_ERROR;
            VME_LOG(VME_LOG_SLOT_RTP, level, "Error In ParseAPPPacket, VME_AdaptNetATE_PutRtcpForIdentify error 0x%x",
                    ret);
        }
        if (taken != 0) {
            return VME_RTP_OK;
        }
    }
    VME_AppDataCallback callback = nullptr;
    void *user = nullptr;
    {
        VmeLockGuard guard(session.hLock);
        if (CreateSource(&session, VmeBe32(walk.packet + 4), walk.now) == nullptr) {
            VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "ParseAPPPacket call CreateSource,then return NULL");
            return VME_RTP_NOT_DONE;
        }
        callback = session.pfnApp;
        user = session.pAppUser;
    }
    // The application's callback runs without the session's lock.
    if (callback != nullptr) {
        VME_APP_DATA_STRU app {};
        app.ucSubtype = walk.packet[0] & 0x1F;
        (void)memcpy_s(app.aucName, sizeof(app.aucName), walk.packet + 8, 4);
        app.uiLength = walk.length - 12;
        app.pucData = app.uiLength > 0 ? walk.packet + 12 : nullptr;
        callback(session.iChannel, &app, user);
    }
    return VME_RTP_OK;
}

// One packet of a compound. Reports, descriptions and goodbyes update the
// sources under the session's lock (the RTCP control and the send path read
// them on other threads); an APP packet takes it itself, around everything
// but the application's callback.
uint32_t ParseOne(Walk &walk, uint8_t type, bool &stop)
{
    if (type == 204) {
        return ParseAPP(walk);
    }
    VmeLockGuard guard(walk.session.hLock);
    switch (type) {
        case 200:
            return ParseSR(walk, stop);
        case 201:
            return ParseRR(walk);
        case 202:
            return ParseSDES(walk);
        default:
            return ParseBYE(walk);
    }
}

}  // namespace

uint32_t VME_RtpRtcp_ParseRtcpPacket(VME_RTP_SESSION_STRU *session, VME_PACKET_STRU *packet, uint32_t now)
{
    if (session == nullptr || packet == nullptr || session->pstOwn == nullptr) {
        return VME_RTP_NULL;
    }
    const uint32_t total = packet->uiLength > VME_PACKET_DATA_SIZE ? 0 : packet->uiLength;
    uint32_t offset = 0;
    while (offset < total) {
        const uint8_t *at = packet->aucData + offset;
        if (total - offset < 4 || (at[0] >> 6) != 2) {
            return VME_RTP_NOT_DONE;
        }
        uint32_t length = (VmeBe16(at + 2) + 1U) * 4U;
        if (length > total - offset) {
            return VME_RTP_NOT_DONE;
        }
        Walk walk {*session, at, length, now};
        bool stop = false;
        if (at[1] < 200 || at[1] > 204) {
            VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "Error In ParseRTCPPacket, no this packet type TempData:%d",
                    at[1]);
            return VME_RTP_NOT_DONE;
        }
        const uint32_t ret = ParseOne(walk, at[1], stop);
        if (ret != VME_RTP_OK) {
            VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "Error In ParseRTCPPacket,TempData:%d,iRet:%d", at[1],
                    static_cast<int>(ret));
            return VME_RTP_NOT_DONE;
        }
        if (stop) {
            return VME_RTP_OK;
        }
        offset += length;
    }
    packet->uiPacketType = VME_PACKET_TYPE_RTCP;
    return VME_RTP_OK;
}
