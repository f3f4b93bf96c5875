// Placeholder until media control is built: refuses every request.
#include "media_ctrl/media_ctrl_log.h"
#include "support/rtc_log.h"

namespace {
constexpr uint32_t kNotOffered = 90000001;
}

extern "C" uint32_t MediaCtrlSetMediaLog(const MediaCtrlLogSettings *)
{
    RTC_LOG_WARN("media control is not built: media log settings not applied");
    return kNotOffered;
}
