// The DNS module's own log: a level filter and an output function.
#include "discovery/dns/dns_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "support/rtc_log.h"

namespace {

constexpr size_t kLineSize = 4096;

std::atomic<uint32_t> g_level{DNS_LOG_DEFAULT_LEVEL};
std::atomic<DNS_LogFunc> g_func{nullptr};

}  // namespace

extern "C" {

void dnsLog(uint32_t level, const char *format, ...)
{
    if (format == nullptr || level > g_level.load(std::memory_order_relaxed)) {
        return;
    }
    char line[kLineSize];
    va_list args;
    va_start(args, format);
    int written = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (written < 0) {
        return;
    }
    const uint32_t length = (size_t)written >= sizeof(line) ? (uint32_t)(sizeof(line) - 1) : (uint32_t)written;
    DNS_LogFunc func = g_func.load(std::memory_order_acquire);
    if (func != nullptr) {
        func(line, length);
        return;
    }
    // Without an output function of its own the module writes to the
    // service log, never to the host's standard output. Levels 2 and
    // below are failures, 3 warnings, the rest detail.
    const uint32_t serviceLevel = level <= 2U ? RTC_LOG_ERROR : level == 3U ? RTC_LOG_WARNING : RTC_LOG_DEBUG;
    DNS_SERVICE_LOG(serviceLevel, "%s", line);
}

void dnsLogSetLevel(uint32_t level)
{
    g_level.store(level, std::memory_order_relaxed);
}

void dnsLogSetFunc(DNS_LogFunc func)
{
    g_func.store(func, std::memory_order_release);
}

}  // extern "C"
