// Placeholders for the media-control operations built later (resolution
// tables, up streams, the screen-share stream): they change nothing and
// say so.
#include "media_ctrl/media_ctrl_later.h"
#include "support/rtc_log.h"

namespace {
constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

void MediaVideoResTableInit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

void MediaVideoResTableApplyAll(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

uint32_t MediaIsVideoResTableSet(void)
{
    return 0;
}

void MediaUpdateUpStream(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

uint32_t MediaCtrlSetAuxPerfenence(const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

}  // extern "C"
