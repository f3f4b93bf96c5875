// Placeholders until the room session is built: every request is refused as
// not offered; a join is also refused to the application by its failure
// notify; the timer callbacks post nothing.
#include "room/rtc_room_session.h"

#include "dodada/rtc_msg_id.h"
#include "service/rtc_error_code.h"
#include "service/rtc_service_msg.h"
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

uint32_t RtcServiceNetworkInit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceNetworkUnInit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceSendPing(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceJoinRoom(const RtcJoinRoomInfo *, uint32_t)
{
    RTC_LOG_WARN("%s is not built: the join fails", __func__);
    RtcErrorCodeInfo info = {};
    if (RtcGetErrorCodeInfo(kNotOffered, &info) == 0) {
        (void)RtcServiceRoomMsgNotify(RTC_NOTIFY_JOIN_ROOM_FAILURE, 0, &info, sizeof(info));
    }
    return kNotOffered;
}

uint32_t RtcServiceLeaveRoom(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceStopRejoinRetry(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceReJoinRoom(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceSetUserRole(uint32_t, const void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceStartLocalPreview(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceStopLocalPreview(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceNetWorkChanged(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceRenewSignature(const char *, uint64_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceSignatureUpdateDeadline(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceReOpenCaptureForSuspendResume(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceStartNetWorkTest(const void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceStopNetWorkTest(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceNetWorkTestTimeOut(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceNetWorkTestQualityTimeOut(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServicNetWorkDisonnectIgnoreTimeOut(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceDisableRejoinRoom(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcSericeUserStatusRejoinTimeOut(const void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceOnStatsNotify(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceSetStatsInterval(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceStartRejoin(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProConnClosed(uint32_t, const RtcAdaptConnEventInfo *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRecvJoinRoomRsp(RtcAdaptResponseParam *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRecvRenegoRsp(RtcAdaptResponseParam *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRecvUserInfoRsp(RtcAdaptResponseParam *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRecvPingRsp(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRecvByeRsp(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRecvConfigNotify(RtcAdaptNotifyConfigParam *)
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

uint32_t RtcServiceProcessJoinRequestTimeOut(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessRenegoTimeOut(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceProcessAppDataTimeOut(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceRrocessByeTimeOut(const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcOnStatsSaveOnLoginOut(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcServiceMeetingStopRejoinRetry(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

void RtcServiceRecvMediaPacketTimeoutFunc(uint64_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

void RtcServiceSendMediaPacketTimeoutFunc(uint64_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

}  // extern "C"
