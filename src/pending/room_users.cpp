// Placeholder until the room session's user lists are built: no remote user
// can be listed.
#include "room/rtc_room_user.h"
#include "support/rtc_log.h"

extern "C" uint32_t RtcServiceGetAllRemoteUser(RtcRoomUser ***users, uint16_t *count)
{
    if (users != nullptr) {
        *users = nullptr;
    }
    if (count != nullptr) {
        *count = 0;
    }
    RTC_LOG_WARN("RtcServiceGetAllRemoteUser is not built");
    return 90000001U;
}
