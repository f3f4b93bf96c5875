// Placeholders for the media-control operations built later (up streams,
// the screen-share stream): they change nothing and say so.
#include "media_ctrl/media_ctrl_later.h"
#include "media_ctrl/media_ctrl_result.h"
#include "support/rtc_log.h"

namespace {
constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t MediaCtrlSetAuxPerfenence(const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

}  // extern "C"

// Placeholders of the stream operations built later: nothing is built or
// sent, and the callers see the not-offered result.
extern "C" {

uint32_t RtcExtMediaVideoExternalUseTexture(void)
{
    return 0;
}

}  // extern "C"
