// Placeholders of the track store, its upload and the analytics adapter,
// until they are built: the statistics thread starts and stops without
// them, and encoded records and upload requests are dropped here.
#include "stats/rtc_stats_store.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t AddTrackToRepository(uint32_t eventCode, const char *)
{
    RTC_LOG_DBG("track store is not built: record of event %u dropped", eventCode);
    return 0;
}

uint32_t rtcStatsUploadUserTrack(uint32_t quick)
{
    RTC_LOG_DBG("track upload is not built: upload (quick %u) skipped", quick);
    return 0;
}

uint32_t rtcStatsParamInit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t rtcStatsTrackListInit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t rtcStatsUploadTimerInit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t rtcStatsUploadTimerUninit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

void rtcStatsCloseDatFile(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

uint32_t rtcStatsUploadMemUninit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcKsInit(int32_t, const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

void RtcKsUnInit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

}  // extern "C"
