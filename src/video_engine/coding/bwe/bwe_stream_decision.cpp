// The stream estimator's reports: when one is due, what it holds, and the
// delay and loss rules that decide its net state, with the hold after a
// reduction.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "video_engine/coding/bwe/bwe_stream_estimator.h"
#include "video_engine/coding/bwe/bwe_trace.h"
#include "video_engine/common/critical_section_wrapper.h"

namespace vme_engine {

namespace {

// n must be at least 1, as it is the divisor; the callers check this before the call. The sum is
// 64-bit so that it cannot overflow.
int32_t MeanOf(const int32_t *values, int n)
{
    int64_t sum = 0;
    for (int k = 0; k < n; ++k) {
        sum += values[k];
    }
    return static_cast<int32_t>(sum / n);
}

// Holds only when all three newest slopes exceed 66.67, so a single steep window is not enough.
bool DelaySlopeRise(const float *s)
{
    return (s[0] > s[1] && s[1] > s[2] && s[2] > 100.0f) ||
           (s[0] > 66.666664f && s[1] > 66.666664f && s[2] > 66.666664f);
}

// Accepts three slopes above 8, or four that grow strictly towards [0] and end above 12. {13, 9,
// 5, 2} passes by the second way only.
bool SendSlopeRise(const float *s)
{
    return (s[0] > 8.0f && s[1] > 8.0f && s[2] > 8.0f) || (s[3] < s[2] && s[2] < s[1] && s[1] < s[0] && s[0] > 12.0f);
}

// Needs all three newest slopes below -100; a value of exactly -100 fails.
bool RecvSlopeReduce(const float *s)
{
    return (s[0] < -100.0f && s[1] < -100.0f && s[2] < -100.0f) || (s[2] > s[1] && s[1] > s[0] && s[2] < -100.0f);
}

// Gives the number of points for the slopes over recent rate settings, at most 4. With 0 or 1
// point BweSlopeOrZero returns 0, so the rules built on it do not fire.
int NonZeroRates(const int32_t *rates)
{
    int c = 0;
    for (int k = 0; k < kBweListSize; ++k) {
        if (rates[k] != 0) {
            ++c;
        }
    }
    return std::min(c, 4);
}

}  // namespace

// Decides whether a report is due. A true result moves windowStart_ to now, so asking again at the
// same time gives false. The packet counters are left for getCurrentNetState.
bool BweStreamEstimator::hasNewState(uint32_t now)
{
    CriticalSectionScope scope(lock_);
    // No packet has been seen yet, so there is nothing to report on.
    if (lastArrival_ == 0 && lastSendTime_ == 0 && lastSequence_ == 0) {
        return false;
    }
    // Unsigned subtraction keeps the interval right when the 32-bit clock wraps: from 0xFFFFFFFB
    // to 5 is 10 ms.
    windowTimeInterval_ = now - windowStart_;
    if (now == windowStart_) {
        return false;
    }
    // After a full second a report is due even without packets, which is how a silent stream gets
    // its hold report. The abnormal flag does not wait for the second.
    if (windowTimeInterval_ > 999 || bInitForAbnormalCount_) {
        BWE_TRACE(8, 1,
                  "feedback new netState for bInitForAbnormalCount_:%d or window_time_interval:%d > "
                  "MAX_STATE_UPDATE_WAIT_TIME",
                  bInitForAbnormalCount_ ? 1 : 0, static_cast<int32_t>(windowTimeInterval_));
        windowStart_ = now;
        return true;
    }
    if (dataChannel_ && windowReceiveCount_ > 0) {
        // On a data channel one packet is enough once 500 ms have passed.
        if (windowTimeInterval_ > 499) {
            windowStart_ = now;
            return true;
        }
        return false;
    }
    // Otherwise an early report needs more than half the packets of the previous window: after
    // 100, at least 51. A thinner window runs on to the one-second limit.
    if (windowTimeInterval_ > 499 && windowReceiveCount_ > lists_.receive[0] / 2) {
        windowStart_ = now;
        return true;
    }
    return false;
}

void BweStreamEstimator::getCurrentNetState(BweNetStateReport *report)
{
    if (report == nullptr) {
        return;
    }
    CriticalSectionScope scope(lock_);
    // These values come from the previous window and serve the two branches that do not run
    // estimator().
    report->netState = 0;
    report->lostRate = static_cast<uint16_t>(lists_.lostRate[0]);
    report->maxRecvBR = static_cast<uint16_t>(maxRecBitRate_);
    report->longTermLR = static_cast<uint16_t>(lists_.longTermLostRate[0]);
    report->lostTimes = 0;
    report->lostSize = 0;
    report->jitter = static_cast<uint16_t>(lists_.jitter[0]);
    report->aveDelay = static_cast<uint32_t>(lists_.aveDelay[0]);
    report->slow = notClean_ ? 1 : 0;
    if (bInitForAbnormalCount_) {
        report->recvBR = static_cast<uint16_t>(lists_.recvBR[0]);
        ResetWindow();
        // An abnormal stream is reported as a reduction by 10. With eConnectMode_ 1 or a data
        // channel it becomes a hold.
        report->netState = (eConnectMode_ == 1 || dataChannel_) ? 2 : 10;
        report->stateType = 3;
        report->dataRecvBR = static_cast<uint16_t>(peakRate_);
        BWE_TRACE(8, 1, "Reduce <= abnormal_count_ > 5, netState: %d, datachannel:%d", report->netState,
                  dataChannel_ ? 1 : 0);
    } else if (windowReceiveCount_ > 0) {
        // estimator() has to run first: it sets stateType_ and updates the window statistics, so
        // the fields filled above are read once more after it.
        report->netState = static_cast<uint16_t>(estimator());
        report->stateType = static_cast<uint16_t>(stateType_);
        report->lostRate = static_cast<uint16_t>(lists_.lostRate[0]);
        report->longTermLR = static_cast<uint16_t>(lists_.longTermLostRate[0]);
        report->recvBR = static_cast<uint16_t>(lists_.recvBR[0]);
        report->sendBR = static_cast<uint16_t>(lists_.sendBR[0]);
        report->maxRecvBR = static_cast<uint16_t>(maxRecBitRate_);
        report->slow = notClean_ ? 1 : 0;
        report->aveDelay = static_cast<uint32_t>(lists_.aveDelay[0]);
        report->dataRecvBR = static_cast<uint16_t>(peakRate_);
        // Cleared only after the estimate. windowReceiveCount_ also chooses the branch here and
        // the early report in hasNewState, so leaving it set would make an empty window look busy.
        windowReceiveCount_ = 0;
        windowLostCount_ = 0;
        windowAccumulateDelay_ = 0;
        windowBits_ = 0;
        windowTimeInterval_ = 0;
    } else {
        report->recvBR = static_cast<uint16_t>(lists_.recvBR[0]);
        if (!dataChannel_) {
            ResetWindow();
        }
        // An empty window gives no ground for a rise or a cut. State 2 makes the rate controller
        // hold and restart its rise count.
        report->netState = 2;
        report->stateType = 4;
        report->dataRecvBR = static_cast<uint16_t>(peakRate_);
        BWE_TRACE(8, 1, "HOLD <= window_receive_count_ == 0, netState: %d", 2);
    }
}

// Judges one window. Both rule sets run each time because each keeps its own counters and
// averages. Loss wins over delay, and WetherCacheIsEmpty has the last word, so a calm result may
// still leave as a hold.
int BweStreamEstimator::estimator()
{
    if (countLastSetCurBit_ >= 13 && curEstimatorBitrate_[0] >= static_cast<int32_t>(maxBitrate_)) {
        BWE_TRACE(8, 1, "maxBitrate_ = %u, curestimatorbitrate_,0:%u,1:%u,2:%u,3:%u", maxBitrate_,
                  curEstimatorBitrate_[0], curEstimatorBitrate_[1], curEstimatorBitrate_[2], curEstimatorBitrate_[3]);
        // At the maximum the rate is no longer set anew. Shifting the list leaves [0] in place, so
        // the same rate is entered again as a new setting and its averages start over.
        memmove(curEstimatorBitrate_ + 1, curEstimatorBitrate_, sizeof(int32_t) * (kBweListSize - 1));
        countLastSetCurBit_ = 0;
    }
    countLastSetCurBit_ += 1;
    updateWindowStatistical();
    updateMinDelay();
    stateType_ = 0;
    // Delay goes first. If one of its rules reduces, ApplyReduction zeroes the loss counter as
    // well, so the loss rules start counting again in the same window.
    const int d = estimatorByDelay();
    const int l = estimatorByLost();
    int result;
    const uint32_t now = Now();
    if (l >= 5) {
        stateType_ = 1;
        result = l;
        // Records the conditions at the reduction. WetherCacheIsEmpty later compares the stream
        // with them to decide when the hold may end.
        cache_.flag = true;
        cache_.reductionType = 1;
        cache_.loss = formerAveLongTermLostRate_;
        cache_.aveLoss = static_cast<uint32_t>((lists_.lostRate[0] + lists_.lostRate[1]) / 2);
        cache_.aveRecvBR = static_cast<uint32_t>((lists_.recvBR[0] + lists_.recvBR[1]) / 2);
        cache_.time = now;
    } else if (d >= 5) {
        stateType_ = 2;
        // With eConnectMode_ 1 a delay reduction is not reported as such, but the cache is still
        // filled, so WetherCacheIsEmpty turns the 0 into a hold of 2.
        result = eConnectMode_ == 1 ? 0 : d;
        cache_.flag = true;
        cache_.reductionType = 2;
        cache_.delay = minAveDelay_;
        cache_.time = now;
    } else {
        // The lowest delay plus the lowest jitter is the delay expected of an unloaded path; the
        // limits are set relative to it.
        const int32_t base = minAveDelay_ + minJitter_;
        int delayUnder = 0;
        int lossUnder = 0;
        bool longTermLoss = true;
        for (int k = 0; k < 12; ++k) {
            if (lists_.aveDelay[k] < base + 65) {
                ++delayUnder;
            }
            if (lists_.lostRate[k] < 2) {
                ++lossUnder;
            }
            if (lists_.longTermLostRate[k] < 5) {
                longTermLoss = false;
            }
        }
        BWE_TRACE(8, 1, "nAveDelayUnder65ms:%d,nLostRateUnder2Percent:%d,bIsLongTermLossNet:%d", delayUnder,
                  lossUnder, longTermLoss ? 1 : 0);
        // State 1, which lets the controller rise faster, needs all 12 newest windows with low
        // delay and loss below 2 percent. One bad window gives 0 until it has left that range.
        result = (delayUnder == 12 && lossUnder == 12) ? 1 : 0;
        // Delay or loss slightly above normal is not enough to reduce, but it makes the controller
        // take the slow rise. On a reduction the flag keeps its former value.
        notClean_ = lists_.aveDelay[0] > base + 10 ||
                    lists_.lostRate[0] > static_cast<int32_t>(formerAveLongTermLostRate_) + 5;
    }
    return WetherCacheIsEmpty(result);
}

// Compares the mean receive rate of the four newest windows with that of the eight before, in
// percent. Means below 17 return 100, which reads as growth and keeps the delay rules that need a
// drop from firing on a near-idle stream.
int32_t BweStreamEstimator::recvBRChange() const
{
    const uint32_t a = static_cast<uint32_t>(lists_.recvBR[0] + lists_.recvBR[1] + lists_.recvBR[2] + lists_.recvBR[3]);
    if (a <= 67) {
        return 100;
    }
    uint32_t b = 0;
    for (int k = 4; k < 12; ++k) {
        b += static_cast<uint32_t>(lists_.recvBR[k]);
    }
    if (b <= 135) {
        return 100;
    }
    // Means of 300 after 600 give 50 - 100. The subtraction wraps as unsigned and the cast brings
    // it back to -50.
    return static_cast<int32_t>((a / 4) * 100 / (b / 8) - 100);
}

// Has to run before the delay rules in each window, since they read these flags rather than the
// slopes.
void BweStreamEstimator::ComputeSlopeFlags()
{
    bShortDelaySlopeRise_ = DelaySlopeRise(lists_.delaySlope6);
    bLongDelaySlopeRise_ = DelaySlopeRise(lists_.delaySlope12);
    bShortSendBRSlopeRise_ = SendSlopeRise(lists_.sendBRSlope6);
    bLongSendBRSlopeRise_ = SendSlopeRise(lists_.sendBRSlope12);
    bShortRecvBRSlopeReduce_ = RecvSlopeReduce(lists_.recvBRSlope6);
    bLongRecvBRSlopeReduce_ = RecvSlopeReduce(lists_.recvBRSlope12);
}

// Detects a bottleneck by linking delay to the rates that were set: true when the rate rose over
// its recent settings, the mean delay per setting rose with it, and delay is still climbing under
// the present one.
bool BweStreamEstimator::GetsetbitAndDelaySlope()
{
    const int n = countLastSetCurBit_;
    const int32_t *D = lists_.aveDelay;
    const int32_t *G = lists_.curDelay;
    // Fewer than four windows under the present rate are too few to judge, but their mean is
    // stored so that the entry for this setting stays current.
    if (n < 4) {
        aveDelayInter_[0] = n < 1 ? aveDelayInter_[1] : MeanOf(D, n);
        return false;
    }
    // Only windows since the rate was last set are averaged, 12 at most. Older ones belong to an
    // earlier rate.
    const int k = std::min(n, 12);
    aveDelayInter_[0] = MeanOf(D, k);
    const int c = NonZeroRates(curEstimatorBitrate_);
    const int32_t J = minJitter_;
    const int32_t base = minAveDelay_ + J;
    // Two shapes of rising delay are accepted: two growing values above base + 45, or a higher
    // level where each value exceeds the one two windows older by more than the jitter.
    const bool a = D[1] > base + 45 && D[0] > D[1] && G[0] >= 1 && G[1] >= 1;
    const bool b = D[0] > base + 100 && D[0] > D[2] + J && D[1] > D[3] + J && D[2] > D[4] + J;
    // This slope is normalised to per mille while the mean is below 1200. A rate of 1100 after
    // 1000 deviates by +47 and -47, a slope of 94, well over the limit of 10.
    const float rateSlope = BweSlopeOrZero(curEstimatorBitrate_, c, true);
    const float setDelaySlope = BweSlopeOrZero(aveDelayInter_, c, false);
    const float shortDelaySlope = BweSlopeOrZero(D, k, false);
    const bool result = rateSlope > 10.0f && setDelaySlope > 20.0f && shortDelaySlope > 20.0f && (a || b);
    BWE_TRACE(8, 1,
              "count_last_setcurbit_:%d,counttemp:%d,curbitslope:%f,curavgdelayslope:%f,curshortdelayslope:%f,"
              "constranedslope:%d,avedelayinter_[0]:%d,avglostRateinter_[0]:%u,shortdelaytemp1:%d,shortdelaytemp2:%d",
              n, c, static_cast<double>(rateSlope), static_cast<double>(setDelaySlope),
              static_cast<double>(shortDelaySlope), result ? 1 : 0, aveDelayInter_[0], avgLostRateInter_[0], a ? 1 : 0,
              b ? 1 : 0);
    return result;
}

// Shared by the delay and loss rules. Each reduction lengthens the wait before the next by four
// windows and restarts both counters, so the effect of one cut can show before another follows.
void BweStreamEstimator::ApplyReduction()
{
    iCriticalCount_ += 4;
    countLastReduceByDelay_ = 0;
    countLastReduceByLost_ = 0;
    const int64_t interval = static_cast<int64_t>(lists_.interval[0]) + lists_.interval[1];
    // Replaces the largest receive rate by that of the last two windows. The controller limits
    // rises by this value, so an old peak no longer permits a jump back. A zero interval keeps the
    // old value.
    if (interval != 0) {
        maxRecBitRate_ = static_cast<uint32_t>((lists_.bits[0] + lists_.bits[1]) / interval);
    }
}

int BweStreamEstimator::estimatorByDelay()
{
    countLastReduceByDelay_ += 1;
    const int32_t *D = lists_.aveDelay;
    const int32_t *G = lists_.curDelay;
    BWE_TRACE(8, 1,
              "aveDelay:%d,curdelay:%d, minAveDelay:%d, minJitter:%d, jitter:%d, recvBR:%d, "
              "count_last_reduce_by_delay_:%d,curdelay_list_[1]:%d",
              D[0], G[0], minAveDelay_, minJitter_, lists_.jitter[0], lists_.recvBR[0], countLastReduceByDelay_, G[1]);
    // Computed even when it is too early to reduce, because the calls that follow also refresh the
    // stored averages and flags.
    const int32_t change = recvBRChange();
    const bool constrained = GetsetbitAndDelaySlope();
    ComputeSlopeFlags();
    BWE_TRACE(8, 1,
              "_bShortDelaySlopeRise:%d _bShortSendBRSlopeRise:%d _bShortRecvBRSlopeReduce:%d "
              "_bLongDelaySlopeRise:%d  _bLongSendBRSlopeRise:%d  _bLongRecvBRSlopeReduce:%d recvBRChange:%d",
              bShortDelaySlopeRise_, bShortSendBRSlopeRise_, bShortRecvBRSlopeReduce_, bLongDelaySlopeRise_,
              bLongSendBRSlopeRise_, bLongRecvBRSlopeReduce_, change);
    // The rules are tried in order, and the first match decides. The gate keeps them from cutting
    // again before the wait from the last reduction is over.
    if (countLastReduceByDelay_ >= iCriticalCount_) {
        const int32_t J = minJitter_;
        const int32_t base = minAveDelay_ + J;
        // Slow streams get the stronger state, 20 instead of 15. The controller uses it as a
        // percentage where it cuts from the old rate.
        const int result = lists_.recvBR[0] < 512 ? 20 : 15;
        int rule = 0;
        // Rules 1 and 2 look for a queue building up: delay and send rate rise while the receive
        // rate falls by at least 41 percent. They differ only in which slope lists they read.
        if (bShortDelaySlopeRise_ && bShortSendBRSlopeRise_ && change <= -41 && bShortRecvBRSlopeReduce_) {
            rule = 1;
            BWE_TRACE(8, 1, "_bShortSendBRSlopeRise <= delay 1 continue rising up, netState:%d ", result);
        } else if (bLongDelaySlopeRise_ && bLongSendBRSlopeRise_ && change <= -41 && bLongRecvBRSlopeReduce_) {
            rule = 2;
            BWE_TRACE(8, 1, "_bLongSendBRSlopeRise <= delay 2 continue rising up, netState:%d ", result);
        } else if (D[1] > base + 1000 && D[0] > D[1] && G[0] >= 1 && G[1] >= 1) {
            rule = 3;
            BWE_TRACE(8, 1, "Reduce <= delay 3 continue rising up, netState:%d ", result);
        } else if (D[0] > base + 500 && D[0] > D[2] + J && D[1] > D[3] + J && D[2] > D[4] + J && D[3] > D[5] + J) {
            // The delay is far above the base, and each of the four newest values exceeds the one
            // two windows older by more than the jitter, so it has grown over six windows.
            rule = 4;
            BWE_TRACE(8, 1, "Reduce <= delay 4 continue rising up, netState:%d ", result);
        } else if (D[0] > base + 500 && D[1] > base + 500 && D[2] > base + 500 &&
                   (D[0] > D[2] + 17 || D[0] + 40 < D[2]) && lastReduceByDelay_) {
            // Applies only while lastReduceByDelay_ is set: the earlier cut did not clear the
            // delay. Even a fall of more than 40 counts here if all three values are still over
            // the limit.
            rule = 5;
            BWE_TRACE(8, 1, "Reduce <= delay 5 continue exceeding history delay-peak, netState:%d ", result);
        } else if (constrained) {
            rule = 6;
            BWE_TRACE(8, 1, "Reduce <= delay 6 continue exceeding history delay-peak, netState:%d ", result);
        }
        if (rule != 0) {
            // Rule 5 needs the flag already set and rule 6 leaves it as it is, so only the first
            // four can start a run of delay reductions.
            if (rule <= 4) {
                lastReduceByDelay_ = true;
            }
            ApplyReduction();
            return result;
        }
    }
    // The wait is limited to 16 windows. A quiet spell longer than the wait resets it: after one
    // cut from 4 it is 8, so the eighth window may cut again and a ninth without a cut returns it
    // to 4.
    iCriticalCount_ = std::min(iCriticalCount_, 16);
    if (countLastReduceByDelay_ > iCriticalCount_) {
        lastReduceByDelay_ = false;
        iCriticalCount_ = 4;
    }
    return 0;
}

// Sets both outputs on each call. Either one needs a trend over several windows, so one lossy or
// delayed window does not set it.
void BweStreamEstimator::GetSendlostSlope(bool *shortLostSlopeRise, bool *shortDelaySlope)
{
    const float *L = lists_.lostSlope12;
    const float *S = lists_.delaySlope12;
    *shortLostSlopeRise = false;
    *shortDelaySlope = false;
    // Four slopes growing strictly towards the newest, all positive, show that loss is speeding
    // up. The other way accepts three slopes above 1.12 if the newest is the steeper of the last
    // two.
    if (L[3] < L[2] && L[2] < L[1] && L[1] < L[0] && L[0] > 1.12f && L[3] > 0.0f) {
        *shortLostSlopeRise = true;
        BWE_TRACE(8, 1, "GetSendlostSlope:%f", static_cast<double>(L[0]));
    } else if (L[2] > 1.12f && L[1] > 1.12f && L[0] > 1.12f && L[1] < L[0]) {
        *shortLostSlopeRise = true;
        BWE_TRACE(8, 1, "GetSendlostSlope2:%f", static_cast<double>(L[0]));
    }
    // Same pattern for delay: four growing slopes ending above 10, or the three newest above 6.67
    // in whatever order.
    if (S[3] < S[2] && S[2] < S[1] && S[1] < S[0] && S[0] > 10.0f) {
        *shortDelaySlope = true;
        BWE_TRACE(8, 1, "GetSendlostSlope3,*shortdelayslope:%d", 1);
    } else if (S[2] > 6.6666665f && S[1] > 6.6666665f && S[0] > 6.6666665f) {
        *shortDelaySlope = true;
        BWE_TRACE(8, 1, "GetSendlostSlope4,*shortdelayslope:%d", 1);
    }
}

bool BweStreamEstimator::ReceiveRateStable() const
{
    const float c = std::fabs(BweSlopeOrZero(lists_.recvBR, 12, true));
    int64_t s = 0;
    for (int k = 0; k < 12; ++k) {
        s += lists_.recvBR[k];
    }
    // The sums are over 12 windows, so the limits stand for means of about 1001, 701 and 1. Faster
    // streams may vary more and still count as stable.
    return (c < 50.0f && s > 12011) || (c < 30.0f && s > 8411) || (c < 15.0f && s > 11);
}

// The loss counterpart of GetsetbitAndDelaySlope: true when loss rises together with the rates
// that were set, which points to a bottleneck rather than to random loss.
bool BweStreamEstimator::GetsetbitAndlostSlope()
{
    const int n = countLastSetCurBit_;
    if (n < 4) {
        avgLostRateInter_[0] = n < 1 ? 0 : MeanOf(lists_.lostRate, n);
        return false;
    }
    const int k = std::min(n, 12);
    avgLostRateInter_[0] = MeanOf(lists_.lostRate, k);
    // If no window since the rate was set lost 11 percent or more, loss is too small to blame on
    // the rate.
    if (*std::max_element(lists_.lostRate, lists_.lostRate + k) < 11) {
        return false;
    }
    const int c = NonZeroRates(curEstimatorBitrate_);
    const float rateSlope = BweSlopeOrZero(curEstimatorBitrate_, c, true);
    const float setLossSlope = BweSlopeOrZero(avgLostRateInter_, c, false);
    const float longLossSlope = BweSlopeOrZero(lists_.longTermLostRate, 12, false);
    const int32_t *T = lists_.longTermLostRate;
    BWE_TRACE(8, 1, "longTermLostRate_[0-11]:%u,%u,%u,%u;  %u,%u,%u,%u;  %u,%u,%u,%u", T[0], T[1], T[2], T[3], T[4],
              T[5], T[6], T[7], T[8], T[9], T[10], T[11]);
    // An average loss of 60 or more tightens the limit: a slope of 2 is steady at an average of 40
    // but not at 70.
    const bool steady = setLossSlope <= 3.0f && (avgLostRateInter_[0] < 60 || setLossSlope < 1.5f);
    const bool stable = ReceiveRateStable();
    bool result = false;
    // In positive terms: loss is not steady, the rate slope exceeds 10, and either the long-term
    // loss climbs faster than 0.8 or the receive rate has levelled off.
    if (!(steady || rateSlope <= 10.0f || (longLossSlope <= 0.8f && !stable))) {
        result = true;
        if (dataChannel_) {
            // A recent peak above the maximum shows that the link carries more than is asked of
            // it, so it is not treated as constrained.
            for (int i = 0; i < 6; ++i) {
                if (lists_.peakRate[i] > static_cast<int32_t>(maxBitrate_)) {
                    result = false;
                }
            }
        }
    }
    BWE_TRACE(8, 1,
              "count_last_setcurbit_:%d,counttemp:%d,curbitslope:%f,curavglostslope:%f,longlostslope:%f,"
              "constranedslope:%d,avedelayinter_[0]:%d,avglostRateinter_[0-3]:%u,%u,%u,%u,recvbitsmooth:%d",
              n, c, static_cast<double>(rateSlope), static_cast<double>(setLossSlope),
              static_cast<double>(longLossSlope), result ? 1 : 0, aveDelayInter_[0], avgLostRateInter_[0],
              avgLostRateInter_[1], avgLostRateInter_[2], avgLostRateInter_[3], stable ? 1 : 0);
    return result;
}

int BweStreamEstimator::estimatorByLost()
{
    const int32_t *R = lists_.receive;
    const int32_t *I = lists_.interval;
    // Six windows without packets or without time leave nothing to judge; the counters and the
    // former average stay as they were.
    if (R[0] + R[1] + R[2] + R[3] + R[4] + R[5] == 0 || I[0] + I[1] + I[2] + I[3] + I[4] + I[5] == 0) {
        BWE_TRACE(4, 0, "nTotalReceive==0 or nTotalInterval==0 in the last 3 seconds");
        return 0;
    }
    const int32_t *L = lists_.lostRate;
    const int32_t *T = lists_.longTermLostRate;
    bool anyLowLongTerm = false;
    bool allLongTermHigh = true;
    for (int k = 0; k < 12; ++k) {
        if (T[k] < 5) {
            anyLowLongTerm = true;
            allLongTermHigh = false;
        }
    }
    // The margin and the two counts built from here on are only traced; the rules below do not use
    // them.
    const int32_t margin = anyLowLongTerm ? 3 : 5;
    int exceedFormer = 0;
    for (int k = 0; k < 12; ++k) {
        if (L[k] > L[23 - k] + margin) {
            ++exceedFormer;
        }
    }
    // Windows 6 to 11 form the baseline against which the newest loss is judged. estimator() also
    // uses it for the clean test and stores it at a loss reduction.
    formerAveLongTermLostRate_ = static_cast<uint32_t>(MeanOf(T + 6, 6));
    int exceedFormerAve = 0;
    for (int k = 0; k < 6; ++k) {
        if (T[k] > static_cast<int32_t>(formerAveLongTermLostRate_)) {
            ++exceedFormerAve;
        }
    }
    BWE_TRACE(8, 2,
              "lostRate_ : [0]:%d, [1]:%d, [2]:%d, [3]:%d, [4]:%d, [5]:%d, - [6]:%d, [7]:%d, [8]:%d, [9]:%d, [10]:%d, "
              "[11]:%d \n formerAveLongTermLostRate: %d,longTermLostRate_: [0]:%d, [1]:%d, [2]:%d, [3]:%d, [4]:%d, "
              "[5]:%d - [6]:%d, [7]:%d, [8]:%d, [9]:%d, [10]:%d, [11]:%d",
              L[0], L[1], L[2], L[3], L[4], L[5], L[6], L[7], L[8], L[9], L[10], L[11],
              static_cast<int32_t>(formerAveLongTermLostRate_), T[0], T[1], T[2], T[3], T[4], T[5], T[6], T[7], T[8],
              T[9], T[10], T[11]);
    if (R[0] == 0) {
        return 0;
    }
    countLastReduceByLost_ += 1;
    bool shortDelaySlope = false;
    GetSendlostSlope(&bShortLostSlopeRise_, &shortDelaySlope);
    const bool constrained = GetsetbitAndlostSlope();
    const int32_t recvNew = lists_.recvBR[0];
    const int32_t recvOld = lists_.recvBR[1];
    // Rates below 17 give a fixed 100, which also keeps a zero out of the divisor. The value is
    // only traced.
    const int32_t change = (recvNew < 17 || recvOld < 17) ? 100 : recvNew * 100 / recvOld - 100;
    BWE_TRACE(8, 1,
              "count_last_reduce_by_lost_:%d,_iCriticalCount:%d,formerAveLongTermLostRate:%u,"
              "nLongTermLostRateExceedFormerAve:%d,nLostRateExceedFormer:%d,recvBRNew:%d,recvBROld:%d,recvBRChange:%d,"
              "shortdelayslope:%d,_bShortLostSlopeRise:%d",
              countLastReduceByLost_, iCriticalCount_, formerAveLongTermLostRate_, exceedFormerAve, exceedFormer,
              recvNew, recvOld, change, shortDelaySlope ? 1 : 0, bShortLostSlopeRise_ ? 1 : 0);
    const uint32_t F = formerAveLongTermLostRate_;
    const auto U = [L](int k) { return static_cast<uint32_t>(L[k]); };
    // Where long-term loss has been 5 or more in all 12 windows, loss is normal for the path, so
    // rules 1 and 2 wait two windows longer.
    const int h = allLongTermHigh ? iCriticalCount_ + 2 : iCriticalCount_;
    int result = 0;
    // Loss with rising delay: the two newest windows must exceed the baseline by 20 and the two
    // before by 10. With a baseline of 5 that means 25, 25, 15 and 15.
    if (shortDelaySlope && countLastReduceByLost_ >= h && U(0) >= F + 20 && U(1) >= F + 20 && U(2) >= F + 10 &&
        U(3) >= F + 10) {
        result = lists_.recvBR[0] < 256 ? 15 : 10;
        BWE_TRACE(8, 1,
                  "Reduce <= 1 delay rise and LostRate are continue exceeding formerAveLongTermLostRate+20,15 in last "
                  "1 seconds, netState=%d",
                  result);
    } else if (countLastReduceByLost_ >= h && bShortLostSlopeRise_ && U(0) >= F + 40 && U(1) >= F + 40 &&
               U(2) >= F + 30 && U(3) >= F + 30) {
        // Without rising delay the loss must be much higher, 40 and 30 over the baseline, and
        // still accelerating, since loss alone may not come from congestion.
        result = lists_.recvBR[0] < 256 ? 15 : 10;
        BWE_TRACE(8, 1, "Reduce <= 2 LostRate are continue exceeding formerAveLongTermLostRate+40, netState=%d",
                  result);
    } else if (countLastReduceByLost_ >= iCriticalCount_) {
        const int32_t base = minAveDelay_ + minJitter_;
        const int32_t *D = lists_.aveDelay;
        // Delay and loss rising together on an already long delay give the strongest states, 20 or
        // 15, without comparing loss with the baseline.
        if (shortDelaySlope && bShortLostSlopeRise_ && (D[0] > 400 || D[0] > base + 400)) {
            result = lists_.recvBR[0] < 256 ? 20 : 15;
            BWE_TRACE(8, 1, "Reduce <= 3 ShortLost and delay rise,netState=%d", result);
        } else if (constrained) {
            result = lists_.recvBR[0] < 256 ? 20 : 15;
            BWE_TRACE(8, 1, "Reduce <= 4 net constraned,netState=%d", result);
        }
    }
    if (result != 0) {
        ApplyReduction();
        return result;
    }
    // Same limit and reset as in the delay rules, on the shared wait. lastReduceByDelay_ is left
    // alone here.
    iCriticalCount_ = std::min(iCriticalCount_, 16);
    if (countLastReduceByLost_ > iCriticalCount_) {
        iCriticalCount_ = 4;
    }
    return 0;
}

// Holds the stream after a reduction. A fresh reduction passes through and sets the wait; until
// the hold ends, calm results become 2, or 10 when the cut did not help.
int BweStreamEstimator::WetherCacheIsEmpty(int result)
{
    if (result >= 5) {
        // The wait is 3 seconds after a delay reduction and 4 after one for loss. reductionType
        // was set by estimator() in the same call.
        cache_.wait = cache_.reductionType == 2 ? 3000 : 4000;
    }
    if (!cache_.flag || result >= 5) {
        return result;
    }
    bool clean;
    bool moved = true;
    if (cache_.reductionType == 2) {
        // Clean means back to the lowest delay recorded at the reduction, or, after a loss
        // reduction, to a loss no higher than the former average.
        clean = lists_.aveDelay[0] <= cache_.delay;
    } else {
        clean = static_cast<uint32_t>(lists_.lostRate[0]) <= cache_.loss;
        const int32_t aveLoss = (lists_.lostRate[0] + lists_.lostRate[1]) / 2;
        if (aveLoss - static_cast<int32_t>(cache_.aveLoss) >= 8) {
            const int32_t aveRecv = (lists_.recvBR[0] + lists_.recvBR[1]) / 2;
            // Looked at only when loss has grown by 8 or more since the cut. With 1000 received
            // then, 850 now is within a fifth, so the receive rate counts as not moved.
            moved = abs(aveRecv - static_cast<int32_t>(cache_.aveRecvBR)) >= static_cast<int32_t>(cache_.aveRecvBR) / 5;
        }
    }
    const uint32_t now = Now();
    const uint32_t elapsed = now - cache_.time;
    // Within the wait the result is a hold even if the stream is clean again.
    if (elapsed <= cache_.wait) {
        return 2;
    }
    if (clean) {
        // The hold ends here, but this report is still a 2. The next calm one passes unchanged.
        cache_.flag = false;
        BWE_TRACE(8, 1, "can rise bite rate timeDelay= %d;", static_cast<int32_t>(elapsed));
        return 2;
    }
    // Higher loss at an unchanged receive rate means the cut was not enough. After a loss
    // reduction this comes past 4800 ms, asks for a further cut, and restarts the hold with the
    // new loss as reference.
    if (elapsed > cache_.wait * 12 / 10 && !moved) {
        cache_.aveLoss = static_cast<uint32_t>((lists_.lostRate[0] + lists_.lostRate[1]) / 2);
        cache_.time = now;
        BWE_TRACE(8, 1, "Cache is not empty reduce netState= %d;", 10);
        return 10;
    }
    // If the stream does not become clean, the hold is dropped past one and a half waits, 4500 ms
    // for delay or 6000 ms for loss, so that the rate is not held down for good.
    if (elapsed > cache_.wait * 15 / 10) {
        cache_.flag = false;
    }
    return 2;
}

}  // namespace vme_engine
