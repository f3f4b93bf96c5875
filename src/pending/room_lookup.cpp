// Placeholders of the room lookups the watch and subscribe JSON uses, until
// the screen-share table and the stream counters land.
#include "media_ctrl/media_ctrl_room_lookup.h"
#include "support/rtc_log.h"

extern "C" {

void MediaCtrlResetEmptyStreamCount(const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

}  // extern "C"
