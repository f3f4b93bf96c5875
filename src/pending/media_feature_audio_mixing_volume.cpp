// Placeholders until the media features are built: no audio-file player
// exists, so its volumes are not offered (no value is made up).
#include "media_feature/rtc_audio_mixing_volume.h"

#include "dodada/rtc_error.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcServiceGetAudioMixingVolume(int32_t *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return RTC_ERR_CODE_SYSTEM_ERROR;
}

uint32_t RtcServiceGetAudioMixingPlayoutVolume(int32_t *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return RTC_ERR_CODE_SYSTEM_ERROR;
}

uint32_t RtcServiceGetAudioMixingPublishVolume(int32_t *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return RTC_ERR_CODE_SYSTEM_ERROR;
}

}  // extern "C"
