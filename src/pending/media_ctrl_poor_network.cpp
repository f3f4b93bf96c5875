// Placeholder of the server's video-transport switches until they are
// built with the media-frame encryption: the configuration stays as it is.
#include "media_ctrl/media_ctrl_join.h"
#include "support/rtc_log.h"

extern "C" uint32_t MediaCtrlCheckVideoPoorNetworkMode(const char *, uint32_t mode, uint32_t secCap, uint32_t bwe)
{
    RTC_LOG_WARN("%s is not built: mode %u, sec-cap %u, bandwidth estimation %u left as they are", __func__, mode,
                 secCap, bwe);
    return 0;
}
