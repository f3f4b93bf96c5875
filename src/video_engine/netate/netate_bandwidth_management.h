// The send-side bandwidth estimator of a network adaptation send context
// driven by RTCP receiver reports and the remote receiver's jitter and
// extended reports: fraction lost, a delay sample, the remote received rate
// and the local send rate become one target send rate in bit/s, with a
// ceiling learned at rapid changes, a stop-upward period on a repeated limit
// and a quick-upward start. Times are ms of the context clock. Not locked:
// the send context serialises the RTCP path and the setters.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_BANDWIDTH_MANAGEMENT_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_BANDWIDTH_MANAGEMENT_H

#include <stdint.h>

#include "video_engine/netate/netate_defs.h"

namespace vme_v_netate {

constexpr int32_t kBweHistory = 60;
constexpr int32_t kBweJitterHistory = 10;

// The counts an extended report (or a receiver report's extension) carries.
struct BweExtendedCounts {
    uint16_t countA;
    uint16_t lostNum;
    uint16_t lostNumIn2Frm;
    uint16_t lostNumIn3Frm;
    uint16_t countB;
    uint32_t remoteRecvRate;  // bit/s
};

// What an estimation step hands back besides the rate.
struct BweEstimateOutputs {
    uint8_t fraction;
    uint16_t smoothedDelay;
    uint16_t averageCountA;
    uint16_t lostNumMax;
    uint16_t lostNumIn2FrmMax;
    uint16_t lostNumIn3FrmMax;
    uint16_t averageCountB;
};

class BandwidthManagement {
public:
    BandwidthManagement();

    // The context clock (default: the process-wide tick).
    void SetClock(NetATETickFunc clock) { clock_ = clock; }
    void Reset();

    // Rates in kbit/s. 0.
    int32_t SetSendBitrate(uint32_t current, uint32_t minimum, uint32_t maximum);
    void SetCurrentBitrate(uint32_t current);
    void SetRange(uint32_t minimum, uint32_t maximum);
    // -1 when no maximum is set, else 0 and the maximum in kbit/s.
    int32_t GetMaxBitrate(uint32_t *maximum) const;
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    // TMMBR in kbit/s: lowers the rate when below it. 0 with the outputs, or -1.
    int32_t SetTmmbr(uint32_t bitrate, uint32_t overhead, uint32_t *newRate, uint8_t *fraction, uint16_t *delay);

    // 0, -1 (too many or too close), with *newRate the changed rate or 0.
    int32_t JitterReport(uint8_t flag, uint16_t avgJitter, uint16_t valueB, uint16_t valueC, uint32_t *newRate);
    // extension: null or all zero when the report carries none. 0, -1
    // (out-of-order sequence), -2 (too few packets or too soon).
    int32_t ReceiverReport(uint16_t highestSeq, uint32_t cumulativeLost, uint8_t fractionLost, uint32_t delayTs1,
                           uint32_t delayTs2, uint32_t sendRate, uint32_t jitter, const BweExtendedCounts *extension,
                           bool firstReport);
    int32_t ExtendedReport(uint32_t localSendRate, const BweExtendedCounts &counts);
    // 0, -1 (disabled) or -2 (within 500 ms of the last step); *newRate is
    // always the rate to use (bit/s).
    int32_t Estimate(uint32_t *newRate, BweEstimateOutputs *outputs);
    // The receive side re-arms the jitter update (at most once a second).
    void ArmJitterUpdate() { jitterUpdateArmed_ = true; }

    void SetNetworkType(uint32_t type);
    void SetSessionStarting(bool starting);
    void GetLossAndRtt(uint16_t *rtt, uint8_t *loss) const;

    uint32_t Bitrate() const { return bitRate_; }
    uint32_t MinBitrate() const { return minBitRate_; }
    uint32_t Ceiling() const { return ceiling_; }
    uint32_t RemoteAverageRecvRate() const { return remoteAvgRevBitRate_; }
    uint32_t AverageSentRate() const { return avgSentBitRate_; }
    uint32_t JitterReportCount() const { return jitterReportCount_ > 10 ? 10 : jitterReportCount_; }
    uint16_t ReceiverReportCount() const { return rrCount_; }
    uint16_t ExtendedReportCount() const { return extReportCount_; }
    uint8_t AverageLoss() const { return avgLoss_; }
    uint8_t ConstantLoss() const { return consttLoss_; }
    uint32_t LastState() const { return lastState_; }
    bool QuickUpward() const { return quickUpward_; }
    bool StopUpward() const { return stopUpward_; }

private:
    struct Change {
        int64_t time;
        uint32_t oldRate;
        uint32_t newRate;
        int32_t difference;
    };

    int64_t Now() const;
    void ApplyRange(uint32_t minimum, uint32_t maximum);
    void UpdateSendRate(uint32_t rate, bool push);
    void UpdateCounts(const BweExtendedCounts &counts);
    void ClearJitterReports();
    void RecordStep(uint32_t newRate);
    uint32_t Shape();
    uint32_t FollowLimit(uint32_t v) const;
    bool IsSendBitrateFollowEstimate() const;
    uint32_t RateFromJitter(uint32_t candidate);
    uint32_t RateFromLossAndDelay();
    int32_t ImproveCheck(int32_t *change);
    bool MayIncrease() const;
    bool MayDecrease() const;
    bool IsRapidDecrease(int32_t start, int32_t *end) const;
    bool IsRapidIncrease(int32_t start, int32_t *end) const;
    uint32_t UpdateBwCeiling(uint32_t v);
    void ClearAttempts();
    uint8_t MeanOfFiveLosses() const;

    NetATETickFunc clock_;

    uint8_t checkTimes_;
    int64_t lastImproveTime_;
    uint32_t highestSeq_;
    uint32_t cumLost_;
    uint32_t prevHighestSeq_;
    uint32_t prevCumLost_;
    bool lossWasFull_;
    int32_t lossWeightedSum_;
    int32_t lossPacketSum_;
    uint32_t bitRate_;
    uint32_t minBitRate_;
    uint32_t maxBitRate_;
    bool enabled_;
    uint32_t tmmbrBitRate_;
    uint32_t tmmbrOverhead_;
    uint16_t rrCount_;
    uint16_t extReportCount_;
    uint32_t jitterMs_;
    uint8_t avgLoss_;
    uint8_t leastLossNow_;
    uint8_t leastLossLast_;
    int64_t leastLossWindowStart_;
    uint8_t consttLoss_;
    uint8_t maxLoss_;
    uint8_t lastFraction_;
    uint16_t delaySample_;
    uint16_t smoothedDelay_;
    int64_t lastLossAccumTime_;
    int64_t lastReportTime_;
    bool extendedMode_;
    uint32_t sendSample_;
    uint32_t avgSentBitRate_;
    uint32_t recvSample_;
    uint32_t remoteAvgRevBitRate_;
    uint32_t recvSampleCount_;
    uint32_t recvSampleSum_;
    uint32_t lostCountSumA_;
    uint32_t lostCountSumB_;
    uint16_t lostNumMax_;
    uint16_t lostNumIn2FrmMax_;
    uint16_t lostNumIn3FrmMax_;
    int64_t lastIncreaseTime_;
    int64_t lastDecreaseTime_;
    uint32_t lastState_;
    int32_t cntDecrease_;
    int32_t cntIncrease_;
    uint16_t startupCount_;
    bool deferred_;
    uint16_t jitterReportCount_;
    uint8_t jitterFlag_[kBweJitterHistory];
    uint16_t avgJitter_[kBweJitterHistory];
    uint16_t jitterValueB_[kBweJitterHistory];
    uint16_t jitterValueC_[kBweJitterHistory];
    int64_t lastJitterReportTime_;
    bool jitterUpdateArmed_;
    bool checkNext_;
    uint16_t lastAvgJitter_;
    uint32_t ceiling_;
    bool aboveCeiling_;
    uint8_t attemptToggle_;
    uint8_t attempts_;
    uint32_t attemptBase_;
    uint32_t lastRapidRecv_;
    uint32_t wifiLimit_;
    int64_t stopUpwardTime_;
    uint32_t stopUpwardTimeInternal_;
    bool stopUpward_;
    int64_t lastEstimateTime_;
    bool is3gNet_;
    bool quickUpward_;
    bool quickDoubleCheck_;
    int64_t quickStartTime_;
    uint32_t quickUpwardBandwidth_;
    uint32_t maxDownBitrate_;
    uint32_t exceedBitrate_;
    bool isStarting_;
    uint16_t txMaxRtt_;
    uint32_t totalLost_;
    uint32_t totalPackets_;

    uint32_t sendHistory_[kBweHistory];
    uint32_t avgSendHistory_[kBweHistory];
    uint32_t recvHistory_[kBweHistory];
    uint32_t estimateHistory_[kBweHistory];
    int64_t sampleTimeHistory_[kBweHistory];
    uint16_t delayHistory_[kBweHistory];
    uint16_t smoothedDelayHistory_[kBweHistory];
    uint8_t rawLossHistory_[kBweHistory];
    uint8_t lossHistory_[kBweHistory];
    Change changeHistory_[kBweHistory];
    uint32_t directionHistory_[kBweHistory];
};

}  // namespace vme_v_netate

#endif
