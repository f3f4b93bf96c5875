#include "vrtp/rate/sender_estimator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vrtp/base/history_list.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

namespace {

template <typename T>
void PushFront(T *list, int32_t length, T value)
{
    HistoryPush(list, static_cast<uint32_t>(length), value);
}

float Slope(const int32_t *list, int32_t length, int32_t n, bool normalise)
{
    float slope = 0.0F;
    if (BaseEstimator::LinearFitting(list, length, n, normalise, slope) != 0) {
        return 0.0F;
    }
    return slope;
}

}  // namespace

SenderEstimator::SenderEstimator(uint32_t connectionId) : BaseEstimator(connectionId)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "enter connection %u", connectionId);
}

void SenderEstimator::SetSendBitrate(int32_t cur, int32_t min, int32_t max)
{
    m_curBitrate = cur;
    m_minBitrate = min;
    m_maxBitrate = max;
    m_ceilingMaxBitrate = max;
    m_aveMaxRecv = max;
    m_ceilingMaxBitrateCount = 0;
    m_startUp = true;
    m_freeRises = 0;
    m_standingSinceRise = 0;
    for (int32_t i = 0; i < kCeilings; ++i) {
        m_ceilingList[i] = max;
        m_ceilingTypes[i] = 0;
    }
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "curBitrate:%d, minBitrate:%d, maxBitrate:%d, netType:%d", cur, min,
                  max, 0);
}

int32_t SenderEstimator::GetPositionType(int32_t rate) const
{
    const int64_t c = m_ceilingList[0];
    const int64_t a = rate;
    if (a * 100 < c * 85) {
        return 0;
    }
    if (a >= c + 100 && a * 2 >= c * 3) {
        return 2;
    }
    return 1;
}

void SenderEstimator::UpdateRecvNetStateList(const RecvNetState &state)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId,
                  "netState:%2d, stateType:%d, lostRate:%2d, longTermLossRate:%2d, delay:%d, curRecvBR:%4d, "
                  "maxRecvData:%4d, maxRecvBR:%5d, sendBR:%4d, curBitrate:%4d, curRecvBr500ms:%4d, standing:%d",
                  state.netState, state.stateType, state.lostRate, state.longTermLostRate, state.aveDelay,
                  state.recvBR, state.maxRecvData, state.maxRecvBR, state.sendBR, m_curBitrate,
                  static_cast<int32_t>(state.curRecvBr500ms), static_cast<int32_t>(state.standingDelay));
    PushFront(m_netStateList, kHistory, state.netState);
    PushFront(m_stateTypeList, kHistory, state.stateType);
    PushFront(m_recvBRList, kHistory, static_cast<int32_t>(state.recvBR));
    PushFront(m_maxRecvBRList, kHistory, static_cast<int32_t>(state.maxRecvBR));
    PushFront(m_sendBRList, kHistory, static_cast<int32_t>(state.sendBR));
    PushFront(m_longTermLostRateList, kHistory, static_cast<int32_t>(state.longTermLostRate));
    PushFront(m_lostRateList, kHistory, static_cast<int32_t>(state.lostRate));
    PushFront(m_aveDelayList, kHistory, static_cast<int32_t>(state.aveDelay));
    PushFront(m_standingList, kHistory, static_cast<int32_t>(state.standingDelay));
    m_curRecvBr500ms = state.curRecvBr500ms;
}

void SenderEstimator::EstimateBandWidth(const RecvNetState &state)
{
    UpdateRecvNetStateList(state);
    CheckNetState();
    m_standingSinceRise = std::max(m_standingSinceRise, static_cast<int32_t>(state.standingDelay));
    if (state.standingDelay > kHoldQueueMs || state.netState >= kReduceNetState) {
        // The link is full: the start-up's quick rises are over.
        m_startUp = false;
    }
    if (state.netState < kReduceNetState) {
        DeepenDrain(state.standingDelay);
    }
    if (state.netState == NET_STATE_HOLD) {
        m_riseCount = 4;
        return;
    }
    const int32_t a = CalSuitiableRecvBR(state.stateType);
    const int32_t ratio = GetBitrateRatio(a);
    // A reduction while the sender sent well below its estimate measured
    // what the sender sent, not what the link carries: its queue came from
    // a burst above that rate (a larger picture's key frame, paced at the
    // estimate, while the encoder was held at a smaller picture's maximum).
    // It reduces as any other, but teaches no ceiling; a link that really
    // is that narrow brings a second reduction, with the sender filling
    // its estimate, which does.
    const bool learn = state.netState < kReduceNetState || !SentBelowEstimate();
    UpdateCeilingList(state.stateType, state.stateType == NET_STATE_TYPE_DELAY ? a * ratio / 100 : a, learn);
    if (state.netState >= kReduceNetState) {
        int32_t target = a;
        if (state.stateType == NET_STATE_TYPE_DELAY) {
            // The newest half second's rate is a short measure, and the
            // target goes no lower than 256 kbit/s by it; but while a queue
            // stands it is what the link carries (a dip to 50 kbit/s was
            // reduced to 256 first and needed two more seconds of drains).
            const int32_t lowest = state.standingDelay > kHoldQueueMs ? m_minBitrate : 256;
            target = std::min(a, std::max(static_cast<int32_t>(m_curRecvBr500ms), lowest));
        }
        RememberCarriedRate(a);
        EstimateToReduce(target, ratio, state.stateType);
        m_standingSinceRise = 0;
        m_dipSpell = m_dipSpell || 2 * static_cast<int64_t>(m_curBitrate) <= m_recoverTo;
        m_drainRestore = 0;
        if (state.stateType == NET_STATE_TYPE_DELAY && state.standingDelay > 0) {
            Drain(state.standingDelay);
        }
    } else if (m_drainRestore > 0 && state.standingDelay < kDrainedMs) {
        // The queue has drained: back to the rate the link carried.
        const int32_t restored = std::min(std::max(m_curBitrate, m_drainRestore), m_ceilingMaxBitrate);
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "drained, curBitrate %d back to %d", m_curBitrate, restored);
        m_curBitrate = restored;
        m_drainRestore = 0;
        m_riseCount = 4;
        if (m_dipSpell && m_recoverTo > m_curBitrate && state.delayRising == 0) {
            // The queue of a dip has gone and the delay is at its floor: the
            // link carries more than the dip again. The climb back toward
            // what it carried before begins now, and its next rise may come
            // in the next period, instead of after the count of rises near
            // the dip's ceilings.
            Recover();
            m_riseCount = 1;
        }
    } else if (state.standingDelay > kHoldQueueMs) {
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "hold at %d: a queue of %d ms stands", m_curBitrate,
                      static_cast<int32_t>(state.standingDelay));
    } else if (state.standingDelay >= kGrowingQueueMs && QueueGrowing()) {
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "hold at %d: the delay grew %d ms in %d periods", m_curBitrate,
                      m_aveDelayList[0] - m_aveDelayList[kGrowingPeriods], kGrowingPeriods);
    } else if (LimitedOverQueue()) {
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "hold at %d: %d sent over a queue", m_curBitrate,
                      std::max(m_sendBRList[0], m_sendBRList[1]));
    } else {
        const int32_t before = m_curBitrate;
        // The headroom is for a sender below its estimate (it sends less
        // than four fifths of it) over a path without a queue for a while.
        const bool headroom = state.standingDelay < kDrainedMs && m_periodsSinceReduce >= kDrainedHeadroomPeriods &&
                              static_cast<int64_t>(state.sendBR) * 10 < static_cast<int64_t>(m_curBitrate) * 8;
        m_riseHeldByCeiling = false;
        EstimateToRise(a, state.maxRecvData, state.delayRising != 0, state.stateType, headroom);
        // After a dip (the spell's reductions took the rate below half of
        // what the link carried before it) a rise the dip's own ceilings
        // held back is a rise too: the climb back past them goes on at once
        // instead of after each ceiling's count. A drained standing queue's
        // smaller reductions keep their ceilings.
        const bool afterDip = m_riseHeldByCeiling && m_dipSpell && m_recoverTo > m_curBitrate;
        if ((m_curBitrate > before || afterDip) && state.delayRising == 0 && state.standingDelay < kDrainedMs) {
            Recover();
        }
    }
    ++m_periodsSinceReduce;
}

bool SenderEstimator::QueueGrowing() const
{
    // A queue that grows in every one of the last periods, however small
    // yet, says the link carries no more than it is sent: a rise would only
    // make it grow faster. The path's own jitter rarely rises so many
    // periods in a row.
    for (int32_t i = 0; i < kGrowingPeriods; ++i) {
        if (m_aveDelayList[i] <= m_aveDelayList[i + 1]) {
            return false;
        }
    }
    return m_aveDelayList[0] - m_aveDelayList[kGrowingPeriods] >= kGrowingMs;
}

bool SenderEstimator::LimitedOverQueue() const
{
    // The larger of the last two periods: a period between two frames of a
    // slow encoder sends less than the encoder does.
    if (FillsFourFifths(std::max(m_sendBRList[0], m_sendBRList[1]), m_curBitrate)) {
        return false;
    }
    return *std::max_element(m_standingList, m_standingList + kLimitedQueuePeriods) >= kLimitedQueueMs;
}

void SenderEstimator::RememberCarriedRate(int32_t carried)
{
    // The first reduction of a spell remembers the most the link carried
    // in the periods of the history (a dip is found seconds after it began,
    // when the newest periods carry its rate already); the later ones of
    // the spell (a dip is many) keep the highest. A reduction while
    // climbing back toward the remembered rate means the link no longer
    // carries it: what it carries now is remembered instead.
    const bool climbing = m_recoverTo > 0 && m_risenSinceReduce && m_curBitrate < m_recoverTo;
    if (climbing) {
        m_recoverTo = carried;
        m_dipSpell = false;
    } else if (m_periodsSinceReduce > kRecoverMemoryPeriods) {
        const int32_t most = *std::max_element(m_recvBRList, m_recvBRList + kHistory);
        m_recoverTo = std::min(std::max(carried, most), m_maxBitrate);
        m_dipSpell = false;
    } else {
        m_recoverTo = std::max(m_recoverTo, carried);
    }
    m_periodsSinceReduce = 0;
    m_risenSinceReduce = false;
}

void SenderEstimator::Recover()
{
    m_risenSinceReduce = true;
    if (m_recoverTo <= m_curBitrate) {
        m_recoverTo = 0;
        m_dipSpell = false;
        return;
    }
    // Back toward the rate the link carried before the reductions, half the
    // gap a rise, past the ceilings the reductions of a dip taught; a
    // queue that builds on the way stops it (RememberCarriedRate).
    const int32_t next = std::min(m_maxBitrate, m_curBitrate + (m_recoverTo - m_curBitrate) / 2);
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "recover toward %d: curBitrate %d to %d", m_recoverTo, m_curBitrate,
                  next);
    m_curBitrate = next;
    m_ceilingMaxBitrate = std::max(m_ceilingMaxBitrate, next);
}

int32_t SenderEstimator::DrainRate(int32_t measured, int32_t standingMs) const
{
    // The queue holds standingMs of the link's rate; sending that share
    // below the rate for kDrainMs empties it. A queue longer than that
    // cannot go in kDrainMs: the rate goes to a tenth of the measured one
    // at most (or the minimum), the fastest it can go.
    // A queue longer than kDrainMs may go down to half the minimum: at the
    // minimum itself a link narrower than it (a dip) never drains, and the
    // audio beside the video fills it further.
    const int32_t share =
        static_cast<int32_t>(std::min<int64_t>(kDrainMostPerMille, static_cast<int64_t>(standingMs) * 1000 / kDrainMs));
    const int32_t floor = standingMs > kDrainMs ? m_minBitrate / 2 : m_minBitrate;
    return std::max(floor, static_cast<int32_t>(static_cast<int64_t>(measured) * (1000 - share) / 1000));
}

void SenderEstimator::Drain(int32_t standingMs)
{
    const int32_t measured = m_curBitrate;
    const int32_t next = DrainRate(measured, standingMs);
    m_drainRestore = measured;
    m_drainPlannedMs = standingMs;
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "drain a standing queue of %d ms: curBitrate %d to %d", standingMs,
                  measured, next);
    m_curBitrate = next;
}

void SenderEstimator::DeepenDrain(int32_t standingMs)
{
    // The receiver sees a queue as its packets leave it: the queue a drain
    // was planned for had grown further by the time the sender slowed down
    // (a link that stepped down fills faster than one report can tell).
    // While the reduction is held, a queue well beyond the planned one
    // deepens the drain of the same measured rate.
    if (m_drainRestore == 0 || standingMs < m_drainPlannedMs + kDrainDeepenMs) {
        return;
    }
    // While a queue stands the receiver measures what the link carries: a
    // link that narrowed below the rate the drain was planned on drains
    // only below that.
    const int32_t carried = std::max(m_recvBRList[0], m_recvBRList[1]);
    const int32_t measured = carried > 0 ? std::min(m_drainRestore, carried) : m_drainRestore;
    const int32_t next = DrainRate(measured, standingMs);
    m_drainPlannedMs = standingMs;
    if (next < m_curBitrate) {
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "deepen the drain for a queue of %d ms: curBitrate %d to %d",
                      standingMs, m_curBitrate, next);
        m_curBitrate = next;
    }
}

int32_t SenderEstimator::CalSuitiableRecvBR(int32_t stateType)
{
    int32_t a = std::max(m_recvBRList[0], m_recvBRList[1]);
    if (stateType == NET_STATE_TYPE_ABNORMAL || stateType == NET_STATE_TYPE_NO_PACKETS) {
        a = std::max(a, m_recvBRList[2]);
        if (stateType == NET_STATE_TYPE_NO_PACKETS) {
            m_checkCount = 0;
        }
    }
    a = std::min(a, m_maxBitrate);
    return std::min(a, m_curBitrate);
}

void SenderEstimator::EstimateToReduce(int32_t target, int32_t ratio, int32_t type)
{
    const int32_t last = m_curBitrate;
    const int32_t s = std::max(std::min(m_sendBRList[0], last), target);
    int32_t next = 0;
    if (s > last / 10) {
        next = target * ratio / 100;
    } else {
        next = static_cast<int32_t>(static_cast<int64_t>(100 - m_netStateList[0]) * last / 100);
    }
    m_riseCount = 10;
    m_freeRises = 0;
    if (type != NET_STATE_TYPE_DELAY && next < last / 2) {
        next = last / 2;
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "m_curBitrate is reduce too fast lastBitrate/2:%d", next);
    }
    if (next < m_minBitrate) {
        next = m_minBitrate;
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "m_curBitrate is less than m_minBitrate:%d", next);
    }
    if (m_ceilingMaxBitrate < next || m_ceilingMaxBitrate < last / 2) {
        m_ceilingMaxBitrate = std::max(next, last / 2);
    }
    m_curBitrate = next;
    int32_t lowMean = 0;
    const int32_t lossFigure = IsLongTermLostNet(lowMean, false) ? lowMean * 2 / 3 : 0;
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "Reduce! m_curBitrate:%d,longTermLostRate:%d,lastBitrate:%d,IsendBR:%d",
                  m_curBitrate, lossFigure, last, m_sendBRList[0]);
}

void SenderEstimator::EstimateToRise(int32_t a, int32_t maxRecvData, bool delayRising, int32_t type, bool headroom)
{
    const int32_t last = m_curBitrate;
    // Rises near the newest ceiling are careful, but once they have gone
    // past it kFreeRises times without a reduction the link carries more
    // than the ceiling says (it widened): they rise as below a ceiling.
    const int32_t near = GetPositionType(a);
    const int32_t position = near == 1 && m_freeRises >= kFreeRises ? 0 : near;
    const bool quiet = QuietSinceRise();
    // Past the newest ceiling (far above it, or after enough free rises):
    // the link has widened since it was taught.
    const bool outgrown = near == 2 || (near == 1 && position == 0);
    if (position != 1 && m_netStateList[0] == NET_STATE_GOOD) {
        --m_riseCount;
    }
    --m_riseCount;
    if (m_riseCount > 0) {
        return;
    }
    CalCurrentBitRate(position, maxRecvData, delayRising, headroom);
    int32_t upper = 0;
    if (!IsLongTermLostNet(upper, true)) {
        upper = 0;
    }
    if (m_curBitrate > last && upper <= 99 &&
        static_cast<int64_t>(a) * 300 / (100 - upper) < static_cast<int64_t>(last)) {
        m_curBitrate = last;
    }
    if (m_dataChannelStarted && m_stableNet && m_curBitrate > m_aveMaxRecv) {
        m_curBitrate = std::min(last, m_aveMaxRecv);
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "curBitrate %d, aveMaxRecv:%d", m_curBitrate, m_aveMaxRecv);
    }
    if (m_curBitrate > m_ceilingMaxBitrate) {
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "curBitrate %d, ceilingMaxBitrate:%d", m_curBitrate,
                      m_ceilingMaxBitrate);
        m_curBitrate = m_ceilingMaxBitrate;
        m_riseHeldByCeiling = m_curBitrate <= last;
    }
    if (type != NET_STATE_TYPE_DELAY && m_curBitrate < last / 2) {
        m_curBitrate = last / 2;
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "m_curBitrate is reduce too fast lastBitrate/2:%d", m_curBitrate);
    }
    if (m_curBitrate < m_minBitrate) {
        m_curBitrate = m_minBitrate;
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "m_curBitrate is less than m_minBitrate:%d", m_curBitrate);
    }
    if (m_curBitrate > last) {
        // A rise near the ceiling after a wait in which a queue stood (the
        // link is about full) starts the count of free rises again; after a
        // quiet one the next comes sooner.
        if (near == 1) {
            m_freeRises = quiet ? std::min(m_freeRises + 1, kFreeRises) : 0;
        }
        if (position == 1 && quiet && !delayRising) {
            m_riseCount = 4;
        } else if (delayRising || position == 1) {
            m_riseCount = 6;
        } else {
            // Quick rises while the queue stays quiet, at the call's start
            // and on a link that has outgrown its ceiling, for a sender that
            // fills its estimate (one that sends less tries nothing out).
            const bool filled = FillsFourFifths(m_sendBRList[0], last);
            m_riseCount = filled && (m_startUp || (quiet && outgrown)) ? 2 : 4;
        }
        m_standingSinceRise = 0;
    } else {
        m_riseCount = 1;
    }
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "Rise! m_curBitrate:%d, positionType:%d, m_riseCount:%d",
                  m_curBitrate, position, m_riseCount);
}

void SenderEstimator::CalCurrentBitRate(int32_t position, int32_t maxRecvData, bool delayRising, bool headroom)
{
    const int64_t last = m_curBitrate;
    const bool slow = m_dataChannelStarted && m_stableNet;
    // Factor (normal, slow), lowest and highest step.
    struct Step {
        int64_t factor;
        int64_t slowFactor;
        int64_t lowest;
        int64_t highest;
        const char *kind;
    };
    static const Step kSlowly{110, 105, 15, 75, "slowly"};
    static const Step kNormally{115, 108, 20, 100, "normally"};
    static const Step kRapidly{120, 110, 30, 125, "rapidly"};
    const Step *step = &kRapidly;
    if (position == 1 || delayRising) {
        step = &kSlowly;
    } else if (maxRecvData < m_maxBitrate || m_netStateList[0] != NET_STATE_GOOD) {
        step = &kNormally;
    }
    const int64_t factor = slow ? step->slowFactor : step->factor;
    int64_t next = std::min(std::max(last * factor / 100, last + step->lowest), last + step->highest);
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "Rise %s! curBitrate %d", step->kind, static_cast<int32_t>(next));
    const int64_t data = maxRecvData;
    if (next > data * 13 / 10 && next >= 100) {
        if (next - data >= 101) {
            int32_t upper = 0;
            if (IsLongTermLostNet(upper, true)) {
                const int64_t v = std::min(upper, 95);
                const int64_t cap = data * 40 / 100 + data * 100 / (100 - v);
                VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "curBitrate %d, maxRecvBR*(140+longTermLostRate)/100: %d",
                              static_cast<int32_t>(next), static_cast<int32_t>(cap));
                next = std::min(next, Headroom(cap, headroom));
            } else {
                const int64_t cap = data * 13 / 10;
                VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "curBitrate %d, maxRecvBR*1.3: %d",
                              static_cast<int32_t>(next), static_cast<int32_t>(cap));
                next = std::min(next, Headroom(cap, headroom));
            }
        }
        next = std::max({next, static_cast<int64_t>(m_minBitrate), last});
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "curBitrate %d, minBitRate %d, lastBiteRate:%d",
                      static_cast<int32_t>(next), m_minBitrate, static_cast<int32_t>(last));
    }
    m_curBitrate = static_cast<int32_t>(next);
}

int64_t SenderEstimator::Headroom(int64_t cap, bool headroom)
{
    // A sender that sends less than its estimate (an encoder at its best
    // quality for the picture size) holds the caps near what it sends, and
    // the picture size that would send more waits for the estimate: over a
    // path without a queue the rises may go further above it.
    return headroom ? cap * kDrainedHeadroomPercent / 130 : cap;
}

bool SenderEstimator::IsLongTermLostNet(int32_t &mean, bool upper) const
{
    int32_t sorted[kHistory];
    std::copy(m_lostRateList, m_lostRateList + kHistory, sorted);
    std::sort(sorted, sorted + kHistory);
    const int32_t half = kHistory / 2;
    int32_t lowSum = 0;
    int32_t highSum = 0;
    for (int32_t i = 0; i < half; ++i) {
        lowSum += sorted[i];
        highSum += sorted[half + i];
    }
    if (upper) {
        if (sorted[half] < 5) {
            return false;
        }
        mean = highSum / half;
        return true;
    }
    if (sorted[0] < 5 || sorted[kHistory - 1] > 35) {
        return false;
    }
    mean = lowSum / half;
    return true;
}

int32_t SenderEstimator::RecvListMean() const
{
    if (m_recvList[0] == 0) {
        return 0;
    }
    int32_t sum = 0;
    int32_t count = 0;
    for (int32_t i = 0; i < 3 && m_recvList[i] != 0; ++i) {
        sum += m_recvList[i];
        ++count;
    }
    return sum / count;
}

void SenderEstimator::CheckNetState()
{
    ++m_checkCount;
    const int32_t maxRecv = *std::max_element(m_maxRecvBRList, m_maxRecvBRList + 6);
    const float delaySlope = Slope(m_aveDelayList, kHistory, 6, false);
    const float lostSlope = Slope(m_lostRateList, kHistory, 6, false);
    if (m_checkCount <= 6) {
        return;
    }
    if (delaySlope > 8.0F || lostSlope > 3.0F) {
        CheckNetState1(maxRecv);
    } else {
        CheckNetState2(maxRecv, delaySlope);
    }
}

void SenderEstimator::CheckNetState1(int32_t maxRecv)
{
    PushFront(m_recvList, kCeilings, maxRecv * 85 / 100);
    const int32_t ave = RecvListMean();
    m_aveMaxRecv = ave * GetBitrateRatio(ave) / 100;
    if (m_recvList[2] >= 1) {
        const float slope = std::fabs(Slope(m_recvList, kCeilings, 3, false));
        const int32_t r0 = m_recvList[0];
        if (r0 > 1000) {
            m_stableNet = slope < 70.0F;
        } else if (r0 > 700) {
            m_stableNet = slope < 50.0F;
        } else if (r0 >= 1) {
            m_stableNet = slope < 20.0F;
        } else {
            m_stableNet = false;
        }
    }
    m_checkCount = 0;
    m_aboveCount = 0;
}

void SenderEstimator::CheckNetState2(int32_t maxRecv, float delaySlope)
{
    if (m_recvList[0] == 0) {
        return;
    }
    const int32_t ave = RecvListMean();
    m_aveMaxRecv = ave;
    const int32_t r = GetBitrateRatio(ave);
    if (m_stableNet && delaySlope < 1.0F && static_cast<double>(ave) * 100 / r * 1.2 < maxRecv) {
        m_stableNet = false;
        m_aboveCount = 0;
        return;
    }
    if (m_stableNet && delaySlope < 1.0F && r * ave / 100 < maxRecv) {
        ++m_aboveCount;
    } else if (delaySlope > 4.0F && ave * 95 / 100 < maxRecv && m_stableNet) {
        m_aboveCount = 0;
    }
    if (m_stableNet && m_aboveCount >= 61) {
        m_stableNet = false;
        m_aboveCount = 0;
    }
}

bool SenderEstimator::FillsFourFifths(int32_t sent, int32_t estimate)
{
    return static_cast<int64_t>(sent) * 10 >= static_cast<int64_t>(estimate) * 8;
}

bool SenderEstimator::SentBelowEstimate() const
{
    // The period before the newest one: the newest may carry the burst.
    const int32_t sent = m_sendBRList[1];
    return sent > 0 && !FillsFourFifths(sent, m_curBitrate);
}

void SenderEstimator::UpdateCeilingList(int32_t type, int32_t value, bool learn)
{
    const int32_t netState = m_netStateList[0];
    if (netState >= kReduceNetState && !learn) {
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "no ceiling of %d: %d sent of an estimate of %d", value,
                      m_sendBRList[1], m_curBitrate);
    } else if (netState >= kReduceNetState) {
        PushFront(m_ceilingList, kCeilings, value);
        PushFront(m_ceilingTypes, kCeilings, type);
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "m_ceilingList[0]:%d-type:%d, m_ceilingList[1]:%d-type:%d",
                      m_ceilingList[0], m_ceilingTypes[0], m_ceilingList[1], m_ceilingTypes[1]);
    }
    CeilingMaxBitrateWIFI(netState);
}

void SenderEstimator::CeilingMaxBitrateWIFI(int32_t netState)
{
    if (netState < kReduceNetState) {
        if (m_ceilingMaxBitrate == m_curBitrate && m_ceilingMaxBitrate < m_maxBitrate) {
            --m_ceilingMaxBitrateCount;
            if (m_ceilingMaxBitrateCount <= 0) {
                VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId,
                              "Rising, update m_ceilingMaxBitrate:%d to m_maxBitrate %d, m_ceilingMaxBitrateCount:%d",
                              m_ceilingMaxBitrate, m_maxBitrate, m_ceilingMaxBitrateCount);
                m_ceilingMaxBitrate = m_maxBitrate;
            }
        }
        return;
    }
    const int32_t c0 = m_ceilingList[0];
    const float slope = std::fabs(Slope(m_ceilingList, kCeilings, 3, true));
    if (c0 > 1000) {
        m_ceilingStable = slope < 50.0F;
    } else if (c0 > 700) {
        m_ceilingStable = slope < 30.0F;
    } else if (c0 >= 1) {
        m_ceilingStable = slope < 10.0F;
    } else {
        m_ceilingStable = false;
    }
    if (m_ceilingTypes[0] == NET_STATE_TYPE_LOSS) {
        UpdateLostReduceCeiling();
    } else if (m_ceilingTypes[0] == NET_STATE_TYPE_DELAY) {
        UpdateDelayReduceCeiling(netState);
    } else {
        m_ceilingMaxBitrate = c0;
        m_ceilingMaxBitrateCount = 5;
    }
    m_ceilingMaxBitrate = std::min(std::max(m_ceilingMaxBitrate, m_minBitrate), m_maxBitrate);
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_estimatorId, "Reducing, update m_ceilingMaxBitrate:%d, m_ceilingMaxBitrateCount:%d",
                  m_ceilingMaxBitrate, m_ceilingMaxBitrateCount);
}

void SenderEstimator::UpdateLostReduceCeiling()
{
    m_ceilingMaxBitrate = m_ceilingList[0];
    m_ceilingMaxBitrateCount = m_ceilingStable ? 60 : 20;
}

void SenderEstimator::UpdateDelayReduceCeiling(int32_t netState)
{
    const int32_t c0 = m_ceilingList[0];
    m_ceilingMaxBitrate = c0 < 256 ? (100 - netState / 2) * c0 / 100 : c0;
    m_ceilingMaxBitrateCount = 10;
}

}  // namespace vrtp
