// Placeholders of the room lookups the watch and subscribe JSON uses, until
// the room session and the media features land: no user is known, so every
// watched or subscribed stream is left out of its request.
#include "media_ctrl/media_ctrl_room_lookup.h"
#include "support/rtc_log.h"

extern "C" {

RtcRoomUser *RtcServiceFindLocalUserByUserId(const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return nullptr;
}

int64_t RtcServiceGetUserUidByUserId(const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return -1;
}

int32_t RtcServiceGetAuxSsrcByUserId(const char *, uint16_t, uint16_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return -1;
}

void MediaCtrlResetEmptyStreamCount(const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

}  // extern "C"
