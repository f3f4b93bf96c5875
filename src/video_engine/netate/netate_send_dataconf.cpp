// The frame-drop decision for data (screen) streams: a leaky bucket over
// one-second windows with the five-slot maintenance ring of unused bits,
// and a frame-level bucket inside the window.
#include "video_engine/netate/netate_send_ops.h"

namespace vme_v_netate {
namespace {

// Decides whether the next data frame is dropped (1) or sent (0). The window bucket is tested
// first; if it has room and its window stays open, the shorter frame-level bucket decides. Bits a
// window leaves unused go into the aiMaintenance ring, and their sum widens the allowance of later
// windows. The byte counters are only reduced or cleared here, so the sending side has to add to
// them. Rates in kbit/s times milliseconds give bits directly.
constexpr int kDataConfModule = 8;
constexpr int kDataConfLevel = 2;

// Sum of up to four earlier slots (most recent first); a zero slot ends the
// walk with no maintenance. Capped above 384 kbit/s.
void UpdateOvershootBiteDataConf(NetATESendContext *ctx)
{
    const int32_t b = ctx->_iCurBitrate.load();
    const double c = ctx->_fOvershootCoefficientDC;
    int64_t sum = 0;
    uint32_t index = ctx->_dwTrafficMaintenanceIndex;
    for (uint32_t i = 0; i < kSendMaintenanceSlots - 1; ++i) {
        // Adding the ring size before subtracting keeps the unsigned index from going below zero:
        // from 0 the walk visits 4, 3, 2 and 1. The current slot is not read; callers advance
        // first, so the walk starts at the window just closed.
        index = (index + kSendMaintenanceSlots - 1) % kSendMaintenanceSlots;
        // Even credit already summed from newer slots is discarded. As the ring starts out zeroed,
        // maintenance first appears after four closed windows in a row with bits to spare.
        if (ctx->aiMaintenance[index] == 0) {
            sum = 0;
            break;
        }
        sum += ctx->aiMaintenance[index];
    }
    sum = sum > 0 ? sum : 0;
    int64_t maintenance = sum;
    if (b > 384) {
        // Limits saved credit to roughly a second of traffic: at 500 kbit/s and a coefficient of
        // 1.0 the cap is 600000 bits, at 1000 kbit/s it is 1000000.
        const double cap = (b <= 768 ? 1.2 : 1.0) * c * b * 1000.0;
        if (static_cast<double>(sum) > cap) {
            NETATE_TRACE(kDataConfModule, kDataConfLevel, 0,
                         "There are a large numher of maintenance bandwidth. uiOvershootBiteSum = %d",
                         static_cast<int32_t>(sum));
            maintenance = static_cast<int64_t>(cap);
        }
    }
    ctx->_dwMaintenanceOvershootBite = static_cast<int32_t>(maintenance);
    NETATE_TRACE(kDataConfModule, kDataConfLevel, 0,
                 "CAsFrameDropper::UpdateOvershootBite, m_dwMaintenanceOvershootBite =%d , uiOvershootBiteSum =%d ",
                 ctx->_dwMaintenanceOvershootBite, static_cast<int32_t>(sum));
}

// Callers write the current slot before advancing. The slot moved to keeps its old value until the
// next decision overwrites it.
void AdvanceSlot(NetATESendContext *ctx)
{
    ctx->_dwTrafficMaintenanceIndex = (ctx->_dwTrafficMaintenanceIndex + 1) % kSendMaintenanceSlots;
}

}  // namespace

int32_t NetATE_DropFramebyBitRateDataConf(NetATESendContext *ctx, uint32_t now, uint32_t frameInterval)
{
    const int32_t b = ctx->_iCurBitrate.load();
    const double c = ctx->_fOvershootCoefficientDC;
    const uint32_t d = now - ctx->_dwLastShappingTime;
    // For example, 800 kbit/s over 500 ms with a coefficient of 1.0 allows 400000 bits, plus the
    // maintenance.
    const double allowance = c * b * d + ctx->_dwMaintenanceOvershootBite;
    const double sentBits = static_cast<double>(ctx->_dwShappingSendByte) * 8.0;
    // Read before it is overwritten; the value serves the traces.
    const int32_t slot = ctx->aiMaintenance[ctx->_dwTrafficMaintenanceIndex];
    // Reaching the allowance already counts as overspent. With a rate of 0 and no maintenance the
    // allowance is 0, so the frame is dropped even if nothing was sent.
    if (sentBits >= allowance) {
        ctx->aiMaintenance[ctx->_dwTrafficMaintenanceIndex] = 0;
        AdvanceSlot(ctx);
        // Inside the window the byte count and start time stay, so the allowance has to catch up
        // with time. Each such drop zeroes one more slot, and a run of drops therefore wipes the
        // saved credit.
        if (d < 1000) {
            NETATE_TRACE(kDataConfModule, kDataConfLevel, 0,
                         "second level drop 1, _dwTrafficMaintenanceIndex =%d , _dwShappingSendByte =%d Bytes, "
                         "_dwMaintenanceOvershootBite =%d bits, _dwLastShappingTime =%d ms, diffShappingTime =%d , "
                         "current maintenance is %d, _iCurBitrate:%d,_fOvershootCoefficientDC:%f",
                         ctx->_dwTrafficMaintenanceIndex, ctx->_dwShappingSendByte, ctx->_dwMaintenanceOvershootBite,
                         ctx->_dwLastShappingTime, d, slot, b, c);
            return 1;
        }
        NETATE_TRACE(kDataConfModule, kDataConfLevel, 0,
                     "second level drop 2, _dwTrafficMaintenanceIndex =%d, _dwShappingSendByte =%d Bytes, "
                     "_dwMaintenanceOvershootBite =%d bits, _dwLastShappingTime =%d ms, diffShappingTime =%d , "
                     "current maintenance is %d , _iCurBitrate:%d,_fOvershootCoefficientDC:%f",
                     ctx->_dwTrafficMaintenanceIndex, ctx->_dwShappingSendByte, ctx->_dwMaintenanceOvershootBite,
                     ctx->_dwLastShappingTime, d, slot, b, c);
        // Charges one full second plus the maintenance to the old window and carries the rest
        // over. At 800 kbit/s without maintenance, 120000 bytes after 1100 ms are 960000 bits, so
        // 160000 bits or 20000 bytes remain.
        const double excess = sentBits - ctx->_dwMaintenanceOvershootBite - c * 1000.0 * b;
        ctx->_dwShappingSendByte = excess > 0 ? static_cast<uint32_t>(excess / 8.0) : 0;
        // Moves on by one window rather than to now, so time beyond the second counts for the new
        // one: after 1100 ms it is already 100 ms old.
        ctx->_dwLastShappingTime += 1000;
        // The walk meets the slot zeroed above first, so the new window starts with no
        // maintenance.
        UpdateOvershootBiteDataConf(ctx);
        return 1;
    }
    // Measured against a full second even while the window is still running, so the slot is
    // provisional and is rewritten on each call until the index advances. At 800 kbit/s, 60000
    // bytes sent leave 320000 bits.
    const double spare = c * b * 1000.0 - sentBits;
    ctx->aiMaintenance[ctx->_dwTrafficMaintenanceIndex] = spare > 0 ? static_cast<int32_t>(spare) : 0;
    // At 384 kbit/s or less a window may close after 333 ms. Closing it accepts the frame without
    // the frame-level test.
    if (d > 1000 || (d > 333 && b <= 384)) {
        AdvanceSlot(ctx);
        NETATE_TRACE(kDataConfModule, kDataConfLevel, 0,
                     "has sended, _dwTrafficMaintenanceIndex =%d, _dwShappingSendByte =%d Bytes, "
                     "_dwMaintenanceOvershootBite =%d bits, _dwLastShappingTime =%d ms, diffShappingTime =%d, current "
                     "maintenance is %d, _iCurBitrate:%d,_fOvershootCoefficientDC:%f",
                     ctx->_dwTrafficMaintenanceIndex, ctx->_dwShappingSendByte, ctx->_dwMaintenanceOvershootBite,
                     ctx->_dwLastShappingTime, d, slot, b, c);
        ctx->_dwShappingSendByte = 0;
        ctx->_dwLastShappingTime = now;
        UpdateOvershootBiteDataConf(ctx);
        return 0;
    }

    const uint32_t e = now - ctx->_uiLastTrafficTime;
    // Below the maximum bandwidth the short bucket follows the rate closely; at the maximum it
    // tolerates bursts of five times as much. At 500 kbit/s with coefficients of 1.0, 40 ms allow
    // 2500 bytes, or 12500 with the larger factor.
    const double factor = static_cast<uint32_t>(b) < ctx->_stSendParams.uiMaxBandWidth ? 1.0 : 5.0;
    const double allowance2 = c * b * factor * ctx->_ucShootCoefficient * e;
    if (static_cast<double>(ctx->_uiTrafficSendByte) * 8.0 < allowance2) {
        if (frameInterval >= e) {
            NETATE_TRACE(kDataConfModule, kDataConfLevel, 0,
                         "_uiTrafficMaintenanceIndex =%d, _uiTrafficSendByte =%d Bytes, _uiMaintenanceOvershootBite "
                         "=%d bits, _uiLastTrafficTime =%d ms, diffTrafficTime =%d ",
                         ctx->_dwTrafficMaintenanceIndex, ctx->_uiTrafficSendByte, ctx->_dwMaintenanceOvershootBite,
                         ctx->_uiLastTrafficTime, e);
            return 0;
        }
        NETATE_TRACE(kDataConfModule, kDataConfLevel, 0,
                     "_uiTrafficMaintenanceIndex =%d, _uiTrafficSendByte =%d Bytes, _uiMaintenanceOvershootBite =%d "
                     "bits, _uiLastTrafficTime =%d ms, diffTrafficTime =%d , frameinterval =%d ",
                     ctx->_dwTrafficMaintenanceIndex, ctx->_uiTrafficSendByte, ctx->_dwMaintenanceOvershootBite,
                     ctx->_uiLastTrafficTime, e, frameInterval);
        // The interval passed with room left, so the bucket restarts now and its unused bits are
        // not carried over.
        ctx->_uiLastTrafficTime = now;
        ctx->_uiTrafficSendByte = 0;
        return 0;
    }
    // Too much for the time passed, but the interval is still open: nothing is changed, and the
    // allowance grows until a later call.
    if (e < frameInterval) {
        NETATE_TRACE(kDataConfModule, kDataConfLevel, 0,
                     "frame level drop 1, _dwTrafficMaintenanceIndex =%d, _dwTrafficSendByte =%d Bytes, "
                     "_dwMaintenanceOvershootBite =%d bits, _dwLastTrafficTime =%d ms, diffTrafficTime =%d , "
                     "frameinterval =%d , _iCurBitrate:%d,_fOvershootCoefficientDC:%f,_ucShootCoefficient:%f",
                     ctx->_dwTrafficMaintenanceIndex, ctx->_uiTrafficSendByte, ctx->_dwMaintenanceOvershootBite,
                     ctx->_uiLastTrafficTime, e, frameInterval, b, c, static_cast<double>(ctx->_ucShootCoefficient));
        return 1;
    }
    NETATE_TRACE(kDataConfModule, kDataConfLevel, 0,
                 "frame level drop 2, _dwTrafficMaintenanceIndex =%d, _dwTrafficSendByte =%d Bytes, "
                 "_dwMaintenanceOvershootBite =%d bits, _dwLastTrafficTime =%d ms, diffTrafficTime =%d , "
                 "frameinterval =%d , _iCurBitrate:%d,_fOvershootCoefficientDC:%f,_ucShootCoefficient:%f",
                 ctx->_dwTrafficMaintenanceIndex, ctx->_uiTrafficSendByte, ctx->_dwMaintenanceOvershootBite,
                 ctx->_uiLastTrafficTime, e, frameInterval, b, c, static_cast<double>(ctx->_ucShootCoefficient));
    // The frame is still dropped, but one interval is paid off: 40 ms at 500 kbit/s takes 2500
    // bytes away, stopping at 0. The start moves by the same interval, so repeated calls drain a
    // burst step by step.
    ctx->_uiLastTrafficTime += frameInterval;
    const uint64_t spent = static_cast<uint64_t>(frameInterval) * static_cast<uint32_t>(b > 0 ? b : 0) / 8;
    ctx->_uiTrafficSendByte = ctx->_uiTrafficSendByte > spent ? static_cast<uint32_t>(ctx->_uiTrafficSendByte - spent) : 0;
    return 1;
}

}  // namespace vme_v_netate
