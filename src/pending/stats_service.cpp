// Placeholders until statistics are built: nothing is tracked.
#include "stats/stats_service.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"

namespace {
[[maybe_unused]] constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t rtcStatsInit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t rtcStatsUninit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t rtcStatsSetEnable(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

void RtcServiceStatsResetGlobals(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

void RtcServiceStatsClearDnsQueryTime(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

void RtcServiceSetCriticalBeginTime(uint64_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

void RtcServiceSetCorpId(const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

uint32_t RtcServiceSetBasicTrackInfo(const void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

void RtcServiceSetNewNetworkReady(uint32_t, const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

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

// The trace receivers own the texts they are handed: nothing is tracked,
// so they are freed at once.
uint32_t RtcServiceTrackCallMediaApi(const char *, const char *, char *params, uint64_t, uint64_t, char *result)
{
    KAVO_FREE(params);
    KAVO_FREE(result);
    return kNotOffered;
}

uint32_t RtcServiceTrackMediaOnNotifyCallBack(const char *, const char *, char *, char *payload, uint64_t, uint64_t)
{
    KAVO_FREE(payload);
    return kNotOffered;
}

uint32_t RtcTaviTrackRecvSignal(uint32_t, const void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceMediaDotdataDispatch(uint32_t, void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceTrackProcessSendError(uint32_t, uint32_t, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceTrackMediaException(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceTrackStartCapture(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceVideoStatNotifyDisPatch(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceDataStatNotify(void *)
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
