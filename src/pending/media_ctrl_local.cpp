// Placeholders until media control is built: the settings applied on the
// caller's thread are refused as not offered.
#include "media_ctrl/media_ctrl_local.h"
#include "support/rtc_log.h"

namespace {
constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t MediaCtrlAdjustRecordingVolume(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t MediaCtrlAdjustPlaybackVolume(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t MediaCtrlSetScenario(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t MediaCtrlSetRecordingAudioFrameParameters(int32_t, int32_t, int32_t, int32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t MediaCtrlSendAudioSEIMsg(const uint8_t *, uint32_t, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

}  // extern "C"
