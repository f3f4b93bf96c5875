// The send context's RTCP: the schedule of reports, NACK fetches, FIR, PLI
// and BYE, the retransmission inside APP packets, and the intake of the
// peer's NACK lists into the retransmission ring.
#include <string.h>

#include <algorithm>

#include "support/securec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_app.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_rtcp_ops.h"
#include "video_engine/netate/netate_send_ops.h"

namespace vme_v_netate {
namespace {

// The trace module and level here go with each NETATE_TRACE call below, so one setting covers the
// schedule, the NACK intake and the FIR path.
constexpr int kRtcpTraceModule = 8;
constexpr int kRtcpTraceInfo = 2;
// Capacity handed to NetATE_GetNackList. It is tied to the ring size, so a change of
// kSendNackRingSize changes how many missing numbers one fetch may return.
constexpr uint32_t kNackFetchMax = kSendNackRingSize;
// Caps the numbers LogNacksSent passes on per request, so one long list can't use up the text log
// alone.
constexpr uint32_t kNackLogEntries = 253;
constexpr uint32_t kFirIntervalFigure = 200;

// Walks from the read index to the write index, wrapping at the ring's end. Equal indices mean an
// empty ring, so nothing is compared then. Call it with pNackLock held, as NetATE_AddNackList
// does, because both indices move under that lock.
bool InRing(const NetATESendContext *ctx, uint16_t seq)
{
    for (uint32_t i = ctx->uiNackReadIndex; i != ctx->_NackWriteindex; i = (i + 1) % kSendNackRingSize) {
        if (ctx->nackRing[i].usSeq == seq) {
            return true;
        }
    }
    return false;
}

// Linear search of the store's used list. Hold the pool's lock while calling and for as long as
// the returned node is used, since the node stays owned by the store.
NetatePacketNode *FindSent(NetATESendContext *ctx, uint16_t seq)
{
    for (NetatePacketNode *node = ctx->pStore->usedList.pFirst; node != nullptr; node = node->pNext) {
        // An RTP header takes 12 bytes and has its sequence number at bytes 2 and 3, so a shorter
        // node is passed over before its header is read.
        if (node->uiPkLen >= 12 && NetATE_Read16(node->data + 2) == seq) {
            return node;
        }
    }
    return nullptr;
}

// How long a packet may wait for its retransmission before a key frame
// serves better (ms since its first send).
uint32_t ResendAgeLimit(const NetATESendContext *ctx, uint32_t rtt)
{
    // Without a data channel the limit is four round trips held within 1000 to 3000 ms: an RTT of
    // 100 gives 1000, 500 gives 2000 and 900 gives 3000.
    if (ctx->_stSendParams.bDataChannel == 0) {
        return std::max<uint32_t>(1000, std::min<uint32_t>(4 * rtt, 3000));
    }
    // On a data channel the RTT plays no part. The slower the stream, the longer a packet may
    // still be resent: 60 s below 64, 40 s from 64 to 127, 20 s from 128 up.
    const int32_t cur = ctx->_iCurBitrate.load();
    return cur < 64 ? 60000 : (cur < 128 ? 40000 : 20000);
}

// Asks the receive side for its missing numbers and turns the answer into state for
// NetATE_BuildRtcp: a list with bNackPending, a wish for a key frame in bNeedFir, or nothing. It
// runs under the RTCP and receive locks taken by NetATE_Send_GetRTCP.
void FetchNacks(NetATESendContext *ctx, NetATERecvContext *recv, uint32_t now)
{
    // Either direction's protection type can switch NACK on, so both are looked at here and again
    // for the thinning below.
    const int32_t sendProtect = static_cast<int32_t>(ctx->_stSendParams.eProtectType);
    const int32_t recvProtect = static_cast<int32_t>(recv->params.eProtectType);
    if (!NetATE_ProtectUsesNack(sendProtect) && !NetATE_ProtectUsesNack(recvProtect)) {
        return;
    }
    // The unsigned difference stays right when the millisecond clock wraps past 32 bits.
    if (now - ctx->uiNackCheckTime < kNackCheckIntervalMs) {
        return;
    }
    // Thinned modes skip checks until uiNackSkip reaches the cadence. With a cadence of 20 and an
    // RTT below 450 the counter grows by 2, so nine checks are skipped and the tenth fetches. With
    // a longer RTT it takes twenty.
    if (NetATE_ProtectThinsNackChecks(sendProtect) || NetATE_ProtectThinsNackChecks(recvProtect)) {
        ctx->uiNackSkip += ctx->uiCurRtt < 450 ? 2 : 1;
        if (ctx->uiNackSkip < ctx->uiNackCadence) {
            // A skipped check also restarts the interval. Otherwise the counter would advance on
            // each RTCP step instead of once per kNackCheckIntervalMs.
            ctx->uiNackCheckTime = now;
            return;
        }
    }
    uint32_t count = kNackFetchMax;
    const int32_t status = NetATE_GetNackList(recv, ctx->ausNackList, &count);
    // Heavy loss slows the next fetches: 100 or more numbers set the cadence to 20, 30 to 99 set
    // it to 10, and fewer set it to 2, which fetches at each check while the RTT is below 450.
    ctx->uiNackCadence = count >= 100 ? 20 : (count >= 30 ? 10 : 2);
    // Status 2 gives up on single packets: the FIR branch of NetATE_BuildRtcp takes over and the
    // list is dropped.
    if (status == 2) {
        NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "NeedPli, nackStatus = %d", status);
        ctx->bNeedFir = 1;
        ctx->uiNackCount = 0;
    } else if (status == 0 && count > 0) {
        ctx->uiNackCount = count;
        ctx->bNackPending = 1;
    } else {
        ctx->uiNackCount = 0;
    }
    ctx->uiNackSkip = 0;
    ctx->uiNackCheckTime = now;
}

// Picks which FIR kinds go into the compound. A result of 0 means the mode sends no FIR, and the
// callers then leave their timing or output untouched.
uint32_t FirFlags(const NetATESendContext *ctx, const NetATERecvContext *recv)
{
    // NetATE_GetFIR passes the link as it is, so it may be null. With no receive parameters to
    // choose by, both kinds are sent.
    if (recv == nullptr) {
        return kRtcpFlagFir | kRtcpFlagH261Fir;
    }
    switch (recv->params.firMode) {
        case 1:
            return kRtcpFlagFir;
        case 2:
            return kRtcpFlagH261Fir;
        // Mode 9 mirrors the kind the RTCP receiver last noted and falls back to both while none
        // is known. The noted kind is returned directly as flags, so the code relies on the
        // kRtcpFirKind values matching the flag bits.
        case 9: {
            const uint32_t seen = recv->rtcpReceiver.LastFirKind();
            return seen == kRtcpFirKindFir || seen == kRtcpFirKindH261 ? seen : (kRtcpFlagFir | kRtcpFlagH261Fir);
        }
        default:
            (void)ctx;
            return 0;
    }
}

// Collects the numbers of the report block and refreshes the packet and byte totals in the RTCP
// sender. It is called only when the compound holds an SR or RR.
void FillReportStats(NetATESendContext *ctx, NetATERecvContext *recv, NetATEReportStats *stats)
{
    NetATERecvInfo kept{};
    {
        // NetATE_Send_GetRTCP already holds this lock on the same thread, so the lock has to be
        // re-entrant.
        vme_engine::CriticalSectionScope lock(recv->pRecvLock);
        kept = recv->stRecvInfo;
    }
    // The loss percentage is clamped to 0 to 100 and scaled to the 8-bit fraction of a report
    // block: 10 becomes 25 and 100 becomes 255. Without the clamp a value above 100 would overflow
    // the byte.
    stats->fractionLost = static_cast<uint8_t>(std::min<int32_t>(std::max(recv->renderLostRate, 0), 100) * 255 / 100);
    stats->cumulativeLost = kept.cumulativeLost;
    stats->extendedHighestSeq = kept.extendedHighestSeq;
    stats->jitterMs = static_cast<uint32_t>(recv->jitter.cur > 0 ? recv->jitter.cur : 0);
    NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "SR lost %d, cvLost %d", stats->fractionLost,
                 stats->cumulativeLost);
    uint32_t lastSr = 0;
    uint32_t arrival = 0;
    recv->rtcpReceiver.LastSrTimes(&lastSr, &arrival);
    stats->lastSr = lastSr;
    // A zero lastSr means no sender report has been noted yet, and the delay then has to be 0 too.
    if (lastSr != 0) {
        uint32_t seconds = 0;
        uint32_t fraction = 0;
        NetATE_NtpNow(&seconds, &fraction);
        // The middle 32 bits of the NTP time count 1/65536 s, so a delay of 2 s reads 131072. The
        // subtraction only works because arrival is kept in the same format, and it survives a
        // wrap.
        const uint32_t compactNow = (seconds << 16) | (fraction >> 16);
        stats->delaySinceLastSr = compactNow - arrival;
    } else {
        stats->delaySinceLastSr = 0;
    }
    ctx->rtcpSender.SetPacketCounts(static_cast<uint32_t>(ctx->ullSentPackets),
                                    static_cast<uint32_t>(ctx->ullSentBytes));
}

void LogNacksSent(NetATERecvContext *recv, const uint16_t *list, uint32_t count)
{
    // Requests for a single number are left out of the log, and so is a full-size list that has
    // zeros at both ends.
    if (count <= 1 || (count == kNackFetchMax && list[0] == 0 && list[count - 1] == 0)) {
        return;
    }
    vme_engine::CriticalSectionScope lock(recv->pRecvLock);
    NetATE_AppendSeqRuns(recv->szNackLog, list, std::min(count, kNackLogEntries));
}

constexpr int32_t kSenderTmmbrEvent = 409;

// Gate for asking the peer for a bitrate by TMMBR. NetATE_BuildRtcp and NetATE_RtcpNextDue both
// use it, so the step and its wake-up time agree. When it fails, NetAppReportDue gets its turn
// instead.
bool StreamModesAllowTmmbr(const NetATESendContext *ctx, const NetATERecvContext *recv)
{
    const uint32_t sendMode = ctx->_stSendParams.StreamMode;
    const uint32_t recvMode = recv->params.StreamMode;
    return (sendMode == 0 && recvMode == 0) || recvMode == 1 || recvMode == 3 || ctx->_stSendParams.bDataChannel != 0;
}

// TMMBR from the receiver estimator's state: the sender estimator turns the
// receive side's report into the bitrate asked of the peer. The flags it
// adds.
uint32_t EstimatorTmmbr(NetATESendContext *ctx, NetATERecvContext *recv, uint32_t now)
{
    const uint32_t sendMode = ctx->_stSendParams.StreamMode;
    const uint32_t recvMode = recv->params.StreamMode;
    // The estimator is asked last, after the cheap tests. Leaving here consumes nothing, so a
    // pending TMMBN value or assignment waits for the next new state.
    if (recv->bFirstPacketSeen == 0 || !((sendMode == 0 && recvMode == 0) || recvMode == 1) ||
        recv->estimator.hasNewState(now) == 0) {
        return 0;
    }
    NetStateReport report{};
    recv->estimator.getCurrentNetState(&report, ctx->iStgMode);
    // The exchange clears the flag even if the value is then refused. A value counts only below
    // 1.2 times the current request: with 1000 asked, 1199 is taken over and 1200 is dropped.
    if (ctx->bTmmbnValuePending.exchange(0) != 0 &&
        static_cast<double>(ctx->uiPendingTmmbn) < 1.2 * static_cast<double>(ctx->_iGetBitrate)) {
        ctx->senderEstimator.SetSendBitrate(static_cast<int32_t>(ctx->uiPendingTmmbn));
    }
    // Handled after the TMMBN value, so when both are pending the engine's assignment is the one
    // that stays.
    if (ctx->bAssignedPending.exchange(0) != 0) {
        ctx->senderEstimator.SetSendBitrate(static_cast<int32_t>(ctx->uiAssignedTmmbr));
        ctx->_iGetBitrate = static_cast<int32_t>(ctx->uiAssignedTmmbr);
    }
    ctx->_iRecvBitrate = report.recvBR;
    SenderNetStateInput input{};
    input.netState = report.netState;
    input.stateType = report.stateType;
    input.lostRate = report.lostRate;
    input.longTermLossRate = report.longTermLR;
    input.avgDelay = static_cast<int32_t>(report.aveDelay);
    input.curRecvBR = report.recvBR;
    input.curRecBitrateData = report.dataRecvBR;
    input.maxRecvBR = report.maxRecvBR;
    // This takes pSendLock while the RTCP and receive locks are held. Code that holds pSendLock
    // must therefore not go on to take either of those.
    input.sendBR = NetATE_ActualSendBitrate(ctx, now);
    input.slow = static_cast<uint8_t>(report.slow);
    ctx->senderEstimator.ReceiveNetState(input);
    // The estimate may fall below what the receive side accepts, so its minBR is the floor of the
    // request.
    ctx->_iGetBitrate = std::max(ctx->senderEstimator.GetBitrate(), static_cast<int32_t>(recv->params.minBR));
    const auto value = static_cast<uint32_t>(ctx->_iGetBitrate);
    // An unchanged value is skipped only once it has been answered. Until then it is asked again
    // with each new estimator state.
    if (value == ctx->uiLastSendTmmbr && ctx->bTmmbnReceived.load() != 0) {
        return 0;
    }
    if (value != ctx->uiLastSendTmmbr) {
        recv->estimator.SetCurrentBitrate(ctx->_iGetBitrate);
    }
    NetATE_SendTmmbr(ctx, value, now);
    NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "bEnableTMMBR=TRUE, Send TMMBR, rtcpSSRC:0x%x, _iGetBitrate:%d",
                 ctx->rtcpSender.OwnSsrc(), ctx->_iGetBitrate);
    // The callback runs with the RTCP and receive locks held and gets a pointer to a local, so the
    // value has to be read during the call.
    if (ctx->pfnSenderTmmbr != nullptr) {
        uint32_t notified = value;
        ctx->pfnSenderTmmbr(ctx->uiTmmbrUser, kSenderTmmbrEvent, &notified);
    }
    return kRtcpFlagTmmbr;
}

// An assigned stream (receive StreamMode 3, or 2 and 3 on a data channel)
// asks the peer for the bitrate the engine assigned instead of an
// estimate, once the stream's first packet arrived.
bool AssignedTmmbrMode(const NetATESendContext *ctx, const NetATERecvContext *recv)
{
    const uint32_t recvMode = recv->params.StreamMode;
    const bool assigned = recvMode == 3 || (ctx->_stSendParams.bDataChannel != 0 && recvMode == 2);
    return assigned && recv->bFirstPacketSeen != 0;
}

// The assigned bitrate (starting at the receive side's current bitrate,
// then each new assignment), within the receive range, sent at most every
// 501 ms and only when it changed or no TMMBN answered it yet.
uint32_t AssignedTmmbr(NetATESendContext *ctx, NetATERecvContext *recv, uint32_t now)
{
    constexpr uint32_t kAssignedSpacingMs = 501;
    // Runs once, to start from the receive side's current bitrate. An assignment that is already
    // pending is read after it and wins.
    if (ctx->bFirstTmmbr != 0) {
        ctx->bFirstTmmbr = 0;
        ctx->_iGetBitrate = static_cast<int32_t>(recv->params.curBR);
    }
    if (ctx->bAssignedPending.exchange(0) != 0) {
        ctx->_iGetBitrate = static_cast<int32_t>(ctx->uiAssignedTmmbr);
    }
    // A negative request becomes 0, and 0 skips the lower bound. With a range of 100 to 2000, 50
    // becomes 100, 3000 becomes 2000 and 0 stays 0.
    auto value = static_cast<uint32_t>(std::max(ctx->_iGetBitrate, 0));
    if (value != 0 && value < recv->params.minBR) {
        value = recv->params.minBR;
    }
    value = std::min(value, recv->params.maxBR);
    ctx->_iGetBitrate = static_cast<int32_t>(value);
    // A change inside the spacing isn't lost: _iGetBitrate keeps it, and it still differs from
    // uiLastSendTmmbr at the next step. The same value goes out again while bTmmbnReceived is 0.
    if (now - ctx->uiLastTmmbrTime < kAssignedSpacingMs ||
        (value == ctx->uiLastSendTmmbr && ctx->bTmmbnReceived.load() != 0)) {
        return 0;
    }
    ctx->rtcpSender.SetTmmbrBitrate(value);
    ctx->uiLastSendTmmbr = value;
    ctx->uiLastTmmbrTime = now;
    // Cleared with each request, so an answer to an earlier value doesn't count as one for this
    // value.
    ctx->bTmmbnReceived = 0;
    recv->jb.NoteTmmbrSent(value);
    NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "bEnableTMMBR=TRUE, Send TMMBR, _iGetBitrate:%d",
                 ctx->_iGetBitrate);
    return kRtcpFlagTmmbr;
}

// The NetAPP report of the receive side's state for a peer without TMMBR
// (16 bytes, 8 for a peer of the second protocol generation).
uint32_t NetAppReportDue(NetATESendContext *ctx, NetATERecvContext *recv, uint32_t now)
{
    // Only plain streams in both directions report this way. NetATE_BuildRtcp comes here when
    // TMMBR is disabled or the stream modes rule it out.
    if (ctx->_stSendParams.StreamMode != 0 || recv->params.StreamMode != 0) {
        return 0;
    }
    if (ctx->iPeerVer == 1) {
        // The first generation's reports: network analysis' pending jitter
        // report, else the jitter buffer's loss counts once per report.
        uint32_t pending = 0;
        uint16_t jitter = 0;
        recv->netAnalyze.JitterReport(&pending, &jitter);
        // The jitter report goes first and returns at once. bExtendAppDue stays set, so the loss
        // counts follow at a later step.
        if (pending != 0) {
            recv->netAnalyze.ClearReportFlag(0);
            ctx->rtcpSender.SetJitterAppData(jitter);
            NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "VME_V_V1R1, Send JitterAPPBlock");
            return kRtcpFlagApp;
        }
        // NetATE_BuildRtcp sets this flag with each regular report, which limits the loss counts
        // to one per report interval.
        if (ctx->bExtendAppDue != 0) {
            uint16_t values[5] = {};
            (void)recv->jb.GetReportBlockInfo(values);
            JitterReportBlock block{};
            for (int i = 0; i < 4; ++i) {
                block.values[i] = values[i];
            }
            block.receivedRate = values[4];
            ctx->rtcpSender.SetExtendAppData(block);
            ctx->bExtendAppDue = 0;
            NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "VME_V_V1R1, Send ExtendAPPBlock");
            return kRtcpFlagApp;
        }
        return 0;
    }
    if (recv->estimator.hasNewState(now) == 0) {
        return 0;
    }
    NetStateReport state{};
    recv->estimator.getCurrentNetState(&state, ctx->iStgMode);
    NetAppReport report{};
    report.netState = state.netState;
    report.stateType = state.stateType;
    report.lostRate = state.lostRate;
    report.curRecvBR = state.recvBR;
    report.maxRecvBR = state.maxRecvBR;
    report.longTermLossRate = state.longTermLR;
    report.lostTimes = state.lostTimes;
    report.lostSize = state.lostSize;
    // The length follows the peer's generation, which NetATE_Send_GetRTCP copies into iPeerVer
    // before the schedule is built.
    const uint32_t length = ctx->iPeerVer == 2 ? kNetAppShortSize : kNetAppLongSize;
    if (ctx->rtcpSender.SetNetAppData(report, length) != 0) {
        return 0;
    }
    NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0,
                 "_eVer = %d, netState:%d stateType:%d lostRate:%d longtermLossRate:%d curRecvBR:%d", ctx->iPeerVer,
                 state.netState, state.stateType, state.lostRate, state.longTermLR, state.recvBR);
    return kRtcpFlagApp;
}

// The linked receive context whose reports and requests the RTCP step
// builds, or null while RTCP is off or no receive side is linked; read
// under the RTCP lock.
NetATERecvContext *RtcpReceiveSide(const NetATESendContext *ctx)
{
    NetATERecvContext *recv = ctx->_pRecvNetATE;
    return recv != nullptr && ctx->bEnableRTCP != 0 && recv->pRecvLock != nullptr ? recv : nullptr;
}

}  // namespace

// Appends the numbers as runs separated by semicolons: 5, 6, 7, 9 add "5-7;9" to an empty log and
// ";5-7;9" to one with text. The log must be a terminated buffer of kSendTextLogSize bytes. Only
// neighbours in list order join, so an unsorted list gives more items.
void NetATE_AppendSeqRuns(char *log, const uint16_t *list, uint32_t count)
{
    size_t used = strnlen(log, kSendTextLogSize);
    uint32_t i = 0;
    while (i < count) {
        uint32_t end = i;
        // The cast lets a run cross the wrap: 65535 is followed by 0, so 65534, 65535, 0, 1 become
        // "65534-1".
        while (end + 1 < count && static_cast<uint16_t>(list[end] + 1) == list[end + 1]) {
            ++end;
        }
        // The longest item, ";65535-65535", has 12 characters and fits with its terminator.
        char item[16];
        const int written =
            end == i ? snprintf_s(item, sizeof(item), sizeof(item) - 1, used == 0 ? "%u" : ";%u",
                                  static_cast<uint32_t>(list[i]))
                     : snprintf_s(item, sizeof(item), sizeof(item) - 1, used == 0 ? "%u-%u" : ";%u-%u",
                                  static_cast<uint32_t>(list[i]), static_cast<uint32_t>(list[end]));
        // The first item that doesn't fit ends the work. The rest of the list is dropped, but the
        // log never ends in half an item.
        if (written <= 0 || used + static_cast<size_t>(written) > kSendTextLogSize - 1) {
            return;
        }
        (void)strcat_s(log, kSendTextLogSize, item);
        used += static_cast<size_t>(written);
        i = end + 1;
    }
}

// Only the change from sending to stopped asks for a BYE, so stopping twice sends one. The wake-up
// lets the thread act without waiting for the next report.
void NetATE_SetSendState(NetATESendContext *ctx, int32_t sending)
{
    if (sending == 0 && ctx->bSending.load() != 0) {
        ctx->bByePending = 1;
    }
    ctx->bSending = sending != 0 ? 1 : 0;
    ctx->wake.Set();
}

// Decides what this compound carries and returns it as flags, 0 for nothing. Requests are consumed
// here, so each call must be followed by sending what it returned. The caller holds the RTCP and
// receive locks and has run FetchNacks, whose list is announced by bNackPending.
uint32_t NetATE_BuildRtcp(NetATESendContext *ctx, NetATERecvContext *recv, uint32_t now)
{
    uint32_t flags = 0;
    if (ctx->bByePending.exchange(0) != 0) {
        flags |= kRtcpFlagBye;
    }
    // In this mode a retransmission travels inside an APP packet and goes out without reports or
    // requests. Apart from the BYE, no pending flag has been taken yet, so the others wait for a
    // later step.
    if (ctx->bNackInApp != 0) {
        uint8_t packet[kNetatePacketSize];
        const uint32_t length = NetATE_TakeNackPacket(ctx, packet, now);
        if (length != 0 && ctx->rtcpSender.PutNackdata(packet, length) == 0) {
            NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "Nack_Log: send rtp sn %d,ts %u,len %d",
                         NetATE_Read16(packet + 2), NetATE_Read32(packet + 4), length);
            return flags | kRtcpFlagApp;
        }
    }
    // bReportSent makes the first report go out at once, whatever the clock reads. After that the
    // interval decides.
    if (ctx->bReportSent == 0 || now - ctx->uiLastReportTime >= kRtcpReportIntervalMs) {
        flags |= ctx->bSending.load() != 0 ? kRtcpFlagSr : kRtcpFlagRr;
        ctx->uiLastReportTime = now;
        ctx->bReportSent = 1;
        ctx->bExtendAppDue = 1;
    }
    if (ctx->bTmmbnPending.exchange(0) != 0) {
        flags |= kRtcpFlagTmmbn;
    }
    // The peer gets either a TMMBR or a NetAPP report in a step, not both.
    if (ctx->_stSendParams.bEnableTMMBR == 1 && StreamModesAllowTmmbr(ctx, recv)) {
        flags |= AssignedTmmbrMode(ctx, recv) ? AssignedTmmbr(ctx, recv, now) : EstimatorTmmbr(ctx, recv, now);
    } else {
        flags |= NetAppReportDue(ctx, recv, now);
    }
    if (ctx->bNackPending.exchange(0) != 0) {
        const bool mcu = NetATE_ProtectUsesNackMcu(static_cast<int32_t>(ctx->_stSendParams.eProtectType)) ||
                         NetATE_ProtectUsesNackMcu(static_cast<int32_t>(recv->params.eProtectType));
        flags |= mcu ? kRtcpFlagNackMcu : kRtcpFlagNack;
    }
    const uint32_t rtt = ctx->uiCurRtt;
    // bNeedFir isn't cleared here. While it stays set the FIR is repeated, and the spacing below
    // is what keeps it from going out at each step.
    if (ctx->bNeedFir.load() != 0) {
        const uint32_t since = now - ctx->uiLastFirTime;
        // A repeat waits for kRtcpFirSpacingMs and for two round trips, the latter cut at 1000 ms.
        // With an RTT of 300 the second wait is 600 ms, with 800 it is 1000 ms instead of 1600.
        if (ctx->bFirSent == 0 || (since > kRtcpFirSpacingMs && (since > 2 * rtt || since > 1000))) {
            const uint32_t fir = FirFlags(ctx, recv);
            // With a mode that sends no FIR the time mark stays as it is and the jitter buffer
            // isn't told of a request.
            if (fir != 0) {
                NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "Send Fir");
                flags |= fir;
                ctx->uiLastFirTime = now;
                ctx->bFirSent = 1;
                recv->jb.NoteFirSent(now);
            }
        }
    }
    if (ctx->bNeedPli.load() != 0) {
        const uint32_t since = now - ctx->uiLastPliTime;
        // Unlike the FIR, a PLI has no 1000 ms cap, so with a long RTT its repeats are further
        // apart.
        if (ctx->bPliSent == 0 || (since > kRtcpFirSpacingMs && since > 2 * rtt)) {
            NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "Send Pli");
            flags |= kRtcpFlagPli;
            ctx->uiLastPliTime = now;
            ctx->bPliSent = 1;
        }
    }
    return flags;
}

// One RTCP step: fetch the missing numbers, build the flags, gather the statistics, then write the
// compound. A length of 0 with NETATE_OK means there was nothing to send.
int32_t NetATE_Send_GetRTCP(NetATESendContext *ctx, uint8_t *buffer, uint32_t *length)
{
    *length = 0;
    if (ctx->pRtcpLock == nullptr) {
        return NETATE_OK;
    }
    // The send parameters, the RTCP sender and the link stay as they are
    // while the compound is built; so do the linked receive context's
    // parameters and report state (its lock, taken second).
    vme_engine::CriticalSectionScope rtcpLock(ctx->pRtcpLock);
    NetATERecvContext *recv = RtcpReceiveSide(ctx);
    if (recv == nullptr) {
        return NETATE_OK;
    }
    vme_engine::CriticalSectionScope recvLock(recv->pRecvLock);
    ctx->iPeerVer = recv->_eVer;
    const uint32_t now = NetATE_SendNow(ctx);
    // NetATE_RtcpNextDue measures from this mark, and it is set even when the step sends nothing.
    ctx->uiLastRtcpStep = now;
    ctx->bRtcpStepped = 1;
    // Fetching before building lets newly found losses go out in this same compound.
    FetchNacks(ctx, recv, now);
    const uint32_t flags = NetATE_BuildRtcp(ctx, recv, now);
    if (flags == 0) {
        return NETATE_OK;
    }

    NetATEReportStats stats{};
    const bool report = (flags & (kRtcpFlagSr | kRtcpFlagRr)) != 0;
    if (report) {
        FillReportStats(ctx, recv, &stats);
    }
    int32_t result = NETATE_OK;
    uint16_t list[kRtcpMaxNackList];
    uint32_t count = 0;
    if ((flags & (kRtcpFlagNack | kRtcpFlagNackMcu)) != 0) {
        // The RTCP sender takes at most 256 numbers; the peer asks again for
        // the rest at its next check.
        const bool appendHighest = ctx->iNackTailMode == 0 && (flags & kRtcpFlagNack) != 0 &&
                                   recv->bPeerIsEngine != 0 && recv->bHighestValid != 0;
        // One place is kept for the peer's highest number. With 300 numbers missing, 255 are sent
        // and the highest makes 256.
        const uint32_t room = appendHighest ? kRtcpMaxNackList - 1 : kRtcpMaxNackList;
        count = std::min(ctx->uiNackCount, std::min(room, kNackFetchMax - 1));
        memcpy(list, ctx->ausNackList, count * sizeof(uint16_t));
        // The receiving side, NetATE_AddNackList, treats this last entry as a position and not as
        // a loss while its iNackTailMode is 0.
        if (appendHighest) {
            list[count++] = recv->usHighestSeq;
        }
        // The returned result comes from this call alone, and the compound is still sent if it
        // fails.
        result = ctx->rtcpSender.RequestNack(list, count);
    }
    (void)ctx->rtcpSender.SendRTCP(buffer, length, flags, static_cast<uint16_t>(count), count > 0 ? list : nullptr,
                                   kFirIntervalFigure, 0, 0, report ? &stats : nullptr);
    if (*length != 0) {
        ctx->ullRtcpPackets++;
    }
    if (count > 0) {
        LogNacksSent(recv, list, count);
    }
    return result;
}

// Tells when the next step has work, by repeating the conditions of FetchNacks and
// NetATE_BuildRtcp without consuming anything. Change a condition or interval there and it has to
// change here, or the thread sleeps past a request or wakes for nothing.
NetATEDue NetATE_RtcpNextDue(NetATESendContext *ctx, uint32_t now)
{
    NetATEDue due(now, ctx->uiLastRtcpStep);
    if (ctx->pRtcpLock == nullptr) {
        return due;
    }
    vme_engine::CriticalSectionScope rtcpLock(ctx->pRtcpLock);
    NetATERecvContext *recv = RtcpReceiveSide(ctx);
    if (recv == nullptr) {
        return due;
    }
    // The first step and the first report are due at once, and the time marks used below mean
    // nothing before them.
    if (ctx->bRtcpStepped == 0 || ctx->bReportSent == 0) {
        due.Add(now);
        return due;
    }
    vme_engine::CriticalSectionScope recvLock(recv->pRecvLock);
    // Requests the schedule takes at its next step whatever the time.
    if (ctx->bByePending.load() != 0 || ctx->bTmmbnPending.load() != 0 || ctx->bNackPending.load() != 0) {
        due.Add(now);
    }
    due.Add(ctx->uiLastReportTime + kRtcpReportIntervalMs);
    const int32_t sendProtect = static_cast<int32_t>(ctx->_stSendParams.eProtectType);
    const int32_t recvProtect = static_cast<int32_t>(recv->params.eProtectType);
    // The NACK checks find something only while packets are missing among
    // those received (a packet put wakes the thread).
    if ((NetATE_ProtectUsesNack(sendProtect) || NetATE_ProtectUsesNack(recvProtect)) &&
        recv->jb.HasSequenceGap(recv->pStore)) {
        due.Add(ctx->uiNackCheckTime + kNackCheckIntervalMs);
    }
    uint32_t stateDue = 0;
    if (recv->estimator.NextStateTime(now, &stateDue)) {
        due.Add(stateDue);
    }
    if (ctx->_stSendParams.bEnableTMMBR == 1 && StreamModesAllowTmmbr(ctx, recv) && AssignedTmmbrMode(ctx, recv)) {
        // The same spacing as kAssignedSpacingMs in AssignedTmmbr. The two have to stay equal.
        due.Add(ctx->uiLastTmmbrTime + 501);
    }
    const uint32_t rtt = ctx->uiCurRtt;
    if (ctx->bNeedFir.load() != 0) {
        // The schedule tests for more than the spacing, so the time is one millisecond later.
        // Waking exactly on it would find the FIR still held back.
        due.Add(ctx->bFirSent == 0 ? now
                                   : ctx->uiLastFirTime + 1 + std::max(kRtcpFirSpacingMs, std::min(2 * rtt, 1000U)));
    }
    if (ctx->bNeedPli.load() != 0) {
        due.Add(ctx->bPliSent == 0 ? now : ctx->uiLastPliTime + 1 + std::max(kRtcpFirSpacingMs, 2 * rtt));
    }
    // Only in this mode does the RTCP step empty the ring. Otherwise NetATE_RtpWaitMs watches it.
    if (ctx->bNackInApp != 0) {
        vme_engine::CriticalSectionScope nackLock(ctx->pNackLock);
        if (ctx->uiNackReadIndex != ctx->_NackWriteindex) {
            due.Add(now);
        }
    }
    return due;
}

// Builds a FIR right away, outside the schedule. It neither checks nor moves the FIR time marks,
// so a scheduled one may follow closely. It also works without a linked receive side.
int32_t NetATE_GetFIR(NetATESendContext *ctx, uint8_t *buffer, uint32_t *length)
{
    *length = 0;
    NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "Get Fir");
    if (ctx->pRtcpLock == nullptr) {
        return NETATE_OK;
    }
    vme_engine::CriticalSectionScope rtcpLock(ctx->pRtcpLock);
    const uint32_t flags = FirFlags(ctx, ctx->_pRecvNetATE);
    if (flags == 0) {
        return NETATE_OK;
    }
    const int32_t result =
        ctx->rtcpSender.SendRTCP(buffer, length, flags, 0, nullptr, kFirIntervalFigure, 0, 0, nullptr);
    if (*length != 0) {
        ctx->ullRtcpPackets++;
    }
    return result;
}

// Takes one NACK list from the peer. Packets still in the store are queued for TakeRetransmission,
// and keyFrame becomes 1 when resending would come too late or cost too much.
void NetATE_AddNackList(NetATESendContext *ctx, const uint16_t *list, uint32_t count, int32_t *keyFrame)
{
    *keyFrame = 0;
    if (count == 0 || list == nullptr || ctx->pNackLock == nullptr || ctx->pStore == nullptr) {
        return;
    }
    const uint32_t now = NetATE_SendNow(ctx);
    const uint16_t last = list[count - 1];
    bool wantKey = false;
    vme_engine::CriticalSectionScope nackLock(ctx->pNackLock);
    ctx->uiListResends = 0;
    uint32_t used = count;
    // Finds out whether the peer ends its lists with its highest received number. A single-entry
    // list, or one that asks again for the previous list's last number, shows that last entries
    // are real losses. If the last list ended in 120 and this one holds 118, 120, 130, then 120
    // was missing. Mode 1 then stays, and no entry is left out.
    if (ctx->iNackTailMode == 0) {
        bool plain = count == 1;
        if (!plain && ctx->bHavePrevNackLast != 0) {
            plain = list[0] == ctx->usPrevNackLast;
            for (uint32_t i = 1; i < count && !plain; ++i) {
                plain = list[i] == ctx->usPrevNackLast;
            }
        }
        if (plain) {
            ctx->iNackTailMode = 1;
        } else {
            used = count - 1;  // the peer's highest received number
        }
    }
    // Stored only after the test above, which needs the previous list's value.
    ctx->usPrevNackLast = last;
    ctx->bHavePrevNackLast = 1;

    const uint32_t rtt = ctx->uiCurRtt;
    // The RTT is held within 15 to 400 ms, so a very small or large estimate can't cause a flood
    // of resends or block them for long.
    const uint32_t window = std::min<uint32_t>(std::max<uint32_t>(rtt, 15), 400);
    const uint32_t ageLimit = ResendAgeLimit(ctx, rtt);
    for (uint32_t i = 0; i < used && !wantKey; ++i) {
        const uint16_t seq = list[i];
        NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0,
                     "Nack_Log:recv nack _nackSequenceNumbersLength %d, NackList[%d]:%d tempindex:%d,_NackWriteindex:%d",
                     count, i, seq, ctx->uiNackReadIndex, ctx->_NackWriteindex);
        NetATE_AppendSeqRuns(ctx->szRecvNackLog, &seq, 1);
        // One slot always stays free, because a completely filled ring would have equal indices
        // and look empty.
        if ((ctx->_NackWriteindex + 1) % kSendNackRingSize == ctx->uiNackReadIndex) {
            break;  // ring full
        }
        if (InRing(ctx, seq)) {
            continue;
        }
        // The order is NACK lock, send lock, pool lock, the same as in TakeRetransmission. Another
        // order could deadlock the two threads.
        vme_engine::CriticalSectionScope sendLock(ctx->pSendLock);
        VME_NetATE_PacketPool_Lock(ctx->pStore);
        NetatePacketNode *node = FindSent(ctx, seq);
        bool queued = false;
        if (node != nullptr) {
            const uint32_t sinceSend = now - node->uiArrivalTime;
            // A packet qualifies when its last send is more than 1.1 windows ago, which is 110 ms
            // for an RTT of 100, so a copy still on its way isn't doubled. Its uiFrameNum, the
            // number last sent before it, must not lie before the key frame mark.
            const bool qualifies = static_cast<double>(sinceSend) > 1.1 * window &&
                                   NetATE_SeqDiff(static_cast<uint16_t>(node->uiFrameNum), ctx->_usLastKeyFrameNetSN) >= 0;
            NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0,
                         "Nack_Log:recv NackList[%d]:%d,uiLastNetSeq:%d,_usLastKeyFrameNetSN %d,timeNowTemp:%d,"
                         "ulastResendtime:%d,curRtt:%d",
                         i, seq, node->uiFrameNum, ctx->_usLastKeyFrameNetSN, now, node->uiArrivalTime, rtt);
            if (qualifies) {
                // uiLtrTimeStamp holds the first send and isn't moved by resends, so repeated
                // attempts can't keep an old packet alive.
                const uint32_t age = now - node->uiLtrTimeStamp;
                if (age > ageLimit) {
                    NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "Nack_Log:Fir, timedif(%d) > %d", age, ageLimit);
                    wantKey = true;
                } else {
                    // The queued bytes are credited here and taken off again by
                    // TakeRetransmission.
                    ctx->iArqByteBudget += static_cast<int32_t>(node->uiPkLen);
                    ctx->nackRing[ctx->_NackWriteindex] = {seq, last, node->uiPkLen};
                    ctx->_NackWriteindex = (ctx->_NackWriteindex + 1) % kSendNackRingSize;
                    // Stamped at queueing already, so a further NACK inside the window doesn't
                    // queue the packet again once it has left the ring.
                    node->uiArrivalTime = now;
                    ctx->uiListResends++;
                    queued = true;
                }
            }
        }
        VME_NetATE_PacketPool_Unlock(ctx->pStore);
        if (queued) {
            NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0, "Nack_Log:recv , add to  _nacklist[%d].usSeq=%d",
                         ctx->_NackWriteindex, seq);
        }
    }
    const int32_t cur = ctx->_iCurBitrate.load();
    // More than 600 ms worth of the bitrate queued for resending calls for a key frame instead. At
    // 1000 kbit/s the limit is 75000 bytes.
    if (!wantKey && cur > 0 && ctx->_stSendParams.bDataChannel == 0 &&
        static_cast<int64_t>(ctx->iArqByteBudget) > static_cast<int64_t>(cur) * 600 / 8) {
        NETATE_TRACE(kRtcpTraceModule, kRtcpTraceInfo, 0,
                     "Nack_Log:Fir, ARQByte(%u) > maxAccumulativeByte(%d),_iRecvBitrate:%d, _iCurBitrate:%d",
                     ctx->iArqByteBudget, cur * 600 / 8, ctx->_iRecvBitrate.load(), cur);
        wantKey = true;
    }
    // A list that ends at or before the mark is already covered by the last request, so one burst
    // of loss doesn't ask for several key frames. On a new request the mark moves to the newest
    // sent number and the queued resends are dropped with their budget.
    if (wantKey && NetATE_SeqDiff(last, ctx->_usLastKeyFrameNetSN) > 0) {
        *keyFrame = 1;
        ctx->_usLastKeyFrameNetSN = ctx->usLastSentSeq;
        ctx->uiNackReadIndex = ctx->_NackWriteindex;
        ctx->iArqByteBudget = 0;
    }
}

}  // namespace vme_v_netate
