// The receive-side network estimator of a network adaptation receive
// context. It watches every arriving video RTP packet (arrival, sequence
// number, the sender's send time and byte counter, size), keeps 15 s of
// history in 50 ms buckets and, about twice a second, condenses it into a
// net-state report: normal (0), good (1), hold (2) or a reduction percentage,
// with the reason (state type), loss, receive and send rates, delay and
// jitter behind it. It also keeps the lost-packet map that NACK lists come
// from and the jitter figure of the receive side. Times are ms, rates kbit/s
// (bits per ms), loss rates percent. Guarded by its own lock: packets come
// from the receive thread, reports are taken on the sending thread.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_RECEIVER_BITRATE_ESTIMATOR_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_RECEIVER_BITRATE_ESTIMATOR_H

#include <stdint.h>

#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_lost_map.h"

namespace vme_engine {
class CriticalSectionWrapper;
}

namespace vme_v_netate {

struct NetStateReport {
    uint16_t netState;
    uint16_t stateType;
    uint16_t lostRate;
    uint16_t recvBR;
    uint16_t sendBR;
    uint16_t maxRecvBR;
    uint16_t longTermLR;
    uint16_t lostTimes;
    uint16_t lostSize;
    uint16_t jitter;  // range of the last six average delays
    uint32_t aveDelay;
    uint32_t slow;
    uint16_t dataRecvBR;  // largest burst rate of the last 500 ms
};

// What the estimator needs of a received packet. Without the send-time
// extension sendTime is the RTP timestamp / 90.
struct ReceivedPacketInfo {
    uint16_t sequenceNumber;
    uint32_t sendTime;
    uint32_t byteCounter;
    uint32_t rtpTimestamp;
    uint32_t ssrc;
};

constexpr int32_t kRbeWindows = 24;
constexpr int32_t kRbeBuckets = 300;
constexpr int32_t kRbeBucketMs = 50;
constexpr int32_t kRbeBursts = 30;
// A gap enters at most this many numbers before the packet that revealed it
// into the lost map (NACK never asks further back); the loss counts still
// take the whole gap.
constexpr int32_t kRbeMaxGapEntries = 1000;

class ReceiverBitrateEstimator {
public:
    explicit ReceiverBitrateEstimator(int32_t version = 0);
    ~ReceiverBitrateEstimator();
    ReceiverBitrateEstimator(const ReceiverBitrateEstimator &) = delete;
    ReceiverBitrateEstimator &operator=(const ReceiverBitrateEstimator &) = delete;

    // The clock that stamps reductions and times the hold after them
    // (default: the process-wide tick).
    void SetClock(NetATETickFunc clock) { clock_ = clock; }

    void Reset();
    void ClearReduceCounters();
    void SetStreamMode(int32_t mode) { streamMode_ = mode; }
    void SetConnectMode(int32_t mode) { connectMode_ = mode; }
    void SetProtectType(int32_t type) { protectType_ = type; }
    void SetDataChannel(bool on) { dataChannel_ = on; }
    void SetVersion(int32_t version);
    void SetMaxBitrate(int32_t maxBitrate);
    void SetRtt(int32_t rtt) { rtt_ = rtt; }

    void incomingPacket(uint32_t arrivalTime, uint32_t size, const ReceivedPacketInfo &packet, bool retransmission,
                        bool senderExtension);
    // 1 when a report is due at now.
    int32_t hasNewState(uint32_t now);
    // When hasNewState may next answer 1 with time alone, for a thread that
    // asks it on a schedule: false when it may already (before the first
    // packet, after an abnormal run, or when only a received packet can
    // make it due); else *due is the tick of the next step (501 ms, then
    // more than 1000 ms into the window).
    bool NextStateTime(uint32_t now, uint32_t *due);
    // Whether a received packet may make hasNewState answer 1 before the
    // time NextStateTime gives (after an abnormal run, or 501 ms into the
    // window, where the count of received packets decides).
    bool PacketMayMakeStateDue(uint32_t now);
    void getCurrentNetState(NetStateReport *report, int32_t connectMode);
    // The rate the sender now uses (kbit/s).
    void SetCurrentBitrate(int32_t bitrate);

    // The NACK fetch holds Lock() while it reads and updates the map.
    NetATELostMap *LostMap() { return &lostMap_; }
    vme_engine::CriticalSectionWrapper *Lock() { return lock_; }
    void ClearLostMap();
    // Taken under the lock (the receive thread writes them).
    int32_t Jitter() const;
    int32_t JitterB() const;
    int32_t NewestLostRate() const;

    // Read access for the tests and the receive statistics.
    int32_t CriticalCount() const { return criticalCount_; }
    bool Blocking() const { return blocking_; }
    int32_t WindowLostCount() const { return windowLost_; }
    int32_t WindowReceiveCount() const { return windowReceiveCount_; }
    int32_t MinAveDelay() const { return minAveDelay_; }
    int32_t AveDelay() const { return avedelay_[0]; }
    int32_t RecvBR() const { return recvBR_[0]; }
    int32_t SendBR() const { return sendBitrate_[0]; }
    bool CacheHeld() const { return cacheFlag_; }
    int32_t MaxRecBitrate() const { return maxRecBitRate_; }

private:
    struct Bucket {
        uint32_t start;
        int32_t packets;
        int32_t duration;
        int64_t delaySum;
        int32_t clampedSum;
        uint32_t senderBytes;
        uint32_t senderTime;
    };
    struct Burst {
        int32_t rate;
        uint32_t time;
    };

    uint32_t Now() const;
    void ResetState();
    void FirstPacket(uint32_t arrival, uint32_t size, const ReceivedPacketInfo &packet, bool senderExtension);
    void UpdateBurst(uint32_t arrival, uint32_t size);
    void StoreLast(uint32_t arrival, const ReceivedPacketInfo &packet, int32_t step, int32_t newDelay);
    void InsertGap(uint16_t sequence, int32_t gap, uint32_t sendTime);
    void CountInBucket(uint32_t arrival, int32_t clampedStep, int32_t newDelay);
    void EstimateJitterA(uint32_t arrival, int32_t delay);
    void EstimateJitterB(uint32_t arrival, uint32_t sendTime);

    int32_t Estimate(int32_t connectMode, uint16_t *stateType);
    void UpdateWindowStatistics();
    void WindowDelays();
    void WindowLossRate();
    int32_t WindowSendRate(int32_t loss) const;
    void UpdateSlopes();
    void MinimumStatistics();
    int32_t EstimateByDelay();
    bool DelayConstrained();
    void DelaySlopeFlags(int32_t recvBRChange);
    void DelayGuard();
    bool RecentWindowsEmpty() const;
    int32_t EstimateByLost();
    bool LossConstrained();
    int32_t EstimateByLostForSec(int32_t *ceilingType);
    int32_t BitrateChangeDirection(const int32_t *list, int32_t n) const;
    int32_t LostChangeDirection(int32_t n) const;
    int32_t WetherCacheIsEmpty(int32_t result);
    void AnalysisLostPacket();
    void PruneLostMap(uint32_t reference);
    int32_t RecentRate() const;
    void StampReduction(int32_t reduction);
    void FillReport(NetStateReport *report) const;
    void FillRates(NetStateReport *report, bool withSendRate) const;
    void PushSetRate(int32_t bitrate);

    vme_engine::CriticalSectionWrapper *lock_;
    NetATETickFunc clock_;
    NetATELostMap lostMap_;

    // Settings.
    int32_t streamMode_;
    int32_t connectMode_;
    int32_t protectType_;
    bool dataChannel_;
    int32_t version_;
    int32_t maxBitrate_;
    int32_t rtt_;

    // Per-packet state.
    bool everReceived_;
    bool firstPending_;
    uint32_t lastArrival_;
    uint32_t lastSendTime_;
    uint16_t lastSequence_;
    uint16_t windowFirstSequence_;
    uint32_t windowFirstTimestamp_;
    bool windowFirstSet_;
    int32_t currentDelay_;
    int32_t lastPacketDelay_;
    int32_t abnormalCount_;
    uint32_t windowStart_;
    int32_t windowTime_;
    int32_t windowReceiveCount_;
    int32_t windowLost_;
    int64_t windowAccumulateDelay_;
    int64_t windowNormalBits_;
    int64_t windowAllBits_;
    int32_t largestGap_;
    bool blocking_;
    bool abnormalRun_;
    int32_t maxRecBitRate_;
    bool senderExtension_;
    uint32_t senderSendTime_;
    uint32_t senderBytes_;

    // 50 ms buckets; newest_ is the newest closed one.
    Bucket buckets_[kRbeBuckets];
    int32_t newest_;
    int32_t closedCount_;
    Bucket open_;

    Burst bursts_[kRbeBursts];
    uint32_t burstStart_;
    uint32_t burstLast_;
    int64_t burstBits_;
    int32_t burstPackets_;

    // Jitter A: the range of 100 delay samples, smoothed over 10 ranges.
    struct JitterAState {
        int32_t samples[100];
        int32_t fill;
        int32_t next;
        int32_t since;
        uint32_t lastEval;
        int32_t ranges[10];
        int32_t rangesNext;
        int32_t smoothed;
        int32_t peak;
    };
    // Jitter B: the range of 50 transit differences over 100 ranges.
    struct JitterBState {
        int32_t samples[50];
        int32_t fill;
        int32_t next;
        int32_t ranges[100];
        int32_t rangesNext;
        int32_t since;
        uint32_t lastEval;
        int32_t smoothed;
        int32_t peak;
    };
    JitterAState ja_;
    JitterBState jb_;
    int32_t jitterA_;
    int32_t jitterB_;
    int32_t jitter_;

    // Window lists, index 0 newest.
    int32_t jitterList_[kRbeWindows];
    int32_t avedelay_[kRbeWindows];
    int32_t curdelay_[kRbeWindows];
    int32_t receive_[kRbeWindows];
    int32_t lost_[kRbeWindows];
    int64_t bits_[kRbeWindows];
    int32_t interval_[kRbeWindows];
    int32_t recvBR_[kRbeWindows];
    int32_t lostRate_[kRbeWindows];
    int32_t longTermLostRate_[kRbeWindows];
    int32_t sendBitrate_[kRbeWindows];
    int32_t burstMax_[kRbeWindows];
    float lossSlope12_[kRbeWindows];
    float longLossSlope6_[kRbeWindows];
    float longLossSlope12_[kRbeWindows];
    float sendSlope6_[kRbeWindows];
    float sendSlope12_[kRbeWindows];
    float recvSlope6_[kRbeWindows];
    float recvSlope12_[kRbeWindows];
    float delaySlope6_[kRbeWindows];
    float delaySlope12_[kRbeWindows];

    // Rate-change lists.
    int32_t setRate_[kRbeWindows];
    int32_t avglostRateinter_[kRbeWindows];
    int32_t avedelayinter_[kRbeWindows];
    int32_t countSinceSetRate_;

    // Decisions.
    int32_t minAveDelay_;
    int32_t minJitter_;
    int32_t countReduceByDelay_;
    int32_t countReduceByLost_;
    int32_t criticalCount_;
    int32_t formerAveLongTermLostRate_;
    bool cacheFlag_;
    int32_t cacheWait_;
    int32_t cacheType_;
    uint32_t cacheTime_;
    int32_t cacheDelay_;
    int32_t cacheLoss_;
    int32_t cacheAvgLoss_;
    int32_t cacheRecvBR_;
    bool shortDelaySlopeRise_;
    bool longDelaySlopeRise_;
    bool shortSendBRSlopeRise_;
    bool longSendBRSlopeRise_;
    bool shortRecvBRSlopeReduce_;
    bool longRecvBRSlopeReduce_;
    bool shortLostSlopeRise_;
    bool delayRise_;
    int32_t lostTimes_;
    int32_t lostSize_;
    bool slow_;
    int32_t dataRecvBR_;
};

}  // namespace vme_v_netate

#endif
