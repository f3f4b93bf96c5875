// Placeholders of a room's path-measurement manager, until path measurement
// is built: no manager is made, so there is nothing to destroy.
#include "room/rtc_room_neighbours.h"
#include "support/rtc_log.h"

extern "C" {

int32_t RtcEntruckProtInit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return -1;
}

uint32_t RtcEntruckProtDestroy(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

}  // extern "C"
