// The bit-rate controller: turns the network state the receivers report
// once per closed period into the target rate for the remote sender. It
// lowers the rate on congestion, raises it stepwise otherwise, and keeps
// ceilings learnt from earlier congestion; while the auxiliary stream runs it
// also watches how steady the receive ceiling is and softens rises. Runs on
// the connection's process thread only.
#ifndef DODADA_VRTP_SENDER_ESTIMATOR_H
#define DODADA_VRTP_SENDER_ESTIMATOR_H

#include <cstdint>

#include "vrtp/rate/net_state.h"

namespace vrtp {

class SenderEstimator : public BaseEstimator {
public:
    static constexpr int32_t kHistory = 24;
    static constexpr int32_t kCeilings = 4;

    explicit SenderEstimator(uint32_t connectionId);

    void SetSendBitrate(int32_t cur, int32_t min, int32_t max);
    void SetDataChannelStarted(bool started) { m_dataChannelStarted = started; }
    uint32_t GetCurBitrate() const { return static_cast<uint32_t>(m_curBitrate); }
    void EstimateBandWidth(const RecvNetState &state);
    // Where a rate lies against the newest ceiling (0 below, 1 near, 2 far above).
    int32_t GetPositionType(int32_t rate) const;

    // For tests and statistics.
    int32_t RiseCount() const { return m_riseCount; }
    int32_t CeilingMaxBitrate() const { return m_ceilingMaxBitrate; }
    int32_t CeilingMaxBitrateCount() const { return m_ceilingMaxBitrateCount; }
    bool StableNet() const { return m_stableNet; }
    bool StartUp() const { return m_startUp; }
    bool DataChannelStarted() const { return m_dataChannelStarted; }
    int32_t AveMaxRecv() const { return m_aveMaxRecv; }

private:
    void UpdateRecvNetStateList(const RecvNetState &state);
    void CheckNetState();
    void CheckNetState1(int32_t maxRecv);
    void CheckNetState2(int32_t maxRecv, float delaySlope);
    int32_t CalSuitiableRecvBR(int32_t stateType);
    void EstimateToReduce(int32_t target, int32_t ratio, int32_t type);
    int32_t DrainRate(int32_t measured, int32_t standingMs) const;
    void Drain(int32_t standingMs);
    void DeepenDrain(int32_t standingMs);
    void RememberCarriedRate(int32_t carried);
    void Recover();
    // headroom: the rises' caps over the measured rate widen (Headroom).
    void EstimateToRise(int32_t a, int32_t maxRecvData, bool delayRising, int32_t type, bool headroom);
    void CalCurrentBitRate(int32_t position, int32_t maxRecvData, bool delayRising, bool headroom);
    bool IsLongTermLostNet(int32_t &mean, bool upper) const;
    // A reduction's ceiling goes to the list when learn is set.
    void UpdateCeilingList(int32_t type, int32_t value, bool learn);
    // The sender sent less than four fifths of its estimate in the period
    // before the newest.
    // Whether `sent` is at least four fifths of `estimate`: a sender that
    // fills its estimate (its rises try the link out, its reductions teach
    // a ceiling).
    static bool FillsFourFifths(int32_t sent, int32_t estimate);
    bool SentBelowEstimate() const;
    void CeilingMaxBitrateWIFI(int32_t netState);
    void UpdateLostReduceCeiling();
    void UpdateDelayReduceCeiling(int32_t netState);
    int32_t RecvListMean() const;

    int32_t m_netStateList[kHistory] = {};
    int32_t m_stateTypeList[kHistory] = {};
    int32_t m_recvBRList[kHistory] = {};
    int32_t m_maxRecvBRList[kHistory] = {};
    int32_t m_lostRateList[kHistory] = {};
    int32_t m_sendBRList[kHistory] = {};
    int32_t m_longTermLostRateList[kHistory] = {};
    int32_t m_aveDelayList[kHistory] = {};
    uint32_t m_curRecvBr500ms = 0;
    // A reduction decided by delay with a standing queue goes below the
    // measured rate by the queue's share, so that the queue drains in about
    // kDrainMs (a longer one at a tenth of the measured rate, as fast as it
    // can go); the measured rate it came from is restored once the queue
    // has gone (0: none to restore).
    int32_t m_drainRestore = 0;
    int32_t m_drainPlannedMs = 0;  // the queue the drain was set for
    static constexpr int32_t kDrainMs = 2000;
    static constexpr int64_t kDrainMostPerMille = 900;
    // A queue this much longer than planned, seen while the reduction is
    // held, deepens the drain.
    static constexpr int32_t kDrainDeepenMs = 200;
    static constexpr int32_t kDrainedMs = 60;
    // A queue standing this far above the delay's floor holds the rate: no
    // reduction may be due yet, but a rise would only feed the queue.
    static constexpr int32_t kHoldQueueMs = 40;
    // ... as does a delay that rose in each of the last kGrowingPeriods
    // periods by kGrowingMs in all (QueueGrowing), once it stands
    // kGrowingQueueMs above its floor: nearer, it is no queue however it
    // moves (a sender climbing on an empty link sends larger frames).
    static constexpr int32_t kGrowingPeriods = 3;
    static constexpr int32_t kGrowingMs = 6;
    static constexpr int32_t kGrowingQueueMs = 10;
    bool QueueGrowing() const;
    // A sender below four fifths of its estimate (its encoder sends what
    // its picture size takes, not what it is given) over a queue of
    // kLimitedQueueMs in any of the last kLimitedQueuePeriods periods holds
    // the estimate: the link is about full with what it really sends, and a
    // higher estimate only waits for the next picture size's key frame and
    // rate to fill it. A queue that has gone (a link that widened) frees
    // the rises again.
    static constexpr int32_t kLimitedQueueMs = 20;
    static constexpr int32_t kLimitedQueuePeriods = 4;
    bool LimitedOverQueue() const;
    int32_t m_standingList[kHistory] = {};
    // The rises' cap over what the receiver measured, in percent of it,
    // for a sender below its estimate while no queue stands (130
    // otherwise).
    static constexpr int64_t kDrainedHeadroomPercent = 160;
    // ... after this many periods without a reduction.
    static constexpr int32_t kDrainedHeadroomPeriods = 20;
    static int64_t Headroom(int64_t cap, bool headroom);
    // The rate the link carried before a spell of reductions (a dip), which
    // the rises climb back to quickly once the delay is at its floor again
    // (0: none); a spell ends kRecoverMemoryPeriods after its last reduction.
    int32_t m_recoverTo = 0;
    int32_t m_periodsSinceReduce = kRecoverMemoryPeriods + 1;
    bool m_risenSinceReduce = false;
    // The last rise was cut back to the current rate by a ceiling.
    bool m_riseHeldByCeiling = false;
    // The spell of reductions took the rate below half of the remembered
    // one (a dip); ends when the climb back is done.
    bool m_dipSpell = false;
    static constexpr int32_t kRecoverMemoryPeriods = 40;

    // Rises near the newest ceiling since the last reduction, each after a
    // wait in which the queue stayed below kQuietQueueMs; one that saw more
    // starts the count again.
    int32_t m_freeRises = 0;
    static constexpr int32_t kFreeRises = 3;
    // The longest queue that stood since the last rise or reduction.
    int32_t m_standingSinceRise = 0;
    static constexpr int32_t kQuietQueueMs = 20;
    bool QuietSinceRise() const { return m_standingSinceRise < kQuietQueueMs; }
    // Until the first reduction, and while no queue has stood, the rises
    // below a ceiling come every period instead of every second period:
    // the call starts low, and a wide link is reached about as soon as
    // from a higher start.
    bool m_startUp = true;
    int32_t m_riseCount = 4;
    int32_t m_curBitrate = 64;
    int32_t m_minBitrate = 64;
    int32_t m_maxBitrate = 50000;
    int32_t m_ceilingMaxBitrate = 50000;
    int32_t m_ceilingMaxBitrateCount = 0;
    int32_t m_ceilingList[kCeilings] = {50000, 50000, 50000, 50000};
    int32_t m_ceilingTypes[kCeilings] = {};
    int32_t m_recvList[kCeilings] = {};
    int32_t m_aveMaxRecv = 50000;
    bool m_stableNet = false;
    bool m_dataChannelStarted = false;
    int32_t m_checkCount = 0;
    int32_t m_aboveCount = 0;
    bool m_ceilingStable = false;
};

}  // namespace vrtp

#endif
