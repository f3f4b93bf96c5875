#include "vrtp/base/clock.h"

#include <atomic>
#include <chrono>

namespace vrtp {

namespace {

constexpr uint32_t kNtpOffsetSeconds = 2208988800U;  // 1900 to 1970
constexpr float kTwoTo32 = 4294967296.0F;

std::atomic<ClockFunc> g_clock{nullptr};

}  // namespace

int64_t NowMs()
{
    const ClockFunc clock = g_clock.load(std::memory_order_relaxed);
    if (clock != nullptr) {
        return clock();
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<int64_t>(ns.count() / 1000000);
}

void SetClockForTest(ClockFunc clock)
{
    g_clock.store(clock, std::memory_order_relaxed);
}

void CurrentNTP(uint32_t &seconds, uint32_t &fraction)
{
    const auto ms = static_cast<uint64_t>(NowMs());
    seconds = static_cast<uint32_t>(ms / 1000) + kNtpOffsetSeconds;
    fraction = static_cast<uint32_t>(static_cast<float>(ms % 1000) * kTwoTo32 / 1000.0F);
}

uint32_t ConvertNTPTimeToMS(uint32_t seconds, uint32_t fraction)
{
    const auto part = static_cast<uint32_t>(static_cast<float>(fraction) / kTwoTo32 * 1000.0F);
    return seconds * 1000U + part;
}

}  // namespace vrtp
