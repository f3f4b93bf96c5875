// Placeholders of the media-control operations built later: the event
// hand-over to the main thread and the received packet counts are refused
// as not offered.
#include "media_ctrl/media_ctrl_service.h"
#include "support/rtc_log.h"

namespace {
[[maybe_unused]] constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

// Nothing is copied: the event data travels in the message itself.
uint32_t MediaCtrlCopyNotifyData(uint32_t, const void *, uint32_t, void **)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t MediaCtrlMediaMsgProc(uint32_t, uint32_t, void *, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t MediaCtrlGetRecvPacketCount(const char *, uint32_t *, uint32_t *, uint32_t *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

}  // extern "C"
