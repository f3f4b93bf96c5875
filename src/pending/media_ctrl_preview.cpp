// Placeholders of the media-control operations of the local preview, the
// push statistics, texture support and up-stream report, until they are
// built: no preview runs and nothing is reported.
#include "room/rtc_room_neighbours.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t MediaCtrlTrackPushStreamOnLeaveRoom(const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t MediaCtrlSetTextureSupport(const char *, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}


uint32_t MediaCtrlStartLocalPreview(const MediaCtrlDevice *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t MediaCtrlStopLocalPreview(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t MediaCtrlReOpenCapture(const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

}  // extern "C"
