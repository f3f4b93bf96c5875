// Placeholder of what the network changes reach in a service not built yet:
// the server discovery's DNS refresh.
#include "room/rtc_room_neighbours.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcDomainDNSRefresh(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

}  // extern "C"
