// Placeholders until external media is built.
#include "media_feature/rtc_ext_media.h"
#include "support/rtc_log.h"

namespace {
[[maybe_unused]] constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t RtcExtMediaInit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcExtMediaUnInit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcExtMediaFrameSetOutput(const void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcExtMediaSetAudioCapture(uint32_t, uint32_t, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcExtMediaSetVideoCapture(uint32_t, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcExtMediaSetDataCapture(uint32_t, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcExtMediaSetAudioConfig(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

}  // extern "C"
