// The waits of the threads that take work out of the contexts: the
// sending thread until work is handed in or its schedule is due, the
// decoding thread until a packet arrives or the jitter buffer releases.
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_recv_ops.h"
#include "video_engine/netate/netate_rtcp_ops.h"
#include "video_engine/netate/netate_send_ops.h"

namespace vme_v_netate {

namespace {

// The receive statistics window closes at the decoding thread's step.
constexpr uint32_t kRecvStatisticsWindowMs = 1000;

uint32_t Shorter(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

}  // namespace

void NetATE_Send_WaitForWork(NetATESendContext *ctx, uint32_t maxMs)
{
    const uint32_t now = NetATE_SendNow(ctx);
    NetATEDue due = NetATE_RtcpNextDue(ctx, now);
    due.AddWait(NetATE_RtpWaitMs(ctx, now));
    ctx->wake.Wait(Shorter(due.WaitMs(), maxMs));
}

void NetATE_Send_Wake(NetATESendContext *ctx)
{
    ctx->wake.Set();
}

void NetATE_Recv_WaitForFrame(NetATERecvContext *ctx, uint32_t maxMs)
{
    const uint32_t now = NetATE_RecvNow(ctx);
    uint32_t wait = Shorter(maxMs, ctx->jb.IdleWaitMs(now, kNetATEDecodePollMs));
    if (ctx->pRecvLock != nullptr) {
        vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
        // Closed by the step just before when due; a window closing later
        // closes at a later step.
        NetATEDue due(now, now);
        due.Add(ctx->uiStatWindowStart + kRecvStatisticsWindowMs);
        wait = Shorter(wait, due.WaitMs());
    }
    ctx->wake.Wait(wait);
}

void NetATE_Recv_Wake(NetATERecvContext *ctx)
{
    ctx->wake.Set();
}

void NetATE_RecvWakeFeedback(NetATERecvContext *ctx)
{
    if (ctx->pRecvLock == nullptr) {
        return;
    }
    const uint32_t now = NetATE_RecvNow(ctx);
    vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
    NetATESendContext *send = ctx->_pSendNetATE;
    if (send == nullptr) {
        return;
    }
    uint32_t jitterPending = 0;
    uint16_t jitter = 0;
    ctx->netAnalyze.JitterReport(&jitterPending, &jitter);
    // The sending thread sends (and clears) a pending jitter report only to
    // a peer of the first generation; for any other the flag stays set, and
    // waking the thread for it would wake it for every packet to no end.
    const bool jitterReportDue = jitterPending != 0 && ctx->_eVer == 1;
    if (ctx->ullRecvPackets == 1 || jitterReportDue || ctx->estimator.PacketMayMakeStateDue(now) ||
        ctx->jb.HasSequenceGap(ctx->pStore)) {
        send->wake.Set();
    }
}

}  // namespace vme_v_netate
