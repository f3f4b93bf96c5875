// Placeholders of the media features a room's join, keep-alive and leave
// call, until they are built: no signal, share, watch or subscription is sent.
#include "room/rtc_room_neighbours.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcServiceStopAudioThreePullStreamstats(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

}  // extern "C"
