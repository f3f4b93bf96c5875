// Placeholders of the automatic watching and the audio subscription of
// remote users, and of the room's screen-share table, until they are built:
// nothing is watched, subscribed or recorded; each says so.
#include "media_feature/rtc_media_state.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcServiceAutoWatchRemoteUsers(const RtcAdaptNotifyStatusParam *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceAutoSubscribeRemoteUsers(const RtcAdaptNotifyStatusParam *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceWatchNewPushUsers(const RtcAdaptStreamNotifyParam *, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceSubscribeNewPushUsers(const RtcAdaptStreamNotifyParam *, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceSubscribeRemoteAudio(RtcRoomUser *const *, uint32_t count, uint32_t mute, uint32_t, uint32_t)
{
    RTC_LOG_WARN("%s is not built: %u users, mute %u", __func__, count, mute);
    return 0;
}

uint32_t RtcServiceReportAuxInfo(const char *, const RtcAuxStreamReport *report)
{
    RTC_LOG_WARN("%s is not built: stop %u", __func__, report == nullptr ? 0U : report->stop);
    return 0;
}

}  // extern "C"
