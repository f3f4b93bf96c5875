#include "discovery/route/krs_clock.h"

#include <atomic>
#include <chrono>

namespace netcradle {

namespace {

std::atomic<KrsClockFunc> g_clock{nullptr};

}  // namespace

int64_t KrsNowSeconds()
{
    const KrsClockFunc clock = g_clock.load();
    if (clock != nullptr) {
        return clock();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void KrsSetClock(KrsClockFunc clock)
{
    g_clock.store(clock);
}

}  // namespace netcradle
