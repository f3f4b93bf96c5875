// Placeholders of the tracking records of pushed frames and push streams,
// until they are built: nothing is recorded.
#include "media_feature/rtc_feature_neighbours.h"

extern "C" {

uint32_t RtcServiceTrackPushExternalVideoFrame(const RtcVideoFrame *, uint32_t)
{
    return 0;
}

uint32_t RtcServiceTrackPushStream(uint32_t, uint32_t, uint32_t, uint32_t, const void *)
{
    return 0;
}

}  // extern "C"
