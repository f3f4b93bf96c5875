// Placeholders of the analytics adapter, until it is built: the statistics
// service starts and stops without it, and the records and report requests
// of the analytics road are dropped here.
#include "stats/rtc_stats_store.h"
#include "stats/rtc_stats_upload.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcKsInit(int32_t, const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

void RtcKsUnInit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

uint32_t RtcKsAddUserTrack(uint32_t eventCode, const char *, uint32_t)
{
    RTC_LOG_DBG("analytics adapter is not built: record of event %u dropped", eventCode);
    return 0;
}

uint32_t RtcKsUpload(void)
{
    RTC_LOG_DBG("analytics adapter is not built: report request dropped");
    return 0;
}

}  // extern "C"
