// The Wi-Fi link information of a send context: the numbers are kept for
// the rate limits; a new access point asks for a key frame. The caller's
// BSSID is read within its 40 bytes and never written; the log line carries
// it masked like other addresses. Also the send status query.
#include <string.h>

#include "support/securec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/trace.h"
#include "video_engine/netate/netate_recv_context.h"
#include "video_engine/netate/netate_send_ops.h"

namespace vme_v_netate {
namespace {

constexpr int kWifiTraceModule = 8;
constexpr int kWifiTraceInfo = 2;

}  // namespace

void NetATE_SetWIFIInfo(NetATESendContext *ctx, int32_t rssi, int32_t linkSpeed, int32_t frequency,
                        const char *bssid)
{
    ctx->iWiFiRSSI = rssi;
    ctx->iWiFiLinkSpeed = linkSpeed;
    ctx->iWiFiFrequency = frequency;
    char incoming[kSendBssidSize] = {};
    if (bssid != nullptr) {
        // At most 39 characters of the caller's (possibly unterminated) text.
        memcpy(incoming, bssid, strnlen(bssid, kSendBssidSize - 1));
    }
    NetATERecvContext *recv = ctx->_pRecvNetATE;
    if (strncmp(incoming, ctx->szWiFiBssid, kSendBssidSize) != 0 && recv != nullptr) {
        NETATE_TRACE(kWifiTraceModule, kWifiTraceInfo, 0, "AP CHANGED!");
        ctx->bNeedFir = 1;
        if (recv->pfnRequestKeyFrame != nullptr) {
            (void)recv->pfnRequestKeyFrame(recv->pOwner);
        }
    }
    memcpy(ctx->szWiFiBssid, incoming, sizeof(incoming));
    char masked[kSendBssidSize + 8] = {};
    vme_engine::GetMaskStr(ctx->szWiFiBssid, masked, sizeof(masked));
    NETATE_TRACE(kWifiTraceModule, kWifiTraceInfo, 0, "RSSI %d, linkspeed %d, frequency %d,WIFIBSSID %s", rssi,
                 linkSpeed, frequency, masked);
}

namespace {

int32_t Pick(const NetATEStatValue &value, int32_t kind)
{
    switch (kind) {
        case 0:
            return value.cur;
        case 1:
            return value.avg;
        case 2:
            return value.min;
        default:
            return value.max;
    }
}

}  // namespace

int32_t NetATE_GetSendNetStatus(NetATESendContext *ctx, int32_t kind, NetATESendNetStatus *out)
{
    const VME_V_NETATE_SEND_PARAMS_STRU &p = ctx->_stSendParams;
    const bool active = ctx->eChannelType == VME_V_DATATYPE_ONLY_RTCP ||
                        NetATE_RtpActive(static_cast<int32_t>(p.eProtectType), static_cast<int32_t>(p.eCodecType));
    if (!active || kind < 0 || kind > 3 || ctx->pSendLock == nullptr) {
        return NETATE_ERR_STATE;
    }
    vme_engine::CriticalSectionScope lock(ctx->pSendLock);
    out->inputBitrate = Pick(ctx->inputBitrate, kind) / 1000;
    out->redRate = Pick(ctx->redRate, kind);
    out->peerLossRate = ctx->iPeerLossRate;
    out->sendFrameRate = Pick(ctx->sendFrameRate, kind);
    out->sendBitrate = Pick(ctx->sendBitrate, kind);
    out->packetRate = Pick(ctx->packetRate, kind);
    return NETATE_OK;
}

}  // namespace vme_v_netate
