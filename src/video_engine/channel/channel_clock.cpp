// The clock of the channel code: monotonic microseconds (only differences are
// used: statistics windows, gaps, loss-map ages), with a test seam.
#include "video_engine/channel/channel_clock.h"

#include <atomic>

#include "video_engine/common/monotonic_time.h"

namespace vme_engine {

namespace {

std::atomic<int64_t (*)()> g_clock{nullptr};

}  // namespace

int64_t ChannelNowUs()
{
    int64_t (*clock)() = g_clock.load(std::memory_order_acquire);
    if (clock != nullptr) {
        return clock();
    }
    const timespec now = MonotonicNow();
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void SetChannelClockForTest(int64_t (*nowUs)())
{
    g_clock.store(nowUs, std::memory_order_release);
}

}  // namespace vme_engine
