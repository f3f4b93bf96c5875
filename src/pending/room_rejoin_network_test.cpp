// Placeholder of the self-watch that a network-test join asks for, until
// watching is built: nothing is watched.
#include "room/rtc_room_neighbours.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcServiceWatchMyselfForNetWorkTest(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

}  // extern "C"
