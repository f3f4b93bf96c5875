// Small frame-rate statistics record of the media optimisation: reset and
// configured with every send codec.
#ifndef DODADA_VIDEO_ENGINE_CODING_VCM_FRAME_RATE_STATS_H
#define DODADA_VIDEO_ENGINE_CODING_VCM_FRAME_RATE_STATS_H

#include <stdint.h>

namespace vme_engine {

struct VCMFrameHistory {
    int64_t timeMs[2];
    uint32_t sizeBytes[2];
};

class VCMFrameRateStats {
public:
    VCMFrameRateStats();
    void Reset();
    // factor = 1000 / (rate * 5000), 1.0 for rate 0.
    void SetFrameRate(uint32_t rate);
    uint32_t FrameRate() const
    {
        return frameRate_;
    }
    float Factor() const
    {
        return factor_;
    }

private:
    VCMFrameHistory history_[2];
    uint32_t frameRate_;
    float factor_;
    uint32_t counters_[2];
};

}  // namespace vme_engine

#endif
