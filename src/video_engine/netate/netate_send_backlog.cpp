// The send rate under a transport backlog, and the common step that applies
// a send rate to the send context and the encoder.
#include <algorithm>

#include "video_engine/netate/netate_rtcp_ops.h"
#include "video_engine/netate/netate_send_ops.h"

namespace vme_v_netate {
namespace {

// Turns transport backlog into a send rate and passes the result on to the encoder. Two separate
// entry points, one fed by the unsent packet count and one by unsent socket bytes and signal
// strength, work from the last received TMMBR, return at once while it is 0, and keep their
// progress in the receive context. A rate they decide to apply goes through
// NetATE_ApplySendBitrate, which takes the redundancy share off before the encoder sees it.
// Elapsed times are unsigned differences, so they survive a tick wrap.
constexpr int kBacklogTraceModule = 8;
constexpr int kBacklogTraceInfo = 2;
constexpr uint32_t kReduceSpacingMs = 501;
constexpr uint32_t kRiseSpacingMs = 2001;
constexpr int32_t kWifiBacklogBytes = 10000;
constexpr uint32_t kWifiHoldMs = 5000;
constexpr int32_t kWifiWeakRssi = -74;
constexpr uint32_t kWifiWeakCap = 1000;

// The climb grows with the rate already reached: 240 goes to 260, 1500 to 1580, and from 2000 on
// the step stays at 100.
int32_t RiseStep(int32_t cur)
{
    if (cur < 256) {
        return 20;
    }
    if (cur < 512) {
        return 40;
    }
    if (cur < 1024) {
        return 60;
    }
    return cur < 2000 ? 80 : 100;
}

}  // namespace

void NetATE_ApplySendBitrate(NetATERecvContext *ctx, NetATESendContext *send, int32_t g, uint32_t now)
{
    const VME_V_NETATE_SEND_PARAMS_STRU &p = send->_stSendParams;
    NetATE_SetCurBitrate(send, g);
    const int32_t red = send->fec.GetRedRate();
    ctx->_iLastRedRate = red;
    // Redundancy is a percentage on top of the media rate, so g covers both parts: 1300 with a red
    // rate of 30 leaves 1000 for the encoder.
    const int32_t e = g * 100 / (red + 100);
    send->iEncBitrate = e;
    if (e != send->stLastEncSetting.iEncBitrate) {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t frameRate = 0;
        (void)send->qm.SelectResolution(e, &width, &height, &frameRate, false);
        // A zero rate, ARS switched off, or codec type 2 on a data channel leaves the encoder
        // setting untouched, although iEncBitrate above already holds the new value.
        if (e != 0 && p.bEnableARS == 1 && !(p.eCodecType == 2 && p.bDataChannel != 0)) {
            send->stLastEncSetting = {e, static_cast<int32_t>(frameRate), static_cast<int32_t>(height),
                                      static_cast<int32_t>(width)};
            if (ctx->pfnSetEncSetting != nullptr) {
                (void)ctx->pfnSetEncSetting(ctx->pOwner, &send->stLastEncSetting,
                                            static_cast<uint32_t>(send->packetRate.cur));
            }
        }
    }
    ctx->uiTmmbrChangeTime = now;
}

// Compares the queue with its length at the previous call and cuts, raises or keeps the rate.
// Exactly 5 waiting packets without growth is the neutral case, where neither branch runs.
void NetATE_SetRateByUnsentPktCount(NetATERecvContext *ctx, NetATESendContext *send, uint32_t now)
{
    const uint32_t tmmbr = ctx->_uiLastRecvTmmbr;
    if (tmmbr == 0) {
        return;
    }
    if (ctx->uiBacklogRate == 0) {
        ctx->uiBacklogRate = tmmbr;
    }
    const VME_V_NETATE_SEND_PARAMS_STRU &p = send->_stSendParams;
    const int32_t u = send->_iUnsentPktCount.load();
    const int32_t previous = send->_iLastUnsentPktCount;
    // Stored before the early return below, so growth is measured from call to call even while a
    // cut is being held back.
    send->_iLastUnsentPktCount = u;
    const int32_t cur = send->_iCurBitrate.load();
    int32_t rate = cur;
    // Growth counts only from a non-empty queue: 2 to 3 triggers a cut, 0 to 3 does not.
    if (u > 5 || (previous > 0 && previous < u)) {
        // Cuts are at least 501 ms apart, so one backlog is not punished on every call.
        // bBacklogReduced lets the first cut through, when no earlier cut time exists.
        if (ctx->bBacklogReduced != 0 && now - ctx->uiBacklogReduceTime < kReduceSpacingMs) {
            return;
        }
        // Both queue length and growth pick the depth, a tenth, a fifth or a third. With 25
        // waiting after 3, 25 exceeds 3 + 20, so 900 falls to 600.
        int32_t reduced = cur - cur / 10;
        if (u > 40 || u > previous + 20) {
            reduced = cur - cur / 3;
        } else if (u > 20 || u > previous + 10) {
            reduced = cur - cur / 5;
        }
        reduced = std::max(reduced, static_cast<int32_t>(p.uiMinBandWidth));
        ctx->uiBacklogRate = static_cast<uint32_t>(reduced);
        ctx->uiBacklogChangeTime = now;
        ctx->uiBacklogReduceTime = now;
        ctx->bBacklogReduced = 1;
        rate = std::min(static_cast<int32_t>(tmmbr), reduced);
        NETATE_TRACE(kBacklogTraceModule, kBacklogTraceInfo, 0, "_iUnsentPktCount %d iCurBitrate %d, _uiLastRecvTmmbr %d",
                     u, cur, tmmbr);
    } else if (u <= 4 && now - ctx->uiBacklogChangeTime >= kRiseSpacingMs) {
        // The climb may pass the TMMBR by a tenth, within the configured maximum. A current rate
        // already above this ceiling is pulled down here: 1200 with a TMMBR of 1000 becomes 1100.
        const auto ceiling = static_cast<int32_t>(std::min<double>(1.1 * tmmbr, p.uiMaxBandWidth));
        rate = std::min(cur + RiseStep(cur), ceiling);
        ctx->uiBacklogRate = static_cast<uint32_t>(rate);
        ctx->uiBacklogChangeTime = now;
        NETATE_TRACE(kBacklogTraceModule, kBacklogTraceInfo, 0, "rise after block iCurBitrate %d, _uiLastRecvTmmbr %d",
                     rate, tmmbr);
    }
    if (rate == cur) {
        return;
    }
    // Repeats the floor because the TMMBR, which limits both branches, can itself lie below the
    // minimum bandwidth.
    rate = std::max(rate, static_cast<int32_t>(p.uiMinBandWidth));
    // The value goes in before the flag, and the flag before the wake, so the woken thread finds
    // the TMMBN ready.
    send->rtcpSender.SetTmmbnBitrate(static_cast<uint32_t>(rate));
    send->bTmmbnPending = 1;
    send->wake.Set();
    NetATE_ApplySendBitrate(ctx, send, rate, now);
    NETATE_TRACE(kBacklogTraceModule, kBacklogTraceInfo, 0, "Recv TMMBR %d, wifirate:%d, iRedRate %d, iEncBitrate %d",
                 tmmbr, rate, ctx->_iLastRedRate, send->iEncBitrate.load());
}

void NetATE_SetWiFiRate(NetATERecvContext *ctx, NetATESendContext *send, uint32_t now)
{
    const uint32_t tmmbr = ctx->_uiLastRecvTmmbr;
    const int32_t rssi = send->iWiFiRSSI;
    // An RSSI of 0 is treated as no reading.
    if (tmmbr == 0 || rssi == 0) {
        return;
    }
    const VME_V_NETATE_SEND_PARAMS_STRU &p = send->_stSendParams;
    if (ctx->bWifiStarted == 0) {
        ctx->uiWifiRate = tmmbr;
        ctx->uiWifiTarget = tmmbr;
        ctx->bWifiStarted = 1;
    }
    uint32_t g = 0;
    const int32_t backlog = send->_iSocketUnsentDataLen.load();
    if (backlog > kWifiBacklogBytes) {
        if (tmmbr < ctx->uiWifiTarget) {
            ctx->uiWifiTarget = tmmbr;
        }
        // A negative rate is clamped before the cast, which would otherwise make it a huge
        // unsigned number.
        g = static_cast<uint32_t>(std::max(send->_iCurBitrate.load(), 0));
        // Within 5000 ms of the last applied Wi-Fi rate, a backlog may lower the rate but not lift
        // it above the stored one.
        if (now - ctx->uiWifiChangeTime <= kWifiHoldMs && g >= ctx->uiWifiRate) {
            g = ctx->uiWifiRate;
        }
        if (g < p.uiMinBandWidth) {
            g = p.uiMinBandWidth;
            NETATE_TRACE(kBacklogTraceModule, kBacklogTraceInfo, 0, "_pSendNetATE->_stSendParams.uiMinBandWidth %d ",
                         p.uiMinBandWidth);
        }
        ctx->uiWifiRate = g;
        NETATE_TRACE(kBacklogTraceModule, kBacklogTraceInfo, 0,
                     "_iSocketUnsentDataLen %d iCurBitrate %d, _uiLastRecvTmmbr %d, congestionindex %d", backlog, g,
                     tmmbr, (backlog - kWifiBacklogBytes) / 2000 + 2);
    } else if (ctx->uiWifiRate == ctx->uiWifiTarget) {
        // Rate equal to target means no recovery is under way, so both follow the TMMBR. With a
        // usable signal nothing is applied; a weak one goes on to the cap below.
        ctx->uiWifiRate = tmmbr;
        ctx->uiWifiTarget = tmmbr;
        if (rssi >= kWifiWeakRssi) {
            return;
        }
        g = tmmbr;
    } else {
        // A weaker signal waits longer before climbing: -60 gives level 2, so more than 4000 ms
        // must pass.
        const uint32_t level = rssi >= -54 ? 1 : (rssi >= -64 ? 2 : (rssi >= kWifiWeakRssi ? 3 : 4));
        if (now - ctx->uiWifiChangeTime > level * 2000) {
            // Climbs by a tenth of the target: 1500 with a target of 2000 becomes 1700. Reaching
            // the target ends the recovery.
            ctx->uiWifiRate = std::min({ctx->uiWifiRate + ctx->uiWifiTarget / 10, ctx->uiWifiTarget, p.uiMaxBandWidth});
            NETATE_TRACE(kBacklogTraceModule, kBacklogTraceInfo, 0,
                         "rise after block signallevel %d iCurBitrate %d, _uiLastRecvTmmbr %d", level, ctx->uiWifiRate,
                         tmmbr);
        }
        if (tmmbr < ctx->uiWifiRate) {
            ctx->uiWifiRate = tmmbr;
            ctx->uiWifiTarget = tmmbr;
        }
        g = ctx->uiWifiRate;
    }
    if (rssi < kWifiWeakRssi) {
        const uint32_t cap = std::min<uint32_t>(p.uiMaxBandWidth, kWifiWeakCap);
        if (g > cap) {
            NETATE_TRACE(kBacklogTraceModule, kBacklogTraceInfo, 0, "iWiFiRSSI:%d <= -75 Change curBitRate:%d to %u",
                         rssi, g, cap);
            g = cap;
        }
        ctx->uiWifiRate = g;
        // Redundancy is raised before the apply step, which reads it to split the rate: at 30, a
        // capped 1000 leaves 769 for the encoder.
        if (send->fec.GetRedRate() <= 29) {
            send->fec.SetRedRate(30);
        }
    }
    NetATE_ApplySendBitrate(ctx, send, static_cast<int32_t>(g), now);
    ctx->uiWifiChangeTime = now;
}

}  // namespace vme_v_netate
