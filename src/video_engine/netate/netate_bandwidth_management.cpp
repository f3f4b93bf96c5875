// The report intake and the estimation step of the bandwidth management
// (the rate rules, the ceiling and the jitter limit are in
// netate_bandwidth_rules.cpp).
#include "video_engine/netate/netate_bandwidth_management.h"

#include <algorithm>

#include "video_engine/netate/netate_bandwidth_push.h"

namespace vme_v_netate {

BandwidthManagement::BandwidthManagement() : clock_(nullptr)
{
    Reset();
}

int64_t BandwidthManagement::Now() const
{
    return clock_ != nullptr ? clock_() : NetATE_GetTick();
}

// Puts all estimator state back to its start values but leaves clock_ alone, so a clock that was
// set survives. bitRate_ becomes 0, which makes SetTmmbr refuse limits until a rate is set.
void BandwidthManagement::Reset()
{
    checkTimes_ = 0;
    lastImproveTime_ = 0;
    highestSeq_ = 0;
    cumLost_ = 0;
    prevHighestSeq_ = 0;
    prevCumLost_ = 0;
    lossWasFull_ = false;
    lossWeightedSum_ = 0;
    lossPacketSum_ = 0;
    bitRate_ = 0;
    minBitRate_ = 32000;
    maxBitRate_ = 2500000;
    enabled_ = true;
    tmmbrBitRate_ = 0;
    tmmbrOverhead_ = 0;
    rrCount_ = 0;
    extReportCount_ = 0;
    jitterMs_ = 0;
    // Losses are fractions of 255, so 60 is about 24 percent. The loss histories start at the same
    // value, which lets early averages begin from a moderate loss instead of none.
    avgLoss_ = 60;
    leastLossNow_ = 255;
    leastLossLast_ = 255;
    leastLossWindowStart_ = 0;
    consttLoss_ = 0;
    maxLoss_ = 0;
    lastFraction_ = 0;
    delaySample_ = 0;
    smoothedDelay_ = 0;
    lastLossAccumTime_ = 0;
    lastReportTime_ = 0;
    extendedMode_ = false;
    sendSample_ = 0;
    avgSentBitRate_ = 0;
    recvSample_ = 0;
    remoteAvgRevBitRate_ = 0;
    recvSampleCount_ = 0;
    recvSampleSum_ = 0;
    lostCountSumA_ = 0;
    lostCountSumB_ = 0;
    lostNumMax_ = 0;
    lostNumIn2FrmMax_ = 0;
    lostNumIn3FrmMax_ = 0;
    lastIncreaseTime_ = 0;
    lastDecreaseTime_ = 0;
    lastState_ = 1;
    cntDecrease_ = 0;
    cntIncrease_ = 0;
    startupCount_ = 0;
    deferred_ = false;
    ClearJitterReports();
    lastJitterReportTime_ = 0;
    jitterUpdateArmed_ = true;
    checkNext_ = false;
    lastAvgJitter_ = 0xFFFF;
    ceiling_ = 1500000;
    aboveCeiling_ = false;
    attemptToggle_ = 0;
    attempts_ = 0;
    attemptBase_ = 0;
    lastRapidRecv_ = 0;
    wifiLimit_ = 1500000;
    stopUpwardTime_ = 0;
    stopUpwardTimeInternal_ = 1;
    stopUpward_ = false;
    lastEstimateTime_ = 0;
    is3gNet_ = false;
    quickUpward_ = true;
    quickDoubleCheck_ = false;
    quickStartTime_ = 0;
    quickUpwardBandwidth_ = 60000;
    maxDownBitrate_ = 30000;
    exceedBitrate_ = 20000;
    isStarting_ = false;
    txMaxRtt_ = 0;
    totalLost_ = 0;
    totalPackets_ = 0;
    std::fill_n(sendHistory_, kBweHistory, 0u);
    std::fill_n(avgSendHistory_, kBweHistory, 0u);
    std::fill_n(recvHistory_, kBweHistory, 0u);
    std::fill_n(estimateHistory_, kBweHistory, 0u);
    std::fill_n(sampleTimeHistory_, kBweHistory, 0);
    std::fill_n(delayHistory_, kBweHistory, static_cast<uint16_t>(0));
    std::fill_n(smoothedDelayHistory_, kBweHistory, static_cast<uint16_t>(0));
    std::fill_n(rawLossHistory_, kBweHistory, static_cast<uint8_t>(60));
    std::fill_n(lossHistory_, kBweHistory, static_cast<uint8_t>(60));
    std::fill_n(changeHistory_, kBweHistory, Change{0, 0, 0, 0});
    // 2 stands for an unchanged rate, in the coding RecordStep uses.
    std::fill_n(directionHistory_, kBweHistory, 2u);
}

void BandwidthManagement::ClearJitterReports()
{
    jitterReportCount_ = 0;
    std::fill_n(jitterFlag_, kBweJitterHistory, static_cast<uint8_t>(0));
    std::fill_n(avgJitter_, kBweJitterHistory, static_cast<uint16_t>(0));
    std::fill_n(jitterValueB_, kBweJitterHistory, static_cast<uint16_t>(0));
    std::fill_n(jitterValueC_, kBweJitterHistory, static_cast<uint16_t>(0));
}

// Takes kbit/s and stores bit/s. The minimum is never below 32000, and a maximum of 0 means
// practically unlimited (1 Gbit/s). The current rate is not adjusted here; the next completed
// Estimate clamps it.
void BandwidthManagement::ApplyRange(uint32_t minimum, uint32_t maximum)
{
    minBitRate_ = minimum * 1000;
    if (minBitRate_ <= 32000) {
        minBitRate_ = 32000;
    }
    maxBitRate_ = maximum == 0 ? 1000000000u : maximum * 1000;
    // Estimate passes both bounds to std::clamp, which requires minimum <= maximum. A range of 100
    // to 50 kbit/s therefore becomes 100000 for both.
    if (maxBitRate_ < minBitRate_) {
        maxBitRate_ = minBitRate_;
    }
}

// Filling the histories with the new rate makes the trend in FollowLimit start at zero; otherwise
// the jump from the old rate would count as a rise or fall of the estimate.
void BandwidthManagement::SetCurrentBitrate(uint32_t current)
{
    bitRate_ = current * 1000;
    std::fill_n(sendHistory_, kBweHistory, bitRate_);
    std::fill_n(avgSendHistory_, kBweHistory, bitRate_);
    std::fill_n(recvHistory_, kBweHistory, bitRate_);
    std::fill_n(estimateHistory_, kBweHistory, bitRate_);
}

int32_t BandwidthManagement::SetSendBitrate(uint32_t current, uint32_t minimum, uint32_t maximum)
{
    SetCurrentBitrate(current);
    ApplyRange(minimum, maximum);
    return 0;
}

void BandwidthManagement::SetRange(uint32_t minimum, uint32_t maximum)
{
    ApplyRange(minimum, maximum);
}

int32_t BandwidthManagement::GetMaxBitrate(uint32_t *maximum) const
{
    if (maxBitRate_ == 0 || maximum == nullptr) {
        return -1;
    }
    *maximum = maxBitRate_ / 1000;
    return 0;
}

// A TMMBR can only lower the rate. At 800000 bit/s a request of 500 sets 500000 at once, while 900
// gives -1 and changes only the stored request. The inputs are in kbit/s, *newRate in bit/s. The
// cut is not entered in the change history.
int32_t BandwidthManagement::SetTmmbr(uint32_t bitrate, uint32_t overhead, uint32_t *newRate, uint8_t *fraction,
                                      uint16_t *delay)
{
    tmmbrBitRate_ = bitrate * 1000;
    tmmbrOverhead_ = overhead * 1000;
    if (bitRate_ == 0 || tmmbrBitRate_ == 0 || tmmbrBitRate_ >= bitRate_) {
        return -1;
    }
    bitRate_ = tmmbrBitRate_;
    if (newRate != nullptr) {
        *newRate = bitRate_;
    }
    if (fraction != nullptr) {
        *fraction = lastFraction_;
    }
    if (delay != nullptr) {
        *delay = delaySample_;
    }
    return 0;
}

void BandwidthManagement::SetNetworkType(uint32_t type)
{
    is3gNet_ = type == 1;
    NETATE_TRACE(4, 2, 0, "#BWE# set net type %u is3g net %d", type, is3gNet_ ? 1 : 0);
}

void BandwidthManagement::SetSessionStarting(bool starting)
{
    isStarting_ = starting;
    NETATE_TRACE(4, 2, 0, "_isStarting:%d", starting ? 1 : 0);
}

void BandwidthManagement::GetLossAndRtt(uint16_t *rtt, uint8_t *loss) const
{
    // Loss over all packets counted since Reset, on the 255 scale: 20 lost of 1000 gives 5. The
    // product is taken in 64 bits so that a long session cannot overflow it, and the cap covers
    // more losses than packets.
    uint8_t rate = totalPackets_ == 0 ? 0 : static_cast<uint8_t>(std::min<uint64_t>(
                                                static_cast<uint64_t>(totalLost_) * 255 / totalPackets_, 255));
    if (rtt != nullptr) {
        *rtt = txMaxRtt_;
    }
    if (loss != nullptr) {
        *loss = rate;
    }
    NETATE_TRACE(4, 2, 0, "usTxMaxRTT:%d, ucTxLostRateByRtcp:%d", txMaxRtt_, rate);
}

void BandwidthManagement::UpdateSendRate(uint32_t rate, bool push)
{
    sendSample_ = rate;
    // The first sample is taken whole; later ones weigh two tenths. An average of 500000 followed
    // by a sample of 600000 gives 400000 + 120000 = 520000.
    avgSentBitRate_ = avgSentBitRate_ == 0 ? rate : avgSentBitRate_ * 8 / 10 + rate * 2 / 10;
    if (push) {
        BwePush(sendHistory_, sendSample_);
        BwePush(avgSendHistory_, avgSentBitRate_);
    }
}

// Gathers one report into the sums and maxima of the current estimation period. Estimate reads
// them for its outputs, and Shape clears them afterwards.
void BandwidthManagement::UpdateCounts(const BweExtendedCounts &counts)
{
    lostCountSumA_ += counts.countA;
    lostCountSumB_ += counts.countB;
    lostNumMax_ = std::max(lostNumMax_, counts.lostNum);
    lostNumIn2FrmMax_ = std::max(lostNumIn2FrmMax_, counts.lostNumIn2Frm);
    lostNumIn3FrmMax_ = std::max(lostNumIn3FrmMax_, counts.lostNumIn3Frm);
    uint32_t r = counts.remoteRecvRate;
    if (recvSampleCount_ < 3) {
        // The first samples come while the stream starts: a low one says
        // nothing about the path.
        if (r < 64000) {
            return;
        }
        recvSampleCount_ += 1;
        recvSampleSum_ += r;
        // The first two accepted samples stand as they are, and the third sets the mean of all
        // three: 100000, 200000 and 300000 give 200000. From then on the average is smoothed.
        remoteAvgRevBitRate_ = recvSampleCount_ == 3 ? recvSampleSum_ / 3 : r;
    } else {
        // A sudden drop is softened: with an average of 500000, a sample of 300000 is lifted to
        // 480000 and the average falls only to 496000. A lifted sample is at least 100000. The
        // outer test keeps the unsigned subtraction from wrapping.
        if (remoteAvgRevBitRate_ >= 20000) {
            uint32_t floor = remoteAvgRevBitRate_ - 20000;
            if (r < floor) {
                r = floor <= 100000 ? 100000 : floor;
            }
        }
        remoteAvgRevBitRate_ = r * 2 / 10 + remoteAvgRevBitRate_ * 8 / 10;
    }
    // The adjusted value, not the reported one, goes into the history.
    recvSample_ = r;
    BwePush(recvHistory_, r);
    extReportCount_ = static_cast<uint16_t>(extReportCount_ + 1);
}

int32_t BandwidthManagement::ExtendedReport(uint32_t localSendRate, const BweExtendedCounts &counts)
{
    // The mode holds until Reset. From then on, ReceiverReport takes a send rate only from reports
    // that carry an extension of their own.
    extendedMode_ = true;
    UpdateSendRate(localSendRate, true);
    UpdateCounts(counts);
    return 0;
}

// Takes in one receiver report for the next Estimate; the rate itself does not change here.
// Returns -1 for a sequence number that does not advance usefully, -2 while loss is still being
// gathered, and 0 when delay, rates and counts were updated. With -1 or -2 the extension is not
// read.
int32_t BandwidthManagement::ReceiverReport(uint16_t highestSeq, uint32_t cumulativeLost, uint8_t fractionLost,
                                            uint32_t delayTs1, uint32_t delayTs2, uint32_t sendRate, uint32_t jitter,
                                            const BweExtendedCounts *extension, bool firstReport)
{
    int64_t now = Now();
    // The 16-bit difference copes with wraparound: 10 after 65530 is 16 packets. A repeated number
    // gives 0 and a step back from 200 to 100 gives 65436, so both are refused.
    uint32_t packets = static_cast<uint16_t>(highestSeq - static_cast<uint16_t>(highestSeq_));
    if (packets < 1 || packets > 32767) {
        // A refused report can still move the base. With 20000 after 40000 the difference is
        // 45536, too large for a sample, but it looks like a wrap, so later reports are measured
        // from 20000.
        bool wrapped = highestSeq < 32767 && highestSeq_ > 32767 && highestSeq_ >= highestSeq;
        if (firstReport || wrapped) {
            highestSeq_ = highestSeq;
        }
        cumLost_ = cumulativeLost;
        return -1;
    }
    highestSeq_ = highestSeq;
    cumLost_ = cumulativeLost;
    uint8_t sample = 0;
    // The second total loss in a row counts at once; the first still goes through the gathering
    // below.
    if (fractionLost == 255 && lossWasFull_) {
        sample = 255;
    } else {
        lossWasFull_ = fractionLost == 255;
        // Each fraction is weighted by its packets, so a small lossy report does not dominate: 0
        // over 90 packets and 51 over 10 give 510 / 100 = 5.
        lossWeightedSum_ += static_cast<int32_t>(fractionLost) * static_cast<int32_t>(packets);
        lossPacketSum_ += static_cast<int32_t>(packets);
        // A sample needs 10 packets and more than 300 ms since the last report held back here.
        // Each one held back restarts that time.
        if (lossPacketSum_ < 10 || now - lastLossAccumTime_ <= 300) {
            lastLossAccumTime_ = now;
            return -2;
        }
        sample = static_cast<uint8_t>(lossWeightedSum_ / lossPacketSum_);
        lossWeightedSum_ = 0;
        lossPacketSum_ = 0;
    }
    lastFraction_ = sample;
    maxLoss_ = std::max(maxLoss_, sample);

    // The 90 kHz video clock has 90 ticks per millisecond, so a jitter of 4500 is 50 ms, and half
    // of it, 25 ms, is the correction used below.
    jitterMs_ = jitter / 90;
    uint16_t half = static_cast<uint16_t>(jitter / 180);
    // The signed 64-bit difference makes timestamps in the wrong order give 1 instead of a huge
    // delay.
    int64_t rtt = static_cast<int64_t>(delayTs1) - static_cast<int64_t>(delayTs2);
    uint16_t m = rtt > 0 ? static_cast<uint16_t>(rtt) : 1;
    uint16_t l = smoothedDelay_;
    uint16_t d = 0;
    // The sample is pulled toward the smoothed delay by half the jitter. With a smoothed delay of
    // 200 and a correction of 25, a measured 100 becomes 125 and a measured 300 becomes 275. The
    // smoothed value then moves one fifth of the way, to 185 or 215.
    if (m < l) {
        uint16_t a = static_cast<uint16_t>(m + half);
        uint16_t b = static_cast<uint16_t>(m + 2 * l);
        d = a < b ? a : b;
    } else {
        uint16_t a = 2 * l > m ? static_cast<uint16_t>(2 * l - m) : 0;
        uint16_t b = m > half ? static_cast<uint16_t>(m - half) : 0;
        d = std::max(a, b);
    }
    delaySample_ = d;
    smoothedDelay_ = static_cast<uint16_t>(d / 5 + l * 4 / 5);
    BwePush(sampleTimeHistory_, now);
    BwePush(delayHistory_, delaySample_);
    BwePush(smoothedDelayHistory_, smoothedDelay_);
    lastReportTime_ = now;

    // An extension whose fields are all zero counts as absent and does not switch the mode.
    bool carries = extension != nullptr && (extension->countA != 0 || extension->lostNum != 0 ||
                                            extension->lostNumIn2Frm != 0 || extension->lostNumIn3Frm != 0 ||
                                            extension->countB != 0 || extension->remoteRecvRate != 0);
    if (!carries) {
        if (!extendedMode_) {
            UpdateSendRate(sendRate, false);
        }
    } else {
        extendedMode_ = true;
        UpdateSendRate(sendRate, true);
        UpdateCounts(*extension);
    }
    rrCount_ = static_cast<uint16_t>(rrCount_ + 1);
    return 0;
}

// Stores a jitter report and may change the rate between two estimates. Reports less than 300 ms
// apart, or beyond 11 since the last clearing, give -1. A result of 0 with *newRate 0 means stored
// without a change.
int32_t BandwidthManagement::JitterReport(uint8_t flag, uint16_t avgJitter, uint16_t valueB, uint16_t valueC,
                                          uint32_t *newRate)
{
    if (newRate != nullptr) {
        *newRate = 0;
    }
    int64_t now = Now();
    if (jitterReportCount_ >= 11 || now - lastJitterReportTime_ < 300) {
        return -1;
    }
    lastJitterReportTime_ = now;
    jitterReportCount_ = static_cast<uint16_t>(jitterReportCount_ + 1);
    BwePush(jitterFlag_, flag, kBweJitterHistory);
    BwePush(avgJitter_, avgJitter, kBweJitterHistory);
    BwePush(jitterValueB_, valueB, kBweJitterHistory);
    BwePush(jitterValueC_, valueC, kBweJitterHistory);
    // One jitter-driven change disarms this path, so further reports are only stored while the
    // flag is off.
    if (jitterUpdateArmed_ && now - changeHistory_[0].time > 500) {
        uint32_t v = RateFromJitter(bitRate_);
        if (v != bitRate_) {
            ClearJitterReports();
            // RecordStep reads the old rate from bitRate_, so it must run before the assignment.
            // Setting lastEstimateTime_ then holds Estimate back for another 500 ms.
            RecordStep(v);
            bitRate_ = v;
            lastEstimateTime_ = now;
            jitterUpdateArmed_ = false;
            if (newRate != nullptr) {
                *newRate = v;
            }
        }
    }
    return 0;
}

void BandwidthManagement::RecordStep(uint32_t newRate)
{
    Change change{Now(), bitRate_, newRate, static_cast<int32_t>(newRate) - static_cast<int32_t>(bitRate_)};
    BwePush(changeHistory_, change);
    BwePush(estimateHistory_, newRate);
    // Direction coding: 1 up, 2 unchanged, 3 down. A step from 500000 to 530000 is stored with a
    // difference of 30000 and direction 1.
    BwePush(directionHistory_, newRate > bitRate_ ? 1u : (newRate == bitRate_ ? 2u : 3u));
}

uint8_t BandwidthManagement::MeanOfFiveLosses() const
{
    uint32_t sum = 0;
    for (int32_t i = 0; i < 5; ++i) {
        sum += lossHistory_[i];
    }
    return static_cast<uint8_t>(sum / 5);
}

// Turns the gathered reports into a new rate. It works out the loss since the last estimate, fills
// the outputs, then runs Shape, FollowLimit and the range clamp. Returns -1 when disabled and -2
// within 500 ms of the last change; 0 can also mean the step was put off. In these cases *newRate
// holds the current rate.
int32_t BandwidthManagement::Estimate(uint32_t *newRate, BweEstimateOutputs *outputs)
{
    int64_t now = Now();
    if (newRate != nullptr) {
        *newRate = bitRate_;
    }
    if (!enabled_) {
        return -1;
    }
    if (now - lastEstimateTime_ < 500) {
        return -2;
    }
    int32_t n = static_cast<int32_t>(highestSeq_) - static_cast<int32_t>(prevHighestSeq_);
    // Undoes a 16-bit wrap: from 65000 to 200 the difference is -64800, and adding 65536 gives 736
    // packets.
    if (prevHighestSeq_ > 32767 && highestSeq_ <= 32766) {
        n += 65536;
    }
    // Putting the step off leaves the previous counters and lastEstimateTime_ alone, so the next
    // call measures the whole longer span without a new 500 ms wait. The outputs record is not
    // written.
    if (!deferred_ && n >= 1 && n <= 49) {
        deferred_ = true;  // once: a slow stream gets one more report's packets
        return 0;
    }
    // A cumulative count that fell (duplicates counted by the remote) is no
    // new loss.
    uint32_t k = cumLost_ >= prevCumLost_ ? cumLost_ - prevCumLost_ : 0;
    uint32_t s = 0;
    // Too few packets, or a negative count, say little about loss, so the running average stands
    // in. This branch also keeps n at 10 or more for the division below. Before the first estimate
    // the fraction from the reports is used.
    if (n < 10) {
        s = prevHighestSeq_ != 0 ? avgLoss_ : lastFraction_;
    } else {
        // Rounded to nearest on the 255 scale: 5 lost of 100 packets gives (1275 + 50) / 100 = 13.
        s = prevHighestSeq_ != 0 ? static_cast<uint32_t>((static_cast<uint64_t>(k) * 255 + n / 2) / n)
                                 : lastFraction_;
    }
    s = std::min(s, 255u);
    avgLoss_ = static_cast<uint8_t>(s * 0.2 + avgLoss_ * 0.8);
    totalLost_ += k;
    totalPackets_ += static_cast<uint32_t>(n > 0 ? n : 0);
    deferred_ = false;

    // Taken before this step's loss is pushed, so the mean covers earlier estimates only.
    uint8_t recent = MeanOfFiveLosses();
    if (prevHighestSeq_ != 0 && recent < leastLossNow_) {
        leastLossNow_ = recent;
    }
    // The minimum is kept in windows of 10 seconds. The finished window's value moves to
    // leastLossLast_, so a full window remains at hand while the new one fills.
    if (now - leastLossWindowStart_ > 10000) {
        leastLossLast_ = leastLossNow_;
        leastLossNow_ = 255;
        leastLossWindowStart_ = now;
    }
    if (s <= 128) {
        BwePush(rawLossHistory_, static_cast<uint8_t>(s));
        BwePush(lossHistory_, avgLoss_);
    } else {
        // Above half loss, the raw entry is capped at 128 and the average goes halfway to 76
        // instead of following the sample: from 20 it becomes 48. This replaces the average
        // computed above.
        uint8_t heavy = static_cast<uint8_t>((lossHistory_[0] + 76) / 2);
        BwePush(rawLossHistory_, static_cast<uint8_t>(128));
        BwePush(lossHistory_, heavy);
        avgLoss_ = heavy;
    }
    // The tests for a first estimate above depend on the old value, so the base moves only now.
    prevHighestSeq_ = highestSeq_;
    prevCumLost_ = cumLost_;
    // The outputs must be filled before Shape, which clears these counts. The averages round up: a
    // sum of 9 over 4 reports gives 3.
    if (outputs != nullptr) {
        outputs->fraction = s <= 128 ? static_cast<uint8_t>(s) : rawLossHistory_[1];
        outputs->smoothedDelay = smoothedDelay_;
        outputs->averageCountA =
            extReportCount_ == 0 ? 0 : static_cast<uint16_t>((extReportCount_ + lostCountSumA_ - 1) / extReportCount_);
        outputs->lostNumMax = lostNumMax_;
        outputs->lostNumIn2FrmMax = lostNumIn2FrmMax_;
        outputs->lostNumIn3FrmMax = lostNumIn3FrmMax_;
        outputs->averageCountB =
            extReportCount_ == 0 ? 0 : static_cast<uint16_t>((extReportCount_ + lostCountSumB_ - 1) / extReportCount_);
    }
    maxLoss_ = 0;

    uint32_t v = FollowLimit(Shape());
    // Clamping comes last because FollowLimit can return the current rate, which may lie outside a
    // range set since.
    v = std::clamp(v, minBitRate_, maxBitRate_);
    if (newRate != nullptr) {
        *newRate = v;
    }
    RecordStep(v);
    bitRate_ = v;
    lastEstimateTime_ = now;
    return 0;
}

// Runs the rate rules in order: loss and delay, ceiling (not on 3G), jitter, step limit, quick
// upward. bitRate_ keeps the old rate throughout, so each comparison is against the last estimate.
uint32_t BandwidthManagement::Shape()
{
    uint32_t old = bitRate_;
    uint32_t v = RateFromLossAndDelay();
    rrCount_ = 0;
    extReportCount_ = 0;
    lostCountSumA_ = 0;
    lostCountSumB_ = 0;
    lostNumMax_ = 0;
    lostNumIn2FrmMax_ = 0;
    lostNumIn3FrmMax_ = 0;
    if (v != old) {
        NETATE_TRACE(4, 2, 0, "#BWE# change bitrate from %d to %d caused by old bandwidth estimate method!!",
                     static_cast<int>(old / 1000), static_cast<int>(v / 1000));
    }
    if (!is3gNet_) {
        uint32_t limited = UpdateBwCeiling(v);
        if (limited != v) {
            NETATE_TRACE(4, 2, 0, "#BWE# change bitrate from %d to %d caused by ceiling %d!!",
                         static_cast<int>(v / 1000), static_cast<int>(limited / 1000),
                         static_cast<int>(ceiling_ / 1000));
        }
        v = limited;
    }
    int32_t end = 0;
    // A rapid decrease ends quick upward growth; Reset turns it on again.
    if (IsRapidDecrease(0, &end)) {
        quickUpward_ = false;
        NETATE_TRACE(4, 2, 0, "#BWE# stop quick upward estimate in %s net", is3gNet_ ? "3G" : "WIFI");
    }
    uint32_t limited = RateFromJitter(v);
    // The stored jitter reports are used up here, which lets JitterReport take another 11.
    ClearJitterReports();
    if (limited != v) {
        NETATE_TRACE(4, 2, 0, "#BWE# change bitrate from %d to %d caused by normal jitter",
                     static_cast<int>(v / 1000), static_cast<int>(limited / 1000));
    }
    // One estimate may rise by at most 30000 bit/s, while a fall is not limited here. From 500000
    // the result is at most 530000 before the quick step.
    v = std::min(limited, bitRate_ + 30000);
    if (quickUpward_) {
        int64_t now = Now();
        uint32_t before = v;
        if (quickStartTime_ == 0) {
            quickStartTime_ = now;
        }
        if (now - quickStartTime_ <= 3000) {
            NETATE_TRACE(4, 2, 0, "#BWE# check net qualit in first phase of %d seconds", 3);
        } else if (!quickDoubleCheck_ && v > bitRate_) {
            quickDoubleCheck_ = true;
            v = std::max(v, bitRate_ + quickUpwardBandwidth_);
        } else if (quickDoubleCheck_) {
            quickDoubleCheck_ = false;
            NETATE_TRACE(4, 2, 0, "#BWE# need to double check quick upward! newbitrate %u last bitrate %u",
                         v / 1000, bitRate_ / 1000);
        }
        if (v != before) {
            NETATE_TRACE(4, 2, 0, "#BWE# change bitrate from %d to %d caused by quick estimate",
                         static_cast<int>(before / 1000), static_cast<int>(v / 1000));
        }
    }
    return v;
}

bool BandwidthManagement::IsSendBitrateFollowEstimate() const
{
    // The estimate counts as used while it is at most 1.5 times the average sent rate: 600000
    // against 400000 still passes, 601000 does not.
    if (bitRate_ <= 1.5 * avgSentBitRate_) {
        return true;
    }
    NETATE_TRACE(4, 2, 0, "#BWE# sendbitrate do not follow estimate bitrate!!sendbitrate %u estimated %u ratio %u ",
                 avgSentBitRate_ / 1000, bitRate_ / 1000, 1u);
    return false;
}

// Last check on a new rate. A sender that does not use its present rate proves nothing about a
// higher one, so the rate may then only fall or stay.
uint32_t BandwidthManagement::FollowLimit(uint32_t v) const
{
    if (!IsSendBitrateFollowEstimate()) {
        return std::min(v, bitRate_);
    }
    // Adds this step to the difference between history entries 0 and 4. Going from 500000 to
    // 530000 with entries of 500000 and 440000 gives 90000, over the limit of 80000, so the rate
    // stays at 500000. Quick upward growth is exempt from the upper limit, but a total fall beyond
    // 200000 holds the rate in both modes.
    int64_t t = (static_cast<int64_t>(v) - bitRate_) +
                (static_cast<int64_t>(estimateHistory_[0]) - static_cast<int64_t>(estimateHistory_[4]));
    if ((!quickUpward_ && (t < -200000 || t > 80000)) || (quickUpward_ && t < -200000)) {
        return bitRate_;
    }
    return v;
}

}  // namespace vme_v_netate
