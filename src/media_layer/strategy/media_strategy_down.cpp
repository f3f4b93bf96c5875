// Receive strategy: the stored window list, its change test, and the split
// of the receive bandwidth between the auxiliary stream and video.
#include "media_layer/strategy/media_strategy_down.h"

#include <algorithm>

#include "media_layer/common/media_log.h"

namespace {

void LogWindows(const SvcDownWindow *windows, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        const SvcDownWindow &w = windows[i];
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "index(%u), ssrc(%u), width(%u), height(%u) bsharpness(%u)", i, w.uiSsrc,
                   w.uiWidth, w.uiHeight, w.bSharpness);
    }
}

// True when the list holds windows of more than one width.
bool HasDifferingWidths(const SvcDownWindow *windows, uint32_t count)
{
    // Comparing with the first window is enough, because a list of equal widths matches it
    // everywhere. A list of no or one window yields false.
    for (uint32_t i = 1; i < count; ++i) {
        if (windows[i].uiWidth != windows[0].uiWidth) {
            return true;
        }
    }
    return false;
}

// Decides whether the receive bandwidth has to be split again. Only the SSRC, the size and the two
// bandwidth limits count. A new renderer or sharpness alone leaves the list unchanged, and so does
// a different distributed bandwidth, which is a result and not an input.
bool ListChanged(const SvcDownWindowTable &stored, const SvcDownWindowTable &next)
{
    if (stored.uiNum != next.uiNum) {
        return true;
    }
    for (uint32_t i = 0; i < next.uiNum; ++i) {
        const SvcDownWindow &w = next.astWindows[i];
        const SvcDownWindow *old = nullptr;
        for (uint32_t j = 0; j < stored.uiNum; ++j) {
            if (stored.astWindows[j].uiSsrc == w.uiSsrc) {
                old = &stored.astWindows[j];
                break;
            }
        }
        if (old == nullptr || old->uiWidth != w.uiWidth || old->uiHeight != w.uiHeight ||
            old->uiMaxBandwidth != w.uiMaxBandwidth || old->uiMinBandwidth != w.uiMinBandwidth) {
            return true;
        }
    }
    // Here the counts are equal and each new window was found with the same size and limits. The
    // mix of widths can then differ only when the new list repeats an SSRC. For example, stored
    // windows 1 (640 wide) and 2 (320 wide) against window 1 listed twice give true against false,
    // which is a change.
    return HasDifferingWidths(stored.astWindows, stored.uiNum) != HasDifferingWidths(next.astWindows, next.uiNum);
}

}  // namespace

void SvcStrategyDown::RegisterCallBack(void *user, StrategyCallBack callBack)
{
    cbUser_ = user;
    callBack_ = callBack;
}

// The one way out to the registered callback. The parameter record lives on this stack frame, and
// the data pointers passed in are locals of the callers, so they are valid only while the callback
// runs.
void SvcStrategyDown::Raise(uint32_t type, uint32_t value, uint32_t value2, void *data)
{
    // Without a callback only the notification is lost. The caller goes on, so rates are still
    // computed and written to the windows.
    if (callBack_ == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "callback not registered, type %u skipped", type);
        return;
    }
    StrategyCbParam param{value, value2, data};
    (void)callBack_(cbUser_, type, &param);
}

uint32_t SvcStrategyDown::SvcStrategySetAllSvcDownStream(SvcDownWindow *windows, uint32_t count,
                                                         uint32_t disableAdjustRes)
{
    if (windows == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "param is null!");
        return 1;
    }
    // This check has to come before the loop below, which fills a fixed array of the same
    // capacity.
    if (count > kSvcDownWindowsMax) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "window count over flow!");
        return 1;
    }
    SvcDownStreamItem items[kSvcDownWindowsMax] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const SvcDownWindow &w = windows[i];
        items[i] = {w.uiSsrc, w.ulRender, w.uiWidth, w.uiHeight, w.bSharpness};
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "render:%llu, ssrc:%u, w:%u, h:%u",
                   static_cast<unsigned long long>(w.ulRender), w.uiSsrc, w.uiWidth, w.uiHeight);
    }
    // Raised for each accepted list, changed or not, and ahead of the split, so the receiver
    // learns the windows before any TMMBR for them arrives. Windows without an SSRC are included
    // here, though the split leaves them out.
    Raise(MEDIA_STRATEGY_CB_DOWN_WINDOWS, 0, count, items);
    // Stored before the update below, because the distribution it may trigger reads this flag to
    // choose its method.
    disableAdjustRes_ = disableAdjustRes;
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "SvcStrategySetAllSvcDownStream  bDisDownStreamAdjustRes:%u,",
               disableAdjustRes_);
    SvcStrategyUpdataSvcVideoWnd(windows, count);
    return 0;
}

// Replaces the stored list and makes sure the caller's windows carry a distributed bandwidth. A
// changed list triggers a new split. An unchanged one reuses the earlier rates and raises no
// TMMBR.
void SvcStrategyDown::SvcStrategyUpdataSvcVideoWnd(SvcDownWindow *windows, uint32_t count)
{
    count = std::min(count, kSvcDownWindowsMax);
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "before oper:watch wnd count is %u,", windows_.uiNum);
    LogWindows(windows_.astWindows, windows_.uiNum);

    // The k-th window with an SSRC corresponds to the k-th stored window.
    SvcDownWindowTable next{};
    // Maps a position in the compacted list back to the caller's list. SSRCs 0, 7, 9 become the
    // stored list 7, 9 with index 1, 2, so results for the stored window 0 belong in windows[1].
    uint32_t index[kSvcDownWindowsMax] = {};
    for (uint32_t i = 0; i < count; ++i) {
        if (windows[i].uiSsrc != 0) {
            index[next.uiNum] = i;
            next.astWindows[next.uiNum++] = windows[i];
        }
    }
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "after oper:watch wnd count is %u,", next.uiNum);
    LogWindows(next.astWindows, next.uiNum);

    if (ListChanged(windows_, next)) {
        // The new list must be stored first, since the redistribution takes its windows from the
        // member and uses the argument only to write results back.
        windows_ = next;
        (void)DataStrategyRedistributeVideoDataTmmbr(detectedTmmbr_, windows, count);
        // The distribution writes rates to the caller's windows, not to the stored ones. They are
        // copied back so that the next unchanged list can be answered from the store.
        for (uint32_t k = 0; k < windows_.uiNum; ++k) {
            windows_.astWindows[k].uiDistributeBandwidth = windows[index[k]].uiDistributeBandwidth;
        }
        return;
    }
    for (uint32_t k = 0; k < next.uiNum; ++k) {
        const uint32_t kept = windows_.astWindows[k].uiDistributeBandwidth;
        windows[index[k]].uiDistributeBandwidth = kept;
        next.astWindows[k].uiDistributeBandwidth = kept;
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "copy old distribute band width : %u,", kept);
    }
    // Stored even though nothing relevant to the split changed, so that fields the change test
    // ignores, such as the renderer, stay current.
    windows_ = next;
}

uint32_t SvcStrategyDown::DataStrategyRedistributeVideoDataTmmbr(uint32_t tmmbr, SvcDownWindow *windows,
                                                                 uint32_t count)
{
    // The raw value is kept, even when it is 0. A later window change then falls back to the video
    // bandwidth in force at that time, not to the one used now.
    detectedTmmbr_ = tmmbr;
    MEDIA_LOGI(MEDIA_MODULE_DATA, "detected tmmbr is %u", tmmbr);
    uint32_t bandwidth = tmmbr;
    if (tmmbr == 0) {
        MEDIA_LOGI(MEDIA_MODULE_DATA, "detected tmmbr is zero, using video bandwidth:%u", videoBandwidth_);
        bandwidth = videoBandwidth_;
    }
    const uint32_t ret = DataStrategyProcessLocalVideoDataTmmbr(bandwidth, windows, count);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "DataStrategyProcessLocalVideoDataTmmbr failed, ret:%d!",
                   static_cast<int32_t>(ret));
    }
    return ret;
}

// Chooses who shares the bandwidth. With a received auxiliary stream and watched windows it is
// split. With only one of the two, that side gets all of it, and with neither nothing is raised.
uint32_t SvcStrategyDown::DataStrategyProcessLocalVideoDataTmmbr(uint32_t bandwidth, SvcDownWindow *windows,
                                                                 uint32_t count)
{
    const uint32_t watched = std::min(windows_.uiNum, kSvcDownWindowsMax);
    MEDIA_LOGI(MEDIA_MODULE_DATA, "dataState:%d, watchReqNum:%u", static_cast<int32_t>(dataState_.uiDataState),
               watched);
    const bool receiving = dataState_.uiDataState == 2;
    if (receiving && watched > 0) {
        // The most that the windows can use together, taken as the sum of their maximum rates. It
        // caps the video part of the split.
        uint32_t demand = 0;
        for (uint32_t i = 0; i < watched; ++i) {
            const SvcDownWindow &w = windows_.astWindows[i];
            uint32_t maximum = w.uiMaxBandwidth;
            // A window without a given maximum gets one from its size, by the same calculation
            // that the distribution uses later, so both work with equal rates. A 640x360 window
            // counts as 720.
            if (maximum == 0) {
                ResolutionBwEntry entry{};
                // Limited before the cast, because a plain cast to 16 bits would turn a width of
                // 65536 into 0.
                entry.usWidth = static_cast<uint16_t>(std::min<uint32_t>(w.uiWidth, 0xFFFFU));
                entry.usHeight = static_cast<uint16_t>(std::min<uint32_t>(w.uiHeight, 0xFFFFU));
                SvcStrategyReCalcuResMaxMinDatarate(&entry);
                maximum = entry.usMaxDataRate;
            }
            demand += maximum;
        }
        MEDIA_LOGI(MEDIA_MODULE_DATA, "maxSvcTmmbrBandwidth:%u", demand);
        uint32_t video = 0;
        uint32_t data = 0;
        DataStrategyCalculateVideoDataTmmbr(bandwidth, demand, &video, &data);
        // An auxiliary share of 0 raises no request. Video is distributed even at 0, which sends
        // each watched window a rate of 0.
        if (data != 0) {
            Raise(MEDIA_STRATEGY_CB_DATA_TMMBR, 0, data, nullptr);
        }
        SvcStrategyDistributeVideoTmmbr(video, windows, count);
    } else if (receiving) {
        if (bandwidth != 0) {
            Raise(MEDIA_STRATEGY_CB_DATA_TMMBR, 0, bandwidth, nullptr);
        }
    } else if (watched > 0) {
        SvcStrategyDistributeVideoTmmbr(bandwidth, windows, count);
    }
    return 0;
}

// Works in steps, then corrects the result. With the default ceiling of 682, a total of 2000 gives
// data 682 and video 1318, 1000 gives 500 each, 600 gives data 384 and video 216, and 300 gives
// video 64 and data 236. Below 64 both parts are 0.
void SvcStrategyDown::DataStrategyCalculateVideoDataTmmbr(uint32_t bandwidth, uint32_t demand, uint32_t *video,
                                                          uint32_t *data) const
{
    // Held in 64 bits so that doubling a large configured ceiling in the comparison below can't
    // wrap.
    const uint64_t ceiling = dataState_.uiMaxDataBitRate != 0 ? dataState_.uiMaxDataBitRate : kDownDataCeiling;
    uint64_t videoShare = 0;
    uint64_t dataShare = 0;
    const uint64_t total = bandwidth;
    if (total == 0) {
        // nothing to share
    } else if (total >= 2 * ceiling) {
        dataShare = ceiling;
        videoShare = total - ceiling;
    } else if (total >= 2 * kDownDataStep) {
        dataShare = total / 2;
        videoShare = total / 2;
    } else if (total >= kDownDataStep + kDownVideoFloor) {
        dataShare = kDownDataStep;
        videoShare = total - kDownDataStep;
    } else if (total >= kDownVideoFloor) {
        videoShare = kDownVideoFloor;
        dataShare = total - kDownVideoFloor;
    }
    // Below twice the ceiling the steps may give the share more than its
    // ceiling, the most its sender sends: the rest goes to video, which the
    // floor would otherwise hold while bandwidth went unused (a share of at
    // most 200 kbit/s took 236 of 300 and left the camera 64).
    if (dataShare > ceiling) {
        videoShare += dataShare - ceiling;
        dataShare = ceiling;
    }
    // What the windows can't use goes to the auxiliary stream. As this follows the ceiling step,
    // the data part may end above the ceiling: a total of 3000 with a demand of 720 first gives
    // data 682 and video 2318, then data 2280 and video 720.
    if (videoShare > demand) {
        dataShare += videoShare - demand;
        videoShare = demand;
    }
    // Nor less than the share's minimum: the engine refuses to ask its
    // sender for less (an estimate of 94 left it 30 of it), and the sender
    // cannot send less anyway. Under 64 plus that minimum both parts sit at
    // their floors, above the estimate.
    const uint64_t minimum = dataState_.uiMinDataBitRate;
    // A share of 0 stays 0, so the caller still raises no request for it. A total of exactly 64 is
    // such a case, as video takes all of it.
    if (dataShare != 0 && dataShare < minimum) {
        dataShare = minimum;
    }
    *video = static_cast<uint32_t>(videoShare);
    *data = static_cast<uint32_t>(dataShare);
    MEDIA_LOGI(MEDIA_MODULE_DATA,
               "videoFirst[%d], tmmbrBandwidth:[%u], videoTmmbr:[%u], dataTmmbr:[%u], maxDataBitrate:[%u], "
               "minDataBitrate[%u], maxSvcTmmbrBandwidth:[%u]",
               0, bandwidth, *video, *data, dataState_.uiMaxDataBitRate, dataState_.uiMinDataBitRate, demand);
    MEDIA_LOGI(MEDIA_MODULE_DATA, "videoTmmbrBandwidth:[%d], dataTmmbrBandwidth:[%u]", static_cast<int32_t>(*video),
               *data);
}
