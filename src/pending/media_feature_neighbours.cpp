// Placeholders of the capture input of media control and of the tracking
// records of pushed frames, screen shares and up-stream changes, until they
// are built: frames go nowhere and nothing is recorded.
#include "media_feature/rtc_feature_neighbours.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t MediaCtrlCaptureInput(const char *, MediaRawFrame *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceTrackPushExternalVideoFrame(const RtcVideoFrame *, uint32_t)
{
    return 0;
}

uint32_t RtcServiceTrackPushStream(uint32_t, uint32_t, uint32_t, uint32_t, const void *)
{
    return 0;
}

uint32_t RtcServiceTrackScreenShare(uint32_t, const char *)
{
    return 0;
}

uint32_t RtcServiceTrackAppsetVideoUpStream(const void *)
{
    return 0;
}

}  // extern "C"
