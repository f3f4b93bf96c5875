// The call summary's figures read from a channel's stream object (send
// stream, jitter buffer, RTP session) and its network adaptation.
#include "audio_engine/netstat/vme_netstat_gather.h"

#include <algorithm>

#include "audio_engine/netate/vme_adapt_netate.h"
#include "audio_engine/os/vme_os_guard.h"

namespace {

// Saturates instead of wrapping: 70000 becomes 65535, where a plain cast would give 4464.
uint16_t Clip16(uint32_t value)
{
    return static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFFU));
}

uint32_t Positive(int32_t value)
{
    return value > 0 ? static_cast<uint32_t>(value) : 0U;
}

// The peer's figures: loss it reported for our stream, round trip, our
// measure of its loss and jitter, its SSRC.
void TakePeer(VME_RTP_SESSION_STRU &session, VME_NETSTAT_SESSION_INPUT_STRU &input)
{
    // Held to the end of the function, so the report, the SSRC and the source entry found below
    // are read under one lock.
    VmeLockGuard guard(session.hLock);
    const VME_RTCP_REMOTE_REPORT_STRU &report = session.stRemoteReport;
    // Turns a fraction in 1/256 units into percent, rounded down: 64 gives 25, and 255 gives 99.
    input.ucPeerLossMax = static_cast<uint8_t>(report.ucCallMaxFraction * 100U / 256U);
    input.uiPeerTotalLost = report.uiCumulative;
    input.usMeanRtt = Clip16(report.uiRttMean);
    input.usMaxRtt = Clip16(report.uiRttMax);
    input.uiPeerSsrc = session.uiRemoteSsrc;
    const VME_RTP_SOURCE_STRU *remote =
        session.uiRemoteSsrc != 0 ? LookupSource(&session, session.uiRemoteSsrc) : nullptr;
    // Without a source entry, or with ucFirstRecv not 0, the loss and jitter fields keep what the
    // input already held.
    if (remote != nullptr && remote->ucFirstRecv == 0) {
        input.ucRtpLossMax = remote->ucMaxIntervalLossPct;
        input.usJitter = Clip16(static_cast<uint32_t>(remote->fJitter));
        input.usJitterMax = Clip16(static_cast<uint32_t>(remote->fJitterWindowMax));
    }
}

}  // namespace

uint32_t VME_NetStat_GetSendRates(VME_STREAM_STRU *stream, VME_NETSTAT_SEND_RATES_STRU *out)
{
    if (stream == nullptr || stream->pstBase == nullptr || out == nullptr) {
        return 1;
    }
    const VME_STREAM_SEND_STRU &send = *stream->pstBase;
    // The three values are read under the encoder lock so they belong together. It is released on
    // return.
    VmeLockGuard guard(send.hEncLock);
    out->uiMinRate = Positive(send.lLowestRate);
    out->uiMaxRate = Positive(send.lHighestRate);
    out->usMaxPercent = Clip16(Positive(send.lHighestLossPercent));
    return 0;
}

uint32_t VME_NetStat_GetChannelPoolCounts(VME_STREAM_STRU *stream, VME_NETSTAT_POOL_COUNTS_STRU *out)
{
    if (stream == nullptr || stream->pstRecv == nullptr || out == nullptr) {
        return 1;
    }
    VME_JB_STAT_INFO_STRU jb{};
    // The output is written only after this read succeeds, so a failure leaves it untouched.
    if (VME_StreamRecv_GetJBStatInfo(stream->pstRecv, &jb) != 0) {
        return 1;
    }
    out->ucJbLossMax = jb.ucCumulativeLossRate;
    // Capped at 255 because the summary has one byte for the count; 256 would otherwise appear as
    // 0.
    out->ucJbReinits = static_cast<uint8_t>(std::min<uint32_t>(stream->pstRecv->ulReinitCount, 0xFFU));
    out->usJbMeanDepth = Clip16(jb.ulAvgBufferingDelay);
    // The whole call's maximum, as the mean is the whole call's: the
    // per-read maximum restarts at every statistics read.
    out->usJbMaxDepth = Clip16(jb.ulCallMaxBufferingDelay);
    return 0;
}

uint32_t VME_NetStat_GetRedDepth(VME_HANDLE adapter, uint32_t *depth)
{
    int32_t highest = 0;
    int32_t current = 0;
    // The call also delivers the current level, which is not used; the summary wants the highest.
    if (depth == nullptr || adapter == nullptr || VME_AdaptNetATE_GetRedLevel(adapter, &highest, &current) != 0) {
        return 1;
    }
    *depth = Positive(highest);
    return 0;
}

// Collects from each part in turn and still returns 0 when some are absent. Fields that cannot be
// read are left alone rather than cleared, so the caller must pass a zeroed input for them to be
// 0. The encoder lock is released before the session lock is taken.
uint32_t VME_NetStat_GatherSession(VME_STREAM_STRU *stream, VME_HANDLE adapter, VME_NETSTAT_SESSION_INPUT_STRU *input)
{
    if (stream == nullptr || input == nullptr) {
        return 1;
    }
    VME_NETSTAT_SEND_RATES_STRU rates{};
    if (VME_NetStat_GetSendRates(stream, &rates) == 0) {
        input->uiMinRate = rates.uiMinRate;
        input->uiMaxRate = rates.uiMaxRate;
        input->usMaxPercent = rates.usMaxPercent;
    }
    VME_NETSTAT_POOL_COUNTS_STRU pool{};
    if (VME_NetStat_GetChannelPoolCounts(stream, &pool) == 0) {
        input->ucJbLossMax = pool.ucJbLossMax;
        input->ucJbReinits = pool.ucJbReinits;
        input->usJbMeanDepth = pool.usJbMeanDepth;
        input->usJbMaxDepth = pool.usJbMaxDepth;
    }
    uint32_t depth = 0;
    if (VME_NetStat_GetRedDepth(adapter, &depth) == 0) {
        // The record keeps only four bits of the depth. Capping makes 17 read as 15, where the
        // mask in VME_Netstat_DataWrite alone would leave 1.
        input->ucMaxRedDepth = static_cast<uint8_t>(std::min<uint32_t>(depth, 0x0FU));
    }
    if (stream->pstSession != nullptr) {
        TakePeer(*stream->pstSession, *input);
    }
    return 0;
}
