// The histogram with forgetting, the base level and the peak detector of
// both jitter estimators.
#include "vrtp/jitter/jitter_estimate.h"

#include <algorithm>
#include <cstdlib>

#include "vrtp/base/clock.h"

namespace vrtp {

namespace {

constexpr int64_t kQ30One = int64_t{1} << 30;
constexpr uint32_t kForgetTarget = 32748;  // 0.99939 in Q15

uint64_t Now()
{
    return static_cast<uint64_t>(NowMs());
}

}  // namespace

JitterEstimate::JitterEstimate()
{
    m_lastTime = Now();
    m_recentSecond = m_lastTime / 1000;
}

void JitterEstimate::Init()
{
    std::fill(std::begin(m_histogram), std::end(m_histogram), 0);
    std::fill(std::begin(m_recentMax), std::end(m_recentMax), 0);
    m_recentSecond = Now() / 1000;
    m_forgetFactor = 0;
    m_baseJitter = 0;
    m_rise = 0;
    m_rising = 0;
    m_lastValue = 0;
    m_peaks.clear();
    m_timeSinceLastPeak = -1;
    m_lastTime = Now();
}

void JitterEstimate::UpdateHistogram(int32_t bin)
{
    int64_t index = bin < 0 ? -static_cast<int64_t>(bin) : bin;
    index = std::min<int64_t>(index, m_binCount - 1);
    int64_t sum = 0;
    for (uint32_t k = 0; k < m_binCount; ++k) {
        m_histogram[k] = static_cast<int32_t>((static_cast<int64_t>(m_histogram[k]) * m_forgetFactor) >> 15);
        sum += m_histogram[k];
    }
    m_histogram[index] += static_cast<int32_t>(static_cast<int64_t>(32768 - m_forgetFactor) << 15);
    // The decayed total plus the new mass should be exactly 2^30; the
    // rounding error is spread over the bins from the lowest.
    int64_t error = sum - (static_cast<int64_t>(m_forgetFactor) << 15);
    for (uint32_t k = 0; k < m_binCount && error != 0; ++k) {
        const int64_t c = std::min<int64_t>(error < 0 ? -error : error, m_histogram[k] >> 4);
        if (error > 0) {
            m_histogram[k] -= static_cast<int32_t>(c);
            error -= c;
        } else {
            m_histogram[k] += static_cast<int32_t>(c);
            error += c;
        }
    }
    m_forgetFactor += (kForgetTarget - m_forgetFactor) >> 2;
}

uint32_t JitterEstimate::CalculateBaseLevel() const
{
    int64_t mass = kQ30One - m_histogram[0];
    uint32_t k = 1;
    for (;; ++k) {
        mass -= m_histogram[k];
        if (mass <= static_cast<int64_t>(m_tailThreshold) || k >= m_binCount - 1) {
            break;
        }
    }
    return k;
}

void JitterEstimate::NoteRecent(uint32_t sample)
{
    const uint64_t second = Now() / 1000;
    if (second != m_recentSecond) {
        // Clear the slots of the seconds that passed without a sample.
        const uint64_t passed = std::min<uint64_t>(second - m_recentSecond, kRecentSeconds);
        for (uint64_t k = 1; k <= passed; ++k) {
            m_recentMax[(m_recentSecond + k) % kRecentSeconds] = 0;
        }
        m_recentSecond = second;
    }
    uint32_t &slot = m_recentMax[second % kRecentSeconds];
    slot = std::max(slot, sample);
}

uint32_t JitterEstimate::RecentMax() const
{
    return *std::max_element(std::begin(m_recentMax), std::end(m_recentMax));
}

void JitterEstimate::UpdateBaseJitter(int32_t sample)
{
    UpdateHistogram(sample / static_cast<int32_t>(m_binWidth));
    // The histogram forgets slowly (a spike of a few seconds keeps its
    // 99.6 % level up for minutes), so the level is capped by the largest
    // sample of the last kRecentSeconds, a bin above it: once a spike has
    // gone, it stops holding the buffer's delay up.
    const uint32_t magnitude = static_cast<uint32_t>(sample < 0 ? -static_cast<int64_t>(sample) : sample);
    NoteRecent(magnitude);
    m_baseJitter = std::min(CalculateBaseLevel() * m_binWidth, RecentMax() + m_binWidth);
}

bool JitterEstimate::IsPeak(int32_t value) const
{
    const int64_t v = value;
    return v >= static_cast<int64_t>(m_baseJitter) + m_peakHeight ||
           v >= static_cast<int64_t>(m_baseJitter) * m_peakFactor;
}

void JitterEstimate::UpdatePeakJitter(int32_t value, int32_t direct)
{
    if (m_timeSinceLastPeak != -1) {
        const uint64_t now = Now();
        const uint64_t elapsed = now - m_lastTime;
        const int64_t next = static_cast<int64_t>(m_timeSinceLastPeak) + static_cast<int64_t>(elapsed);
        m_timeSinceLastPeak = static_cast<int32_t>(std::min<int64_t>(next, INT32_MAX));
        m_lastTime = now;
    }
    if (direct == 0 && value >= m_lastValue) {
        m_rising = 1;
        m_rise += static_cast<uint32_t>(value - m_lastValue);
        m_lastValue = value;
        return;
    }
    if (direct != 0 || m_rising != 0) {
        int32_t candidate = value;
        if (direct == 0) {
            candidate = static_cast<int32_t>(std::min<uint32_t>(m_rise, INT32_MAX));
            m_rising = 0;
            m_rise = 0;
        }
        // A link whose queue filled for seconds (a dip of its rate) makes
        // one climb of the queue's whole height: as a peak it held every
        // frame that long for seconds after the queue had drained.
        const bool tooTall = m_largestPeak != 0 && candidate > static_cast<int64_t>(m_largestPeak);
        if (IsPeak(candidate) && !tooTall) {
            LayerPeakStore(candidate);
        }
    }
    m_lastValue = value;
}

void JitterEstimate::LayerPeakStore(int32_t height)
{
    if (m_timeSinceLastPeak == -1) {
        m_timeSinceLastPeak = 0;
    } else if (static_cast<int64_t>(m_timeSinceLastPeak) > 2 * static_cast<int64_t>(m_maxPeakPeriod)) {
        m_peaks.clear();
        m_timeSinceLastPeak = -1;
    } else if (static_cast<uint32_t>(m_timeSinceLastPeak) > m_maxPeakPeriod) {
        m_timeSinceLastPeak = 0;
    } else {
        m_peaks.push_back(Peak{static_cast<uint32_t>(m_timeSinceLastPeak), static_cast<uint32_t>(std::max(height, 0))});
        while (m_peaks.size() > kMaxPeaks) {
            m_peaks.pop_front();
        }
        m_timeSinceLastPeak = 0;
    }
    m_lastTime = Now();
}

bool JitterEstimate::CheckPeakConditions() const
{
    if (m_peaks.size() < m_minPeaks || m_peaks.empty()) {
        return false;
    }
    uint32_t longest = 0;
    for (const Peak &peak : m_peaks) {
        longest = std::max(longest, peak.period);
    }
    return !(2 * static_cast<int64_t>(longest) < m_timeSinceLastPeak);
}

uint32_t JitterEstimate::GetCurJitter() const
{
    if (!CheckPeakConditions()) {
        return m_baseJitter;
    }
    // Only the peaks of the last kRecentSeconds set the level: peaks are kept
    // while they recur, up to twice their longest period, and one high
    // spike of long ago would hold the level at its height all that time.
    // Newest last: a peak's age is the time since the newest plus the
    // periods of the newer ones.
    // The peaks are few (kMaxPeaks): the recent ones, newest first, then
    // walked oldest first as the level rule reads them.
    uint32_t recent[kMaxPeaks];
    size_t count = 0;
    int64_t age = std::max(m_timeSinceLastPeak, 0);
    for (auto peak = m_peaks.rbegin(); peak != m_peaks.rend() && count < kMaxPeaks; ++peak) {
        if (age <= static_cast<int64_t>(kRecentSeconds) * 1000) {
            recent[count++] = peak->height;
        }
        age += peak->period;
    }
    if (count == 0) {
        return m_baseJitter;
    }
    uint32_t highest = recent[count - 1];
    uint32_t second = highest;
    for (size_t i = count; i-- > 0;) {
        const uint32_t height = recent[i];
        if (height > highest) {
            second = highest;
            highest = height;
        } else {
            second = std::max(second, height);
        }
    }
    // A single outlier more than twice the rest does not count.
    const uint32_t level = 2 * static_cast<uint64_t>(second) < highest ? second : highest;
    return std::max(level, m_baseJitter);
}

BuildIntervalEstimate::BuildIntervalEstimate()
{
    m_maxPeakPeriod = 15000;
    m_minPeaks = 1;
    m_peakFactor = 5;
}

void BuildIntervalEstimate::Init()
{
    JitterEstimate::Init();
    m_lastPeakValue = -1;
    m_lastPeakTime = Now();
    m_starting = 1;
}

bool BuildIntervalEstimate::IsPeak(int32_t value) const
{
    return JitterEstimate::IsPeak(value) || value > 150;
}

void BuildIntervalEstimate::UpdateBaseJitter(int32_t sample)
{
    m_starting = 0;
    if (sample > m_lastPeakValue || Now() - m_lastPeakTime >= 100) {
        JitterEstimate::UpdateBaseJitter(sample);
    }
}

void BuildIntervalEstimate::UpdatePeakJitter(int32_t value, int32_t direct)
{
    if (m_starting != 0) {
        return;
    }
    const int32_t smoothed =
        static_cast<int32_t>((3 * static_cast<int64_t>(m_baseJitter) + 7 * static_cast<int64_t>(value)) / 10);
    JitterEstimate::UpdatePeakJitter(smoothed, direct);
    if (IsPeak(value)) {
        m_lastPeakValue = value;
        m_lastPeakTime = Now();
    }
}

}  // namespace vrtp
