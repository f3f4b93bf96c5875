/* The receive half of the strategy: splits the local receive bandwidth
 * (the local TMMBR) between a received auxiliary (screen-share) stream and
 * the watched remote windows, data first, and among the windows by their
 * resolution-derived data rates. Each window's share leaves as a per-SSRC
 * TMMBR through callback type 5, the auxiliary stream's through type 8, a
 * new window list through type 6. Pure logic; not locked: its owner
 * (Strategy) serialises every call. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_STRATEGY_DOWN_H
#define DODADA_MEDIA_LAYER_MEDIA_STRATEGY_DOWN_H

#include <stdint.h>

#include "media_layer/strategy/media_strategy_types.h"

/* Split constants of the receive bandwidth (kbit/s). */
constexpr uint32_t kDownVideoFloor = 64;
constexpr uint32_t kDownDataStep = 384;
constexpr uint32_t kDownDataCeiling = 682;
/* At or below this a video share goes whole to the first window. */
constexpr uint32_t kDownSmallVideoShare = 100;

class SvcStrategyDown {
public:
    SvcStrategyDown() = default;
    SvcStrategyDown(const SvcStrategyDown &) = delete;
    SvcStrategyDown &operator=(const SvcStrategyDown &) = delete;

    void RegisterCallBack(void *user, StrategyCallBack callBack);

    /* A new window list from the media session: 0, or 1 for a null list or
     * more than 25 windows. The windows' distributed bandwidths are
     * written. */
    uint32_t SvcStrategySetAllSvcDownStream(SvcDownWindow *windows, uint32_t count, uint32_t disableAdjustRes);
    void SvcStrategyUpdataSvcVideoWnd(SvcDownWindow *windows, uint32_t count);
    /* A new receive bandwidth (0: the video bandwidth) for the stored
     * windows; windows may be null. 0, or 1 on failure. */
    uint32_t DataStrategyRedistributeVideoDataTmmbr(uint32_t tmmbr, SvcDownWindow *windows, uint32_t count);
    uint32_t DataStrategyProcessLocalVideoDataTmmbr(uint32_t bandwidth, SvcDownWindow *windows, uint32_t count);
    /* The data-first split of bandwidth between video (at most demand) and
     * the auxiliary stream. */
    void DataStrategyCalculateVideoDataTmmbr(uint32_t bandwidth, uint32_t demand, uint32_t *video,
                                             uint32_t *data) const;
    /* Minimum and maximum data rate of an entry from its size. */
    static void SvcStrategyReCalcuResMaxMinDatarate(ResolutionBwEntry *entry);
    void SvcStrategyDistributeVideoTmmbr(uint32_t video, SvcDownWindow *windows, uint32_t count);
    static void SvcStrategyDistributeTmmbrForDisAdjRes(uint32_t bandwidth, ResolutionBwEntry *set, uint32_t count,
                                                       uint32_t anchor);
    static void SvcStrategyDistributeTmmbrForEnAdjRes(uint32_t bandwidth, ResolutionBwEntry *set, uint32_t count,
                                                      uint32_t anchor);
    void SvcStrategySendTmmbr(SvcSsrcBandwidthTable *table);

    /* The BWE bandwidth of the video stream, used while no TMMBR was
     * detected. */
    void SetVideoBandwidth(uint32_t bandwidth) { videoBandwidth_ = bandwidth; }
    uint32_t VideoBandwidth() const { return videoBandwidth_; }
    void SetDataState(const StrategyDataState &state) { dataState_ = state; }
    const StrategyDataState &DataState() const { return dataState_; }
    uint32_t DetectedTmmbr() const { return detectedTmmbr_; }
    uint32_t DisableAdjustRes() const { return disableAdjustRes_; }
    const SvcDownWindowTable &StoredWindows() const { return windows_; }

private:
    void Raise(uint32_t type, uint32_t value, uint32_t value2, void *data);

    uint32_t disableAdjustRes_ = 0;
    void *cbUser_ = nullptr;
    StrategyCallBack callBack_ = nullptr;
    SvcDownWindowTable windows_{};
    uint32_t detectedTmmbr_ = 0;
    uint32_t videoBandwidth_ = 4096;
    StrategyDataState dataState_{};
};

#endif
