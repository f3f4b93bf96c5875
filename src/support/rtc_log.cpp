/*
 * Keeps the process's log function in one atomic pointer that starts at, and on null returns to, a
 * no-op, so callers can invoke it unchecked.
 */
#include "support/rtc_log.h"

#include <atomic>

namespace {

void RtcLogNothing(const char *, uint32_t, const char *, const char *, uint32_t, const char *, ...) {}

std::atomic<RtcLogFunc> g_rtcLogFunc{&RtcLogNothing};

}  // namespace

extern "C" {

RtcLogFunc RtcLogGetLogFunc(void)
{
    return g_rtcLogFunc.load(std::memory_order_acquire);
}

void RtcLogSetLogFunc(RtcLogFunc func)
{
    g_rtcLogFunc.store(func != nullptr ? func : &RtcLogNothing, std::memory_order_release);
}

}  // extern "C"
