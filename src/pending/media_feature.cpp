// Placeholders of the local mute and padding-image settings until they are
// built: each is refused as not offered.
#include "media_feature/rtc_local_media.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kNotOffered = 90000001;

uint32_t NotOffered(const char *what, uint32_t value)
{
    RTC_LOG_WARN("local media features are not built: %s(%u) not applied", what, value);
    return kNotOffered;
}

}  // namespace

extern "C" {

uint32_t RtcServiceSetVideoPaddingImage(const char *, uint32_t flag)
{
    return NotOffered("RtcServiceSetVideoPaddingImage", flag);
}

}  // extern "C"
