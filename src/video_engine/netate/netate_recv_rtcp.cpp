// The receive context's RTCP intake: report blocks and round-trip time, the
// peer's NACK lists handed to the linked send context, FIR and PLI answered
// through the key-frame request callback within their spacing, and
// retransmissions carried inside APP packets put into the RTP intake.
#include <string.h>

#include <algorithm>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_app.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_recv_ops.h"
#include "video_engine/netate/netate_rtcp_ops.h"
#include "video_engine/netate/netate_send_ops.h"

namespace vme_v_netate {
namespace {

constexpr int kRtcpTraceModule = 8;
constexpr int kRtcpTraceInfo = 2;
// Compared with "greater than", so the next PLI is answered from 200 ms after the last answer.
constexpr uint32_t kPliSpacingMs = 199;
constexpr uint32_t kJitterErrorLevel = 500000;
constexpr uint32_t kRttJumpMs = 3500;

bool CnameIsEngine(const char *cname)
{
    return strstr(cname, "vme") != nullptr || strstr(cname, "VME") != nullptr;
}

// The report's round-trip time: minimum, maximum and average; the average
// is the send context's RTT and the receiver estimator's.
void TakeRtt(NetATERecvContext *ctx, NetATESendContext *send, const NetATERtcpInfo &info)
{
    const uint32_t rtt = info.rtt;
    if (rtt != 0) {
        ctx->uiRTT = rtt;
        // The first sample is taken whole, later ones count half: an average of 100 and a new 200
        // give 150. A zero round-trip time skips the block and leaves the old average in force.
        ctx->uiAvgRtt = ctx->uiAvgRtt == 0 ? rtt : (rtt + ctx->uiAvgRtt) >> 1;
        send->uiCurRtt = ctx->uiAvgRtt;
        ctx->estimator.SetRtt(static_cast<int32_t>(ctx->uiAvgRtt));
    }
    NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "uiRTT %d, lostrate %d, rtcpPacketTypeFlags %d", ctx->uiRTT,
                 NetATE_LossPercent(info.fractionLost), info.rtcpPacketTypeFlags);
    if ((info.rtcpPacketTypeFlags & kRtcpFlagSr) != 0) {
        const uint32_t privateRtt = ctx->rtcpReceiver.PrivateRtt();
        // The private value stands in for the last RTT only; the average, the send context and the
        // estimator do not see it.
        if (rtt == 0 && privateRtt != 0) {
            ctx->uiRTT = privateRtt;
        }
        NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "_uiRemoteSSRC[%u]  PrivRTT[%u] avgRTT[%u] _uiRTT[%u]",
                     ctx->uiRemoteSsrc, privateRtt, ctx->uiAvgRtt, ctx->uiRTT);
    }
}

// A slow average in which a new sample weighs one hundredth: 100 followed by a sample of 300 gives
// (300 + 9900) / 100 = 102. It is kept apart from uiAvgRtt and serves here to trace sudden jumps.
void SmoothRtt(NetATERecvContext *ctx, uint32_t rtt)
{
    if (ctx->bSmoothedRttSet == 0) {
        ctx->uiSmoothedRtt = rtt;
        ctx->bSmoothedRttSet = 1;
    } else {
        ctx->uiSmoothedRtt = (rtt + 99 * ctx->uiSmoothedRtt) / 100;
    }
    if (rtt > ctx->uiSmoothedRtt + kRttJumpMs) {
        NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "_uiRTT: %u, %u", rtt, ctx->uiSmoothedRtt);
    }
}

// FIR and PLI share one time mark, so an answer to either holds back the other. Before the first
// answer a request is due at once, whatever the clock says.
bool KeyAnswerDue(NetATERecvContext *ctx, uint32_t now, uint32_t spacing, bool strictlyAfter)
{
    if (ctx->bKeyAnswered == 0) {
        return true;
    }
    const uint32_t since = now - ctx->uiLastKeyAnswer;
    return strictlyAfter ? since > spacing : since >= spacing;
}

void RequestKeyFrame(NetATERecvContext *ctx, uint32_t now)
{
    // The mark is set before the callback and also when no callback is registered, so the spacing
    // holds in both cases.
    ctx->uiLastKeyAnswer = now;
    ctx->bKeyAnswered = 1;
    if (ctx->pfnRequestKeyFrame != nullptr) {
        (void)ctx->pfnRequestKeyFrame(ctx->pOwner);
    }
}

// The data of the first APP packet of a subtype in a compound datagram,
// without the APP packet's padding and what follows it (the parser's APP
// data runs to the datagram's end).
bool FindAppData(const uint8_t *data, uint32_t length, uint8_t subtype, const uint8_t **packet,
                 uint32_t *packetLength)
{
    uint32_t offset = 0;
    // offset never passes length, because a packet larger than the rest ends the search; the
    // unsigned subtraction therefore cannot wrap.
    while (length - offset >= 4) {
        // The length field counts 32-bit words less one: a field of 2 means 12 bytes. The smallest
        // result is 4, so the walk moves on with every packet.
        const uint32_t size = (static_cast<uint32_t>(NetATE_Read16(data + offset + 2)) + 1) * 4;
        if (size > length - offset) {
            return false;
        }
        if (data[offset + 1] == kRtcpAppType && (data[offset] & 0x1F) == subtype) {
            NetATEAppMessage message{};
            if (NetATE_ParseApp(data + offset, size, &message) != 0 || message.dataLength == 0) {
                return false;
            }
            *packet = message.data;
            *packetLength = message.dataLength;
            return true;
        }
        offset += size;
    }
    return false;
}

}  // namespace

// On entry *count is the room in list, on return the number of entries found. A return of 1 means
// the list was too small: nothing is copied and *count tells the size needed. A return of 2 means
// a key frame is wanted instead of a list, and *count is 0.
int32_t NetATE_GetNackList(NetATERecvContext *ctx, uint16_t *list, uint32_t *count)
{
    if (ctx->pStore == nullptr) {
        *count = 0;
        return NETATE_OK;
    }
    const uint32_t now = NetATE_RecvNow(ctx);
    uint16_t found = 0;
    int32_t keyFrame = 0;
    const uint16_t *nacks = nullptr;
    {
        // Held until the copy is done, so that the lost map and the returned array are both read
        // under the estimator's lock.
        vme_engine::CriticalSectionScope lock(ctx->estimator.Lock());
        nacks = ctx->jb.CreateNackList(ctx->pStore, ctx->estimator.LostMap(), ctx->estimator.Jitter(), now, &found,
                                       &keyFrame);
        if (keyFrame != 0) {
            *count = 0;
            return 2;
        }
        if (nacks == nullptr || found == 0) {
            *count = 0;
            return NETATE_OK;
        }
        if (found > *count) {
            *count = found;
            return 1;
        }
        memcpy(list, nacks, found * sizeof(uint16_t));
    }
    *count = found;
    return NETATE_OK;
}

// Works in two stages. Under the receive lock the datagram is parsed and its reports, NACKs, rate
// messages and APP data are applied to both contexts; after the lock is released come the
// key-frame callbacks and the resent RTP packet. info, now, firInterval and keyFromNack carry the
// results from the first stage to the second.
int32_t NetATE_Recv_PutRTCP(NetATERecvContext *ctx, const uint8_t *data, uint32_t length)
{
    if (ctx->pRecvLock == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATERtcpInfo info;
    bool keyFromNack = false;
    uint32_t firInterval = 0;
    NetATESendContext *send = nullptr;
    uint32_t now = 0;
    {
        vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
        send = ctx->_pSendNetATE;
        // Without a linked send context the datagram is accepted but not even parsed.
        if (send == nullptr) {
            return NETATE_OK;
        }
        firInterval = send->uiFirRespondInterval;
        NetATERtcpParser parser(data, length, 0);
        if (!parser.IsValid()) {
            return 2;
        }
        now = NetATE_RecvNow(ctx);
        (void)ctx->rtcpReceiver.HandleRtcpDatagram(&info, &parser);

        char cname[kRtcpCnameSize];
        ctx->rtcpReceiver.GetCNAME(cname);
        if (cname[0] != '\0' && CnameIsEngine(cname)) {
            // Sticky: nothing in this function clears it when a later name does not match.
            ctx->bPeerIsEngine = 1;
        }
        if (info.reportPresent != 0) {
            NetATE_RecvKeepReportBlock(ctx, info);
            if (info.jitter > kJitterErrorLevel) {
                NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "[ERR] jitter(%lu)",
                             static_cast<unsigned long>(info.jitter));
            }
        }
        if ((info.rtcpPacketTypeFlags & (kRtcpFlagNack | kRtcpFlagNackMcu)) != 0 && info.nackCount > 0) {
            int32_t keyFrame = 0;
            // At most 256 entries are handed over, whatever count the peer's message led to.
            NetATE_AddNackList(send, info.nackList, std::min<uint32_t>(info.nackCount, 256), &keyFrame);
            if (keyFrame != 0) {
                NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "_OnKeyFrameRequest from AddNackList");
                keyFromNack = true;
            }
        }
        ctx->rtcpReceiver.SetNackPending(0);
        if ((info.rtcpPacketTypeFlags & (kRtcpFlagSr | kRtcpFlagRr)) != 0) {
            // Comes before the two rate steps because the report-driven rate passes uiAvgRtt on to
            // the red-rate update.
            TakeRtt(ctx, send, info);
            if (info.reportPresent != 0) {
                NetATE_RecvReportRedRate(ctx, send, info, now);
                NetATE_RecvReportDrivenRate(ctx, send, info, now);
            }
        }
        if (info.reportPresent != 0 && info.rtt != 0) {
            SmoothRtt(ctx, info.rtt);
        }
        if (info.reportPresent != 0) {
            NetATE_RecvAbr(ctx, send, now);
        }
        // A datagram without TMMBR still drives the rate, through the probe in the else branch.
        if ((info.rtcpPacketTypeFlags & kRtcpFlagTmmbr) != 0) {
            if (ctx->bStg != 0 && ctx->bAssignedTmmbr != 0) {
                // The engine's assigned value wins.
                NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "Recv TMMBR RTCP %d", info.tmmbrKbit);
            } else {
                NetATE_RecvApplyTmmbr(ctx, send, info.tmmbrKbit, now);
            }
        } else {
            NetATE_RecvTmmbrProbe(ctx, send, now);
        }
        if ((info.rtcpPacketTypeFlags & kRtcpFlagTmmbn) != 0) {
            NetATE_OnReceivedTMMBN(send, info.tmmbnKbit);
            NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "Recv TMMBN %d", info.tmmbnKbit);
        }
        const uint8_t *app = nullptr;
        uint32_t appLength = 0;
        // Resent packets are left out here and handled once the lock is released.
        if ((info.rtcpPacketTypeFlags & kRtcpFlagApp) != 0 && info.appSubtype != kNackDataSubtype &&
            FindAppData(data, length, info.appSubtype, &app, &appLength)) {
            NetATE_RecvProcessApp(ctx, send, info.appSubtype, app, appLength, now);
        }
    }

    // Bypasses RequestKeyFrame and so leaves the spacing mark alone: a FIR in the same datagram
    // can still be answered.
    if (keyFromNack && ctx->pfnRequestKeyFrame != nullptr) {
        (void)ctx->pfnRequestKeyFrame(ctx->pOwner);
    }
    const uint8_t *resent = nullptr;
    uint32_t resentLength = 0;
    // The APP data is a whole RTP packet and takes the normal RTP intake, with the retransmission
    // argument set to 1 for the estimator. That intake takes the receive lock itself, step by
    // step.
    if ((info.rtcpPacketTypeFlags & kRtcpFlagApp) != 0 && info.appSubtype == kNackDataSubtype &&
        FindAppData(data, length, kNackDataSubtype, &resent, &resentLength)) {
        NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "Recv nack %d",
                     resentLength >= 4 ? NetATE_Read16(resent + 2) : 0);
        (void)NetATE_Recv_PutRTP(ctx, resent, resentLength, now, 1);
    }
    if ((info.rtcpPacketTypeFlags & (kRtcpFlagFir | kRtcpFlagH261Fir)) != 0) {
        NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "recv FIR Req");
        // An interval of 0 makes each FIR due, since the comparison is "at least".
        if (KeyAnswerDue(ctx, now, firInterval, false)) {
            // Zero means unset, so the time of the first answered FIR stays until something else
            // clears it.
            if (send->uiFirArrivalTime == 0) {
                send->uiFirArrivalTime = now;
            }
            RequestKeyFrame(ctx, now);
        }
        // Counted even when the spacing kept the FIR from being answered.
        ctx->rtcpReceiver.IDRRequestReceive();
        ctx->uiFirRecvCount++;
    }
    // If the FIR above was just answered, the time since is 0 and this PLI gets no second request.
    if ((info.rtcpPacketTypeFlags & kRtcpFlagPli) != 0 && KeyAnswerDue(ctx, now, kPliSpacingMs, true)) {
        NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "recv PLI");
        RequestKeyFrame(ctx, now);
    }
    ctx->estimator.SetVersion(ctx->_eVer);
    return NETATE_OK;
}

}  // namespace vme_v_netate
