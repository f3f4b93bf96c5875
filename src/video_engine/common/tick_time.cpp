// The engine's monotonic tick clock for frame bookkeeping and the frame
// filters: microseconds and milliseconds since an arbitrary start.
#include "video_engine/common/tick_time.h"

#include <atomic>

#include "video_engine/common/monotonic_time.h"

namespace vme_engine {

namespace {

std::atomic<int64_t (*)()> g_tickClock{nullptr};

}  // namespace

int64_t TickTime::MicrosecondTimestamp()
{
    int64_t (*clock)() = g_tickClock.load();
    if (clock != nullptr) {
        return clock();
    }
    const timespec now = MonotonicNow();
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void SetTickTimeClockForTest(int64_t (*nowUs)())
{
    g_tickClock.store(nowUs);
}

}  // namespace vme_engine
