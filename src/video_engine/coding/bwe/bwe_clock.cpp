// The bandwidth estimator's 32-bit millisecond clock: the time of day in ms,
// truncated to 32 bits (differences are taken modulo 2^32).
#include "video_engine/coding/bwe/bwe_clock.h"

#include <sys/time.h>

#include <atomic>

namespace vme_engine {

namespace {
std::atomic<BweTimeFunc> g_testClock{nullptr};
}

uint32_t BweClockNowMs()
{
    const BweTimeFunc hook = g_testClock.load();
    if (hook != nullptr) {
        return hook();
    }
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000 + static_cast<uint64_t>(tv.tv_usec) / 1000);
}

void BweSetTestClock(BweTimeFunc clock)
{
    g_testClock.store(clock);
}

}  // namespace vme_engine
