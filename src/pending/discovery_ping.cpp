// Placeholders until the gateway ping is built.
#include "discovery/rtc_ping.h"
#include "support/rtc_log.h"

namespace {
[[maybe_unused]] constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

void RtcPingInit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

void RtcPingUninit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

}  // extern "C"
