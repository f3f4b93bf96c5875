// Placeholders of the stream-control operations that the stream timers'
// procedures call, until the media streams are built: nothing is sent to
// the media layer and the callers see the not-offered result.
#include "media_ctrl/media_ctrl_reports.h"
#include "support/rtc_log.h"

namespace {
constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t MediaCtrlStartDownStream(MediaCtrlCbId id, uint32_t mediaType, uint32_t)
{
    RTC_LOG_WARN("%s is not built: block %u media type %u", __func__, id, mediaType);
    return kNotOffered;
}

uint32_t MediaCtrlStartUpStream(MediaCtrlCbId id, const char *, uint32_t mediaType)
{
    RTC_LOG_WARN("%s is not built: block %u media type %u", __func__, id, mediaType);
    return kNotOffered;
}

}  // extern "C"
