// Receive statistics of a receive context: the per-second rates, loss and
// jitter, and the status query over them.
#include <optional>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_recv_ops.h"

namespace vme_v_netate {
namespace {

// Turns the packet and bit counters of a receive context into per-window rates and keeps a
// current, minimum, maximum and average value of each. The updater closes a window once at least a
// second has passed, then adds loss and jitter from the RTCP analysis. The status query reads the
// same fields under the same receive lock, so it sees a whole window's results.
constexpr int kRecvTraceModule = 8;
constexpr int kRecvTraceInfo = 2;

// Minimum starts high (set at initialisation); the average is (new + old) / 2.
void Record(NetATERecvStat *stat, int32_t value)
{
    stat->cur = value;
    stat->min = value < stat->min ? value : stat->min;
    stat->max = value > stat->max ? value : stat->max;
    // Halving gives the newest value half the weight: from an average of 0, two values of 100 give
    // 50, then 75.
    stat->avg = (value + stat->avg) / 2;
}

}  // namespace

bool NetATE_RecvActive(const NetATERecvContext *ctx)
{
    return ctx->eChannelType == VME_V_DATATYPE_ONLY_RTCP ||
           NetATE_RtpActive(static_cast<int32_t>(ctx->params.eProtectType),
                            static_cast<int32_t>(ctx->params.eCodecType));
}

int32_t NetATE_RecvUpdateStatistics(NetATERecvContext *ctx, uint32_t now)
{
    // Read by the statistics getters and the linked sender's reports under
    // the receive lock.
    std::optional<vme_engine::CriticalSectionScope> lock;
    if (ctx->pRecvLock != nullptr) {
        lock.emplace(ctx->pRecvLock);
    }
    // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps.
    const uint32_t elapsed = now - ctx->uiStatWindowStart;
    if (elapsed < 1000) {
        return NETATE_OK;
    }
    // Scaled by the real window length: 90 packets in 1500 ms give 60 a second. The 64-bit factor
    // keeps the product from overflowing.
    Record(&ctx->packetRate, static_cast<int32_t>(ctx->uiSecondPackets * 1000ULL / elapsed));
    Record(&ctx->recvBitrate, static_cast<int32_t>(ctx->uiSecondBits / elapsed));
    // Cleared before the RTCP query, so a failure there still starts a new window; loss and jitter
    // then keep their previous values.
    ctx->uiSecondPackets = 0;
    ctx->uiSecondBits = 0;
    ctx->uiStatWindowStart = now;

    uint8_t fraction = 0;
    uint8_t renderFraction = 0;
    uint32_t cumulative = 0;
    uint32_t highest = 0;
    uint32_t jitter = 0;
    const int32_t result = ctx->netAnalyze.GetRtcpStatistics(&fraction, &renderFraction, &cumulative, &highest,
                                                             &jitter, static_cast<int32_t>(ctx->params.eProtectType));
    if (result != 0) {
        return result;
    }
    Record(&ctx->zeroLostRate, NetATE_LossPercent(fraction));
    ctx->renderLostRate = ctx->bRtcpEnabled.load() != 0 ? NetATE_LossPercent(renderFraction) : 0;
    Record(&ctx->jitter, static_cast<int32_t>(jitter / 90));
    NETATE_TRACE(kRecvTraceModule, kRecvTraceInfo, 0, "[OPS]renderLostRate: %d RecvTmmbrUp: %d Zerolostrate: %d,jitter:%d",
                 ctx->renderLostRate, ctx->bRtcpEnabled.load(), ctx->zeroLostRate.cur, ctx->jitter.cur);
    return NETATE_OK;
}

int32_t NetATE_GetRecvNetStatus(NetATERecvContext *ctx, int32_t kind, NetATERecvNetStatus *out)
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
    if (!NetATE_RecvActive(ctx) || kind < 0 || kind > 3) {
        return NETATE_ERR_STATE;
    }
    const auto pick = [kind](const NetATERecvStat &s) {
        const int32_t v = kind == 0 ? s.cur : kind == 1 ? s.avg : kind == 2 ? s.min : s.max;
        // Without the clamp a negative value would turn into a huge unsigned one.
        return static_cast<uint32_t>(v > 0 ? v : 0);
    };
    // The render loss has no history, so only the current kind can use it; the other kinds read
    // the recorded loss.
    out->lossRate = kind == 0 ? static_cast<uint32_t>(ctx->renderLostRate) : pick(ctx->zeroLostRate);
    out->rtt = ctx->uiRTT;
    out->jitter = pick(ctx->jitter);
    out->bitrate = pick(ctx->recvBitrate);
    out->packetRate = pick(ctx->packetRate);
    // The count of the window still open, whatever the kind; it falls back to 0 when the window
    // closes.
    out->packetsThisSecond = ctx->uiSecondPackets;
    out->codecType = ctx->params.eCodecType;
    return NETATE_OK;
}

}  // namespace vme_v_netate
