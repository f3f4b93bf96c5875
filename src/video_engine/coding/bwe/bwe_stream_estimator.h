// The receive-side analyser of one stream (video or data) of the engine's
// bandwidth estimator. Every received packet is folded into 50 ms buckets
// (15 s of history), a burst-rate ring, two jitter filters and a list of
// lost packets; every report (about twice a second) closes a window into
// 24-entry lists and decides a net state: 0 neutral, 1 clean, 2 hold, or a
// reduction of 10, 15 or 20 percent. Times are ms of the module's 32-bit
// clock, rates kbit/s, loss in percent. Packets and reports may come from
// different threads: intake and both report operations hold the lock.
#ifndef DODADA_VIDEO_ENGINE_CODING_BWE_BWE_STREAM_ESTIMATOR_H
#define DODADA_VIDEO_ENGINE_CODING_BWE_BWE_STREAM_ESTIMATOR_H

#include <stddef.h>
#include <stdint.h>

#include <map>

#include "video_engine/coding/bwe/bwe_types.h"
#include "video_engine/netate/netate_receiver_bitrate_estimator.h"

namespace vme_engine {

class CriticalSectionWrapper;

using BweNetStateReport = vme_v_netate::NetStateReport;

struct BweLostEntry {
    uint16_t sequence;
    uint16_t previousSequence;  // last in-order packet before the gap
    int32_t lossTime;           // arrival time of that packet
    int32_t sendTime;           // send time of the packet that revealed the gap
};

// The per-window lists, index 0 newest.
struct BweWindowLists {
    int32_t jitter[kBweListSize];
    int32_t aveDelay[kBweListSize];
    int32_t curDelay[kBweListSize];
    int32_t receive[kBweListSize];
    int32_t lost[kBweListSize];
    int64_t bits[kBweListSize];
    int32_t interval[kBweListSize];
    int32_t recvBR[kBweListSize];
    int32_t lostRate[kBweListSize];
    int32_t longTermLostRate[kBweListSize];
    int32_t sendBR[kBweListSize];
    int32_t peakRate[kBweListSize];
    float lostSlope12[kBweListSize];
    float sendBRSlope6[kBweListSize];
    float sendBRSlope12[kBweListSize];
    float recvBRSlope6[kBweListSize];
    float recvBRSlope12[kBweListSize];
    float delaySlope6[kBweListSize];
    float delaySlope12[kBweListSize];
};

class BweStreamEstimator {
public:
    BweStreamEstimator();
    ~BweStreamEstimator();
    BweStreamEstimator(const BweStreamEstimator &) = delete;
    BweStreamEstimator &operator=(const BweStreamEstimator &) = delete;

    void Init(BweTimeFunc timeFunc, BweTraceFunc traceFunc);
    void SetConnectMode(int mode);
    void SetMaxBitrate(uint32_t rate) { maxBitrate_ = rate; }
    void SetCurrentBitrate(uint32_t rate);
    void SetDataChannel(bool flag) { dataChannel_ = flag; }

    void incomingPacket(uint32_t arrivalTime, uint16_t length, const BwePacketInfo &info, bool hasExtension);

    // Report side.
    bool hasNewState(uint32_t now);
    void getCurrentNetState(BweNetStateReport *report);

    // Read access for the module and for tests.
    const BweWindowLists &lists() const { return lists_; }
    int32_t currentBitrate() const { return curEstimatorBitrate_[0]; }
    uint32_t maxBitrate() const { return maxBitrate_; }
    int connectMode() const { return eConnectMode_; }
    uint32_t jitterA() const { return jitterA_; }
    uint32_t jitterB() const { return jitterB_; }
    uint32_t windowLostCount() const { return windowLostCount_; }
    int32_t windowReceiveCount() const { return windowReceiveCount_; }
    int64_t windowBits() const { return windowBits_; }
    bool abnormalInit() const { return bInitForAbnormalCount_; }
    int abnormalCount() const { return abnormalCount_; }
    size_t lostListSize() const { return lostList_.size(); }
    bool lostListHas(uint16_t seq) const { return lostList_.count(seq) != 0; }
    // Lost-list keys newest first.
    int lostListKeys(uint16_t *keys, int capacity) const;
    int32_t minAveDelay() const { return minAveDelay_; }
    int32_t minJitter() const { return minJitter_; }
    uint32_t maxRecBitRate() const { return maxRecBitRate_; }
    int criticalCount() const { return iCriticalCount_; }
    bool cacheFlag() const { return cache_.flag; }
    int stateType() const { return stateType_; }
    int32_t peakRate() const { return peakRate_; }

    // Exposed for tests of the window statistics and the decision rules: a
    // window closed without a report, and the rules over the lists as they
    // stand (lists set through mutableLists()).
    void updateWindowStatistical();
    void updateMinDelay();
    int estimator();
    BweWindowLists &mutableLists() { return lists_; }
    void setMinDelayForTest(int32_t aveDelay, int32_t jitter)
    {
        minAveDelay_ = aveDelay;
        minJitter_ = jitter;
    }
    void setReduceCountersForTest(int delayCount, int lostCount)
    {
        countLastReduceByDelay_ = delayCount;
        countLastReduceByLost_ = lostCount;
    }
    // The state a reduction at `time` leaves (type 1 loss, 2 delay).
    void setCacheForTest(int type, uint32_t time, int32_t delay, uint32_t loss, uint32_t aveLoss, uint32_t aveRecvBR)
    {
        cache_ = CacheState{true, type == 2 ? 3000u : 4000u, type, time, delay, loss, aveLoss, aveRecvBR};
    }
    void setCountLastSetCurBitForTest(int count) { countLastSetCurBit_ = count; }
    void setLastReduceByDelayForTest(bool flag) { lastReduceByDelay_ = flag; }
    bool lastReduceByDelay() const { return lastReduceByDelay_; }
    // One delay or loss decision on the lists as they stand.
    int estimatorByDelayForTest() { return estimatorByDelay(); }
    int estimatorByLostForTest() { return estimatorByLost(); }
    int32_t recvBRChange() const;
    int WetherCacheIsEmpty(int result);

private:
    struct Bucket {
        uint32_t count;
        uint32_t duration;
        int64_t delaySum;
        int64_t stepSum;
        uint32_t byteCounter;
        uint32_t sendTime;
    };
    struct CacheState {
        bool flag;
        uint32_t wait;
        int reductionType;
        uint32_t time;
        int32_t delay;
        uint32_t loss;
        uint32_t aveLoss;
        uint32_t aveRecvBR;
    };

    uint32_t Now() const;
    void ResetWindow();
    void resetWindowStatistical();
    void SeedFirstPacket(uint32_t arrival, const BwePacketInfo &info, bool hasExtension);
    void JitterFilter(uint32_t arrival, uint32_t sendTime, bool retransmission, int32_t gap, int32_t currentDelay);
    void EnterGap(uint16_t seq, int32_t gap, uint32_t sendTime);
    uint32_t JitterReceivedCount();
    uint32_t JitterLostCount();
    int32_t SenderRateFromBuckets() const;
    bool GetsetbitAndDelaySlope();
    bool GetsetbitAndlostSlope();
    void GetSendlostSlope(bool *shortLostSlopeRise, bool *shortDelaySlope);
    bool ReceiveRateStable() const;
    int estimatorByDelay();
    int estimatorByLost();
    void ApplyReduction();
    void ComputeSlopeFlags();

    BweTimeFunc timeFunc_;
    BweTraceFunc traceFunc_;
    CriticalSectionWrapper *lock_;
    int eConnectMode_;
    bool dataChannel_;
    uint32_t maxBitrate_;

    // Per-packet state.
    uint32_t lastArrival_;
    uint32_t lastSendTime_;
    uint16_t lastSequence_;
    int32_t lastPacketDelay_;
    int abnormalCount_;
    bool bInitForAbnormalCount_;
    bool hasSendInfo_;
    uint32_t newestSendTime_;
    uint32_t newestByteCounter_;

    // Bursts.
    int32_t burstRate_[kBweBurstCount];
    uint32_t burstTime_[kBweBurstCount];
    int64_t burstBits_;
    uint32_t burstPackets_;
    uint32_t burstStart_;
    uint32_t burstLastArrival_;

    // Buckets.
    Bucket buckets_[kBweBucketCount];
    int bucketIndex_;
    uint32_t bucketStart_;
    uint32_t openCount_;
    int64_t openDelaySum_;
    int64_t openStepSum_;

    // Jitter filters.
    int32_t delayRing_[100];
    int delayRingIndex_;
    uint32_t delayEvalTime_;
    int32_t rangeRing_[10];
    int rangeRingIndex_;
    uint32_t smoothedRange_;
    uint32_t rangePeak_;
    uint32_t jitterA_;
    int32_t transitRing_[50];
    int transitRingIndex_;
    int32_t maxRing_[100];
    int maxRingIndex_;
    uint32_t smoothedTransit_;
    uint32_t transitPeak_;
    uint32_t jitterB_;
    uint32_t prevSendTime_;
    uint32_t prevArrival_;
    uint32_t lastDecay_;
    uint32_t jitter_;

    std::map<uint16_t, BweLostEntry> lostList_;

    // Window counters.
    int32_t windowReceiveCount_;
    uint32_t windowLostCount_;
    int64_t windowAccumulateDelay_;
    int64_t windowBits_;
    uint32_t windowTimeInterval_;
    uint32_t windowStart_;

    BweWindowLists lists_;

    // Rate-change lists.
    int32_t curEstimatorBitrate_[kBweListSize];
    int32_t avgLostRateInter_[kBweListSize];
    int32_t aveDelayInter_[kBweListSize];
    int countLastSetCurBit_;

    uint32_t maxRecBitRate_;
    int32_t minAveDelay_;
    int32_t minJitter_;
    int32_t peakRate_;
    uint32_t jitterLossSpan_;

    // Decision state.
    int countLastReduceByDelay_;
    int countLastReduceByLost_;
    int iCriticalCount_;
    uint32_t formerAveLongTermLostRate_;
    bool lastReduceByDelay_;
    CacheState cache_;
    bool notClean_;
    int stateType_;
    bool bShortDelaySlopeRise_;
    bool bLongDelaySlopeRise_;
    bool bShortSendBRSlopeRise_;
    bool bLongSendBRSlopeRise_;
    bool bShortRecvBRSlopeReduce_;
    bool bLongRecvBRSlopeReduce_;
    bool bShortLostSlopeRise_;
};

}  // namespace vme_engine

#endif
