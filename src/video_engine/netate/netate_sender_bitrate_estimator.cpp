// The send rate of a network adaptation send context, driven by the network
// states the remote receiver reports.
#include "video_engine/netate/netate_sender_bitrate_estimator.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>

#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_rate_math.h"

namespace vme_v_netate {
namespace {

// One flag for the whole process, not one per estimator. Both ReceiveNetState overloads set it,
// and a Reset of one instance, including the one its constructor runs, clears it for the others
// too.
std::atomic<bool> g_netStateReceived{false};

// Mean of the leading non-zero entries among the three newest; 0 when the
// newest is 0.
int32_t LeadingMean(const int32_t *list)
{
    int32_t sum = 0;
    int32_t n = 0;
    // The walk ends at the first zero, so later entries don't count: {600, 0, 900} gives 600, not
    // 750.
    for (int32_t i = 0; i < 3 && list[i] != 0; ++i) {
        sum += list[i];
        ++n;
    }
    return n == 0 ? 0 : sum / n;
}

}  // namespace

// Percentage of a received rate that is kept when a rate or a ceiling is derived from it. Callers
// multiply first and divide by 100 after. Low rates are cut harder: 300 takes 90 and gives 270,
// while 301 takes 92 and gives 276.
int32_t NetATE_ReceiveRateFactor(int32_t rate)
{
    if (rate <= 100) {
        return 85;
    }
    if (rate <= 300) {
        return 90;
    }
    return rate <= 1000 ? 92 : 95;
}

SenderBitrateEstimator::SenderBitrateEstimator()
{
    Reset();
}

void SenderBitrateEstimator::Reset()
{
    for (int32_t *list : {netStateList_, netRecvBRList_, lostRateList, netSendBRList_, longTermLostRateList,
                          dataRecvBRList, avgDelayList}) {
        std::fill_n(list, kSenderHistory, 0);
    }
    curBitrate_ = 64;
    minBitrate_ = 64;
    maxBitrate_ = 50000;
    riseCount_ = 4;
    ceilingMaxBitrate_ = 50000;
    ceilingMaxBitrateCount_ = 0;
    ceilingBaseCount = 0;
    // The ceilings start at the same value as maxBitrate_, so Position puts a low starting rate
    // well below the ceiling and rises are not slowed before the first congestion.
    std::fill_n(ceilingList_, kSenderCeilings, 50000);
    std::fill_n(ceilingTypeList, kSenderCeilings, 0);
    std::fill_n(congestionRecvList, kSenderCeilings, 0);
    constrainedCheckCount = 0;
    dataConstrained = 0;
    avgnetRecvBRmax_ = 0;
    constrainedExitCount = 0;
    _bconstranedNet = 0;
    bDataChannel = false;
    bEnableTmmbr = false;
    connectMode = 0;
    eProtectType = 0;
    streamMode_ = 0;
    stgValue1_ = 0;
    stgValue2_ = 0;
    g_netStateReceived.store(false);
}

bool SenderBitrateEstimator::NetStateReceived()
{
    return g_netStateReceived.load();
}

// Stores the three rates without clamping and forgets the learned ceilings by filling each slot
// with the maximum. The report histories and riseCount_ are kept, so a wait already running goes
// on.
void SenderBitrateEstimator::SetSendBitrate(int32_t current, int32_t minimum, int32_t maximum)
{
    curBitrate_ = current;
    minBitrate_ = minimum;
    maxBitrate_ = maximum;
    ceilingMaxBitrate_ = maximum;
    ceilingBaseCount = 0;
    ceilingMaxBitrateCount_ = 0;
    std::fill_n(ceilingList_, kSenderCeilings, maximum);
    std::fill_n(ceilingTypeList, kSenderCeilings, 0);
    NETATE_TRACE(8, 1, 0, "curBitrate_:%d,minBitrate_:%d,maxBitrate_:%d,net_type_:%d,bEnableTmmbr:%d", curBitrate_,
                 minBitrate_, maxBitrate_, 0, bEnableTmmbr ? 1 : 0);
}

void SenderBitrateEstimator::SetSendBitrate(int32_t current)
{
    curBitrate_ = current;
    // A rate set above the learned ceiling lifts that ceiling, otherwise the next rise would be
    // cut back to it. With a ceiling of 800 and a maximum of 2000, setting 1000 moves the ceiling
    // to 1000. A rate at or above the maximum leaves it alone.
    if (current > ceilingMaxBitrate_ && current < maxBitrate_) {
        ceilingMaxBitrate_ = current;
    }
    NETATE_TRACE(8, 1, 0, "curBitrate_:%d", curBitrate_);
}

// Changes the limits but leaves curBitrate_ as it is, even when it lies outside them; the later
// reports move it.
void SenderBitrateEstimator::SetSendBitrateLimits(int32_t minimum, int32_t maximum)
{
    minBitrate_ = minimum;
    maxBitrate_ = maximum;
    ceilingMaxBitrate_ = maximum;
    // Widens the data channel cap as well. It holds until ConstrainedCheck next derives a cap from
    // its congestion samples.
    avgnetRecvBRmax_ = maximum;
    std::fill_n(ceilingList_, kSenderCeilings, maximum);
    std::fill_n(ceilingTypeList, kSenderCeilings, 0);
    NETATE_TRACE(8, 1, 0, "minBitrate_:%d,maxBitrate_:%d,net_type_:%d", minBitrate_, maxBitrate_, 0);
}

void SenderBitrateEstimator::SetDataChannel(bool on)
{
    bDataChannel = on;
    NETATE_TRACE(8, 1, 0, "bDataChannel:%d", on ? 1 : 0);
}

// Histories are newest first: slot 0 is the current report and the oldest entry drops off. Copying
// runs from the far end so that no entry is overwritten before it has moved.
void SenderBitrateEstimator::Push(int32_t *list, int32_t value)
{
    for (int32_t i = kSenderHistory - 1; i > 0; --i) {
        list[i] = list[i - 1];
    }
    list[0] = value;
}

// Sorts the recent loss rates and judges the lower and upper twelve separately, so single outliers
// don't decide. Mode 0 yields the mean of the lower half, other modes that of the upper half. On
// false, *value is not written, so callers must give it a value themselves.
bool SenderBitrateEstimator::LongTermLoss(int32_t mode, int32_t *value) const
{
    uint32_t sorted[kSenderHistory];
    for (int32_t i = 0; i < kSenderHistory; ++i) {
        sorted[i] = static_cast<uint32_t>(lostRateList[i]);
    }
    // Only the copy is sorted; lostRateList must keep its time order for the trend in
    // ConstrainedCheck.
    std::sort(sorted, sorted + kSenderHistory);
    uint32_t lowSum = 0;
    uint32_t highSum = 0;
    bool lowAtLeast5 = true;
    bool highAtMost35 = true;
    bool highAtLeast5 = true;
    for (int32_t i = 0; i < 12; ++i) {
        lowSum += sorted[i];
        highSum += sorted[12 + i];
        lowAtLeast5 = lowAtLeast5 && sorted[i] >= 5;
        highAtMost35 = highAtMost35 && sorted[12 + i] <= 35;
        highAtLeast5 = highAtLeast5 && sorted[12 + i] >= 5;
    }
    if (mode == 0) {
        // Needs all 24 entries at 5 or more and none above 35. The zeros left by Reset sort into
        // the lower half, so this fails until the history is full. Twelve low entries of 10 give
        // 120 * 2 / 24 = 10.
        if (!(lowAtLeast5 && highAtMost35)) {
            return false;
        }
        *value = static_cast<int32_t>(lowSum * 2 / 24);
        return true;
    }
    // Looks at the upper half alone, so twelve reports with a loss of at least 5 are enough, even
    // while the rest of the history is still zero.
    if (!highAtLeast5) {
        return false;
    }
    *value = static_cast<int32_t>(highSum / 12);
    return true;
}

// Learns what rate the path carries for data under congestion and decides whether it counts as
// constrained. It reads the histories, so the report must be pushed first. The results are
// avgnetRecvBRmax_ and dataConstrained, which limit rises while bDataChannel is on.
void SenderBitrateEstimator::ConstrainedCheck()
{
    constrainedCheckCount += 1;
    float d = NetATE_TrendOrZero(avgDelayList, 6, false);
    float l = NetATE_TrendOrZero(lostRateList, 6, false);
    int32_t peak = *std::max_element(dataRecvBRList, dataRecvBRList + 6);
    // The count is raised before this test, so the seventh call after a restart is the first to go
    // on. This spaces congestion samples apart and lets the six-entry windows fill with new
    // reports.
    if (constrainedCheckCount < 7) {
        return;
    }
    if (d > 8 || l > 3) {
        // Congestion signs: the data receive rate is what the path carries.
        for (int32_t i = kSenderCeilings - 1; i > 0; --i) {
            congestionRecvList[i] = congestionRecvList[i - 1];
        }
        // The rate is reduced twice: a peak of 1000 is stored as 850, and if that is the first
        // sample the cap becomes 92 * 850 / 100 = 782.
        congestionRecvList[0] = peak * 85 / 100;
        int32_t a = LeadingMean(congestionRecvList);
        avgnetRecvBRmax_ = NetATE_ReceiveRateFactor(a) * a / 100;
        // The verdict needs three samples; until then dataConstrained keeps its value.
        if (congestionRecvList[2] > 0) {
            float t = NetATE_TrendOrZero(congestionRecvList, 3, false);
            float at = t < 0 ? -t : t;
            int32_t c0 = congestionRecvList[0];
            // The samples must be steadier the lower the rate is. With a newest sample of 800, a
            // trend of 45 counts as constrained and one of 60 does not.
            dataConstrained = ((at < 70 && c0 > 1000) || (at < 50 && c0 > 700) || (at < 20 && c0 > 0)) ? 1 : 0;
        }
        constrainedCheckCount = 0;
        constrainedExitCount = 0;
        return;
    }
    // Without a congestion sample there is no mean to work from, and the cap keeps its value.
    if (congestionRecvList[0] == 0) {
        return;
    }
    int32_t a = LeadingMean(congestionRecvList);
    // In calm reports the cap is the full mean, without the factor used at congestion: 850 rather
    // than 782.
    avgnetRecvBRmax_ = a;
    if (dataConstrained != 0) {
        int32_t factor = NetATE_ReceiveRateFactor(a);
        // Two ways out of the constrained state, both needing a flat delay. For a mean of 1000 the
        // factor is 92: a peak above about 1304 ends it at once, while one above 920 only adds to
        // the exit count. A peak above 950 with a delay trend over 4 restarts that count.
        if (d < 1 && static_cast<double>(peak) > static_cast<double>(a) * 100 / factor * 1.2) {
            dataConstrained = 0;
        } else if (d < 1 && peak > factor * a / 100) {
            constrainedExitCount += 1;
        } else if (peak > a * 95 / 100 && d > 4) {
            constrainedExitCount = 0;
        }
        // It takes 61 counted reports to leave. Reports that match no branch above neither add to
        // the count nor clear it.
        if (constrainedExitCount > 60) {
            dataConstrained = 0;
            constrainedExitCount = 0;
        }
    }
}

// Records a ceiling only when the newest state is above 4; otherwise the value is ignored. The
// rule runs in both cases, because calm reports are what wear a ceiling down. netStateList_[0]
// must already hold the current report.
void SenderBitrateEstimator::UpdateCeilingList(int32_t type, int32_t value)
{
    if (netStateList_[0] > 4) {
        for (int32_t i = kSenderCeilings - 1; i > 0; --i) {
            ceilingList_[i] = ceilingList_[i - 1];
            ceilingTypeList[i] = ceilingTypeList[i - 1];
        }
        ceilingList_[0] = value;
        ceilingTypeList[0] = type;
        NETATE_TRACE(8, 1, 0, "ceilingList_[0]:%d-type:%d, ceilingList_[1]:%d-type:%d", ceilingList_[0],
                     ceilingTypeList[0], ceilingList_[1], ceilingTypeList[1]);
    }
    CeilingRule();
}

void SenderBitrateEstimator::CeilingRule()
{
    int32_t c = ceilingList_[0];
    int32_t match = -1;
    for (int32_t i = 1; i < kSenderCeilings; ++i) {
        int32_t diff = c - ceilingList_[i];
        diff = diff < 0 ? -diff : diff;
        // Two ceilings are alike when they differ by less than 40 or by less than a quarter of the
        // newest. For 1000 against 800, 200 is below 250, so they match; match is 1 for the
        // directly preceding ceiling and 0 for an older one.
        if (diff < 40 || diff < c / 4) {
            match = i == 1 ? 1 : 0;
            break;
        }
    }
    if (netStateList_[0] <= 4) {
        // The hold runs down only while the rate sits exactly at the ceiling. When it is used up
        // the ceiling jumps to the maximum, but ceilingList_ keeps the old value, so Position
        // still slows rises near it.
        if (ceilingMaxBitrate_ == curBitrate_ && ceilingMaxBitrate_ < maxBitrate_) {
            ceilingMaxBitrateCount_ -= 1;
            if (ceilingMaxBitrateCount_ <= 0) {
                ceilingMaxBitrate_ = maxBitrate_;
                NETATE_TRACE(8, 1, 0,
                             "Rising, update ceilingMaxBitrate_:%d to maxBitrate_ , ceilingMaxBitrateCount_:%d",
                             ceilingMaxBitrate_, ceilingMaxBitrateCount_);
            }
        }
        return;
    }
    float slope = NetATE_TrendOrZero(ceilingList_, 3, true);
    float as = slope < 0 ? -slope : slope;
    // Three congestion ceilings with little drift mark the network as constrained, with a narrower
    // tolerance at lower rates. For types 1 and 2 this holds the ceiling for 60 reports at the
    // ceiling instead of 20.
    _bconstranedNet = ((as < 50 && c > 1000) || (as < 30 && c > 700) || (as < 10 && c > 0)) ? 1 : 0;
    int32_t type = ceilingTypeList[0];
    if (type == 1 || type == 2) {
        int32_t growth = type == 1 ? 60 : 50;
        int32_t top = type == 1 ? 360 : 240;
        int32_t near = type == 1 ? 300 : 190;
        if (match == -1) {
            ceilingBaseCount = connectMode == 1 ? 30 : 20;
        } else if (match == 1) {
            ceilingBaseCount = ceilingBaseCount > near ? top : std::min(ceilingBaseCount + growth, top);
        }
        ceilingMaxBitrate_ = c;
        // Low ceilings of type 2 are lowered further by half the state value: 200 at state 20
        // becomes 90 * 200 / 100 = 180.
        if (type == 2 && c <= 255) {
            ceilingMaxBitrate_ = (100 - netStateList_[0] / 2) * c / 100;
        }
        ceilingMaxBitrateCount_ = _bconstranedNet != 0 ? 60 : 20;
    } else {
        ceilingMaxBitrateCount_ = connectMode == 1 ? 10 : 5;
        ceilingMaxBitrate_ = c;
    }
    // The maximum is applied last, so it wins if the two limits conflict.
    ceilingMaxBitrate_ = std::max(ceilingMaxBitrate_, minBitrate_);
    ceilingMaxBitrate_ = std::min(ceilingMaxBitrate_, maxBitrate_);
    NETATE_TRACE(8, 1, 0,
                 "Reducing, update ceilingMaxBitrate_:%d, ceilingMaxBitrateCount_:%d,_bconstranedNet:%d.,"
                 "ceilingslope:%f",
                 ceilingMaxBitrate_, ceilingMaxBitrateCount_, _bconstranedNet, static_cast<double>(slope));
}

// True when one of the three newest rates is below the minimum or below a third of the current
// rate; at 900 that third is 300. Zeros left by Reset count as low while the minimum is positive.
// The format must take five integers in the order passed here.
bool SenderBitrateEstimator::ApplicationLimited(const int32_t *list, const char *format, int32_t netState) const
{
    for (int32_t i = 0; i < 3; ++i) {
        if (list[i] < minBitrate_ || list[i] < curBitrate_ / 3) {
            NETATE_TRACE(8, 1, 0, format, i, list[i], minBitrate_, curBitrate_ / 3, netState);
            return true;
        }
    }
    return false;
}

// Places a rate relative to the newest ceiling: 0 well below, 1 near, 2 clearly above. For a
// ceiling of 1000, 849 gives 0, 850 to 1099 give 1, and 1100 gives 2.
int32_t SenderBitrateEstimator::Position(int32_t reference) const
{
    int32_t c = ceilingList_[0];
    if (static_cast<double>(reference) < 0.85 * c) {
        return 0;
    }
    return reference >= c + 100 ? 2 : 1;
}

// Uses up the wait before a rise and returns true once it is over. State 1 away from the ceiling
// counts double, so a wait of 4 ends on the second such report instead of the fourth.
bool SenderBitrateEstimator::CountDownRise(int32_t position, int32_t netState)
{
    riseCount_ -= 1;
    if (position != 1 && netState == 1) {
        riseCount_ -= 1;
    }
    return riseCount_ <= 0;
}

void SenderBitrateEstimator::ReceiveNetState(const SenderNetStateInput &r)
{
    NETATE_TRACE(8, 1, 0,
                 "netState:%2d, stateType:%d, lostRate:%2d, longTermLossRate:%2d,avgdelay:%d, curRecvBR:%4d,"
                 "curRecBitrate_data:%4d, maxRecvBR:%5d, sendBR:%4d, curBitrate:%4d",
                 r.netState, r.stateType, r.lostRate, r.longTermLossRate, r.avgDelay, r.curRecvBR,
                 r.curRecBitrateData, r.maxRecvBR, r.sendBR, curBitrate_);
    g_netStateReceived.store(true);
    // The pushes come before everything else because ConstrainedCheck, UpdateCeilingList and
    // ApplicationLimited all read the current report from slot 0.
    Push(netStateList_, r.netState);
    Push(netRecvBRList_, r.curRecvBR);
    Push(lostRateList, r.lostRate);
    Push(netSendBRList_, r.sendBR);
    Push(longTermLostRateList, r.longTermLossRate);
    Push(dataRecvBRList, r.curRecBitrateData);
    Push(avgDelayList, r.avgDelay);
    ConstrainedCheck();
    // State 2 holds the rate and restarts the wait, so a rise needs a fresh run of good reports.
    if (r.netState == 2) {
        riseCount_ = 4;
        return;
    }
    if (r.netState > 4) {
        // A sender that did not use its rate cannot learn from a congestion
        // report: the receive side saw what the application sent.
        if (!bEnableTmmbr) {
            if (ApplicationLimited(netSendBRList_,
                                   "Don't reduce! netSendBRList_[%d]:%d, minBitrate_:%d, (curBitrate_/3):%d, netState:%d",
                                   r.netState)) {
                return;
            }
        } else if (r.stateType == 4 &&
                   ApplicationLimited(netRecvBRList_,
                                      "Don't reduce! netRecvBRList_[%d]:%d, minBitrate_:%d, (curBitrate_/3):%d, netState:%d",
                                      r.netState)) {
            return;
        }
    }
    // Leaves the ceilings and riseCount_ untouched too, even for a state above 4.
    if (r.stateType == 10) {
        NETATE_TRACE(8, 1, 0, "Lost rise,keep last curBitrate:%d!", curBitrate_);
        return;
    }
    int32_t b = std::max(netRecvBRList_[0], netRecvBRList_[1]);
    if (r.stateType == 3 || r.stateType == 4) {
        b = std::max(b, netRecvBRList_[2]);
        if (r.stateType == 4) {
            // Makes ConstrainedCheck wait another seven reports before it takes a sample or
            // reconsiders its verdict.
            constrainedCheckCount = 0;
        }
    }
    b = std::min({b, maxBitrate_, curBitrate_});
    // Type 2 records a reduced ceiling: a received rate of 500 is stored as 460. Position must run
    // after this, since it compares against the slot just written.
    UpdateCeilingList(r.stateType, r.stateType == 2 ? NetATE_ReceiveRateFactor(b) * b / 100 : b);
    int32_t position = Position(b);

    if (r.netState > 4) {
        int32_t longTerm = 0;
        if (LongTermLoss(0, &longTerm)) {
            longTerm = std::min(longTerm * 2 / 3, 95);
        } else {
            longTerm = 0;
        }
        int32_t k = std::max(std::min(curBitrate_, r.sendBR), b);
        // Normally the new rate follows what was received: 800 gives 736. Only when both the sent
        // and received rates are at most a tenth of the current rate is the current rate cut by
        // the state as a percentage: 1000 at state 20 gives 800.
        int32_t n = k > curBitrate_ / 10 ? NetATE_ReceiveRateFactor(b) * b / 100
                                         : (100 - r.netState) * curBitrate_ / 100;
        riseCount_ = connectMode == 1 ? 11 : 10;
        // One report can at most halve the rate. The minimum is applied afterwards and therefore
        // wins over this limit.
        if (n < curBitrate_ / 2) {
            n = curBitrate_ / 2;
            NETATE_TRACE(8, 1, 0, "curBitrate_ is reduce too fast lastBitrate/2:%d", n);
        }
        if (n < minBitrate_) {
            n = minBitrate_;
            NETATE_TRACE(8, 1, 0, "curBitrate_ is less than minBitrate_:%d", n);
        }
        // Keeps the ceiling from lying under the new rate, which the two floors above may have
        // lifted past it.
        if (ceilingMaxBitrate_ < n) {
            ceilingMaxBitrate_ = n;
        }
        int32_t old = curBitrate_;
        curBitrate_ = n;
        NETATE_TRACE(8, 1, 0,
                     "Reduce! curBitrate_:%d,lostRate:%d,netState:%d,longTermLostRate:%d,lastBitrate:%d,IsendBR:%d",
                     n, r.lostRate, r.netState, longTerm, old, k);
        return;
    }

    if (!CountDownRise(position, r.netState)) {
        return;
    }
    int32_t old = curBitrate_;
    bool slow = position == 1 || r.slow != 0;
    // Despite the name, this picks the smaller growth percentages and enables the avgnetRecvBRmax_
    // cap below.
    bool boosted = bDataChannel && dataConstrained != 0;
    int32_t percent = 0;
    int32_t floor = 0;
    int32_t cap = 0;
    if (slow) {
        NETATE_TRACE(8, 1, 0, "Rise slowly! Rise 5 percent 10 - 15 - 20 - 25 kbps");
        percent = boosted ? 105 : 110;
        floor = old + 15;
        cap = old + 75;
    } else if (r.maxRecvBR < maxBitrate_ || r.netState != 1) {
        NETATE_TRACE(8, 1, 0, "Rise normally! 15 - 25 - 40 - 50 kbps");
        percent = boosted ? 108 : 115;
        floor = old + 20;
        cap = old + 100;
    } else {
        NETATE_TRACE(8, 1, 0, "Rise rapidly! 25 - 50 - 100 - 120 kbps");
        percent = boosted ? 110 : 120;
        floor = old + 30;
        cap = old + 125;
    }
    // Growth is a percentage kept between a smallest and a largest step. On the slow path at 110
    // percent, 100 becomes 115 by the floor, 400 becomes 440, and 1000 becomes 1075 by the cap.
    int32_t n = std::min(cap, std::max(floor, old * percent / 100));

    if (n > r.maxRecvBR * 13 / 10 && n >= 100) {
        // A target no more than 100 above maxRecvBR passes, however large the ratio. Beyond that
        // it is limited to 1.3 times maxRecvBR, or with lasting loss to 1.4 times the rate
        // corrected for that loss: 500 gives 650 without loss and 777 at 10 percent.
        if (n - r.maxRecvBR > 100) {
            int32_t x = 0;
            if (LongTermLoss(1, &x)) {
                // Keeps the divisor below at 5 or more.
                x = std::min(x, 95);
                int32_t w = r.maxRecvBR * 100 / (100 - x) * 140 / 100;
                if (w < n) {
                    n = w;
                    NETATE_TRACE(8, 1, 0, "curBitrate_ can't exceed maxRecvBR*1.4: %d", n);
                }
            } else if (r.maxRecvBR * 13 / 10 < n) {
                n = r.maxRecvBR * 13 / 10;
                NETATE_TRACE(8, 1, 0, "curBitrate_ can't exceed maxRecvBR*1.3: %d", n);
            }
        }
        if (n < minBitrate_) {
            n = minBitrate_;
            NETATE_TRACE(8, 1, 0, "curBitrate_ is less than minBitrate_:%d", n);
        }
        // The limits taken from maxRecvBR may stop a rise but not turn it into a cut. The two caps
        // further down can still lower the rate.
        if (n < old) {
            n = old;
            NETATE_TRACE(8, 1, 0, "curBitrate_ is can not less than lastBiteRate:%d", n);
        }
    }
    int32_t x = 0;
    if (!LongTermLoss(1, &x)) {
        x = 0;
    }
    // No rise while three times the received rate, corrected for loss, is below the current rate.
    // Without loss, 300 received against 1000 gives 900, so the rate stays. The test x < 100 comes
    // first to keep the division valid.
    if (n > old && x < 100 && b * 300 / (100 - x) < old) {
        n = old;
    }
    if (boosted && avgnetRecvBRmax_ < n) {
        n = std::min(old, avgnetRecvBRmax_);
        NETATE_TRACE(8, 1, 0, "curBitrate_ can't exceed avgnetRecvBRmax_:%d", n);
    }
    // Comes last so that no earlier floor can carry the rate past the learned ceiling.
    if (ceilingMaxBitrate_ < n) {
        n = ceilingMaxBitrate_;
        NETATE_TRACE(8, 1, 0, "curBitrate_ can't exceed ceilingMaxBitrate:%d", n);
    }
    curBitrate_ = n;
    if (n > old && slow) {
        // A slow rise is followed by a longer wait, and connectMode 1 overrides the choice made by
        // eProtectType. If the rate did not grow, the wait is 4.
        riseCount_ = (eProtectType == 33 || eProtectType == 12) ? 14 : 6;
        if (connectMode == 1) {
            riseCount_ = 8;
        }
    } else {
        riseCount_ = 4;
    }
    NETATE_TRACE(8, 1, 0, "Rise! curBitrate_:%d, ePositionType:%d, riseCount_:%d", n, position, riseCount_);
}

// Handles the shorter report with fixed steps instead of percentages. It doesn't run
// ConstrainedCheck or store the loss, which is only traced, and state 2 counts towards a rise like
// the other states up to 4.
void SenderBitrateEstimator::ReceiveNetState(int32_t netState, int32_t lostRate, int32_t curRecvBR,
                                             int32_t maxRecvBR, int32_t sendBR)
{
    NETATE_TRACE(8, 1, 0, "netState:%2d, lostRate:%2d, curRecvBR:%4d, maxRecvBR:%5d, sendBR:%4d, curBitrate_:%4d",
                 netState, lostRate, curRecvBR, maxRecvBR, sendBR, curBitrate_);
    g_netStateReceived.store(true);
    Push(netStateList_, netState);
    Push(netRecvBRList_, curRecvBR);
    Push(netSendBRList_, sendBR);
    Push(longTermLostRateList, 0);
    if (netState > 4 && !bEnableTmmbr &&
        ApplicationLimited(netSendBRList_,
                           "Don't reduce! netSendBRList_[%d]:%d, minBitrate_:%d, (curBitrate_/3):%d, netState:%d",
                           netState)) {
        return;
    }
    // Unlike in the other overload, the received rate is not limited to the current rate here.
    int32_t b = std::min(std::max(netRecvBRList_[0], netRecvBRList_[1]), maxBitrate_);
    UpdateCeilingList(0, b);
    int32_t position = Position(b);
    if (netState > 4) {
        riseCount_ = 10;
        // The cut is the state as a percentage of the received rate: 500 at state 20 gives 400.
        // Only the minimum bounds it; there is no limit at half the old rate.
        int32_t n = (100 - netState) * b / 100;
        if (n < minBitrate_) {
            n = minBitrate_;
            NETATE_TRACE(8, 1, 0, "curBitrate_ is less than minBitrate_:%d", n);
        }
        curBitrate_ = n;
        NETATE_TRACE(8, 1, 0, "Reduce! curBitrate_:%d, lostRate:%d, netState:%d, riseCount_:%d", n, lostRate,
                     netState, riseCount_);
        return;
    }
    if (!CountDownRise(position, netState)) {
        return;
    }
    int32_t old = curBitrate_;
    int32_t column = 0;
    if (position == 1) {
        NETATE_TRACE(8, 1, 0, "Rise slowly! 10 - 15 - 20 - 25 kbps");
    } else if (maxRecvBR < maxBitrate_ || netState != 1) {
        NETATE_TRACE(8, 1, 0, "Rise normally! 15 - 25 - 40 - 50 kbps");
        column = 1;
    } else {
        NETATE_TRACE(8, 1, 0, "Rise rapidly! 25 - 50 - 100 - 120 kbps");
        column = 2;
    }
    static const int32_t kSteps[4][3] = {{10, 15, 25}, {15, 25, 50}, {20, 40, 100}, {25, 50, 120}};
    // The row follows the current rate and the column the pace, so higher rates take larger steps:
    // 300 at normal pace uses row 1, column 1 and becomes 325.
    int32_t row = old < 256 ? 0 : (old < 512 ? 1 : (old < 2000 ? 2 : 3));
    int32_t n = old + kSteps[row][column];
    if (ceilingMaxBitrate_ < n) {
        n = ceilingMaxBitrate_;
        NETATE_TRACE(8, 1, 0, "curBitrate_ can't exceed ceilingMaxBitrate:%d", n);
    }
    curBitrate_ = n;
    // When the ceiling blocked the rise, a wait of 1 lets the next report with a state up to 4 try
    // again at once.
    riseCount_ = n > old ? (position == 1 ? 6 : 4) : 1;
    NETATE_TRACE(8, 1, 0, "Rise! curBitrate_:%d, ePositionType:%d, riseCount_:%d", n, position, riseCount_);
}

}  // namespace vme_v_netate
