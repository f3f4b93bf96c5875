#include "overlay/qtn_log.h"

#include <atomic>
#include <sys/time.h>
#include <time.h>

namespace {

std::atomic<qtn_log_output_fn> g_output{nullptr};
std::atomic<int> g_level{QTNLOG_INFO};

}  // namespace

bool qtn_log_enabled(int level)
{
    return g_output.load(std::memory_order_relaxed) != nullptr && level >= g_level.load(std::memory_order_relaxed);
}

QtnLogStamp qtn_log_stamp(void)
{
    QtnLogStamp stamp{};
    struct timeval now {};
    gettimeofday(&now, nullptr);
    struct tm local {};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    stamp.month = local.tm_mon + 1;
    stamp.day = local.tm_mday;
    stamp.hour = local.tm_hour;
    stamp.minute = local.tm_min;
    stamp.second = local.tm_sec;
    stamp.micros = static_cast<long>(now.tv_usec);
    return stamp;
}

const char *qtn_log_level_name(int level)
{
    static const char *const kNames[] = {"QTNLOG_DBG", "QTNLOG_DTL", "QTNLOG_INFO",
                                         "QTNLOG_WARN", "QTNLOG_ERR", "QTNLOG_BUTT"};
    if (level >= QTNLOG_DBG && level <= QTNLOG_BUTT) {
        return kNames[level - QTNLOG_DBG];
    }
    return "QTNLOG_UNKNOWN";
}

void qtn_log_emit(int level, const char *format, ...)
{
    const qtn_log_output_fn output = g_output.load();
    if (output == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    output(level, format, args);
    va_end(args);
}

void qtn_log_set_output(qtn_log_output_fn output)
{
    g_output.store(output);
}

void qtn_log_set_level(int level)
{
    g_level.store(level);
}
