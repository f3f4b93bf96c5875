// Placeholders of the tracking records and per-stream audio statistics the
// media features report, until the statistics are built: nothing is
// recorded.
#include "media_feature/rtc_feature_tracking.h"
#include "support/rtc_log.h"

extern "C" {

void RtcServiceStatsAudioStreamClearAll(void)
{
    RTC_LOG_DBG("%s is not built", __func__);
}

}  // extern "C"
