// The RTP part of a channel's statistics: the network statistics' counts
// and loss figures, the remote source's loss, gaps, round trip and jitter,
// and the loss the peer reports for our stream.
#include <algorithm>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/netstat/vme_netstat.h"
#include "audio_engine/rtp/vme_rtp_internal.h"
#include "support/securec.h"

namespace {

// Fills the statistics record in three passes under the session's lock: the channel's network
// figures, the remote source with the round trip, then the loss the peer reports. A figure whose
// source is not available is left as the caller passed it. Fetching has a side effect: the last
// pass also restarts the session's highest reported loss once five seconds have gone by.
constexpr uint32_t kSendHeaderBytes = 54;
constexpr uint32_t kRecvHeaderBytes = 42;
constexpr uint32_t kHighestKeptMs = 5000;
constexpr uint32_t kOverLogEvery = 20;

// The fraction is in 256ths and rounds down: 64 gives 25, 256 gives 100. The cap keeps larger
// results from wrapping in the byte.
uint8_t Percent(uint32_t fraction256)
{
    return static_cast<uint8_t>(std::min<uint32_t>(fraction256 * 100U / 256U, 255U));
}

// Caps instead of cutting off the high bits: 70000 becomes 65535, not 4464.
uint16_t Clip16(uint32_t value)
{
    return static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFFU));
}

void TakeNetworkFigures(const VME_RTP_SESSION_STRU &session, VME_CHANNEL_STATS_STRU &stats)
{
    VME_NETSTAT_SEND_STRU sent{};
    if (VME_NetStat_GetSend(session.iChannel, &sent) == 0) {
        stats.PktSnt = sent.uiPackets;
        stats.ByteSnt = sent.uiBytes + kSendHeaderBytes * sent.uiPackets;
    }
    VME_NETSTAT_RECV_STRU recv{};
    // Failure here ends the whole receive part, burst figures included; the send figures above are
    // kept.
    if (VME_NetStat_GetStatistics(session.iChannel, &recv, 0) != 0) {
        return;
    }
    stats.PktRecv = recv.uiReceived;
    stats.ByteRecv = recv.uiBytes + kRecvHeaderBytes * recv.uiReceived;
    stats.NetPktLos = recv.uiLost;
    stats.NetLos = Percent(recv.uiFraction);
    stats.NetLosMea = Percent(recv.uiCumFraction);
    stats.MaxCtnuLos = recv.uiLongestRun;
    // The histograms are copied as raw bytes, so a change of size on one side has to stop the
    // build.
    static_assert(sizeof(stats.auiPktLosHist) == sizeof(recv.auiRuns));
    static_assert(sizeof(stats.auiRtpLosHist) == sizeof(recv.auiGaps));
    (void)memcpy_s(stats.auiPktLosHist, sizeof(stats.auiPktLosHist), recv.auiRuns, sizeof(recv.auiRuns));
    (void)memcpy_s(stats.auiRtpLosHist, sizeof(stats.auiRtpLosHist), recv.auiGaps, sizeof(recv.auiGaps));
    VME_NETSTAT_BURST_RESULT_STRU frame{};
    VME_NETSTAT_BURST_RESULT_STRU net{};
    if (VME_Netstat_GetBurstResult(session.iChannel, &frame, &net) == 0) {
        // A negative count becomes 0; the plain cast would turn -1 into 4294967295.
        stats.BstPktLos = static_cast<uint32_t>(std::max(frame.iLostCount, 0));
        stats.BstLosCnt = static_cast<uint32_t>(std::max(frame.iBurstCount, 0));
        stats.BstLosRate = static_cast<uint8_t>(std::clamp(frame.iDensity, 0, 255));
        stats.NetBstPktLos = static_cast<uint32_t>(std::max(net.iLostCount, 0));
        stats.NetBstLosCnt = static_cast<uint32_t>(std::max(net.iBurstCount, 0));
        stats.NetBstLosRate = static_cast<uint8_t>(std::clamp(net.iDensity, 0, 255));
    }
}

void TakeRemoteSource(VME_RTP_SESSION_STRU &session, uint32_t now, VME_CHANNEL_STATS_STRU &stats)
{
    const VME_RTCP_REMOTE_REPORT_STRU &report = session.stRemoteReport;
    stats.Rtt = report.uiRttLast;
    stats.rttMea = report.uiRttMean;
    stats.RttMax = report.uiRttMax;
    stats.RttMin = report.uiRttMin;
    VME_RTP_SOURCE_STRU *remote =
        session.uiRemoteSsrc != 0 ? LookupSource(&session, session.uiRemoteSsrc)
                                  : nullptr;
    // While the flag set at creation still stands, only the round trip figures above are given.
    if (remote == nullptr || remote->ucFirstRecv != 0) {
        return;
    }
    stats.ActTime = now - remote->uiFirstArrival;
    stats.RtpLos = remote->ucIntervalLossPct;
    stats.RtpLosMea = remote->ucLossPctSinceStart;
    stats.RxMaxPktInrMs = Clip16(remote->uiGapSinceReport);
    stats.RxTtlMaxPktInrMs = Clip16(remote->uiGapMax);
    stats.Jitr = static_cast<uint32_t>(remote->fJitter);
    stats.JitrMax = static_cast<uint32_t>(remote->fJitterWindowMax);
    // Both ends count, hence the 1: base 65530, one wrap of 65536 and highest 4 give 11 expected
    // packets. Duplicates can push the received count higher, and the loss is then 0.
    const uint32_t expected = remote->uiCycles + remote->uiMaxSeq - remote->uiBaseSeq + 1;
    stats.RtpPktLos = expected > remote->uiReceived ? expected - remote->uiReceived : 0;
}

// Loss of our stream as the peer reports it, in percent of the highest
// fraction of the last five seconds.
void TakeSentLoss(VME_RTP_SESSION_STRU &session, uint32_t now, VME_CHANNEL_STATS_STRU &stats)
{
    VME_RTCP_REMOTE_REPORT_STRU &report = session.stRemoteReport;
    // The latest fraction still counts right after the highest has been cleared.
    const uint32_t highest = std::max(report.ucHighestFraction, report.ucFraction);
    // Adding 77 before the shift rounds up from about 0.7: 7 of 256 is 2.73 percent and gives 3,
    // while 6 is 2.34 and gives 2.
    const uint32_t percent = (highest * 100U + 77U) >> 8;
    stats.SntLosFormRtcp = static_cast<uint8_t>(std::min<uint32_t>(percent, 255U));
    if (percent > 100 && session.uiSentLossOver++ % kOverLogEvery == 0) {
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR,
                "VME_RtpRtcpGetStats ucSentLossFormRtcp over 100, channelId=%d, ucSentLossFormRtcp=%d",
                static_cast<int>(session.iChannel), static_cast<int>(percent));
    }
    // Cleared after this call has used it, and only when statistics are asked for: with a call
    // every 3 seconds the clearing comes every 6.
    if (now - session.uiHighestClearedAt >= kHighestKeptMs) {
        report.ucHighestFraction = 0;
        session.uiHighestClearedAt = now;
    }
}

}  // namespace

uint32_t VME_RtpRtcpGetStats(VME_RTP_SESSION_STRU *session, uint32_t now, VME_CHANNEL_STATS_STRU *stats)
{
    if (session == nullptr || stats == nullptr) {
        return VME_RTP_NULL;
    }
    VmeLockGuard guard(session->hLock);
    TakeNetworkFigures(*session, *stats);
    TakeRemoteSource(*session, now, *stats);
    TakeSentLoss(*session, now, *stats);
    return VME_RTP_OK;
}
