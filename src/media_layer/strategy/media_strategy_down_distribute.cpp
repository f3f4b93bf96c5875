// Receive strategy: the video share spread over the watched windows by
// their data rates, and the per-SSRC TMMBR that carries the result.
#include <algorithm>

#include "media_layer/common/media_log.h"
#include "media_layer/strategy/media_strategy_down.h"

namespace {

// Rates are kept in 16 bits; a share above that stays at the largest rate.
uint16_t Saturate16(uint64_t value)
{
    return static_cast<uint16_t>(std::min<uint64_t>(value, 0xFFFFU));
}

// Sums of rates in 32 bits: 18 full-HD maxima (3847 each) already pass 16.
uint32_t SumMax(const ResolutionBwEntry *set, uint32_t count)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += set[i].usMaxDataRate;
    }
    return sum;
}

uint32_t SumMin(const ResolutionBwEntry *set, uint32_t count)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += set[i].usMinDataRate;
    }
    return sum;
}

// Cuts off the fraction, so the shares of several windows can add up to slightly less than the
// bandwidth.
uint16_t Share(float base, uint16_t maximum)
{
    return Saturate16(static_cast<uint64_t>(base * static_cast<float>(maximum)));
}

}  // namespace

// Derives both rates from the area and a factor chosen by height. For 640x360 the area gives 900
// blocks and the factor is 32, so the minimum is 900 * 10 * 32 / 1000 = 288 and the maximum 900 *
// 25 * 32 / 1000 = 720. Heights from 720 up and below 90 keep the factor 19.
void SvcStrategyDown::SvcStrategyReCalcuResMaxMinDatarate(ResolutionBwEntry *entry)
{
    const uint32_t h = entry->usHeight;
    uint64_t factor = 19;
    if (h >= 360 && h < 720) {
        factor = 32;
    } else if (h >= 180 && h < 360) {
        factor = 58;
    } else if (h >= 90 && h < 180) {
        factor = 114;
    }
    const uint64_t blocks = static_cast<uint64_t>(entry->usWidth) * h / 256;
    // Kept in 16 bits as the rates of the entry are.
    uint16_t minimum = static_cast<uint16_t>(blocks * 10 * factor / 1000);
    // Lifts small sizes to the video floor: 160x90 gives 56 blocks and a computed 63, which
    // becomes 64. The maximum has no floor, so an entry without a size ends with minimum 64 and
    // maximum 0. The distribution therefore has to cope with a maximum of 0.
    if (minimum < kDownVideoFloor) {
        minimum = kDownVideoFloor;
    }
    entry->usMinDataRate = minimum;
    entry->usMaxDataRate = static_cast<uint16_t>(blocks * 25 * factor / 1000);
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "SvcStrategyReCalcuResMaxMinDatarate, min:%u, max:%u", entry->usMinDataRate,
               entry->usMaxDataRate);
}

// Builds one rate entry for each stored window, spreads the video share over the entries, then
// writes the rates to the caller's windows and sends them as one table. The stored windows
// themselves are only read.
void SvcStrategyDown::SvcStrategyDistributeVideoTmmbr(uint32_t video, SvcDownWindow *windows, uint32_t count)
{
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "VideoTmmbr(%u)", video);
    const uint32_t watched = std::min(windows_.uiNum, kSvcDownWindowsMax);
    if (watched == 0) {
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "request watch number is 0");
        return;
    }
    ResolutionBwEntry set[kSvcDownWindowsMax] = {};
    uint32_t anchor = kSvcDownWindowsMax;
    uint16_t anchorMin = 0;
    for (uint32_t i = 0; i < watched; ++i) {
        const SvcDownWindow &w = windows_.astWindows[i];
        ResolutionBwEntry &entry = set[i];
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "index(%d), ssrc(%u), width(%u), height(%u)", static_cast<int32_t>(i),
                   w.uiSsrc, w.uiWidth, w.uiHeight);
        entry.uiSsrc = w.uiSsrc;
        entry.usWidth = Saturate16(w.uiWidth);
        entry.usHeight = Saturate16(w.uiHeight);
        entry.usMaxDataRate = Saturate16(w.uiMaxBandwidth);
        entry.usMinDataRate = Saturate16(w.uiMinBandwidth);
        if (w.uiMaxBandwidth == 0) {
            SvcStrategyReCalcuResMaxMinDatarate(&entry);
        }
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "INIT ssrc(%u), width(%u), height(%u), datarate(%u-%u)", entry.uiSsrc,
                   entry.usWidth, entry.usHeight, entry.usMinDataRate, entry.usMaxDataRate);
        // The anchor is the window that gets the bandwidth when the maxima offer no usable
        // proportion. It favours the lowest minimum, and the strict comparison keeps the earlier
        // window on a tie: minima 288, 130, 130 select index 1.
        if (anchorMin == 0 || entry.usMinDataRate < anchorMin) {
            anchor = i;
            anchorMin = entry.usMinDataRate;
        }
    }
    // A single window gets the whole share, even above its maximum. A share of up to 100 is not
    // divided either: the first window takes it and the others keep the 0 from the initialisation.
    if (watched < 2 || video <= kDownSmallVideoShare) {
        set[0].usAssignedRate = Saturate16(video);
    } else if (disableAdjustRes_ == 1) {
        SvcStrategyDistributeTmmbrForDisAdjRes(video, set, watched, anchor);
    } else {
        SvcStrategyDistributeTmmbrForEnAdjRes(video, set, watched, anchor);
    }

    // Holds an entry for each watched window, including those at 0, so the receiver of the table
    // also learns which windows get nothing. It is a local, valid only during the callback.
    SvcSsrcBandwidthTable table{};
    for (uint32_t i = 0; i < watched; ++i) {
        const ResolutionBwEntry &entry = set[i];
        table.astEntries[table.uiNum++] = {entry.uiSsrc, entry.usAssignedRate, 0};
        // Matched by SSRC and not by position, since the caller's list may contain windows without
        // an SSRC that the stored list dropped. A null list skips the write, and the table is
        // still sent.
        for (uint32_t k = 0; windows != nullptr && k < std::min(count, kSvcDownWindowsMax); ++k) {
            if (windows[k].uiSsrc == entry.uiSsrc) {
                windows[k].uiDistributeBandwidth = entry.usAssignedRate;
                MEDIA_LOGI(MEDIA_MODULE_STRATEGY, " save distribute ssrc(%u), width(%u), height(%u), datarate(%u)",
                           entry.uiSsrc, entry.usWidth, entry.usHeight, entry.usAssignedRate);
            }
        }
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "ssrc(%u), width(%u), height(%u), datarate(%u)", entry.uiSsrc,
                   entry.usWidth, entry.usHeight, entry.usAssignedRate);
    }
    SvcStrategySendTmmbr(&table);
}

// Divides in proportion to the maxima and ignores the minima, so no window is dropped for falling
// short. With maxima 720 and 326 and a bandwidth of 500, the base is 500 / 1046 and the rates are
// 344 and 155.
void SvcStrategyDown::SvcStrategyDistributeTmmbrForDisAdjRes(uint32_t bandwidth, ResolutionBwEntry *set,
                                                             uint32_t count, uint32_t anchor)
{
    const uint32_t sumMax = SumMax(set, count);
    // Also keeps the division below from running with a sum of 0.
    if (sumMax < kDownSmallVideoShare) {
        set[anchor < count ? anchor : 0].usAssignedRate = Saturate16(bandwidth);
        return;
    }
    const float base = static_cast<float>(bandwidth) / static_cast<float>(sumMax);
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "usSumMaxDataRate[%u] fDataRateBase[%f]", sumMax, static_cast<double>(base));
    for (uint32_t i = 0; i < count; ++i) {
        if (set[i].usMaxDataRate != 0) {
            set[i].usAssignedRate = Share(base, set[i].usMaxDataRate);
        }
    }
}

// Divides in proportion to the maxima but respects the minima, pass by pass. Take windows of
// 684-1710, 288-720 and 130-326 with a bandwidth of 1000. The minima add up to 1102, so the third
// window, with the smallest share of 118, is dropped. The next pass divides 1000 by 2430 and gives
// 703 and 296, both above their minima, which ends the loop.
void SvcStrategyDown::SvcStrategyDistributeTmmbrForEnAdjRes(uint32_t bandwidth, ResolutionBwEntry *set,
                                                            uint32_t count, uint32_t anchor)
{
    // Every pass but the last drops or fixes at least one entry with a
    // maximum, so count + 1 passes settle it.
    for (uint32_t pass = 0; pass <= count; ++pass) {
        const uint32_t sumMin = SumMin(set, count);
        const uint32_t sumMax = SumMax(set, count);
        // Reached when no window has a maximum, either from the start or because all were dropped.
        // Two windows of 288-720 with a bandwidth of 150 lose one window in each of the first two
        // passes, and the third pass gives the anchor all 150. This is why one pass more than the
        // number of windows is needed.
        if (sumMax == 0) {
            set[anchor < count ? anchor : 0].usAssignedRate = Saturate16(bandwidth);
            return;
        }
        const float base = static_cast<float>(bandwidth) / static_cast<float>(sumMax);
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "bandWidth[%u] usSumMaxDataRate[%u] fDataRateBase[%f] sumMinDataRate[%u]",
                   bandwidth, sumMax, static_cast<double>(base), sumMin);
        if (bandwidth < sumMin) {
            // Not every window reaches its minimum: the one with the
            // smallest share is not received.
            uint32_t smallest = count;
            for (uint32_t i = 0; i < count; ++i) {
                if (set[i].usMaxDataRate == 0) {
                    continue;
                }
                set[i].usAssignedRate = Share(base, set[i].usMaxDataRate);
                if (smallest == count || set[smallest].usAssignedRate == 0 ||
                    set[i].usAssignedRate < set[smallest].usAssignedRate) {
                    smallest = i;
                }
            }
            // Clearing both limits takes the window out of the sums of later passes. The bandwidth
            // stays as it was, so the other windows share what this one would have received.
            set[smallest].usAssignedRate = 0;
            set[smallest].usMaxDataRate = 0;
            set[smallest].usMinDataRate = 0;
            continue;
        }
        bool fixed = false;
        uint32_t remaining = bandwidth;
        for (uint32_t i = 0; i < count; ++i) {
            if (set[i].usMaxDataRate == 0) {
                continue;
            }
            const uint16_t share = Share(base, set[i].usMaxDataRate);
            // A window whose proportional share is too small is fixed at its minimum. With windows
            // of 100-1000 and 200-400 and a bandwidth of 420, the second would get about 120, so
            // it is set to 200 and the remaining 220 go to the first in the next pass.
            if (share < set[i].usMinDataRate) {
                set[i].usAssignedRate = set[i].usMinDataRate;
                // Can't go below 0, because the branch above has already handled a bandwidth
                // smaller than the sum of the minima.
                remaining -= set[i].usMinDataRate;
                // Marks the entry as settled: later passes skip it and leave its assigned rate
                // alone.
                set[i].usMaxDataRate = 0;
                set[i].usMinDataRate = 0;
                fixed = true;
            } else {
                // Provisional while another entry is fixed in the same pass. The next pass then
                // computes it again from the remaining bandwidth.
                set[i].usAssignedRate = share;
            }
        }
        if (!fixed) {
            return;
        }
        bandwidth = remaining;
    }
}

void SvcStrategyDown::SvcStrategySendTmmbr(SvcSsrcBandwidthTable *table)
{
    if (table == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "invalid input param svcTmmbrTable");
        return;
    }
    Raise(MEDIA_STRATEGY_CB_DOWN_TMMBR, 0, 0, table);
}
