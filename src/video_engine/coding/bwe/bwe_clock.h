// The bandwidth estimator's 32-bit millisecond clock: the time of day in
// ms, truncated to 32 bits (differences are taken modulo 2^32). Tests
// install their own clock through the hook.
#ifndef DODADA_VIDEO_ENGINE_CODING_BWE_BWE_CLOCK_H
#define DODADA_VIDEO_ENGINE_CODING_BWE_BWE_CLOCK_H

#include <stdint.h>

#include "video_engine/coding/bwe/bwe_types.h"

namespace vme_engine {

uint32_t BweClockNowMs();
// nullptr restores the time of day.
void BweSetTestClock(BweTimeFunc clock);

}  // namespace vme_engine

#endif
