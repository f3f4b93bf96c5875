// Placeholders of the media-control operations of texture support and the
// up-stream report, until they are built: nothing is reported.
#include "room/rtc_room_neighbours.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t MediaCtrlSetTextureSupport(const char *, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}


}  // extern "C"
