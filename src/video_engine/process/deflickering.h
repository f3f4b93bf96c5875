// Removal of the brightness beat that lights on 100 Hz or 120 Hz mains give
// camera frames: the mean luma of recent frames is tracked, a beat whose
// alias lies near 100 Hz or 120 Hz is detected from its zero crossings, and
// the luma plane is then mapped through a piecewise-linear curve that
// steadies its brightness quantiles over about half a second.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_DEFLICKERING_H
#define DODADA_VIDEO_ENGINE_PROCESS_DEFLICKERING_H

#include <stdint.h>

#include "video_engine/process/frame_stats.h"

namespace vme_engine {

class VPMDeflickering {
public:
    static constexpr int kMeanBufferLength = 32;
    static constexpr int kFrameHistorySize = 15;
    static constexpr int kNumProbs = 12;
    static constexpr int kNumQuants = kNumProbs + 2;
    // Sub-sampled luma bytes above which a frame is refused.
    static constexpr uint32_t kMaxSubsampledPixels = 2097152;

    VPMDeflickering();
    ~VPMDeflickering() = default;

    void Reset();
    // Corrects the luma plane in place when flicker is detected (the stats
    // are then cleared). 0, also when nothing was found; -1 for bad
    // arguments or a too large frame, the frame untouched. timeStamp in
    // 90 kHz units.
    int32_t ProcessFrame(uint8_t *frame, uint32_t width, uint32_t height, uint32_t timeStamp, FrameStats &stats);

    // Frame rate in Q4 of the last pre-detection (for tests and traces).
    int32_t FrameRateQ4() const
    {
        return _frameRate;
    }

private:
    // 0: no flicker, 1: flicker; -1 when the frame rate is too high to judge.
    int32_t PreDetection(uint32_t timeStamp, const FrameStats &stats);
    int32_t DetectFlicker();

    uint32_t _id;
    uint32_t _meanBufferLength;
    uint8_t _detectionState;
    uint32_t _meanBuffer[kMeanBufferLength];
    uint32_t _timestampBuffer[kMeanBufferLength];
    int32_t _frameRate;
    uint8_t _quantHistUW8[kFrameHistorySize][kNumQuants];
};

}  // namespace vme_engine

#endif
