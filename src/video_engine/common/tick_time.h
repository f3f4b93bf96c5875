// The engine's monotonic tick clock for frame bookkeeping and the frame
// filters: microseconds and milliseconds since an arbitrary start. Tests
// replace the source with a clock of their own.
#ifndef DODADA_VIDEO_ENGINE_COMMON_TICK_TIME_H
#define DODADA_VIDEO_ENGINE_COMMON_TICK_TIME_H

#include <stdint.h>

namespace vme_engine {

class TickTime {
public:
    // Microseconds of the monotonic clock (or of the test clock).
    static int64_t MicrosecondTimestamp();
    static int64_t MillisecondTimestamp()
    {
        return MicrosecondTimestamp() / 1000;
    }
};

// Test seam: a replacement microsecond source; null restores the monotonic
// clock.
void SetTickTimeClockForTest(int64_t (*nowUs)());

}  // namespace vme_engine

#endif
