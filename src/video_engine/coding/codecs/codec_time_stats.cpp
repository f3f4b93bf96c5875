// Encode- and decode-time statistics of the software codec wrappers.
#include "video_engine/coding/codecs/codec_time_stats.h"

#include <algorithm>

namespace vme_engine {

// Folds one call's duration into running sums. Until the first window closes, the averages and
// extremes are refreshed on every call, afterwards only when a call ends more than 1000 ms after
// its window began.
void CodecTimeStats::Add(int64_t startMs, int64_t endMs, uint32_t thresholdMs)
{
    const int64_t d = endMs - startMs;
    if (d > static_cast<int64_t>(thresholdMs)) {
        ++slowCount;
    }
    const bool first = totalCount == 0;
    windowSum += d;
    ++windowCount;
    totalSum += d;
    ++totalCount;
    if (first) {
        windowStartMs = startMs;
    }
    if (!firstWindowDone) {
        windowAvgMs = static_cast<uint32_t>(windowSum / windowCount);
        avgMs = static_cast<uint32_t>(totalSum / totalCount);
        maxAvgMs = first ? windowAvgMs : std::max(maxAvgMs, windowAvgMs);
        minAvgMs = first ? windowAvgMs : std::min(minAvgMs, windowAvgMs);
    }
    // For a window begun at 0, a call ending at 1000 keeps it open and one ending at 1001 closes
    // it. The next window begins at that end.
    if (endMs - windowStartMs > 1000) {
        windowStartMs = endMs;
        windowAvgMs = static_cast<uint32_t>(windowSum / windowCount);
        avgMs = static_cast<uint32_t>(totalSum / totalCount);
        windowSum = 0;
        windowCount = 0;
        firstWindowDone = true;
        maxAvgMs = std::max(maxAvgMs, windowAvgMs);
        minAvgMs = std::min(minAvgMs, windowAvgMs);
    }
}

}  // namespace vme_engine
