// The rate rules of the bandwidth management: loss and delay trends with
// the increase/hold/decrease states and the improve check of a calm network,
// the rapid-change detection over the estimate directions, the ceiling with
// its stop-upward and quick-upward parts, and the limit from jitter reports.
#include <algorithm>

#include "video_engine/netate/netate_bandwidth_management.h"
#include "video_engine/netate/netate_bandwidth_push.h"

namespace vme_v_netate {
namespace {

// What the trends of one step ask for; the state switch in RateFromLossAndDelay() decides what is
// granted. lastState_ uses its own literal codes: 0 increasing, 1 holding, 2 decreasing. kCheck
// ends in state 1 just as kHold does, but ImproveCheck() leaves cntIncrease_ and cntDecrease_
// untouched when it returns it.
enum BweAction { kIncrease, kHold, kDecrease, kCheck };
// Codes in directionHistory_, where entry 0 is the newest. The rapid-change scans let other codes
// pass: they neither count nor end a run.
constexpr uint32_t kRose = 1;
constexpr uint32_t kFell = 3;
// Wait in ms before the next improve stage, indexed by checkTimes_; an index of 3 or more must not
// reach it.
constexpr int64_t kImproveInterval[3] = {5000, 5000, 10000};

// Rounds half up. Zero and negative values are caught first because converting a negative float to
// an unsigned type is undefined.
uint32_t RoundRate(float value)
{
    return value <= 0 ? 0 : static_cast<uint32_t>(value + 0.5f);
}

}  // namespace

// Derives a limit from the newest average jitter and bitRate_, then takes the smaller of it and
// the candidate, so jitter can lower a candidate but not raise it. With bitRate_ 400000 and a = 50
// the limit is 360000: a candidate of 380000 becomes 360000, one of 340000 stays.
uint32_t BandwidthManagement::RateFromJitter(uint32_t candidate)
{
    // Without reports the two-call check is disarmed and the remembered jitter goes to its
    // maximum, so nothing from an earlier run of reports is compared with the next one.
    if (jitterReportCount_ == 0) {
        checkNext_ = false;
        lastAvgJitter_ = 0xFFFF;
        NETATE_TRACE(4, 2, 0, "#RTP extention# no rtp extion informaion!!");
        return candidate;
    }
    uint16_t a = avgJitter_[0];
    float rate = static_cast<float>(bitRate_);
    uint32_t result = candidate;
    if (a < 40) {
        result = RoundRate(rate * 0.8f);
    } else if (a < 60) {
        result = RoundRate(rate * 0.9f);
    } else if (a < 80) {
        result = RoundRate(rate * 0.95f);
    } else if (a < 100) {
        result = RoundRate(rate * 1.0f);
    }
    // The check works in pairs of calls: one arms checkNext_, the next judges and disarms it on
    // every branch. If the estimate fell and the jitter did not drop below the previous value, the
    // cut brought nothing, so bitRate_ replaces the reduced limit, except during quick upward.
    if (!checkNext_) {
        checkNext_ = true;
    } else if (directionHistory_[0] == kFell && a >= lastAvgJitter_) {
        checkNext_ = false;
        if (!quickUpward_) {
            result = bitRate_;
        }
    } else if (directionHistory_[0] == kFell) {
        NETATE_TRACE(4, 2, 0, "#RTP extention# last jitter result %u new received jitter result %u", lastAvgJitter_,
                     a);
        checkNext_ = false;
    } else {
        checkNext_ = false;
    }
    lastAvgJitter_ = a;
    uint32_t initial = result;
    result = std::min(result, candidate);
    NETATE_TRACE(4, 2, 0,
                 "#RTP extention# average jitter %d lastbitrate %d calc-result %d initBW %d finialBW %d checkNext %d",
                 a, static_cast<int>(bitRate_ / 1000), static_cast<int>(initial / 1000),
                 static_cast<int>(candidate / 1000), static_cast<int>(result / 1000), checkNext_ ? 1 : 0);
    return result;
}

// Gate for a raise: at least 1000 ms since the last one, and a send rate that follows the
// estimate. Quick upward skips the history test below but not these two conditions.
bool BandwidthManagement::MayIncrease() const
{
    if (Now() - lastIncreaseTime_ < 1000 || !IsSendBitrateFollowEstimate()) {
        return false;
    }
    if (quickUpward_) {
        return true;
    }
    // Refuses while the newest estimate is more than 50000 above one of the four before it, which
    // keeps a climb from running ahead of its effect. With 480000 now and 420000 three steps ago,
    // the raise waits. The 64-bit cast keeps the difference signed when the older value is larger.
    for (int32_t i = 1; i <= 4; ++i) {
        if (static_cast<int64_t>(estimateHistory_[0]) - estimateHistory_[i] > 50000) {
            return false;
        }
    }
    return true;
}

// Gate for a further cut while already in the decreasing state; a cut out of the holding state
// does not pass through here.
bool BandwidthManagement::MayDecrease() const
{
    if (Now() - lastDecreaseTime_ < 300) {
        return false;
    }
    // Along the run of older estimates that did not fall towards now: a
    // cut shortly after a larger one waits.
    for (int32_t i = 1; i <= 9; ++i) {
        // An older estimate below its newer neighbour means the rate rose there, so anything older
        // belongs to an earlier fall and is not counted.
        if (estimateHistory_[i] < estimateHistory_[i - 1]) {
            break;
        }
        int64_t above = static_cast<int64_t>(estimateHistory_[i]) - estimateHistory_[0];
        // The nearest four estimates may be at most 50000 above the current one, the next five at
        // most 70000. With 400000 now, 460000 three steps back refuses the cut, while 460000 first
        // reached six steps back allows it.
        if ((i <= 4 && above > 50000) || above > 70000) {
            return false;
        }
    }
    return true;
}

// Runs when neither delay nor loss is trending up. It compares the loss with the background level
// consttLoss_ and either raises the rate, waits, or after several stages takes the lasting loss as
// the new background. *change is non-zero only together with kIncrease.
int32_t BandwidthManagement::ImproveCheck(int32_t *change)
{
    int64_t now = Now();
    int64_t interval = 5000;
    if (checkTimes_ < 3) {
        interval = kImproveInterval[checkTimes_];
    } else {
        NETATE_TRACE(4, 2, 0, "#improve# check time %d exceed %d times", checkTimes_, 2);
    }
    NETATE_TRACE(4, 2, 0, "#improve# avgLoss %d conloss %d keepInternal %d bps %d recv %d checktime %d", avgLoss_,
                 consttLoss_, static_cast<int>(interval), static_cast<int>(bitRate_ / 1000),
                 static_cast<int>(remoteAvgRevBitRate_ / 1000), checkTimes_);
    // A lastImproveTime_ of 0 means no stage is pending: elapsed is then the whole clock value, so
    // the interval test passes once the clock itself has run that long.
    int64_t elapsed = now - lastImproveTime_;
    *change = 0;
    // Losses are in 1/256, so the margin of 8 is about 3 percent. The sum is computed as int and
    // cannot wrap at 255.
    if (avgLoss_ > consttLoss_ + 8) {
        if (elapsed < interval) {
            NETATE_TRACE(4, 2, 0, "#improve# keep bitrate timeinternal diff(%d)! avgloss %d conloss %d bitrate %d recv %d",
                         static_cast<int>(elapsed), avgLoss_, consttLoss_, static_cast<int>(bitRate_ / 1000),
                         static_cast<int>(remoteAvgRevBitRate_ / 1000));
        } else if (checkTimes_ < 2) {
            // The loss stays above the background: a lower target is traced
            // but not applied (the check neither cuts nor holds).
            uint32_t target = remoteAvgRevBitRate_ * (checkTimes_ == 0 ? 90u : 80u) / 100;
            if (bitRate_ < target) {
                target = bitRate_ * 90 / 100;
            }
            checkTimes_ = static_cast<uint8_t>(checkTimes_ + 1);
            lastImproveTime_ = now;
            NETATE_TRACE(4, 2, 0, "#improve#decrease %d time!change bitrate from %d added %d recv %d", checkTimes_,
                         static_cast<int>(bitRate_ / 1000),
                         static_cast<int>((static_cast<int64_t>(target) - bitRate_) / 1000),
                         static_cast<int>(remoteAvgRevBitRate_ / 1000));
        } else if (checkTimes_ == 2) {
            checkTimes_ = 0;
            lastImproveTime_ = 0;
            consttLoss_ = MeanOfFiveLosses();
            NETATE_TRACE(4, 2, 0, "#improve#check times %d!keep bitrate %d change constant loss to %d", 0,
                         static_cast<int>(bitRate_ / 1000), consttLoss_);
        } else {
            NETATE_TRACE(4, 2, 0, "#improve#check time %d can not exceed %d", checkTimes_, 2);
            checkTimes_ = 0;
            lastImproveTime_ = 0;
        }
        return kCheck;
    }
    // A stage begun while the loss was high still delays the raise after the loss has dropped.
    // After a completed raise lastImproveTime_ is 0, and the pace comes from MayIncrease()
    // instead.
    if (elapsed < interval) {
        NETATE_TRACE(4, 2, 0,
                     "#improve# loss is small!!keep bitrate timeinternal diff(%d)! avgloss %d conloss %d bitrate %d "
                     "recv %d",
                     static_cast<int>(elapsed), avgLoss_, consttLoss_, static_cast<int>(bitRate_ / 1000),
                     static_cast<int>(remoteAvgRevBitRate_ / 1000));
        return kCheck;
    }
    // avgLoss_ can already be low while the five-loss mean is still high; the rate then holds and
    // both run counters restart.
    uint8_t recent = MeanOfFiveLosses();
    if (recent > consttLoss_ + 8) {
        NETATE_TRACE(4, 2, 0, "#improve# avgLoss %d longLoss %d conLoss %d bps %d recv %d", avgLoss_, recent,
                     consttLoss_, static_cast<int>(bitRate_ / 1000), static_cast<int>(remoteAvgRevBitRate_ / 1000));
        cntDecrease_ = 0;
        cntIncrease_ = 0;
        return kHold;
    }
    // Closes any pending stage. The step set next is a twentieth of the rate, kept within 10000 to
    // 30000: 100000 gives 10000, 400000 gives 20000, 1000000 gives 30000.
    checkTimes_ = 0;
    lastImproveTime_ = 0;
    *change = static_cast<int32_t>(std::clamp(bitRate_ / 20, 10000u, 30000u));
    cntIncrease_ += 1;
    cntDecrease_ = 0;
    // 255 marks that no least loss of a previous window is available; the current background then
    // stands in, so the minimum below can lower it but not raise it.
    uint8_t least = leastLossLast_ == 255 ? consttLoss_ : leastLossLast_;
    NETATE_TRACE(4, 2, 0, "#BWE# set constant lossrate to %d according to least lostrate in %d second", least, 10);
    // Since recent is at most consttLoss_ + 8 here, the background rises by no more than 8 in one
    // pass.
    consttLoss_ = std::min(recent, least);
    NETATE_TRACE(4, 2, 0, "#improve# bitrate %d change %d recv %d conloss %d longLoss %d",
                 static_cast<int>(bitRate_ / 1000), *change / 1000, static_cast<int>(remoteAvgRevBitRate_ / 1000),
                 consttLoss_, recent);
    return kIncrease;
}

// Turns the delay and loss trends into an action, passes it through the state kept in lastState_,
// and lifts the result to a floor taken from the remote received rate. It reads entry 0 of the
// histories as the current sample, so the new samples must be pushed before the call.
uint32_t BandwidthManagement::RateFromLossAndDelay()
{
    int64_t now = Now();
    const uint16_t *d = smoothedDelayHistory_;
    // The trend is the newest change plus 0.8 of the change before it. Delays of 200, 150, 140,
    // 100 from newest to oldest give 50 + 0.8 * 50 = 90, which is in the smallest cut tier. In
    // extended mode the fixed -20 stays under all delay thresholds, so loss alone decides.
    float factorRtt = extendedMode_ ? -20.0f
                                    : static_cast<float>(d[0] - d[1]) + 0.8f * static_cast<float>(d[1] - d[3]);
    const uint8_t *l = lossHistory_;
    float factorLoss = static_cast<float>(l[0] - l[1]) + 0.8f * static_cast<float>(l[1] - l[2]);
    NETATE_TRACE(4, 2, 0, "#BWE# extend %d factorRTT %2.3f factorLoss %2.3f leastLoss %d(%d) _consttLoss %d _avgLoss %d",
                 extendedMode_ ? 1 : 0, static_cast<double>(factorRtt), static_cast<double>(factorLoss),
                 leastLossNow_, leastLossLast_, consttLoss_, avgLoss_);
    // In the first three steps the background loss is the mean of the samples so far: a first loss
    // of 8 followed by 4 gives 8, then 6.
    if (startupCount_ < 3) {
        startupCount_ = static_cast<uint16_t>(startupCount_ + 1);
        uint32_t sum = 0;
        for (int32_t i = 0; i < startupCount_; ++i) {
            sum += lossHistory_[i];
        }
        consttLoss_ = static_cast<uint8_t>(sum / startupCount_);
    }
    int32_t change = 0;
    int32_t action = kHold;
    int32_t rate = static_cast<int32_t>(bitRate_);
    // Tiers are tested from strongest to weakest, and either trend is enough to select one. As the
    // changes are negative, std::max picks the smaller cut: 200000 gives -40000, while 400000
    // would give -80000 and is held to -50000. rate must be signed for this.
    if (factorRtt > 150 || factorLoss > 15) {
        change = std::max(-rate / 5, -50000);
        cntDecrease_ += 2;
        cntIncrease_ = 0;
        action = kDecrease;
    } else if (factorRtt > 100 || factorLoss > 12) {
        change = std::max(-rate / 10, -30000);
        cntDecrease_ += 1;
        cntIncrease_ = 0;
        action = kDecrease;
    } else if (factorRtt > 50 || factorLoss > 8) {
        change = std::max(-rate / 20, -15000);
        cntDecrease_ += 1;
        cntIncrease_ = 0;
        action = kDecrease;
    } else if (factorRtt > 20 || factorLoss > 4) {
        // A mild rise is too small for a cut but rules out a raise; clearing both counters ends
        // any run in progress.
        cntDecrease_ = 0;
        cntIncrease_ = 0;
        action = kHold;
    } else {
        action = ImproveCheck(&change);
    }

    int64_t n = bitRate_;
    uint32_t state = 1;
    // Direction cannot reverse in one step. A cut asked for in state 0, or a raise asked for in
    // state 2, changes nothing but the state, which becomes 1; the rate moves on the next step if
    // the trend still asks for it. A request refused by its gate keeps state 0 or 2.
    switch (lastState_) {
        case 0:
            if (action == kIncrease) {
                if (MayIncrease()) {
                    n = static_cast<int64_t>(bitRate_) + change;
                    lastIncreaseTime_ = now;
                }
                state = 0;
            }
            break;
        case 2:
            if (action == kDecrease) {
                if (MayDecrease()) {
                    n = static_cast<int64_t>(bitRate_) + change;
                    lastDecreaseTime_ = now;
                }
                state = 2;
            }
            break;
        // From the holding state the first cut is applied at once, without the 300 ms wait or
        // history test of MayDecrease(). A raise still needs MayIncrease().
        default:
            if (action == kDecrease) {
                if (cntDecrease_ >= 0) {
                    n = static_cast<int64_t>(bitRate_) + change;
                    lastDecreaseTime_ = now;
                    state = 2;
                }
            } else if (action == kIncrease && cntIncrease_ >= 0 && MayIncrease()) {
                n = static_cast<int64_t>(bitRate_) + change;
                lastIncreaseTime_ = now;
                state = 0;
            }
            break;
    }
    // Never under what the remote receives.
    uint32_t floor = 32000;
    // The two formulas meet at 100000, where both give 90000. A received rate of 200000 gives
    // 180000, one of 50000 gives 40000.
    if (remoteAvgRevBitRate_ > 100000) {
        floor = static_cast<uint32_t>(remoteAvgRevBitRate_ * 0.9);
    } else if (remoteAvgRevBitRate_ > 32000) {
        floor = remoteAvgRevBitRate_ - 10000;
    }
    // The floor also wins over a cut and can lift the rate: with bitRate_ 200000 and a received
    // rate of 300000 the result is 270000. Negative values are removed before the conversion to
    // unsigned.
    uint32_t result = static_cast<uint32_t>(std::max<int64_t>(std::max<int64_t>(n, 0), floor));
    NETATE_TRACE(4, 2, 0,
                 "calculate_results:facRtt %2.4f facLoss %2.4f _cntDecrease %d _cntIncrease %d ChangeValue %d _bitRate "
                 "%u newBitRate %u laststate %u nowstate %u",
                 static_cast<double>(factorRtt), static_cast<double>(factorLoss), cntDecrease_, cntIncrease_, change,
                 bitRate_, result, lastState_, state);
    lastState_ = state;
    return result;
}

// Looks from start towards older entries, at most seven. A fall counts 1, or 2 when the next newer
// entry within the scan also fell, and more than 2 is rapid: two falls in a row (1 + 2) are
// enough, scattered ones need three. A rise ends the scan with a negative result.
bool BandwidthManagement::IsRapidDecrease(int32_t start, int32_t *end) const
{
    int32_t count = 0;
    int32_t i = start;
    *end = start;
    for (int32_t examined = 0; examined < 7 && i < kBweHistory; ++examined, ++i) {
        if (directionHistory_[i] == kRose) {
            count = 0;
            break;
        }
        if (directionHistory_[i] == kFell) {
            count += (i != start && directionHistory_[i - 1] == kFell) ? 2 : 1;
        }
        if (count > 2) {
            // The break skips the loop's own increment. *end has to lie one past the last counted
            // fall, because UpdateBwCeiling() starts its search for the preceding rise there.
            ++i;
            break;
        }
    }
    *end = i;
    NETATE_TRACE(4, 2, 0, "#BWE# startindex %u endindex %u rapidDec %d", start, *end, count > 2 ? 1 : 0);
    return count > 2;
}

// Mirror of IsRapidDecrease() over up to 15 entries: a fall ends the scan, and more than 2 points
// of rises make it rapid.
bool BandwidthManagement::IsRapidIncrease(int32_t start, int32_t *end) const
{
    *end = start;
    // 45 + 15 is exactly kBweHistory, so from a later start the full span would not fit.
    if (start > 45) {
        NETATE_TRACE(4, 2, 0, "#BWE# exceed range!index %u range %u max %u", start, 15, kBweHistory);
        return false;
    }
    int32_t count = 0;
    int32_t i = start;
    for (int32_t examined = 0; examined < 15 && i < kBweHistory; ++examined, ++i) {
        if (directionHistory_[i] == kFell) {
            count = 0;
            break;
        }
        if (directionHistory_[i] == kRose) {
            count += (i != start && directionHistory_[i - 1] == kRose) ? 2 : 1;
        }
        if (count > 2) {
            ++i;
            break;
        }
    }
    *end = i;
    NETATE_TRACE(4, 2, 0, "#BWE# startindex %u endindex %u israpidIncrease %d", start, *end, count > 2 ? 1 : 0);
    return count > 2;
}

// Ends a run of estimates above the ceiling. The zero base makes the next run start from ceiling_
// again; attemptToggle_ is deliberately not part of the reset and carries over.
void BandwidthManagement::ClearAttempts()
{
    aboveCeiling_ = false;
    attempts_ = 0;
    attemptBase_ = 0;
}

// Learns the path's limit from a rapid fall after a rapid rise, then bounds v in sequence:
// stop-upward cap, gradual attempts above the ceiling, and a comparison of sent with received
// rate. Later steps overrule earlier ones, and the largest allowed fall comes last. It changes the
// ceiling and stop-upward state as it goes, so it is meant to run once per estimate.
uint32_t BandwidthManagement::UpdateBwCeiling(uint32_t v)
{
    int64_t now = Now();
    uint32_t quickKbps = 60;
    // The step sizes follow the incoming v, not bitRate_, and stay fixed for this call even when v
    // is lowered further down.
    if (v < 600000) {
        exceedBitrate_ = 20000;
        maxDownBitrate_ = 30000;
        quickUpwardBandwidth_ = 60000;
    } else if (v < 1200000) {
        exceedBitrate_ = 50000;
        maxDownBitrate_ = 60000;
        quickUpwardBandwidth_ = 90000;
        quickKbps = 90;
    } else {
        exceedBitrate_ = 80000;
        maxDownBitrate_ = 90000;
        quickUpwardBandwidth_ = 120000;
        quickKbps = 120;
    }
    NETATE_TRACE(4, 2, 0, "#RTP# ExceedBitrate %d _MaxDownBitrate %d _QuickUpwardBandwidth %d",
                 static_cast<int>(exceedBitrate_ / 1000), static_cast<int>(maxDownBitrate_ / 1000),
                 static_cast<int>(quickKbps));
    // When the sender does not follow the estimate, the received rate says little about the path.
    // Attempts and stop-upward are dropped, the learned ceiling_ is kept, and v passes without any
    // bound.
    if (!IsSendBitrateFollowEstimate()) {
        NETATE_TRACE(4, 2, 0, "#BWE# send bitrate do not follow!do not limit ceiling bitrate!now ceiling %u",
                     ceiling_ / 1000);
        ClearAttempts();
        stopUpward_ = false;
        wifiLimit_ = 1500000;
        stopUpwardTime_ = 0;
        return v;
    }
    // Must come before the code below, which divides by the received rate.
    if (remoteAvgRevBitRate_ == 0) {
        NETATE_TRACE(4, 2, 0, "#BWE# no feedback received bitrate!no need to limit ceiling bitrate");
        return v;
    }
    // q is the share that survives background loss, k its inverse, used to scale received rates up
    // to what was sent. A consttLoss_ of 26 gives q of about 0.90, so 300000 received stands for
    // about 334000 sent. Losses up to 7 or above 128 are ignored, which also keeps k between 1 and
    // 2.
    float q = static_cast<float>(256 - consttLoss_) / 256.0f;
    if (q > 0.97f || q < 0.5f) {
        q = 1.0f;
    }
    float k = 1.0f / q;
    const float remote = static_cast<float>(remoteAvgRevBitRate_);
    NETATE_TRACE(4, 2, 0,
                 "#BWE# ExceedBitrate %u MaxDecreaseBitrate %u constant lossrate %u constantLossCoefficient %3.2f "
                 "ceilingCoefficient %3.2f",
                 exceedBitrate_ / 1000, maxDownBitrate_ / 1000, static_cast<unsigned>(consttLoss_),
                 static_cast<double>(q), static_cast<double>(k));

    int32_t decEnd = 0;
    int32_t incEnd = 0;
    // The order matters: decEnd is where the search for the rise begins. Directions 3, 3, 1, 1
    // from the newest give decEnd 2 and incEnd 4 and match.
    if (IsRapidDecrease(0, &decEnd) && IsRapidIncrease(decEnd, &incEnd)) {
        // A fall right after a rise: the path's limit is what the remote
        // received then.
        float x = q * static_cast<float>(avgSentBitRate_);
        uint32_t u = static_cast<uint32_t>(k * remote);
        NETATE_TRACE(4, 2, 0,
                     "#BWE# find change from 0 - %u (dec) to %u(inc) _avgSentBitRate %u _remoteAvgRevBitRate %u diff %u "
                     "ratio %u",
                     decEnd, incEnd, avgSentBitRate_ / 1000, remoteAvgRevBitRate_ / 1000,
                     static_cast<uint32_t>(x > remote ? (x - remote) / 1000 : 0),
                     static_cast<uint32_t>(remote > 0 ? x * 100 / remote : 0));
        // The ceiling moves only if the sent rate, less background loss, clearly exceeds the
        // received one. With q = 1, exceedBitrate_ 20000, 330000 sent and 300000 received, the
        // ceiling becomes 300000.
        if (remote + static_cast<float>(exceedBitrate_) < x || remote * 1.05f < x) {
            NETATE_TRACE(4, 2, 0, "#BWE# change ceiling from %u to %u --- send %u recv %u diff %d ratio %d", ceiling_,
                         u, avgSentBitRate_, remoteAvgRevBitRate_, static_cast<int>(x - remote),
                         static_cast<int>(x * 100 / remote));
            ceiling_ = u;
        }
        // The first rapid change only stores its limit. When a later one lands close to it, the
        // limit is taken as real and upward steps stop for 30 s times stopUpwardTimeInternal_,
        // which grows to 3 on repeats above 350000 and is 1 otherwise. Limits of 390000 and 400000
        // give wifiLimit_ 400000.
        if (lastRapidRecv_ != 0) {
            uint32_t hi = std::max(u, lastRapidRecv_);
            uint32_t lo = std::min(u, lastRapidRecv_);
            if (hi - lo < exceedBitrate_ || hi < 1.1 * lo) {
                stopUpward_ = true;
                wifiLimit_ = hi;
                stopUpwardTimeInternal_ = wifiLimit_ > 350000 ? std::min(stopUpwardTimeInternal_ + 1, 3u) : 1u;
                stopUpwardTime_ = now;
            }
            NETATE_TRACE(4, 2, 0,
                         "#BWE# get wifi bandwidth limit %u last remote receive %u this %u stopflag %d "
                         "StopUpwardTimeInternal %d",
                         wifiLimit_ / 1000, lastRapidRecv_ / 1000, u / 1000, stopUpward_ ? 1 : 0,
                         static_cast<int>(stopUpwardTimeInternal_));
        }
        lastRapidRecv_ = u;
    }

    if (stopUpward_) {
        // During the period v is held to nine tenths of the limit, 360000 for 400000. On expiry
        // the multiplier is kept, so the next repeat can stop for longer.
        if (now - stopUpwardTime_ < static_cast<int64_t>(stopUpwardTimeInternal_) * 30000) {
            uint32_t limited = std::min(v, wifiLimit_ * 9 / 10);
            NETATE_TRACE(4, 2, 0, "#BWE# stop upward bandwidth estimate!!!change bwe from %u to %u _StopUpwardTimeInternal %d",
                         v / 1000, limited / 1000, static_cast<int>(stopUpwardTimeInternal_));
            v = limited;
        } else {
            stopUpward_ = false;
            wifiLimit_ = 1500000;
            stopUpwardTime_ = 0;
        }
    }

    if (ceiling_ == 0 || v <= ceiling_) {
        ClearAttempts();
    } else {
        aboveCeiling_ = true;
        if (attemptBase_ == 0) {
            attemptBase_ = ceiling_;
        }
        uint32_t old = v;
        // A raise of more than 3 percent over the last granted value falls back to that value, so
        // the climb above the ceiling stays in small steps.
        if (v > bitRate_ && v > 1.03 * attemptBase_) {
            v = attemptBase_;
        }
        uint32_t w = std::min(v, bitRate_);
        // Holds a raise on one call and lets it through on the next. With the toggle at 0,
        // bitRate_ and ceiling 300000 and v 305000, the first call gives 300000 and the second
        // 305000.
        if (attemptToggle_ != 1) {
            attemptToggle_ = static_cast<uint8_t>(attemptToggle_ + 1);
            v = w;
        } else {
            attemptToggle_ = 0;
        }
        attemptBase_ = v;
        attempts_ = static_cast<uint8_t>(attempts_ + 1);
        NETATE_TRACE(4, 2, 0, "#BWE# set attemp times %u counter %d from old %u to bitrate %u", attempts_,
                     attemptToggle_, old / 1000, v / 1000);
        const float s0 = static_cast<float>(sendHistory_[0]);
        const float s1 = static_cast<float>(sendHistory_[1]);
        const float r0 = static_cast<float>(recvHistory_[0]);
        const float r1 = static_cast<float>(recvHistory_[1]);
        const float c = static_cast<float>(ceiling_);
        // Two samples in a row with sending over 1.1 times the scaled received rate, and receiving
        // above 90 percent of the ceiling, mean the path is full near the ceiling. With k = 1,
        // ceiling 300000, 320000 sent and 280000 received, v drops to 270000.
        if (k * 1.1f * r0 < s0 && 0.9f * c < k * r0 && k * 1.1f * r1 < s1 && 0.9f * c < k * r1) {
            NETATE_TRACE(4, 2, 0, "#BWE# now send %u recv %u --- last send %u recv %u changeESBW from %u to %u",
                         sendHistory_[0], recvHistory_[0], sendHistory_[1], recvHistory_[1], v, ceiling_ * 9 / 10);
            ClearAttempts();
            // If the two received samples average over 1.2 times the ceiling, the ceiling was too
            // low and is raised before v is taken from it.
            if (2.4f * c < k * (r0 + r1)) {
                NETATE_TRACE(4, 2, 0, "#BWE# change ceiling from %u to %3.0f --- recv_0 %u recv_1 %u", ceiling_,
                             static_cast<double>(1.2f * c), recvHistory_[0], recvHistory_[1]);
                ceiling_ = static_cast<uint32_t>(1.2 * ceiling_);
            }
            v = ceiling_ * 9 / 10;
        }
        // Both tests below need a long run of attempts, so a ClearAttempts() above, or in the
        // first of them, keeps the later ones from acting in the same call.
        if (attempts_ > 15 && 1.2f * static_cast<float>(ceiling_) < k * remote) {
            NETATE_TRACE(4, 2, 0, "#BWE# up estimate times %u exceed %u,change ceiling bitrate %u to %u", attempts_,
                         15, ceiling_, static_cast<uint32_t>(k * remote));
            ClearAttempts();
            ceiling_ = static_cast<uint32_t>(k * remote);
        }
        int32_t incEndFromNow = 0;
        bool rising = IsRapidIncrease(0, &incEndFromNow);
        NETATE_TRACE(4, 2, 0, "#BWE# upward times %u exceed %u recvkbps %u CeilingKbps %u increaseFlag %d", attempts_,
                     10, static_cast<uint32_t>(k * remote / 1000), static_cast<uint32_t>(1.1 * ceiling_ / 1000),
                     rising ? 1 : 0);
        // A steady rise with the remote receiving over 1.1 times the ceiling shows that the
        // ceiling is outdated. Quick upward then relaxes MayIncrease() and the jitter check.
        if (rising && attempts_ > 10 && 1.1f * static_cast<float>(ceiling_) < k * remote) {
            quickUpward_ = true;
            NETATE_TRACE(4, 2, 0, "#BWE# upward start quick upward!!change ceiling from %u to %u", ceiling_ / 1000,
                         1500u);
            ClearAttempts();
            ceiling_ = 1500000;
        }
    }

    // Sending well beyond what arrives replaces v altogether: with k = 1, 360000 sent and 300000
    // received give 270000. From a scaled received rate of 100000 upward the 50000 margin is the
    // tighter test.
    if (avgSentBitRate_ > 1.5f * k * remote || avgSentBitRate_ > k * remote + 50000) {
        uint32_t limited = remoteAvgRevBitRate_ * 9 / 10;
        NETATE_TRACE(4, 2, 0, "#BWE# send bitrate %u exceed recv bitrate %u ratio %d value %d change newbitrate to %u",
                     avgSentBitRate_ / 1000, remoteAvgRevBitRate_ / 1000,
                     static_cast<int>(avgSentBitRate_ * 100.0f / remote),
                     static_cast<int>((static_cast<float>(avgSentBitRate_) - remote) / 1000), limited / 1000);
        v = limited;
    }
    if (ceiling_ <= 150000) {
        ceiling_ = 150000;
    }
    // Placed last so that it limits every reduction above. With bitRate_ 500000 and an incoming v
    // below 600000, a v lowered to 270000 is returned as 470000. The condition prevents the
    // unsigned subtraction from wrapping.
    if (bitRate_ >= maxDownBitrate_) {
        v = std::max(v, bitRate_ - maxDownBitrate_);
    }
    return v;
}

}  // namespace vme_v_netate
