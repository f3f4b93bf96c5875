// Placeholder until statistics are built.
#include "stats/stats_file_path.h"
#include "support/rtc_log.h"

namespace {
constexpr uint32_t kNotOffered = 90000001;
}

extern "C" uint32_t rtcStatsIfSetFilePath(const char *, uint32_t)
{
    RTC_LOG_WARN("statistics are not built: file folder not stored");
    return kNotOffered;
}
