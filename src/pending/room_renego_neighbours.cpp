// Placeholders of what the rejoin, the role switch, the network changes
// and the statistics report reach outside the room session, until it is
// built: the statistics, tracking and DNS steps do nothing.
#include "room/rtc_room_neighbours.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcServiceRefreshGoldenParamsDecoderTime(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceTrackRoleChanged(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceOnStatsGetSysInfo(RtcNotifyOnStatsInfo *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcDomainDNSRefresh(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

}  // extern "C"
