// Placeholder of the remote media-state report the watching calls, until
// the remote mute and media-state feature is built: nothing is reported.
#include "media_feature/rtc_watch.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcServiceRemoteVideoStateChangedNotify(const char *, const char *, uint32_t state, uint32_t reason)
{
    RTC_LOG_WARN("%s is not built: state %u reason %u not reported", __func__, state, reason);
    return 0;
}

}  // extern "C"
