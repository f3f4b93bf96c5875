// Placeholder of media control's look-up of the down streams whose size a
// publisher's new streams change, until it is built: no stream is copied.
#include "media_ctrl/media_ctrl_pull_stats.h"
#include "support/rtc_log.h"

extern "C" {

void MediaCtrlAppsetPullStreamStopstats(const char *, const char *, const MediaCtrlUpStreamCaps *, MediaCtrlDownStream *)
{
    RTC_LOG_DBG("%s is not built", __func__);
}

}  // extern "C"
