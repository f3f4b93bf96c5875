// Encode- and decode-time statistics of the software codec wrappers: 1000 ms
// windows, window and overall averages, the largest and smallest window
// average and the count of calls slower than a threshold.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_CODEC_TIME_STATS_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_CODEC_TIME_STATS_H

#include <stdint.h>

namespace vme_engine {

struct CodecTimeStats {
    int64_t windowStartMs = 0;
    int64_t windowSum = 0;
    int64_t windowCount = 0;
    int64_t totalSum = 0;
    int64_t totalCount = 0;
    uint32_t windowAvgMs = 0;
    uint32_t maxAvgMs = 0;
    uint32_t minAvgMs = 0;
    uint32_t avgMs = 0;
    bool firstWindowDone = false;
    uint64_t slowCount = 0;

    // One call that ran from startMs to endMs; slower than thresholdMs counts
    // as slow.
    void Add(int64_t startMs, int64_t endMs, uint32_t thresholdMs);
};

}  // namespace vme_engine

#endif
