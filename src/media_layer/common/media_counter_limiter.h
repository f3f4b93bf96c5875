/* A sliding-window counter limiter: at most `limit` units per window,
 * counted in up to 20 sub-windows that rotate out as time passes. Used from
 * one thread by its owner; time comes from MediaNowMs. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_COUNTER_LIMITER_H
#define DODADA_MEDIA_LAYER_MEDIA_COUNTER_LIMITER_H

#include <stdint.h>

class CounterLimiter {
public:
    static constexpr uint32_t kMaxSubWindows = 20;

    /* 0, or -1 for more than 20 sub-windows; 0 sub-windows means 1. */
    int32_t Init(uint32_t windowSizeMs, uint32_t limit, uint32_t subWindows);
    /* 1 when the amount fits in the window (and is counted), else 0. A
     * limiter never initialised answers 0. */
    int32_t CheckLimiter(uint32_t amount);

private:
    uint32_t windowSize_ = 0;
    uint32_t limit_ = 0;
    uint32_t subWindows_ = 0;
    uint32_t counters_[kMaxSubWindows] = {};
    uint32_t index_ = 0;
    int64_t startTime_ = 0;
};

#endif
