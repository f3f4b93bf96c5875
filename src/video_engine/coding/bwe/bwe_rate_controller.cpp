// The estimator's rate controller.
#include "video_engine/coding/bwe/bwe_rate_controller.h"

#include <string.h>

#include <algorithm>
#include <cmath>

#include "video_engine/coding/bwe/bwe_trace.h"

namespace vme_engine {

namespace {

// The share of a rate kept by a reduction, in percent.
int32_t ReduceRatio(int32_t v)
{
    // Both ends are inclusive: 100 keeps 85 percent, 101 keeps 90. Lower rates lose the larger
    // share.
    if (v <= 100) {
        return 85;
    }
    if (v <= 300) {
        return 90;
    }
    if (v <= 1000) {
        return 92;
    }
    return 95;
}

// Keeps a list newest first: [0] is the latest report and the oldest entry falls off the end. The
// slope and maximum calls below rely on this order.
void Push(int32_t *list, int32_t value)
{
    memmove(list + 1, list, sizeof(int32_t) * (kBweListSize - 1));
    list[0] = value;
}

// Mean of the capacity samples from [0] up to the first zero among [0..2].
int32_t CapacityMean(const int32_t *samples)
{
    int64_t sum = 0;
    int n = 0;
    // A zero marks an unused slot, so {900, 0, 800} gives 900. The fourth slot of capacity_ is not
    // averaged.
    for (; n < 3 && samples[n] != 0; ++n) {
        sum += samples[n];
    }
    // With no sample the result is 0, which also avoids dividing by zero.
    return n == 0 ? 0 : static_cast<int32_t>(sum / n);
}

}  // namespace

BweRateController::BweRateController()
    : timeFunc_(nullptr),
      traceFunc_(nullptr),
      curBitrate_(64),
      minBitrate_(64),
      maxBitrate_(50000),
      riseCount_(4),
      ceilingMaxBitrate_(50000),
      ceilingMaxBitrateCount_(0),
      bconstranedNet_(false),
      avgnetRecvBRmax_(0),
      capacityValid_(false),
      overCapacityCount_(0),
      reportCount_(0),
      stgMode_(false),
      dataChannel_(false)
{
    // Zeros stand for reports not yet received. HighLossLevel therefore fails until at least 12
    // reports carry a loss of 5 or more.
    for (int32_t *list : {netState_, recvBR_, lostRate_, sendBR_, longTermLostRate_, peakRate_, aveDelay_}) {
        std::fill_n(list, kBweListSize, 0);
    }
    std::fill_n(ceilingList_, 4, 50000);
    std::fill_n(ceilingType_, 4, 0);
    std::fill_n(capacity_, 4, 0);
}

// Sets the hooks and clears the mode flags and the capacity verdict. Rates, report lists and
// ceiling keep their values; SetSendBitrate sets the rates.
void BweRateController::Init(BweTimeFunc timeFunc, BweTraceFunc traceFunc)
{
    timeFunc_ = timeFunc;
    traceFunc_ = traceFunc;
    reportCount_ = 0;
    bconstranedNet_ = false;
    capacityValid_ = false;
    stgMode_ = false;
    dataChannel_ = false;
    avgnetRecvBRmax_ = 50000;
}

void BweRateController::SetSendBitrate(int32_t current, int32_t minimum, int32_t maximum)
{
    curBitrate_ = current;
    minBitrate_ = minimum;
    maxBitrate_ = maximum;
    avgnetRecvBRmax_ = maximum;
    ceilingMaxBitrate_ = maximum;
    // Filling the ceiling history with the maximum lifts the ceiling until the next reduction
    // records a real sample.
    std::fill_n(ceilingList_, 4, maximum);
    std::fill_n(ceilingType_, 4, 0);
    ceilingMaxBitrateCount_ = 0;
    BWE_TRACE(8, 1, "curBitrate_:%d,minBitrate_:%d,maxBitrate_:%d,net_type_:%d", current, minimum, maximum, 0);
}

void BweRateController::SetSendBitrate(int32_t current)
{
    curBitrate_ = current;
    // A rate set from outside may lie above the ceiling. Raising the ceiling with it keeps the
    // next rise from being cut back to the old value.
    if (ceilingMaxBitrate_ < current && current < maxBitrate_) {
        ceilingMaxBitrate_ = current;
    }
    BWE_TRACE(8, 1, "curBitrate_:%d", current);
}

// Resets the ceiling like the three-argument SetSendBitrate, but leaves curBitrate_ and
// avgnetRecvBRmax_ unchanged.
void BweRateController::SetSendBitrateLimits(int32_t minimum, int32_t maximum)
{
    minBitrate_ = minimum;
    maxBitrate_ = maximum;
    ceilingMaxBitrate_ = maximum;
    std::fill_n(ceilingList_, 4, maximum);
    std::fill_n(ceilingType_, 4, 0);
    ceilingMaxBitrateCount_ = 0;
    BWE_TRACE(8, 1, "minBitrate_:%d,maxBitrate_:%d,net_type_:%d", minimum, maximum, 0);
}

// Gives the mean of the 12 largest of the 24 loss rates. It fails, leaving level untouched, unless
// at least 12 of them are 5 or more, so a short burst of loss does not count as lasting loss.
bool BweRateController::HighLossLevel(int32_t *level) const
{
    int32_t sorted[kBweListSize];
    std::copy(lostRate_, lostRate_ + kBweListSize, sorted);
    std::sort(sorted, sorted + kBweListSize);
    int64_t sum = 0;
    for (int k = 12; k < 24; ++k) {
        if (sorted[k] < 5) {
            return false;
        }
        sum += sorted[k];
    }
    *level = static_cast<int32_t>(sum / 12);
    return true;
}

// Gives the mean of the 12 smallest loss rates, and succeeds only when all 24 lie between 5 and
// 35. ReceiveNetState uses it for a trace value alone.
bool BweRateController::LowLossLevel(int32_t *level) const
{
    int32_t sorted[kBweListSize];
    std::copy(lostRate_, lostRate_ + kBweListSize, sorted);
    std::sort(sorted, sorted + kBweListSize);
    int64_t sum = 0;
    for (int k = 0; k < 12; ++k) {
        if (sorted[k] < 5) {
            return false;
        }
        sum += sorted[k];
    }
    for (int k = 12; k < 24; ++k) {
        if (sorted[k] > 35) {
            return false;
        }
    }
    *level = static_cast<int32_t>(sum / 12);
    return true;
}

void BweRateController::UpdateCapacity()
{
    // The peak over the six newest reports stands for what the link has just carried.
    int32_t p = *std::max_element(peakRate_, peakRate_ + 6);
    const float delaySlope = BweSlopeOrZero(aveDelay_, 6, false);
    const float lossSlope = BweSlopeOrZero(lostRate_, 6, false);
    reportCount_ += 1;
    // Six reports must pass after start-up or after the last sample, so the seventh is the first
    // that can take one and each sample rests on fresh slopes.
    if (reportCount_ <= 6) {
        return;
    }
    // Delay or loss climbing this fast means the link is full. 85 percent of the peak becomes the
    // sample: a first peak of 1000 stores 850, and the bound is 92 percent of that, 782.
    if (delaySlope > 8.0f || lossSlope > 3.0f) {
        memmove(capacity_ + 1, capacity_, sizeof(capacity_[0]) * 3);
        capacity_[0] = static_cast<int32_t>(static_cast<int64_t>(p) * 85 / 100);
        const int32_t d = CapacityMean(capacity_);
        avgnetRecvBRmax_ = static_cast<int32_t>(static_cast<int64_t>(d) * ReduceRatio(d) / 100);
        // The verdict changes only once three samples exist. Over three points the slope is half
        // the difference between newest and oldest, so a limit of 70 allows them to differ by less
        // than 140. Higher capacities tolerate more spread.
        if (capacity_[2] > 0) {
            const float g = std::fabs(BweSlopeOrZero(capacity_, 3, false));
            capacityValid_ = (g < 70.0f && capacity_[0] >= 1001) || (g < 50.0f && capacity_[0] >= 701) ||
                             (g < 20.0f && capacity_[0] >= 1);
        }
        reportCount_ = 0;
        overCapacityCount_ = 0;
        return;
    }
    if (capacity_[0] == 0) {
        return;
    }
    const int32_t d = CapacityMean(capacity_);
    avgnetRecvBRmax_ = d;
    const int64_t ratio = ReduceRatio(d);
    // A peak well above the estimate without rising delay shows that the link carries more than
    // assumed. With d at 850 the ratio is 92, so a peak of 1109 drops the estimate.
    if (capacityValid_ && delaySlope < 1.0f && static_cast<double>(p) > 1.2 * d * 100 / ratio) {
        capacityValid_ = false;
        overCapacityCount_ = 0;
    } else if (capacityValid_) {
        // Peaks close to the estimate with flat delay are counted, and 61 of them also drop it.
        // They need not be consecutive: a lower peak leaves the count alone, while a high peak
        // with rising delay clears it.
        if (p > d * ratio / 100 && delaySlope < 1.0f) {
            overCapacityCount_ += 1;
        } else if (p > static_cast<int64_t>(d) * 95 / 100 && delaySlope > 4.0f) {
            overCapacityCount_ = 0;
        }
        if (overCapacityCount_ >= 61) {
            capacityValid_ = false;
            overCapacityCount_ = 0;
        }
    }
}

// Only a reduction, netState 5 or more, records a sample. The ceiling is updated either way, and
// on a reduction it must follow the push because it reads entry [0].
void BweRateController::updateCeilingList(int32_t netState, int32_t type, int32_t sample)
{
    if (netState >= 5) {
        memmove(ceilingList_ + 1, ceilingList_, sizeof(ceilingList_[0]) * 3);
        memmove(ceilingType_ + 1, ceilingType_, sizeof(ceilingType_[0]) * 3);
        ceilingList_[0] = sample;
        ceilingType_[0] = type;
        BWE_TRACE(8, 1, "ceilingList_[0]:%d-type:%d, ceilingList_[1]:%d-type:%d", ceilingList_[0], ceilingType_[0],
                  ceilingList_[1], ceilingType_[1]);
    }
    ceilingMaxBitrate_WIFI(netState);
}

void BweRateController::ceilingMaxBitrate_WIFI(int32_t netState)
{
    if (netState < 5) {
        // The countdown runs only while the rate sits exactly at the ceiling. With a count of 60,
        // the sixtieth such report lifts the ceiling to the maximum, and a rise in that same
        // report can already use the room.
        if (ceilingMaxBitrate_ == curBitrate_ && ceilingMaxBitrate_ < maxBitrate_) {
            const int32_t before = ceilingMaxBitrateCount_;
            ceilingMaxBitrateCount_ -= 1;
            if (before <= 1) {
                ceilingMaxBitrate_ = maxBitrate_;
                BWE_TRACE(8, 1,
                          "Rising, update ceilingMaxBitrate_:%d to maxBitrate_ , ceilingMaxBitrateCount_:%d",
                          ceilingMaxBitrate_, ceilingMaxBitrateCount_);
            }
        }
        return;
    }
    const float c = BweSlopeOrZero(ceilingList_, 3, true);
    const float ac = std::fabs(c);
    int32_t b = ceilingList_[0];
    // Reductions that keep happening at nearly the same rate point to a fixed bottleneck. The
    // ceiling then holds for 60 counted reports instead of 20.
    bconstranedNet_ = (ac < 50.0f && b > 1000) || (ac < 30.0f && b > 700) || (ac < 10.0f && b > 0);
    if (ceilingType_[0] == 1) {
        ceilingMaxBitrate_ = b;
        ceilingMaxBitrateCount_ = bconstranedNet_ ? 60 : 20;
    } else if (ceilingType_[0] == 2) {
        if (b <= 255) {
            // Small rates get an extra cut of half the net state in percent: 200 at netState 20
            // becomes 180.
            b = static_cast<int32_t>(static_cast<int64_t>(100 - netState / 2) * b / 100);
        }
        ceilingMaxBitrate_ = b;
        ceilingMaxBitrateCount_ = bconstranedNet_ ? 60 : 20;
    } else {
        ceilingMaxBitrate_ = b;
        ceilingMaxBitrateCount_ = 5;
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    ceilingMaxBitrate_ = std::clamp(ceilingMaxBitrate_, minBitrate_, std::max(minBitrate_, maxBitrate_));
    BWE_TRACE(8, 1, "Reducing, update ceilingMaxBitrate_:%d, ceilingMaxBitrateCount_:%d,_bconstranedNet:%d.,ceilingslope:%f",
              ceilingMaxBitrate_, ceilingMaxBitrateCount_, bconstranedNet_ ? 1 : 0, static_cast<double>(c));
}

void BweRateController::ReceiveNetState(const BweReport &r)
{
    BWE_TRACE(8, 1,
              "netState:%2d, stateType:%d, lostRate:%2d, longTermLossRate:%2d, avgdelay:%d,curRecvBR:%4d,"
              "curRecBitrate_data:%4d, maxRecvBR:%5d, sendBR:%4d, curBitrate:%4d",
              r.netState, r.stateType, r.lostRate, r.longTermLostRate, r.aveDelay, r.recvBR, r.peakRate, r.maxRecvBR,
              r.sendBR, curBitrate_);
    // The lists are pushed first because UpdateCapacity and the loss levels must include the
    // present report.
    Push(netState_, r.netState);
    Push(recvBR_, r.recvBR);
    Push(lostRate_, r.lostRate);
    Push(sendBR_, r.sendBR);
    Push(longTermLostRate_, r.longTermLostRate);
    Push(peakRate_, r.peakRate);
    Push(aveDelay_, r.aveDelay);
    UpdateCapacity();
    if (r.netState == 2) {
        // State 2 is a hold: the rate stays, the ceiling countdown does not move, and the wait
        // before a rise starts again at 4.
        riseCount_ = 4;
        return;
    }
    // The larger of the two newest receive rates smooths over one weak window. State type 3 looks
    // back one window further.
    int32_t t = std::max(recvBR_[0], recvBR_[1]);
    if (r.stateType == 3) {
        t = std::max(t, recvBR_[2]);
    }
    // Bounded by the present rate and the maximum, so a receive burst cannot make a reduction end
    // above the rate it starts from.
    const int32_t v = std::min({t, maxBitrate_, curBitrate_});
    if (r.stateType == 2) {
        // State type 2 stores the sample already reduced, so v at 1000 gives a ceiling sample of
        // 920.
        updateCeilingList(r.netState, 2, static_cast<int32_t>(static_cast<int64_t>(ReduceRatio(v)) * v / 100));
    } else {
        updateCeilingList(r.netState, r.stateType, v);
    }
    const int32_t saved = curBitrate_;
    int32_t rate;
    if (r.netState >= 5) {
        const int32_t D = std::max(std::min(saved, r.sendBR), v);
        // When hardly anything was sent or received, v says nothing about the link, so the cut is
        // taken from the old rate: 1000 at netState 15 becomes 850.
        if (D > saved / 10) {
            rate = static_cast<int32_t>(static_cast<int64_t>(ReduceRatio(v)) * v / 100);
        } else {
            rate = static_cast<int32_t>(static_cast<int64_t>(100 - r.netState) * saved / 100);
        }
        riseCount_ = 10;
        // One report can at most halve the rate. With 1000 before and v at 400, the reduced 368 is
        // lifted to 500.
        if (rate < saved / 2) {
            rate = saved / 2;
            BWE_TRACE(8, 1, "curBitrate_ is reduce too fast lastBitrate/2:%d", rate);
        }
        if (rate < minBitrate_) {
            rate = minBitrate_;
            BWE_TRACE(8, 1, "curBitrate_ is less than minBitrate_:%d", rate);
        }
        // The ceiling may not stay below the rate in use, or the next rise would be cut down to
        // it.
        if (ceilingMaxBitrate_ < rate) {
            ceilingMaxBitrate_ = rate;
        }
        curBitrate_ = rate;
        int32_t low = 0;
        const int32_t lowPrinted = LowLossLevel(&low) ? low * 2 / 3 : 0;
        BWE_TRACE(8, 1, "Reduce! curBitrate_:%d,lostRate:%d,netState:%d,longTermLostRate:%d,lastBitrate:%d,IsendBR:%d",
                  curBitrate_, r.lostRate, r.netState, lowPrinted, saved, D);
        return;
    }
    // Rise countdown.
    int position = 1;
    // Places the receive rate against the last reduction sample. With a sample of 1000, below 850
    // is position 0, 1500 and up is position 2, and between them is position 1, near the rate that
    // last failed.
    if (0.85 * ceilingList_[0] > v) {
        position = 0;
    } else if (v >= 1.5 * ceilingList_[0] && v >= ceilingList_[0] + 100) {
        position = 2;
    }
    // Away from that rate and with state 1 the count drops by two per report, so a wait of 4 takes
    // two reports.
    if (position != 1 && r.netState == 1) {
        riseCount_ -= 1;
    }
    riseCount_ -= 1;
    if (riseCount_ > 0) {
        return;
    }
    const bool cap = dataChannel_ && capacityValid_;
    int32_t ratio;
    int32_t least;
    int32_t largest;
    const bool slow = position == 1 || r.notClean;
    if (slow) {
        BWE_TRACE(8, 1, "Rise slowly! 1.10 ratio");
        ratio = cap ? 105 : 110;
        least = 15;
        largest = 75;
    } else if (r.maxRecvBR >= maxBitrate_ && r.netState == 1) {
        BWE_TRACE(8, 1, "Rise rapidly! 1.20 ratio");
        ratio = cap ? 110 : 120;
        least = 30;
        largest = 125;
    } else {
        BWE_TRACE(8, 1, "Rise normally! 1.15 ratio");
        ratio = cap ? 108 : 115;
        least = 20;
        largest = 100;
    }
    rate = static_cast<int32_t>(static_cast<int64_t>(ratio) * saved / 100);
    // The step is bounded in absolute terms too. Rising slowly, 64 goes to 79 rather than 70, and
    // 2000 goes to 2075 rather than 2200.
    rate = std::clamp(rate, saved + least, saved + largest);

    // Link bound.
    int32_t high = 0;
    const bool highValid = HighLossLevel(&high);
    const int32_t M = r.maxRecvBR;
    const int32_t R = static_cast<int32_t>(static_cast<int64_t>(M) * 13 / 10);
    if (rate > R && rate >= 100) {
        // An excess of up to 100 over the largest receive rate is tolerated, so low rates can
        // still grow.
        if (rate - M >= 101) {
            if (highValid) {
                // Limiting the loss to 95 keeps the divisor at 5 or more. With M at 1000 and a
                // loss level of 20 the bound is 400 + 1250 = 1650.
                const int32_t S = std::min(high, 95);
                const int32_t U = static_cast<int32_t>(static_cast<int64_t>(M) * 40 / 100 +
                                                       static_cast<int64_t>(M) * 100 / (100 - S));
                if (rate > U) {
                    rate = U;
                    BWE_TRACE(8, 1, "curBitrate_ can't exceed maxRecvBR*(140+longTermLostRate)/100: %d", rate);
                }
            } else if (rate > R) {
                rate = R;
                BWE_TRACE(8, 1, "curBitrate_ can't exceed maxRecvBR*1.3: %d", rate);
            }
        }
        if (rate < minBitrate_) {
            rate = minBitrate_;
            BWE_TRACE(8, 1, "curBitrate_ is less than minBitrate_:%d", rate);
        }
        // The link bound may cancel a rise but does not turn it into a reduction.
        if (rate < saved) {
            rate = saved;
            BWE_TRACE(8, 1, "curBitrate_ is can not less than lastBiteRate:%d", rate);
        }
    }
    // Loss guard.
    const int32_t sp = highValid ? high : 0;
    // No rise while the rate is more than three times what arrives, corrected for loss. With v at
    // 300 and no loss level, a rate above 900 stays put. The test on 99 guards the division.
    if (rate > saved && sp <= 99 && static_cast<int64_t>(saved) > static_cast<int64_t>(v) * 300 / (100 - sp)) {
        rate = saved;
    }
    // Capacity bound.
    if (dataChannel_ && capacityValid_ && !stgMode_ && rate > avgnetRecvBRmax_) {
        rate = saved;
        BWE_TRACE(8, 1, "curBitrate_ can't exceed avgnetRecvBRmax_:%d", avgnetRecvBRmax_);
    }
    // Applied after the other bounds, so the ceiling limits whatever they let through. The floor
    // below comes later still and wins over the ceiling.
    if (rate > ceilingMaxBitrate_) {
        rate = ceilingMaxBitrate_;
        BWE_TRACE(8, 1, "curBitrate_ can't exceed ceilingMaxBitrate:%d", rate);
    }
    if (rate < saved / 2 || rate < minBitrate_) {
        rate = std::max(minBitrate_, saved / 2);
        BWE_TRACE(8, 1, "curBitrate_ is reduce too fast lastBitrate/2:%d, minBitrate_:%d", rate, minBitrate_);
    }
    curBitrate_ = rate;
    // A slow rise waits six counts before the next one. A faster rise, or one that the bounds
    // cancelled, waits four.
    riseCount_ = (rate > saved && slow) ? 6 : 4;
    BWE_TRACE(8, 1, "Rise! curBitrate_:%d, ePositionType:%d, riseCount_:%d", curBitrate_, position, riseCount_);
}

}  // namespace vme_engine
