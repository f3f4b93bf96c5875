// Receive-side estimator of one stream of the connection (the main video
// stream or the auxiliary one): network statistics counted by the
// connection-wide sequence number of the bandwidth-estimation extension,
// and, at each closed period, a classification of the network from loss and
// delay trends (line-fit slopes over 6 and 12 periods), with a judged hold
// after each reduction.
#ifndef DODADA_VRTP_RECEIVER_ESTIMATOR_H
#define DODADA_VRTP_RECEIVER_ESTIMATOR_H

#include <cstdint>

#include "vrtp/rate/net_state.h"
#include "vrtp/rate/net_statistics.h"

namespace vrtp {

class ReceiverEstimator : public NetStatistics, public BaseEstimator {
public:
    static constexpr int32_t kSlopes = 7;
    static constexpr uint32_t kMaxBitrate = 50000;

    explicit ReceiverEstimator(uint32_t connectionId);

    // The state of the period just closed; call once per closed period.
    void GetCurrentNetState(RecvNetState &state);
    // The estimate reported for the connection changed.
    void SetCurrentBitRate(uint32_t rate);

    void UpdateNetStatistics() override;
    void MoveNetStatisticsBack() override;
    void InitNetStatisticsParams() override;
    // The reset happens when the period is reported (GetCurrentNetState).
    void UpdateNetSTatistics4Abnormal() override {}
    // The slopes and the delay floors restart with the measurement; the
    // estimates with the loss and delay measured under each stay unless the
    // whole record is cleared (InitNetStatisticsParams).
    void ClearMeasurement() override;

    // Long-term loss of 5 % or more in each of the last 12 periods.
    bool IsLongTermLostNet();
    // Percent change of the mean rate of the last 4 periods against the 8
    // before them; 100 while they carry too little.
    int32_t GetRecvBitRateChange();
    // Percent change of the receive rate against the previous period; 100
    // when either is below 65 kbit/s.
    int32_t RecvBRChange() const;

    int32_t ReduceWait() const { return m_reduceWait; }
    // aveDelay of the newest period above the long-term floor (0 at most).
    int32_t StandingDelay() const;
    static constexpr int32_t kStandingQueueMs = 50;
    static constexpr int32_t kFloorCreepMs = 1;
    static constexpr int32_t kFloorCreepPeriods = 10;
    int32_t CountAfterSetBit() const { return m_countAfterSetBit; }
    int32_t EstimateRate(uint32_t index) const { return m_estimateRate[index < kHistory ? index : 0]; }
    bool Reduced() const { return m_reduced; }

private:
    enum SlopeIndex {
        SHORT_DELAY = 0,
        SHORT_SEND = 1,
        SHORT_RECV = 2,
        LONG_DELAY = 3,
        LONG_SEND = 4,
        LONG_RECV = 5,
        SHORT_LOST = 6,
    };
    enum ReduceReason { REASON_NONE = 0, REASON_LOSS = 1, REASON_DELAY = 2 };

    int32_t Estimator();
    int32_t EstimatorByLost();
    int32_t EstimatorByDelay();
    // A reduction for a queue that stands kStandingQueueMs above the floor
    // for two periods, at most once a second, and not while it drains (its
    // delay fell by more than kStandingQueueMs in the newest period): 0 when
    // none is due.
    int32_t EstimatorByStandingQueue();
    // The period stands above the floor but its newest slot is back at it.
    bool QueueHasGone();
    void UpdateLostSlope();
    void UpdateDelaySlope();
    void UpdateSendRateSlope();
    void UpdateRecvRateSlope();
    bool GetSetBitLostSlope();
    bool GetSetBitDelaySlope();
    void UpdateInherentDelalyAndJitter();
    bool RecvBitRateSmooth();
    int32_t WetherCacheIsEmpty(int32_t state);
    void FitSlope(SlopeIndex index, const int32_t *list, int32_t n, bool normalise);
    int32_t ReduceResult(int32_t below, int32_t low, int32_t high) const;
    uint32_t BitsOverTwoPeriods() const;
    // Non-zero reported estimates among the newest, at most 4.
    int32_t EstimateCount() const;
    // Whether the delay (or both) of the period tells the stream is rising.
    bool DelayFlag3(int32_t margin) const;

    float m_slope[kSlopes][kHistory] = {};
    int32_t m_countAfterSetBit = 0;
    int32_t m_estimateRate[kHistory] = {};
    int32_t m_aveDelayInter[kHistory] = {};
    int32_t m_aveLostInter[kHistory] = {};
    int32_t m_countLastReduceByDelay = 0;
    int32_t m_countLastReduceByLost = 0;
    int32_t m_minAveDelay = 0;
    int32_t m_minJitter = 40;
    // The long-term floor of aveDelay: the lowest seen, creeping up by
    // kFloorCreepMs every kFloorCreepPeriods periods so that a drift of the
    // clocks is followed while a queue that grows slowly, or stands for
    // seconds, is not taken for the path's own
    // delay (the floor of the history above is a median of 12 s, which a
    // queue standing that long becomes). It starts at the relative delay of
    // the measurement's first packet (0), which crossed the path before any
    // queue of this call had built, not at the first period's mean (a
    // start-up queue).
    bool m_haveDelayFloor = false;
    int32_t m_delayFloor = 0;
    // The path's own spread of aveDelay: the mean of the lower third of the
    // spreads of the periods measured after the first (of the whole history
    // once it holds them, as m_minJitter without its 40 ms floor); a
    // growing queue spreads the newest periods, not the lower third.
    int32_t m_pathJitter = 0;
    int32_t m_spreadPeriods = 0;  // periods closed since the measurement started, at most kHistory + 1
    int32_t m_floorCreepCount = 0;   // periods since the floor last crept
    int32_t m_floorPeriods = 0;      // periods measured since the floor started, at most kFloorSettledPeriods
    static constexpr int32_t kFloorSettledPeriods = 2;
    int32_t m_standingPeriods = 0;   // periods in a row with a standing queue
    int32_t m_sinceStandingReduce = 0;
    uint32_t m_maxRecvData = 50000;
    int32_t m_reduceWait = 0;
    int32_t m_formerAveLongTermLostRate = 0;
    int32_t m_holdTime = 4000;

    // The reduction being judged.
    bool m_reduced = false;
    int32_t m_reduceReason = REASON_NONE;
    int64_t m_reduceTime = 0;
    int32_t m_reduceMinAveDelay = 0;
    // The queue that stood when a reduction by delay came; one of more than
    // kLongQueueMs ends its hold once the delay is at its floor again.
    int32_t m_reduceStandingMs = 0;
    static constexpr int32_t kLongQueueMs = 2000;
    int32_t m_reduceFormerLongTerm = 0;
    int32_t m_reduceLoss = 0;
    int32_t m_reduceRecvRate = 0;

    bool m_delayRising = false;
    bool m_delayReduced = false;
    bool m_queueGone = false;  // this period's queue has gone (QueueHasGone)
    bool m_shortDelaySlopeRise = false;
    bool m_longDelaySlopeRise = false;
    bool m_shortSendBRSlopeRise = false;
    bool m_longSendBRSlopeRise = false;
    bool m_shortRecvBRSlopeReduce = false;
    bool m_longRecvBRSlopeReduce = false;
    bool m_shortLostSlopeRise = false;
    int32_t m_stateType = 0;
    uint32_t m_periodPackets = 0;
};

}  // namespace vrtp

#endif
