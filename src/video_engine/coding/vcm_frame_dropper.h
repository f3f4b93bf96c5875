// Leaky-bucket frame dropper of the media optimisation. The bucket (kbit) is
// filled by every encoded frame and leaks the target rate's share per input
// frame interval; overflows feed a smoothed drop ratio that turns into a
// drop/keep pattern. Key frames enter only their excess over the average
// key-frame size at once; the rest is taken out over the following frames.
// No lock: the owner serialises the calls.
#ifndef DODADA_VIDEO_ENGINE_CODING_VCM_FRAME_DROPPER_H
#define DODADA_VIDEO_ENGINE_CODING_VCM_FRAME_DROPPER_H

#include <stdint.h>

#include "video_engine/coding/vcm_exp_filter.h"

namespace vme_engine {

class VCMFrameDropper {
public:
    explicit VCMFrameDropper(int32_t id = 0);

    void Reset();
    void Enable(bool enable);
    // Called for every encoded frame.
    void Fill(uint32_t frameSizeBytes, bool deltaFrame);
    // Called with the incoming frame rate before each drop decision.
    void Leak(uint32_t inputFrameRate);
    // True when the next frame is to be dropped.
    bool DropFrame();
    void SetRates(float bitRate, float incomingFrameRate);

    float Accumulator() const
    {
        return accumulator_;
    }
    float AccumulatorMax() const
    {
        return accumulatorMax_;
    }
    float TargetBitRate() const
    {
        return targetBitRate_;
    }
    float DropRatio() const
    {
        return dropRatio_.Value();
    }
    float KeyFrameSizeAvgKbits() const
    {
        return keyFrameSizeAvgKbits_.Value();
    }
    int32_t KeyFrameCount() const
    {
        return keyFrameCount_;
    }
    float KeyFrameSpreadFrames() const
    {
        return keyFrameSpreadFrames_;
    }

    // Test seam: sets the smoothed drop ratio directly.
    void SetDropRatioForTest(float ratio);

private:
    void UpdateRatio();
    int TraceId() const;

    int32_t id_;
    VCMExpFilter keyFrameSizeAvgKbits_;
    VCMExpFilter keyFrameRatio_;
    float keyFrameSpreadFrames_;
    int32_t keyFrameCount_;
    float accumulator_;
    float accumulatorMax_;
    float targetBitRate_;
    bool dropNext_;
    VCMExpFilter dropRatio_;
    int32_t dropCount_;
    float windowSize_;
    float incomingFrameRate_;
    bool wasBelowMax_;
    bool enabled_;
    bool fastMode_;
};

}  // namespace vme_engine

#endif
