// The packet path, the report cadence and the report of the receiver
// bitrate estimator (the window statistics and the decision rules live in
// netate_receiver_window.cpp and netate_receiver_rules.cpp).
#include "video_engine/netate/netate_receiver_bitrate_estimator.h"

#include <algorithm>
#include <cstdint>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_com_func.h"

namespace vme_v_netate {
namespace {

// Measures loss, delay, jitter and received rate from arriving packets and reports them window by
// window. incomingPacket compares each packet with the last one in sequence and updates the window
// totals, the lost map and the jitter estimates. hasNewState decides when a window is over and
// starts the next one's clock; getCurrentNetState is then called to fill the report and clear the
// totals. A run of abnormal packets or an empty window resets the state, and the next packet only
// sets new baselines. The packet and report paths share this state under lock_.
int32_t RangeOf(const int32_t *values, int32_t count, int32_t *maxIndex, int32_t *minValue)
{
    int32_t hi = 0;
    int32_t lo = 0;
    for (int32_t i = 1; i < count; ++i) {
        if (values[i] > values[hi]) {
            hi = i;
        }
        if (values[i] < values[lo]) {
            lo = i;
        }
    }
    *maxIndex = hi;
    *minValue = values[lo];
    return values[hi] - values[lo];
}

// Pushes the range (max - min) of the filled samples into the range ring,
// replaces the largest sample by the smallest and answers the k-th largest
// (0-based) range of the ring.
int32_t PushRange(int32_t *samples, int32_t fill, int32_t *ranges, int32_t *next, int32_t size, int32_t k)
{
    int32_t maxIndex = 0;
    int32_t minValue = 0;
    int32_t range = RangeOf(samples, fill, &maxIndex, &minValue);
    // One outlier thus counts for one push: samples 5, 40, 7 give a range of 35, then 40 becomes 5
    // and the next range is 2.
    samples[maxIndex] = minValue;
    ranges[*next] = range;
    *next = (*next + 1) % size;
    int32_t sorted[100];
    std::copy(ranges, ranges + size, sorted);
    std::sort(sorted, sorted + size, [](int32_t a, int32_t b) { return a > b; });
    // Skipping the k largest ranges keeps a few isolated spikes out of the estimate.
    return sorted[k];
}

}  // namespace

// The values set here and not in ResetState outlive a Reset: the version, the maximum bit rate,
// the history of set rates, the cache fields and the reduce counters.
ReceiverBitrateEstimator::ReceiverBitrateEstimator(int32_t version)
    : lock_(vme_engine::CriticalSectionWrapper::CreateCriticalSection()), clock_(nullptr)
{
    streamMode_ = 0;
    connectMode_ = 0;
    protectType_ = 0;
    dataChannel_ = false;
    version_ = version;
    maxBitrate_ = 5000;
    rtt_ = 0;
    everReceived_ = false;
    windowStart_ = 0;
    std::fill_n(setRate_, kRbeWindows, 0);
    std::fill_n(avglostRateinter_, kRbeWindows, 0);
    std::fill_n(avedelayinter_, kRbeWindows, 0);
    countSinceSetRate_ = 0;
    criticalCount_ = 4;
    cacheWait_ = 3000;
    cacheFlag_ = false;
    cacheType_ = 0;
    cacheTime_ = 0;
    cacheDelay_ = 0;
    cacheLoss_ = 0;
    cacheAvgLoss_ = 0;
    cacheRecvBR_ = 0;
    countReduceByDelay_ = 0;
    countReduceByLost_ = 0;
    formerAveLongTermLostRate_ = 0;
    delayRise_ = false;
    ResetState();
}

ReceiverBitrateEstimator::~ReceiverBitrateEstimator()
{
    delete lock_;
}

// A clock that has been set replaces the system tick.
uint32_t ReceiverBitrateEstimator::Now() const
{
    return clock_ != nullptr ? clock_() : NetATE_GetTick();
}

// Reset and getCurrentNetState call this with the lock held. It leaves windowStart_, everReceived_
// and lostMap_ alone, so the report cadence goes on and known losses stay until they are cleared
// or erased elsewhere.
void ReceiverBitrateEstimator::ResetState()
{
    // Sends the next packet through FirstPacket, so no difference is taken against the zeroed last
    // values.
    firstPending_ = true;
    lastArrival_ = 0;
    lastSendTime_ = 0;
    lastSequence_ = 0;
    windowFirstSequence_ = 0;
    windowFirstTimestamp_ = 0;
    windowFirstSet_ = false;
    currentDelay_ = 0;
    lastPacketDelay_ = 0;
    abnormalCount_ = 0;
    windowTime_ = 0;
    windowReceiveCount_ = 0;
    windowLost_ = 0;
    windowAccumulateDelay_ = 0;
    windowNormalBits_ = 0;
    windowAllBits_ = 0;
    largestGap_ = 0;
    blocking_ = false;
    abnormalRun_ = false;
    maxRecBitRate_ = 50000;
    senderExtension_ = false;
    senderSendTime_ = 0;
    senderBytes_ = 0;
    std::fill_n(buckets_, kRbeBuckets, Bucket{0, 0, 0, 0, 0, 0, 0});
    // One before slot 0 in the ring, so the first bucket to close lands in slot 0.
    newest_ = kRbeBuckets - 1;
    closedCount_ = 0;
    open_ = Bucket{0, 0, 0, 0, 0, 0, 0};
    std::fill_n(bursts_, kRbeBursts, Burst{0, 0});
    burstStart_ = 0;
    burstLast_ = 0;
    burstBits_ = 0;
    burstPackets_ = 0;
    ja_ = JitterAState{};
    jb_ = JitterBState{};
    jitterA_ = 0;
    jitterB_ = 0;
    jitter_ = 0;
    // Each array in this list must hold at least kRbeWindows entries.
    for (int32_t *list : {jitterList_, avedelay_, curdelay_, receive_, lost_, interval_, recvBR_, lostRate_,
                          longTermLostRate_, sendBitrate_, burstMax_}) {
        std::fill_n(list, kRbeWindows, 0);
    }
    std::fill_n(bits_, kRbeWindows, 0);
    for (float *list : {lossSlope12_, longLossSlope6_, longLossSlope12_, sendSlope6_, sendSlope12_, recvSlope6_,
                        recvSlope12_, delaySlope6_, delaySlope12_}) {
        std::fill_n(list, kRbeWindows, 0.0f);
    }
    minAveDelay_ = 0;
    minJitter_ = 40;
    shortDelaySlopeRise_ = false;
    longDelaySlopeRise_ = false;
    shortSendBRSlopeRise_ = false;
    longSendBRSlopeRise_ = false;
    shortRecvBRSlopeReduce_ = false;
    longRecvBRSlopeReduce_ = false;
    shortLostSlopeRise_ = false;
    lostTimes_ = 0;
    lostSize_ = 0;
    slow_ = false;
    dataRecvBR_ = 0;
}

void ReceiverBitrateEstimator::Reset()
{
    vme_engine::CriticalSectionScope scope(lock_);
    ResetState();
}

void ReceiverBitrateEstimator::ClearReduceCounters()
{
    vme_engine::CriticalSectionScope scope(lock_);
    countReduceByDelay_ = 0;
    countReduceByLost_ = 0;
    countSinceSetRate_ = 0;
}

void ReceiverBitrateEstimator::SetVersion(int32_t version)
{
    // Traced before the assignment so that the old version can be printed.
    NETATE_TRACE(8, 1, 0, "Change _eNetateVersion:%d to eNetateVer:%d", version_, version);
    version_ = version;
}

void ReceiverBitrateEstimator::SetMaxBitrate(int32_t maxBitrate)
{
    maxBitrate_ = maxBitrate;
    NETATE_TRACE(8, 1, 0, "SetMaxBitrate,maxBitrate= %d;", maxBitrate);
}

void ReceiverBitrateEstimator::ClearLostMap()
{
    vme_engine::CriticalSectionScope scope(lock_);
    lostMap_.clear();
}

int32_t ReceiverBitrateEstimator::Jitter() const
{
    vme_engine::CriticalSectionScope scope(lock_);
    return jitter_;
}

int32_t ReceiverBitrateEstimator::JitterB() const
{
    vme_engine::CriticalSectionScope scope(lock_);
    return jitterB_;
}

int32_t ReceiverBitrateEstimator::NewestLostRate() const
{
    vme_engine::CriticalSectionScope scope(lock_);
    return lostRate_[0];
}

// Index 0 is the newest rate. The caller holds the lock.
void ReceiverBitrateEstimator::PushSetRate(int32_t bitrate)
{
    // Runs from the oldest entry so that each value is copied before it is overwritten. The loss
    // and delay entries move with the rate, so one index refers to one set rate in the three
    // arrays.
    for (int32_t i = kRbeWindows - 1; i > 0; --i) {
        setRate_[i] = setRate_[i - 1];
        avglostRateinter_[i] = avglostRateinter_[i - 1];
        avedelayinter_[i] = avedelayinter_[i - 1];
    }
    setRate_[0] = bitrate;
    avglostRateinter_[0] = 0;
    avedelayinter_[0] = 0;
    countSinceSetRate_ = 0;
}

void ReceiverBitrateEstimator::SetCurrentBitrate(int32_t bitrate)
{
    vme_engine::CriticalSectionScope scope(lock_);
    PushSetRate(bitrate);
    NETATE_TRACE(8, 1, 0, "SetCurrentBitrate,curbitrate= %d;", bitrate);
}

// Sets the baselines that later packets are compared with. The packet's bits go into the burst and
// the window total, but windowReceiveCount_ stays as it is, so a window holding just this packet
// counts as empty.
void ReceiverBitrateEstimator::FirstPacket(uint32_t arrival, uint32_t size, const ReceivedPacketInfo &packet,
                                           bool senderExtension)
{
    NETATE_TRACE(8, 1, 0, "Receive first packet, maxRecBitRate_:%u !", 50000u);
    maxRecBitRate_ = 50000;
    firstPending_ = false;
    everReceived_ = true;
    lastArrival_ = arrival;
    lastSendTime_ = packet.sendTime;
    lastSequence_ = packet.sequenceNumber;
    windowFirstSequence_ = packet.sequenceNumber;
    windowFirstTimestamp_ = packet.rtpTimestamp;
    windowStart_ = arrival;
    std::fill_n(buckets_, kRbeBuckets, Bucket{0, 0, 0, 0, 0, 0, 0});
    newest_ = kRbeBuckets - 1;
    closedCount_ = 0;
    open_ = Bucket{arrival, 0, 0, 0, 0, 0, 0};
    burstStart_ = arrival;
    burstLast_ = arrival;
    burstBits_ = static_cast<int64_t>(size) * 8;
    burstPackets_ = 1;
    windowAllBits_ += static_cast<int64_t>(size) * 8;
    senderExtension_ = senderExtension;
    if (senderExtension) {
        senderSendTime_ = packet.sendTime;
        senderBytes_ = packet.byteCounter;
        // Every slot starts with this packet's sender counters instead of zero, before any bucket
        // has closed.
        for (Bucket &b : buckets_) {
            b.senderTime = packet.sendTime;
            b.senderBytes = packet.byteCounter;
        }
    }
}

// A burst goes on while packets follow within 30 ms and it is younger than 500 ms. The packet that
// breaks it closes the old burst and is the first of the next.
void ReceiverBitrateEstimator::UpdateBurst(uint32_t arrival, uint32_t size)
{
    int32_t sinceLast = static_cast<int32_t>(arrival - burstLast_);
    int32_t age = static_cast<int32_t>(arrival - burstStart_);
    if (sinceLast <= 30 && age < 500) {
        burstBits_ += static_cast<int64_t>(size) * 8;
        burstPackets_ += 1;
        burstLast_ = arrival;
        return;
    }
    int32_t duration = static_cast<int32_t>(burstLast_ - burstStart_);
    // A burst with fewer than four packets or no duration gives no usable rate, so the previous
    // rate is repeated in the ring.
    int32_t rate = bursts_[0].rate;
    if (duration > 0 && burstPackets_ >= 4) {
        // Bits per millisecond equal kbit/s: ten packets of 1200 bytes over 40 ms give 96000 / 40
        // = 2400.
        rate = static_cast<int32_t>(burstBits_ / duration);
    }
    for (int32_t i = kRbeBursts - 1; i > 0; --i) {
        bursts_[i] = bursts_[i - 1];
    }
    bursts_[0] = Burst{rate, burstStart_};
    burstStart_ = arrival;
    burstLast_ = arrival;
    burstBits_ = static_cast<int64_t>(size) * 8;
    burstPackets_ = 1;
}

// Enters the numbers between lastSequence_ and the new packet, so it must run before lastSequence_
// moves on. A last number of 100 and a new one of 104 make a gap of 4 and enter 101, 102 and 103.
void ReceiverBitrateEstimator::InsertGap(uint16_t sequence, int32_t gap, uint32_t sendTime)
{
    // Only the newest numbers of a long gap are kept: NACK never reaches
    // further back, and a forged jump must not fill the map.
    int32_t missing = gap - 1;
    int32_t first = missing > kRbeMaxGapEntries ? missing - kRbeMaxGapEntries + 1 : 1;
    for (int32_t i = first; i <= missing; ++i) {
        // The 16-bit cast carries the count over the wrap: after 65534 come 65535, 0 and 1.
        uint16_t number = static_cast<uint16_t>(lastSequence_ + i);
        // Keeps the send time of the packet that revealed the gap; incomingPacket uses it to tell
        // a reordered packet from a resent one.
        NetATELostPacket entry{number, 0, lastSequence_, static_cast<int32_t>(lastArrival_), 0, sendTime, 0};
        lostMap_[number] = entry;
    }
    // Keys far behind the newest would break the map's wrap-aware order.
    while (!lostMap_.empty() && NetATE_SeqDiff(sequence, lostMap_.rbegin()->first) > 16383) {
        lostMap_.erase(std::prev(lostMap_.end()));
    }
}

// The packet is counted before the age test, so the one that ends a bucket belongs to it. The next
// bucket starts empty at the same arrival time.
void ReceiverBitrateEstimator::CountInBucket(uint32_t arrival, int32_t clampedStep, int32_t newDelay)
{
    open_.packets += 1;
    open_.clampedSum += clampedStep;
    open_.delaySum += newDelay;
    int32_t age = static_cast<int32_t>(arrival - open_.start);
    if (age < kRbeBucketMs) {
        return;
    }
    open_.duration = age;
    // The sender's counters are taken when the bucket closes, so they stand for its end.
    open_.senderBytes = senderBytes_;
    open_.senderTime = senderSendTime_;
    newest_ = (newest_ + 1) % kRbeBuckets;
    buckets_[newest_] = open_;
    closedCount_ = std::min(closedCount_ + 1, kRbeBuckets);
    open_ = Bucket{arrival, 0, 0, 0, 0, 0, 0};
}

// Its samples are running delays. They are evaluated after 100 samples, or sooner once more than a
// second has passed since the last evaluation.
void ReceiverBitrateEstimator::EstimateJitterA(uint32_t arrival, int32_t delay)
{
    JitterAState &j = ja_;
    j.samples[j.next] = delay;
    j.next = (j.next + 1) % 100;
    j.fill = std::min(j.fill + 1, 100);
    j.since += 1;
    if (j.since < 100 && static_cast<int32_t>(arrival - j.lastEval) <= 1000) {
        return;
    }
    j.since = 0;
    j.lastEval = arrival;
    // The fourth largest of the last ten ranges.
    int32_t r = PushRange(j.samples, j.fill, j.ranges, &j.rangesNext, 10, 3);
    j.smoothed = (j.smoothed * 3 + r) / 4;
    // The peak follows a rise at once and falls by a third of its distance to the smoothed value,
    // which must be updated first. With smoothed at 70, a peak of 120 and a new range of 30,
    // smoothed becomes 60 and the peak 100.
    j.peak = r > j.peak ? r : j.peak - (j.peak - j.smoothed) / 3;
    jitterA_ = std::min(j.peak, 5000);
}

// Its samples are the changes in transit time between neighbouring packets. It reads lastArrival_
// and lastSendTime_, so it must run before StoreLast replaces them.
void ReceiverBitrateEstimator::EstimateJitterB(uint32_t arrival, uint32_t sendTime)
{
    JitterBState &j = jb_;
    // Differences of 32-bit clocks: taken modulo 2^32, the size capped (a
    // forged send time must not overflow the sums below).
    const int64_t transit = static_cast<int32_t>((arrival - sendTime) - (lastArrival_ - lastSendTime_));
    j.samples[j.next] = static_cast<int32_t>(std::min<int64_t>(transit < 0 ? -transit : transit, 1000000));
    j.next = (j.next + 1) % 50;
    j.fill = std::min(j.fill + 1, 50);
    // Evaluated on each packet, unlike the other estimate, and takes the fifth largest of 100
    // ranges.
    int32_t r = PushRange(j.samples, j.fill, j.ranges, &j.rangesNext, 100, 4);
    j.peak = std::max(j.peak, r);
    j.smoothed = (r + 9 * j.smoothed) / 10;
    j.since += 1;
    // The peak rises with any packet but decays only here, by a tenth of its distance: a peak of
    // 80 over a smoothed 30 falls to 75.
    if (j.since >= 50 || static_cast<int32_t>(arrival - j.lastEval) > 1000) {
        j.since = 0;
        j.lastEval = arrival;
        if (j.smoothed < j.peak) {
            j.peak -= (j.peak - j.smoothed) / 10;
        }
    }
    jitterB_ = std::min(j.peak, 5000);
}

void ReceiverBitrateEstimator::incomingPacket(uint32_t arrival, uint32_t size, const ReceivedPacketInfo &packet,
                                              bool retransmission, bool senderExtension)
{
    vme_engine::CriticalSectionScope scope(lock_);
    if (firstPending_) {
        FirstPacket(arrival, size, packet, senderExtension);
        return;
    }
    UpdateBurst(arrival, size);
    windowAllBits_ += static_cast<int64_t>(size) * 8;
    int32_t a = static_cast<int32_t>(arrival - lastArrival_);
    int32_t s = static_cast<int32_t>(packet.sendTime - lastSendTime_);
    int32_t q = static_cast<uint16_t>(packet.sequenceNumber - lastSequence_);
    // Turns the 16-bit difference into a signed step: 65534 becomes -2, a packet two numbers late,
    // while going from 65535 to 2 stays a step of 3.
    if (q >= 32767) {
        q -= 65536;
    }
    // Forged send times can put the difference anywhere: saturated to 32 bits.
    const auto saturate = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // The growth of the one-way delay since the last packet. Arriving 35 ms later but sent 20 ms
    // later gives 15; the bucket counts it as 10, and a running delay of 40 becomes 55.
    int32_t d = saturate(static_cast<int64_t>(a) - s);
    int32_t clamped = std::clamp(d, -10, 10);
    int32_t newDelay = saturate(static_cast<int64_t>(currentDelay_) + d);
    senderExtension_ = senderExtension;
    // Taken from packets with a newer send time alone, so a late packet cannot turn the sender's
    // byte counter back.
    if (senderExtension && NetATE_TsDiff(packet.sendTime, senderSendTime_) > 0) {
        senderSendTime_ = packet.sendTime;
        senderBytes_ = packet.byteCounter;
    }

    bool resent = retransmission;
    if (q < 0) {
        auto it = lostMap_.find(packet.sequenceNumber);
        if (it != lostMap_.end()) {
            // With the sender extension, a packet sent no later than the one that revealed its gap
            // was merely overtaken; a later send time means it was sent again.
            bool original = senderExtension ? NetATE_TsDiff(packet.sendTime, it->second.sendTime) <= 0
                                            : s >= jitterB_;
            if (original && !retransmission) {
                // An overtaken packet was not lost, so its loss is taken back. If the current
                // window has none left to take back, it is taken from the latest entry of the loss
                // history.
                if (windowLost_ > 0) {
                    windowLost_ -= 1;
                } else if (lost_[0] > 0) {
                    lost_[0] -= 1;
                }
                lostMap_.erase(it);
            } else {
                // The entry stays in the map here, since the packet was lost on its first way.
                NETATE_TRACE(6, 2, 0, "NACK packetSN:%u, last_SN:%u ,delay time:%d", packet.sequenceNumber,
                             lastSequence_, a);
                resent = true;
            }
        }
    } else {
        if (q > 1) {
            windowLost_ += q - 1;
            InsertGap(packet.sequenceNumber, q, packet.sendTime);
        }
        largestGap_ = std::max(largestGap_, q);
        if (q == 0) {
            NETATE_TRACE(6, 2, 0, "sequenceNumber_interval == 0 packetNetSn:%u,netSN_interval:%d ",
                         packet.sequenceNumber, q);
        }
    }
    if (resent) {
        // Not a delay sample; the number still moves on so the gap it
        // revealed is entered once.
        if (q >= 0) {
            // Arrival and send time stay at the older packet, so the next packet's two intervals
            // still span the same pair of packets.
            lastSequence_ = packet.sequenceNumber;
        }
        return;
    }

    CountInBucket(arrival, clamped, newDelay);
    // Late and repeated numbers are kept out of this estimate, while the next one takes them too.
    if (q > 0) {
        EstimateJitterA(arrival, newDelay);
    }
    EstimateJitterB(arrival, packet.sendTime);
    jitter_ = std::max(jitterA_, jitterB_);

    // A send gap of more than five seconds or a jump of 65 or more numbers makes the packet
    // abnormal; it is then left out of the window's count, delay sum and normal bits.
    if (s < 5001 && q < 65) {
        // The packet took over 200 ms longer between arrivals than between sendings: sent 20 ms
        // apart but received 250 ms apart counts as blocking on the way.
        if (s >= 0 && a > s + 200) {
            blocking_ = true;
            NETATE_TRACE(8, 6, 0,
                         "recv blocking,ssrc:0x%x, arrivaltime_interval:%d, sendtime_interval:%d, TS:%u, SeqNum:%u,"
                         "current_delay:%d,last_packet_delay_:%d",
                         packet.ssrc, a, s, packet.rtpTimestamp, packet.sequenceNumber, newDelay, lastPacketDelay_);
        }
        if (s > 350) {
            blocking_ = true;
            NETATE_TRACE(8, 7, 0,
                         "send blocking,ssrc:0x%x,arrivaltime_interval:%d, sendtime_interval:%d, TS:%u, SeqNum:%u,"
                         "current_delay:%d,last_packet_delay_:%d",
                         packet.ssrc, a, s, packet.rtpTimestamp, packet.sequenceNumber, newDelay, lastPacketDelay_);
        }
        // One normal packet ends the run, so it takes six abnormal ones in a row to set
        // abnormalRun_.
        abnormalCount_ = 0;
        if (!windowFirstSet_) {
            windowFirstSet_ = true;
            windowFirstTimestamp_ = packet.rtpTimestamp;
            windowFirstSequence_ = packet.sequenceNumber;
        }
        windowReceiveCount_ += 1;
        windowAccumulateDelay_ += newDelay;
        windowNormalBits_ += static_cast<int64_t>(size) * 8;
    } else {
        NETATE_TRACE(8, 2, 0,
                     "abnormal packet continuous! arrivaltime_interval:%d,sendTime_interval:%d, netSN_interval:%d, "
                     "Ts:%u, packetNetSn:%u, last_packet_netsn_ %u  !!",
                     a, s, q, packet.rtpTimestamp, packet.sequenceNumber, lastSequence_);
        abnormalCount_ += 1;
        if (abnormalCount_ > 5) {
            abnormalRun_ = true;
        }
    }
    // A late packet must not become the reference, or the next one in order would look like a new
    // gap.
    if (q >= 0) {
        StoreLast(arrival, packet, d, newDelay);
    }
}

void ReceiverBitrateEstimator::StoreLast(uint32_t arrival, const ReceivedPacketInfo &packet, int32_t step,
                                         int32_t newDelay)
{
    lastArrival_ = arrival;
    lastSendTime_ = packet.sendTime;
    lastSequence_ = packet.sequenceNumber;
    lastPacketDelay_ = step;
    currentDelay_ = newDelay;
}

// Answering 1 also stores the window's length and starts the next window, so ask once per report
// and then fetch it with getCurrentNetState.
int32_t ReceiverBitrateEstimator::hasNewState(uint32_t now)
{
    vme_engine::CriticalSectionScope scope(lock_);
    if (!everReceived_) {
        return 0;
    }
    int32_t t = static_cast<int32_t>(now - windowStart_);
    bool due = false;
    if (t > 1000 || abnormalRun_) {
        NETATE_TRACE(8, 1, 0,
                     "feedback new netState for bInitForAbnormalCount_:%d or window_time_interval:%d > "
                     "MAX_STATE_UPDATE_WAIT_TIME",
                     abnormalRun_ ? 1 : 0, t);
        due = true;
    } else if (dataChannel_ && windowReceiveCount_ >= 1) {
        due = t >= 501;
    } else {
        // An early report needs more than half the packets of receive_[0]: with 40 there, 21 are
        // needed from 501 ms on, otherwise the window runs past 1000 ms. After a reset receive_[0]
        // is 0 and one packet is enough.
        due = t >= 501 && windowReceiveCount_ > receive_[0] / 2;
    }
    if (!due) {
        return 0;
    }
    windowTime_ = t;
    windowStart_ = now;
    return 1;
}

// Gives the next time at which hasNewState can change its answer by the clock alone. The 501 and
// 1001 must match the limits there. False means that nothing has been received yet or that a
// report is already due.
bool ReceiverBitrateEstimator::NextStateTime(uint32_t now, uint32_t *due)
{
    vme_engine::CriticalSectionScope scope(lock_);
    if (!everReceived_ || abnormalRun_) {
        return false;
    }
    const int32_t t = static_cast<int32_t>(now - windowStart_);
    if (t < 501) {
        *due = windowStart_ + 501;
        return true;
    }
    if (t <= 1000) {
        *due = windowStart_ + 1001;
        return true;
    }
    return false;
}

// Leaves out the packet count test, so true means that asking hasNewState is worthwhile, not that
// a report is due.
bool ReceiverBitrateEstimator::PacketMayMakeStateDue(uint32_t now)
{
    vme_engine::CriticalSectionScope scope(lock_);
    return everReceived_ && (abnormalRun_ || static_cast<int32_t>(now - windowStart_) >= 501);
}

void ReceiverBitrateEstimator::FillReport(NetStateReport *report) const
{
    report->lostRate = static_cast<uint16_t>(lostRate_[0]);
    // Saturated, since a plain cast would turn 70000 into 4464.
    report->maxRecvBR = static_cast<uint16_t>(std::min(maxRecBitRate_, 65535));
    report->longTermLR = static_cast<uint16_t>(longTermLostRate_[0]);
    report->lostTimes = static_cast<uint16_t>(lostTimes_);
    report->lostSize = static_cast<uint16_t>(lostSize_);
    report->jitter = static_cast<uint16_t>(jitterList_[0]);
    report->aveDelay = static_cast<uint32_t>(avedelay_[0]);
    report->slow = slow_ ? 1u : 0u;
}

// Without the send rate, sendBR keeps the zero of the cleared report.
void ReceiverBitrateEstimator::FillRates(NetStateReport *report, bool withSendRate) const
{
    report->recvBR = static_cast<uint16_t>(std::min(recvBR_[0], 65535));
    report->dataRecvBR = static_cast<uint16_t>(std::min(dataRecvBR_, 65535));
    if (withSendRate) {
        report->sendBR = static_cast<uint16_t>(std::min(sendBitrate_[0], 65535));
    }
}

void ReceiverBitrateEstimator::getCurrentNetState(NetStateReport *report, int32_t connectMode)
{
    if (report == nullptr) {
        return;
    }
    vme_engine::CriticalSectionScope scope(lock_);
    *report = NetStateReport{};
    // Filled before the branches because ResetState clears these values; the normal branch fills
    // them again after Estimate.
    FillReport(report);
    if (abnormalRun_) {
        // Must come before ResetState, which zeroes the rates.
        FillRates(report, false);
        ResetState();
        report->netState = connectMode == 1 ? 0 : 10;
        report->stateType = 3;
        NETATE_TRACE(8, 1, 0, "Reduce <= abnormal_count_ > 5, netState: %d", report->netState);
    } else if (windowReceiveCount_ == 0 && !dataChannel_) {
        ResetState();
        report->netState = 0;
        report->stateType = 4;
        NETATE_TRACE(8, 1, 0, "Reduce <= window_receive_count_ == 0, netState: %d", report->netState);
    } else {
        uint16_t stateType = 0;
        int32_t state = Estimate(connectMode, &stateType);
        FillReport(report);
        FillRates(report, true);
        report->netState = static_cast<uint16_t>(state);
        report->stateType = stateType;
        // Only the window's totals restart. The last packet, the running delay, the jitter and the
        // abnormal count go on, so a run of abnormal packets can span two windows.
        windowReceiveCount_ = 0;
        windowLost_ = 0;
        windowAccumulateDelay_ = 0;
        windowNormalBits_ = 0;
        windowAllBits_ = 0;
        largestGap_ = 0;
        windowFirstSet_ = false;
    }
    NETATE_TRACE(8, 1, 0,
                 "netState:%2d,stateType:%d,netJitter:%d,lostRate:%2u,longTermLR:%2u,aveDelay:%4d,minAveDelay:%4d,"
                 "minJitter:%4d,recvBR:%4u,maxRecvBR:%5u,lostTimes:%2u,lostSize:%2u,max_recvbit_data_:%u",
                 report->netState, report->stateType, report->jitter, report->lostRate, report->longTermLR,
                 static_cast<int>(report->aveDelay), minAveDelay_, minJitter_, report->recvBR, report->maxRecvBR,
                 report->lostTimes, report->lostSize, report->dataRecvBR);
}

}  // namespace vme_v_netate
