// Long-term reference control of the software H.264 encoder.
#include "video_engine/coding/codecs/h264/h264_ltr_control.h"

#include "video_engine/coding/vcm_clock.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {
// Decides, before each frame, whether to mark it as a long-term reference and whether to predict
// it from one. MarkOrUseLtrf passes one LtrDecision through EnableMarkOrUseLtr and then
// FindRefPoc, which reads the flags the first has set. UpdateLtrfList later enters a marked frame
// at slot 0 of three parallel arrays, and SetLtrfInfo matches feedback to it by timestamp and
// makes it the current reference. A slot's state is -1 when empty, 0 while unacknowledged and 1
// once acknowledged, and the number of zeros stretches the time between marks.
constexpr int kFirstWindowMarkMs = 201;
// The comparison is strict: 300 ms after the last acknowledgment time changes nothing, 301 ms
// turns use on even while m_useLtrf is 0.
constexpr int64_t kUseAfterAckMs = 300;
}  // namespace

H264LtrControl::H264LtrControl()
{
    // The arrays have no initializers in the class, so they are filled here; the scalar fields
    // bring their own, among them m_useLtrf at 0, which Reset raises to 1.
    for (int i = 0; i < kListSize; ++i) {
        m_ltrfAckState[i] = -1;
        m_ltrfFrameTs[i] = 0;
        m_ltrfPoc[i] = -1;
    }
}

void H264LtrControl::Reset()
{
    for (int i = 0; i < kListSize; ++i) {
        m_ltrfAckState[i] = -1;
        m_ltrfFrameTs[i] = 0;
        m_ltrfPoc[i] = -1;
    }
    m_currentRefPoc = -1;
    m_newMarkLtrfPoc = -1;
    // Zero means the mark timer is not running; the next MarkOrUseLtrf then only starts it.
    m_lastMarkLtrfTime = 0;
    m_recvRpsiTime = 0;
    m_lastMarkInterval = 0;
    const int64_t now = VcmNowMs();
    // Starting this timer at now keeps FindRefPoc from requesting a key frame in the first 2000
    // ms.
    m_lastIdrTime = now;
    m_lastUseLtrfTime = now;
    m_useLtrf = 1;
}

// Counts slots in state 0 only, so empty (-1) and acknowledged (1) slots drop out and the result
// lies between 0 and 14.
uint32_t H264LtrControl::MarkNotAckNum() const
{
    uint32_t n = 0;
    for (int i = 0; i < kListSize; ++i) {
        if (m_ltrfAckState[i].load() == 0) {
            ++n;
        }
    }
    return n;
}

// Up to 7 unacknowledged marks give the base interval, more give a longer one, and five round
// trips cap it. With an RTT of 100 ms the base is 60, 8 marks give 60 + 50 = 110, 10 marks give
// 160, and the cap is 500.
uint32_t H264LtrControl::CalMarkInterval()
{
    const int64_t now = VcmNowMs();
    const uint32_t n = MarkNotAckNum();
    const uint32_t rtt = m_rtt.load();
    // The two branches meet without a jump: an RTT of 426 still gives 60, while 427 gives 427 / 7
    // = 61.
    const uint32_t base = 2 * rtt > 853 ? rtt / 7 : 60;
    uint32_t interval = base;
    if (n == 13 || n == 14) {
        // This value grows with the elapsed time, so the wait can only end through the cap below.
        // At an RTT of 100 ms a nearly full list therefore gets its next mark after more than 500
        // ms.
        interval = m_lastMarkInterval + static_cast<uint32_t>(now - m_lastMarkLtrfTime);
    } else if (n == 8 || n == 9) {
        const uint32_t h = base + rtt / 2;
        interval = h < 60 ? 2 * h : h;
    } else if (n >= 10 && n <= 12) {
        const uint32_t s = base + rtt;
        interval = s < 100 ? 3 * s : s;
    }
    // The floor of 33 is stored back, so the cap is at least 165 ms and FindRefPoc sees the raised
    // value too. SetLtrfInfo replaces it with the next reported RTT.
    if (m_rtt.load() <= 32) {
        m_rtt = 33;
    }
    const uint32_t five = 5 * m_rtt.load();
    const uint32_t cap = five >= 12000 ? 12000 : five;
    m_markInterval = interval < cap ? interval : cap;
    VME_TRACE(kTraceModule, kTraceDebug, -1, "LTRF h264 markNotAckNum %u, markInterval %u, m_rtt:%u", n,
              m_markInterval.load(), m_rtt.load());
    return m_markInterval;
}

bool H264LtrControl::IsBaseLayer(uint32_t temporalLayers) const
{
    // With 0 layers the divisor is 1 and every frame qualifies; with 2 it is 3, so frames 0, 3 and
    // 6 do.
    const uint32_t level = m_frameNum % (temporalLayers + 1);
    VME_TRACE(kTraceModule, kTraceDebug, -1,
              "LTRF m_frameNum:%u, _ctrlCfg.temporallayer_num:%d, level:%d, isBaseLayer:%d", m_frameNum,
              static_cast<int>(temporalLayers), static_cast<int>(level), level == 0 ? 1 : 0);
    return level == 0;
}

void H264LtrControl::EnableMarkOrUseLtr(LtrDecision &d, int64_t now, uint32_t temporalLayers)
{
    const int64_t sinceMark = now - m_lastMarkLtrfTime;
    // Once a reference is acknowledged, a new mark needs the interval to have passed and at least
    // one AdvanceUseCount since the last mark, because MarkOrUseLtrf zeroes m_useLtrNum on
    // marking.
    if (sinceMark > static_cast<int64_t>(m_markInterval.load()) && m_useLtrNum != 0 && m_currentRefPoc.load() != -1 &&
        IsBaseLayer(temporalLayers)) {
        d.markLtrf = 1;
        d.pocTemp = -1;
        m_lastMarkInterval = m_markInterval;
        m_lastMarkLtrfTime = now;
    } else if (m_currentRefPoc.load() == -1 && sinceMark >= kFirstWindowMarkMs && IsBaseLayer(temporalLayers)) {
        // Before any acknowledgment the fixed first wait applies instead of the computed interval,
        // and no use count is needed.
        d.markLtrf = 1;
        d.pocTemp = -1;
        m_lastMarkLtrfTime = now;
    }
    const int64_t ackTime = m_recvRpsiTime.load();
    if (m_useLtrf.load() != 0 || (ackTime != 0 && now - ackTime > kUseAfterAckMs)) {
        d.useLtrf = 1;
    }
    VME_TRACE(kTraceModule, kTraceDebug, -1,
              "LTRF h264 markLtrf %d, useLtrf:%d, nowTime:%lld, m_lastMarkLtrfTime:%lld,m_markInterval:%u, "
              "m_useLtrNum:%u, m_currentRefPoc:%d, m_recvRpsiTime:%lld, diff:%lld",
              d.markLtrf, d.useLtrf, static_cast<long long>(now), static_cast<long long>(m_lastMarkLtrfTime),
              m_markInterval.load(), m_useLtrNum, m_currentRefPoc.load(), static_cast<long long>(ackTime),
              static_cast<long long>(sinceMark));
}

void H264LtrControl::FindRefPoc(LtrDecision &d, int64_t now, std::atomic<uint32_t> &needIdr)
{
    if (d.useLtrf == 0) {
        return;
    }
    const int32_t current = m_currentRefPoc.load();
    bool done = false;
    for (int i = 0; i < kListSize && !done; ++i) {
        const int32_t poc = m_ltrfPoc[i].load();
        // Marks enter at slot 0 and push the others back, so the first -1 means the rest of the
        // list is empty.
        if (poc == -1) {
            break;
        }
        // The current reference counts only while it is still listed; 14 newer marks push it out.
        if (current != -1 && poc == current) {
            d.findRefPoc = 1;
            if (current >= 0) {
                d.pocTemp = current;
            }
            done = true;
        }
    }
    const int64_t sinceIdr = now - m_lastIdrTime;
    if (!done) {
        // Without a listed current reference, a frame that is not being marked falls back to the
        // newest mark, acknowledged or not; findRefPoc stays 0 to tell the cases apart.
        if (d.markLtrf == 0 && m_newMarkLtrfPoc.load() != -1) {
            d.pocTemp = m_newMarkLtrfPoc;
        } else {
            const int64_t rtt = m_rtt.load();
            // This matters at long round trips. With an RTT of 2000 ms and 5500 ms since the key
            // frame, shortWait still needs more than 6000 ms, but longWait is met if the last use
            // is also over 5000 ms old.
            const bool longWait =
                sinceIdr > 5000 && sinceIdr > 2 * rtt && m_lastUseLtrfTime != 0 && now - m_lastUseLtrfTime > 5000;
            const bool shortWait = m_lastIdrTime != 0 && sinceIdr > 2000 && sinceIdr > 3 * rtt;
            if (longWait || shortWait) {
                needIdr = 1;
                d.pocTemp = -1;
                m_lastIdrTime = now;
                VME_TRACE(kTraceModule, kTraceInfo, -1, "_needIdr:%d", 1);
            }
            d.useLtrf = 0;
        }
    }
    VME_TRACE(kTraceModule, kTraceDebug, -1,
              "LTRF useLtrf:%d, findRefPoc:%d, pocTemp:%d, m_newMarkLtrfPoc:%d, m_currentRefPoc:%lld,_needIdr:%d, "
              "diftime:%lld, m_rtt:%u",
              d.useLtrf, d.findRefPoc, d.pocTemp, m_newMarkLtrfPoc.load(), static_cast<long long>(current),
              static_cast<int>(needIdr.load()), static_cast<long long>(sinceIdr), m_rtt.load());
}

LtrDecision H264LtrControl::MarkOrUseLtrf(bool isForceIdr, std::atomic<uint32_t> &needIdr, uint32_t temporalLayers)
{
    LtrDecision d;
    const int64_t now = VcmNowMs();
    // The first call only starts the timer; useLtrf is still 0, so FindRefPoc returns at once.
    if (m_lastMarkLtrfTime == 0) {
        m_lastMarkLtrfTime = now;
    } else {
        CalMarkInterval();
        EnableMarkOrUseLtr(d, now, temporalLayers);
    }
    FindRefPoc(d, now, needIdr);
    // A key frame overrides the decision above. useLtrf may still be 1 here, so pocTemp -1 is what
    // shows that no reference is used.
    if (isForceIdr || needIdr.load() != 0) {
        d.markLtrf = 1;
        d.pocTemp = -1;
        m_frameNum = 0;
        m_lastIdrTime = now;
        m_lastMarkLtrfTime = now;
        m_recvRpsiTime = 0;
    } else if (m_recvRpsiTime.load() == 0 && m_useLtrf.load() != 0 && d.pocTemp == -1) {
        // With no acknowledgment since the last key frame, the frame is predicted from POC 0, the
        // value UpdateLtrfList records for a key frame. This also restores useLtrf where
        // FindRefPoc has just cleared it.
        d.useLtrf = 1;
        d.pocTemp = 0;
        d.findRefPoc = 1;
        VME_TRACE(kTraceModule, kTraceDebug, -1, "LTRF m_recvRpsiTime == 0 && m_useLtrf && pocTemp == -1");
    }
    if (d.markLtrf != 0) {
        m_lastMarkLtrfTime = now;
        m_useLtrNum = 0;
    }
    if (d.useLtrf != 0 && d.pocTemp != -1) {
        m_lastUseLtrfTime = now;
    }
    VME_TRACE(kTraceModule, kTraceDebug, -1,
              "LTRF useLtrf:%d, markLtrf:%d, pocTemp:%d, _needIdr:%d, isForceIdr:%d, m_recvRpsiTime:%lld", d.useLtrf,
              d.markLtrf, d.pocTemp, static_cast<int>(needIdr.load()), isForceIdr ? 1 : 0,
              static_cast<long long>(m_recvRpsiTime.load()));
    return d;
}

uint32_t H264LtrControl::UpdateLtrfList(bool enabled, bool isMarkLtr, int32_t ltrfPoc, uint32_t frameTs, bool keyFrame)
{
    uint32_t marked = 0;
    if (enabled && isMarkLtr) {
        if (!keyFrame) {
            // The shift runs from the tail so that each entry is copied before it is overwritten;
            // the oldest, in slot 13, is dropped.
            for (int i = kListSize - 1; i > 0; --i) {
                m_ltrfPoc[i] = m_ltrfPoc[i - 1].load();
                m_ltrfAckState[i] = m_ltrfAckState[i - 1].load();
                m_ltrfFrameTs[i] = m_ltrfFrameTs[i - 1].load();
            }
            m_ltrfPoc[0] = ltrfPoc;
            m_ltrfAckState[0] = 0;
            m_ltrfFrameTs[0] = frameTs;
            m_newMarkLtrfPoc = ltrfPoc;
        } else {
            // A key frame ends the use of earlier references, so the list restarts with it alone,
            // under POC 0 whatever ltrfPoc says. The acknowledgment time and current reference go
            // too, since they belong to the old list.
            for (int i = 0; i < kListSize; ++i) {
                m_ltrfAckState[i] = -1;
                m_ltrfFrameTs[i] = 0;
                m_ltrfPoc[i] = -1;
            }
            m_ltrfPoc[0] = 0;
            m_ltrfAckState[0] = 0;
            m_ltrfFrameTs[0] = frameTs;
            m_newMarkLtrfPoc = 0;
            m_recvRpsiTime = 0;
            m_currentRefPoc = -1;
        }
        marked = 1;
    }
    VME_TRACE(kTraceModule, kTraceDebug, -1,
              "LTRF isMarkLtr:%d, ltrfPoc:%d, frameTs:%u, m_newMarkLtrfPoc:%d, m_recvRpsiTime:%lld", isMarkLtr ? 1 : 0,
              ltrfPoc, frameTs, m_newMarkLtrfPoc.load(), static_cast<long long>(m_recvRpsiTime.load()));
    return marked;
}

void H264LtrControl::SetLtrfInfo(uint32_t markFrameTs, uint32_t rtt, uint32_t ltrfUse, uint16_t &markInterval)
{
    const int64_t now = VcmNowMs();
    int acked = -1;
    // Empty slots hold timestamp 0, so searching for 0 would match them.
    if (markFrameTs != 0) {
        for (int i = 0; i < kListSize; ++i) {
            if (m_ltrfFrameTs[i].load() != markFrameTs) {
                continue;
            }
            int32_t expected = 0;
            // Only the first feedback for a frame moves it from 0 to 1. A repeat merely renews
            // m_recvRpsiTime, and only while that is within 999 ms of the first: after an
            // acknowledgment at 1000, repeats at 1800 and 2100 count, one at 2300 does not.
            if (m_ltrfAckState[i].compare_exchange_strong(expected, 1)) {
                acked = i;
            } else if (m_recvRpsiTime.load() - m_recvDifRpsiTime.load() <= 999) {
                m_recvRpsiTime = now;
            }
        }
    }
    // The cap of 12000 in CalMarkInterval keeps the value within 16 bits.
    markInterval = static_cast<uint16_t>(m_markInterval.load());
    m_rtt = rtt;
    m_useLtrf = static_cast<uint8_t>(ltrfUse);
    if (acked >= 0) {
        m_recvRpsiTime = now;
        m_recvDifRpsiTime = now;
        m_currentRefPoc = m_ltrfPoc[acked].load();
        for (int i = 0; i < kListSize; ++i) {
            // Older marks count as acknowledged too and leave the unacknowledged total. The POC
            // test keeps empty slots out, whose timestamp 0 would pass the first one.
            if (m_ltrfFrameTs[i].load() < markFrameTs && m_ltrfPoc[i].load() != -1) {
                m_ltrfAckState[i] = 1;
            }
        }
    }
    VME_TRACE(kTraceModule, kTraceDebug, -1,
              "LTRF markFrameTS:%u, m_currentRefPoc:%lld, rtt:%u, ltrfUse:%u, m_recvRpsiTime:%lld, "
              "m_recvDifRpsiTime:%lld, m_markInterval:%u",
              markFrameTs, static_cast<long long>(m_currentRefPoc.load()), rtt, ltrfUse,
              static_cast<long long>(m_recvRpsiTime.load()), static_cast<long long>(m_recvDifRpsiTime.load()),
              m_markInterval.load());
}

}  // namespace vme_engine
