// Long-term-reference feedback of a stream. Receive side: which packets of
// an LTR stream arrived, in windows of up to 2249 packets kept as 15-bit
// chunks of an XR Loss RLE bit vector. Send side: the analysis of those
// reports into loss figures and the decision whether the encoder should
// predict from long-term references. Each object guards its own fields:
// the receive, process and RTCP threads share them.
#ifndef DODADA_VRTP_STREAM_LTR_H
#define DODADA_VRTP_STREAM_LTR_H

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vrtp {

constexpr uint32_t kLtrBitmapBytes = 300;
constexpr int32_t kLtrWindowPackets = 2249;

class LtrLossWindow {
public:
    using Bitmap = std::array<uint8_t, kLtrBitmapBytes>;

    // Opens a window at this packet.
    void Open(uint16_t seq, uint32_t sendTimeMs, int64_t nowMs);
    // Closes the window (source changed); the next packet opens one.
    void Close();
    bool Started();
    // One received packet: in-order, window-completing and late cases.
    void Record(uint16_t seq, uint32_t sendTimeMs, uint32_t jitterMs, int64_t nowMs);
    // The completed window, when there is one and 200 ms passed since it
    // was last taken.
    bool TakeReport(int64_t nowMs, uint16_t &begin, uint16_t &end, Bitmap &bitmap);

private:
    static void SetBit(Bitmap &bitmap, uint32_t offset);

    std::mutex m_lock;
    bool m_started = false;
    uint16_t m_begin = 0;
    uint16_t m_end = 0;
    int64_t m_startMs = 0;
    uint32_t m_lastTimeMs = 0;
    Bitmap m_bitmap{};
    bool m_reportReady = false;
    uint16_t m_reportBegin = 0;
    uint16_t m_reportEnd = 0;
    Bitmap m_reportBitmap{};
    int64_t m_lastSentMs = 0;
};

struct LtrInputs {
    uint32_t frameRate;
    uint32_t distributionRtt;
    int64_t lastReportMs;
    uint32_t mediaBandwidth;
    int64_t nowMs;
};

class LtrAnalysis {
public:
    static constexpr uint32_t kHistory = 120;
    static constexpr uint32_t kMinBandwidth = 121;
    static constexpr int64_t kHoldMs = 60001;

    LtrAnalysis();
    // One XR Loss RLE report; true when useLtrf changed (the caller
    // notifies).
    bool Analyse(uint16_t begin, uint16_t end, const uint8_t *chunks, uint32_t chunkBytes, const LtrInputs &in);
    bool UseLtrf();
    int64_t UseLtrfSinceMs();
    float AvgLossRate();
    // The loss share of short runs in the last report, when it is at most
    // 2000 ms old; else negative.
    float RecentAdjustedLossRate(int64_t nowMs);
    // The number of history entries whose longest run or frame-window loss
    // exceeds the threshold for the current average loss.
    uint32_t OverThresholdTimes();

private:
    uint32_t AnalyzeLostDistribution(uint16_t begin, uint16_t end, const uint8_t *chunks, uint32_t frameRate,
                                     int64_t nowMs);
    uint32_t ParseBitMap(uint32_t n, uint32_t bytes, const uint8_t *chunks, uint32_t &received, int64_t nowMs);
    void CalAvgLossRate(uint32_t n, uint32_t received, uint32_t longestRun, uint32_t frameRate);
    uint32_t OverLocked() const;

    std::mutex m_lock;
    bool m_useLtrf = false;
    int64_t m_useLtrfSinceMs = 0;
    uint16_t m_lastBegin = 0;
    uint16_t m_lastEnd = 0;
    std::array<int16_t, kHistory> m_lost{};
    std::array<int16_t, kHistory> m_total{};
    std::array<int16_t, kHistory> m_maxRun{};
    std::array<int16_t, kHistory> m_maxWindowLoss{};
    std::vector<uint8_t> m_packets;
    float m_avgLossRate = 0.0F;
    float m_adjustedLossRate = 0.0F;
    int64_t m_lastParseMs = 0;
};

}  // namespace vrtp

#endif
