#include "support/kavo_time.h"

#include <atomic>
#include <ctime>

namespace {

std::atomic<KAVO_WallMsFn> g_wallMsHook{nullptr};
std::atomic<KAVO_UpMsFn> g_upMsHook{nullptr};

// Wall clock in microseconds since 1970, from the test hook when one is set;
// false when the clock cannot be read or reads before 1970.
bool ReadWallUs(int64_t *us)
{
    KAVO_WallMsFn hook = g_wallMsHook.load(std::memory_order_acquire);
    if (hook != nullptr) {
        *us = static_cast<int64_t>(hook()) * 1000;
        return true;
    }
    struct timespec now {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0 || now.tv_nsec < 0) {
        return false;
    }
    *us = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    return true;
}

}  // namespace

extern "C" {

uint64_t KAVO_GetTimeMs(void)
{
    KAVO_WallMsFn hook = g_wallMsHook.load(std::memory_order_acquire);
    if (hook != nullptr) {
        return hook();
    }
    int64_t us = 0;
    if (!ReadWallUs(&us)) {
        return 0;
    }
    return static_cast<uint64_t>(us / 1000);
}

int64_t KAVO_GetTimeUs(void)
{
    int64_t us = 0;
    if (!ReadWallUs(&us)) {
        return 0;
    }
    return us;
}

uint32_t KAVO_GetTimeSec(void)
{
    int64_t us = 0;
    if (!ReadWallUs(&us)) {
        return 0;
    }
    return static_cast<uint32_t>(us / 1000000);
}

uint32_t KAVO_GetUpTimeMs(void)
{
    KAVO_UpMsFn hook = g_upMsHook.load(std::memory_order_acquire);
    if (hook != nullptr) {
        return hook();
    }
    // The boot-time clock counts suspended time too and, like the monotonic
    // clock it falls back to, never follows changes of the wall clock.
    struct timespec now {};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0 && clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return 0;
    }
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000U + static_cast<uint64_t>(now.tv_nsec) / 1000000U;
    return static_cast<uint32_t>(ms);
}

int32_t KAVO_GetTimeZoneMinutes(void)
{
    // The zone's standard offset; `timezone` holds seconds west of UTC.
    tzset();
    return static_cast<int32_t>(timezone / 60);
}

int32_t KAVO_GetTimeOfDay(struct timeval *tv, struct timezone *tz)
{
    if (tv == nullptr) {
        return 0;
    }
    return gettimeofday(tv, tz);
}

int32_t KAVO_GmTime_S(struct tm *out, const time_t *seconds)
{
    if (out == nullptr || seconds == nullptr) {
        return -1;
    }
    return localtime_r(seconds, out) != nullptr ? 0 : -1;
}

int32_t KAVO_UtcTime_S(struct tm *out, const time_t *seconds)
{
    if (out == nullptr || seconds == nullptr) {
        return -1;
    }
    return gmtime_r(seconds, out) != nullptr ? 0 : -1;
}

time_t KAVO_GetUtcTime(struct tm *out)
{
    int64_t us = 0;
    time_t seconds = ReadWallUs(&us) ? static_cast<time_t>(us / 1000000) : time(nullptr);
    if (out != nullptr) {
        (void)gmtime_r(&seconds, out);
    }
    return seconds;
}

void KAVO_TimeSetTestHooks(KAVO_WallMsFn wallMs, KAVO_UpMsFn upMs)
{
    g_wallMsHook.store(wallMs, std::memory_order_release);
    g_upMsHook.store(upMs, std::memory_order_release);
}

void KAVO_TimeResetTestHooks(void)
{
    KAVO_TimeSetTestHooks(nullptr, nullptr);
}

}  // extern "C"
