// Placeholders of the rejoin and the network test that the join, keep-alive
// and leave call, until they are built: nothing is rejoined or tested.
#include "room/rtc_room_neighbours.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcSerivceRejoinSuccess(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceRejoinFailDeal(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceRejoinRspTimeOutDeal(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceStopRejoinWaitSignatureUpdate(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceRejoinConnectOtherRoomTimeOutOrErrorDeal(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceRestartRejoinTimer(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceStopRejoinTimer(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceStopRejoinDeadLineTimer(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceStopSignatureUpdateTimer(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceNetWorkTestFailNotify(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}


uint32_t RtcServicStopNetWorkDisonnectIgnoreTimer(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServicStopNetWorktTestResultTimer(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServicStopNetWorktTestQualityTimer(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

}  // extern "C"
