// Placeholder until external media is built: remote video is never handed
// to the application.
#include "media_feature/rtc_ext_media_state.h"
#include "support/rtc_log.h"

extern "C" uint32_t RtcExtMediaIsRemoteVideoOutEnable(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}
