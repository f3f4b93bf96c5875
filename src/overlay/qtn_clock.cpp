/*
 * Reads a monotonic microsecond clock and sleeps in milliseconds. A test clock replaces only the
 * reading, so qtn_sleep_ms still waits in real time.
 */
#include "overlay/qtn_clock.h"

#include <atomic>
#include <cerrno>
#include <time.h>

#include "overlay/qtn_api.h"

namespace {

std::atomic<qtn_clock_fn> g_testClock{nullptr};

}  // namespace

uint64_t qtn_clock_now_us(void)
{
    const qtn_clock_fn testClock = g_testClock.load();
    if (testClock != nullptr) {
        return testClock();
    }
    struct timespec now {};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void qtn_sleep_ms(uint32_t ms)
{
    struct timespec pause {};
    pause.tv_sec = ms / 1000u;
    pause.tv_nsec = static_cast<long>(ms % 1000u) * 1000000L;
    // nanosleep writes the unslept remainder back into pause, so a signal resumes the wait instead
    // of restarting it.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

void qtn_set_test_clock(qtn_clock_fn clock)
{
    g_testClock.store(clock);
}
