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

// The JSON texts of the watch response, the watch and the published
// streams are handed over with their events: they are freed even though
// nothing is sent.
uint32_t RtcServiceWatchResponseNotify(void *data)
{
    RTC_LOG_WARN("%s is not built", __func__);
    if (data != nullptr) {
        KAVO_FREE(static_cast<MediaCtrlWatchRspInfo *>(data)->json);
    }
    return kNotOffered;
}

uint32_t RtcServiceRecvVideoDecodeSuccess(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceStartEncoderNotify(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceUserVolumeNotify(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceLocalAudioStateChanged(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceLocalVideoStateChanged(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceVoiceActivatedStreamIdChanged(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceRenderSuccess(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceFirstRemoteAudioDecodedNotify(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceFirstLocalAudioFrameNotify(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceFirstLocalVideoFrameNotify(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceMediaConnStateChangeNotify(uint32_t, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceVideoSizeChanged(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceSeiSendMsgSuccess(void *, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceSEIRecvMsg(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRecvWatchStreamNotify(RtcAdaptWatchParam *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessNotifyStatus(RtcAdaptNotifyStatusParam *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRecvStreamNotify(RtcAdaptStreamNotifyParam *, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

}  // extern "C"
