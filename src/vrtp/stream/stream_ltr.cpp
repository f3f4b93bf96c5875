// Loss windows of a receiving LTR stream and the sending stream's analysis
// of their reports.
#include "vrtp/stream/stream_ltr.h"

#include <algorithm>
#include <cstring>

#include "vrtp/base/log_trace.h"
#include "vrtp/base/seq_diff.h"

namespace vrtp {

namespace {
constexpr int64_t kWindowMs = 1000;
constexpr int64_t kResendReportMs = 200;
constexpr uint32_t kMaxRuns = 500;
constexpr uint32_t kShortRun = 50;
constexpr int64_t kRecentParseMs = 2000;
constexpr uint32_t kLtrRttLimit = 140;
constexpr float kHighLoss = 0.35F;
}  // namespace

// Each 15 packets take two bytes: seven in the low bits of the first, whose top bit stays clear,
// and eight in the second, earliest packet in the highest bit. Offset 17 is chunk 1, bit 2, so it
// sets bit 4 of byte 2. The caller must keep the offset inside the bitmap.
void LtrLossWindow::SetBit(Bitmap &bitmap, uint32_t offset)
{
    const uint32_t chunk = offset / 15U;
    const uint32_t bit = offset % 15U;
    if (bit < 7U) {
        bitmap[2U * chunk] = static_cast<uint8_t>(bitmap[2U * chunk] | (1U << (6U - bit)));
    } else {
        bitmap[2U * chunk + 1U] = static_cast<uint8_t>(bitmap[2U * chunk + 1U] | (1U << (14U - bit)));
    }
}

// The opening packet is not marked as received here; a Record call with the same sequence number
// and send time sets bit 0. A report already finished stays available.
void LtrLossWindow::Open(uint16_t seq, uint32_t sendTimeMs, int64_t nowMs)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_started = true;
    m_startMs = nowMs;
    m_begin = seq;
    m_end = seq;
    m_lastTimeMs = sendTimeMs;
    m_bitmap.fill(0);
}

void LtrLossWindow::Close()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_started = false;
}

bool LtrLossWindow::Started()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_started;
}

// A packet takes one of three paths: it extends the open window, it closes an expired window and
// starts the next, or it arrives late and fills its bit without moving the end. A packet that fits
// none of them is ignored.
void LtrLossWindow::Record(uint16_t seq, uint32_t sendTimeMs, uint32_t jitterMs, int64_t nowMs)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_started) {
        return;
    }
    const int32_t fromBegin = SystemU16Dif(seq, m_begin);
    const int32_t fromEnd = SystemU16Dif(seq, m_end);
    const int64_t age = nowMs - m_startMs;
    const int32_t timeDiff = SystemU32Dif(m_lastTimeMs, sendTimeMs);
    const bool newer = timeDiff <= 0;
    // The unsigned casts turn a negative distance into a huge one, so a packet from before the
    // window fails this single comparison.
    const bool inRange = static_cast<uint32_t>(fromBegin) < static_cast<uint32_t>(kLtrWindowPackets);
    if (age < kWindowMs && inRange && fromEnd >= 0 && newer) {
        SetBit(m_bitmap, static_cast<uint32_t>(fromBegin));
        m_end = seq;
        m_lastTimeMs = sendTimeMs;
    } else if (inRange && fromEnd > 0 && newer) {
        m_reportReady = true;
        m_reportBegin = m_begin;
        m_reportEnd = m_end;
        m_reportBitmap = m_bitmap;
        m_bitmap.fill(0);
        // The new begin comes from the old end, so this must run before the end is moved to the
        // new packet.
        m_begin = static_cast<uint16_t>(m_end + 1U);
        SetBit(m_bitmap, static_cast<uint32_t>(fromEnd - 1));
        m_end = seq;
        m_startMs = nowMs;
        m_lastTimeMs = sendTimeMs;
    } else if (age < static_cast<int64_t>(jitterMs) + kWindowMs && SystemU16Dif(m_end, m_begin) < kLtrWindowPackets &&
               fromBegin >= 1 && fromBegin <= kLtrWindowPackets - 1 && fromEnd < 0 && timeDiff >= 0) {
        SetBit(m_bitmap, static_cast<uint32_t>(fromBegin));
    }
}

bool LtrLossWindow::TakeReport(int64_t nowMs, uint16_t &begin, uint16_t &end, Bitmap &bitmap)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The ready flag is not cleared, so the same report is given out again at intervals of at
    // least 200 ms until a newer one replaces it. Analyse skips the repeats.
    if (!m_reportReady || nowMs - m_lastSentMs < kResendReportMs) {
        return false;
    }
    begin = m_reportBegin;
    end = m_reportEnd;
    bitmap = m_reportBitmap;
    m_lastSentMs = nowMs;
    return true;
}

LtrAnalysis::LtrAnalysis()
{
    // -1 marks an unused slot: the averaging stops at the first one, and it lies below every
    // threshold in OverLocked.
    m_lost.fill(-1);
    m_total.fill(-1);
    m_maxRun.fill(-1);
    m_maxWindowLoss.fill(-1);
}

bool LtrAnalysis::UseLtrf()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_useLtrf;
}

int64_t LtrAnalysis::UseLtrfSinceMs()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_useLtrfSinceMs;
}

float LtrAnalysis::AvgLossRate()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_avgLossRate;
}

float LtrAnalysis::RecentAdjustedLossRate(int64_t nowMs)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // -1 tells the caller that no report was parsed in the last 2000 ms, as distinct from a
    // measured rate of 0.
    if (m_lastParseMs == 0 || nowMs - m_lastParseMs > kRecentParseMs) {
        return -1.0F;
    }
    return m_adjustedLossRate;
}

// Returns true only when the decision to use LTRF flips, not while it stays in force.
bool LtrAnalysis::Analyse(uint16_t begin, uint16_t end, const uint8_t *chunks, uint32_t chunkBytes,
                          const LtrInputs &in)
{
    if (chunkBytes > kLtrBitmapBytes) {
        VRTP_TRACE(VRTP_LOG_WARNING, "BeginSeq %u, EndSeq %u", begin, end);
        return false;
    }
    // The zeroed copy makes packets beyond a short report read as lost and keeps the parser inside
    // a buffer of known size.
    uint8_t copy[kLtrBitmapBytes] = {};
    std::memcpy(copy, chunks, chunkBytes);
    std::lock_guard<std::mutex> hold(m_lock);
    if (begin == m_lastBegin || end == m_lastEnd) {
        return false;
    }
    m_lastBegin = begin;
    m_lastEnd = end;
    const uint32_t overThr = AnalyzeLostDistribution(begin, end, copy, in.frameRate, in.nowMs);
    // Repeated loss bursts count only with a high round trip or when the last report is over 2 s
    // old; an average loss above 0.35 is enough alone.
    const bool bad = (overThr > 1U && (in.distributionRtt > kLtrRttLimit || in.nowMs - in.lastReportMs > 2000)) ||
                     m_avgLossRate > kHighLoss;
    if (bad) {
        if (!m_useLtrf && in.mediaBandwidth >= kMinBandwidth) {
            m_useLtrf = true;
            m_useLtrfSinceMs = in.nowMs;
            VRTP_TRACE(VRTP_LOG_INFO, "is to use LTRF");
            return true;
        }
        return false;
    }
    // The hold time runs from the switch to LTRF and is not restarted by later bad reports.
    if (m_useLtrf && in.nowMs - m_useLtrfSinceMs >= kHoldMs) {
        m_useLtrf = false;
        VRTP_TRACE(VRTP_LOG_INFO, "is not to use LTRF");
        return true;
    }
    return false;
}

uint32_t LtrAnalysis::AnalyzeLostDistribution(uint16_t begin, uint16_t end, const uint8_t *chunks,
                                              uint32_t frameRate, int64_t nowMs)
{
    const uint32_t n = static_cast<uint32_t>(SystemU16Dif(end, begin) + 1) & 0xFFFFU;
    const uint32_t rest = n % 15U;
    // The bytes the range needs: 21 packets take 2 for the full chunk and 1 for the remaining 6,
    // while 23 take 4.
    const uint32_t bytes = 2U * (n / 15U) + (rest > 6U ? 2U : 0U) + ((rest >= 1U && rest <= 6U) ? 1U : 0U);
    // CalAvgLossRate divides by the frame rate, so 0 must stop here; the histories then stay as
    // they were.
    if (bytes >= kLtrBitmapBytes || frameRate == 0) {
        return 0;
    }
    uint32_t received = 0;
    // The order matters: parsing fills the packet list the averaging reads, and the threshold
    // count uses the average and histories it updates.
    const uint32_t longest = ParseBitMap(n, bytes, chunks, received, nowMs);
    CalAvgLossRate(n, received, longest, frameRate);
    const uint32_t over = OverLocked();
    VRTP_TRACE(VRTP_LOG_DEBUG, "LTRF m_adjustedLossRate:%.4f, overThrTimes:%u", static_cast<double>(m_adjustedLossRate),
               over);
    return over;
}

uint32_t LtrAnalysis::OverThresholdTimes()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return OverLocked();
}

// Expects the lock to be held: Analyse already has it, and std::mutex cannot be locked twice by
// one thread. The tolerated burst grows with the average loss: at 0.03 the limit is 5, so a report
// with a run of 6 counts.
uint32_t LtrAnalysis::OverLocked() const
{
    const float avg = m_avgLossRate;
    const int16_t thr = avg < 0.02F ? 3 : avg < 0.05F ? 5 : avg < 0.1F ? 8 : avg < 0.15F ? 10 : 12;
    uint32_t over = 0;
    for (uint32_t i = 0; i < kHistory; ++i) {
        over += (m_maxRun[i] > thr || m_maxWindowLoss[i] > thr) ? 1U : 0U;
    }
    return over;
}

// A loss run is counted only when a received packet ends it. For 1 0 0 1 0 the longest run is 2
// and the adjusted rate 2/5, while the average loss uses all 3 lost. Runs over 50 stay out of the
// adjusted rate but can still be the longest.
uint32_t LtrAnalysis::ParseBitMap(uint32_t n, uint32_t bytes, const uint8_t *chunks, uint32_t &received, int64_t nowMs)
{
    m_packets.clear();
    received = 0;
    uint32_t position = 0;
    uint32_t run = 0;
    uint32_t runs = 0;
    uint32_t longest = 0;
    uint32_t shortSum = 0;
    bool stop = false;
    for (uint32_t b = 0; b < bytes && !stop; ++b) {
        const bool even = (b % 2U) == 0;
        const uint8_t value = even ? static_cast<uint8_t>(chunks[b] & 0x7FU) : chunks[b];
        for (int bit = even ? 6 : 7; bit >= 0 && !stop; --bit) {
            if (position >= n) {
                break;
            }
            ++position;
            const bool got = ((value >> bit) & 1U) != 0;
            m_packets.push_back(got ? 1 : 0);
            if (!got) {
                ++run;
                continue;
            }
            ++received;
            if (run > 0) {
                longest = std::max(longest, run);
                shortSum += run <= kShortRun ? run : 0;
                run = 0;
                stop = ++runs >= kMaxRuns;
            }
        }
    }
    if (n > 0) {
        m_adjustedLossRate = static_cast<float>(shortSum) / static_cast<float>(n);
    }
    m_lastParseMs = nowMs;
    return longest;
}

void LtrAnalysis::CalAvgLossRate(uint32_t n, uint32_t received, uint32_t longestRun, uint32_t frameRate)
{
    // Packets per frame, rounded up, if the report spans about a second: 100 packets at 30 frames
    // give 4. The loop then finds the most losses among that many consecutive packets.
    const uint32_t e = (n + frameRate - 1U) / frameRate;
    uint32_t m = 0;
    // Parsing that stopped at the run limit can leave fewer than n entries, and the loop would
    // read past them.
    if (n > e && m_packets.size() >= n) {
        for (uint32_t i = 0; i + e < n; ++i) {
            uint32_t lost = 0;
            for (uint32_t k = i; k < i + e; ++k) {
                lost += m_packets[k] == 0 ? 1U : 0U;
            }
            m = std::max(m, lost);
        }
    }
    for (auto *history : {&m_lost, &m_total, &m_maxRun, &m_maxWindowLoss}) {
        // Shifts each history one slot and drops the oldest; copying backward keeps the
        // overlapping ranges intact.
        std::copy_backward(history->begin(), history->end() - 1, history->end());
    }
    m_lost[0] = static_cast<int16_t>(n - received);
    m_total[0] = static_cast<int16_t>(n);
    m_maxRun[0] = static_cast<int16_t>(longestRun);
    m_maxWindowLoss[0] = static_cast<int16_t>(m);
    uint64_t lostSum = 0;
    uint64_t totalSum = 0;
    for (uint32_t i = 0; i < kHistory && m_lost[i] != -1; ++i) {
        lostSum += static_cast<uint16_t>(m_lost[i]);
        totalSum += static_cast<uint16_t>(m_total[i]);
    }
    // Weighted by packets, not by reports: 10 lost of 100 and 0 of 300 give 0.025.
    m_avgLossRate = totalSum > 0 ? static_cast<float>(lostSum) / static_cast<float>(totalSum) : 0.0F;
    VRTP_TRACE(VRTP_LOG_DEBUG, "LTRF m_avgLossRate: %.4f, totalLossNum:%u, totalNum:%u",
               static_cast<double>(m_avgLossRate), static_cast<uint32_t>(lostSum), static_cast<uint32_t>(totalSum));
}

}  // namespace vrtp
