// Placeholder of the media-control operation built later: the received
// packet counts are refused as not offered.
#include "media_ctrl/media_ctrl_service.h"
#include "support/rtc_log.h"

namespace {
[[maybe_unused]] constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t MediaCtrlGetRecvPacketCount(const char *, uint32_t *, uint32_t *, uint32_t *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

}  // extern "C"
