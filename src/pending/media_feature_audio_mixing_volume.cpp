// Placeholders until the media features are built: no audio-file player
// exists, so its volumes read as 0.
#include "media_feature/rtc_audio_mixing_volume.h"
#include "support/rtc_log.h"

extern "C" {

int32_t RtcServiceGetAudioMixingVolume(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

int32_t RtcServiceGetAudioMixingPlayoutVolume(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

int32_t RtcServiceGetAudioMixingPublishVolume(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

}  // extern "C"
