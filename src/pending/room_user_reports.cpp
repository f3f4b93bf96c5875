// Placeholders of what the room's user lists report to and ask of the
// remote-user and stream Parts not built yet: the reports are only logged
// and succeed, and no user has a watched video stream.
#include "room/rtc_room_users.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcServiceRecvUserJoin(const char *roomId, const RtcRoomUser *, uint32_t incremental)
{
    RTC_LOG_WARN("%s is not built: user joined room %s (incremental %u) not reported", __func__,
                 roomId == nullptr ? "" : roomId, incremental);
    return 0;
}

uint32_t RtcServiceRecvUserOffline(const char *roomId, const RtcRoomUser *, uint32_t incremental)
{
    RTC_LOG_WARN("%s is not built: user left room %s (incremental %u) not reported", __func__,
                 roomId == nullptr ? "" : roomId, incremental);
    return 0;
}

// Not taken over: the caller frees the array.
uint32_t RtcServiceUsersStateNotify(uint32_t count, RtcUserStateInfo *)
{
    RTC_LOG_WARN("%s is not built: %u users not reported", __func__, count);
    return 90000001U;
}

uint32_t RtcServiceUpdateUpStream(const RtcRoomUser *, const RtcRoomUserVideoStream *, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceAppsetPullStreamStopstats(const RtcRoomUser *, const RtcRoomUserVideoStream *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}


}  // extern "C"
