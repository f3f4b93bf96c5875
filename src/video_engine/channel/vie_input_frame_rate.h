// The frame rate a video source really delivers to an encoder, measured
// over the last two seconds of deliveries: the encoder's rate control plans
// each frame's bits from its frame rate, so a camera slower than the level's
// frame rate would leave the rest of the target rate unused.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_VIE_INPUT_FRAME_RATE_H
#define DODADA_VIDEO_ENGINE_CHANNEL_VIE_INPUT_FRAME_RATE_H

#include <stdint.h>

#include <mutex>

namespace vme_engine {

class InputFrameRateMeter {
public:
    // One frame delivered at nowMs.
    void OnFrame(int64_t nowMs);
    // Frames a second over the deliveries of the last two seconds, rounded
    // to the nearest; 0 while fewer than a second of them are known or the
    // source has been silent for the window.
    uint32_t Rate(int64_t nowMs) const;
    // The frame rate to tell the encoder for a chosen one: the measured rate
    // when the source is clearly (by a tenth or more) slower, else the
    // chosen rate.
    uint32_t EncoderFrameRate(uint32_t chosen, int64_t nowMs) const;

private:
    static constexpr uint32_t kTimes = 128;
    static constexpr int64_t kWindowMs = 2000;
    static constexpr int64_t kLeastSpanMs = 1000;

    mutable std::mutex lock_;
    int64_t times_[kTimes] = {};
    uint32_t next_ = 0;
    uint32_t count_ = 0;
};

}  // namespace vme_engine

#endif
