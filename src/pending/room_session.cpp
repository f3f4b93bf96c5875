// Placeholders of the room-session operations not built yet (proxy
// settings, user lists on request, log upload and publishing
// notifications): every request is refused as not offered.
#include "room/rtc_room_session.h"

#include "support/rtc_log.h"

namespace {
[[maybe_unused]] constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t RtcServiceSetNetProxyConfig(const RtcNetProxyConfig *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRecvUserInfoRsp(RtcAdaptResponseParam *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRecvCommandLogUploadNotify(RtcAdaptLogUploadNotifyParam *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRtmpNotify(RtcAdaptRtmpStateParam *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRtmpStateNotify(uint32_t, void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRecvRoomCapacityNotify(RtcAdaptRoomCapacityParam *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessAppDataTimeOut(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

}  // extern "C"
