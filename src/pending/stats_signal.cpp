// Placeholders until statistics are built: no watch records.
#include "stats/rtc_signal_track.h"
#include "support/rtc_log.h"

namespace {
constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t RtcServiceTrackWatch(uint32_t, const char *, uint32_t, const char *)
{
    RTC_LOG_WARN("RtcServiceTrackWatch is not built");
    return kNotOffered;
}

}  // extern "C"
