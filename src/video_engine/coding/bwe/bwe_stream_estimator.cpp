// Per-packet intake and window statistics of the stream estimator.
#include "video_engine/coding/bwe/bwe_stream_estimator.h"

#include <string.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "video_engine/coding/bwe/bwe_trace.h"
#include "video_engine/common/critical_section_wrapper.h"

namespace vme_engine {

namespace {

// Signed distance from b to a on a wrapping 32-bit counter, so time comparisons survive the wrap:
// a = 5 and b = 0xFFFFFFFB give 10. It holds while the two values lie less than 2^31 apart.
int32_t Diff(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b);
}

// The n-th largest (1-based) of count values.
template <typename T>
T NthLargest(const T *values, int count, int n)
{
    // The fixed copy limits count to 100, and n must lie between 1 and count. Sorting the copy
    // leaves the caller's ring in its time order.
    T sorted[100];
    std::copy(values, values + count, sorted);
    std::sort(sorted, sorted + count, std::greater<T>());
    return sorted[n - 1];
}

// Moves each entry one slot older and drops the oldest; the ranges overlap, hence memmove. Slot 0
// keeps its old value, so a statistic that is not recomputed afterwards repeats the previous one.
// The list must hold kBweListSize elements.
template <typename T>
void ShiftList(T *list)
{
    memmove(list + 1, list, sizeof(T) * (kBweListSize - 1));
}

}  // namespace

BweStreamEstimator::BweStreamEstimator()
{
    memset(&lists_, 0, sizeof(lists_));
    timeFunc_ = nullptr;
    traceFunc_ = nullptr;
    // The lock is created in Init, which therefore has to run before incomingPacket takes it.
    lock_ = nullptr;
    eConnectMode_ = 0;
    dataChannel_ = false;
    maxBitrate_ = 0;
    lastArrival_ = lastSendTime_ = 0;
    lastSequence_ = 0;
    lastPacketDelay_ = 0;
    abnormalCount_ = 0;
    bInitForAbnormalCount_ = false;
    hasSendInfo_ = false;
    newestSendTime_ = newestByteCounter_ = 0;
    memset(burstRate_, 0, sizeof(burstRate_));
    memset(burstTime_, 0, sizeof(burstTime_));
    burstBits_ = 0;
    burstPackets_ = burstStart_ = burstLastArrival_ = 0;
    memset(buckets_, 0, sizeof(buckets_));
    bucketIndex_ = 0;
    bucketStart_ = openCount_ = 0;
    openDelaySum_ = openStepSum_ = 0;
    memset(delayRing_, 0, sizeof(delayRing_));
    delayRingIndex_ = 0;
    delayEvalTime_ = 0;
    memset(rangeRing_, 0, sizeof(rangeRing_));
    rangeRingIndex_ = 0;
    smoothedRange_ = rangePeak_ = jitterA_ = 0;
    memset(transitRing_, 0, sizeof(transitRing_));
    transitRingIndex_ = 0;
    memset(maxRing_, 0, sizeof(maxRing_));
    maxRingIndex_ = 0;
    smoothedTransit_ = transitPeak_ = jitterB_ = 0;
    prevSendTime_ = prevArrival_ = lastDecay_ = jitter_ = 0;
    windowReceiveCount_ = 0;
    windowLostCount_ = 0;
    windowAccumulateDelay_ = windowBits_ = 0;
    windowTimeInterval_ = windowStart_ = 0;
    memset(curEstimatorBitrate_, 0, sizeof(curEstimatorBitrate_));
    memset(avgLostRateInter_, 0, sizeof(avgLostRateInter_));
    memset(aveDelayInter_, 0, sizeof(aveDelayInter_));
    countLastSetCurBit_ = 0;
    // Init leaves this value alone, so a maximum learned by updateWindowStatistical survives a
    // later Init.
    maxRecBitRate_ = 50000;
    minAveDelay_ = 0;
    minJitter_ = 40;
    peakRate_ = 0;
    jitterLossSpan_ = 0;
    countLastReduceByDelay_ = countLastReduceByLost_ = 0;
    iCriticalCount_ = 0;
    formerAveLongTermLostRate_ = 0;
    lastReduceByDelay_ = false;
    memset(&cache_, 0, sizeof(cache_));
    notClean_ = false;
    stateType_ = 0;
    bShortDelaySlopeRise_ = bLongDelaySlopeRise_ = false;
    bShortSendBRSlopeRise_ = bLongSendBRSlopeRise_ = false;
    bShortRecvBRSlopeReduce_ = bLongRecvBRSlopeReduce_ = false;
    bShortLostSlopeRise_ = false;
}

BweStreamEstimator::~BweStreamEstimator()
{
    delete lock_;
}

// Can be called again: the existing lock is reused, and ResetWindow makes the next packet count as
// the first one. The jitter filter's rings and timers are not reset here, so its estimates carry
// over.
void BweStreamEstimator::Init(BweTimeFunc timeFunc, BweTraceFunc traceFunc)
{
    if (lock_ == nullptr) {
        lock_ = CriticalSectionWrapper::CreateCriticalSection();
    }
    lostList_.clear();
    timeFunc_ = timeFunc;
    traceFunc_ = traceFunc;
    cache_.flag = false;
    notClean_ = false;
    lastReduceByDelay_ = false;
    cache_.wait = 3000;
    iCriticalCount_ = 4;
    countLastReduceByDelay_ = countLastReduceByLost_ = 0;
    hasSendInfo_ = false;
    newestSendTime_ = newestByteCounter_ = 0;
    // Only the sender fields are cleared here; the counts, durations and sums are cleared by
    // SeedFirstPacket when the next packet arrives.
    for (Bucket &b : buckets_) {
        b.byteCounter = 0;
        b.sendTime = 0;
    }
    ResetWindow();
    memset(curEstimatorBitrate_, 0, sizeof(curEstimatorBitrate_));
    memset(avgLostRateInter_, 0, sizeof(avgLostRateInter_));
    memset(aveDelayInter_, 0, sizeof(aveDelayInter_));
    countLastSetCurBit_ = 0;
    maxBitrate_ = 5000;
    memset(burstRate_, 0, sizeof(burstRate_));
    memset(burstTime_, 0, sizeof(burstTime_));
    burstBits_ = 0;
    burstPackets_ = burstStart_ = burstLastArrival_ = 0;
}

uint32_t BweStreamEstimator::Now() const
{
    return timeFunc_ != nullptr ? timeFunc_() : 0;
}

void BweStreamEstimator::SetConnectMode(int mode)
{
    BWE_TRACE(8, 3, "eConnectMode:%d", mode);
    eConnectMode_ = mode;
}

// The three histories shift together so that one index refers to the same bitrate change in each.
// The new entry starts with zero loss and delay, and the counter since the last change restarts.
void BweStreamEstimator::SetCurrentBitrate(uint32_t rate)
{
    ShiftList(curEstimatorBitrate_);
    ShiftList(avgLostRateInter_);
    ShiftList(aveDelayInter_);
    curEstimatorBitrate_[0] = static_cast<int32_t>(rate);
    avgLostRateInter_[0] = 0;
    aveDelayInter_[0] = 0;
    countLastSetCurBit_ = 0;
}

// Zeroing lastArrival_, lastSendTime_ and lastSequence_ together is what makes incomingPacket seed
// again from the next packet. The lost list, the buckets and the jitter filter keep their
// contents.
void BweStreamEstimator::ResetWindow()
{
    lastArrival_ = 0;
    lastSendTime_ = 0;
    lastSequence_ = 0;
    lastPacketDelay_ = 0;
    abnormalCount_ = 0;
    bInitForAbnormalCount_ = false;
    peakRate_ = 0;
    windowReceiveCount_ = 0;
    windowLostCount_ = 0;
    windowAccumulateDelay_ = 0;
    windowBits_ = 0;
    windowTimeInterval_ = 0;
    windowStart_ = 0;
    memset(&lists_, 0, sizeof(lists_));
}

// Writes at most capacity keys and returns how many were written; when the list is longer, the
// numbers furthest back are the ones left out.
int BweStreamEstimator::lostListKeys(uint16_t *keys, int capacity) const
{
    std::vector<uint16_t> sorted;
    sorted.reserve(lostList_.size());
    for (const auto &entry : lostList_) {
        sorted.push_back(entry.first);
    }
    // Newest first: the smallest distance back from the last in-order number
    // (distinct keys, distinct distances: the order is total).
    const uint16_t last = lastSequence_;
    // Comparing wrapped distances instead of the numbers keeps the order right across the 16-bit
    // wrap: with last = 5, key 3 is 2 back and key 65534 is 7 back, so 3 comes first.
    std::sort(sorted.begin(), sorted.end(), [last](uint16_t a, uint16_t b) {
        return static_cast<uint16_t>(last - a) < static_cast<uint16_t>(last - b);
    });
    int n = 0;
    for (uint16_t k : sorted) {
        if (n >= capacity) {
            break;
        }
        keys[n++] = k;
    }
    return n;
}

// The first packet only sets reference points. Its bits, delay and count enter no statistic,
// because every later value is a difference from a previous packet.
void BweStreamEstimator::SeedFirstPacket(uint32_t arrival, const BwePacketInfo &info, bool hasExtension)
{
    BWE_TRACE(8, 1, "Receive first packet, maxRecBitRate_:%u !", maxRecBitRate_);
    lastArrival_ = arrival;
    lastSendTime_ = info.sendTime;
    lastSequence_ = info.netSequence;
    windowStart_ = arrival;
    bucketIndex_ = 0;
    jitterLossSpan_ = 0;
    bucketStart_ = arrival;
    openCount_ = 0;
    openDelaySum_ = openStepSum_ = 0;
    for (Bucket &b : buckets_) {
        b.count = 0;
        b.duration = 0;
        b.delaySum = 0;
        b.stepSum = 0;
    }
    if (hasExtension) {
        hasSendInfo_ = true;
        newestSendTime_ = info.sendTime;
        newestByteCounter_ = info.byteCounter;
        // All buckets get the first packet's counter and send time, so when SenderRateFromBuckets
        // looks back to a bucket that has not been closed yet, it measures from the first packet
        // and not from zero.
        for (Bucket &b : buckets_) {
            b.byteCounter = info.byteCounter;
            b.sendTime = info.sendTime;
        }
    }
}

// Must run before incomingPacket moves lastSequence_ and lastArrival_, since each entry stores the
// state before the gap. With seq = 1 and gap = 4 it enters 65534, 65535 and 0.
void BweStreamEstimator::EnterGap(uint16_t seq, int32_t gap, uint32_t sendTime)
{
    // A forged jump must not flood the list: only the numbers just before
    // the new packet are entered; the lost counts take the whole gap.
    const int32_t missing = gap - 1;
    const int32_t entered = std::min(missing, kBweMaxLostEntriesPerGap);
    for (int32_t k = entered; k >= 1; --k) {
        const uint16_t number = static_cast<uint16_t>(seq - k);
        // The stored times are the arrival of the last in-order packet, used later as the age of
        // the loss, and the send time of the packet that revealed the gap, used to tell a resend
        // from a late original.
        lostList_[number] = BweLostEntry{number, lastSequence_, static_cast<int32_t>(lastArrival_),
                                         static_cast<int32_t>(sendTime)};
    }
}

// Under the lock, a packet feeds the burst rate, the delay step, the loss bookkeeping, the open
// bucket and the jitter filter, in that order. The abnormal check comes last, so a packet rejected
// there is missing only from the window's receive count and delay sum.
void BweStreamEstimator::incomingPacket(uint32_t arrival, uint16_t length, const BwePacketInfo &info,
                                        bool hasExtension)
{
    CriticalSectionScope scope(lock_);
    // All three being zero means that no packet has been seen since the last ResetWindow.
    if (lastArrival_ == 0 && lastSendTime_ == 0 && lastSequence_ == 0) {
        SeedFirstPacket(arrival, info, hasExtension);
        return;
    }
    const int64_t bits = static_cast<int64_t>(length) * 8;
    // Burst rate.
    if (Diff(arrival, burstLastArrival_) > 29 || Diff(arrival, burstStart_) > 499) {
        const int32_t previous = burstRate_[0];
        memmove(burstRate_ + 1, burstRate_, sizeof(burstRate_[0]) * (kBweBurstCount - 1));
        memmove(burstTime_ + 1, burstTime_, sizeof(burstTime_[0]) * (kBweBurstCount - 1));
        const int32_t span = Diff(arrival, burstStart_);
        // A burst ends after 30 ms of silence or 500 ms in total. The packet that opened it is in
        // neither burstBits_ nor burstPackets_, hence the + 1. Arrivals at 0, 10, 20 and 25 ms
        // with 1200 bytes each, closed by a packet at 60 ms, give 28800 / 60 = 480 kbit/s. With
        // fewer than four packets the previous rate is repeated.
        burstRate_[0] = (span >= 1 && burstPackets_ + 1 >= 4) ? static_cast<int32_t>(burstBits_ / span) : previous;
        burstTime_[0] = arrival;
        burstStart_ = arrival;
        burstBits_ = 0;
        burstPackets_ = 0;
    } else {
        burstBits_ += bits;
        burstPackets_ += 1;
    }
    burstLastArrival_ = arrival;
    // Late, duplicate and resent packets count here too, as they also used the link.
    windowBits_ += bits;

    // Delay step.
    const int32_t arrivalInterval = Diff(arrival, lastArrival_);
    const int32_t sendInterval = Diff(info.sendTime, lastSendTime_);
    // Growth of the one-way delay since the last in-order packet: 30 ms between arrivals and 20 ms
    // between sends give +10. Only intervals are used, so the offset between the two clocks
    // cancels out.
    const int32_t step = arrivalInterval - sendInterval;
    // Limits the weight of a single spike in the averaged step: 40 counts as 10. The accumulated
    // delay below uses the full step.
    const int32_t clampedStep = std::clamp(step, -10, 10);
    // The steps add up to the delay relative to the first packet, so the value can be negative.
    const int32_t currentDelay = lastPacketDelay_ + step;

    // Moves forward only, so a reordered packet cannot pull the sender's byte counter back.
    if (hasExtension && Diff(info.sendTime, newestSendTime_) > 0) {
        newestSendTime_ = info.sendTime;
        newestByteCounter_ = info.byteCounter;
    }

    // Maps the 16-bit difference to a signed gap: last 65534 and new 2 give 4, last 10 and new 8
    // give -2. A negative gap means the packet is older than the newest one.
    const uint16_t raw = static_cast<uint16_t>(info.netSequence - lastSequence_);
    const int32_t gap = raw <= 32766 ? static_cast<int32_t>(raw) : static_cast<int32_t>(raw) - 65536;
    bool retransmission = false;
    if (gap < 0) {
        auto it = lostList_.find(info.netSequence);
        if (it != lostList_.end()) {
            const BweLostEntry &entry = it->second;
            // A late original was sent before the packet that revealed the gap, a resend after it.
            // Without the extension, the send distance to the last in-order packet is compared
            // with jitterB_ instead.
            const bool resent = hasExtension
                                    ? Diff(info.sendTime, static_cast<uint32_t>(entry.sendTime)) > 0
                                    : sendInterval < static_cast<int32_t>(jitterB_);
            if (resent) {
                BWE_TRACE(4, 2, "NACK packetSN:%u, last_SN:%u ,delay time:%d", entry.sequence, lastSequence_,
                          Diff(info.sendTime, static_cast<uint32_t>(entry.sendTime)));
                // The entry stays in lostList_, so JitterLostCount still counts the loss even
                // though the data was recovered.
                retransmission = true;
            } else {
                // The packet was late and not lost, so its loss is taken back: from the open
                // window if that has any, otherwise from the newest closed one, where the count
                // may already have been moved.
                if (windowLostCount_ > 0) {
                    windowLostCount_ -= 1;
                } else if (lists_.lost[0] > 0) {
                    lists_.lost[0] -= 1;
                }
                lostList_.erase(it);
            }
        }
    } else {
        if (gap >= 2) {
            // The full gap is counted, even where EnterGap enters fewer numbers.
            windowLostCount_ += static_cast<uint32_t>(gap - 1);
            BWE_TRACE(6, 2, "lost packet list  beginSN:%u, ,lastArrivalSN:%u, lostSize:%u !", info.netSequence,
                      lastSequence_, static_cast<uint32_t>(gap - 1));
            EnterGap(info.netSequence, gap, info.sendTime);
        } else if (gap == 0) {
            BWE_TRACE(6, 2, "sequenceNumber_interval == 0 packetNetSn:%u,netSN_interval:%d ", info.netSequence, gap);
        }
        // Only packets with a gap of zero or more move the reference. All four fields change
        // together, otherwise the next delay step would mix two packets.
        lastArrival_ = arrival;
        lastSendTime_ = info.sendTime;
        lastSequence_ = info.netSequence;
        lastPacketDelay_ = currentDelay;
    }

    // A resent packet is left out of the bucket count just as its entry stays in the lost list, so
    // the loss rate sees it as lost and not as received.
    if (!retransmission) {
        openCount_ += 1;
        openDelaySum_ += currentDelay;
        openStepSum_ += clampedStep;
    }

    // Bucket close.
    if (Diff(arrival, bucketStart_) > 49) {
        // A bucket spans at least 50 ms and more after a silence, so the real duration is stored.
        // The packet that closes it still belongs to it. Afterwards bucketIndex_ points at the
        // next slot to write, which puts the newest closed bucket at bucketIndex_ - 1.
        Bucket &b = buckets_[bucketIndex_];
        b.count = openCount_;
        b.duration = arrival - bucketStart_;
        b.delaySum = openDelaySum_;
        b.stepSum = openStepSum_;
        b.byteCounter = info.byteCounter;
        b.sendTime = info.sendTime;
        bucketIndex_ = (bucketIndex_ + 1) % kBweBucketCount;
        bucketStart_ = arrival;
        openCount_ = 0;
        openDelaySum_ = openStepSum_ = 0;
    }

    JitterFilter(arrival, info.sendTime, retransmission, gap, currentDelay);

    if (sendInterval > 5000 || gap > 64) {
        BWE_TRACE(8, 2,
                  "abnormal packet continuous! arrivaltime_interval:%d,sendTime_interval:%d, netSN_interval:%d, "
                  "Ts:%u, packetNetSn:%u, last_packet_netsn_ %u  !!",
                  arrivalInterval, sendInterval, gap, info.sendTime, info.netSequence, lastSequence_);
        abnormalCount_ += 1;
        if (abnormalCount_ >= 6) {
            bInitForAbnormalCount_ = true;
        }
        // The reference fields have already moved, so the next packet is measured from the new
        // position. Six such packets without a normal one between them raise
        // bInitForAbnormalCount_.
        return;
    }
    if (sendInterval >= 0 && sendInterval + 200 < arrivalInterval) {
        BWE_TRACE(8, 1,
                  "recv blocking,ssrc:0x%x, arrivaltime_interval:%d, sendtime_interval:%d, TS:%u, SeqNum:%u,"
                  "current_delay:%d,last_packet_delay_:%d",
                  info.ssrc, arrivalInterval, sendInterval, info.sendTime, info.netSequence, currentDelay,
                  lastPacketDelay_);
    }
    if (sendInterval > 350) {
        BWE_TRACE(8, 1,
                  "send blocking,ssrc:0x%x,arrivaltime_interval:%d, sendtime_interval:%d, TS:%u, SeqNum:%u,"
                  "current_delay:%d,last_packet_delay_:%d",
                  info.ssrc, arrivalInterval, sendInterval, info.sendTime, info.netSequence, currentDelay,
                  lastPacketDelay_);
    }
    abnormalCount_ = 0;
    windowReceiveCount_ += 1;
    windowAccumulateDelay_ += currentDelay;
}

// Keeps two estimates and publishes the larger: jitterA_ from the range of the accumulated delay,
// jitterB_ from the change in spacing between consecutive packets. A resent packet contributes to
// neither.
void BweStreamEstimator::JitterFilter(uint32_t a, uint32_t s, bool retransmission, int32_t gap, int32_t currentDelay)
{
    // Both timers at zero mark the first use. Taking this packet as its own predecessor makes the
    // first transit value 0.
    if (delayEvalTime_ == 0 && lastDecay_ == 0) {
        memset(delayRing_, 0, sizeof(delayRing_));
        memset(rangeRing_, 0, sizeof(rangeRing_));
        memset(transitRing_, 0, sizeof(transitRing_));
        memset(maxRing_, 0, sizeof(maxRing_));
        delayRingIndex_ = rangeRingIndex_ = transitRingIndex_ = maxRingIndex_ = 0;
        smoothedRange_ = rangePeak_ = jitterA_ = 0;
        smoothedTransit_ = transitPeak_ = jitterB_ = 0;
        delayEvalTime_ = a;
        lastDecay_ = a;
        prevArrival_ = a;
        prevSendTime_ = s;
    }
    if (gap > 0) {
        delayRing_[delayRingIndex_] = currentDelay;
        delayRingIndex_ = (delayRingIndex_ + 1) % 100;
        // Evaluated when the ring wraps or more than 1000 ms after the last evaluation. Slots not
        // yet written hold 0 and take part in the minimum and maximum.
        if (delayRingIndex_ == 0 || Diff(a, delayEvalTime_) > 1000) {
            int maxSlot = 0;
            int minSlot = 0;
            for (int k = 1; k < 100; ++k) {
                if (delayRing_[k] > delayRing_[maxSlot]) {
                    maxSlot = k;
                }
                if (delayRing_[k] < delayRing_[minSlot]) {
                    minSlot = k;
                }
            }
            const int32_t largest = delayRing_[maxSlot];
            const int32_t smallest = delayRing_[minSlot];
            // Replacing the maximum after use keeps one spike from setting the range in every
            // evaluation until the ring overwrites it.
            delayRing_[maxSlot] = smallest;
            rangeRing_[rangeRingIndex_] = static_cast<int32_t>(static_cast<int64_t>(largest) - smallest);
            rangeRingIndex_ = (rangeRingIndex_ + 1) % 10;
            // The fourth largest of ten ignores up to three outliers: ranges 90, 80, 70 and 20
            // with the rest zero give 20. It stays 0 until four ranges above zero exist.
            const int64_t x = NthLargest(rangeRing_, 10, 4);
            smoothedRange_ = static_cast<uint32_t>((3 * static_cast<int64_t>(smoothedRange_) + x) / 4);
            if (x > rangePeak_) {
                rangePeak_ = static_cast<uint32_t>(x);
            } else {
                // The peak rises at once but falls by a third of its distance to the smoothed
                // range. With peak 90, smoothed 40 and x = 20, smoothed becomes 35 and the peak 90
                // - 55 / 3 = 72.
                rangePeak_ = static_cast<uint32_t>(
                    rangePeak_ - (static_cast<int64_t>(rangePeak_) - static_cast<int64_t>(smoothedRange_)) / 3);
            }
            jitterA_ = std::min<uint32_t>(rangePeak_, 5000);
            delayEvalTime_ = a;
        }
    }
    if (retransmission) {
        jitter_ = std::max(jitterA_, jitterB_);
        return;
    }
    // Arrival spacing minus send spacing: sent 10 ms apart and received 35 ms apart gives 25. The
    // previous packet here may be a late one, unlike the in-order reference in incomingPacket.
    const int64_t transit = static_cast<int64_t>(Diff(prevSendTime_, s)) + Diff(a, prevArrival_);
    const int64_t d = transit < 0 ? -transit : transit;
    transitRing_[transitRingIndex_] = static_cast<int32_t>(std::min<int64_t>(d, INT32_MAX));
    transitRingIndex_ = (transitRingIndex_ + 1) % 50;
    int32_t m = 0;
    // Stays negative when the whole ring is zero, and the ring is then left untouched.
    int mSlot = -1;
    for (int k = 0; k < 50; ++k) {
        if (transitRing_[k] > m) {
            m = transitRing_[k];
            mSlot = k;
        }
    }
    if (mSlot >= 0) {
        transitRing_[mSlot] = transitRing_[0];
    }
    maxRing_[maxRingIndex_] = m;
    maxRingIndex_ = (maxRingIndex_ + 1) % 100;
    // The fifth largest of the last 100 maxima, so up to four extremes have no effect and the
    // first four calls yield 0.
    const int64_t x = NthLargest(maxRing_, 100, 5);
    if (x > transitPeak_) {
        transitPeak_ = static_cast<uint32_t>(x);
    }
    smoothedTransit_ = static_cast<uint32_t>((9 * static_cast<int64_t>(smoothedTransit_) + x) / 10);
    // The peak decays on time or on every 50th call, by a tenth of its excess: 100 over a smoothed
    // 40 becomes 94. Integer division stops the decay once the excess is below 10.
    if (Diff(a, lastDecay_) > 1000 || maxRingIndex_ % 50 == 0) {
        lastDecay_ = a;
        if (transitPeak_ > smoothedTransit_) {
            transitPeak_ -= (transitPeak_ - smoothedTransit_) / 10;
        }
    }
    jitterB_ = std::min<uint32_t>(transitPeak_, 5000);
    prevSendTime_ = s;
    prevArrival_ = a;
    jitter_ = std::max(jitterA_, jitterB_);
}

// Counts received packets in a slice that ends about one jitter ago, so that late packets have had
// time to arrive. It also sets jitterLossSpan_, which JitterLostCount needs, so it must be called
// first. Returns 0 when the buckets do not reach back that far.
uint32_t BweStreamEstimator::JitterReceivedCount()
{
    uint32_t duration = 0;
    int k = 0;
    bool reached = false;
    for (; k < kBweBucketCount - 1; ++k) {
        // Step k walks back from the newest closed bucket; adding twice the ring size keeps the
        // left operand of the modulo from going negative.
        duration += buckets_[(bucketIndex_ - 1 - k + 2 * kBweBucketCount) % kBweBucketCount].duration;
        if (duration >= jitterB_) {
            reached = true;
            break;
        }
    }
    if (!reached) {
        return 0;
    }
    // The slice starts at the bucket before (older than) the one that
    // reached the jitter.
    int pos = k + 1;
    const Bucket &first = buckets_[(bucketIndex_ - 1 - pos + 2 * kBweBucketCount) % kBweBucketCount];
    uint32_t sliceDuration = first.duration;
    uint32_t sliceCount = first.count;
    // Extends the slice into the past until it holds at least 1000 ms and 50 packets, but stops
    // before an added bucket would take it over 10000 ms. On a sparse stream the slice can
    // therefore end with fewer packets.
    for (int added = 0; added < 199 && (sliceDuration < 1000 || sliceCount < 50); ++added) {
        ++pos;
        const Bucket &b = buckets_[(bucketIndex_ - 1 - pos + 2 * kBweBucketCount) % kBweBucketCount];
        if (sliceDuration + b.duration > 10000) {
            break;
        }
        sliceDuration += b.duration;
        sliceCount += b.count;
    }
    jitterLossSpan_ = sliceDuration;
    return sliceCount;
}

// Counts the losses in the time slice that JitterReceivedCount just measured, and expires old
// entries on the way.
uint32_t BweStreamEstimator::JitterLostCount()
{
    std::vector<uint16_t> order(lostList_.size());
    const int n = lostListKeys(order.data(), static_cast<int>(order.size()));
    uint32_t lost = 0;
    for (int i = 0; i < n; ++i) {
        const BweLostEntry &entry = lostList_[order[i]];
        // The order is newest first, so once one entry is older than 15 s, it and all those after
        // it are removed. The loop walks a copy of the keys, which the erasing does not disturb.
        if (Diff(lastArrival_, static_cast<uint32_t>(entry.lossTime)) > 15000) {
            for (int j = i; j < n; ++j) {
                lostList_.erase(order[j]);
            }
            break;
        }
        // Unsigned on purpose: a loss 20 ms after bucketStart_ wraps to 4294967276 and fails the
        // upper bound below, so it waits for a later window.
        const uint32_t age = bucketStart_ - static_cast<uint32_t>(entry.lossTime);
        // Matches the received slice: with jitterB_ = 120 and a span of 1000, ages 121 to 1119
        // count.
        if (jitterB_ < age && age < jitterB_ + jitterLossSpan_) {
            ++lost;
        }
    }
    return lost;
}

// Rate in kbit/s from the sender's own byte counter, so packets lost on the way are included. It
// is meaningful only once hasSendInfo_ is set; 0 means no usable span, and the caller then repeats
// the last rate.
int32_t BweStreamEstimator::SenderRateFromBuckets() const
{
    for (int k = 0; k < kBweBucketCount - 1; ++k) {
        const Bucket &b = buckets_[(bucketIndex_ - 1 - k + 2 * kBweBucketCount) % kBweBucketCount];
        if (b.sendTime == newestSendTime_) {
            continue;
        }
        // Uses the first bucket sent at least 1000 ms before the newest packet, or, from the 100th
        // bucket on, whatever span there is.
        if (Diff(newestSendTime_, b.sendTime) >= 1000 || k >= 99) {
            const int32_t span = Diff(newestSendTime_, b.sendTime);
            if (span == 0) {
                return 0;
            }
            // The 64-bit product avoids overflow: 125000 bytes over 1000 ms give 1000 kbit/s.
            return static_cast<int32_t>(static_cast<int64_t>(static_cast<uint32_t>(newestByteCounter_ - b.byteCounter)) *
                                        8 / span);
        }
    }
    return 0;
}

// Copies the current window over the history, so that slopes and averages do not read a jump from
// the empty windows before it as a trend.
void BweStreamEstimator::resetWindowStatistical()
{
    for (int i = 1; i < kBweListSize; ++i) {
        lists_.aveDelay[i] = lists_.aveDelay[0];
        lists_.jitter[i] = lists_.jitter[0];
        lists_.receive[i] = lists_.receive[0];
        lists_.lost[i] = lists_.lost[0];
        lists_.bits[i] = lists_.bits[0];
        lists_.interval[i] = lists_.interval[0];
        lists_.recvBR[i] = lists_.recvBR[0];
        lists_.sendBR[i] = lists_.sendBR[0];
        // Caps the history only: a current loss of 35 stays in slot 0 while the older slots get
        // 20.
        lists_.lostRate[i] = std::min(lists_.lostRate[0], 20);
    }
    BWE_TRACE(8, 1, "resetWindowStatistical, avedelay_list_[i]:%d, jitter_list_[i]:%d, receive_list_[i]:%d",
              lists_.aveDelay[0], lists_.jitter[0], lists_.receive[0]);
}

// Shifts all histories and then fills slot 0. The order matters: average delay before jitter, bits
// and intervals before the receive rate, loss before the send rate, and everything before the
// slopes. The window counters are read but not reset here.
void BweStreamEstimator::updateWindowStatistical()
{
    BweWindowLists &l = lists_;
    ShiftList(l.jitter);
    ShiftList(l.aveDelay);
    ShiftList(l.curDelay);
    ShiftList(l.receive);
    ShiftList(l.lost);
    ShiftList(l.bits);
    ShiftList(l.interval);
    ShiftList(l.recvBR);
    ShiftList(l.lostRate);
    ShiftList(l.longTermLostRate);
    ShiftList(l.sendBR);
    ShiftList(l.peakRate);
    ShiftList(l.lostSlope12);
    ShiftList(l.sendBRSlope6);
    ShiftList(l.sendBRSlope12);
    ShiftList(l.recvBRSlope6);
    ShiftList(l.recvBRSlope12);
    ShiftList(l.delaySlope6);
    ShiftList(l.delaySlope12);

    // Average delays over the recent buckets.
    uint64_t duration = 0;
    uint64_t count = 0;
    int64_t delaySum = 0;
    int64_t stepSum = 0;
    for (int k = 0; k < 201; ++k) {
        // Keeps adding buckets until there are at least 500 ms, 30 packets and more than three
        // times jitterB_; with jitterB_ = 200 that means more than 600 ms. Passing 10000 ms ends
        // it in any case.
        if (!(duration < 500 || count < 30 || duration <= 3ULL * jitterB_) || duration > 10000) {
            break;
        }
        const Bucket &b = buckets_[(bucketIndex_ - 1 - k + 2 * kBweBucketCount) % kBweBucketCount];
        duration += b.duration;
        count += b.count;
        delaySum += b.delaySum;
        stepSum += b.stepSum;
    }
    // Without packets, both delays keep the value of the previous window.
    if (count > 0) {
        const int64_t c = static_cast<int64_t>(count);
        l.aveDelay[0] = static_cast<int32_t>(delaySum / c);
        // Adding half the count rounds a positive average to the nearest: 25 over 10 packets gives
        // 3.
        l.curDelay[0] = static_cast<int32_t>((stepSum + c / 2) / c);
    }
    BWE_TRACE(8, 1, "avedelay_list_[0]:%d, window_accumulate_delay_:%lld, window_receive_count_:%d,curdelay_list_[0]:%d ",
              l.aveDelay[0], static_cast<long long>(windowAccumulateDelay_), windowReceiveCount_, l.curDelay[0]);

    l.receive[0] = windowReceiveCount_;
    l.lost[0] = static_cast<int32_t>(windowLostCount_);
    l.bits[0] = windowBits_;
    l.interval[0] = static_cast<int32_t>(windowTimeInterval_);

    // The spread of the last six average delays, this window included.
    l.jitter[0] = *std::max_element(l.aveDelay, l.aveDelay + 6) - *std::min_element(l.aveDelay, l.aveDelay + 6);

    // Receive rate over at least the last 2 s.
    int64_t sumBits = 0;
    int64_t sumInterval = 0;
    for (int k = 0; k < kBweListSize; ++k) {
        sumBits += l.bits[k];
        sumInterval += l.interval[k];
        if (sumInterval > 2000) {
            break;
        }
    }
    if (sumInterval != 0) {
        // Bits per millisecond equal kbit/s. If no time has been recorded, the previous rate
        // stays.
        l.recvBR[0] = static_cast<int32_t>(sumBits / sumInterval);
    }

    // Peak rate: the window rate or a burst of the last 500 ms.
    const uint32_t now = Now();
    int32_t peak = l.recvBR[0];
    for (int k = 0; k < kBweBurstCount; ++k) {
        // Bursts are stored newest first, so the first one that is too old ends the search.
        if (Diff(now, burstTime_[k]) > 500) {
            break;
        }
        peak = std::max(peak, burstRate_[k]);
    }
    peakRate_ = peak;
    l.peakRate[0] = peak;

    // Loss counted one jitter back, so that late packets are not lost.
    const uint32_t received = JitterReceivedCount();
    const uint32_t lost = JitterLostCount();
    if (received > 0) {
        // A percentage of all packets expected in the slice: 5 lost and 95 received give 5.
        l.lostRate[0] = static_cast<int32_t>(static_cast<uint64_t>(lost) * 100 / (lost + received));
    } else {
        l.lostRate[0] = l.lostRate[1];
    }
    BWE_TRACE(8, 1, "uiJitterLostPacketCount:%d, uiJitterRecvPacketCount:%d ", lost, received);

    // Long-term loss: the six smallest of the last twelve, rounded up.
    int32_t sorted[12];
    std::copy(l.lostRate, l.lostRate + 12, sorted);
    std::sort(sorted, sorted + 12);
    int64_t six = 0;
    for (int k = 0; k < 6; ++k) {
        six += sorted[k];
    }
    // Up to six bad windows out of twelve are ignored: ten zeros and two 50s give 0. Adding 5
    // rounds up, so a sum of 1 still shows as 1.
    l.longTermLostRate[0] = static_cast<int32_t>((six + 5) / 6);

    if (hasSendInfo_) {
        const int32_t rate = SenderRateFromBuckets();
        l.sendBR[0] = rate != 0 ? rate : l.sendBR[1];
    } else {
        // Keeps the divisor below above zero. The limit is written back to the list, so the loss
        // slope sees 95 too.
        if (l.lostRate[0] >= 100) {
            l.lostRate[0] = 95;
        }
        // Without sender data, the send rate is inferred from what arrived: 900 received at 10
        // percent loss means 1000 sent.
        l.sendBR[0] = static_cast<int32_t>(static_cast<int64_t>(l.recvBR[0]) * 100 / (100 - l.lostRate[0]));
    }

    if (l.interval[0] > 0) {
        // Uses this window alone, not the 2 s average, and can only raise the maximum.
        const int64_t rate = l.bits[0] / l.interval[0];
        if (rate > static_cast<int64_t>(maxRecBitRate_)) {
            maxRecBitRate_ = static_cast<uint32_t>(rate);
        }
    }

    // An empty previous window marks a start or a silence. The history has to be filled before the
    // slopes below are calculated from it.
    if (l.receive[1] == 0) {
        resetWindowStatistical();
    }

    // Each slope is stored only if BweCalcSlope succeeds; otherwise slot 0 still holds the
    // previous window's slope from the shift.
    float slope = 0.0f;
    if (BweCalcSlope(l.sendBR, 6, true, &slope)) {
        l.sendBRSlope6[0] = slope;
    }
    if (BweCalcSlope(l.recvBR, 6, true, &slope)) {
        l.recvBRSlope6[0] = slope;
    }
    if (BweCalcSlope(l.lostRate, 12, false, &slope)) {
        l.lostSlope12[0] = slope;
    }
    if (BweCalcSlope(l.sendBR, 12, true, &slope)) {
        l.sendBRSlope12[0] = slope;
    }
    if (BweCalcSlope(l.recvBR, 12, true, &slope)) {
        l.recvBRSlope12[0] = slope;
    }
    if (BweCalcSlope(l.aveDelay, 6, false, &slope)) {
        l.delaySlope6[0] = slope;
    }
    if (BweCalcSlope(l.aveDelay, 12, false, &slope)) {
        l.delaySlope12[0] = slope;
    }
}

// Works on sorted copies, because the histories themselves must stay in time order.
void BweStreamEstimator::updateMinDelay()
{
    int32_t delays[kBweListSize];
    int32_t jitters[kBweListSize];
    std::copy(lists_.aveDelay, lists_.aveDelay + kBweListSize, delays);
    std::copy(lists_.jitter, lists_.jitter + kBweListSize, jitters);
    std::sort(delays, delays + kBweListSize);
    std::sort(jitters, jitters + kBweListSize);
    int64_t d = 0;
    int64_t j = 0;
    for (int k = 0; k < 8; ++k) {
        // Averages the delays ranked ninth to sixteenth from the smallest, but the eight smallest
        // jitters. The lists must therefore hold at least 16 entries.
        d += delays[8 + k];
        j += jitters[k];
    }
    minAveDelay_ = static_cast<int32_t>(d / 8);
    // The floor of 40 keeps a very steady stream from driving the jitter reference towards zero.
    minJitter_ = std::max<int32_t>(40, static_cast<int32_t>(j / 8));
}

}  // namespace vme_engine
