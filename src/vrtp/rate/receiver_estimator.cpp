/*
 * Turns the loss, delay and rate histories of one receiving stream into a network state for each
 * closed period. UpdateNetStatistics closes the period and refreshes slopes, jitter figures and
 * the delay floor; GetCurrentNetState then reads them and must follow it. Estimator runs the
 * queue, delay and loss rules in a fixed order, and WetherCacheIsEmpty may turn their verdict into
 * a hold. The rules share m_reduceWait and two counters, so a reduction by one of them delays the
 * others. In the histories index 0 is the newest period, and the private helpers rely on the
 * caller holding m_packetLock.
 */
#include "vrtp/rate/receiver_estimator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vrtp/base/clock.h"
#include "vrtp/base/history_list.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

namespace {

constexpr float kDelayRiseLevel = 20.0F / 3.0F;
constexpr float kRecvReduceLevel = 8.0F / 3.0F;

// The delay and loss-slope rule: rising four times in a row to more than 10,
// or three times above 20/3.
bool DelayRise(const float *s)
{
    // Index 0 is the newest slope. 11, 8, 5, 2 passes by the first test although 5 is under the
    // level, while 7, 7, 7 passes by the second without rising at all.
    return (s[3] < s[2] && s[2] < s[1] && s[1] < s[0] && s[0] > 10.0F) ||
           (s[0] > kDelayRiseLevel && s[1] > kDelayRiseLevel && s[2] > kDelayRiseLevel);
}

// Accepts three newest slopes above 8 without asking for a climb, or four climbing ones that end
// above 12: 13, 7, 4, 1 passes by the second test.
bool SendRise(const float *s)
{
    return (s[0] > 8.0F && s[1] > 8.0F && s[2] > 8.0F) ||
           (s[3] < s[2] && s[2] < s[1] && s[1] < s[0] && s[0] > 12.0F);
}

// The level is positive, so a receive rate that still grows a little counts as reduced: slopes of
// 2, 2, 2 pass. This is used beside a rising send rate, where weak growth already means the
// receiver falls behind. A steady fall such as 2, 4, 6, 8 (newest first) passes too, though only
// its newest value is under the level.
bool RecvReduce(const float *s)
{
    return (s[0] < kRecvReduceLevel && s[1] < kRecvReduceLevel && s[2] < kRecvReduceLevel) ||
           (s[3] > s[2] && s[2] > s[1] && s[1] > s[0] && s[0] < kRecvReduceLevel);
}

// A fit that fails reads as a flat line. The tests that ask for a slope above a positive level
// then do not fire, but RecvBitRateSmooth takes the same 0 as smooth.
float FitOrZero(const int32_t *list, int32_t n, bool normalise)
{
    float slope = 0.0F;
    if (BaseEstimator::LinearFitting(list, static_cast<int32_t>(NetStatistics::kHistory), n, normalise, slope) != 0) {
        return 0.0F;
    }
    return slope;
}

// n must be above 0, since it is the divisor; both callers check their period count first. The
// mean is cut toward zero.
int32_t MeanOf(const int32_t *list, int32_t n)
{
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        sum += list[i];
    }
    return static_cast<int32_t>(sum / n);
}

bool AllAtLeast(const int32_t *list, int32_t n, int32_t level)
{
    return std::all_of(list, list + n, [level](int32_t v) { return v >= level; });
}

bool AllBelow(const int32_t *list, int32_t n, int32_t level)
{
    return std::all_of(list, list + n, [level](int32_t v) { return v < level; });
}

}  // namespace

ReceiverEstimator::ReceiverEstimator(uint32_t connectionId)
    : NetStatistics(false, VrtpPacketId{connectionId, VRTP_ID_UNSET}), BaseEstimator(connectionId)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "enter connection %u", connectionId);
}

// The slopes move back together with the base histories, so that slope i and period i stay the
// same age. Slot 0 is then rewritten by FitSlope when the next period closes.
void ReceiverEstimator::MoveNetStatisticsBack()
{
    NetStatistics::MoveNetStatisticsBack();
    for (auto &history : m_slope) {
        HistoryShift(history, kHistory);
    }
}

// Clears what is tied to reported estimates. With each estimate at 0, EstimateCount gives 0 until
// SetCurrentBitRate brings a new one.
void ReceiverEstimator::InitNetStatisticsParams()
{
    NetStatistics::InitNetStatisticsParams();
    std::fill(m_estimateRate, m_estimateRate + kHistory, 0);
    std::fill(m_aveDelayInter, m_aveDelayInter + kHistory, 0);
    std::fill(m_aveLostInter, m_aveLostInter + kHistory, 0);
    m_countAfterSetBit = 0;
}

// m_delayFloor and m_floorCreepCount need no reset here: with m_haveDelayFloor false,
// StandingDelay gives 0, and the next period with packets sets both anew.
void ReceiverEstimator::ClearMeasurement()
{
    NetStatistics::ClearMeasurement();
    for (auto &history : m_slope) {
        std::fill(history, history + kHistory, 0.0F);
    }
    // A restarted measurement may start its relative delay afresh.
    m_haveDelayFloor = false;
    m_floorPeriods = 0;
    m_spreadPeriods = 0;
    m_standingPeriods = 0;
}


// A failed fit leaves slot 0 as it was instead of writing 0, so a gap in the data does not look
// like a sudden end of a trend. FitOrZero makes the opposite choice.
void ReceiverEstimator::FitSlope(SlopeIndex index, const int32_t *list, int32_t n, bool normalise)
{
    float slope = 0.0F;
    if (LinearFitting(list, static_cast<int32_t>(kHistory), n, normalise, slope) == 0) {
        m_slope[index][0] = slope;
    }
}

void ReceiverEstimator::UpdateNetStatistics()
{
    CriticalSectionScoped hold(m_packetLock);
    // Taken before the base class closes the period, so that it holds the count of the period
    // being closed. GetCurrentNetState later uses it to tell an empty period from a measured one.
    m_periodPackets = m_windowPackets;
    NetStatistics::UpdateNetStatistics();

    // An estimate already at the ceiling for more than 12 periods is treated like a newly reported
    // one: the count starts over and becomes 1 just below, which keeps the GetSetBit rules quiet
    // until it reaches 4 again.
    if (m_countAfterSetBit > 12 && m_estimateRate[0] >= static_cast<int32_t>(kMaxBitrate)) {
        HistoryShift(m_estimateRate, kHistory);
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "maxBitrate: %u, m_estimateRate: 0 %u, 1 %u, 2 %u, 3 %u",
                      kMaxBitrate, m_estimateRate[0], m_estimateRate[1], m_estimateRate[2], m_estimateRate[3]);
        m_countAfterSetBit = 0;
    }
    ++m_countAfterSetBit;
    // An interval of 0 would divide by zero. Here the value can only grow; the reductions are what
    // bring it down, through BitsOverTwoPeriods.
    if (m_intervalList[0] != 0) {
        m_maxRecvData = std::max(m_maxRecvData, static_cast<uint32_t>(m_bitsList[0] / m_intervalList[0]));
    }
    // Each fit covers the newest 6 or 12 periods and fills slot 0 of its own history. These must
    // run before GetCurrentNetState, whose rules compare up to four successive slopes.
    FitSlope(SHORT_SEND, m_sendBR, 6, true);
    FitSlope(SHORT_RECV, m_recvBR, 6, true);
    FitSlope(SHORT_LOST, m_lostRate, 12, false);
    FitSlope(LONG_SEND, m_sendBR, 12, true);
    FitSlope(LONG_RECV, m_recvBR, 12, true);
    FitSlope(SHORT_DELAY, m_aveDelay, 6, false);
    FitSlope(LONG_DELAY, m_aveDelay, 12, false);
    UpdateInherentDelalyAndJitter();
    if (m_periodPackets > 0) {
        // The floor creeps up by kFloorCreepMs once every kFloorCreepPeriods
        // periods: a clock drift of 200 ppm, far more than clocks drift,
        // and far less than a queue that a link just at its rate lets grow.
        m_floorCreepCount = m_haveDelayFloor ? (m_floorCreepCount + 1) % kFloorCreepPeriods : 0;
        // The count is 0 in the first measured period and comes back to 0 ten measured periods
        // later, when the floor may rise by 1 ms. A floor of 12 becomes 13 then, unless the newest
        // delay is lower; a lower delay pulls the floor down at once. Empty periods neither move
        // the floor nor advance the count.
        const int32_t creep = m_haveDelayFloor && m_floorCreepCount == 0 ? kFloorCreepMs : 0;
        m_delayFloor =
            m_haveDelayFloor ? std::min(m_delayFloor + creep, m_aveDelay[0]) : std::min(0, m_aveDelay[0]);
        m_haveDelayFloor = true;
    }
}

int32_t ReceiverEstimator::StandingDelay() const
{
    // Without a floor there is nothing to measure against, so the answer is 0. With a delay of 130
    // and a floor of 20 it is 110.
    return m_haveDelayFloor ? std::max(0, m_aveDelay[0] - m_delayFloor) : 0;
}

int32_t ReceiverEstimator::EstimatorByStandingQueue()
{
    // The counters advance before any return, so they count each evaluated period and not only
    // those in which a reduction was possible.
    ++m_sinceStandingReduce;
    m_floorPeriods = std::min(m_floorPeriods + 1, kFloorSettledPeriods);
    const int32_t standing = StandingDelay();
    // The path's own jitter is not a queue: the margin grows with it.
    const int32_t level = kStandingQueueMs + m_pathJitter;
    // One period at or under the level starts the row again. With a path jitter of 30 the level is
    // 80, so 81 counts and 80 does not.
    m_standingPeriods = standing > level ? m_standingPeriods + 1 : 0;
    // The rules of delay and loss have the start to themselves, and a
    // reduction is judged first while it is held (a queue that does not
    // empty then reduces again by the hold's own rule): the queue is judged
    // only once the floor has settled and when no reduction is.
    if (m_standingPeriods < 2 || m_sinceStandingReduce < 2 || m_reduced || m_floorPeriods < kFloorSettledPeriods) {
        return 0;
    }
    // A queue that fell by more than the margin in the newest period is
    // draining: the sender already sends below what the link carries (a
    // link that widened again after a dip empties seconds of queue within
    // one), and a reduction now would only hold the climb back.
    if (m_aveDelay[0] + kStandingQueueMs < m_aveDelay[1]) {
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "no reduction: the queue drains (%d ms, %d ms before)",
                      m_aveDelay[0], m_aveDelay[1]);
        return 0;
    }
    // Estimator sets this flag just before the call. Returning here, ahead of the lines below,
    // keeps a vanished queue from lengthening the shared wait.
    if (m_queueGone) {
        return 0;
    }
    m_sinceStandingReduce = 0;
    // A reduction by delay as the rules of delay make one: the next waits.
    m_reduceWait += 4;
    m_countLastReduceByDelay = 0;
    m_countLastReduceByLost = 0;
    m_delayReduced = true;
    m_maxRecvData = BitsOverTwoPeriods();
    const int32_t result = ReduceResult(512, 15, 20);
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "netState:%d, standing queue %d ms above floor %d", result, standing,
                  m_delayFloor);
    return result;
}

void ReceiverEstimator::UpdateInherentDelalyAndJitter()
{
    int32_t delays[kHistory];
    int32_t spreads[kHistory];
    // Sorting is done on copies, because the histories themselves must stay in order of time for
    // the line fits.
    std::copy(m_aveDelay, m_aveDelay + kHistory, delays);
    std::copy(m_jitter, m_jitter + kHistory, spreads);
    std::sort(delays, delays + kHistory);
    std::sort(spreads, spreads + kHistory);
    int32_t delaySum = 0;
    // Mean of the sorted delays at positions 8 to 15, leaving out the eight lowest, so a few very
    // short delays do not pull the reference down.
    for (uint32_t i = 8; i < 16; ++i) {
        delaySum += delays[i];
    }
    m_minAveDelay = delaySum / 8;
    int32_t spreadSum = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        spreadSum += spreads[i];
    }
    // The mean of the eight smallest spreads, but never under 40, so that the delay rules keep a
    // margin on a path with almost no jitter.
    m_minJitter = std::max(spreadSum / 8, 40);
    // The path's own spread from the periods measured after the first: the
    // first period's spread is its delay against the empty history (a
    // start-up queue's own), and the history starts as copies of it.
    m_spreadPeriods = std::min(m_spreadPeriods + 1, static_cast<int32_t>(kHistory) + 1);
    const int32_t measured = m_spreadPeriods - 1;
    if (measured <= 0) {
        m_pathJitter = 0;
        return;
    }
    // Only entries measured since the restart are used. After ten closed periods measured is 9 and
    // the three smallest spreads are averaged; with one or two measured entries the division gives
    // 0, and the maximum above keeps a single entry.
    std::copy(m_jitter, m_jitter + measured, spreads);
    std::sort(spreads, spreads + measured);
    const int32_t lower = std::max(1, measured / 3);
    int64_t lowerSum = 0;
    for (int32_t i = 0; i < lower; ++i) {
        lowerSum += spreads[i];
    }
    m_pathJitter = static_cast<int32_t>(lowerSum / lower);
}

void ReceiverEstimator::GetCurrentNetState(RecvNetState &state)
{
    CriticalSectionScoped hold(m_packetLock);
    state = RecvNetState{};
    // Estimator runs in one branch only. Without this reset, the flag of an earlier period would
    // force standingDelay to 0 in an abnormal or empty one.
    m_queueGone = false;
    state.lostRate = static_cast<uint16_t>(m_lostRate[0]);
    state.recvBR = static_cast<uint16_t>(m_recvBR[0]);
    state.sendBR = static_cast<uint16_t>(m_sendBR[0]);
    state.maxRecvData = static_cast<uint16_t>(m_maxRecvData);
    state.longTermLostRate = static_cast<uint16_t>(m_longTermLostRate[0]);
    state.jitter = static_cast<int16_t>(m_jitter[0]);
    state.aveDelay = static_cast<int16_t>(m_aveDelay[0]);
    state.jitter4RL = static_cast<int16_t>(m_aveDelay[0] - m_aveDelay[1]);
    state.rtt4RL = static_cast<int16_t>(m_aveDelay[0]);
    state.maxRecvBR = static_cast<uint16_t>(m_maxRecvBR);
    state.curRecvBr500ms = m_curRecvBr500ms;
    if (m_abnormal) {
        state.netState = NET_STATE_REDUCE_10;
        state.stateType = NET_STATE_TYPE_ABNORMAL;
        // The base version is named explicitly because the override in this class is empty; a
        // plain virtual call would reset nothing. It comes after the fields above have been copied
        // into the report.
        NetStatistics::UpdateNetSTatistics4Abnormal();
    } else if (m_periodPackets > 0) {
        state.netState = Estimator();
        state.stateType = m_stateType;
    } else {
        // A period without packets gives no evidence, so no rule runs and the reduction counters
        // stand still.
        state.netState = NET_STATE_HOLD;
        state.stateType = NET_STATE_TYPE_NO_PACKETS;
        if (!m_dataSeen) {
            NetStatistics::UpdateNetSTatistics4Abnormal();
        }
    }
    state.delayRising = m_delayRising ? 1 : 0;
    // What stands beyond the path's own spread: a jittery path's periods
    // stand above their floor by that much without any queue.
    state.standingDelay =
        m_queueGone ? 0 : static_cast<uint16_t>(std::min(std::max(0, StandingDelay() - m_pathJitter), 65535));
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_estimatorId,
                  "netState:%2d,stateType:%d,netJitter:%d,lostRate:%2u,longTermLostRate:%2u,aveDelay:%4d,"
                  "minAveDelay:%4d,minJitter:%4d,recvBR:%4u,maxRecvData:%4d,maxRecvBR:%5u,lostTimes:%2u,lostSize:%2u,"
                  "jitter4RL:%d,rtt4RL:%d",
                  state.netState, state.stateType, static_cast<int32_t>(m_netJitter), state.lostRate,
                  state.longTermLostRate, state.aveDelay, m_minAveDelay, m_minJitter, state.recvBR,
                  static_cast<int32_t>(m_maxRecvData), state.maxRecvBR, state.lostTimes, state.lostSize,
                  state.jitter4RL, state.rtt4RL);
}

bool ReceiverEstimator::QueueHasGone()
{
    // A period whose mean stands high while its newest packets are back at
    // the floor held a queue that has gone: after an outage the link
    // delivers the packets it kept at once, and those that follow meet no
    // queue (a 1.7 s outage on a wide link reduced 3714 kbit/s to 437 by
    // the delay rules and the drain, and the video took 8-14 s to come back
    // instead of 4).
    const int32_t level = kStandingQueueMs + m_pathJitter;
    int32_t newest = 0;
    // With a floor of 10 and a level of 70, a mean of 300 and a newest slot of 60 mean the queue
    // has gone: 290 is above the level, 50 is not. If NewestSlotDelay gives no value the queue is
    // taken as still there. The order of the tests matters, since newest is compared only after it
    // was filled.
    if (!m_haveDelayFloor || m_aveDelay[0] - m_delayFloor <= level || !NewestSlotDelay(newest) ||
        newest - m_delayFloor > level) {
        return false;
    }
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "no reduction: the queue has gone (%d ms, newest %d ms, floor %d)",
                  m_aveDelay[0], newest, m_delayFloor);
    return true;
}

int32_t ReceiverEstimator::Estimator()
{
    m_stateType = NET_STATE_TYPE_NONE;
    // Has to come first, because EstimatorByStandingQueue reads the flag. That rule in turn runs
    // before EstimatorByDelay, whose wait it may restart.
    m_queueGone = QueueHasGone();
    const int32_t standing = EstimatorByStandingQueue();
    // The delay rules run for their histories and counts; a queue that has
    // gone reduces nothing.
    const int32_t byDelay = EstimatorByDelay();
    const int32_t d = m_queueGone ? 0 : std::max(byDelay, standing);
    const int32_t l = EstimatorByLost();
    const int32_t floor = m_minAveDelay + m_minJitter;
    int32_t result = 0;
    // Loss is looked at before delay, so it decides the type and reason. Each branch stores the
    // figures of this moment, because WetherCacheIsEmpty later judges recovery against them and
    // not against the current references.
    if (l >= kReduceNetState) {
        m_stateType = NET_STATE_TYPE_LOSS;
        result = l;
        m_reduced = true;
        m_reduceReason = REASON_LOSS;
        m_reduceTime = NowMs();
        m_reduceFormerLongTerm = m_formerAveLongTermLostRate;
        m_reduceLoss = (m_lostRate[0] + m_lostRate[1]) / 2;
        m_reduceRecvRate = (m_recvBR[0] + m_recvBR[1]) / 2;
        m_delayRising = false;
    } else if (d >= kReduceNetState) {
        m_stateType = NET_STATE_TYPE_DELAY;
        result = d;
        m_reduced = true;
        m_reduceReason = REASON_DELAY;
        m_reduceTime = NowMs();
        m_reduceMinAveDelay = m_minAveDelay;
        m_reduceStandingMs = StandingDelay() - m_pathJitter;
        m_delayRising = false;
    } else {
        // NET_STATE_GOOD needs 12 periods in a row with a delay under the reference plus 65 and a
        // loss of 0 or 1; one worse period among them gives NET_STATE_NORMAL.
        result = (AllBelow(m_aveDelay, 12, floor + 65) && AllBelow(m_lostRate, 12, 2)) ? NET_STATE_GOOD
                                                                                          : NET_STATE_NORMAL;
        m_delayRising = m_aveDelay[0] > floor + 10 || m_lostList[0] > m_formerAveLongTermLostRate + 5;
    }
    // Runs last, since it needs the reason and time stored above. While a reduction is held, it
    // replaces the good or normal result.
    return WetherCacheIsEmpty(result);
}

// A stream received at less than the given rate gets the higher code: with 512, 15, 20 a rate of
// 511 gives 20 and 512 gives 15.
int32_t ReceiverEstimator::ReduceResult(int32_t below, int32_t low, int32_t high) const
{
    return m_recvBR[0] < below ? high : low;
}

// Total bits over total time, so that the longer period weighs more than it would in a mean of two
// rates. When both intervals are 0 the former value is returned, and the caller's assignment
// changes nothing.
uint32_t ReceiverEstimator::BitsOverTwoPeriods() const
{
    const uint64_t length = static_cast<uint64_t>(m_intervalList[0]) + static_cast<uint64_t>(m_intervalList[1]);
    if (length == 0) {
        return m_maxRecvData;
    }
    return static_cast<uint32_t>((m_bitsList[0] + m_bitsList[1]) / length);
}

int32_t ReceiverEstimator::EstimatorByLost()
{
    int32_t totalReceive = 0;
    int32_t totalInterval = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        totalReceive += m_receiveList[i];
        totalInterval += m_intervalList[i];
    }
    // Returns before the counter is advanced, so periods without usable totals do not shorten the
    // wait after a reduction.
    if (totalReceive == 0 || totalInterval == 0 || m_receiveList[0] == 0) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_estimatorId, "totalReceive == 0 || totalInterval == 0 || m_receiveList[0] == 0");
        return 0;
    }
    // The baseline comes from periods 6 to 11 and leaves out the newest six, so a burst of loss
    // that has just begun does not raise the level it is compared with.
    int32_t former = 0;
    for (uint32_t i = 6; i < 12; ++i) {
        former += m_longTermLostRate[i];
    }
    const int32_t f = former / 6;
    m_formerAveLongTermLostRate = f;
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_estimatorId,
                  "formerAveLongTermLostRate:%d,countLastReduceByLost:%d,longTermLostRate[0]:%d,[1]:%d,[2]:%d,[3]:%d,"
                  "[4]:%d",
                  f, m_countLastReduceByLost, m_longTermLostRate[0], m_longTermLostRate[1], m_longTermLostRate[2],
                  m_longTermLostRate[3], m_longTermLostRate[4]);
    ++m_countLastReduceByLost;
    UpdateLostSlope();
    const int32_t *L = m_lostRate;
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_estimatorId, "m_lostRate:[0]:%d,[1]:%d,[2]:%d,[3]:%d", L[0], L[1], L[2], L[3]);
    // Where the long-term loss has been at least 5 for 12 periods, loss is the normal condition of
    // the path, and two more periods must pass before it reduces again.
    const int32_t wait = m_reduceWait + (AllAtLeast(m_longTermLostRate, 12, 5) ? 2 : 0);
    if (m_countLastReduceByLost >= wait) {
        const int32_t A0 = m_aveDelay[0];
        const int32_t floor = m_minAveDelay + m_minJitter;
        // With a baseline of 5, flag1 asks for losses of at least 25, 25, 15, 15 and a rising long
        // delay slope; flag2 asks for 45, 45, 35, 35 and a rising loss slope. flag3 needs no loss
        // level, only both slopes and a high delay.
        const bool flag1 = L[0] >= f + 20 && L[1] >= f + 20 && L[2] >= f + 10 && L[3] >= f + 10 && m_longDelaySlopeRise;
        const bool flag2 = L[0] >= f + 40 && L[1] >= f + 40 && L[2] >= f + 30 && L[3] >= f + 30 && m_shortLostSlopeRise;
        const bool flag3 = m_shortLostSlopeRise && m_longDelaySlopeRise && (A0 > floor + 400 || A0 > 400);
        const bool flag4 = GetSetBitLostSlope();
        if (flag1 || flag2 || flag3 || flag4) {
            m_reduceWait += 4;
            m_countLastReduceByLost = 0;
            m_countLastReduceByDelay = 0;
            m_maxRecvData = BitsOverTwoPeriods();
            const int32_t result = (flag1 || flag2) ? ReduceResult(256, 10, 15) : ReduceResult(256, 15, 20);
            VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "netState=%d, flag1:%d, flag2:%d, flag3:%d, flag4:%d", result,
                          flag1, flag2, flag3, flag4);
            return result;
        }
    }
    // Each reduction adds 4, so repeated ones wait 4, 8, 12 and at most 16 periods once this cap
    // is applied. When more periods than the wait pass without a reduction, it falls back to 4.
    // The delay rules use the same variable.
    m_reduceWait = std::min(m_reduceWait, 16);
    if (m_countLastReduceByLost > m_reduceWait) {
        m_reduceWait = 4;
    }
    return 0;
}

// Two periods must agree: the previous one is above the reference by the margin and the newest is
// higher still. With a minimum delay of 20, a jitter of 40 and a margin of 90, the previous period
// has to exceed 150.
bool ReceiverEstimator::DelayFlag3(int32_t margin) const
{
    const int32_t *A = m_aveDelay;
    const int32_t *V = m_curdelay;
    return A[1] > m_minAveDelay + m_minJitter + margin && A[0] > A[1] && V[0] >= 1 && V[1] > 0;
}

int32_t ReceiverEstimator::EstimatorByDelay()
{
    const int32_t *A = m_aveDelay;
    const int32_t F = m_minAveDelay;
    const int32_t J = m_minJitter;
    ++m_countLastReduceByDelay;
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_estimatorId,
                  "aveDelay:%d,curdelay:%d, minAveDelay:%d, minJitter:%d, jitter:%d, recvBR:%d, "
                  "m_countLastReduceByDelay:%d",
                  A[0], m_curdelay[0], F, J, m_jitter[0], m_recvBR[0], m_countLastReduceByDelay);
    const int32_t recvBRChange = RecvBRChange();
    UpdateDelaySlope();
    UpdateSendRateSlope();
    UpdateRecvRateSlope();
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_estimatorId,
                  "shortDelaySlopeRise: %d, shortSendBRSlopeRise: %d, shortRecvBRSlopeReduce: %d, longDelaySlopeRise: "
                  "%d, longSendBRSlopeRise: %d, longRecvBRSlopeReduce: %d, recvBRChange: %d",
                  m_shortDelaySlopeRise, m_shortSendBRSlopeRise, m_shortRecvBRSlopeReduce, m_longDelaySlopeRise,
                  m_longSendBRSlopeRise, m_longRecvBRSlopeReduce, recvBRChange);
    // The slope flags above are refreshed even during the wait, but no rule is applied. The cap is
    // repeated here because this return skips the one at the end.
    if (m_countLastReduceByDelay < m_reduceWait) {
        m_reduceWait = std::min(m_reduceWait, 16);
        return 0;
    }
    // Delay and send rate rise while the receive rate does not follow, which points to a filling
    // queue. The last test excludes a drop of 5 percent or more; at rates under 65 RecvBRChange
    // gives 100 and the test passes.
    const bool flag1 = m_shortDelaySlopeRise && m_shortSendBRSlopeRise && m_shortRecvBRSlopeReduce && recvBRChange > -5;
    const bool flag2 = m_longDelaySlopeRise && m_longSendBRSlopeRise && m_longRecvBRSlopeReduce && recvBRChange > -5;
    const bool flag3 = DelayFlag3(90);
    // Each period must exceed the one two before it by the jitter, which tolerates a zigzag
    // between neighbours. With F 20 and J 40, delays of 270, 240, 200, 180, 140, 120 (newest
    // first) pass.
    const bool flag4 = A[0] > F + J + 100 && A[0] > A[2] + J && A[1] > A[3] + J && A[2] > A[4] + J && A[3] > A[5] + J;
    if (flag1 || flag2 || flag3 || flag4) {
        m_reduceWait += 4;
        m_delayReduced = true;
        m_countLastReduceByDelay = 0;
        m_countLastReduceByLost = 0;
        m_maxRecvData = BitsOverTwoPeriods();
        const int32_t result = ReduceResult(512, 15, 20);
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "netState:%d, flag1:%d, flag2:%d, flag3:%d, flag4:%d", result, flag1,
                      flag2, flag3, flag4);
        return result;
    }
    const int32_t high = F + J + 90;
    // Applies only while an earlier reduction by delay is remembered. Three high periods are not
    // enough: the delay must also have moved over two periods, up by more than 17 or down by more
    // than 40.
    const bool flag5 = m_delayReduced && A[0] > high && A[1] > high && A[2] > high && (A[0] > A[2] + 17 || A[0] + 40 < A[2]);
    const bool flag6 = GetSetBitDelaySlope();
    if (flag5 || flag6) {
        m_reduceWait += 4;
        m_countLastReduceByDelay = 0;
        m_countLastReduceByLost = 0;
        m_maxRecvData = BitsOverTwoPeriods();
        const int32_t result = ReduceResult(512, 15, 20);
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "netState:%d, flag5:%d, flag6:%d", result, flag5, flag6);
        return result;
    }
    m_reduceWait = std::min(m_reduceWait, 16);
    // A quiet stretch longer than the wait ends the episode: flag5 is switched off and the next
    // reduction needs only the short wait again.
    if (m_countLastReduceByDelay > m_reduceWait) {
        m_delayReduced = false;
        m_reduceWait = 4;
    }
    return 0;
}

void ReceiverEstimator::UpdateLostSlope()
{
    const float *S = m_slope[SHORT_LOST];
    const float *D = m_slope[LONG_DELAY];
    m_shortLostSlopeRise = false;
    // The climb has to start above 0, so a slope that merely recovers from falling loss does not
    // count. The second branch accepts three slopes over 1.12 if the newest is above the one
    // before.
    if (S[3] > 0.0F && S[3] < S[2] && S[2] < S[1] && S[1] < S[0] && S[0] > 1.12F) {
        m_shortLostSlopeRise = true;
        VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_estimatorId, "1 m_curShortLostSlope[0]:%f, [1]:%f, [2]:%f, [3]:%f",
                      static_cast<double>(S[0]), static_cast<double>(S[1]), static_cast<double>(S[2]),
                      static_cast<double>(S[3]));
    } else if (S[0] > 1.12F && S[1] > 1.12F && S[2] > 1.12F && S[1] < S[0]) {
        m_shortLostSlopeRise = true;
        VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_estimatorId, "2 m_curShortLostSlope[0]:%f, [1]:%f, [2]:%f",
                      static_cast<double>(S[0]), static_cast<double>(S[1]), static_cast<double>(S[2]));
    }
    // Computed here as well as in UpdateDelaySlope, from the same slopes, so the loss rules do not
    // depend on the delay rules having run first.
    m_longDelaySlopeRise = DelayRise(D);
    if (m_longDelaySlopeRise) {
        VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_estimatorId, "m_longDelaySlope[0]:%f, [1]:%f, [2]:%f, [3]:%f",
                      static_cast<double>(D[0]), static_cast<double>(D[1]), static_cast<double>(D[2]),
                      static_cast<double>(D[3]));
    }
}

void ReceiverEstimator::UpdateDelaySlope()
{
    m_shortDelaySlopeRise = DelayRise(m_slope[SHORT_DELAY]);
    m_longDelaySlopeRise = DelayRise(m_slope[LONG_DELAY]);
}

void ReceiverEstimator::UpdateSendRateSlope()
{
    m_shortSendBRSlopeRise = SendRise(m_slope[SHORT_SEND]);
    m_longSendBRSlopeRise = SendRise(m_slope[LONG_SEND]);
}

void ReceiverEstimator::UpdateRecvRateSlope()
{
    m_shortRecvBRSlopeReduce = RecvReduce(m_slope[SHORT_RECV]);
    m_longRecvBRSlopeReduce = RecvReduce(m_slope[LONG_RECV]);
}

bool ReceiverEstimator::RecvBitRateSmooth()
{
    const float slope = std::fabs(FitOrZero(m_recvBR, 12, true));
    int64_t sum = 0;
    for (uint32_t i = 0; i < 12; ++i) {
        sum += m_recvBR[i];
    }
    // The sums stand for means over 12 periods: 12012 is 12 times 1001, 8412 is 12 times 701.
    // Faster streams may thus have a steeper slope and still be smooth, while a sum under 12 is
    // never smooth.
    if (sum >= 12012) {
        return slope < 50.0F;
    }
    if (sum >= 8412) {
        return slope < 30.0F;
    }
    if (sum >= 12) {
        return slope < 15.0F;
    }
    return false;
}

// Gives the number of points for the fits against the estimates. Zeros are skipped in the count,
// and the search stops at four.
int32_t ReceiverEstimator::EstimateCount() const
{
    int32_t k = 0;
    for (uint32_t i = 0; i < kHistory && k < 4; ++i) {
        if (m_estimateRate[i] != 0) {
            ++k;
        }
    }
    return k;
}

bool ReceiverEstimator::GetSetBitLostSlope()
{
    // The window reaches back only to the latest estimate, at most 12 periods, so the mean belongs
    // to that estimate alone.
    const int32_t m = std::min(m_countAfterSetBit, 12);
    const int32_t *L = m_lostRate;
    if (m_countAfterSetBit >= 1) {
        m_aveLostInter[0] = MeanOf(L, m);
    } else {
        m_aveLostInter[0] = 0;
    }
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_estimatorId, "countAfterSetBit: %d, aveLostInter[0]: %u", m_countAfterSetBit,
                  m_aveLostInter[0]);
    // The count is tested first, which guarantees at least four entries for max_element; on an
    // empty range the result could not be dereferenced.
    if (m_countAfterSetBit < 4 || *std::max_element(L, L + m) <= 10) {
        return false;
    }
    const int32_t k = EstimateCount();
    const float bitSlope = FitOrZero(m_estimateRate, k, true);
    const float lostSlope = FitOrZero(m_aveLostInter, k, false);
    const float longLostSlope = FitOrZero(m_longTermLostRate, 12, false);
    const bool limited = std::all_of(m_maxRecvBRList, m_maxRecvBRList + 6,
                                     [](int32_t v) { return v <= static_cast<int32_t>(kMaxBitrate); });
    const bool smooth = RecvBitRateSmooth();
    bool result = false;
    if (longLostSlope <= 0.8F && !smooth) {
        // What gets past this test is a mean loss growing by more than 3 per estimate, or by at
        // least 1.5 when the mean is already 60 or more. A mean of 70 with a slope of 2 passes, a
        // mean of 30 with the same slope does not.
        result = false;
    } else if (lostSlope <= 3.0F && (m_aveLostInter[0] < 60 || lostSlope < 1.5F)) {
        result = false;
    } else if (bitSlope <= 10.0F) {
        result = false;
    } else {
        result = limited || !m_dataSeen;
    }
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_estimatorId,
                  "count:%d, bitSlope:%f, aveLostSlope:%f, longLostSlope:%f, limitedSlope:%d, recvRateSmooth:%d", k,
                  static_cast<double>(bitSlope), static_cast<double>(lostSlope), static_cast<double>(longLostSlope),
                  limited, smooth);
    return result;
}

bool ReceiverEstimator::GetSetBitDelaySlope()
{
    const int32_t m = std::min(m_countAfterSetBit, 12);
    const int32_t *A = m_aveDelay;
    if (m_countAfterSetBit >= 1) {
        m_aveDelayInter[0] = MeanOf(A, m);
    } else {
        // The count is 0 when SetCurrentBitRate came between the closing of the period and this
        // call. The former mean stands in, so that the 0 written there does not appear as a drop
        // in delay.
        m_aveDelayInter[0] = m_aveDelayInter[1];
    }
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_estimatorId, "countAfterSetBit: %d, m_aveDelayInter[0]: %u", m_countAfterSetBit,
                  m_aveDelayInter[0]);
    if (m_countAfterSetBit < 4) {
        return false;
    }
    const int32_t k = EstimateCount();
    const float bitSlope = FitOrZero(m_estimateRate, k, true);
    const float delayInterSlope = FitOrZero(m_aveDelayInter, k, false);
    const float delaySlope = FitOrZero(m_aveDelay, m, false);
    const int32_t F = m_minAveDelay;
    const int32_t J = m_minJitter;
    const bool flag1 = DelayFlag3(45);
    const bool flag2 = A[0] > F + J + 100 && A[0] > A[2] + J && A[1] > A[3] + J && A[2] > A[4] + J;
    // The margins are looser than in EstimatorByDelay (45 against 90, and one step fewer in
    // flag2), because here the delay must also rise together with the reported estimates.
    const bool result = delayInterSlope > 20.0F && bitSlope > 10.0F && delaySlope > 20.0F && (flag1 || flag2);
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_estimatorId,
                  "count:%d, bitSlope:%f, delayInterSlope:%f, delaySlope:%f, limitedSlope:%d, flag1:%d, flag2:%d", k,
                  static_cast<double>(bitSlope), static_cast<double>(delayInterSlope), static_cast<double>(delaySlope),
                  0, flag1, flag2);
    return result;
}

int32_t ReceiverEstimator::WetherCacheIsEmpty(int32_t state)
{
    // The codes 10, 15 and 20 from ReduceResult lie above 4, so a fresh reduction passes through
    // at once and only sets how long the hold will last.
    if (state > 4) {
        m_holdTime = m_reduceReason == REASON_DELAY ? 3000 : 4000;
        return state;
    }
    if (!m_reduced) {
        return state;
    }
    bool recovered = false;
    bool noRepeat = true;
    const int32_t *L = m_lostRate;
    if (m_reduceReason == REASON_DELAY) {
        recovered = m_aveDelay[0] <= m_reduceMinAveDelay;
    } else {
        recovered = L[0] <= m_reduceFormerLongTerm;
        const int32_t recvNow = (m_recvBR[0] + m_recvBR[1]) / 2;
        // A repeat is allowed only if the receive rate has changed by less than a fifth and the
        // loss has grown by 8 or more. With 1000 at the reduction and 900 now, and loss up from 10
        // to 20, it is. After a reduction by delay noRepeat stays true.
        noRepeat = std::abs(recvNow - m_reduceRecvRate) >= m_reduceRecvRate / 5 || (L[0] + L[1]) / 2 - m_reduceLoss < 8;
    }
    const int64_t now = NowMs();
    const int64_t elapsed = now - m_reduceTime;
    // Checked before the hold time, so this exit can come early, and it returns the state of this
    // period directly instead of a hold.
    if (m_reduceReason == REASON_DELAY && m_reduceStandingMs > kLongQueueMs &&
        StandingDelay() - m_pathJitter < kStandingQueueMs) {
        // The queue of seconds that the reduction was for has gone (the
        // sender drained it, or the link widened again after a dip): the
        // reduction has done its work, and the hold would only keep the
        // climb back from starting for the rest of its time.
        m_reduced = false;
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "the queue of %d ms has gone after %d ms: the hold ends",
                      m_reduceStandingMs, static_cast<int32_t>(elapsed));
        return state;
    }
    if (elapsed > m_holdTime) {
        // With a hold of 4000, recovery ends it after 4000, a repeat is possible after 4800, and
        // after 6000 it ends even without recovery. The repeat is tested before the final release,
        // so growing loss extends the hold. The period that ends the hold here still reports
        // NET_STATE_HOLD; the next one reports its own state.
        if (recovered) {
            m_reduced = false;
            VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "can rise bitrate timeDelay= %d;", static_cast<int32_t>(elapsed));
        } else if (elapsed > static_cast<int64_t>(m_holdTime) * 12 / 10 && !noRepeat) {
            // The repeat becomes the new reference for time and loss, so another one needs a full
            // wait and a further growth of 8. The receive rate of the first reduction is kept.
            m_reduceLoss = (L[0] + L[1]) / 2;
            m_reduceTime = now;
            VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "Cache is not empty reduce netState= %d;", NET_STATE_REDUCE_10);
            return NET_STATE_REDUCE_10;
        } else if (elapsed > static_cast<int64_t>(m_holdTime) * 15 / 10) {
            m_reduced = false;
        }
    }
    return NET_STATE_HOLD;
}

// The three histories move back together here, so the means gathered under the former estimate go
// back with it. Slot 0 of both means stays 0 until the GetSetBit rules fill it.
void ReceiverEstimator::SetCurrentBitRate(uint32_t rate)
{
    CriticalSectionScoped hold(m_packetLock);
    HistoryShift(m_estimateRate, kHistory);
    HistoryShift(m_aveDelayInter, kHistory);
    HistoryShift(m_aveLostInter, kHistory);
    m_estimateRate[0] = static_cast<int32_t>(rate);
    m_aveDelayInter[0] = 0;
    m_aveLostInter[0] = 0;
    m_countAfterSetBit = 0;
}

bool ReceiverEstimator::IsLongTermLostNet()
{
    CriticalSectionScoped hold(m_packetLock);
    return AllAtLeast(m_longTermLostRate, 12, 5);
}

int32_t ReceiverEstimator::RecvBRChange() const
{
    // The lower bound also keeps the divisor away from 0. The division cuts fractions off: 959
    // against 1000 gives 95 and so -5, which the delay rules no longer accept as above -5.
    if (m_recvBR[0] >= 65 && m_recvBR[1] >= 65) {
        return m_recvBR[0] * 100 / m_recvBR[1] - 100;
    }
    return 100;
}

int32_t ReceiverEstimator::GetRecvBitRateChange()
{
    CriticalSectionScoped hold(m_packetLock);
    int32_t recent = 0;
    int32_t older = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        recent += m_recvBR[i];
    }
    for (uint32_t i = 4; i < 12; ++i) {
        older += m_recvBR[i];
    }
    // The limits are 65 for each period, 4 and 8 times, and keep the divisor below at 65 or more.
    // Sums of 4000 and 6400 give means of 1000 and 800, and a change of 25.
    if (recent < 260 || older < 520) {
        return 100;
    }
    return (recent / 4) * 100 / (older / 8) - 100;
}

}  // namespace vrtp
