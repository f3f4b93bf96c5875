// Placeholders of what the rejoin, the role switch and the network changes
// reach in services not built yet: the statistics and tracking service (the
// decoder-time refresh of a rejoin, the role-change record) and the server
// discovery (the DNS refresh on a network change).
#include "room/rtc_room_neighbours.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcServiceRefreshGoldenParamsDecoderTime(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceTrackRoleChanged(const char *, uint32_t)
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
