// Placeholders of what the room's user lists ask of the pull-stream
// statistics and of watching, not built yet: nothing is recorded, and no
// user has a watched video stream.
#include "room/rtc_room_users.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcServiceAppsetPullStreamStopstats(const RtcRoomUser *, const RtcRoomUserVideoStream *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}


}  // extern "C"
