// The clock of the channel code: monotonic microseconds (only differences
// are used: statistics windows, gaps, loss-map ages), with a test seam.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_CHANNEL_CLOCK_H
#define DODADA_VIDEO_ENGINE_CHANNEL_CHANNEL_CLOCK_H

#include <stdint.h>

namespace vme_engine {

int64_t ChannelNowUs();
inline int64_t ChannelNowMs()
{
    return ChannelNowUs() / 1000;
}

// Test seam: replaces the clock (null restores the monotonic one).
// Process-wide.
void SetChannelClockForTest(int64_t (*nowUs)());

}  // namespace vme_engine

#endif
