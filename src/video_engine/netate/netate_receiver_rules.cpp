// The decisions of the receiver bitrate estimator: the delay rule, the two
// loss rules (plain and for the SEC protection types), the hold after a
// reduction and the loss-pattern analysis of the lost-packet map.
#include <algorithm>
#include <vector>

#include "video_engine/netate/netate_rate_math.h"
#include "video_engine/netate/netate_receiver_bitrate_estimator.h"

namespace vme_v_netate {
namespace {

// Index 0 is the newest slope. A rise needs the three newest values to agree, either each above
// the threshold or climbing from a start above 100, so one steep window by itself gives false.
bool RisingSlope(const float *s, float threshold)
{
    return (s[2] > 100 && s[2] < s[1] && s[1] < s[0]) || (s[0] > threshold && s[1] > threshold && s[2] > threshold);
}

// Three newest slopes above 8 are enough. A slower start also counts if four slopes climb strictly
// and the newest has passed 12: 1, 3, 7, 13 from oldest to newest passes by the second test
// although 7 fails the first.
bool SendRising(const float *s)
{
    return (s[0] > 8 && s[1] > 8 && s[2] > 8) || (s[3] < s[2] && s[2] < s[1] && s[1] < s[0] && s[0] > 12);
}

// Slopes are signed, so a fall is a value below -100. The limit is strict, and a newest slope of
// exactly -100 fails both tests.
bool RecvFalling(const float *s)
{
    return (s[0] < -100 && s[1] < -100 && s[2] < -100) || (s[2] < -100 && s[2] > s[1] && s[1] > s[0]);
}

}  // namespace

// Runs one evaluation and returns the net state. Statistics come first because the rules read the
// window lists, then both rules run whatever the other answers, since each advances its own
// counter. Loss outranks delay when both ask for a reduction. WetherCacheIsEmpty has the last word
// and can replace a normal or good result by hold (2), or by a further reduction of 10.
int32_t ReceiverBitrateEstimator::Estimate(int32_t connectMode, uint16_t *stateType)
{
    // A rate that has stood at the maximum for more than 12 evaluations is entered in the rate
    // list again with the same value.
    if (countSinceSetRate_ > 12 && setRate_[0] >= maxBitrate_) {
        PushSetRate(setRate_[0]);
    }
    countSinceSetRate_ += 1;
    UpdateWindowStatistics();
    MinimumStatistics();
    AnalysisLostPacket();
    *stateType = 0;
    // The delay rule must stay ahead of the loss rule: when it fires it zeroes countReduceByLost_,
    // so the loss rule of the same pass already starts from that zero.
    int32_t byDelay = EstimateByDelay();
    int32_t ceilingType = 0;
    int32_t byLost = (protectType_ == 33 || protectType_ == 12) ? EstimateByLostForSec(&ceilingType) : EstimateByLost();
    int32_t result = 0;
    // The rules answer 0 or a percentage from 10 to 20, so 5 separates a reduction from the small
    // state codes. The cache fields record loss and receive rate at this moment;
    // WetherCacheIsEmpty later compares against them to decide when the hold may end.
    if (byLost >= 5) {
        *stateType = static_cast<uint16_t>(ceilingType == 5 || ceilingType == 10 ? ceilingType : 1);
        cacheFlag_ = true;
        cacheType_ = 1;
        cacheAvgLoss_ = (lostRate_[0] + lostRate_[1]) / 2;
        cacheRecvBR_ = (recvBR_[0] + recvBR_[1]) / 2;
        cacheLoss_ = formerAveLongTermLostRate_;
        cacheTime_ = Now();
        result = byLost;
    } else if (byDelay >= 5) {
        *stateType = 2;
        // In connect mode 1 the percentage is dropped, but the hold is still armed below and the
        // state type stays 2. WetherCacheIsEmpty then sees result 0 with a fresh cacheTime_ and
        // answers 2.
        result = connectMode == 1 ? 0 : byDelay;
        cacheFlag_ = true;
        cacheType_ = 2;
        cacheDelay_ = minAveDelay_;
        cacheTime_ = Now();
    } else {
        // Good (1) needs the 12 newest windows without exception below this delay limit and below
        // 2 percent loss. With a minimum delay of 30 and a minimum jitter of 10 the limit is 105,
        // and a single window at 105 keeps the state at 0.
        int32_t limit = minAveDelay_ + minJitter_ + 65;
        int32_t delayUnder = 0;
        int32_t lossUnder = 0;
        bool longTermLoss = true;
        for (int32_t i = 0; i < 12; ++i) {
            delayUnder += avedelay_[i] < limit ? 1 : 0;
            lossUnder += lostRate_[i] < 2 ? 1 : 0;
            longTermLoss = longTermLoss && longTermLostRate_[i] >= 5;
        }
        NETATE_TRACE(8, 1, 0, "nAveDelayUnder65ms:%d,nLostRateUnder2Percent:%d,bIsLongTermLossNet:%d", delayUnder,
                     lossUnder, longTermLoss ? 1 : 0);
        result = delayUnder > 11 && lossUnder > 11 ? 1 : 0;
        // slow_ is renewed only when neither rule reduces; in the two branches above it keeps its
        // earlier value.
        slow_ = avedelay_[0] > minAveDelay_ + minJitter_ + 10 || lostRate_[0] > formerAveLongTermLostRate_;
    }
    return WetherCacheIsEmpty(result);
}

// Tells whether delay has grown along with the rates set by the sender, a sign that the path has
// reached its limit. It compares the trend of up to four set rates with the mean delay seen under
// each, and also wants the recent windows to be rising. With fewer than four evaluations since the
// last rate change it answers false and just keeps the running mean.
bool ReceiverBitrateEstimator::DelayConstrained()
{
    int32_t n = countSinceSetRate_;
    if (n < 4) {
        if (n > 0) {
            avedelayinter_[0] = NetATE_Mean(avedelay_, n);
        }
        return false;
    }
    // The mean covers windows since the last rate change, at most 12, so delays measured under the
    // previous rate don't enter it.
    int32_t count = std::min(n, 12);
    avedelayinter_[0] = NetATE_Mean(avedelay_, count);
    int32_t k = 0;
    // A zero marks an unfilled entry of the rate list, so the trends use just the leading filled
    // ones.
    while (k < 4 && setRate_[k] != 0) {
        ++k;
    }
    float b = NetATE_TrendOrZero(setRate_, k, true);
    float m = NetATE_TrendOrZero(avedelayinter_, k, false);
    float s = NetATE_TrendOrZero(avedelay_, count, false);
    int32_t floor = minAveDelay_ + minJitter_;
    const int32_t *ave = avedelay_;
    bool f = floor + 45 < ave[1] && ave[1] < ave[0] && curdelay_[0] > 0 && curdelay_[1] > 0;
    // Comparing windows two apart lets neighbours wobble. With minimum delay 50 and minimum jitter
    // 10, averages of 200, 190, 180, 170, 160 (newest first) pass: 200 exceeds 160, and 180+10,
    // 170+10 and 160+10 stay below 200, 190 and 180 only if strictly less, so these equal sums
    // fail and 1 ms more per step is needed.
    bool g = floor + 100 < ave[0] && ave[2] + minJitter_ < ave[0] && ave[3] + minJitter_ < ave[1] &&
             ave[4] + minJitter_ < ave[2];
    bool result = m > 20 && b > 10 && s > 20 && (f || g);
    NETATE_TRACE(8, 1, 0,
                 "count_last_setcurbit_:%d,counttemp:%d,curbitslope:%f,curavgdelayslope:%f,curshortdelayslope:%f,"
                 "constranedslope:%d,avedelayinter_[0]:%d,avglostRateinter_[0]:%u,shortdelaytemp1:%d,"
                 "shortdelaytemp2:%d",
                 n, k, static_cast<double>(b), static_cast<double>(m), static_cast<double>(s), result ? 1 : 0,
                 avedelayinter_[0], static_cast<unsigned>(avglostRateinter_[0]), f ? 1 : 0, g ? 1 : 0);
    return result;
}

// Refreshes the six slope flags that rules 1 and 2 of EstimateByDelay combine. The argument goes
// to the trace and has no effect on the flags.
void ReceiverBitrateEstimator::DelaySlopeFlags(int32_t recvBRChange)
{
    shortDelaySlopeRise_ = RisingSlope(delaySlope6_, 66.666664f);
    longDelaySlopeRise_ = RisingSlope(delaySlope12_, 66.666664f);
    shortSendBRSlopeRise_ = SendRising(sendSlope6_);
    longSendBRSlopeRise_ = SendRising(sendSlope12_);
    shortRecvBRSlopeReduce_ = RecvFalling(recvSlope6_);
    longRecvBRSlopeReduce_ = RecvFalling(recvSlope12_);
    NETATE_TRACE(8, 1, 0, "_bShortDelaySlopeRise:%d _bShortSendBRSlopeRise:%d _bShortRecvBRSlopeReduce:%d recvBRChange:%d",
                 shortDelaySlopeRise_ ? 1 : 0, shortSendBRSlopeRise_ ? 1 : 0, shortRecvBRSlopeReduce_ ? 1 : 0,
                 recvBRChange);
    NETATE_TRACE(8, 1, 0,
                 " _bLongDelaySlopeRise:%d  _bLongSendBRSlopeRise:%d  _bLongRecvBRSlopeReduce:%d recvBRChange:%d",
                 longDelaySlopeRise_ ? 1 : 0, longSendBRSlopeRise_ ? 1 : 0, longRecvBRSlopeReduce_ ? 1 : 0,
                 recvBRChange);
}

// Ends the caution that follows a reduction. Once more evaluations have passed than criticalCount_
// asks for and no rule has fired, the waiting count falls back to 4 and delayRise_ is cleared,
// which disables rule 5 until one of rules 1 to 4 fires again.
void ReceiverBitrateEstimator::DelayGuard()
{
    criticalCount_ = std::min(criticalCount_, 16);
    if (countReduceByDelay_ > criticalCount_) {
        delayRise_ = false;
        criticalCount_ = 4;
    }
}

// Returns 0 or a reduction of 15 or 20 percent. criticalCount_ is the number of evaluations to
// wait after a reduction by either rule, so the effect of one cut can show before the next. While
// it stays 8, evaluations 1 to 7 return 0 early and the eighth is the first that may reduce.
int32_t ReceiverBitrateEstimator::EstimateByDelay()
{
    countReduceByDelay_ += 1;
    NETATE_TRACE(8, 1, 0,
                 "aveDelay:%d,curdelay:%d, minAveDelay:%d, minJitter:%d, jitter:%d, recvBR:%d, "
                 "count_last_reduce_by_delay_:%d,curdelay_list_[1]:%d",
                 avedelay_[0], curdelay_[0], minAveDelay_, minJitter_, jitterList_[0], recvBR_[0], countReduceByDelay_,
                 curdelay_[1]);
    int32_t newer = recvBR_[0] + recvBR_[1] + recvBR_[2] + recvBR_[3];
    int32_t older = 0;
    for (int32_t i = 4; i < 12; ++i) {
        older += recvBR_[i];
    }
    // Percent change of the mean of the 4 newest windows against the 8 before them. Sums of 1200
    // and 4800 give means 300 and 600, hence -50, which passes the -41 limit of rules 1 and 2.
    // Very low sums yield 100, which blocks those rules and keeps the divisor from being zero.
    int32_t recvBRChange = (newer <= 67 || older <= 135) ? 100 : (newer / 4) * 100 / (older / 8) - 100;
    // Called ahead of the early return so that avedelayinter_[0] and the slope flags stay current
    // during the waiting time too.
    bool constrained = DelayConstrained();
    DelaySlopeFlags(recvBRChange);
    if (countReduceByDelay_ < criticalCount_) {
        DelayGuard();
        return 0;
    }
    const int32_t m = minAveDelay_ + minJitter_;
    const int32_t j = minJitter_;
    const int32_t *ave = avedelay_;
    int32_t rule = 0;
    // The first matching rule wins, and its number also picks the trace text. Rules 1 and 2 want
    // delay and send rate rising while the receive rate drops; 3 and 4 look at delay alone, far
    // above its floor and still growing.
    if (shortDelaySlopeRise_ && shortSendBRSlopeRise_ && shortRecvBRSlopeReduce_ && recvBRChange <= -41) {
        rule = 1;
    } else if (longDelaySlopeRise_ && longSendBRSlopeRise_ && longRecvBRSlopeReduce_ && recvBRChange <= -41) {
        rule = 2;
    } else if (m + 1000 < ave[1] && ave[1] < ave[0] && curdelay_[0] > 0 && curdelay_[1] > 0) {
        rule = 3;
    } else if (m + 500 < ave[0] && ave[2] + j < ave[0] && ave[3] + j < ave[1] && ave[4] + j < ave[2] &&
               ave[5] + j < ave[3]) {
        // Rule 5 works only after an earlier reduction by rules 1 to 4 set delayRise_. It accepts
        // delay that stays more than 500 ms above the floor and is still moving, up by more than
        // 17 ms or down by more than 40 ms over two windows.
        rule = 4;
    } else if (ave[0] > m + 500 && ave[1] > m + 500 && ave[2] > m + 500 &&
               (ave[2] + 17 < ave[0] || ave[0] + 40 < ave[2]) && delayRise_) {
        rule = 5;
    } else if (constrained) {
        rule = 6;
    }
    if (rule == 0) {
        DelayGuard();
        return 0;
    }
    int32_t result = recvBR_[0] > 511 ? 15 : 20;
    static const char *const kMessages[7] = {
        "",
        "_bShortSendBRSlopeRise <= delay 1 continue rising up, netState:%d ",
        "_bLongSendBRSlopeRise <= delay 2 continue rising up, netState:%d ",
        "Reduce <= delay 3 continue rising up, netState:%d ",
        "Reduce <= delay 4 continue rising up, netState:%d ",
        "Reduce <= delay 5 continue exceeding history delay-peak, netState:%d ",
        "Reduce <= delay 6 net constranedslope, netState:%d ",
    };
    NETATE_TRACE(8, 1, 0, kMessages[rule], result);
    // Each reduction lengthens the wait before the next by 4 evaluations, up to 16. The counter is
    // shared with the plain loss rule, and both reduction counters restart, so a cut by one rule
    // also delays the other.
    criticalCount_ = std::min(criticalCount_ + 4, 16);
    if (rule <= 4) {
        delayRise_ = true;
    }
    countReduceByDelay_ = 0;
    countReduceByLost_ = 0;
    maxRecBitRate_ = RecentRate();
    return result;
}

// The loss counterpart of DelayConstrained: loss that grows with the set rates while the receive
// rate stays flat, or while long-term loss climbs, means that sending more no longer delivers
// more.
bool ReceiverBitrateEstimator::LossConstrained()
{
    int32_t n = countSinceSetRate_;
    if (n < 4) {
        avglostRateinter_[0] = NetATE_Mean(lostRate_, n);
        return false;
    }
    int32_t count = std::min(n, 12);
    avglostRateinter_[0] = NetATE_Mean(lostRate_, count);
    int32_t m = 0;
    int32_t k = 0;
    float b = 0;
    float o = 0;
    float e = 0;
    int32_t recvSum = 0;
    bool result = false;
    // Without at least one window of 11 percent loss or more since the rate change (12 windows at
    // most), the trends aren't computed and the answer is false.
    if (*std::max_element(lostRate_, lostRate_ + count) >= 11) {
        while (k < 4 && setRate_[k] != 0) {
            ++k;
        }
        b = NetATE_TrendOrZero(setRate_, k, true);
        o = NetATE_TrendOrZero(avglostRateinter_, k, false);
        e = NetATE_TrendOrZero(longTermLostRate_, 12, false);
        float c = NetATE_TrendOrZero(recvBR_, 12, true);
        float ac = c < 0 ? -c : c;
        for (int32_t i = 0; i < 12; ++i) {
            recvSum += recvBR_[i];
        }
        // The slope still taken as flat grows with the rate. The sum covers 12 windows, so 12011
        // is a mean of about 1001 kbit/s and allows a slope below 50, while 8411 is about 701 and
        // allows 30.
        bool flat = (ac < 50 && recvSum > 12011) || (ac < 30 && recvSum > 8411) || (ac < 15 && recvSum > 11);
        // The set rates must trend upwards by more than 10. A loss trend of 3 or less is accepted
        // only from 1.5 up and with a mean loss of at least 60 percent.
        if ((o <= 3 && (avglostRateinter_[0] < 60 || o < 1.5f)) || b <= 10) {
            result = false;
        } else if (e > 0.8f || flat) {
            result = true;
            // With the data channel on, one burst rate above maxBitrate_ among the six newest
            // windows shows the path can carry more, and cancels the finding.
            if (dataChannel_) {
                for (int32_t i = 0; i < 6; ++i) {
                    result = result && burstMax_[i] <= maxBitrate_;
                }
            }
        }
        m = 1;
    }
    NETATE_TRACE(8, 1, 0,
                 "count_last_setcurbit_:%d,counttemp:%d,curbitslope:%f,curavglostslope:%f,longlostslope:%f,"
                 "constranedslope:%d,avedelayinter_[0]:%d,avglostRateinter_[0]:%u,recvbitsmooth:%d",
                 n, k, static_cast<double>(b), static_cast<double>(o), static_cast<double>(e), result ? 1 : 0,
                 avedelayinter_[0], static_cast<unsigned>(avglostRateinter_[0]), m != 0 ? recvSum : 0);
    return result;
}

bool ReceiverBitrateEstimator::RecentWindowsEmpty() const
{
    int32_t received = 0;
    int32_t time = 0;
    for (int32_t i = 0; i < 6; ++i) {
        received += receive_[i];
        time += interval_[i];
    }
    if (received == 0 || time == 0) {
        NETATE_TRACE(0, 1, 0, "nTotalReceive==0 or nTotalInterval==0 in the last 3 seconds");
        return true;
    }
    return false;
}

// Measures recent loss against the path's own long-term level, so steady background loss doesn't
// cause reductions by itself. Returns 0 or a reduction of 10, 15 or 20 percent and, when it
// reduces, restarts the counters it shares with EstimateByDelay.
int32_t ReceiverBitrateEstimator::EstimateByLost()
{
    if (RecentWindowsEmpty()) {
        return 0;
    }
    bool anyLowLongTerm = false;
    bool allHighLongTerm = true;
    for (int32_t i = 0; i < 12; ++i) {
        anyLowLongTerm = anyLowLongTerm || longTermLostRate_[i] < 5;
        allHighLongTerm = allHighLongTerm && longTermLostRate_[i] >= 5;
    }
    int32_t increment = anyLowLongTerm ? 3 : 5;
    int32_t exceedFormer = 0;
    for (int32_t i = 0; i < 12; ++i) {
        exceedFormer += lostRate_[i] > lostRate_[23 - i] + increment ? 1 : 0;
    }
    int32_t sorted[12];
    std::copy(lostRate_, lostRate_ + 12, sorted);
    std::sort(sorted, sorted + 12);
    // Averaging the six lowest of 12 windows leaves short loss bursts out of the long-term rate.
    // Adding 5 rounds up: lowest values 0, 0, 1, 1, 2, 3 sum to 7 and give 2.
    longTermLostRate_[0] = (sorted[0] + sorted[1] + sorted[2] + sorted[3] + sorted[4] + sorted[5] + 5) / 6;
    // The baseline skips the six newest entries, so a current rise in loss doesn't lift the level
    // it is compared with. The hold and slow_ use the same value.
    const int32_t former = NetATE_Mean(longTermLostRate_ + 6, 6);
    formerAveLongTermLostRate_ = former;
    int32_t longExceed = 0;
    for (int32_t i = 0; i < 6; ++i) {
        longExceed += longTermLostRate_[i] > former ? 1 : 0;
    }
    const int32_t *l = lostRate_;
    NETATE_TRACE(2, 1, 0,
                 "uiCriticalIncrement:%d lostRate_ : [0]:%d, [1]:%d, [2]:%d, [3]:%d, [4]:%d, [5]:%d, - [6]:%d, [7]:%d, "
                 "[8]:%d, [9]:%d, [10]:%d, [11]:%d",
                 increment, l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[9], l[10], l[11]);
    NETATE_TRACE(2, 1, 0,
                 "LostRateSortList : [0]:%d, [1]:%d, [2]:%d, [3]:%d, [4]:%d, [5]:%d - [6]:%d, [7]:%d, [8]:%d, [9]:%d, "
                 "[10]:%d, [11]:%d",
                 sorted[0], sorted[1], sorted[2], sorted[3], sorted[4], sorted[5], sorted[6], sorted[7], sorted[8],
                 sorted[9], sorted[10], sorted[11]);
    const int32_t *t = longTermLostRate_;
    NETATE_TRACE(2, 1, 0,
                 "longTermLostRate_: [0]:%d, [1]:%d, [2]:%d, [3]:%d, [4]:%d, [5]:%d - [6]:%d, [7]:%d, [8]:%d, [9]:%d, "
                 "[10]:%d, [11]:%d",
                 t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11]);
    // A window without packets says nothing about loss, so it returns before countReduceByLost_
    // advances and doesn't count towards the waiting time.
    if (receive_[0] == 0) {
        return 0;
    }
    int32_t recvChange = (recvBR_[0] > 16 && recvBR_[1] > 16) ? recvBR_[0] * 100 / recvBR_[1] - 100 : 100;
    countReduceByLost_ += 1;

    const float *s = lossSlope12_;
    shortLostSlopeRise_ = false;
    if (s[3] < s[2] && s[2] < s[1] && s[1] < s[0] && s[3] > 0 && s[0] > 1.12f) {
        shortLostSlopeRise_ = true;
        NETATE_TRACE(8, 1, 0, "GetSendlostSlope:%f", static_cast<double>(s[0]));
    } else if (s[0] > 1.12f && s[1] > 1.12f && s[2] > 1.12f && s[1] < s[0]) {
        shortLostSlopeRise_ = true;
        NETATE_TRACE(8, 1, 0, "GetSendlostSlope2:%f", static_cast<double>(s[0]));
    }
    // These delay limits are a tenth or so of those in DelaySlopeFlags, because here delay merely
    // supports a finding of loss.
    const float *y = delaySlope12_;
    bool shortDelay = false;
    if (y[3] < y[2] && y[2] < y[1] && y[1] < y[0] && y[0] > 10) {
        shortDelay = true;
        NETATE_TRACE(8, 1, 0, "GetSendlostSlope3,*shortdelayslope:%d", 1);
    } else if (y[0] > 6.6666665f && y[1] > 6.6666665f && y[2] > 6.6666665f) {
        shortDelay = true;
        NETATE_TRACE(8, 1, 0, "GetSendlostSlope4,*shortdelayslope:%d", 1);
    }
    bool constrained = LossConstrained();
    NETATE_TRACE(8, 1, 0,
                 "count_last_reduce_by_lost_:%d,_iCriticalCount:%d,formerAveLongTermLostRate:%u,"
                 "nLongTermLostRateExceedFormerAve:%d,nLostRateExceedFormer:%d,recvBRNew:%d,recvBROld:%d,"
                 "recvBRChange:%d,shortdelayslope:%d,_bShortLostSlopeRise:%d",
                 countReduceByLost_, criticalCount_, static_cast<unsigned>(former), longExceed, exceedFormer,
                 recvBR_[0], recvBR_[1], recvChange, shortLostSlopeRise_ ? 1 : 0, shortDelay ? 1 : 0);

    // If the 12 long-term rates are at 5 percent or more throughout, the first two rules wait two
    // evaluations longer. The other two use criticalCount_ unchanged.
    const int32_t k = allHighLongTerm ? criticalCount_ + 2 : criticalCount_;
    const int32_t c = countReduceByLost_;
    const int32_t f = former;
    int32_t result = 0;
    // With a baseline of 4 percent this needs at least 24 in the two newest windows and 14 in the
    // two before. The next rule does without rising delay but asks for 20 points more in each
    // window.
    if (shortDelay && c >= k && l[0] >= f + 20 && l[1] >= f + 20 && l[2] >= f + 10 && l[3] >= f + 10) {
        result = recvBR_[0] > 255 ? 10 : 15;
        NETATE_TRACE(8, 1, 0,
                     "Reduce <= 1 delay rise and LostRate are continue exceeding formerAveLongTermLostRate+20,15 in "
                     "last 1 seconds, netState=%d",
                     result);
    } else if (c >= k && shortLostSlopeRise_ && l[0] >= f + 40 && l[1] >= f + 40 && l[2] >= f + 30 &&
               l[3] >= f + 30) {
        result = recvBR_[0] > 255 ? 10 : 15;
        NETATE_TRACE(8, 1, 0, "Reduce <= 2 LostRate are continue exceeding formerAveLongTermLostRate+40, netState=%d",
                     result);
    } else if (c >= criticalCount_ && shortLostSlopeRise_ && shortDelay &&
               (avedelay_[0] >= 401 || avedelay_[0] > minAveDelay_ + minJitter_ + 400)) {
        result = recvBR_[0] > 255 ? 15 : 20;
        NETATE_TRACE(8, 1, 0, "Reduce <= 3 ShortLost and delay rise,netState=%d", result);
    } else if (c >= criticalCount_ && constrained) {
        result = recvBR_[0] > 255 ? 15 : 20;
        NETATE_TRACE(8, 1, 0, "Reduce <= 4 net constraned,netState=%d", result);
    }
    if (result != 0) {
        criticalCount_ = std::min(criticalCount_ + 4, 16);
        countReduceByDelay_ = 0;
        countReduceByLost_ = 0;
        maxRecBitRate_ = RecentRate();
        return result;
    }
    if (criticalCount_ <= 16 && c <= criticalCount_) {
        return 0;
    }
    int32_t capped = std::min(criticalCount_, 16);
    criticalCount_ = c <= capped ? capped : 4;
    return 0;
}

// Compares the newer half of the list with the mean of the older half: 1 for up, -1 for down, 0
// for neither. For n = 12 and an older mean of 1000, three windows above 1100 mean up, but four
// below about 909 are needed for down. Up is tested first.
int32_t ReceiverBitrateEstimator::BitrateChangeDirection(const int32_t *list, int32_t n) const
{
    int32_t half = n / 2;
    int32_t older = NetATE_Mean(list + half, half);
    int32_t larger = 0;
    int32_t less = 0;
    for (int32_t i = 0; i < half; ++i) {
        larger += list[i] > 1.1 * older ? 1 : 0;
        less += 1.1 * list[i] < older ? 1 : 0;
    }
    int32_t state = larger >= n / 4 ? 1 : (less > n / 4 ? -1 : 0);
    NETATE_TRACE(2, 1, 0, "largeThanBefore:%d,lessThanBefore:%d,state:%d", larger, less, state);
    return state;
}

// Like BitrateChangeDirection but for loss, with a margin that narrows from 50 to 15 percent as
// the older level grows, since small rates vary more in proportion. Three recent windows far above
// the earlier mean also count as a rise, before the slow long-term rate has followed.
int32_t ReceiverBitrateEstimator::LostChangeDirection(int32_t n) const
{
    int32_t half = n / 2;
    int32_t older = NetATE_Mean(longTermLostRate_ + half, half);
    double factor = older < 5 ? 1.5 : (older < 10 ? 1.25 : (older < 20 ? 1.2 : 1.15));
    int32_t larger = 0;
    int32_t less = 0;
    for (int32_t i = 0; i < half; ++i) {
        larger += longTermLostRate_[i] > factor * older ? 1 : 0;
        less += factor * longTermLostRate_[i] < older ? 1 : 0;
    }
    int32_t sum = 0;
    for (int32_t i = 6; i < 18; ++i) {
        sum += lostRate_[i];
    }
    double scale = sum < 60 ? 3 : (sum < 120 ? 2.5 : (sum < 180 ? 2 : (sum < 240 ? 1.75 : 1.5)));
    // The division drops the fraction. A sum of 120 over 12 windows gives 10, times 2, so a window
    // must exceed 20; a sum below 12 gives 0, and then any loss counts.
    double threshold = (sum / 12) * scale;
    int32_t current = 0;
    for (int32_t i = 0; i < 6; ++i) {
        current += lostRate_[i] > threshold ? 1 : 0;
    }
    int32_t state = (larger >= n / 4 || current >= 3) ? 1 : (less > n / 4 ? -1 : 0);
    NETATE_TRACE(2, 1, 0, "largeThanBefore:%d,curlargeThanBefore:%d,lessThanBefore:%d,state:%d", larger, current, less,
                 state);
    return state;
}

// Decides from the directions of send rate, loss and receive rate instead of fixed loss levels. A
// reduction, here 10 percent, requires rising loss together with a receive rate that fails to keep
// up with the send rate; other patterns reset countReduceByLost_.
int32_t ReceiverBitrateEstimator::EstimateByLostForSec(int32_t *ceilingType)
{
    *ceilingType = 0;
    if (RecentWindowsEmpty()) {
        return 0;
    }
    int32_t bit = BitrateChangeDirection(sendBitrate_, 12);
    int32_t lost = LostChangeDirection(12);
    int32_t recv = BitrateChangeDirection(recvBR_, 12);
    int32_t networkType = 0;
    int32_t result = 0;
    bool proceed = true;
    if (bit != 0 && lost == 0) {
        networkType = 1;
        countReduceByLost_ = 0;
        proceed = false;
    } else if ((bit >= 0 && lost >= 1 && recv < 0) || (bit >= 1 && lost >= 1 && recv <= 0)) {
        *ceilingType = 5;
        networkType = 5;
    } else if (lost > 0) {
        if (longTermLostRate_[0] > 14) {
            *ceilingType = 10;
        }
    } else {
        countReduceByLost_ = 0;
        proceed = false;
    }
    if (proceed) {
        if ((bit >= 0 && recv < 0) || (recv <= 0 && bit > 0)) {
            int32_t before = countReduceByLost_;
            countReduceByLost_ += 1;
            // Below 10 percent long-term loss the pattern must hold for three evaluations in a
            // row: before is 0, then 1, then 2, which reduces. From 10 percent up the first one is
            // enough.
            if (longTermLostRate_[0] < 10 && before < 2) {
                result = 0;
            } else {
                result = 10;
                countReduceByLost_ = 0;
            }
        } else {
            countReduceByLost_ = 0;
        }
    }
    const int32_t *s = sendBitrate_;
    NETATE_TRACE(2, 1, 0,
                 "networktype:%d,*ceilingtype:%d,bitdirection:%d,lostdirection:%d,recvbitratedirection:%d,"
                 "count_last_reduce_by_lost_:%d, sendBitrate_ : [0]:%d, [1]:%d, [2]:%d, [3]:%d, [4]:%d, [5]:%d, - "
                 "[6]:%d, [7]:%d, [8]:%d, [9]:%d, [10]:%d, [11]:%d",
                 networkType, *ceilingType, bit, lost, recv, countReduceByLost_, s[0], s[1], s[2], s[3], s[4], s[5],
                 s[6], s[7], s[8], s[9], s[10], s[11]);
    return result;
}

// Keeps the sender from raising its rate while queues or loss from before a reduction may remain.
// A new reduction passes through and sets the wait, 3000 ms for delay and 4000 ms for loss;
// Estimate must have set cacheType_ by then.
int32_t ReceiverBitrateEstimator::WetherCacheIsEmpty(int32_t result)
{
    if (result > 4) {
        cacheWait_ = cacheType_ == 2 ? 3000 : 4000;
        return result;
    }
    if (!cacheFlag_) {
        return result;
    }
    uint32_t now = Now();
    // The unsigned difference keeps elapsed right when the tick wraps.
    int32_t elapsed = static_cast<int32_t>(now - cacheTime_);
    bool delayType = cacheType_ == 2;
    bool empty = delayType ? avedelay_[0] <= cacheDelay_ : lostRate_[0] <= cacheLoss_;
    int32_t meanLoss = (lostRate_[0] + lostRate_[1]) / 2;
    bool steady = true;
    // steady turns false when loss has grown by 8 points or more since the reduction while the
    // receive rate moved by less than a fifth. With 1000 kbit/s recorded and 850 now, the change
    // of 150 is below 200.
    if (!delayType && meanLoss >= cacheAvgLoss_ + 8) {
        int32_t meanRecv = (recvBR_[0] + recvBR_[1]) / 2;
        int32_t diff = meanRecv - cacheRecvBR_;
        steady = (diff < 0 ? -diff : diff) >= cacheRecvBR_ / 5;
    }
    const int32_t wait = cacheWait_;
    // Recovery can end a loss hold after 4000 ms; otherwise nothing changes until 12000 ms have
    // passed. Clearing the flag still answers 2 this time, so the plain result gets through from
    // the next evaluation on.
    if ((empty && elapsed > wait) || elapsed > 3 * wait) {
        if (empty) {
            cacheFlag_ = false;
            NETATE_TRACE(8, 1, 0, "can rise bite rate timeDelay= %d;", elapsed);
        } else if (!steady && elapsed * 10 > wait * 12) {
            NETATE_TRACE(8, 1, 0, "Cache is not empty reduce netState= %d,avelost:%d,last_reduce_avelost_:%d", 10,
                         meanLoss, cacheAvgLoss_);
            cacheAvgLoss_ = meanLoss;
            cacheTime_ = now;
            return 10;
        } else if (elapsed * 10 > wait * 15) {
            cacheFlag_ = false;
        }
    }
    return 2;
}

// Sums up the losses of the last 15 s as a count of loss events (lostTimes_) and a typical burst
// length (lostSize_), and drops older entries from the map on the way. Both figures are 0 when no
// recent loss exists.
void ReceiverBitrateEstimator::AnalysisLostPacket()
{
    lostTimes_ = 0;
    lostSize_ = 0;
    if (lostMap_.empty()) {
        NETATE_TRACE(2, 1, 0, "There is no any lost packets in lost_map");
        return;
    }
    const int32_t horizon = 15000;
    // The map runs from newest to oldest, so if its first entry is past the horizon the rest are
    // too and the whole map can go.
    if (static_cast<int32_t>(lastArrival_ - static_cast<uint32_t>(lostMap_.begin()->second.lossTime)) > horizon) {
        NETATE_TRACE(2, 1, 0, "There are no packets lost in the last 5 seconds");
        lostMap_.clear();
        return;
    }
    // Loss events: losses within 500 ms of the event's first (newest) one.
    int32_t eventTime = lostMap_.begin()->second.lossTime;
    int32_t events = 1;
    std::vector<uint16_t> numbers;
    numbers.reserve(lostMap_.size());
    for (auto it = lostMap_.begin(); it != lostMap_.end(); ++it) {
        if (static_cast<int32_t>(lastArrival_ - static_cast<uint32_t>(it->second.lossTime)) > horizon) {
            lostMap_.erase(it, lostMap_.end());
            break;
        }
        // The event is measured from its newest loss and not from the previous entry. After a loss
        // at 10000, one at 9500 belongs to the same event and one at 9499 opens another.
        if (it->second.lossTime <= eventTime - 501) {
            ++events;
            eventTime = it->second.lossTime;
        }
        numbers.push_back(it->first);
    }
    lostTimes_ = events;

    // Loss groups: runs of numbers whose density keeps them one burst.
    int32_t histogram[13] = {0};
    int32_t groups = 0;
    size_t pos = 0;
    while (pos < numbers.size()) {
        uint16_t start = numbers[pos];
        int32_t k = 1;
        size_t next = pos;
        for (size_t r = pos + 1; r < numbers.size(); ++r) {
            // The 16-bit cast keeps the distance right across a sequence number wrap: from 2 back
            // to 65535 is 3.
            int32_t c = static_cast<uint16_t>(start - numbers[r]);
            int32_t t = k + 1;
            // The group reaches as far as more than half the numbers in its span are lost. For
            // 100, 99, 97, 60 the spans 2 and 4 hold 2 and 3 losses and are accepted, then
            // distance 37 ends the scan: a group of 3, with the next starting at 60.
            if (c + 1 < 2 * t) {
                next = r;
            }
            if (c > 15 || (c >= 3 * t && c > 7)) {
                break;
            }
            k = t;
        }
        histogram[std::min(k, 12)] += 1;
        ++groups;
        pos = next + 1;
    }
    lostSize_ = 12;
    int32_t upTo = 0;
    for (int32_t j = 0; j <= 12; ++j) {
        upTo += histogram[j];
        // Picks the smallest size that covers more than 80 percent of the groups or leaves fewer
        // than three larger ones. With six groups of 1, two of 2 and two of 5 the result is 2. One
        // or two groups in total stop at once with 0.
        if (upTo * 100 > groups * 80 || groups - upTo < 3) {
            lostSize_ = j;
            break;
        }
    }
    NETATE_TRACE(2, 1, 0,
                 "bRealLost:%d, recentLostTimes:%3d, recentLostSize:%3d, [0]:%d, [1]:%d, [2]:%d, [3]:%d, [4]:%d, "
                 "[5]:%d, [6]:%d, [7]:%d, [8]:%d, [9]:%d, [10]:%d, [11]:%d, [12]:%d",
                 0, lostTimes_, lostSize_, histogram[0], histogram[1], histogram[2], histogram[3], histogram[4],
                 histogram[5], histogram[6], histogram[7], histogram[8], histogram[9], histogram[10], histogram[11],
                 histogram[12]);
}

}  // namespace vme_v_netate
