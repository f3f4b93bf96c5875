// Placeholders until external media is built: no external source or output
// is on, and pushed frames are refused as not offered.
#include "media_feature/rtc_ext_media_source.h"
#include "support/rtc_log.h"

namespace {
constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t RtcExtMediaIsRemoteAudioOutEnable(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcExtMediaIsExtAudioSourceEnable(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcExtMediaIsExtVideoSourceEnable(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcExtMediaIsRemoteDataOutEnable(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcExtMediaGetAudioFrameLen(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcExtMediaPushExternalAudioFrame(const void *, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcExtMediaPushExternalVideoFrame(const RtcVideoFrame *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcExtMediaPushExternalDataFrame(const RtcVideoFrame *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcExtMediaGetTextureSupport(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

}  // extern "C"
