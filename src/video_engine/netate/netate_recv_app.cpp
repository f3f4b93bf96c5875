// The peer's APP reports on the receive context: the NetAPP net-state
// report turns into the send context's rate and the encoder settings; the
// older generation's JitterAPP and ExtendAPP mark the peer's generation and
// feed the send context's bandwidth management.
#include <algorithm>

#include "video_engine/netate/netate_app.h"
#include "video_engine/netate/netate_rtcp_ops.h"
#include "video_engine/netate/netate_send_ops.h"

namespace vme_v_netate {
namespace {

constexpr int kAppTraceModule = 8;
constexpr int kAppTraceInfo = 2;

void SetVersion(NetATERecvContext *ctx, int32_t version, const char *text)
{
    if (ctx->_eVer != version) {
        ctx->_eVer = version;
        NETATE_TRACE(kAppTraceModule, kAppTraceInfo, 0, "%s", text);
    }
}

// The encoder settings for bitrate m (kbit/s): selected size and frame
// rate, stored and handed to the callback when m is non-zero.
void UpdateEncoder(NetATERecvContext *ctx, NetATESendContext *send, int32_t m, bool gated,
                   VME_V_NETATE_ENC_SETTING_STRU *setting)
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRate = 0;
    (void)send->qm.SelectResolution(m, &width, &height, &frameRate, false);
    *setting = {m, static_cast<int32_t>(frameRate), static_cast<int32_t>(height), static_cast<int32_t>(width)};
    const VME_V_NETATE_SEND_PARAMS_STRU &p = send->_stSendParams;
    const bool h265Data = p.eCodecType == 2 && p.bDataChannel != 0;
    if (m != 0 && (!gated || !h265Data)) {
        send->stLastEncSetting = *setting;
        if (ctx->pfnSetEncSetting != nullptr) {
            (void)ctx->pfnSetEncSetting(ctx->pOwner, setting, static_cast<uint32_t>(send->packetRate.cur));
        }
    }
}

void ProcessNetApp(NetATERecvContext *ctx, NetATESendContext *send, const uint8_t *data, uint32_t length,
                   uint32_t now)
{
    NetAppReport report{};
    bool shortForm = false;
    if (NetATE_ReadNetAppData(data, length, &report, &shortForm) != NETATE_OK) {
        return;  // other lengths leave the generation as it is
    }
    send->iPeerLossRate = report.lostRate;
    const VME_V_NETATE_SEND_PARAMS_STRU &p = send->_stSendParams;
    const int32_t actual = NetATE_ActualSendBitrate(send, now);  // kbit/s
    VME_V_NETATE_ENC_SETTING_STRU setting{};
    if (!shortForm) {
        SetVersion(ctx, 3, "set _eVer = VME_V_V2R5_NETATE");
        if (p.bEnableARS != 1) {
            return;
        }
        send->_iRecvBitrate = report.curRecvBR;
        SenderNetStateInput input{};
        input.netState = report.netState;
        input.stateType = report.stateType;
        input.lostRate = report.lostRate;
        input.longTermLossRate = report.longTermLossRate;
        input.curRecvBR = report.curRecvBR;
        input.maxRecvBR = report.maxRecvBR;
        input.sendBR = actual;
        send->senderEstimator.ReceiveNetState(input);
        const int32_t u = send->senderEstimator.GetBitrate();
        NetATE_SetCurBitrate(send, u);
        const auto rtt = static_cast<int32_t>(ctx->uiAvgRtt);
        int32_t m = 0;
        if (p.bECAutoCtrl == 1) {
            const uint32_t protect = p.eProtectType;
            if (protect == VME_V_PROTECT_FEC_NACK || protect == VME_V_PROTECT_FEC_NACK_APP ||
                protect == VME_V_PROTECT_FEC_NACK_MCU) {
                send->fec.UpdateRedRateEx(report.lostTimes, report.lostSize, report.lostRate, 0, rtt);
                const int32_t red = send->fec.GetRedRate();
                m = static_cast<int32_t>((100.0 - 0.7 * report.longTermLossRate) * (u * 100 / (red + 100)) / 100.0);
            } else if (protect == VME_V_PROTECT_SEC5_NACK) {
                const float x = NetATE_UpdateRedRate(send, rtt, report.lostTimes, 0, report.lostRate) / 100.0f;
                int32_t redOut = send->fec.GetRedRate();
                m = NetATE_CalcPayloadRate(send, static_cast<uint32_t>(rtt), u, &redOut, x,
                                           static_cast<float>(report.lostRate) / 100.0f);
                send->fec.SetRedRate(redOut);
                NETATE_TRACE(kAppTraceModule, kAppTraceInfo, 0,
                             "SEC5 lostrate %f,iCurBitrate,%d,bitratetmp %d,iEncBitrate %d", static_cast<double>(x), u,
                             u, m);
            } else {
                (void)NetATE_UpdateRedRate(send, rtt, 13, 0, report.lostRate);
                m = u * 100 / (send->fec.GetRedRate() + 100);
            }
        }
        const int32_t red = send->fec.GetRedRate();
        send->iEncBitrate = m;
        UpdateEncoder(ctx, send, m, true, &setting);
        NETATE_TRACE(kAppTraceModule, kAppTraceInfo, 0,
                     "VME_V_V2R5_NETATE, iCurBitrate %4d,iRedRate %3d,iEncBitrate %4d,height %4d,width %4d,"
                     "frameRate %2d",
                     u, red, m, setting.height, setting.width, setting.frameRate);
        return;
    }
    SetVersion(ctx, 2, "set _eVer = VME_V_V2R5");
    send->_iRecvBitrate = report.curRecvBR;
    send->senderEstimator.ReceiveNetState(report.netState, report.lostRate, report.curRecvBR, report.maxRecvBR,
                                          actual);
    const int32_t g = send->senderEstimator.GetBitrate();
    NetATE_SetCurBitrate(send, g);
    if (p.bECAutoCtrl == 1) {
        (void)NetATE_UpdateRedRate(send, static_cast<int32_t>(ctx->uiAvgRtt), 13, 0, report.lostRate);
    }
    const int32_t red = send->fec.GetRedRate();
    const int32_t m = g * 100 / (red + 100);
    send->iEncBitrate = m;
    UpdateEncoder(ctx, send, m, false, &setting);
    NETATE_TRACE(kAppTraceModule, kAppTraceInfo, 0,
                 "VME_V_V2R5, iCurBitrate %4d,iRedRate %3d,iEncBitrate %4d,height %4d,width %4d,frameRate %2d", g, red,
                 m, setting.height, setting.width, setting.frameRate);
}

// The older generation's jitter report: bandwidth management's jitter
// update gives a new rate (bit/s), which with the red rate taken off goes
// to the encoder (rounded down to a multiple of 8 kbit/s).
void ProcessJitterApp(NetATERecvContext *ctx, NetATESendContext *send, const uint8_t *data, uint32_t length)
{
    JitterAppReport report{};
    if (length != kJitterAppSize || NetATE_ReadJitterAppData(data, length, &report) != NETATE_OK) {
        return;
    }
    uint32_t newRate = 0;
    (void)send->bandwidth.JitterReport(report.level, report.jitter, report.value2, report.value3, &newRate);
    VME_V_NETATE_ENC_SETTING_STRU setting{};
    if (ctx->pfnGetEncSetting != nullptr) {
        (void)ctx->pfnGetEncSetting(ctx->pOwner, &setting);
    }
    const VME_V_NETATE_SEND_PARAMS_STRU &p = send->_stSendParams;
    const int32_t red = send->fec.GetRedRate();
    const auto g = static_cast<uint32_t>(static_cast<uint64_t>(newRate) * 100 / static_cast<uint64_t>(red + 100));
    setting.iEncBitrate = static_cast<int32_t>(g / 1000);
    if (g >= 1000 && p.bEnableARS == 1 && !(p.eCodecType == 2 && p.bDataChannel != 0)) {
        setting.iEncBitrate &= ~7;
        send->iEncBitrate = setting.iEncBitrate;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t frameRate = 0;
        (void)send->qm.SelectResolution(setting.iEncBitrate, &width, &height, &frameRate, false);
        setting.width = static_cast<int32_t>(width);
        setting.height = static_cast<int32_t>(height);
        setting.frameRate = static_cast<int32_t>(frameRate);
        if (ctx->pfnSetEncSetting != nullptr) {
            (void)ctx->pfnSetEncSetting(ctx->pOwner, &setting, static_cast<uint32_t>(send->packetRate.cur));
        }
    }
    NETATE_TRACE(kAppTraceModule, kAppTraceInfo, 0, "VME_V_V1R1, iRedRate %3d,newBitrate %4d,jitter %4d", red, newRate,
                 report.jitter);
}

// The older generation's extended loss report: at most once a second it
// re-arms bandwidth management's jitter update and gives it the counts.
void ProcessExtendApp(NetATERecvContext *ctx, NetATESendContext *send, const uint8_t *data, uint32_t length,
                      uint32_t now)
{
    constexpr uint32_t kExtendSpacingMs = 1000;
    ExtendAppReport report{};
    if (length != kExtendAppSize || NetATE_ReadExtendAppData(data, length, &report) != NETATE_OK) {
        return;
    }
    const uint32_t remoteBps = static_cast<uint32_t>(report.remoteReceivedBitrate) * 1000;
    NETATE_TRACE(kAppTraceModule, kAppTraceInfo, 0,
                 "VME_V_V1R1,#RTP extention# Handle app report extend RTCP!lostNum %d lostNumIn2Frm %d "
                 "lostNumIn3Frm %d RemoteReceivedBitrate %d",
                 report.lostNum, report.lostNumIn2Frm, report.lostNumIn3Frm, remoteBps);
    if (ctx->bExtendReportSeen != 0 && now - ctx->uiExtendReportTime < kExtendSpacingMs) {
        return;
    }
    ctx->bExtendReportSeen = 1;
    ctx->uiExtendReportTime = now;
    send->bandwidth.ArmJitterUpdate();
    BweExtendedCounts counts{};
    counts.countA = report.count1;
    counts.lostNum = report.lostNum;
    counts.lostNumIn2Frm = report.lostNumIn2Frm;
    counts.lostNumIn3Frm = report.lostNumIn3Frm;
    counts.countB = report.count2;
    counts.remoteRecvRate = remoteBps;
    const auto actualBps = static_cast<uint32_t>(std::max(NetATE_ActualSendBitrate(send, now), 0)) * 1000;
    (void)send->bandwidth.ExtendedReport(actualBps, counts);
}

}  // namespace

void NetATE_RecvProcessApp(NetATERecvContext *ctx, NetATESendContext *send, uint8_t subtype, const uint8_t *data,
                           uint32_t length, uint32_t now)
{
    if (send->_stSendParams.bEnableTMMBR != 0) {
        return;
    }
    if (subtype == kNetAppSubtype) {
        ProcessNetApp(ctx, send, data, length, now);
    } else if (subtype == kJitterAppSubtype && (ctx->_eVer == 0 || ctx->_eVer == 1)) {
        SetVersion(ctx, 1, "ProcessJitterAPPData, set _eVer = VME_V_V1R1");
        ProcessJitterApp(ctx, send, data, length);
    } else if (subtype == kExtendAppSubtype && (ctx->_eVer == 0 || ctx->_eVer == 1)) {
        SetVersion(ctx, 1, "ProcessExtendAPPData, set _eVer = VME_V_V1R1");
        ProcessExtendApp(ctx, send, data, length, now);
    }
}

}  // namespace vme_v_netate
