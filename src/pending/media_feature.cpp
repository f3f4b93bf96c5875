// Placeholder until the local media features are built: every setting is
// refused as not offered.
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

uint32_t RtcServiceEnableLocalVideo(uint32_t enable)
{
    return NotOffered("RtcServiceEnableLocalVideo", enable);
}

uint32_t RtcServiceSetVideoPaddingImage(const char *, uint32_t flag)
{
    return NotOffered("RtcServiceSetVideoPaddingImage", flag);
}

uint32_t RtcServiceEnableLocalAudio(uint32_t enable)
{
    return NotOffered("RtcServiceEnableLocalAudio", enable);
}

uint32_t RtcServiceSetVideoBrighten(uint32_t enable)
{
    return NotOffered("RtcServiceSetVideoBrighten", enable);
}

uint32_t RtcServiceEnableVideoSuperResolution(uint32_t enable)
{
    return NotOffered("RtcServiceEnableVideoSuperResolution", enable);
}

uint32_t RtcServiceSetPerfenceSmooth(uint32_t enable)
{
    return NotOffered("RtcServiceSetPerfenceSmooth", enable);
}

uint32_t RtcServiceSetLocalViewMirror(uint32_t mirror)
{
    return NotOffered("RtcServiceSetLocalViewMirror", mirror);
}

uint32_t RtcServiceSetLocalViewDisplayMode(uint32_t mode)
{
    return NotOffered("RtcServiceSetLocalViewDisplayMode", mode);
}

uint32_t RtcServiceSetVideoEncoderMirror(uint32_t mirror)
{
    return NotOffered("RtcServiceSetVideoEncoderMirror", mirror);
}

}  // extern "C"
