// Placeholders of the statistics and tracking a room's join and leave record,
// until statistics are built: nothing is recorded.
#include "room/rtc_room_neighbours.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcServiceTrackSignalChannel(uint32_t, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceTrackDeviceList(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceTrackMobileRoute(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceTrackSwithCamera(uint32_t, uint32_t, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceGetLeaveRoomStat(RtcNotifyLeaveRoomInfo *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

void RtcServiceSetClientPublicAddr(const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

void RtcServiceSetLocalPublicAddrReady(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

void RtcServiceStatsSetInRoom(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

uint32_t RtcServiceStartAudioStreamStats(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceStopAudioStreamStats(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

}  // extern "C"
