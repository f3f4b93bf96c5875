// Receive-side statistics of a network adaptation receive context: from
// every received video RTP packet the values of the RTCP receiver report
// (fraction lost, cumulative lost, extended highest sequence number,
// interarrival jitter), the delay-trend class sent in the jitter report, and
// a lost-packet list (precise mode, from the send-time extension; STG mode,
// from sequence gaps) with the longest run of lost packets.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_NET_ANALYZE_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_NET_ANALYZE_H

#include <stddef.h>
#include <stdint.h>

#include <map>

#include "video_engine/netate/netate_defs.h"

namespace vme_engine {
class CriticalSectionWrapper;
}

namespace vme_v_netate {

struct NetATERtpHeader;

// A sequence jump enters at most this many numbers before the new packet
// into the lost list (retransmission requests never reach further back).
constexpr uint32_t kNetAnalyzeMaxGapEntries = 1000;
constexpr uint32_t kNetAnalyzeBuckets = 300;
constexpr uint32_t kNetAnalyzeDelayHistory = 30;

class NetAnalyze {
public:
    NetAnalyze();
    ~NetAnalyze();
    NetAnalyze(const NetAnalyze &) = delete;
    NetAnalyze &operator=(const NetAnalyze &) = delete;

    // The clock gives "now" for the lost list (null: the process tick).
    void Init(NetATETickFunc clock);
    void SetDataChannel(uint32_t value) { dataChannel_ = value; }
    void SetStgMode(uint32_t value) { stgMode_ = value; }
    void SetPreciseMode(uint32_t value) { preciseMode_ = value; }
    void ClearCumulative() { cumulativeLost_ = 0; }
    void ResetRtcpStatistics(uint16_t sequence);

    // Every received packet: receiver-report statistics and delay class.
    void AnalysePacket(uint16_t sequence, uint32_t size, uint32_t timestamp, uint32_t arrival);
    // Packets with the send-time extension (precise mode).
    void AnalyseNetATEPacket(uint32_t arrival, uint16_t sequence, uint32_t sendTime);
    // STG-mode loss counting.
    void AnalyseStgPacket(const NetATERtpHeader &header, uint32_t size, int32_t protectType);

    // 0, or -1 in precise mode without the list lock. Jitter in 90 kHz units.
    int32_t GetRtcpStatistics(uint8_t *fractionLost, uint8_t *fractionLostCopy, uint32_t *cumulativeLost,
                              uint32_t *extendedHighestSeq, uint32_t *jitter, int32_t protectType);
    // The pending jitter report: the class cut to 16 bits (-10 as 65526).
    void JitterReport(uint32_t *pending, uint16_t *value) const;
    void ClearReportFlag(uint32_t value) { reportPending_ = value; }
    int32_t CongestionValue() const { return congestionValue_; }
    uint32_t LongestLostRun() const;
    void ResetLongestLostRun();

    // Inspection for the receive statistics and tests.
    size_t LostListSize() const;
    uint32_t JitterUsed() const { return jitterUsed_; }
    uint64_t StgLostCount() const { return netLostPktCounts_; }
    uint64_t StgLateLostCount() const { return lateLostCounts_; }
    uint32_t StgOutOfOrderCount() const { return outOfOrderCount_; }

private:
    struct LostEntry {
        uint16_t sequence;
        uint16_t previousSequence;
        int32_t detectionTime;
        int32_t sendTime;
        uint8_t recovered;
        uint8_t counted;
        uint8_t late;
    };
    struct Bucket {
        uint32_t packets;
        uint32_t duration;
        uint32_t end;
    };

    uint32_t Now() const;
    void ClassifyDelay(uint32_t arrival);
    // Enters the numbers between last and sequence (at most the last 1000).
    void EnterGap(uint16_t last, uint16_t sequence, uint32_t now, uint32_t sendTime);
    void UpdateLongestRun(uint16_t first, uint16_t last);
    void UpdateJitter(uint32_t arrival, uint32_t sendTime, bool retransmission);
    void UpdateJitterB(uint32_t sample, uint32_t now);
    void PreciseStatistics(uint32_t now, uint32_t *received, uint32_t *lost, uint32_t *lostNotRecovered);
    void CountStgLosses(uint32_t now);
    uint8_t EmptyFraction() const;

    NetATETickFunc clock_ = nullptr;
    uint32_t firstPacket_ = 1;
    uint16_t lastSeq_ = 0;
    uint16_t cycles_ = 0;
    uint16_t lastReportSeq_ = 0;
    uint32_t receivedSinceReport_ = 0;
    uint32_t receivedAtLastReport_ = 0;
    uint32_t lastArrival_ = 0;
    uint32_t lastTimestamp_ = 0;
    uint32_t jitterQ4_ = 0;
    uint32_t baseArrival_ = 0;
    uint32_t baseTimestamp_ = 0;
    int32_t relativeDelayHistory_[kNetAnalyzeDelayHistory] = {};
    uint16_t minDelayNow_ = 0xFFFF;
    uint16_t minDelay30s_ = 0;
    uint32_t lastPeriodChange_ = 0;
    uint32_t shortGapCount_ = 0;
    int32_t congestionValue_ = 0;
    uint32_t reportPending_ = 0;
    uint32_t cumulativeLost_ = 0;
    uint8_t emptyReports_ = 0;
    uint32_t dataChannel_ = 0;
    uint32_t stgMode_ = 0;
    uint32_t preciseMode_ = 0;

    // Precise mode.
    uint32_t preciseFirst_ = 1;
    uint16_t preciseLastSeq_ = 0;
    Bucket buckets_[kNetAnalyzeBuckets] = {};
    uint32_t bucketIndex_ = 0;  // next slot to close into
    uint32_t bucketsClosed_ = 0;
    uint32_t openBucketStart_ = 0;
    uint32_t openBucketPackets_ = 0;
    uint32_t jitterMax_ = 0;  // current_delay_jitter_max_
    uint32_t jitterAvg_ = 0;  // current_delay_jitter_avg_
    uint32_t lastDecayTime_ = 0;
    uint32_t transitRing_[50] = {};
    uint32_t transitCount_ = 0;
    uint32_t rangeRing_[100] = {};
    uint32_t rangeCount_ = 0;
    uint32_t rangesSinceDecay_ = 0;
    uint32_t lastRangeDecay_ = 0;
    uint32_t jitterBPeak_ = 0;
    uint32_t jitterBSmoothed_ = 0;
    uint32_t jitterB_ = 0;
    uint32_t jitterUsed_ = 0;
    uint32_t lastSendTime_ = 0;
    uint32_t lastPreciseArrival_ = 0;
    bool haveLastTransit_ = false;

    // Lost list, keyed by sequence number (so never more than 65536 entries).
    std::map<uint16_t, LostEntry> lostList_;

    // STG mode.
    uint64_t netAnalyzeRcvPkts_ = 0;
    uint64_t netLostPktCounts_ = 0;
    uint64_t lateLostCounts_ = 0;
    uint32_t outOfOrderCount_ = 0;
    uint64_t lastNetLostPktCounts_ = 0;
    uint64_t lastNetAnalyzeRcvPkts_ = 0;
    uint32_t lastListCheck_ = 0;
    uint32_t stgFirst_ = 1;
    uint16_t stgLastSeq_ = 0;

    uint32_t maxLostRun_ = 0;
    vme_engine::CriticalSectionWrapper *listLock_;
    vme_engine::CriticalSectionWrapper *runLock_;
};

}  // namespace vme_v_netate

#endif
