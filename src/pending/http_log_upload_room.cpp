// Placeholders of the log-upload record of a room, until log upload is
// built: nothing is kept.
#include "room/rtc_room_neighbours.h"
#include "support/rtc_log.h"

extern "C" {

void RtcLogCurrentUploadSetRoomIdUserId(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

void RtcLogCurrentUploadSetServerDomain(const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

void RtcLogUploadCurrentSetJoinRoomStatus(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

}  // extern "C"
