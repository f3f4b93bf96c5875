// Placeholders until the subscriptions and media features are built: every
// request is refused as not offered.
#include "media_feature/rtc_feature_handlers.h"
#include "support/rtc_log.h"

namespace {
[[maybe_unused]] constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t RtcServiceSetupLocalView(void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

}  // extern "C"
