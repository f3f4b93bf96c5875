// Placeholder until the media transport is built: no counts are filled.
#include "media/rtc_media_pkt_count.h"
#include "support/rtc_log.h"

namespace {
[[maybe_unused]] constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t RtcMediaGetStreamPktCount(uint32_t, RtcStreamPktNotifyInfo *, const char *, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

}  // extern "C"
