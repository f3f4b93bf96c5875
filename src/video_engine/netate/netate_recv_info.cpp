// The detailed receive statistics of a receive context and the report-block
// values the peer sent about the own stream.
#include <optional>

#include "support/securec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_recv_ops.h"

namespace vme_v_netate {
namespace {

// Serves two status queries over a receive context. Report blocks from the RTCP intake pass
// through NetATE_RecvKeepReportBlock, which filters them into stRecvInfo, and NetATE_GetRecvInfo
// copies that record out whole. NetATE_GetRecvNetChrStatus collects counters from the context, its
// jitter buffer and its network analysis. That second query also consumes: the NACK log is emptied
// once copied, so two readers would each see only part of it.
constexpr int kRecvTraceModule = 8;
constexpr int kRecvTraceError = 0;
constexpr uint32_t kKeepSequenceStep = 49;
constexpr uint32_t kJitterSane = 500000;

// Copies the text out and clears it.
void TakeText(char *out, char *text)
{
    if (strcpy_s(out, kNetATERecvTextBytes, text) != 0) {
        NETATE_TRACE(kRecvTraceModule, kRecvTraceError, 0, "strcpy_s error");
    }
    // Clearing comes after the copy, and happens even when the copy failed, so a text is handed
    // out at most once.
    if (memset_s(text, kNetATERecvTextBytes, 0, kNetATERecvTextBytes) != 0) {
        NETATE_TRACE(kRecvTraceModule, kRecvTraceError, 0, "memset_s failed");
    }
}

}  // namespace

int32_t NetATE_GetRecvNetChrStatus(NetATERecvContext *ctx, NetATERecvNetChrStatus *out)
{
    if (ctx == nullptr || out == nullptr) {
        return NETATE_ERR_NULL;
    }
    // The parameters change and the decoding thread's statistics window
    // writes under the receive lock.
    std::optional<vme_engine::CriticalSectionScope> lock;
    if (ctx->pRecvLock != nullptr) {
        lock.emplace(ctx->pRecvLock);
    }
    // Tested under the lock because the parameters that decide it change under the same lock. An
    // inactive context leaves *out untouched.
    if (!NetATE_RecvActive(ctx)) {
        return NETATE_ERR_STATE;
    }
    out->jitter = static_cast<uint32_t>(ctx->jitter.cur > 0 ? ctx->jitter.cur : 0);
    out->rtt = ctx->uiRTT;
    out->firstSeq = ctx->iFirstSeq;
    out->payloadTypeMismatches = ctx->uiPtMismatch;
    out->bytesReceived = ctx->ullRecvBytes;
    out->jbDroppedBytes = ctx->jb.DroppedBytes();
    out->jbReInitCount = ctx->jb.ReInitCount();
    // The 64-bit counter is narrowed, so the reported count wraps to 0 after 4294967295 packets.
    out->packetsReceived = static_cast<uint32_t>(ctx->ullRecvPackets);
    out->firReceived = ctx->uiFirRecvCount;
    out->fecRecoverMax = ctx->uiFecRecoverMax;
    out->fecRecoverMin = ctx->uiFecRecoverMin;
    out->fecRecoverAvg = ctx->uiFecRecoverAvg;
    out->fecRecoverLast = ctx->uiFecRecoverLast;
    out->fecBytes = ctx->ullFecBytes;
    out->framesOut = ctx->ullFramesOut;
    out->keyFramesOut = ctx->ullKeyFramesOut;
    out->fecSlowRecoveries = ctx->uiFecSlowCount;
    out->longestLostRun = ctx->netAnalyze.LongestLostRun();
    if (ctx->pRecvLock != nullptr) {
        // This thread already holds pRecvLock through the optional above, so the nested scope
        // relies on the lock being re-entrant.
        vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
        TakeText(out->nackLog, ctx->szNackLog);
    }
    out->failedFrameCount = ctx->jb.GetFailFrameInfo(out->failedFrames, kNetATERecvTextBytes);
    ctx->jb.GetTimeOutRecvRtpInfo(out->timedOutPackets, kNetATERecvTextBytes);
    ctx->jb.GetRecvKeyFrameInfo(out->keyFrames, kNetATERecvTextBytes);
    out->jbBufferedMs = ctx->jb.BufferedTimeMs();
    out->jbRecvFrameRate = ctx->jb.RecvFramerate();
    out->jbRenderFrameRate = ctx->jb.RenderFramerate();
    return NETATE_OK;
}

void NetATE_RecvKeepReportBlock(NetATERecvContext *ctx, const NetATERtcpInfo &info)
{
    const uint32_t highest = info.extendedHighestSeq;
    // The signed difference survives a wrap of the 32-bit number: kept 0xFFFFFFF0 and new 0x30
    // give 64, which is taken. Repeated or reordered blocks give zero or a negative value and are
    // dropped. Since the kept number starts at 0, a first block at 49 is ignored and one at 50 is
    // kept.
    const auto ahead = static_cast<int32_t>(highest - ctx->stRecvInfo.extendedHighestSeq);
    if (highest == 0 || ahead <= static_cast<int32_t>(kKeepSequenceStep)) {
        return;
    }
    NetATERecvInfo &kept = ctx->stRecvInfo;
    kept.cumulativeLost = info.cumulativeLost;
    kept.extendedHighestSeq = highest;
    kept.jitter = info.jitter;
    kept.rtt = info.rtt;
    kept.lastRtt = info.lastRtt;
    kept.delayVariation = info.delayVariation;
    kept.fractionLost = info.fractionLost;
    // Rounds down, unlike NetATE_LossPercent: a fraction of 128 gives 12800 / 255 = 50 here and 51
    // there.
    kept.lossPercent = static_cast<uint8_t>(info.fractionLost * 100U / 255U);
    // An outsized jitter is only logged; the value has already been kept.
    if (info.jitter > kJitterSane) {
        NETATE_TRACE(kRecvTraceModule, kRecvTraceError, 0, "[ERR] jitter(%lu)", static_cast<unsigned long>(info.jitter));
    }
}

int32_t NetATE_GetRecvInfo(NetATERecvContext *ctx, NetATERecvInfo *out)
{
    if (ctx == nullptr || out == nullptr) {
        return NETATE_ERR_NULL;
    }
    // The lock exists only between initialisation and destruction; outside that span the record is
    // copied without it.
    if (ctx->pRecvLock == nullptr) {
        *out = ctx->stRecvInfo;
        return NETATE_OK;
    }
    vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
    *out = ctx->stRecvInfo;
    return NETATE_OK;
}

}  // namespace vme_v_netate
