// Placeholders until the subscriptions and media features are built: events
// and received messages are refused as not offered.
#include "media_ctrl/media_ctrl_notify_records.h"
#include "media_feature/rtc_feature_events.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"

namespace {
[[maybe_unused]] constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t RtcServiceSendWatchMsg(void *data)
{
    RTC_LOG_WARN("%s is not built", __func__);
    KAVO_FREE(data);
    return kNotOffered;
}

uint32_t RtcServiceDeviceStateChanged(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceAudioVolumeChanged(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceEarpieceModeChanged(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceMobileDeviceStateNotify(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceStartEncoderNotify(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceAudioDefaultDeviceChanged(uint32_t, void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceHowlFlagNotify(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceVideoUpStreamsChange(uint32_t, void *data)
{
    RTC_LOG_WARN("%s is not built", __func__);
    KAVO_FREE(data);
    return kNotOffered;
}

uint32_t RtcServiceProcessRecvAuxRsp(RtcAdaptResponseParam *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRecvAppDataRsp(RtcAdaptResponseParam *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRecvWatchRsp(RtcAdaptResponseParam *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRecvSubscribeRsp(void *, RtcAdaptResponseParam *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessAuxTimeOut(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

}  // extern "C"
