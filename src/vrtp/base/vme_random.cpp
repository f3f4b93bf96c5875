/*
 * Packs eight bytes from a swappable generator into one 64-bit value, and turns to the clock when
 * the generator reports failure.
 */
#include "vrtp/base/vme_random.h"

#include <atomic>
#include <sys/time.h>

#include "support/rtc_rand.h"

namespace vrtp {

namespace {

std::atomic<RandomSourceFunc> g_randomSource{nullptr};

uint64_t TimeOfDayValue()
{
    struct timeval now {};
    (void)gettimeofday(&now, nullptr);
    const auto seconds = static_cast<uint64_t>(now.tv_sec);
    const auto micros = static_cast<uint64_t>(now.tv_usec);
    // Ten seconds and 11 microseconds shift by 3 and give 80 + 11 = 91.
    return (seconds << (micros % 8)) + micros;
}

}  // namespace

uint64_t VME_Random()
{
    RandomSourceFunc source = g_randomSource.load(std::memory_order_relaxed);
    if (source == nullptr) {
        source = &RtcGenRandNumber;
    }
    uint8_t bytes[sizeof(uint64_t)] = {};
    if (source(bytes, sizeof(bytes)) != 0) {
        return TimeOfDayValue();
    }
    uint64_t value = 0;
    for (uint8_t byte : bytes) {
        // The first byte drawn ends up in the most significant position.
        value = value << 8 | byte;
    }
    return value;
}

void SetRandomSourceForTest(RandomSourceFunc source)
{
    g_randomSource.store(source, std::memory_order_relaxed);
}

}  // namespace vrtp
