// Placeholder until statistics are built: measurement reports are dropped.
#include "stats/stats_entruck_track.h"
#include "support/rtc_log.h"

extern "C" uint32_t RtcServiceTrackEntruck(uint32_t, uint32_t, uint32_t ssrc, const uint8_t *, uint32_t)
{
    RTC_LOG_WARN("%s is not built: report of ssrc %u dropped", __func__, ssrc);
    return 90000001;
}
