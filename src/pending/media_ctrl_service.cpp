// Placeholders until media control is built. Starting and stopping it
// succeed with a warning, so the service runs without media (signalling and
// rooms still work); events and settings are refused as not offered.
#include "media_ctrl/media_ctrl_service.h"
#include "support/rtc_log.h"

namespace {
[[maybe_unused]] constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t MediaCtrlInit(uint32_t)
{
    RTC_LOG_WARN("%s is not built: the service runs without media", __func__);
    return 0;
}

uint32_t MediaCtrlUnInit(void)
{
    RTC_LOG_WARN("%s is not built: nothing to stop", __func__);
    return 0;
}

void MediaCtrlSetMediaNotifyForwardFunc(MediaCtrlMediaNotifyForwardFunc)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

void MediaCtrlSetServiceNotifyCallback(MediaCtrlServiceNotifyFunc)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

// Nothing is copied: the event data travels in the message itself.
uint32_t MediaCtrlCopyNotifyData(uint32_t, const void *, uint32_t, void **)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t MediaCtrlMediaMsgProc(uint32_t, uint32_t, void *, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

void MediaCtrlSetAudioScheme(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

uint32_t MediaCtrlSetMaxDecodeFrame(int32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t MediaCtrlAudioUpVqeEnable(int32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t MediaCtrlAudioDownVqeEnable(int32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t MediaCtrlSetAudioUpVqeParam(uint32_t, int32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t MediaCtrlSetAudioDownVqeParam(uint32_t, int32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t MediaCtrlGetRecvPacketCount(const char *, uint32_t *, uint32_t *, uint32_t *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t MediaPlayerOpenDefault(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

}  // extern "C"
