// The report-driven rate (TMMBR off, a peer of the first protocol
// generation or a FEC scheme that follows reports): the peer's report
// blocks feed the send context's bandwidth management, whose estimate
// becomes the send rate and, with the red rate taken off, the encoder's
// bitrate.
#include <algorithm>
#include <cmath>

#include "video_engine/netate/netate_recv_ops.h"
#include "video_engine/netate/netate_rtcp_ops.h"
#include "video_engine/netate/netate_send_ops.h"

namespace vme_v_netate {
namespace {

constexpr int kReportTraceModule = 8;
constexpr int kReportTraceInfo = 2;
constexpr uint32_t kReportSpacingMs = 1000;
constexpr uint32_t kLongIntervalMs = 6000;

bool ReportDrivenProtect(uint32_t protect)
{
    return protect == VME_V_PROTECT_FEC || protect == VME_V_PROTECT_FEC_NACK ||
           protect == VME_V_PROTECT_FEC_NACK_APP || protect == VME_V_PROTECT_FEC_NACK_MCU;
}

}  // namespace

// Runs inside the receive lock held by NetATE_Recv_PutRTCP. Each report that passes the checks
// feeds the bandwidth management, but the estimate and the rates drawn from it are taken at most
// once per kReportSpacingMs.
void NetATE_RecvReportDrivenRate(NetATERecvContext *ctx, NetATESendContext *send, const NetATERtcpInfo &info,
                                 uint32_t now)
{
    const VME_V_NETATE_SEND_PARAMS_STRU &p = send->_stSendParams;
    if (p.bEnableTMMBR == 1 || info.reportPresent == 0) {
        return;
    }
    // Version 1 follows reports under any protection type, version 0 only under the types in
    // ReportDrivenProtect; other versions leave here.
    if (!(ctx->_eVer == 1 || (ctx->_eVer == 0 && ReportDrivenProtect(p.eProtectType)))) {
        return;
    }
    // Clamped at zero before the cast, since a negative rate would become a huge unsigned one.
    const uint32_t actualBps = static_cast<uint32_t>(std::max(NetATE_ActualSendBitrate(send, now), 0)) * 1000;
    (void)send->bandwidth.ReceiverReport(static_cast<uint16_t>(info.extendedHighestSeq), info.cumulativeLost,
                                         info.fractionLost, info.rtt, 0, actualBps, info.jitter, nullptr,
                                         ctx->bSsrcReset != 0);
    // Cleared only once a report has carried the flag, so an SSRC reset stays pending across
    // reports turned away by the checks above.
    ctx->bSsrcReset = 0;
    if (ctx->bJitterArmed == 0 || now - ctx->uiJitterArmTime >= kReportSpacingMs) {
        send->bandwidth.ArmJitterUpdate();
        ctx->bJitterArmed = 1;
        ctx->uiJitterArmTime = now;
    }
    if (ctx->bRateReportSeen != 0 && now - ctx->uiRateReportTime < kReportSpacingMs) {
        return;
    }
    // Has to be worked out before uiRateReportTime is overwritten: a gap of 7000 ms gives true,
    // one of 6000 ms false, and the first pass false.
    const bool longInterval = ctx->bRateReportSeen != 0 && now - ctx->uiRateReportTime > kLongIntervalMs;
    ctx->bRateReportSeen = 1;
    ctx->uiRateReportTime = now;
    uint32_t newRate = 0;  // bit/s
    BweEstimateOutputs outputs{};
    (void)send->bandwidth.Estimate(&newRate, &outputs);
    int32_t red = 0;
    if (p.bEnableARS == 1) {
        if (p.bECAutoCtrl == 1) {
            // Loss as a fraction of 255 becomes percent, rounded up: 64 gives 25.1 and so 26.
            const float loss = std::ceil(static_cast<float>(outputs.fraction) * 100.0f / 255.0f);
            (void)NetATE_UpdateRedRate(send, static_cast<int32_t>(ctx->uiAvgRtt), 13, longInterval ? 1 : 0, loss);
        }
        red = send->fec.GetRedRate();
        NetATE_SetCurBitrate(send, static_cast<int32_t>(newRate / 1000));
        // 1000000 bit/s with red 20 leaves 833333 for the encoder, so 833 kbit/s, which the mask
        // below lowers to 832, a multiple of 8. The product needs 64 bits because newRate * 100
        // passes 32 bits above about 42.9 Mbit/s.
        const auto f = static_cast<uint32_t>(static_cast<uint64_t>(newRate) * 100 / static_cast<uint64_t>(red + 100));
        auto e = static_cast<int32_t>(f / 1000);
        send->iEncBitrate = e;
        const bool h265Data = p.eCodecType == 2 && p.bDataChannel != 0;
        if (f >= 1000 && !h265Data) {
            e &= ~7;
            send->iEncBitrate = e;
            uint32_t width = 0;
            uint32_t height = 0;
            uint32_t frameRate = 0;
            (void)send->qm.SelectResolution(e, &width, &height, &frameRate,
                                            now - ctx->uiTmmbrChangeTime > kLongIntervalMs);
            // Filled by position, with height ahead of width, the reverse of the order
            // SelectResolution takes them in.
            VME_V_NETATE_ENC_SETTING_STRU setting{e, static_cast<int32_t>(frameRate), static_cast<int32_t>(height),
                                                  static_cast<int32_t>(width)};
            if (ctx->pfnSetEncSetting != nullptr) {
                (void)ctx->pfnSetEncSetting(ctx->pOwner, &setting, static_cast<uint32_t>(send->packetRate.cur));
            }
            NETATE_TRACE(kReportTraceModule, kReportTraceInfo, 0,
                         "_eVer=%d,bMCUMode=%d, iRedRate %3d,newBitrate %4d,LossOutPut %2d,height %4d,width %4d,"
                         "frameRate %2d",
                         ctx->_eVer, p.eProtectType == VME_V_PROTECT_FEC_NACK_MCU ? 1 : 0, red, newRate,
                         outputs.fraction, setting.height, setting.width, setting.frameRate);
        }
    }
    // Also reached with bEnableARS off, when 0 is stored and the estimate sets no bitrate here.
    ctx->_iLastRedRate = red;
}

}  // namespace vme_v_netate
