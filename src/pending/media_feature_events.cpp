// Placeholders until the subscriptions and media features are built: events
// and received messages are refused as not offered.
#include "media_ctrl/media_ctrl_notify_records.h"
#include "media_feature/rtc_feature_events.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"

namespace {
[[maybe_unused]] constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t RtcServiceStartEncoderNotify(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

}  // extern "C"
