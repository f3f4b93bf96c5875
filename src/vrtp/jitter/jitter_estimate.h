// Jitter estimators of the receive side. JitterEstimate follows network
// jitter from packet arrival times; BuildIntervalEstimate follows how
// irregularly frames become buildable. Each keeps a slowly forgetting Q30
// histogram whose high percentile is the base jitter, and a peak detector
// that raises the estimate while delay peaks keep recurring.
#ifndef DODADA_VRTP_JITTER_ESTIMATE_H
#define DODADA_VRTP_JITTER_ESTIMATE_H

#include <cstdint>
#include <list>

namespace vrtp {

class JitterEstimate {
public:
    static constexpr uint32_t kBinWidthMs = 10;
    static constexpr uint32_t kBinCount = 65;
    static constexpr uint32_t kMaxPeaks = 10;

    JitterEstimate();
    virtual ~JitterEstimate() = default;
    JitterEstimate(const JitterEstimate &) = delete;
    JitterEstimate &operator=(const JitterEstimate &) = delete;

    // One delay sample in ms into the histogram; recomputes the base jitter.
    virtual void UpdateBaseJitter(int32_t sample);
    // direct 0: climbs of the value are peak candidates; 1: the value is.
    virtual void UpdatePeakJitter(int32_t value, int32_t direct);
    // Back to the empty state.
    virtual void Init();
    // A climb taller than this (ms, 0: no limit) is no peak: a queue of
    // seconds that filled, which no buffering covers.
    void SetLargestPeak(uint32_t ms) { m_largestPeak = ms; }
    virtual bool IsPeak(int32_t value) const;

    void UpdateHistogram(int32_t bin);
    // Bin index of the base level.
    uint32_t CalculateBaseLevel() const;
    void LayerPeakStore(int32_t height);
    // Enough peaks stored and they still recur.
    bool CheckPeakConditions() const;
    // Current jitter in ms.
    uint32_t GetCurJitter() const;

    uint32_t BaseJitter() const { return m_baseJitter; }
    uint32_t PeakCount() const { return static_cast<uint32_t>(m_peaks.size()); }
    int32_t TimeSinceLastPeak() const { return m_timeSinceLastPeak; }
    const int32_t *Histogram() const { return m_histogram; }

protected:
    struct Peak {
        uint32_t period;
        uint32_t height;
    };

    uint32_t m_binWidth = kBinWidthMs;
    uint32_t m_binCount = kBinCount;
    int32_t m_histogram[kBinCount] = {};
    uint32_t m_forgetFactor = 0;  // Q15
    uint32_t m_baseJitter = 0;
    uint32_t m_tailThreshold = 4294967;  // Q30, about 0.4 %
    uint32_t m_peakHeight = 78;
    std::list<Peak> m_peaks;
    int32_t m_timeSinceLastPeak = -1;
    uint64_t m_lastTime = 0;
    uint32_t m_rise = 0;
    uint8_t m_rising = 0;
    int32_t m_lastValue = 0;
    uint32_t m_maxPeakPeriod = 10000;
    uint32_t m_minPeaks = 2;
    uint32_t m_peakFactor = 2;
    uint32_t m_largestPeak = 0;
    // The largest sample of each of the last kRecentSeconds seconds (slot
    // second % kRecentSeconds) and the second of the newest. Five seconds:
    // after a dip's queue of seconds has drained the buffer's delay comes
    // back down within them (with ten it stayed at the spike's 0.7 s for
    // ten seconds after the dip).
    static constexpr uint32_t kRecentSeconds = 5;
    uint32_t m_recentMax[kRecentSeconds] = {};
    uint64_t m_recentSecond = 0;

private:
    void NoteRecent(uint32_t sample);
    uint32_t RecentMax() const;
};

class BuildIntervalEstimate : public JitterEstimate {
public:
    BuildIntervalEstimate();

    void UpdateBaseJitter(int32_t sample) override;
    void UpdatePeakJitter(int32_t value, int32_t direct) override;
    void Init() override;
    bool IsPeak(int32_t value) const override;

private:
    int32_t m_lastPeakValue = -1;
    uint64_t m_lastPeakTime = 0;
    uint8_t m_starting = 1;
};

}  // namespace vrtp

#endif
