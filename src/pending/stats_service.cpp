// Placeholders until statistics are built: nothing is tracked.
#include "stats/stats_service.h"
#include "support/rtc_log.h"

namespace {
[[maybe_unused]] constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t RtcServiceTrackAudioStreamTimeOut(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceStatsRscvPacket(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceStatsSendPacket(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceTrackProcessSendError(uint32_t, uint32_t, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceTrackPushStreamMsg(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceTrackPullStreamVideoStats(uint32_t, void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceTrackPullStreamAudio(uint32_t, void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceTrackPullStreamAuxStats(uint32_t, void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceTrackPullStreamAudioStats(uint32_t, uint32_t, const void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

void RtcServiceStatsAudioStreamUpdateInfo(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

void RtcServiceStatsSubscribeChanged(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

}  // extern "C"
