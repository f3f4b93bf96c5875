// The coding layer's millisecond clock: the engine's monotonic tick clock,
// so intervals neither jump nor stall with the time of day, and tests drive
// it through the tick clock's test hook.
#ifndef DODADA_VIDEO_ENGINE_CODING_VCM_CLOCK_H
#define DODADA_VIDEO_ENGINE_CODING_VCM_CLOCK_H

#include <stdint.h>

#include "video_engine/common/tick_time.h"

namespace vme_engine {

inline int64_t VcmNowMs()
{
    return TickTime::MillisecondTimestamp();
}

}  // namespace vme_engine

#endif
