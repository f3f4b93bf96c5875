// The rate feedback of TMMBR and TMMBN: a TMMBR of the peer becomes the
// send context's bitrate and the encoder's settings and is answered with a
// TMMBN; a TMMBN of the peer ends the repetition of a matching TMMBR and,
// unless it echoes a value sent lately, is kept for the estimator.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <atomic>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_recv_ops.h"
#include "video_engine/netate/netate_rtcp_ops.h"
#include "video_engine/netate/netate_send_ops.h"

namespace vme_v_netate {
namespace {

// Converts a requested bitrate into a send rate and an encoder setting: the value is limited to
// the bandwidth range, handed to the send context, reduced by the FEC red rate and matched with a
// picture size before the encoder callback runs. Peer requests, engine assignments, the periodic
// probe and changes of the red rate each take a variant of this path, while ABR adjusts the
// encoder alone from the measured send rate. They share the last raw, capped and applied values
// and the change time in the receive context, so the order in which these are read and overwritten
// matters. The TMMBR and TMMBN bookkeeping for the opposite direction lives in the send context.
constexpr int kRateTraceModule = 8;
constexpr int kRateTraceInfo = 2;
constexpr int32_t kTmmbrNotifyEvent = 408;
// Past this time since the last TMMBR change the size selection is forced; the same limit marks a
// long gap between two reports.
constexpr uint32_t kForcedSelectMs = 6000;
constexpr uint32_t kEchoSpread = 5;

// Loss discount of a bitrate at a short round trip: the mean loss (at most
// 30 %) taken off.
uint32_t LossDiscounted(const NetATESendContext *send, uint32_t v)
{
    if (send->uiCurRtt > 140) {
        return v;
    }
    // The fraction is dropped: a mean loss of 12.7 takes 12 % off, so 1000 becomes 880.
    const uint32_t loss = static_cast<uint32_t>(std::min(std::max(send->fMeanLoss, 0.0f), 30.0f));
    return (100 - loss) * v / 100;
}

constexpr uint32_t kProbeIntervalMs = 999;
constexpr uint32_t kLevelHoldMs = 300000;
constexpr uint32_t kSmallPicture = 230400;

bool EitherMode2(const NetATERecvContext *ctx, const NetATESendContext *send)
{
    return ctx->params.StreamMode == 2 || send->_stSendParams.StreamMode == 2;
}

// Selected size, the base layer's red-rate halving for small pictures and
// the encoder callback, as the TMMBR paths apply an encoder bitrate e.
// updateDue: an engine-assigned TMMBR reaches the encoder only below the
// last applied value or at least at the ABR ceiling.
void ApplyEncoderBitrate(NetATERecvContext *ctx, NetATESendContext *send, int32_t e, uint32_t raw, bool forced,
                         uint32_t now, bool anyMultiStream = false, bool updateDue = true)
{
    const VME_V_NETATE_SEND_PARAMS_STRU &p = send->_stSendParams;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRate = 0;
    (void)send->qm.SelectResolution(e, &width, &height, &frameRate, forced);
    send->iEncBitrate = e;
    // A product of 0 means no size was selected. The comparison is strict, so 640x360, exactly
    // 230400 pixels, is not halved.
    if (width * height != 0 && width * height < kSmallPicture) {
        const int32_t r = ctx->m_bLRedRate;
        // The callers have already computed e from the old rate, so the halving affects later
        // readers of the field and not this bitrate. A rate of 50 becomes 25, and 150 becomes 50.
        ctx->m_bLRedRate = r <= 100 ? r / 2 : 50;
    }
    VME_V_NETATE_ENC_SETTING_STRU setting{e, static_cast<int32_t>(frameRate), static_cast<int32_t>(height),
                                          static_cast<int32_t>(width)};
    bool apply = e != 0;
    // A request of 0 leaves the encoder at a token 10 kbit/s and one frame a second. Setting apply
    // is needed because e may be 0 here, which would otherwise suppress the callback.
    if (raw == 0 && (anyMultiStream ? p.StreamMode != 0 : p.StreamMode == 1)) {
        setting.iEncBitrate = 10;
        setting.frameRate = 1;
        apply = true;
    }
    if (apply && updateDue && p.bEnableARS == 1 && !(p.eCodecType == 2 && p.bDataChannel != 0)) {
        // Stored even without a callback, since ABR takes the bitrate in it as the base of its
        // next rise.
        send->stLastEncSetting = setting;
        if (ctx->pfnSetEncSetting != nullptr) {
            (void)ctx->pfnSetEncSetting(ctx->pOwner, &setting, static_cast<uint32_t>(send->packetRate.cur));
        }
    }
    (void)now;
}

// Starts at -1, which no computed rate equals, so the first one is logged; after that only a
// change is.
std::atomic<int32_t> g_lastLoggedBaseRed{-1};  // process-wide, shared by all contexts

bool H265Data(const VME_V_NETATE_SEND_PARAMS_STRU &p)
{
    return p.eCodecType == 2 && p.bDataChannel != 0;
}

// A screen stream of the H.265 data-channel option follows a TMMBR only
// down at once: a rise waits for the next TMMBR (the smaller of this and
// the last raw one), and a value at or above the maximum keeps 20 % for
// the data share. Other channels take t as it is.
uint32_t DataChannelCap(NetATERecvContext *ctx, NetATESendContext *send, uint32_t t)
{
    const VME_V_NETATE_SEND_PARAMS_STRU &p = send->_stSendParams;
    if (!H265Data(p) || p.h265DataChannelOption != 1) {
        return t;
    }
    // Drops the override of the previous request; OverrideForCap sets a new one later if the cap
    // still holds the value down.
    send->fec.SetOverRate(0);
    // Callers must store the new raw value only after this call, or the minimum would compare t
    // with itself. With a last raw value of 800, a request of 1200 gives 800 now and 1200 when it
    // is repeated.
    const uint32_t c = ctx->uiLastRawTmmbr != 0 ? std::min(t, ctx->uiLastRawTmmbr) : t;
    ctx->uiCappedTmmbr = c;
    // With a maximum of 1000, a value of 1000 gives 800 while 999 stays 999. The field above keeps
    // the value before this reduction.
    return c < p.uiMaxBandWidth ? c : c * 80 / 100;
}

// An H.265 data channel whose capped value is below the raw TMMBR gives
// the difference to FEC as its override rate (on top of the red rate).
void OverrideForCap(NetATESendContext *send, uint32_t raw, uint32_t capped, int32_t red, int32_t e)
{
    if (H265Data(send->_stSendParams) && capped < raw && e > 0) {
        // With raw 1200, capped 800, e 500 and red 20, the override is 20 + 400 * 100 / 500 = 100.
        // The test for a positive e also guards the division.
        send->fec.SetOverRate(red + static_cast<int32_t>((raw - capped) * 100 / static_cast<uint32_t>(e)));
    }
}

}  // namespace

void NetATE_CalcBaseLayerRedRate(NetATERecvContext *ctx, uint32_t available, uint32_t streamMax, uint32_t rtt,
                                 uint32_t now)
{
    // With neither value known there is nothing to judge by, so level and rate stay as they were.
    if (available == 0 && streamMax == 0) {
        return;
    }
    const int32_t level = rtt >= 1000 ? 2 : (rtt >= 200 ? 1 : 0);
    // An equal level also renews the time, so the hold runs from the last moment the round trip
    // was still that long.
    if (level >= ctx->iBaseRedLevel) {
        ctx->iBaseRedLevel = level;
        ctx->uiBaseRedLevelTime = now;
    } else if (now - ctx->uiBaseRedLevelTime > kLevelHoldMs) {
        // The time restarts with each step, so falling from level 2 to 0 takes two full holds.
        ctx->iBaseRedLevel--;
        ctx->uiBaseRedLevelTime = now;
    }
    int32_t red = 0;
    if (ctx->iBaseRedLevel == 2 && streamMax > 0 && available > streamMax) {
        // Available 1500 over a stream maximum of 1000 is a headroom of 0.5 and gives 100; from
        // 2000 on it stays at 150. Level 2 without headroom falls through to 50.
        const double headroom = std::min(static_cast<double>(available - streamMax) / streamMax, 1.0);
        red = 50 + static_cast<int32_t>(headroom * 100);
    } else if (ctx->iBaseRedLevel >= 1) {
        red = 50;
    }
    ctx->m_bLRedRate = red;
    if (g_lastLoggedBaseRed.exchange(red) != red) {
        NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "m_bLRedRate:%d,curRtt:%d,availBw:%d,streamMaxBr:%d", red,
                     rtt, available, streamMax);
    }
}

void NetATE_RecvTmmbrProbe(NetATERecvContext *ctx, NetATESendContext *send, uint32_t now)
{
    const VME_V_NETATE_SEND_PARAMS_STRU &p = send->_stSendParams;
    if (p.bEnableTMMBR != 1 || now - ctx->uiTmmbrChangeTime <= kProbeIntervalMs) {
        return;
    }
    uint32_t v = ctx->_uiLastRecvTmmbr;
    const bool activeH265Data = H265Data(p) && p.h265DataChannelOption == 1 && ctx->bTmmbrActive != 0;
    if (activeH265Data) {
        // The capped value until the raw TMMBR has held for 5 s.
        constexpr uint32_t kRawAfterMs = 5000;
        v = now - ctx->uiTmmbrChangeTime > kRawAfterMs ? ctx->uiLastRawTmmbr : ctx->uiCappedTmmbr;
        // Clears the FEC override, which belonged to the capped value of an earlier request.
        send->fec.SetOverRate(0);
    } else if (v == 0 && ctx->bTmmbrWasZero == 0) {
        // Before any request the configured bandwidth is the starting point. An explicit request
        // of 0 is told apart by bTmmbrWasZero and is not replaced.
        v = p.curbw;
        ctx->_uiLastRecvTmmbr = v;
    }
    const bool mode2 = EitherMode2(ctx, send);
    if (ctx->bTmmbrActive == 0) {
        // Grows from the stored value at each probe: 500, 550, 605. Once a TMMBR is active this
        // step is skipped and the value is only re-applied.
        v = v * 110 / 100;
        if (mode2 && v > p.uiMaxBandWidth) {
            v = p.uiMaxBandWidth;
        }
        ctx->_uiLastRecvTmmbr = v;
    }
    // Since the rise above already stops at the maximum in mode 2, the factor 3 matters only for a
    // value that came from an active TMMBR.
    const uint32_t k = mode2 ? 3 : 1;
    if (v > k * p.uiMaxBandWidth) {
        NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "current bitrate %d, set bitrate max(%d) * rate(%f) \n", v,
                     p.uiMaxBandWidth, static_cast<double>(k));
        v = k * p.uiMaxBandWidth;
    } else if (v != 0 && v < p.uiMinBandWidth) {
        NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "current bitrate %d,set bitrate min %d\n", v,
                     p.uiMinBandWidth);
        v = p.uiMinBandWidth;
    }
    NetATE_SetCurBitrate(send, static_cast<int32_t>(activeH265Data ? ctx->uiLastRawTmmbr : v));
    const int32_t red = send->fec.GetRedRate();
    ctx->_iLastRedRate = red;
    const uint32_t available = H265Data(p) && v >= p.uiMaxBandWidth ? v * 8 / 10 : v;
    const uint32_t discounted = LossDiscounted(send, available);
    NetATE_CalcBaseLayerRedRate(ctx, discounted, p.uiMaxBandWidth, send->uiCurRtt, now);
    const int32_t r = ctx->m_bLRedRate;
    const auto kbit = static_cast<int32_t>(discounted);
    // When the base layer's rate is higher, the mean of both rates is taken off, with r counted as
    // at most 100. For 1000 kbit/s, red 20 and r 50 the mean is 35 and e is 740; with red 50 and r
    // 50 it is 666.
    int32_t e = red < r ? kbit * 100 / (((red + std::min(r, 100)) >> 1) + 100) : kbit * 100 / (red + 100);
    if (red > 49 && p.eProtectType == VME_V_PROTECT_FEC_NACK_MCU) {
        // Takes off 15 %, but never more than 100 kbit/s: 600 becomes 510 and 1000 becomes 900.
        e -= std::min(static_cast<int32_t>(0.15 * e), 100);
    }
    if (mode2 && e > static_cast<int32_t>(p.uiMaxBandWidth)) {
        e = static_cast<int32_t>(p.uiMaxBandWidth);
    }
    NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "bEnableTMMBR=TRUE, iCurBitrate %d, iRedRate %d, iEncBitrate %d",
                 v, red, e);
    ApplyEncoderBitrate(ctx, send, e, v, true, now);
    // The limited value is kept, so the next probe rises from what was really applied and cannot
    // run away beyond the range.
    ctx->_uiLastRecvTmmbr = v;
    ctx->uiTmmbrChangeTime = now;
}

void NetATE_RecvAbr(NetATERecvContext *ctx, NetATESendContext *send, uint32_t now)
{
    constexpr int32_t kAbrRiseCount = 59;
    constexpr uint32_t kAbrRiseSpacingMs = 30000;
    const VME_V_NETATE_SEND_PARAMS_STRU &p = send->_stSendParams;
    if (p.bDataChannel != 0 || p.bEnableTMMBR != 1) {
        return;
    }
    const int32_t actual = NetATE_ActualSendBitrate(send, now);  // kbit/s
    const int32_t allowed = std::min(static_cast<int32_t>(p.uiMaxBandWidth), send->_iCurBitrate.load());
    const int32_t red = send->fec.GetRedRate();
    // Goes to the encoder directly, with a forced size selection and without the updateDue test of
    // the TMMBR paths.
    auto update = [&](int32_t e) {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t frameRate = 0;
        (void)send->qm.SelectResolution(e, &width, &height, &frameRate, true);
        send->stLastEncSetting = {e, static_cast<int32_t>(frameRate), static_cast<int32_t>(height),
                                  static_cast<int32_t>(width)};
        if (ctx->pfnSetEncSetting != nullptr) {
            (void)ctx->pfnSetEncSetting(ctx->pOwner, &send->stLastEncSetting,
                                        static_cast<uint32_t>(send->packetRate.cur));
        }
    };
    // With 1000 allowed, a send rate under 200 counts 2, under 400 counts 1, under 800 takes 1
    // off, and from 800 on the count is cleared. At the fastest, 30 reports in a row reach the 60
    // a rise needs.
    if (actual < allowed / 5) {
        ctx->_abr_rise_count += 2;
    } else if (actual < 2 * allowed / 5) {
        ctx->_abr_rise_count += 1;
    } else if (actual < 4 * allowed / 5) {
        ctx->_abr_rise_count -= 1;
    } else {
        ctx->_abr_rise_count = 0;
        // The ceiling doubles as the mark of an earlier rise, so the encoder is set back once and
        // not on every report with a high send rate.
        if (ctx->uiAbrCeiling != 0) {
            ctx->uiAbrCeiling = 0;
            send->iEncBitrate = 0;
            const int32_t e = allowed * 100 / (red + 100);
            update(e);
            NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "ABR reduce EncBitrate curbitrate is %d ", e);
        }
    }
    NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "ABR rise EncBitrate _abr_rise_count is %d ",
                 ctx->_abr_rise_count);
    // bAbrRisen lets the first rise pass without the spacing, when no earlier rise time exists.
    if (ctx->_abr_rise_count > kAbrRiseCount && (ctx->bAbrRisen == 0 || now - ctx->uiLastAbrRise > kAbrRiseSpacingMs)) {
        // Restarting at 20 instead of 0 lets a lasting shortfall reach the next rise after 20
        // reports that count 2.
        ctx->_abr_rise_count = 20;
        ctx->bAbrRisen = 1;
        ctx->uiLastAbrRise = now;
        const auto last = static_cast<uint32_t>(std::max(send->stLastEncSetting.iEncBitrate, 0));
        // A last bitrate of 500 with no ceiling gives 600, and the next rise gives 720. The TMMBR
        // paths compare against this ceiling too, so raising it also holds back their smaller
        // increases.
        ctx->uiAbrCeiling = std::min<uint32_t>(p.uiMaxBandWidth,
                                               static_cast<uint32_t>(1.2 * std::max(ctx->uiAbrCeiling, last)));
        // Fails once the encoder is already at the maximum, so no repeated setting goes out.
        if (ctx->uiAbrCeiling > last && p.bEnableARS == 1) {
            send->iEncBitrate = 0;
            update(static_cast<int32_t>(ctx->uiAbrCeiling));
            NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "ABR rise EncBitrate curbitrate is %d ",
                         ctx->uiAbrCeiling);
        }
    }
}

float NetATE_UpdateRedRate(NetATESendContext *ctx, int32_t rtt, int32_t sampleValue, int32_t longInterval, float x)
{
    // The deviation is measured against the mean of the previous call, before the new sample
    // enters the window.
    const float previousMean = ctx->fMeanLoss;
    double squares = 0;
    for (uint32_t i = 0; i + 1 < kSendLossWindow; ++i) {
        const double d = ctx->afLossWindow[i] - previousMean;
        squares += d * d;
    }
    const auto deviation = static_cast<float>(std::sqrt(squares / kSendLossWindow));
    double sum = 0;
    // Shifts the window by one place, dropping the oldest sample, and sums the rest on the way.
    for (uint32_t i = 0; i + 1 < kSendLossWindow; ++i) {
        ctx->afLossWindow[i] = ctx->afLossWindow[i + 1];
        sum += ctx->afLossWindow[i];
    }
    ctx->afLossWindow[kSendLossWindow - 1] = x;
    sum += x;
    const auto mean = static_cast<float>(sum / kSendLossWindow);
    const VME_V_NETATE_SEND_PARAMS_STRU &p = ctx->_stSendParams;
    // Adding the deviation makes unsteady loss count for more: a mean of 4 with a deviation of 3
    // is reported to FEC as 7. Other configurations pass the newest sample unsmoothed.
    const float given = (p.eProtectType == VME_V_PROTECT_FEC_NACK && p.bEnableTMMBR == 1) ? mean + deviation : x;
    ctx->fec.UpdateRedRate(rtt, longInterval, given);
    NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "rtt %d,lost %f,_uiDev %f", rtt, static_cast<double>(mean),
                 static_cast<double>(deviation));
    // The stored mean drives LossDiscounted, so resetting it turns that discount off. FEC has
    // already been updated either way.
    if (sampleValue > 12) {
        ctx->fMeanLoss = mean;
        return mean;
    }
    ctx->fMeanLoss = 0.0f;
    return 0.0f;
}

void NetATE_RecvReportRedRate(NetATERecvContext *ctx, NetATESendContext *send, const NetATERtcpInfo &info,
                              uint32_t now)
{
    const VME_V_NETATE_SEND_PARAMS_STRU &p = send->_stSendParams;
    if (p.bEnableTMMBR != 1) {
        return;
    }
    // The fraction is an eighth-bit field scaled by 255: 51 gives 20 %.
    const auto loss = static_cast<float>(info.fractionLost) * 100.0f / 255.0f;
    const int32_t longInterval = ctx->bReportSeen != 0 && now - ctx->uiLastReportTime > kForcedSelectMs ? 1 : 0;
    // The sample count is fixed at 13, just over the limit of 12, so on this path the mean is kept
    // and returned.
    const float rate = NetATE_UpdateRedRate(send, static_cast<int32_t>(ctx->uiAvgRtt), 13, longInterval, loss);
    const int32_t red = send->fec.GetRedRate();
    NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "bEnableTMMBR=True, iRedRate %2d, LossRate %2f", red,
                 static_cast<double>(rate));
    const uint32_t tmmbr = ctx->_uiLastRecvTmmbr;
    // A stored rate of -1 means none has been noted yet, so there is no change to react to.
    // Without a TMMBR there is no bitrate to re-apply.
    if (p.bEnableARS == 1 && tmmbr != 0 && ctx->_iLastRedRate != -1 && red != ctx->_iLastRedRate) {
        NetATE_SetCurBitrate(send, static_cast<int32_t>(tmmbr));
        NetATE_CalcBaseLayerRedRate(ctx, tmmbr, p.uiMaxBandWidth, send->uiCurRtt, now);
        const int32_t r = ctx->m_bLRedRate;
        const int32_t b = red < r ? (red + std::min(r, 100)) >> 1 : red;
        // With a TMMBR of 1000 and no base layer rate, a red rate moving from 20 to 30 lowers e
        // from 833 to 769.
        int32_t e = static_cast<int32_t>(tmmbr) * 100 / (b + 100);
        e = std::min(e, static_cast<int32_t>(p.uiMaxBandWidth));
        send->iEncBitrate = e;
        if (e != 0) {
            ApplyEncoderBitrate(ctx, send, e, tmmbr, now - ctx->uiTmmbrChangeTime > kForcedSelectMs, now);
            NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0,
                         "iRedrate change,_iLastRedRate %3d,_uiLastRecvTmmbr %4d,height %4d,width %4d,frameRate %2d",
                         ctx->_iLastRedRate, tmmbr, send->stLastEncSetting.height, send->stLastEncSetting.width,
                         send->stLastEncSetting.frameRate);
        }
        // Also restarts the probe's interval, so a probe does not follow directly on this change.
        ctx->uiTmmbrChangeTime = now;
    }
    ctx->_iLastRedRate = red;
    ctx->uiLastReportTime = now;
    ctx->bReportSeen = 1;
}

void NetATE_SetRecvTMMBR(NetATERecvContext *ctx, int32_t type, uint32_t t)
{
    constexpr int32_t kAssignedType = 102;
    if (type != kAssignedType || ctx->pRecvLock == nullptr) {
        return;
    }
    // Kept outside the locked block, so the key frame callback runs after the receive lock is
    // released; the other two callbacks run under it.
    bool keyFrame = false;
    {
        vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
        NetATESendContext *send = ctx->_pSendNetATE;
        if (send == nullptr ||
            !(ctx->bStg != 0 || ctx->params.StreamMode == 2 || send->_stSendParams.StreamMode == 2)) {
            return;
        }
        const VME_V_NETATE_SEND_PARAMS_STRU &p = send->_stSendParams;
        const uint32_t now = NetATE_RecvNow(ctx);
        ctx->bAssignedTmmbr = 1;
        if (ctx->bTmmbrActive == 0) {
            ctx->bTmmbrActive = 1;
            ctx->uiTmmbrActiveTime = now;
        }
        // Must be read before the last applied value is overwritten below, or the step from 0
        // would go unnoticed.
        keyFrame = t > 0 && ctx->uiLastAppliedTmmbr == 0;
        uint32_t v = DataChannelCap(ctx, send, t);
        const uint32_t capped = v;
        ctx->uiLastRawTmmbr = t;
        send->uiLastEngineTmmbr = t;
        // With a last applied value of 500 and a ceiling of 600, 450 and 600 pass but 550 is held
        // back from the encoder. A ceiling of 0 lets everything through.
        const bool updateDue = v < ctx->uiLastAppliedTmmbr || v >= ctx->uiAbrCeiling;
        ctx->uiLastAppliedTmmbr = v;
        if (ctx->pfnRecvTmmbr != nullptr) {
            ctx->pfnRecvTmmbr(ctx->uiTmmbrUser, kTmmbrNotifyEvent, &v);
        }
        ctx->_uiLastRecvTmmbr = t;
        ctx->bTmmbrWasZero = t == 0 ? 1 : 0;
        // With a maximum of 1000, a request of 3500 becomes 3000. A request of 0 is not raised to
        // the minimum.
        if (v > 3 * p.uiMaxBandWidth) {
            NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0,
                         "Recv TMMBR bitrate %d biger than max * 3,  set bitrate %d * 3", v, p.uiMaxBandWidth);
            v = 3 * p.uiMaxBandWidth;
        } else if (t != 0 && v < p.uiMinBandWidth) {
            NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "Recv TMMBR bitrate %d Smaller than min ,set bitrate min %d",
                         v, p.uiMinBandWidth);
            v = p.uiMinBandWidth;
        }
        // The TMMBN answer goes out only when neither side uses a StreamMode. The pending flag is
        // set before the wake, so the woken thread finds it.
        if (ctx->params.StreamMode == 0 && p.StreamMode == 0) {
            send->rtcpSender.SetTmmbnBitrate(v);
            send->bTmmbnPending = 1;
            send->wake.Set();
        }
        NetATE_SetCurBitrate(send, static_cast<int32_t>(H265Data(p) ? t : v));
        const int32_t red = send->fec.GetRedRate();
        ctx->_iLastRedRate = red;
        const uint32_t discounted = LossDiscounted(send, v);
        NetATE_CalcBaseLayerRedRate(ctx, discounted, p.uiMaxBandWidth, send->uiCurRtt, now);
        const int32_t r = ctx->m_bLRedRate;
        const auto kbit = static_cast<int32_t>(discounted);
        int32_t e = red < r ? kbit * 100 / (((red + std::min(r, 100)) >> 1) + 100) : kbit * 100 / (red + 100);
        // Uses e before the reductions below, so the override is relative to the uncut encoder
        // bitrate.
        OverrideForCap(send, t, capped, red, e);
        if (red > 49 && p.eProtectType == VME_V_PROTECT_FEC_NACK_MCU) {
            e -= std::min(static_cast<int32_t>(0.15 * e), 100);
        }
        // The send rate may reach three times the maximum, but the encoder bitrate may not exceed
        // it once.
        if (e > static_cast<int32_t>(p.uiMaxBandWidth)) {
            e = static_cast<int32_t>(p.uiMaxBandWidth);
            NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "Recv TMMBR bitrate is biger ,set iEncBitrate %d", e);
        }
        NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "Recv TMMBR %d, iRedRate %d, iEncBitrate %d, bDataChannel: %d",
                     t, red, e, p.bDataChannel);
        ApplyEncoderBitrate(ctx, send, e, t, now - ctx->uiTmmbrChangeTime > kForcedSelectMs, now, true, updateDue);
        // Written last, because the forced selection above still needs the time of the previous
        // change.
        ctx->uiTmmbrChangeTime = now;
    }
    if (keyFrame) {
        NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "tmmbr 0->%d, send key frame", t);
        if (ctx->pfnRequestKeyFrame != nullptr) {
            (void)ctx->pfnRequestKeyFrame(ctx->pOwner);
        }
    }
}

void NetATE_SetAssignedTMMBR(NetATESendContext *ctx, uint32_t bitrate)
{
    const NetATERecvContext *recv = ctx->_pRecvNetATE;
    const bool dataMode2 = ctx->_stSendParams.bDataChannel != 0 && recv != nullptr && recv->params.StreamMode == 2;
    // A value equal to the one last reported is not sent again, except for a data channel whose
    // receive side is in mode 2.
    if (bitrate != ctx->uiReportedTmmbr || dataMode2) {
        ctx->uiAssignedTmmbr = bitrate;
        ctx->uiReportedTmmbr = static_cast<uint32_t>(ctx->_iGetBitrate);
        ctx->bAssignedPending = 1;
        ctx->wake.Set();
    }
}

uint32_t NetATE_GetAssignedTMMBR(NetATESendContext *ctx)
{
    // Reading has a side effect: after this returns 800, assigning 800 does nothing while 900
    // becomes pending.
    ctx->uiReportedTmmbr = static_cast<uint32_t>(ctx->_iGetBitrate);
    return ctx->uiReportedTmmbr;
}

void NetATE_SendTmmbr(NetATESendContext *ctx, uint32_t bitrate, uint32_t now)
{
    ctx->rtcpSender.SetTmmbrBitrate(bitrate);
    // A ring of the latest values sent; NetATE_OnReceivedTMMBN searches it to recognise an echo.
    ctx->auiTmmbrHistory[ctx->uiTmmbrHistoryIndex] = bitrate;
    ctx->uiTmmbrHistoryIndex = (ctx->uiTmmbrHistoryIndex + 1) % kSendTmmbrHistory;
    ctx->uiLastSendTmmbr = bitrate;
    ctx->uiLastTmmbrTime = now;
    ctx->bTmmbnReceived = 0;
}

void NetATE_OnReceivedTMMBN(NetATESendContext *ctx, uint32_t bitrate)
{
    ctx->bTmmbnReceived = 1;
    // Done before the filters below, so the repetition can end even when the value itself is not
    // kept.
    ctx->rtcpSender.CheckTmmbrAcknowledged(bitrate);
    for (uint32_t sent : ctx->auiTmmbrHistory) {
        // Zero marks an unused slot. The signed cast handles a larger answer: 500 - 503 wraps,
        // reads as -3 and counts as a distance of 3.
        if (sent != 0 && static_cast<uint32_t>(abs(static_cast<int32_t>(sent - bitrate))) <= kEchoSpread) {
            return;
        }
    }
    if (bitrate < ctx->_stSendParams.uiMinBandWidth) {
        return;
    }
    ctx->uiPendingTmmbn = bitrate;
    ctx->bTmmbnValuePending = 1;
    NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0,
                 "recv TMMBN need set to current bite rate:TMMBN= %d,_uiLastSendTmmbr= %d", bitrate,
                 ctx->uiLastSendTmmbr);
}

void NetATE_RecvApplyTmmbr(NetATERecvContext *ctx, NetATESendContext *send, uint32_t tmmbr, uint32_t now)
{
    const VME_V_NETATE_SEND_PARAMS_STRU &p = send->_stSendParams;
    if (ctx->bTmmbrActive == 0) {
        ctx->bTmmbrActive = 1;
        ctx->uiTmmbrActiveTime = now;
    }
    uint32_t v = DataChannelCap(ctx, send, tmmbr);
    const uint32_t capped = v;
    ctx->uiLastRawTmmbr = tmmbr;
    NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, " Recv TMMBR bitrate %d,set bitrate max %d", tmmbr,
                 p.uiMaxBandWidth);
    const bool updateDue = v < ctx->uiLastAppliedTmmbr || v >= ctx->uiAbrCeiling;
    ctx->uiLastAppliedTmmbr = v;
    if (ctx->pfnRecvTmmbr != nullptr) {
        ctx->pfnRecvTmmbr(ctx->uiTmmbrUser, kTmmbrNotifyEvent, &v);
    }
    ctx->_uiLastRecvTmmbr = tmmbr;
    ctx->bTmmbrWasZero = tmmbr == 0 ? 1 : 0;
    // A maximum of 0 means no upper limit here. Unlike an engine assignment, a peer's request may
    // not exceed the maximum itself, and a request of 0 is raised to the minimum.
    if (p.uiMaxBandWidth != 0 && v > p.uiMaxBandWidth) {
        NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "Recv TMMBR bitrate biger max %d,set bitrate max %d", v,
                     p.uiMaxBandWidth);
        v = p.uiMaxBandWidth;
    } else if (v < p.uiMinBandWidth) {
        NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "Recv TMMBR bitrate Small min %d,set bitrate min %d", v,
                     p.uiMinBandWidth);
        v = p.uiMinBandWidth;
    }
    send->rtcpSender.SetTmmbnBitrate(v);
    send->bTmmbnPending = 1;
    send->wake.Set();
    NetATE_SetCurBitrate(send, static_cast<int32_t>(H265Data(p) ? tmmbr : v));

    const int32_t red = send->fec.GetRedRate();
    ctx->_iLastRedRate = red;
    // Only the FEC red rate is taken off; the base layer's rate plays no part on this path. A
    // value of 1000 without loss discount and with red 25 gives 800.
    int32_t e = static_cast<int32_t>(LossDiscounted(send, v) * 100 / static_cast<uint32_t>(red + 100));
    OverrideForCap(send, tmmbr, capped, red, e);
    if (red > 49 && p.eProtectType == VME_V_PROTECT_FEC_NACK_MCU) {
        e -= std::min(static_cast<int32_t>(0.15 * e), 100);
    }
    NETATE_TRACE(kRateTraceModule, kRateTraceInfo, 0, "Recv TMMBR %d, iRedRate %d, iEncBitrate %d", tmmbr, red, e);
    send->iEncBitrate = e;
    VME_V_NETATE_ENC_SETTING_STRU setting{e, 0, 0, 0};
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRate = 0;
    (void)send->qm.SelectResolution(e, &width, &height, &frameRate, now - ctx->uiTmmbrChangeTime > kForcedSelectMs);
    setting.width = static_cast<int32_t>(width);
    setting.height = static_cast<int32_t>(height);
    setting.frameRate = static_cast<int32_t>(frameRate);
    bool apply = e != 0;
    // Tests the raw request, since v has already been raised to the minimum and no longer shows
    // the 0.
    if (tmmbr == 0 && p.StreamMode == 1) {
        setting.iEncBitrate = 10;
        setting.frameRate = 1;
        apply = true;
    }
    if (apply && updateDue && p.bEnableARS == 1 && !H265Data(p)) {
        send->stLastEncSetting = setting;
        if (ctx->pfnSetEncSetting != nullptr) {
            (void)ctx->pfnSetEncSetting(ctx->pOwner, &setting, static_cast<uint32_t>(send->packetRate.cur));
        }
    }
    ctx->uiTmmbrChangeTime = now;
}

}  // namespace vme_v_netate
